// The background resource loader: scripts pack native calls, and one worker
// thread runs each pack's calls in order, with error reports, warnings and
// log events off for that thread while a call runs. Only natives known to be
// safe off the game thread run there. The game thread makes,
// starts, polls and cancels packs; the worker frees cancelled ones.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"

class QEN_Script;
class QEN_Actor;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;

constexpr int32_t RESOURCELOADER_EVENT_PACK_COMPLETED = 0;

// Copies of the argument values a native is called with.
struct NativeCallRecord {
  NativeCallRecord() = default;
  ~NativeCallRecord();
  NativeCallRecord(const NativeCallRecord&) = delete;
  NativeCallRecord& operator=(const NativeCallRecord&) = delete;
  QEN_Array arguments{0, 8};  // QEN_ScriptValue*, owned
};

struct ResourceItem {
  QEN_Script* script = nullptr;
  QEN_String texture_folder, mesh_folder, kinematic_folder;
  QEN_String name;      // the native called
  uint32_t result = 0;  // the handle the native's result held
  std::unique_ptr<NativeCallRecord> call;
};

struct ResourcePack {
  ResourcePack() = default;
  // Its handle stops resolving once the pack is gone.
  ~ResourcePack();
  ResourcePack(const ResourcePack&) = delete;
  ResourcePack& operator=(const ResourcePack&) = delete;

  uint32_t handle = 0;
  QEN_ScriptContext* context = nullptr;
  std::mutex items_lock;
  std::vector<std::unique_ptr<ResourceItem>> items;
  bool done = false, cancel = false;
  uint32_t progress = 0;
  QEN_Actor* held = nullptr;
  bool listed = false;
};

// What the loader reaches of the game: its script, the folders an item
// keeps for its loads, the native call an item makes, and the switch that
// turns the calling thread's error reports off while a call runs.
struct LoaderLinks {
  std::function<QEN_Script*()> script;
  std::function<QEN_String()> texture_folder, mesh_folder, kinematic_folder;
  std::function<QEN_ScriptValue*(const QEN_String&, QEN_Array*, QEN_ScriptContext*)> run_native;
  std::function<void(bool)> reports_off;
};

class ResourceLoader {
 public:
  explicit ResourceLoader(LoaderLinks links) : links_(std::move(links)) {}
  ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  void Start();
  void Stop();
  bool IsStarted() const { return started_; }
  ResourcePack* CreatePack(QEN_ScriptContext* context, QEN_Actor* held);
  bool StartPack(ResourcePack* pack);
  void DestroyPack(ResourcePack* pack);
  // 0 running (or no loader), 1 done, 2 not in the list.
  int32_t CheckPack(ResourcePack* pack);
  // The new item's index, or -1.
  int32_t AddToPack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments);
  // What an item left, for the natives (0 for an unknown pack or index).
  uint32_t GetItemResult(ResourcePack* pack, int32_t index);
  // The native an item calls and its result; false for an unknown pack or index.
  bool GetItem(ResourcePack* pack, int32_t index, QEN_String* name, uint32_t* result);
  uint32_t CountItems(ResourcePack* pack);
  uint32_t GetProgress(ResourcePack* pack);
  // A script object is going: its packs are cancelled (one never started is
  // freed) and an item running in its context is waited for, so the worker
  // never calls into the freed context.
  void ForgetContext(QEN_ScriptContext* context);
  EventManager& Events() { return events_; }

 private:
  void Loop();
  void RunPack(ResourcePack* pack);
  void RunItem(ResourcePack* pack, ResourceItem* item);
  // Clears the held object's hold bit and forgets it: once the bit is clear
  // the game may free the object.
  void ReleaseHeld(ResourcePack* pack);
  void FreePack(ResourcePack* pack);
  bool Known(ResourcePack* pack) const { return packs_made_.count(pack) != 0; }
  void Wake();

  LoaderLinks links_;
  bool started_ = false;
  std::thread thread_;
  std::atomic<bool> active_{false};
  // Guards the list, every pack's flags, progress and held object, and the
  // wake-up flag.
  std::mutex pack_lock_;
  std::condition_variable wake_;
  bool work_ = false;
  // The context of the item the worker is running, and its end.
  QEN_ScriptContext* running_context_ = nullptr;
  std::condition_variable item_done_;
  std::vector<ResourcePack*> packs_;
  // Every pack made and not yet freed: the only ones an operation touches.
  std::set<ResourcePack*> packs_made_;
  EventManager events_;
};

// Installs the host behind the ResourceLoader natives (with the game's
// SystemHost); it serves the loader the application sets while it lives,
// and answers as if none ran while none is set.
void InstallGameLoaderHost();
void UninstallGameLoaderHost();
void SetGameLoader(ResourceLoader* loader);
ResourceLoader* GetGameLoader();
