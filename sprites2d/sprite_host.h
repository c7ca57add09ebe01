// What sprites and sprite managers need from the game that owns them: the
// frame time, the default manager, the script context behind a service,
// texture checks and releases, the service state a manager reports, and the
// console. The game installs one; without it sprites run on the defaults.
#pragma once
#include <cstdint>

class QEN_ScriptContext;
class QEN_Texture;
class Sprite;
class SpriteManager;

class SpriteHost {
 public:
  virtual ~SpriteHost() = default;
  // FTIME, the frame-time unit of the update pass.
  virtual float FrameTime() { return 1.0f; }
  // The game's first sprite manager.
  virtual SpriteManager* DefaultManager() { return nullptr; }
  // The script context of a service that supplies sprite functions.
  virtual QEN_ScriptContext* ServiceContext(void* service) { return nullptr; }
  // False when safe-pointer checking is on and the texture is no live
  // texture resource.
  virtual bool IsUsableTexture(QEN_Texture* texture) { return true; }
  virtual void ReleaseTexture(QEN_Texture* texture);
  virtual void ConsoleError(const char* text);
  // The service side of a manager.
  virtual void SetManagerVisible(SpriteManager* manager, bool on);
  virtual bool ManagerVisible(SpriteManager* manager);
  virtual void SetManagerPriority(SpriteManager* manager, int32_t priority);
  virtual int32_t ManagerPriority(SpriteManager* manager);
  // The game configuration's physics divider.
  virtual float PhysicsDivider() { return 25.0f; }
  // Projects a 3-D point through the renderer's current camera; false
  // without one.
  virtual bool ProjectToScreen(float x, float y, float z, float* sx, float* sy);
  // The game's sprite delete (a motion action's end of its sprite).
  virtual bool DeleteSprite(Sprite* sprite, bool release_children);
  // A manager's service ended (the game drops it from its list).
  virtual void ManagerDestroyed(SpriteManager* manager) {}
};

// The host in use: the one installed, else one with the defaults above.
SpriteHost* SpriteHost_Get();
void SpriteHost_Set(SpriteHost* host);
