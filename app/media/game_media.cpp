// Sound, music, force-feedback and media back ends of the application class.
#include "app/media/game_media.h"

#include "app/config/game_config.h"
#include "app/input/ff_effect.h"
#include "app/input/input.h"
#include "app/media/sound_folder_switch.h"
#include "app/sound/music.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "foundation/maths/vector.h"
#include "render/render.h"
#include "scene3d/qen_scene.h"

namespace {

uint32_t Voices(int32_t voices) { return voices > 0 ? static_cast<uint32_t>(voices) : 1u; }

}  // namespace

// --- Sounds

QEN_Sound* GameMedia::LoadSound(const QEN_String& name, int32_t a, int32_t b, int32_t c, int32_t d,
                                QEN_ScriptContext* context) {
  Music* music = links_.music();
  if (!music) return nullptr;
  QEN_String file = name;
  QEN_Sound* sound = nullptr;
  {
    SoundFolderSwitch in_folder(links_.config(), *music, file);
    sound = music->LoadSound(file, a != 0, Voices(b), c != 0, d != 0);
  }
  if (sound) links_.trace(context, QEN_String("Sound::") + name, sound);
  return sound;
}

QEN_Sound* GameMedia::LoadSound3D(const QEN_String& name, const Vec3& position, int32_t a, int32_t b, int32_t,
                                  int32_t d, QEN_ScriptContext* context) {
  Music* music = links_.music();
  if (!music) return nullptr;
  QEN_String file = name;
  QEN_Sound* sound = nullptr;
  {
    SoundFolderSwitch in_folder(links_.config(), *music, file);
    sound = music->Load3DSound(file, position, a != 0, Voices(b), d != 0);
  }
  if (!sound) return nullptr;
  sound->SetPosition3D(position, Vec3(0, 0, 0));
  links_.trace(context, QEN_String("Sound3D::") + name, sound);
  return sound;
}

void GameMedia::DeleteSound(QEN_Sound* sound) {
  if (!sound) return;
  links_.untrace(sound);
  // The scene that lists the sound deletes it through the device itself.
  const QEN_Array& scenes = links_.scenes();
  for (uint32_t i = 0; i < scenes.GetCount(); ++i)
    if (static_cast<QEN_Scene*>(scenes.Get(static_cast<int32_t>(i)))->DeleteSound(sound)) return;
  if (Music* music = links_.music()) music->DeleteSound(sound);
}

bool GameMedia::PlaySound(QEN_Sound* sound, int32_t volume, int32_t frequency, int32_t pan) {
  Music* music = links_.music();
  return sound && music && music->PlaySound(sound, volume, frequency, pan);
}

void GameMedia::StopSound(QEN_Sound* sound) {
  Music* music = links_.music();
  if (!music) return;
  if (sound)
    music->StopSound(sound);
  else
    music->StopAllSounds();
}

void GameMedia::PauseSound(QEN_Sound* sound) {
  if (sound)
    sound->Pause();
  else if (Music* music = links_.music())
    music->PauseAllSounds();
}

void GameMedia::ResumeSound(QEN_Sound* sound) {
  if (sound)
    sound->Resume();
  else if (Music* music = links_.music())
    music->ResumeAllSounds();
}

bool GameMedia::IsSoundPlaying(QEN_Sound* sound) { return sound && sound->IsPlaying(); }
bool GameMedia::IsSoundLooping(QEN_Sound* sound) { return sound && sound->IsLooping(); }

bool GameMedia::IsSoundEnabled() {
  Music* music = links_.music();
  return !links_.no_sound() && music && music->IsInitialised();
}

// --- Music

void GameMedia::StartFade(float from, float to, int32_t step) {
  Music* music = links_.music();
  music->saved_volume = music->music_volume;
  music->SetMusicVolumeScaled(static_cast<int32_t>(from));
  music->fade_current = from;
  music->fade_target = to;
  music->fade_speed = step;
}

QEN_MusicSegmentDX* GameMedia::LoadMusic(const QEN_String& name) {
  Music* music = links_.music();
  if (!music) return nullptr;
  if (name.IsEmpty()) {
    const float v = static_cast<float>(music->music_volume);
    StartFade(v, 0.0f, -16);
    return current_music_;
  }
  QEN_String folder = music->music_folder, file = name;
  GetFolderName(folder, file);
  if (current_music_) {
    const QEN_String full = folder + file;
    if (current_music_->name.CompareNoCase(name) == 0 || current_music_->name.CompareNoCase(full) == 0)
      return current_music_;
  }
  const QEN_String saved = music->music_folder;
  music->music_folder = folder;
  current_music_ = music->LoadMusic(file);
  music->music_folder = saved;
  return current_music_;
}

bool GameMedia::DeleteMusic(QEN_MusicSegmentDX* segment) {
  Music* music = links_.music();
  if (!music) return false;
  if (segment == current_music_) current_music_ = nullptr;
  return music->DeleteMusic(segment);
}

void GameMedia::PlayMusic(QEN_MusicSegmentDX* segment, int32_t argument, int32_t loop) {
  Music* music = links_.music();
  if (!music) return;
  if (segment == music->CurrentMusic() && argument == music->current_argument) return;
  // Music_Load makes a piece current before it plays: the device's track is
  // stopped too when it is another piece, or both would play at once.
  if (segment != current_music_ || segment != music->CurrentMusic()) music->StopMusic();
  current_music_ = segment;
  music->PlayMusic(segment, loop != 0, argument);
}

void GameMedia::StopMusic() {
  if (Music* music = links_.music()) music->StopMusic();
}
void GameMedia::PauseMusic() {
  if (Music* music = links_.music()) music->PauseMusic();
}
void GameMedia::ContinueMusic() {
  if (Music* music = links_.music()) music->ResumeMusic();
}

void GameMedia::StopAudio(bool music, bool sounds) {
  Music* device = links_.music();
  if (!device) return;
  if (music) device->StopMusic();
  if (sounds) device->StopAllSounds();
}

void GameMedia::PauseAudio(bool music, bool sounds) {
  Music* device = links_.music();
  if (!device) return;
  if (music) device->PauseMusic();
  if (sounds) device->PauseAllSounds();
}

void GameMedia::ResumeAudio(bool music, bool sounds) {
  Music* device = links_.music();
  if (!device) return;
  if (music) device->ResumeMusic();
  if (sounds) device->ResumeAllSounds();
}

void GameMedia::FadeMusicOn(int32_t step) {
  Music* music = links_.music();
  if (!music) return;
  StartFade(0.0f, static_cast<float>(music->music_volume), step);
}

void GameMedia::FadeMusicOff(int32_t step) {
  Music* music = links_.music();
  if (!music) return;
  const float v = static_cast<float>(music->music_volume);
  StartFade(v, 0.0f, -step);
}

void GameMedia::FadeMusicTo(int32_t volume, int32_t step) {
  Music* music = links_.music();
  if (!music) return;
  if (links_.no_sound()) volume = 0;
  const int32_t v = music->music_volume;
  if (volume == v) return;
  StartFade(static_cast<float>(v), static_cast<float>(volume), v > volume ? -step : step);
}

void GameMedia::FadeMusicAndPlay(QEN_MusicSegmentDX* segment, int32_t step, int32_t argument, int32_t loop) {
  Music* music = links_.music();
  if (!music) return;
  FadeMusicOff(step);
  music->queued_music = segment;
  music->queued_argument = argument;
  music->queued_loop = loop != 0;
  current_music_ = segment;
}

void GameMedia::SetMusicVolume(int32_t volume) {
  if (Music* music = links_.music()) music->SetMusicVolume(links_.no_sound() ? 0 : volume);
}

void GameMedia::SetFXVolume(int32_t volume) {
  if (Music* music = links_.music()) music->SetFXVolume(links_.no_sound() ? 0 : volume);
}

// --- Force feedback

QEN_String GameMedia::GetEffectFolder() { return links_.config().media_folder; }
QEN_String GameMedia::GetEffectPath() { return links_.game_directory() + links_.config().media_folder; }

QEN_InputEFFHandle* GameMedia::LoadFFEffect(const QEN_String& name, int32_t joystick) {
  Input* input = links_.input();
  if (!input || joystick < 0 || joystick >= static_cast<int32_t>(kMaxJoysticks)) return nullptr;
  QEN_String folder = GetEffectPath(), file = name;
  GetFolderName(folder, file);
  return input->Joystick(static_cast<uint32_t>(joystick)).LoadEffect(folder, file);
}

QEN_InputEFFHandle* GameMedia::NewFFEffect(const QEN_String& name, int32_t slots, int32_t joystick) {
  Input* input = links_.input();
  if (!input || joystick < 0 || joystick >= static_cast<int32_t>(kMaxJoysticks) || slots < 0) return nullptr;
  return input->Joystick(static_cast<uint32_t>(joystick)).NewEffectHandle(name, static_cast<uint32_t>(slots));
}

void GameMedia::DeleteFFEffect(QEN_InputEFFHandle* handle) {
  if (handle) handle->Release();
}
bool GameMedia::StartFFEffect(QEN_InputEFFHandle* handle) { return handle && handle->Start(); }
bool GameMedia::StopFFEffect(QEN_InputEFFHandle* handle) { return handle && handle->Stop(); }

void GameMedia::SetFFEffectNodeProperty(QEN_InputEFFHandle* handle, int32_t node, int32_t property, float value) {
  if (handle) handle->SetNodeProperty(node, property, value);
}

float GameMedia::GetFFEffectNodeProperty(QEN_InputEFFHandle* handle, int32_t node, int32_t property) {
  return handle ? handle->GetNodeProperty(node, property) : 0.0f;
}

// --- Media and mouse

bool GameMedia::PlayMedia(const QEN_String& name) {
  const QEN_String extension = FilePath(name).GetExtension();
  QEN_String folder = links_.game_directory() + links_.config().folders[FOLDER_VIDEO], file = name;
  GetFolderName(folder, file);
  const QEN_String full = folder + file;
  for (const char* video : {".AVI", ".MP3", ".MP4", ".WMV", ".MOV"})
    if (extension.CompareNoCase(QEN_String(video)) == 0) return links_.play_video(full);
  // ".BNK", ".OGG" and anything else play nothing.
  return false;
}

void GameMedia::SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  GameConfig& c = links_.config();
  c.video_left = x;
  c.video_top = y;
  c.video_right = width;
  c.video_bottom = height;
}

// --- Web content

namespace {

// A negative size cannot place a window.
uint32_t WebSize(int32_t size) { return size > 0 ? static_cast<uint32_t>(size) : 0u; }

}  // namespace

bool GameMedia::WebShow(const QEN_String& address, int32_t x, int32_t y, int32_t width, int32_t height) {
  const Render* r = links_.render();
  if (r) {
    x += r->Screen().offset2DX;
    y += r->Screen().offset2DY;
  }
  return web_views_.ShowWindow(address, false, x, y, WebSize(width), WebSize(height));
}

bool GameMedia::WebShowHTML(const QEN_String& html, int32_t x, int32_t y, int32_t width, int32_t height) {
  return web_views_.ShowWindow(html, true, x, y, WebSize(width), WebSize(height));
}

void GameMedia::WebHide() { web_views_.HideWindow(); }

WebView* GameMedia::NewWebView(QEN_ScriptContext* context) {
  WebView* view = web_views_.NewWebView();
  links_.trace(context, QEN_String("WEB"), view);
  return view;
}

void GameMedia::DeleteWebView(WebView* view) {
  if (!web_views_.Contains(view)) return;
  links_.untrace(view);
  web_views_.DeleteWebView(view);
}

bool GameMedia::IsMouseButton(int32_t index) {
  Input* input = links_.input();
  if (!input || index < 0 || index >= 8) return false;
  return input->mouse_buttons_[index];
}
