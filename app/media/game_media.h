// The game's sound, music, force-feedback and media back ends: names are
// resolved against the configured folders, requests go to the sound device
// or the input object, and the game keeps its current music and drives the
// device's music fades. The application holds one and hands it only the
// devices, the configuration, the leak trace and its modal video player.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "api/services/web_view.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"

struct GameConfig;
class Input;
class Music;
class Render;
class QEN_InputEFFHandle;
class QEN_MusicSegmentDX;
class QEN_Scene;
class QEN_ScriptContext;
class QEN_Sound;
struct Vec3;

// What the back ends reach of the game: its devices (each null while there
// is none), its current configuration and game folder, the no-sound option,
// the leak trace, the modal video player, and its list of scenes, which a
// deleted sound is offered to before the sound device.
struct MediaLinks {
  std::function<Music*()> music;
  std::function<Input*()> input;
  std::function<const Render*()> render;
  std::function<GameConfig&()> config;
  std::function<QEN_String()> game_directory;
  std::function<bool()> no_sound;
  std::function<void(QEN_ScriptContext*, const QEN_String&, void*)> trace;
  std::function<void(void*)> untrace;
  std::function<bool(const QEN_String&)> play_video;
  std::function<const QEN_Array&()> scenes;
};

class GameMedia {
 public:
  explicit GameMedia(MediaLinks links) : links_(std::move(links)) {}
  ~GameMedia() = default;
  GameMedia(const GameMedia&) = delete;
  GameMedia& operator=(const GameMedia&) = delete;

  // --- Sounds. a..d: loop, voices, streamed, shared through the cache.
  QEN_Sound* LoadSound(const QEN_String& name, int32_t a, int32_t b, int32_t c, int32_t d, QEN_ScriptContext* context);
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, int32_t a, int32_t b, int32_t c, int32_t d,
                         QEN_ScriptContext* context);
  void DeleteSound(QEN_Sound* sound);
  bool PlaySound(QEN_Sound* sound, int32_t volume, int32_t frequency, int32_t pan);
  // A null sound stands for every sound.
  void StopSound(QEN_Sound* sound);
  void PauseSound(QEN_Sound* sound);
  void ResumeSound(QEN_Sound* sound);
  bool IsSoundPlaying(QEN_Sound* sound);
  bool IsSoundLooping(QEN_Sound* sound);
  bool IsSoundEnabled();

  // --- Music. An empty name fades the current music out.
  QEN_MusicSegmentDX* LoadMusic(const QEN_String& name);
  bool DeleteMusic(QEN_MusicSegmentDX* music);
  void PlayMusic(QEN_MusicSegmentDX* music, int32_t argument, int32_t loop);
  void StopMusic();
  void PauseMusic();
  void ContinueMusic();
  // The current music when `music` is set, every sound when `sounds` is set.
  void StopAudio(bool music, bool sounds);
  void PauseAudio(bool music, bool sounds);
  void ResumeAudio(bool music, bool sounds);
  void FadeMusicOn(int32_t step);
  void FadeMusicOff(int32_t step);
  void FadeMusicTo(int32_t volume, int32_t step);
  void FadeMusicAndPlay(QEN_MusicSegmentDX* music, int32_t step, int32_t argument, int32_t loop);
  void SetMusicVolume(int32_t volume);
  void SetFXVolume(int32_t volume);
  QEN_MusicSegmentDX* CurrentMusic() const { return current_music_; }
  // The sound device, null while there is none.
  Music* SoundDevice() const { return links_.music ? links_.music() : nullptr; }
  // The sound device is going away with every piece it loaded.
  void ForgetCurrentMusic() { current_music_ = nullptr; }

  // --- Force feedback on joystick slots 0 to 15; other slots give null.
  QEN_InputEFFHandle* LoadFFEffect(const QEN_String& name, int32_t joystick);
  QEN_InputEFFHandle* NewFFEffect(const QEN_String& name, int32_t slots, int32_t joystick);
  void DeleteFFEffect(QEN_InputEFFHandle* handle);
  bool StartFFEffect(QEN_InputEFFHandle* handle);
  bool StopFFEffect(QEN_InputEFFHandle* handle);
  void SetFFEffectNodeProperty(QEN_InputEFFHandle* handle, int32_t node, int32_t property, float value);
  float GetFFEffectNodeProperty(QEN_InputEFFHandle* handle, int32_t node, int32_t property);
  QEN_String GetEffectFolder();
  QEN_String GetEffectPath();

  // --- Media by extension, and the mouse buttons.
  bool PlayMedia(const QEN_String& name);
  // Where the next video plays, in window pixels.
  void SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height);
  // Playback is modal: nothing is ever playing once a call returns.
  bool IsMediaPlaying() { return false; }
  void StopMedia() {}
  bool IsMouseButton(int32_t index);

  // --- Web content over the game window. Show adds the picture offset to
  // the place, ShowHTML does not.
  bool WebShow(const QEN_String& address, int32_t x, int32_t y, int32_t width, int32_t height);
  bool WebShowHTML(const QEN_String& html, int32_t x, int32_t y, int32_t width, int32_t height);
  void WebHide();
  WebView* NewWebView(QEN_ScriptContext* context);
  void DeleteWebView(WebView* view);
  GameWebViews& WebViews() { return web_views_; }

  // --- Camera capture: no capture device exists on this platform.
  bool CameraDevStartCapture(int32_t) { return false; }
  bool CameraDevUpdateTexture(EngineHandle) { return false; }
  bool CameraDevHasNewCapture() { return false; }
  void CameraDevEndCapture() {}

 private:
  MediaLinks links_;
  // The fade state every fade writes: the level to return to is the
  // device's music volume now.
  void StartFade(float from, float to, int32_t step);

  QEN_MusicSegmentDX* current_music_ = nullptr;
  NoBrowserHost no_browser_;
  GameWebViews web_views_{&no_browser_};
};
