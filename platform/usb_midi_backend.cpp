#include "platform/usb_midi_backend.h"

#include <libusb.h>

namespace plat {
namespace {

class LibusbMidiBackend final : public UsbMidiBackend {
 public:
  ~LibusbMidiBackend() override { Exit(); }
  int Init() override { return libusb_init(&context_); }
  void Exit() override {
    if (context_) libusb_exit(context_);
    context_ = nullptr;
  }
  int ListDevices(std::vector<Found>* out) override {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) return int(count);
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
      out->push_back({libusb_ref_device(list[i]), descriptor.idVendor, descriptor.idProduct});
    }
    libusb_free_device_list(list, 1);
    return int(out->size());
  }
  void UnrefDevice(void* device) override { libusb_unref_device(static_cast<libusb_device*>(device)); }
  int Open(void* device, void** handle) override {
    libusb_device_handle* h = nullptr;
    const int r = libusb_open(static_cast<libusb_device*>(device), &h);
    *handle = h;
    return r;
  }
  void Close(void* handle) override { libusb_close(H(handle)); }
  int KernelDriverActive(void* handle, int n) override { return libusb_kernel_driver_active(H(handle), n); }
  int DetachKernelDriver(void* handle, int n) override { return libusb_detach_kernel_driver(H(handle), n); }
  int AttachKernelDriver(void* handle, int n) override { return libusb_attach_kernel_driver(H(handle), n); }
  int ResetDevice(void* handle) override { return libusb_reset_device(H(handle)); }
  int ClaimInterface(void* handle, int n) override { return libusb_claim_interface(H(handle), n); }
  int ReleaseInterface(void* handle, int n) override { return libusb_release_interface(H(handle), n); }
  int BulkTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   uint32_t timeout_ms) override {
    return libusb_bulk_transfer(H(handle), endpoint, data, length, transferred, timeout_ms);
  }

 private:
  static libusb_device_handle* H(void* handle) { return static_cast<libusb_device_handle*>(handle); }
  libusb_context* context_ = nullptr;
};

std::unique_ptr<UsbMidiBackend> MakeLibusb() { return std::make_unique<LibusbMidiBackend>(); }

UsbMidiBackendMaker g_maker = MakeLibusb;

}  // namespace

std::unique_ptr<UsbMidiBackend> MakeUsbMidiBackend() { return g_maker(); }

void SetUsbMidiBackendMaker(UsbMidiBackendMaker maker) { g_maker = maker ? maker : MakeLibusb; }

}  // namespace plat
