#include "app/services/game_machine_host.h"

#include <functional>
#include <utility>

#include "api/machines/machine_screen_binding.h"
#include "api/services/hardware_io_host.h"
#include "app/config/game_config.h"
#include "app/input/input.h"
#include "app/services/game_service.h"
#include "app/services/game_timer.h"
#include "app/services/game_timers.h"
#include "app/sound/music.h"
#include "foundation/core/handle_table.h"
#include "machines/framework/machine_host.h"
#include "render/font/render_font.h"

namespace {

class GameMachineHost : public HeadlessMachineHost {
 public:
  // A stream on the sound device holds its mixer by handle: the device's
  // shut-down deletes every mixer, and a stale handle then finds nothing.
  // Without a device the headless ring takes the bytes.
  class DeviceStream : public HeadlessMachineHost::Stream {
   public:
    explicit DeviceStream(uint32_t ring_bytes) : Stream(ring_bytes) {}
    uint32_t mixer_handle = 0;
  };

  MachineHostLinks links;

  EventManager* NewEventManager(uint32_t event_count) override { return links.new_event_manager(event_count); }
  void DeleteEventManager(EventManager* manager) override { links.delete_event_manager(manager); }

  MachineSoundStream* NewSoundStream(uint32_t channels, uint32_t rate, uint32_t ring_bytes) override {
    auto* stream = new DeviceStream(ring_bytes);
    Music* music = links.music();
    if (music && music->IsInitialised())
      stream->mixer_handle = HandleOf(music->NewSoundMixer(channels == 2, true, rate, true, ring_bytes));
    return stream;
  }
  void DeleteSoundStream(MachineSoundStream* stream) override {
    if (SoundMixer* mixer = Mixer(stream)) mixer->Release();
    delete static_cast<DeviceStream*>(stream);
  }
  void UpdateSoundStream(MachineSoundStream* stream, const uint8_t* data, uint32_t offset, uint32_t count) override {
    if (SoundMixer* mixer = Mixer(stream))
      mixer->owner->UpdateSoundMixer(mixer, data, offset + count, offset, count);
    else
      HeadlessMachineHost::UpdateSoundStream(stream, data, offset, count);
  }
  void PlaySoundStream(MachineSoundStream* stream) override {
    HeadlessMachineHost::PlaySoundStream(stream);
    if (SoundMixer* mixer = Mixer(stream)) mixer->Play();
  }
  void StopSoundStream(MachineSoundStream* stream) override {
    HeadlessMachineHost::StopSoundStream(stream);
    if (SoundMixer* mixer = Mixer(stream)) mixer->Stop();
  }
  void SetSoundStreamVolume(MachineSoundStream* stream, uint8_t volume) override {
    HeadlessMachineHost::SetSoundStreamVolume(stream, volume);
    if (SoundMixer* mixer = Mixer(stream); mixer && mixer->sound) mixer->sound->SetVolume(volume);
  }
  void SetSoundStreamPan(MachineSoundStream* stream, uint8_t pan) override {
    HeadlessMachineHost::SetSoundStreamPan(stream, pan);
    if (SoundMixer* mixer = Mixer(stream); mixer && mixer->sound) mixer->sound->SetPan(pan);
  }

  // The video chip sets the engine's own pace: 50 or 60 frames a second.
  void SetFrameRate(int32_t rate) override { links.config().play_frames = rate; }
  int32_t GetFrameRate() const override { return links.config().play_frames; }
  void SetFramePeriod(double seconds) override { links.set_draw_period(seconds); }
  double GetFramePeriod() const override { return links.draw_period(); }

  bool IsJoyUp(int pad, bool axes) override { return links.input() && links.input()->IsJoyUp(pad, axes); }
  bool IsJoyDown(int pad, bool axes) override { return links.input() && links.input()->IsJoyDown(pad, axes); }
  bool IsJoyLeft(int pad, bool axes) override { return links.input() && links.input()->IsJoyLeft(pad, axes); }
  bool IsJoyRight(int pad, bool axes) override { return links.input() && links.input()->IsJoyRight(pad, axes); }
  bool IsJoyButton(int pad, int button) override {
    return links.input() && links.input()->IsJoyButton(pad, button) != 0;
  }
  void GetMouseMove(int32_t* dx, int32_t* dy, bool* left, bool* right) override {
    Input* input = links.input();
    if (!input) return HeadlessMachineHost::GetMouseMove(dx, dy, left, right);
    *dx = input->offset_x;
    *dy = input->offset_y;
    *left = input->mouse_buttons_[0];
    *right = input->mouse_buttons_[1];
  }
  void GetMousePos(int32_t* x, int32_t* y) override {
    Input* input = links.input();
    if (!input) return HeadlessMachineHost::GetMousePos(x, y);
    *x = input->mouse_x;
    *y = input->mouse_y;
  }
  void SetMousePos(int32_t x, int32_t y, bool also_previous) override {
    if (Input* input = links.input()) input->SetMousePos(x, y, also_previous);
  }
  bool IsKeyDown(int key) override { return links.input() && key >= 0 && key < 256 && links.input()->keys[key] != 0; }
  void PressKey(int key, bool fire) override {
    if (Input* input = links.input()) input->PressKey(key, fire);
  }
  void ReleaseKey(int key, bool fire) override {
    if (Input* input = links.input()) input->ReleaseKey(key, fire);
  }
  void QueueChar(uint32_t character) override {
    if (Input* input = links.input()) input->QueueChar(character);
  }

  void SetMouseButton(int button, bool held) override {
    Input* input = links.input();
    if (input && (button == 0 || button == 1)) input->mouse_buttons_[button] = held;
  }
  EventManager* GetInputEvents() override { return links.input() ? &links.input()->Events() : nullptr; }
  bool IsWindowActive() override { return links.active(); }
  void GetRenderSize(int32_t* width, int32_t* height) override { links.render_size(width, height); }

  // A game font behind the machine's handle to it.
  class GameFont : public MachineFont {
   public:
    QEN_Font* font = nullptr;
  };
  MachineFont* NewFont(const char* folder, const char* name, int32_t size) override {
    QEN_Font* font = links.load_font(QEN_String(folder), QEN_String(name), float(size));
    if (!font) return nullptr;
    auto* own = new GameFont();
    own->font = font;
    return own;
  }
  void PrintText(MachineFont* font, int32_t x, int32_t y, const char* text, uint32_t colour,
                 uint32_t flags) override {
    if (font) links.print_text(static_cast<GameFont*>(font)->font, float(x), float(y), QEN_String(text), colour, flags);
  }
  void DeleteFont(MachineFont* font) override {
    if (font) links.release_font(static_cast<GameFont*>(font)->font);
    delete font;
  }

  // Machine timers run as game timers. A timer the game has freed already
  // (its final step) is no longer in its list, and is left alone.
  class GameEngineTimer : public MachineEngineTimer {
   public:
    GameTimer* timer = nullptr;
    MachineTimerCallback callback = nullptr;
    void* user_data = nullptr;
  };
  MachineEngineTimer* NewTimer(const char* name, MachineTimerCallback callback, void* user_data, uint32_t period,
                               bool high_resolution) override {
    auto* own = new GameEngineTimer();
    own->callback = callback;
    own->user_data = user_data;
    own->timer = links.timers->New(QEN_String(name), FireGameTimer, double(period), high_resolution);
    if (!own->timer) {
      delete own;
      return nullptr;
    }
    own->timer->user = own;
    return own;
  }
  void StartTimer(MachineEngineTimer* timer) override {
    if (timer) links.timers->Start(static_cast<GameEngineTimer*>(timer)->timer);
  }
  void DeleteTimer(MachineEngineTimer* timer) override {
    auto* own = static_cast<GameEngineTimer*>(timer);
    if (!own) return;
    // Marked deleted, not freed: the game may be running this very timer.
    if (links.timers->Delete(own->timer, false)) own->timer->user = nullptr;
    delete own;
  }
  static void FireGameTimer(GameTimer* timer) {
    auto* own = static_cast<GameEngineTimer*>(timer->user);
    if (own && own->callback) own->callback(own->user_data);
  }

  // The game's own back end, shared with the pin natives.
  plat::PlatformHardwareIO& GetHardwareIO() override {
    plat::PlatformHardwareIO* io = GetGameHardwareIO();
    return io ? *io : HeadlessMachineHost::GetHardwareIO();
  }

  QEN_String GetMacAddress() override { return links.mac_address(); }

  void DetachFromServices(QEN_GameServiceCallback* callback) override {
    std::function<void(GameService*)> walk = [&](GameService* s) {
      if (s->Attached() == callback) s->SetAttached(nullptr);
      for (GameService* child : s->Children()) walk(child);
    };
    for (GameService* s : links.services->List()) walk(s);
  }

 private:
  static SoundMixer* Mixer(MachineSoundStream* stream) {
    auto* own = static_cast<DeviceStream*>(stream);
    if (!own || !own->mixer_handle) return nullptr;
    return static_cast<SoundMixer*>(HandleLookup(own->mixer_handle, kSoundMixerTypeMask));
  }
};

GameMachineHost g_machine_host;
// The machines' pictures go to the renderer.
RenderMachineScreen g_machine_screen;

}  // namespace

void InstallGameMachineHost(MachineHostLinks links) {
  g_machine_host.links = std::move(links);
  SetMachineHost(&g_machine_host);
  SetMachineScreen(&g_machine_screen);
}

void UninstallGameMachineHost() {
  if (&GetMachineHost() == &g_machine_host) SetMachineHost(nullptr);
  if (&GetMachineScreen() == &g_machine_screen) SetMachineScreen(nullptr);
  g_machine_host.links = MachineHostLinks();
}
