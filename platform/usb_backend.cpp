#include "platform/usb_backend.h"

#include "platform/usb_calls.h"
#include "platform/usb_test_feed.h"

namespace plat {
namespace {

class LibusbBackend final : public UsbBackend {
 public:
  ~LibusbBackend() override { Exit(); }
  // Without the module libusb fails to start, as it does without USB support.
  int Init() override { return Usb() ? Usb()->init(&context_) : LIBUSB_ERROR_NOT_SUPPORTED; }
  void Exit() override {
    if (context_) Usb()->exit(context_);
    context_ = nullptr;
  }
  int ListDevices(std::vector<void*>* out) override {
    libusb_device** list = nullptr;
    const ssize_t count = Usb()->get_device_list(context_, &list);
    if (count < 0) return int(count);
    for (ssize_t i = 0; i < count; ++i) out->push_back(Usb()->ref_device(list[i]));
    Usb()->free_device_list(list, 1);
    return int(count);
  }
  int GetDeviceDescriptor(void* device, UsbDeviceDescriptor* out) override {
    libusb_device_descriptor d{};
    const int r = Usb()->get_device_descriptor(static_cast<libusb_device*>(device), &d);
    if (r != 0) return r;
    *out = {d.bDescriptorType, d.bcdUSB,        d.bDeviceClass,      d.bDeviceSubClass, d.bDeviceProtocol,
            d.bMaxPacketSize0, d.idVendor,      d.idProduct,         d.bcdDevice,       d.iManufacturer,
            d.iProduct,        d.iSerialNumber, d.bNumConfigurations};
    return 0;
  }
  void UnrefDevice(void* device) override { Usb()->unref_device(static_cast<libusb_device*>(device)); }
  int Open(void* device, void** handle) override {
    libusb_device_handle* h = nullptr;
    const int r = Usb()->open(static_cast<libusb_device*>(device), &h);
    *handle = h;
    return r;
  }
  void Close(void* handle) override { Usb()->close(H(handle)); }
  int KernelDriverActive(void* handle, int n) override { return Usb()->kernel_driver_active(H(handle), n); }
  int DetachKernelDriver(void* handle, int n) override { return Usb()->detach_kernel_driver(H(handle), n); }
  int AttachKernelDriver(void* handle, int n) override { return Usb()->attach_kernel_driver(H(handle), n); }
  int ResetDevice(void* handle) override { return Usb()->reset_device(H(handle)); }
  int SetConfiguration(void* handle, int c) override { return Usb()->set_configuration(H(handle), c); }
  int ClaimInterface(void* handle, int n) override { return Usb()->claim_interface(H(handle), n); }
  int ReleaseInterface(void* handle, int n) override { return Usb()->release_interface(H(handle), n); }
  int GetStringDescriptorAscii(void* handle, uint8_t index, uint8_t* data, int length) override {
    return Usb()->get_string_descriptor_ascii(H(handle), index, data, length);
  }
  int BulkTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                   uint32_t timeout_ms) override {
    return Usb()->bulk_transfer(H(handle), endpoint, data, length, transferred, timeout_ms);
  }
  int InterruptTransfer(void* handle, uint8_t endpoint, uint8_t* data, int length, int* transferred,
                        uint32_t timeout_ms) override {
    return Usb()->interrupt_transfer(H(handle), endpoint, data, length, transferred, timeout_ms);
  }
  int ControlTransfer(void* handle, uint8_t request_type, uint8_t request, uint16_t value, uint16_t index,
                      uint8_t* data, uint16_t length, uint32_t timeout_ms) override {
    return Usb()->control_transfer(H(handle), request_type, request, value, index, data, length, timeout_ms);
  }

 private:
  static libusb_device_handle* H(void* handle) { return static_cast<libusb_device_handle*>(handle); }
  libusb_context* context_ = nullptr;
};

std::unique_ptr<UsbBackend> MakeLibusb() {
  if (auto feed = MakeUsbTestFeed()) return feed;
  return std::make_unique<LibusbBackend>();
}

UsbBackendMaker g_maker = MakeLibusb;

}  // namespace

std::unique_ptr<UsbBackend> MakeUsbBackend() { return g_maker(); }

void SetUsbBackendMaker(UsbBackendMaker maker) { g_maker = maker ? maker : MakeLibusb; }

}  // namespace plat
