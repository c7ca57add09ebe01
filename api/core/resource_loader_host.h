// What the ResourceLoader natives reach of the game's background loader. The
// application shell implements it and installs it while a game exists;
// without one the natives answer as for a loader that is not running.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class EventManager;
class QEN_Actor;
class QEN_ScriptContext;
class QEN_ScriptList;
struct ResourcePack;

// Packs are held by scripts as handles of this kind.
constexpr uint64_t kResourcePackTypeMask = (1ull << 31) | (1ull << 29);

class ResourceLoaderHost {
 public:
  virtual ~ResourceLoaderHost() = default;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() = 0;
  // Starts the loader when needed; null when it cannot run or the owner is deleted.
  virtual ResourcePack* CreatePack(QEN_ScriptContext* context, QEN_Actor* owner) = 0;
  // The new item's index, or -1.
  virtual int32_t AddToPack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments) = 0;
  virtual bool StartPack(ResourcePack* pack) = 0;
  // 0 loading (or no loader), 1 completed, 2 not in the loader's list.
  virtual int32_t CheckPack(ResourcePack* pack) = 0;
  virtual void DestroyPack(ResourcePack* pack) = 0;
  virtual uint32_t CountItems(ResourcePack* pack) = 0;
  virtual uint32_t CountLoadedItems(ResourcePack* pack) = 0;
  // False for an index outside the pack.
  virtual bool GetItem(ResourcePack* pack, int32_t index, QEN_String* name, uint32_t* result) = 0;
  virtual EventManager* Events() = 0;
};

void SetResourceLoaderHost(ResourceLoaderHost* host);
ResourceLoaderHost* GetResourceLoaderHost();

// The natives a pack may call on the loader's thread: the loading natives
// of textures, sounds, fonts, virtual textures and music. Any other runs
// on the game thread only.
bool IsLoaderSafeNative(const QEN_String& name);
// Lets a native run in the loader (tests add their probes).
void AddLoaderSafeNative(const char* name);
