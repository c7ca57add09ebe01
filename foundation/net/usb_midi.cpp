#include "foundation/net/usb_midi.h"

#include <algorithm>

#include "foundation/core/log.h"
#include "platform/usb_backend.h"

namespace {

struct KnownVendor {
  int32_t id;
  const char* name;
};
struct KnownProduct {
  int32_t vendor, product;
  const char* name;
};

const KnownVendor kVendors[] = {{0x07CF, "Casio Computer Co., Ltd"}, {-1, nullptr}};
const KnownProduct kProducts[] = {{0x07CF, 0x6802, "MIDI Keyboard"}, {-1, -1, nullptr}};

// An unresponsive keyboard must not freeze the game thread.
constexpr uint32_t kTransferTimeoutMs = 1000;
constexpr uint8_t kEndpointOut = 1;

UsbManager* g_manager = nullptr;

}  // namespace

UsbMidiDevice::UsbMidiDevice() { handle = HandleRegister(this, kUsbMidiDeviceTypeMask); }

UsbMidiDevice::~UsbMidiDevice() {
  if (handle) HandleUnregister(handle);
}

UsbManager* UsbManager::Create() {
  std::unique_ptr<UsbManager> manager(new UsbManager());
  manager->backend_ = plat::MakeUsbBackend();
  if (!manager->backend_ || manager->backend_->Init() != 0) return nullptr;
  return manager.release();
}

UsbManager::~UsbManager() { CloseAll(); }

void UsbManager::Free(UsbMidiDevice* device) {
  if (device->device && backend_) backend_->UnrefDevice(device->device);
  device->device = nullptr;
  delete device;
}

void UsbManager::CloseAll() {
  if (!backend_) return;
  for (UsbMidiDevice* device : open_) {
    CloseDevice(device);
    Free(device);
  }
  open_.clear();
  backend_->Exit();
  backend_.reset();
}

bool UsbManager::FindKnownDevices(std::vector<std::unique_ptr<UsbMidiDevice>>* found) {
  if (!backend_) return false;
  std::vector<void*> listed;
  if (backend_->ListDevices(&listed) < 0) return false;
  for (void* device : listed) {
    bool kept = false;
    plat::UsbDeviceDescriptor d;
    const bool described = backend_->GetDeviceDescriptor(device, &d) == 0;
    for (const KnownVendor* v = kVendors; described && v->name; ++v) {
      if (v->id != d.vendor) continue;
      Log("VENDOR:%s", v->name);
      for (const KnownProduct* p = kProducts; p->name; ++p) {
        if (p->vendor != d.vendor || p->product != d.product) continue;
        Log("PRODUCT:%s", p->name);
        auto record = std::make_unique<UsbMidiDevice>();
        record->device = device;
        record->vendor_id = d.vendor;
        record->product_id = d.product;
        record->vendor_name = v->name;
        record->product_name = p->name;
        found->push_back(std::move(record));
        kept = true;
        break;
      }
    }
    if (!kept) backend_->UnrefDevice(device);
  }
  return true;
}

bool UsbManager::OpenDevice(UsbMidiDevice* device) {
  if (!backend_ || !device) return false;
  if (device->device_handle) {
    Log("MIDIDevice is opened!");
    return true;
  }
  void* handle = nullptr;
  if (backend_->Open(device->device, &handle) != 0 || !handle) {
    Log("Error opening MIDI Dev");
    return false;
  }
  device->device_handle = handle;
  device->kernel_driver_state = backend_->KernelDriverActive(handle, device->interface_number);
  if (device->kernel_driver_state == 0) {
    Log("\tKernel not attached");
  } else if (device->kernel_driver_state == 1) {
    if (backend_->DetachKernelDriver(handle, device->interface_number) != 0) {
      Log("\tError Kernel detach");
      CloseDevice(device);
      return false;
    }
    Log("\tKernel detached");
  }
  if (backend_->ResetDevice(handle) != 0) {
    Log("\tReset error");
    CloseDevice(device);
    return false;
  }
  Log("\tReset ok!");
  return true;
}

void UsbManager::CloseDevice(UsbMidiDevice* device) {
  if (!backend_ || !device || !device->device_handle) return;
  Log("Closing devhandle...");
  if (backend_->ResetDevice(device->device_handle) != 0)
    Log("\tReset error");
  else
    Log("\tReset ok!");
  if (device->kernel_driver_state != 0) {
    Log("attaching kernel again...");
    if (backend_->AttachKernelDriver(device->device_handle, device->interface_number) != 0)
      Log("\tError No kernel attached");
    else
      Log("\tKernel Attached!");
  }
  backend_->Close(device->device_handle);
  device->device_handle = nullptr;
}

UsbMidiDevice* UsbManager::OpenMidi(int32_t index) {
  if (index < 0 && !open_.empty()) {
    UsbMidiDevice* device = open_.front();
    ++device->reference_count;
    Log("MIDI Opened Dev: %d", int(device->reference_count));
    return device;
  }
  std::vector<std::unique_ptr<UsbMidiDevice>> found;
  if (!FindKnownDevices(&found) || found.empty()) return nullptr;
  // The first keyboard found is used; the others are let go.
  std::unique_ptr<UsbMidiDevice> device = std::move(found.front());
  for (size_t i = 1; i < found.size(); ++i) Free(found[i].release());
  if (!OpenDevice(device.get())) {
    Log("MIDI Open ERROR Dev: %x", unsigned(device->handle));
    Free(device.release());
    return nullptr;
  }
  Log("MIDI Open OK Dev: %x", unsigned(device->handle));
  ++device->reference_count;
  UsbMidiDevice* kept = device.release();
  if (std::find(open_.begin(), open_.end(), kept) == open_.end()) open_.push_back(kept);
  return kept;
}

void UsbManager::ReleaseMidi(UsbMidiDevice* device) {
  if (!device) return;
  const auto at = std::find(open_.begin(), open_.end(), device);
  // Only a record of this manager is read: anything else may be gone.
  if (at == open_.end()) return;
  Log("MIDI Close Dev: %x Ref:%d", unsigned(device->handle), int(device->reference_count));
  if (device->reference_count-- != 1) return;
  Log("MIDI Destroyed Dev: %x", unsigned(device->handle));
  CloseDevice(device);
  open_.erase(at);
  Free(device);
}

void UsbManager::ResetDevice(UsbMidiDevice* device) {
  if (backend_ && device && device->device_handle) backend_->ResetDevice(device->device_handle);
}

bool UsbManager::NoteOut(UsbMidiDevice* device, bool on, uint8_t channel, uint8_t note, uint8_t velocity) {
  const uint8_t bytes[3] = {uint8_t((on ? 0x90 : 0x80) | channel), note, velocity};
  return WriteBlock(device, bytes, 3);
}

bool UsbManager::WriteBlock(UsbMidiDevice* device, const uint8_t* bytes, int32_t count) {
  if (!device || !device->device_handle || !backend_) return true;
  if (!bytes || count <= 0) return true;
  void* handle = device->device_handle;
  if (backend_->ClaimInterface(handle, device->interface_number) != 0) {
    Log("\tclaim_interface error");
    return false;
  }
  std::vector<uint8_t> copy(bytes, bytes + count);
  int transferred = 0;
  const int r = backend_->BulkTransfer(handle, kEndpointOut, copy.data(), count, &transferred, kTransferTimeoutMs);
  if (r != 0) {
    // A failed transfer is a failure, and the interface is not left claimed.
    Log("\tUSB_RWBlock::libusb_bulk_transfer error %d", r);
    backend_->ReleaseInterface(handle, device->interface_number);
    return false;
  }
  if (const int released = backend_->ReleaseInterface(handle, device->interface_number); released != 0) {
    Log("\tUSB_RWBlock::libusb_release_interface error %d", released);
    return false;
  }
  return true;
}

bool USB_RWBlock(UsbMidiDevice* device, const uint8_t* bytes, int32_t count) {
  if (!device || !device->device_handle) return true;
  return g_manager ? g_manager->WriteBlock(device, bytes, count) : true;
}

UsbManager* GetUsbManager() { return g_manager; }

UsbMidiDevice* MidiOpenShared() {
  if (!g_manager) g_manager = UsbManager::Create();
  return g_manager ? g_manager->OpenMidi(-1) : nullptr;
}

void MidiReleaseShared(UsbMidiDevice* device) {
  if (!g_manager) return;
  g_manager->ReleaseMidi(device);
  if (g_manager->OpenCount() == 0) {
    delete g_manager;
    g_manager = nullptr;
  }
}

void UsbManagerInit() {
  if (!g_manager) g_manager = UsbManager::Create();
}

void UsbManagerFinal() {
  delete g_manager;
  g_manager = nullptr;
}
