// Devices: every emulated chip is one. A device has a name, a count of how
// often it was added, the I/O ports it answers on and a small property
// protocol that scripts use by name. Video chips add a picture, a frame rate
// and where the picture lands; sound chips add voice controls. The virtual
// slot order of each class is kept: machine classes override slot by slot.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "machines/framework/zk_audio_mixer.h"

class File;
class QEN_ScriptValue;
class QEN_Texture;  // a picture of the machine screen
class ZK_Machine;

// The root of the device classes: the two I/O operations of a port.
class ZK_IO_Interface {
 public:
  virtual void WriteIO(uint16_t port, uint8_t value) = 0;  // slot 0
  virtual uint8_t ReadIO(uint16_t port) = 0;               // slot 1
  virtual ~ZK_IO_Interface() = default;                    // slot 2
};

enum ZK_DeviceCategory : uint32_t {
  ZK_DEVICE_CATEGORY_AUDIO = 1,
  ZK_DEVICE_CATEGORY_VIDEO = 2,
  ZK_DEVICE_CATEGORY_HID = 4,  // for scripts; no device sets it
};

class ZK_Device_Interface : public ZK_IO_Interface {
 public:
  static constexpr uint64_t kTypeMask = (1ull << 45) | (1ull << 2);
  enum PropertyId : int32_t { kPropertyName = 0, kPropertyCategory = 1 };

  ZK_Device_Interface(ZK_Machine* machine, const QEN_String& name);
  void WriteIO(uint16_t port, uint8_t value) override {}
  uint8_t ReadIO(uint16_t port) override { return 0xFF; }
  // Releases every port it holds on the CPU.
  ~ZK_Device_Interface() override;
  virtual void WriteRegister(uint32_t reg, uint32_t value) {}
  virtual uint32_t ReadRegister(uint32_t reg) { return 0; }
  virtual void Reset() {}
  virtual void SaveState(File* file) {}
  virtual void LoadState(File* file) {}
  virtual void SetProperty(int32_t id, const QEN_ScriptValue* value) {}
  virtual void GetProperty(int32_t id, QEN_ScriptValue* result);
  virtual int32_t GetPropertyId(const QEN_String& name);

  ZK_Device_Interface(const ZK_Device_Interface&) = delete;
  ZK_Device_Interface& operator=(const ZK_Device_Interface&) = delete;

  ZK_Machine* GetMachine() const { return machine_; }
  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  uint32_t GetCategory() const { return category_; }
  EngineHandle GetHandle() const { return handle_; }

  int32_t reference_count_ = 0;
  // The ports registered for this device, in registration order.
  std::vector<uint16_t> ports_;

 protected:
  ZK_Machine* machine_;
  QEN_String name_;
  uint32_t category_ = 0;

 private:
  EngineHandle handle_ = 0;
};

// The base of the MSX devices; it adds nothing to the device base.
class MSX_Device_Interface : public ZK_Device_Interface {
 public:
  using ZK_Device_Interface::ZK_Device_Interface;
};

// A sound chip: a device that is also one channel of its machine's mixer,
// with voice volume, pan and mute by name.
// Property ids: 100 the voice count, 101 + n volume, 357 + n pan, 613 + n mute.
class ZK_AudioDevice_Interface : public ZK_Device_Interface, public ZK_AudioMixerChannel_Interface {
 public:
  enum : int32_t {
    kPropertyNumChannels = 100,
    kPropertyChannelVolume = 101,
    kPropertyChannelPan = 357,
    kPropertyChannelMute = 613,
    kPropertyChannelEnd = 869,
  };

  // Joins the machine's mixer as a mono channel at full volume.
  ZK_AudioDevice_Interface(ZK_Machine* machine, const QEN_String& name);
  void SetProperty(int32_t id, const QEN_ScriptValue* value) override;
  void GetProperty(int32_t id, QEN_ScriptValue* result) override;
  int32_t GetPropertyId(const QEN_String& name) override;
  virtual uint8_t NumChannels() = 0;                                    // slot 11
  virtual void SetChannelVolume(uint32_t channel, uint8_t volume) = 0;  // slot 12
  virtual void SetChannelPan(uint32_t channel, uint8_t pan) = 0;        // slot 13
  virtual void SetChannelMute(uint32_t channel, bool mute) = 0;         // slot 14
  virtual uint8_t GetChannelVolume(uint32_t channel) = 0;               // slot 15
  virtual uint8_t GetChannelPan(uint32_t channel) = 0;                  // slot 16
  virtual bool GetChannelMute(uint32_t channel) = 0;                    // slot 17
};

class ZK_VideoDevice_Interface : public ZK_Device_Interface {
 public:
  enum : int32_t { kPropertyVisible = 869, kPropertyHz = 870, kPropertyAdjust = 871, kPropertyFramerateMode = 872 };

  // Joins the machine's video list; takes the current device's adjust.
  ZK_VideoDevice_Interface(ZK_Machine* machine, const QEN_String& name);
  // Leaves the machine's video list.
  ~ZK_VideoDevice_Interface() override;
  void SetProperty(int32_t id, const QEN_ScriptValue* value) override;
  void GetProperty(int32_t id, QEN_ScriptValue* result) override;
  int32_t GetPropertyId(const QEN_String& name) override;
  // Hands the finished picture to the machine screen and draws it where
  // ZK_Machine::FitViewport places it.
  virtual void DrawFrame() = 0;                                 // slot 11
  virtual QEN_Texture* GetTexture(QEN_String* class_name) = 0;  // slot 12
  virtual uint32_t GetWidth() = 0;                              // slot 13
  virtual uint32_t GetHeight() = 0;                             // slot 14

  int32_t adjust_ = 3;
  int32_t align_ = 4;  // centre
  int32_t framerate_mode_ = 0;
  uint32_t border_color_ = 0;
  bool visible_ = false;
  uint32_t priority_ = 0;
  int32_t hz_ = 50;
};

// The picture of a video chip before it reaches the machine screen, in ARGB.
// Each row has room for twice the width (the chips draw wide modes into it).
struct MachineFrameBuffer {
  uint32_t stride = 0;  // pixels
  uint32_t height = 0;
  uint32_t* pixels = nullptr;
  uint32_t width = 0;

  MachineFrameBuffer() = default;
  ~MachineFrameBuffer() { Free(); }
  MachineFrameBuffer(const MachineFrameBuffer&) = delete;
  MachineFrameBuffer& operator=(const MachineFrameBuffer&) = delete;

  // False (and empty) when the pixels cannot be had.
  bool Allocate(uint32_t new_width, uint32_t new_height);
  void Free();
  // Rows first, first + step, ... up to last (negative: the picture's last
  // row) of a picture of the machine screen get width pixels of consecutive
  // buffer rows, from start_pixel of buffer row first_source_row.
  void CopyToTexture(QEN_Texture* texture, int32_t first_row, int32_t last_row, int32_t row_step,
                     uint32_t start_pixel, uint32_t first_source_row = 0) const;
};
