// The input object and the sound device as the game starts, polls, pauses and
// ends them.
#include "app/core/game.h"
#include "app/media/game_audio_host.h"
#include "app/input/input.h"
#include "app/sound/music.h"
#include "foundation/core/log.h"
#include "platform/audio_mixer.h"
#include "platform/window.h"
#include "render/render.h"

bool Game::InitInput() {
  ShutdownInput();
  input_ = std::make_unique<Input>();
  plat::Window* cooperative = GetInputWindow();
  void* sdl_window = cooperative ? static_cast<void*>(cooperative->Handle()) : nullptr;
  if (!input_->Init(instance, sdl_window, Config().full_screen != 0)) return false;
  if (render_) {
    input_->reference_width = render_->Screen().width;
    input_->reference_height = render_->Screen().height;
  }
  // The message pump drains SDL's queue: it hands the input events over, so
  // the devices never take them from the queue themselves.
  if (window_ && !host_frames) window_->SetInputDevices(&input_->Devices());
  return true;
}

void Game::ShutdownInput() {
  if (window_) window_->SetInputDevices(nullptr);
  if (input_) input_->Shutdown();
  input_.reset();
}

bool Game::InitSound() {
  ShutdownSound();
  music_ = std::make_unique<Music>();
  // A headless run makes no noise: the mixer runs on its null output, unless
  // the output is captured to a file.
  music_->use_audio_device = !headless || plat::AudioCaptureRequested();
  const GameConfig& c = Config();
  return music_->InitDX(instance, GetInputWindow() ? GetInputWindow()->Handle() : nullptr, static_cast<uint32_t>(c.sound_frequency),
                        static_cast<uint32_t>(c.sound_flags));
}

void Game::ShutdownSound() {
  sound_paused_by_engine = music_was_paused = false;
  if (music_) DetachSpeechOutput();
  if (music_) music_->Shutdown();
  music_.reset();
}

void Game::PollInputDevices(bool fire_events, uint32_t flags) {
  if (!input_) return;
  // Touch texts are in the renderer's 2-D space, which a resize or a script may move.
  if (render_ && render_->Screen().scale2DX > 0 && render_->Screen().scale2DY > 0) {
    input_->render_offset_x = static_cast<float>(render_->Screen().offset2DX);
    input_->render_offset_y = static_cast<float>(render_->Screen().offset2DY);
    input_->render_scale_x = render_->Screen().scale2DX;
    input_->render_scale_y = render_->Screen().scale2DY;
  }
  // Paused for every device (an open message box): the window still gets its events.
  const uint32_t all_devices = PAUSE_MOUSE | PAUSE_KEYBOARD | PAUSE_JOYSTICKS;
  if ((flags & all_devices) == all_devices) input_->PumpDevices();
  if (!(flags & PAUSE_MOUSE) && !input_->PollMouse()) input_->AcquireMouse();
  if (!(flags & PAUSE_KEYBOARD) && !input_->PollKeyboard(fire_events)) input_->AcquireKeyboard();
  if (!(flags & PAUSE_JOYSTICKS) && !input_->PollJoysticks()) input_->AcquireJoysticks();
}

void Game::ClearInputKeys() {
  if (input_) input_->ClearKeys();
}

void Game::PauseSound() {
  if (!music_ || sound_paused_by_engine) return;
  sound_paused_by_engine = true;
  music_was_paused = music_->IsMusicPaused(music_->CurrentMusic());
  music_->PauseAllSounds();
  music_->PauseMusic();
}

void Game::ResumeSound() {
  if (!music_ || !sound_paused_by_engine) return;
  sound_paused_by_engine = false;
  if (music_was_paused) return;
  music_->ResumeAllSounds();
  music_->ResumeMusic();
}

void Game::UpdateMusic() {
  if (music_) music_->Update(Config().ftime);
}
