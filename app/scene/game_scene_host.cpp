#include "app/scene/game_scene_host.h"

#include <algorithm>

#include "app/services/job_worker.h"
#include "app/sound/music.h"
#include "foundation/core/engine_time.h"

float GameSceneHost::GetFrameTime() { return links_.frame_time(); }
uint32_t GameSceneHost::GetTicks() { return GetEngineTicks(); }
QEN_String GameSceneHost::GetScriptDirectory() { return links_.script_directory(); }
QEN_String GameSceneHost::GetMeshPath() { return links_.mesh_path(); }
QEN_String GameSceneHost::GetKinematicPath() { return links_.kinematic_path(); }
QEN_String GameSceneHost::GetTexturePath() { return links_.texture_path(); }
QEN_String GameSceneHost::GetSoundPath() { return links_.sound_path(); }
void GameSceneHost::ForgetWorkerObject(void* object) { JobWorker::ForgetObject(object); }

// The scene asks its host; the application's scene objects answer.
bool GameSceneHost::CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision) {
  return links_.check_actor_collisions && links_.check_actor_collisions(actor, last_collision);
}

QEN_String MusicSceneSounds::GetFolder() { return music_->GetFolder(); }
void MusicSceneSounds::SetFolder(const QEN_String& folder) { music_->sound_folder = folder; }

QEN_Sound* MusicSceneSounds::LoadSound(const QEN_String& name, int32_t mode, int32_t voices, int32_t spare,
                                       bool reuse) {
  return music_->LoadSound(name, mode != 0, voices > 0 ? static_cast<uint32_t>(voices) : 1u, spare != 0, reuse);
}

QEN_Sound* MusicSceneSounds::LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices,
                                         int32_t, bool reuse) {
  return music_->Load3DSound(name, position, mode != 0, voices > 0 ? static_cast<uint32_t>(voices) : 1u, reuse);
}

int32_t MusicSceneSounds::DeleteSound(QEN_Sound* sound) { return music_->DeleteSound(sound) ? 1 : 0; }
void MusicSceneSounds::StopSound(QEN_Sound* sound) { music_->StopSound(sound); }
void MusicSceneSounds::Stop(QEN_Sound* sound) { sound->Stop(); }
void MusicSceneSounds::Pause(QEN_Sound* sound) { sound->Pause(); }
void MusicSceneSounds::Resume(QEN_Sound* sound) { sound->Resume(); }
// The listener's orientation is not taken from rotations here.
void MusicSceneSounds::SetPosition3D(QEN_Sound* sound, const Vec3& position, const Quaternion&) {
  sound->SetPosition3D(position, Vec3());
}
void MusicSceneSounds::SetDuckingExempt(QEN_Sound* sound) { sound->duck_exempt = true; }
void MusicSceneSounds::SetRadius3D(QEN_Sound* sound, float radius) { sound->max_distance = radius; }
// Every placement scales the distance volume by this byte.
void MusicSceneSounds::SetVolume3D(QEN_Sound* sound, int32_t volume) {
  sound->volume_scale = static_cast<uint8_t>(std::clamp(volume, 0, 255));
}
void MusicSceneSounds::Play(QEN_Sound* sound) { music_->PlaySound(sound, -1, -1, -1); }
bool MusicSceneSounds::Is3D(QEN_Sound* sound) { return sound->flag3d; }
QEN_String MusicSceneSounds::GetName(QEN_Sound* sound) { return sound->name; }
