// The base of every emulated computer. It owns the CPU, the audio mixer, the
// devices on I/O ports, the memory mappers, the joystick-port devices, the
// timer list, the video devices with the current one, 64 LEDs, an event
// manager of 32 events and the ROM folder. A machine is built empty; a
// CreateMachine builds a concrete computer between ClearMachine and
// FinishCreateMachine. Its first ten slots are the game-service callback.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "machines/framework/game_service_callback.h"
#include "machines/framework/zk_timer.h"

class Buffer;
class EventManager;
class QEN_Array;
class QEN_ScriptList;
class QEN_ScriptValue;
class QEN_ScriptContext;
class ZK_AudioMixer;
class ZK_CPU;
class ZK_Device_Interface;
class ZK_Mapper;
class ZK_PortDevice;
class ZK_VideoDevice_Interface;

// A native handler of a machine event: the event's arguments and user data.
using ZK_EventCallback = void (*)(QEN_ScriptList* arguments, void* user_data);

enum ZK_MachineEvent : int32_t {
  ZK_EVENT_LED_CHANGE = 4,
  ZK_EVENT_COUNT = 32,
};

// Where the picture of a video device lands on the screen.
struct ZK_Viewport {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
};

class ZK_Machine : public QEN_GameServiceCallback {
 public:
  // Bit 30 is the machine's own: high 0x100 alone is a sound's, and the
  // release by type would take a machine for one.
  static constexpr uint64_t kTypeMask = (1ull << 40) | (1ull << 30);
  static constexpr uint32_t kLedCount = 64;
  static constexpr uint32_t kDefaultMasterClock = 21477270;
  static constexpr uint32_t kDefaultCpuClock = 3579545;
  static constexpr uint32_t kGridHz = 12380;

  // Takes ownership of the CPU and the mixer (the mixer may be null).
  ZK_Machine(ZK_CPU* cpu, ZK_AudioMixer* mixer, uint32_t port_device_count);

  // --- Game-service slots 0-9
  void Destroy() override;
  void Draw() override;
  void Pause() override;
  void Resume() override;
  ~ZK_Machine() override;  // slot 10

  // --- Machine slots 11-46
  virtual void RemoveDevice(ZK_Device_Interface* device);
  virtual void Hide();
  virtual void Show();
  virtual void Reset();
  // Operates the machine by action number; arguments may be null, the result
  // stays empty for actions without one and for codes nobody handles.
  virtual void DoAction(uint32_t action, QEN_ScriptList* arguments, QEN_ScriptValue* result);
  virtual void PressKey(int32_t key) {}
  virtual void ReleaseKey(int32_t key) {}
  virtual void DestroyDevices();
  virtual ZK_Device_Interface* CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                            QEN_String* default_ports) {
    return nullptr;
  }
  virtual ZK_Mapper* CreateMapper(const QEN_String& name, QEN_Array* pages) { return nullptr; }
  virtual ZK_PortDevice* CreatePortDevice(uint8_t port, const QEN_String& name) { return nullptr; }
  virtual void SetPath(const QEN_String& kind, const QEN_String& text);
  virtual QEN_String GetPath(const QEN_String& kind);
  virtual bool CreateMachine(const QEN_String& model) { return false; }
  // From a configuration object: the script instance that describes the model.
  virtual bool CreateMachine(QEN_ScriptContext* configuration) { return false; }
  virtual bool CreateMachine(int32_t model) { return false; }
  virtual ZK_Mapper* InsertCartridge(int32_t slot, QEN_Array* pages, const QEN_String& mapper) { return nullptr; }
  virtual ZK_Mapper* InsertCartridge(int32_t slot, Buffer* data, const QEN_String& mapper) { return nullptr; }
  virtual ZK_Mapper* InsertCartridge(int32_t slot, const QEN_String& file, const QEN_String& mapper) { return nullptr; }
  virtual bool RemoveCartridge(int32_t slot) { return false; }
  virtual bool InsertDisk(int32_t drive, Buffer* data, bool read_only) { return false; }
  virtual bool InsertDisk(int32_t drive, const QEN_String& file, bool read_only) { return false; }
  virtual bool RemoveDisk(int32_t drive) { return false; }
  virtual bool LoadTape(const QEN_String& file, int32_t flag) { return false; }
  virtual bool UnloadTape() { return false; }
  virtual bool PlayTape() { return false; }
  virtual bool StopTape() { return false; }
  virtual bool RewindTape() { return false; }
  virtual bool IsTapePlaying() { return false; }
  virtual void SetTapeLevel(uint8_t level) {}
  virtual void SetLed(uint32_t led, bool on);
  virtual bool GetLed(uint32_t led);
  virtual bool LoadState(const QEN_String& file) { return false; }
  virtual bool SaveState(const QEN_String& file) { return false; }
  virtual void AddEvent(int32_t event, ZK_EventCallback callback, void* user_data);
  virtual void RemoveEvent(int32_t event, ZK_EventCallback callback);

  // A device or mapper handle of this machine; null for any other handle.
  ZK_Device_Interface* ResolveDevice(EngineHandle handle) const;
  ZK_Mapper* ResolveMapper(EngineHandle handle) const;

  ZK_Machine(const ZK_Machine&) = delete;
  ZK_Machine& operator=(const ZK_Machine&) = delete;

  // A script may delete a machine from a callback the machine is running (an
  // event, a breakpoint, a trap): the machine then leaves its handle and its
  // services at once and is freed when the outermost call into it returns.
  static void Delete(ZK_Machine* machine);
  class CallScope {
   public:
    explicit CallScope(ZK_Machine* machine) : machine_(machine) { ++machine_->call_depth_; }
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    ZK_Machine* machine_;
  };

  // --- Building
  void ClearMachine();
  void FinishCreateMachine();

  // --- Devices
  ZK_Device_Interface* FindDevice(const QEN_String& name) const;
  const std::vector<ZK_Device_Interface*>& GetDevices() const { return devices_; }

  // --- Mappers
  ZK_Mapper* AddMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page,
                       const QEN_String& file_name, uint32_t size_kb, const QEN_String& patch);
  ZK_Mapper* FindMapper(const QEN_String& name, uint8_t slot, uint8_t sub_slot, uint32_t page) const;
  void RemoveMapper(ZK_Mapper* mapper);
  const std::vector<ZK_Mapper*>& GetMappers() const { return mappers_; }

  // --- Joystick ports
  ZK_PortDevice* PlugPortDevice(uint32_t port, const QEN_String& name);
  bool UnplugPortDevice(uint32_t port);
  QEN_String GetPortDeviceName(uint32_t port) const;
  ZK_PortDevice* GetPortDevice(uint32_t port) const;
  uint32_t GetPortDeviceCount() const { return uint32_t(port_devices_.size()); }

  // --- Video devices
  void AddVideoDevice(ZK_VideoDevice_Interface* device);
  void RemoveVideoDevice(ZK_VideoDevice_Interface* device);
  void SelectVideoDevice(int32_t index);
  void SetShowAllVideoDevices(bool on);
  ZK_VideoDevice_Interface* GetCurrentVideoDevice() const { return current_video_; }
  int32_t GetCurrentVideoIndex() const { return current_video_index_; }
  const std::vector<ZK_VideoDevice_Interface*>& GetVideoDevices() const { return video_devices_; }
  ZK_Viewport FitViewport(uint32_t source_width, uint32_t source_height, int32_t mode, int32_t align) const;

  // --- Timing
  bool SetTimer(ZK_Timer* timer, uint32_t due);
  void RunTimers();
  void ClearTimers();
  uint32_t GetGridTime(uint32_t n);

  // --- Parts and settings
  ZK_CPU* GetCPU() const { return cpu_; }
  ZK_AudioMixer* GetMixer() const { return mixer_; }
  EventManager* GetEvents() const { return events_; }
  EngineHandle GetHandle() const { return handle_; }
  uint32_t GetMasterClock() const { return master_clock_; }
  bool IsPaused() const { return paused_; }
  bool IsVisible() const { return visible_; }

  uint32_t frames_per_draw_ = 1;
  uint32_t audio_rate_knob_ = 50;
  uint32_t master_clock_ = kDefaultMasterClock;
  uint32_t cpu_clock_ = kDefaultCpuClock;
  // Bit n set while interrupt source n is taken; bit 0 is never handed out.
  uint32_t irq_source_mask_ = 1;
  float render_x_ = 0.0f, render_y_ = 0.0f;
  float render_scale_x_ = 1.0f, render_scale_y_ = 1.0f;
  float render_width_ = 0.0f, render_height_ = 0.0f;

 protected:
  ZK_CPU* cpu_;
  ZK_AudioMixer* mixer_;
  ZK_Timer* timer_list_;  // the sentinel; null between DestroyDevices and ClearMachine
  uint32_t timer_base_time_ = 0;
  uint64_t grid_accumulator_ = 0;
  uint64_t grid_last_time_ = 0;
  uint8_t leds_[kLedCount] = {};
  std::vector<ZK_VideoDevice_Interface*> video_devices_;
  int32_t current_video_index_ = -1;
  ZK_VideoDevice_Interface* current_video_ = nullptr;
  bool paused_ = false;
  bool visible_ = true;
  bool show_all_ = false;
  EventManager* events_ = nullptr;
  QEN_String rom_path_;
  std::vector<ZK_PortDevice*> port_devices_;
  std::vector<ZK_Device_Interface*> devices_;
  std::vector<ZK_Mapper*> mappers_;

 private:
  void NewTimerList();
  void MakeCurrent(int32_t index);
  friend ZK_Device_Interface* ZK_AddDevice(ZK_Machine*, const QEN_String&, const QEN_String&, const QEN_String&);

  double creation_start_ = 0.0;
  EngineHandle handle_ = 0;
  uint32_t call_depth_ = 0;
  bool delete_pending_ = false;
};

// Creates a device by name on the machine and registers it on its ports
// ("98,99": hexadecimal, comma-separated; empty: the factory's defaults).
// Null, with a logged reason, when any port is refused.
ZK_Device_Interface* ZK_AddDevice(ZK_Machine* machine, const QEN_String& name, const QEN_String& ports,
                                  const QEN_String& parameters);
