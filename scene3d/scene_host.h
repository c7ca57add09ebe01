// What the 3-D scene needs of the game and of the sound device, which live in
// the application above it: the game implements these and hands them to each
// scene it makes.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class QEN_Sound;  // the sound device's sound; the scene only hands it back
class QEN_SceneObj;
class QEN_ScriptContext;

class SceneHost {
 public:
  virtual ~SceneHost() = default;
  // The frame time unit of the pass under way.
  virtual float GetFrameTime() = 0;
  // Milliseconds since the engine started.
  virtual uint32_t GetTicks() = 0;
  // The game's folders a scene falls back on when its own is empty.
  virtual QEN_String GetScriptDirectory() = 0;
  virtual QEN_String GetMeshPath() = 0;
  virtual QEN_String GetKinematicPath() = 0;
  virtual QEN_String GetTexturePath() = 0;
  virtual QEN_String GetSoundPath() = 0;
  // A scene object going away leaves the job worker's lists.
  virtual void ForgetWorkerObject(void* object) = 0;
  // The game's collision check of a scene actor against the objects around
  // it: true when something was hit, the object reported last in
  // *last_collision. Nothing changes while the actor's collide flag is off.
  virtual bool CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision) { return false; }
};

class SceneSoundDevice {
 public:
  virtual ~SceneSoundDevice() = default;
  // The folder loads read from; scenes set it around their own loads.
  virtual QEN_String GetFolder() = 0;
  virtual void SetFolder(const QEN_String& folder) = 0;
  virtual QEN_Sound* LoadSound(const QEN_String& name, int32_t mode, int32_t voices, int32_t spare, bool reuse) = 0;
  virtual QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices,
                                 int32_t spare, bool reuse) = 0;
  // Stops the sound, takes it off the device's lists and drops one reference.
  virtual int32_t DeleteSound(QEN_Sound* sound) = 0;
  virtual void StopSound(QEN_Sound* sound) = 0;

  // One sound.
  virtual void Stop(QEN_Sound* sound) = 0;
  virtual void Pause(QEN_Sound* sound) = 0;
  virtual void Resume(QEN_Sound* sound) = 0;
  virtual void SetPosition3D(QEN_Sound* sound, const Vec3& position, const Quaternion& rotation) = 0;
  virtual void SetDuckingExempt(QEN_Sound* sound) = 0;
  virtual void SetRadius3D(QEN_Sound* sound, float radius) = 0;
  // The volume byte (0 to 255) a positional sound plays at.
  virtual void SetVolume3D(QEN_Sound* sound, int32_t volume) = 0;
  // Starts the sound; a positional one is only asked to play and starts
  // with the device's next update.
  virtual void Play(QEN_Sound* sound) = 0;
  virtual bool Is3D(QEN_Sound* sound) = 0;
  virtual QEN_String GetName(QEN_Sound* sound) = 0;
};

// A service whose script hears of a scene's state changes.
class SceneStateService {
 public:
  virtual ~SceneStateService() = default;
  virtual QEN_ScriptContext* GetScriptContext() = 0;
};
