// What an emulated machine needs of the application around it: event
// managers, a raw PCM stream, the engine's frame rate, clocks, host input and
// engine timers. The shell implements MachineHost and installs it; until then
// (and in tests) a headless host answers: event managers are made directly,
// the stream is a byte ring nobody hears, there is no input and timers never
// fire.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"

class EventManager;
class QEN_GameServiceCallback;
namespace plat {
class PlatformHardwareIO;
}

// A font the host made for a machine's own on-screen text.
class MachineFont {
 public:
  virtual ~MachineFont() = default;
};

// A raw PCM output stream (16-bit stereo samples from a ring buffer).
class MachineSoundStream {
 public:
  virtual ~MachineSoundStream() = default;
};

// An engine timer: called with its user data every period (0: every frame).
using MachineTimerCallback = void (*)(void* user_data);
class MachineEngineTimer {
 public:
  virtual ~MachineEngineTimer() = default;
};

class MachineHost {
 public:
  virtual ~MachineHost() = default;

  // --- Event managers: the machine's own, with room for the given ids.
  virtual EventManager* NewEventManager(uint32_t event_count) = 0;
  // Deletion may be deferred (a handler of the manager may be running).
  virtual void DeleteEventManager(EventManager* manager) = 0;

  // --- The PCM stream (channels, bits 16, rate, created stopped by callers)
  virtual MachineSoundStream* NewSoundStream(uint32_t channels, uint32_t rate, uint32_t ring_bytes) = 0;
  virtual void DeleteSoundStream(MachineSoundStream* stream) = 0;
  // Appends count bytes of data from offset behind the play cursor.
  virtual void UpdateSoundStream(MachineSoundStream* stream, const uint8_t* data, uint32_t offset, uint32_t count) = 0;
  virtual void PlaySoundStream(MachineSoundStream* stream) = 0;
  virtual void StopSoundStream(MachineSoundStream* stream) = 0;
  virtual void SetSoundStreamVolume(MachineSoundStream* stream, uint8_t volume) = 0;
  virtual void SetSoundStreamPan(MachineSoundStream* stream, uint8_t pan) = 0;

  // --- The engine's target frame rate (a video chip sets 50 or 60).
  virtual void SetFrameRate(int32_t rate) = 0;
  virtual int32_t GetFrameRate() const = 0;
  // The engine's frame period in seconds (1 / rate when a chip sets the rate).
  virtual void SetFramePeriod(double seconds) {}
  virtual double GetFramePeriod() const { return 0.0; }

  // --- Clocks
  virtual double GetHiResSeconds() = 0;
  virtual uint32_t GetEngineTicks() = 0;

  // --- Host input (gamepad, mouse, keys)
  virtual bool IsJoyUp(int pad, bool axes) = 0;
  virtual bool IsJoyDown(int pad, bool axes) = 0;
  virtual bool IsJoyLeft(int pad, bool axes) = 0;
  virtual bool IsJoyRight(int pad, bool axes) = 0;
  virtual bool IsJoyButton(int pad, int button) = 0;
  // Movement since the last frame and the left and right buttons.
  virtual void GetMouseMove(int32_t* dx, int32_t* dy, bool* left, bool* right) = 0;
  virtual void GetMousePos(int32_t* x, int32_t* y) = 0;
  virtual void SetMousePos(int32_t x, int32_t y, bool also_previous) = 0;
  virtual bool IsKeyDown(int key) = 0;
  virtual void PressKey(int key, bool fire) = 0;
  virtual void ReleaseKey(int key, bool fire) = 0;
  virtual void QueueChar(uint32_t character) = 0;
  // Button 0 left, 1 right: held or not, as if the host mouse did it.
  virtual void SetMouseButton(int button, bool held) {}
  // The engine's input events (the character event among them); null without input.
  virtual EventManager* GetInputEvents() { return nullptr; }
  virtual bool IsWindowActive() { return false; }
  virtual void GetRenderSize(int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
  }

  // --- Fonts for text a machine draws over its picture: null when none can be made.
  virtual MachineFont* NewFont(const char* folder, const char* name, int32_t size) { return nullptr; }
  virtual void PrintText(MachineFont* font, int32_t x, int32_t y, const char* text, uint32_t colour,
                         uint32_t flags) {}
  virtual void DeleteFont(MachineFont* font) { delete font; }

  // --- The pin and I2C back end of the interface board.
  virtual plat::PlatformHardwareIO& GetHardwareIO() = 0;

  // --- The host's first network adapter: "XX:XX:XX:XX:XX:XX", empty when
  // there is none (a network card takes it as its own address).
  virtual QEN_String GetMacAddress() = 0;

  // --- Game services: a machine going away leaves every service that draws
  // it, so none keeps a dangling callback.
  virtual void DetachFromServices(QEN_GameServiceCallback* callback) {}

  // --- Engine timers: created stopped.
  virtual MachineEngineTimer* NewTimer(const char* name, MachineTimerCallback callback, void* user_data,
                                       uint32_t period, bool high_resolution) = 0;
  virtual void StartTimer(MachineEngineTimer* timer) = 0;
  virtual void DeleteTimer(MachineEngineTimer* timer) = 0;
};

// The host machines use; never null (the headless host when none is installed).
MachineHost& GetMachineHost();
// Installs the shell's host; null goes back to the headless one. Not owned.
void SetMachineHost(MachineHost* host);

// The host that answers when no shell is there.
class HeadlessMachineHost : public MachineHost {
 public:
  // The byte ring of a headless stream, readable by whoever made it.
  class Stream : public MachineSoundStream {
   public:
    explicit Stream(uint32_t ring_bytes) : ring(ring_bytes, 0) {}
    std::vector<uint8_t> ring;
    uint32_t write_position = 0;
    bool playing = false;
    uint8_t volume = 255, pan = 127;
  };
  class Timer : public MachineEngineTimer {
   public:
    MachineTimerCallback callback = nullptr;
    void* user_data = nullptr;
    uint32_t period = 0;
    bool started = false;
  };

  EventManager* NewEventManager(uint32_t event_count) override;
  void DeleteEventManager(EventManager* manager) override;

  MachineSoundStream* NewSoundStream(uint32_t channels, uint32_t rate, uint32_t ring_bytes) override;
  void DeleteSoundStream(MachineSoundStream* stream) override;
  void UpdateSoundStream(MachineSoundStream* stream, const uint8_t* data, uint32_t offset, uint32_t count) override;
  void PlaySoundStream(MachineSoundStream* stream) override;
  void StopSoundStream(MachineSoundStream* stream) override;
  void SetSoundStreamVolume(MachineSoundStream* stream, uint8_t volume) override;
  void SetSoundStreamPan(MachineSoundStream* stream, uint8_t pan) override;

  void SetFrameRate(int32_t rate) override { frame_rate_ = rate; }
  int32_t GetFrameRate() const override { return frame_rate_; }
  void SetFramePeriod(double seconds) override { frame_period_ = seconds; }
  double GetFramePeriod() const override { return frame_period_; }

  double GetHiResSeconds() override;
  uint32_t GetEngineTicks() override;

  bool IsJoyUp(int, bool) override { return false; }
  bool IsJoyDown(int, bool) override { return false; }
  bool IsJoyLeft(int, bool) override { return false; }
  bool IsJoyRight(int, bool) override { return false; }
  bool IsJoyButton(int, int) override { return false; }
  void GetMouseMove(int32_t* dx, int32_t* dy, bool* left, bool* right) override;
  void GetMousePos(int32_t* x, int32_t* y) override;
  void SetMousePos(int32_t, int32_t, bool) override {}
  bool IsKeyDown(int) override { return false; }
  void PressKey(int, bool) override {}
  void ReleaseKey(int, bool) override {}
  void QueueChar(uint32_t) override {}
  // The platform's own back end, logging to the engine log.
  plat::PlatformHardwareIO& GetHardwareIO() override;
  QEN_String GetMacAddress() override;

  MachineEngineTimer* NewTimer(const char* name, MachineTimerCallback callback, void* user_data, uint32_t period,
                               bool high_resolution) override;
  void StartTimer(MachineEngineTimer* timer) override;
  void DeleteTimer(MachineEngineTimer* timer) override;

 private:
  int32_t frame_rate_ = 60;
  double frame_period_ = 1.0 / 60;
};
