// What the Sprite and SpriteManager natives reach of the game: its list of
// sprite managers and the service side of each manager (its place, sleep and
// visibility in the service tree). The application shell installs one while a
// game exists; without one the natives answer their neutral values.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class SpriteGame;
class SpriteManager;

class SpriteNativeHost {
 public:
  virtual ~SpriteNativeHost() = default;

  virtual SpriteGame& Sprites() = 0;
  // Made, started as a service and appended to the game's list.
  virtual SpriteManager* NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) = 0;
  // Ends a listed manager's service; one the list does not hold is left alone.
  virtual void DeleteSpriteManager(SpriteManager* manager) = 0;
  virtual void SetPriority(SpriteManager* manager, int32_t priority) = 0;
  virtual void SetVisible(SpriteManager* manager, bool on) = 0;
  virtual void Pause(SpriteManager* manager) = 0;
  virtual void Resume(SpriteManager* manager) = 0;
  virtual bool IsPaused(SpriteManager* manager) = 0;
};

void SetSpriteNativeHost(SpriteNativeHost* host);
SpriteNativeHost* GetSpriteNativeHost();
