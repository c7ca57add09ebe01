// USB natives: thin wrappers of one library call each, answering the
// library's own results. Contexts, devices and open devices are engine
// handles; a context keeps a reference to every device it listed until it is
// deleted, so a listed device stays valid for the script to open.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/core/buffer_args.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/core/handle_table.h"
#include "platform/usb_backend.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::Int;

constexpr uint64_t kUsbContextTypeMask = (1ull << 45) | (1ull << 5);
constexpr uint64_t kUsbDeviceTypeMask = (1ull << 45) | (1ull << 1);
constexpr uint64_t kUsbDeviceHandleTypeMask = (1ull << 45) | (1ull << 23);

struct UsbContext;

// A handle that unregisters itself with its record.
struct Registered {
  explicit Registered(void* self, uint64_t mask) : handle(HandleRegister(self, mask)) {}
  ~Registered() {
    if (handle) HandleUnregister(handle);
  }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;
  EngineHandle handle;
};

struct UsbDevice {
  UsbDevice(UsbContext* c, void* d) : context(c), device(d) {}
  Registered id{this, kUsbDeviceTypeMask};
  UsbContext* context;
  void* device;  // referenced until the context goes
};

struct UsbDeviceHandle {
  UsbDeviceHandle(UsbContext* c, void* h) : context(c), handle(h) {}
  Registered id{this, kUsbDeviceHandleTypeMask};
  UsbContext* context;
  void* handle;
};

struct UsbContext {
  UsbContext() = default;
  UsbContext(const UsbContext&) = delete;
  UsbContext& operator=(const UsbContext&) = delete;
  ~UsbContext() {
    // The library must not be left with open devices or references.
    for (auto& h : open) backend->Close(h->handle);
    open.clear();
    for (auto& d : devices) backend->UnrefDevice(d->device);
    devices.clear();
    backend->Exit();
  }
  Registered id{this, kUsbContextTypeMask};
  std::unique_ptr<plat::UsbBackend> backend;
  std::vector<std::unique_ptr<UsbDevice>> devices;
  std::vector<std::unique_ptr<UsbDeviceHandle>> open;
};

// Contexts the scripts made and have not deleted; the rest go at exit.
std::vector<std::unique_ptr<UsbContext>>& Contexts() {
  static std::vector<std::unique_ptr<UsbContext>> contexts;
  return contexts;
}

UsbContext* ContextArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<UsbContext>(a, 0, c, kUsbContextTypeMask, "USBContext");
}
UsbDevice* DeviceArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<UsbDevice>(a, 0, c, kUsbDeviceTypeMask, "USBDevice");
}
UsbDeviceHandle* HandleArg(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::NullableObject<UsbDeviceHandle>(a, 0, c, kUsbDeviceHandleTypeMask, "USBDeviceHandle");
}

// What a native answers for a null or stale handle: the library's answer to
// a bad argument.
constexpr int32_t kInvalidParam = -2;

QEN_ScriptValue* USB_New(QEN_Array*, QEN_ScriptContext* c) {
  std::unique_ptr<plat::UsbBackend> backend = plat::MakeUsbBackend();
  if (!backend || backend->Init() != 0) return native_args::ReturnHandle(c, 0);
  auto context = std::make_unique<UsbContext>();
  context->backend = std::move(backend);
  if (!context->id.handle) return native_args::ReturnHandle(c, 0);
  const EngineHandle handle = context->id.handle;
  Contexts().push_back(std::move(context));
  return native_args::ReturnHandle(c, handle);
}

QEN_ScriptValue* USB_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  UsbContext* context = ContextArg(a, c);
  auto& all = Contexts();
  all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == context; }), all.end());
  return nullptr;
}

QEN_ScriptValue* USB_GetDeviceList(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  UsbContext* context = ContextArg(a, c);
  if (!context) return result;
  std::vector<void*> listed;
  if (context->backend->ListDevices(&listed) < 0) return result;
  for (void* device : listed) {
    auto known = std::find_if(context->devices.begin(), context->devices.end(),
                              [&](const auto& d) { return d->device == device; });
    if (known == context->devices.end()) {
      context->devices.push_back(std::make_unique<UsbDevice>(context, device));
      known = context->devices.end() - 1;
    } else {
      context->backend->UnrefDevice(device);  // the record holds one already
    }
    ScriptList_AddPointer(nullptr, (*known)->id.handle, list, c);
  }
  return result;
}

QEN_ScriptValue* USB_GetDeviceDescriptor(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  UsbDevice* device = DeviceArg(a, c);
  plat::UsbDeviceDescriptor d;
  if (!device || device->context->backend->GetDeviceDescriptor(device->device, &d) != 0) return result;
  QEN_ScriptList* item = ScriptList_AddList(list, c);
  const int32_t values[13] = {d.descriptor_type,    d.usb_release,   d.device_class,     d.device_subclass,
                              d.device_protocol,    d.max_packet_size0, d.vendor,        d.product,
                              d.device_release,     d.manufacturer_index, d.product_index, d.serial_index,
                              d.configurations};
  for (int32_t v : values) ScriptList_AddInt(v, item, c);
  return result;
}

QEN_ScriptValue* USB_Open(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDevice* device = DeviceArg(a, c);
  void* opened = nullptr;
  if (!device || device->context->backend->Open(device->device, &opened) != 0 || !opened)
    return native_args::ReturnHandle(c, 0);
  UsbContext* context = device->context;
  context->open.push_back(std::make_unique<UsbDeviceHandle>(context, opened));
  return native_args::ReturnHandle(c, context->open.back()->id.handle);
}

QEN_ScriptValue* USB_Close(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  if (!h) return nullptr;
  UsbContext* context = h->context;
  context->backend->Close(h->handle);
  auto& open = context->open;
  open.erase(std::remove_if(open.begin(), open.end(), [&](const auto& p) { return p.get() == h; }), open.end());
  return nullptr;
}

// The natives that take an open device and maybe an interface number.
template <int (plat::UsbBackend::*Call)(void*, int)>
QEN_ScriptValue* InterfaceCall(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  return native_args::ReturnInt(c, h ? ((*h->context->backend).*Call)(h->handle, Int(a, 1)) : kInvalidParam);
}

QEN_ScriptValue* USB_ResetDevice(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  return native_args::ReturnInt(c, h ? h->context->backend->ResetDevice(h->handle) : kInvalidParam);
}

QEN_ScriptValue* USB_GetStringDescriptor(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  uint8_t text[256] = {};
  const int n = h ? h->context->backend->GetStringDescriptorAscii(h->handle, uint8_t(Int(a, 1)), text,
                                                                  int(sizeof text))
                  : kInvalidParam;
  // A failed read is the empty text.
  text[std::clamp(n, 0, int(sizeof text) - 1)] = 0;
  return native_args::ReturnText(c, QEN_String(reinterpret_cast<const char*>(text)));
}

QEN_ScriptValue* USB_IsKernelDriver(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  // A failed query counts as a driver being there.
  return native_args::ReturnBool(c, !h || h->context->backend->KernelDriverActive(h->handle, Int(a, 1)) != 0);
}

template <int (plat::UsbBackend::*Call)(void*, uint8_t, uint8_t*, int, int*, uint32_t)>
QEN_ScriptValue* EndpointTransfer(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  if (!h) return native_args::ReturnInt(c, kInvalidParam);
  const uint8_t endpoint = uint8_t(Int(a, 1));
  Buffer* buffer = native_args::BufferArg(a, 2, c);
  if (!buffer) return native_args::ReturnInt(c, kInvalidParam);
  const int length = int(std::min<uint32_t>(buffer->GetSize(), INT32_MAX));
  int transferred = 0;
  const int r = ((*h->context->backend).*Call)(h->handle, endpoint, buffer->GetData(), length, &transferred,
                                               uint32_t(Int(a, 3)));
  // An IN transfer leaves the buffer as long as what came; it only shrinks.
  if (r == 0 && (endpoint & 0x80) && transferred >= 0 && transferred < length) buffer->Resize(uint32_t(transferred));
  return native_args::ReturnInt(c, r);
}

QEN_ScriptValue* USB_ControlTransfer(QEN_Array* a, QEN_ScriptContext* c) {
  UsbDeviceHandle* h = HandleArg(a, c);
  if (!h) return native_args::ReturnInt(c, kInvalidParam);
  Buffer* buffer = native_args::BufferArg(a, 5, c);
  if (!buffer) return native_args::ReturnInt(c, kInvalidParam);
  // The length field is 16 bits: a longer buffer sends its first 65,535 bytes.
  const auto length = uint16_t(std::min<uint32_t>(buffer->GetSize(), 65535));
  return native_args::ReturnInt(
      c, h->context->backend->ControlTransfer(h->handle, uint8_t(Int(a, 1)), uint8_t(Int(a, 2)), uint16_t(Int(a, 3)),
                                              uint16_t(Int(a, 4)), buffer->GetData(), length, uint32_t(Int(a, 6))));
}

const native_args::NativeRow kUsbNatives[] = {
    {"USB_New", USB_New, 0, 0, TYPE_POINTER},
    {"USB_Delete", USB_Delete, 1, 1, TYPE_VOID},
    {"USB_GetDeviceList", USB_GetDeviceList, 1, 1, TYPE_LIST_VALUES},
    {"USB_GetDeviceDescriptor", USB_GetDeviceDescriptor, 1, 1, TYPE_LIST_VALUES},
    {"USB_Open", USB_Open, 1, 1, TYPE_POINTER},
    {"USB_Close", USB_Close, 1, 1, TYPE_VOID},
    {"USB_ResetDevice", USB_ResetDevice, 1, 1, TYPE_INT},
    {"USB_GetStringDescriptor", USB_GetStringDescriptor, 2, 2, TYPE_STRING},
    {"USB_IsKernelDriver", USB_IsKernelDriver, 2, 2, TYPE_BOOL},
    {"USB_AttachKernelDriver", InterfaceCall<&plat::UsbBackend::AttachKernelDriver>, 2, 2, TYPE_INT},
    {"USB_DetachKernelDriver", InterfaceCall<&plat::UsbBackend::DetachKernelDriver>, 2, 2, TYPE_INT},
    {"USB_ClaimInterface", InterfaceCall<&plat::UsbBackend::ClaimInterface>, 2, 2, TYPE_INT},
    {"USB_ReleaseInterface", InterfaceCall<&plat::UsbBackend::ReleaseInterface>, 2, 2, TYPE_INT},
    {"USB_BulkTransfer", EndpointTransfer<&plat::UsbBackend::BulkTransfer>, 4, 4, TYPE_INT},
    {"USB_InterruptTransfer", EndpointTransfer<&plat::UsbBackend::InterruptTransfer>, 4, 4, TYPE_INT},
    {"USB_ControlTransfer", USB_ControlTransfer, 7, 7, TYPE_INT},
};

}  // namespace

void RegisterUSBNatives(NativeLibrary* library) { native_args::RegisterRows(library, kUsbNatives); }
