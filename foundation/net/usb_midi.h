// USB MIDI output: one engine-wide manager that recognises the supported
// keyboards, opens one for shared use and sends raw MIDI bytes to it on bulk
// OUT endpoint 1. Game thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/handle_table.h"

namespace plat {
class UsbBackend;
}

constexpr uint64_t kUsbMidiDeviceTypeMask = (1ull << 45) | (1ull << 14);

struct UsbMidiDevice {
  UsbMidiDevice();
  ~UsbMidiDevice();
  UsbMidiDevice(const UsbMidiDevice&) = delete;
  UsbMidiDevice& operator=(const UsbMidiDevice&) = delete;

  EngineHandle handle = 0;  // what the log prints for the record
  int32_t reference_count = 0;
  void* device = nullptr;         // the backend's device, referenced
  void* device_handle = nullptr;  // null while closed
  int32_t kernel_driver_state = 0;
  int32_t interface_number = 0;
  int32_t vendor_id = 0, product_id = 0;
  std::string vendor_name, product_name;
};

class UsbManager {
 public:
  // Null when the library cannot start.
  static UsbManager* Create();
  ~UsbManager();
  UsbManager(const UsbManager&) = delete;
  UsbManager& operator=(const UsbManager&) = delete;

  void CloseAll();
  bool FindKnownDevices(std::vector<std::unique_ptr<UsbMidiDevice>>* found);
  bool OpenDevice(UsbMidiDevice* device);
  void CloseDevice(UsbMidiDevice* device);
  UsbMidiDevice* OpenMidi(int32_t index);
  void ReleaseMidi(UsbMidiDevice* device);
  void ResetDevice(UsbMidiDevice* device);
  bool NoteOut(UsbMidiDevice* device, bool on, uint8_t channel, uint8_t note, uint8_t velocity);
  bool WriteBlock(UsbMidiDevice* device, const uint8_t* bytes, int32_t count);
  size_t OpenCount() const { return open_.size(); }

 private:
  UsbManager() = default;
  void Free(UsbMidiDevice* device);

  std::unique_ptr<plat::UsbBackend> backend_;  // null once closed
  std::vector<UsbMidiDevice*> open_;
};

// One bulk transfer of count bytes to endpoint 1 of the device.
bool USB_RWBlock(UsbMidiDevice* device, const uint8_t* bytes, int32_t count);

// The engine-wide manager (null when there is none).
UsbManager* GetUsbManager();
// Made when there is none; null when it cannot be made or no keyboard opens.
UsbMidiDevice* MidiOpenShared();
void MidiReleaseShared(UsbMidiDevice* device);
// The game's initialisation and final step.
void UsbManagerInit();
void UsbManagerFinal();
