#include "machines/msx/devices/msx_usb_reader.h"

#include <memory>
#include <vector>

#include "foundation/core/log.h"
#include "machines/framework/zk_cpu.h"
#include "machines/msx/msx.h"
#include "platform/usb_backend.h"

namespace {

constexpr uint16_t kVendor = 0x1125;
constexpr uint8_t kRequestIn = 0xC0;
constexpr uint8_t kEndpointIn = 0x82, kEndpointOut = 0x02;
enum Operation : uint8_t { kMemoryRead = 2, kMemoryWrite = 3, kIoRead = 4, kIoWrite = 5 };

struct Reader {
  uint8_t slot;
  void* handle;
};

struct ReaderBus {
  std::unique_ptr<plat::UsbBackend> usb;
  int32_t users = 0;
  std::vector<Reader> readers;
};

ReaderBus& Bus() {
  static ReaderBus bus;
  return bus;
}

void CloseReaders() {
  ReaderBus& bus = Bus();
  for (Reader& r : bus.readers)
    if (bus.usb) bus.usb->Close(r.handle);
  bus.readers.clear();
}

bool RWBlock(void* handle, uint8_t endpoint, uint8_t* buffer, uint32_t offset, uint32_t length) {
  plat::UsbBackend* usb = Bus().usb.get();
  int r = usb->ClaimInterface(handle, 0);
  if (r < 0) {
    Log("USB_RWBlock::libusb_claim_interface error %d", r);
    return false;
  }
  uint32_t done = 0;
  while (done < length) {
    int moved = 0;
    r = usb->BulkTransfer(handle, endpoint, buffer + offset + done, int(length - done), &moved, 0);
    if (r < 0) {
      Log("USB_RWBlock::libusb_bulk_transfer error %d", r);
      break;
    }
    // A transfer that moves nothing would never finish.
    if (moved <= 0) break;
    done += uint32_t(moved);
  }
  r = usb->ReleaseInterface(handle, 0);
  if (r < 0) {
    Log("USB_RWBlock::libusb_release_interface error %d", r);
    return false;
  }
  return done == length;
}

bool CheckStatus(void* handle, uint8_t* slot, uint8_t* extra, uint8_t* third) {
  plat::UsbBackend* usb = Bus().usb.get();
  int r = usb->ControlTransfer(handle, kRequestIn, 1, 0, 3, nullptr, 0, 0);
  if (r < 0) {
    Log("USB_CheckStatus::libsub_control_transfer error %d", r);
    return false;
  }
  r = usb->ClaimInterface(handle, 0);
  if (r < 0) {
    Log("USB_CheckStatus::libusb_claim_interface error %d", r);
    return false;
  }
  uint8_t status[64] = {};
  int moved = 0;
  r = usb->BulkTransfer(handle, kEndpointIn, status, 64, &moved, 0);
  const bool read = r >= 0;
  if (!read) Log("USB_CheckStatus::libusb_bulk_transfer error %d", r);
  r = usb->ReleaseInterface(handle, 0);
  if (r < 0) {
    Log("USB_CheckStatus::libusb_release_interface error %d", r);
    return false;
  }
  *slot = status[0];
  *extra = status[1];
  *third = status[2];
  return read;
}

void FindDevices() {
  ReaderBus& bus = Bus();
  CloseReaders();
  if (!bus.usb) return;
  std::vector<void*> devices;
  const int count = bus.usb->ListDevices(&devices);
  if (count < 0) {
    Log("USB_FindDevices::libusb_get_device_list error %d", count);
    return;
  }
  Log("USB_FindDevices::libusb_get_device_list has found %d devices", count);
  for (size_t i = 0; i < devices.size(); ++i) {
    plat::UsbDeviceDescriptor descriptor;
    if (bus.usb->GetDeviceDescriptor(devices[i], &descriptor) < 0) {
      Log("USB_FindDevices:: error not found descriptor for dev index: %d", int(i));
      continue;
    }
    const char* model = nullptr;
    if (descriptor.vendor == kVendor && descriptor.product == 0xAC01) model = "ASCII";
    if (descriptor.vendor == kVendor && descriptor.product == 0xAC02) model = "SUNRISE";
    if (!model) {
      Log("USB_FindDevices:: found vendor:%x product:%x", descriptor.vendor, descriptor.product);
      continue;
    }
    void* handle = nullptr;
    int r = bus.usb->Open(devices[i], &handle);
    if (r < 0) {
      Log("USB_FindDevices::libusb_open error %d", r);
      continue;
    }
    r = bus.usb->SetConfiguration(handle, 1);
    if (r < 0) {
      Log("USB_FindDevices::libusb_set_configuration error %d", r);
      bus.usb->Close(handle);
      continue;
    }
    uint8_t slot = 0, extra = 0, third = 0;
    if (CheckStatus(handle, &slot, &extra, &third)) {
      bus.readers.push_back({slot, handle});
      Log("USB_FindDevices::device detected model:%s slot:%d extra:%d", model, slot, extra);
    } else {
      Log("USB_FindDevices::USB_CheckStatus error");
      bus.usb->Close(handle);
    }
  }
  for (void* device : devices) bus.usb->UnrefDevice(device);
}

void* FindDeviceForSlot(uint8_t slot) {
  ReaderBus& bus = Bus();
  if (!bus.usb) return nullptr;
  if (bus.readers.empty()) FindDevices();
  for (const Reader& r : bus.readers)
    if (r.slot == slot) return r.handle;
  Log("FindDeviceForSlot::device not found in slot %d", slot);
  return nullptr;
}

bool DoSlotOperation(void* handle, uint8_t op, uint16_t value, uint16_t length, uint8_t* buffer, uint32_t offset) {
  const int r = Bus().usb->ControlTransfer(handle, kRequestIn, op, value, length, nullptr, 0, 0);
  if (r < 0) {
    Log("DoSlotOperation::USB_RWBlock error %d", r);
    return false;
  }
  const bool read = op == kMemoryRead || op == kIoRead;
  return RWBlock(handle, read ? kEndpointIn : kEndpointOut, buffer, offset, length);
}

}  // namespace

MSX_GameReader::MSX_GameReader(ZK_Machine* machine) : MSX_Device_Interface(machine, "GAMEREADER") {
  ReaderBus& bus = Bus();
  if (bus.users++ == 0) {
    bus.usb = plat::MakeUsbBackend();
    const int r = bus.usb ? bus.usb->Init() : -1;
    if (r < 0) {
      Log("libusb_init error %d", r);
      bus.usb.reset();
    } else {
      FindDevices();
    }
  }
  ZK_CPU* cpu = machine ? machine->GetCPU() : nullptr;
  if (bus.usb && cpu && !cpu->HasPortDevice(0)) {
    cpu->SetPortDevice(0, this);
    installed_ = true;
  }
}

MSX_GameReader::~MSX_GameReader() {
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (installed_ && cpu && cpu->GetPortDevice(0) == this) cpu->RemovePortDevice(0);
  ReaderBus& bus = Bus();
  if (--bus.users == 0) {
    CloseReaders();
    if (bus.usb) bus.usb->Exit();
    bus.usb.reset();
  }
}

void MSX_GameReader::ClearReaders() { CloseReaders(); }

uint32_t MSX_GameReader::ReaderCount() { return uint32_t(Bus().readers.size()); }

bool MSX_GameReader::IsSlotEnabled(uint8_t slot) {
  CloseReaders();
  return FindDeviceForSlot(uint8_t(slot + 1)) != nullptr;
}

bool MSX_GameReader::IsCartridgePlugged(uint8_t slot) {
  void* handle = FindDeviceForSlot(uint8_t(slot + 1));
  uint8_t s = 0, extra = 0, third = 0;
  return handle && CheckStatus(handle, &s, &extra, &third) && extra == 0xFF;
}

bool MSX_GameReader::ReadMemory(uint8_t slot, uint16_t address, uint8_t* buffer, uint32_t offset, uint32_t length) {
  void* handle = FindDeviceForSlot(uint8_t(slot + 1));
  if (!handle) return false;
  while (length >= 0x8000) {
    if (!DoSlotOperation(handle, kMemoryRead, address, 0x8000, buffer, offset)) return false;
    address = uint16_t(address + 0x8000);
    offset += 0x8000;
    length -= 0x8000;
  }
  return DoSlotOperation(handle, kMemoryRead, address, uint16_t(length & 0x7FFF), buffer, offset);
}

bool MSX_GameReader::WriteMemory(uint8_t slot, uint16_t address, const uint8_t* buffer, uint32_t offset,
                                 uint32_t length) {
  void* handle = FindDeviceForSlot(uint8_t(slot + 1));
  // The transfer only reads from the buffer on a write.
  return handle && length <= 0xFFFF &&
         DoSlotOperation(handle, kMemoryWrite, address, uint16_t(length), const_cast<uint8_t*>(buffer), offset);
}

uint8_t MSX_GameReader::ReadIO(uint16_t port) {
  for (const Reader& r : Bus().readers)
    if (DoSlotOperation(r.handle, kIoRead, port, 1, &transfer_, 0)) return transfer_;
  return 0xFF;
}

void MSX_GameReader::WriteIO(uint16_t port, uint8_t value) {
  for (const Reader& r : Bus().readers) {
    transfer_ = value;
    DoSlotOperation(r.handle, kIoWrite, port, 1, &transfer_, 0);
  }
}

uint32_t MSX_GameReader::Read(uint16_t address) {
  void* handle = FindDeviceForSlot(2);
  return handle && DoSlotOperation(handle, kMemoryRead, address, 1, &transfer_, 0) ? transfer_ : 0xFF;
}

void MSX_GameReader::Write(uint16_t address, uint8_t value) {
  void* handle = FindDeviceForSlot(2);
  transfer_ = value;
  if (handle) DoSlotOperation(handle, kMemoryWrite, address, 1, &transfer_, 0);
}

// ---- the mapper

MSX_Mapper_GameReader::MSX_Mapper_GameReader(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  if (ZK_Device_Interface* existing = machine->FindDevice("GAMEREADER")) {
    device_ = dynamic_cast<MSX_GameReader*>(existing);
    if (device_) ++device_->reference_count_;
    return;
  }
  device_ = dynamic_cast<MSX_GameReader*>(ZK_AddDevice(machine, "GAMEREADER", "", ""));
  if (!device_) return;
  MSX_GameReader::ClearReaders();
  if (!FindDeviceForSlot(2) && !FindDeviceForSlot(3)) {
    machine->RemoveDevice(device_);
    device_ = nullptr;
  }
}

MSX_Mapper_GameReader::~MSX_Mapper_GameReader() {
  if (device_) msx_->RemoveDevice(device_);
}

void MSX_Mapper_GameReader::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  if (MSX_Memory* memory = GetMemory())
    for (uint32_t sub = 0; sub < 4; ++sub)
      for (uint32_t page = 0; page < 8; ++page) memory->SetSlotEntry(primary, sub, page, this);
}

uint32_t MSX_Mapper_GameReader::Read(uint16_t address) { return device_ ? device_->Read(address) : 0xFF; }

void MSX_Mapper_GameReader::Write(uint16_t address, uint8_t value) {
  if (device_) device_->Write(address, value);
}
