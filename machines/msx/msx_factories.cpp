// The MSX factories: devices, mappers and joystick-port devices by name.
// Chips that are not part of this engine yet answer as unknown names.
#include "foundation/core/log.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/zk_port_device.h"
#include "machines/msx/devices/msx_ppi.h"
#include "machines/msx/memory/msx_mapper.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/msx.h"

namespace {

enum class DeviceKind { kPPI, kMemory, kVideo };

struct DeviceName {
  const char* name;
  DeviceKind kind;
  const char* default_ports;
  int32_t chip_type;
};

constexpr DeviceName kDeviceNames[] = {
    {"PPI", DeviceKind::kPPI, "A8,A9,AA,AB", 0},
    {"MEM", DeviceKind::kMemory, "", 0},
    {"TMS9929A", DeviceKind::kVideo, "98,99", MSX_VDP::kTMS9929A},
    {"TMS99x8A", DeviceKind::kVideo, "98,99", MSX_VDP::kTMS99x8A},
    {"VDP9938", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9938},
    {"VDP9958", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9958},
    {"VDP9978", DeviceKind::kVideo, "98,99,9A,9B", MSX_VDP::kVDP9978},
};

// The machine's video chip; it drops the machine's reference when it goes.
class MSX_VideoChip final : public MSX_VDP {
 public:
  explicit MSX_VideoChip(MSX* msx) : MSX_VDP(msx), msx_(msx) {}
  ~MSX_VideoChip() override { msx_->ForgetDevice(this); }

 private:
  MSX* msx_;
};

ZK_Device_Interface* NewVideoChip(MSX* msx, int32_t type, int32_t count, const QEN_String* parameters) {
  const int32_t kb = count > 0 && parameters ? parameters[0].ToInt() : 0;
  auto* chip = new MSX_VideoChip(msx);
  chip->SetChip(type, kb);
  return chip;
}

}  // namespace

ZK_Device_Interface* MSX::MakeDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                     QEN_String* default_ports) {
  for (const DeviceName& entry : kDeviceNames) {
    if (name.CompareNoCase(entry.name) != 0) continue;
    *default_ports = entry.default_ports;
    // The references are dropped again by the devices' destructors, so a
    // device whose ports are refused leaves none behind.
    switch (entry.kind) {
      case DeviceKind::kPPI: return ppi_ = new MSX_PPI(this);
      case DeviceKind::kMemory: return memory_ = new MSX_Memory(this);
      case DeviceKind::kVideo: return video_ = NewVideoChip(this, entry.chip_type, count, parameters);
    }
  }
  Log("MSX_AddDevice :: Error device not found <%s>", name.CStr());
  return nullptr;
}

ZK_Device_Interface* MSX::CreateDevice(const QEN_String& name, int32_t count, const QEN_String* parameters,
                                       QEN_String* default_ports) {
  return MakeDevice(name, count, parameters, default_ports);
}

ZK_Mapper* MSX::CreateMapper(const QEN_String& name, QEN_Array* pages) {
  Log("CreateMapper %s", name.CStr());
  bool known = false;
  MSX_Mapper* mapper = MSX_NewMapper(this, name, pages, &known);
  if (!known) Log("Error MapperName Not found: %s", name.CStr());
  Log("Mapper Created:%x", mapper ? unsigned(mapper->GetHandle()) : 0u);
  return mapper;
}

ZK_PortDevice* MSX::CreatePortDevice(uint8_t port, const QEN_String& name) {
  if (name.CompareNoCase("joystick") == 0) return new MSX_PortDevice_Joystick(this, port);
  if (name.CompareNoCase("mouse") == 0) return new MSX_PortDevice_Mouse(this, port);
  return nullptr;
}
