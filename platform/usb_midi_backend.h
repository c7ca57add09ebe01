// The libusb calls the USB MIDI output makes, behind one interface so that
// tests can put a recording device in place of real hardware. Answers are
// libusb's: 0 or a positive count on success, a negative error code else.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

class UsbMidiBackend {
 public:
  struct Found {
    void* device = nullptr;  // referenced until UnrefDevice
    int32_t vendor = 0, product = 0;
  };
  virtual ~UsbMidiBackend() = default;
  virtual int Init() = 0;
  virtual void Exit() = 0;
  // Devices whose descriptor could be read; negative when the listing fails.
  virtual int ListDevices(std::vector<Found>* out) = 0;
  virtual void UnrefDevice(void* device) = 0;
  virtual int Open(void* device, void** handle) = 0;
  virtual void Close(void* handle) = 0;
  virtual int KernelDriverActive(void* handle, int interface_number) = 0;
  virtual int DetachKernelDriver(void* handle, int interface_number) = 0;
  virtual int AttachKernelDriver(void* handle, int interface_number) = 0;
  virtual int ResetDevice(void* handle) = 0;
  virtual int ClaimInterface(void* handle, int interface_number) = 0;
  virtual int ReleaseInterface(void* handle, int interface_number) = 0;
  virtual int BulkTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                           uint32_t timeout_ms) = 0;
};

// libusb itself, unless a test installed a maker of its own.
std::unique_ptr<UsbMidiBackend> MakeUsbMidiBackend();
using UsbMidiBackendMaker = std::unique_ptr<UsbMidiBackend> (*)();
void SetUsbMidiBackendMaker(UsbMidiBackendMaker maker);

}  // namespace plat
