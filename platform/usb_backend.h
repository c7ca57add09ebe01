// The libusb calls the engine makes, one context per backend, behind one
// interface so that tests can put a recording device in place of real
// hardware. Answers are libusb's: 0 or a positive count on success, a
// negative error code else.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

struct UsbDeviceDescriptor {
  uint8_t descriptor_type = 0;
  uint16_t usb_release = 0;
  uint8_t device_class = 0, device_subclass = 0, device_protocol = 0, max_packet_size0 = 0;
  uint16_t vendor = 0, product = 0, device_release = 0;
  uint8_t manufacturer_index = 0, product_index = 0, serial_index = 0, configurations = 0;
};

class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual int Init() = 0;
  virtual void Exit() = 0;
  // Every device in the library's order, each referenced until UnrefDevice;
  // negative when the listing fails.
  virtual int ListDevices(std::vector<void*>* out) = 0;
  virtual int GetDeviceDescriptor(void* device, UsbDeviceDescriptor* out) = 0;
  virtual void UnrefDevice(void* device) = 0;
  virtual int Open(void* device, void** handle) = 0;
  virtual void Close(void* handle) = 0;
  virtual int KernelDriverActive(void* handle, int interface_number) = 0;
  virtual int DetachKernelDriver(void* handle, int interface_number) = 0;
  virtual int AttachKernelDriver(void* handle, int interface_number) = 0;
  virtual int ResetDevice(void* handle) = 0;
  // Devices that need no configuration choice may leave this as it is.
  virtual int SetConfiguration(void* handle, int configuration) { return 0; }
  virtual int ClaimInterface(void* handle, int interface_number) = 0;
  virtual int ReleaseInterface(void* handle, int interface_number) = 0;
  // The text's length, or a negative error.
  virtual int GetStringDescriptorAscii(void* handle, uint8_t index, uint8_t* data, int length) = 0;
  virtual int BulkTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                           uint32_t timeout_ms) = 0;
  virtual int InterruptTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                                uint32_t timeout_ms) = 0;
  virtual int ControlTransfer(void* handle, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                              uint8_t* data, uint16_t length, uint32_t timeout_ms) = 0;
};

// libusb itself, unless a test installed a maker of its own.
std::unique_ptr<UsbBackend> MakeUsbBackend();
using UsbBackendMaker = std::unique_ptr<UsbBackend> (*)();
void SetUsbBackendMaker(UsbBackendMaker maker);

}  // namespace plat
