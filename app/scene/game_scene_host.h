// The game and its sound device as the 3-D scene reaches them.
#pragma once
#include <functional>
#include <utility>

#include "scene3d/scene_host.h"

class Music;

// What a scene reaches of the game: its frame time and folders, read when
// asked, and the actor collision check of the application's scene objects
// (a bare game has none: nothing is checked).
struct SceneHostLinks {
  std::function<float()> frame_time;
  std::function<QEN_String()> script_directory, mesh_path, kinematic_path, texture_path, sound_path;
  std::function<bool(QEN_SceneObj*, QEN_SceneObj**)> check_actor_collisions;
};

class GameSceneHost : public SceneHost {
 public:
  explicit GameSceneHost(SceneHostLinks links) : links_(std::move(links)) {}
  float GetFrameTime() override;
  uint32_t GetTicks() override;
  QEN_String GetScriptDirectory() override;
  QEN_String GetMeshPath() override;
  QEN_String GetKinematicPath() override;
  QEN_String GetTexturePath() override;
  QEN_String GetSoundPath() override;
  void ForgetWorkerObject(void* object) override;
  bool CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision) override;

 private:
  SceneHostLinks links_;
};

class MusicSceneSounds : public SceneSoundDevice {
 public:
  explicit MusicSceneSounds(Music* music) : music_(music) {}
  QEN_String GetFolder() override;
  void SetFolder(const QEN_String& folder) override;
  QEN_Sound* LoadSound(const QEN_String& name, int32_t mode, int32_t voices, int32_t spare, bool reuse) override;
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices, int32_t spare,
                         bool reuse) override;
  int32_t DeleteSound(QEN_Sound* sound) override;
  void StopSound(QEN_Sound* sound) override;
  void Stop(QEN_Sound* sound) override;
  void Pause(QEN_Sound* sound) override;
  void Resume(QEN_Sound* sound) override;
  void SetPosition3D(QEN_Sound* sound, const Vec3& position, const Quaternion& rotation) override;
  void SetDuckingExempt(QEN_Sound* sound) override;
  void SetRadius3D(QEN_Sound* sound, float radius) override;
  void SetVolume3D(QEN_Sound* sound, int32_t volume) override;
  void Play(QEN_Sound* sound) override;
  bool Is3D(QEN_Sound* sound) override;
  QEN_String GetName(QEN_Sound* sound) override;

 private:
  Music* music_;
};
