// The ROM cartridge and the joysticks read onto the number keys.
#include "machines/zx/zx_cartridge.h"

#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_port_device.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_cpu.h"
#include "machines/zx/zx_ula.h"

ZX_Mapper::ZX_Mapper(ZX* machine, QEN_Array* pages) : ZK_Mapper(machine, pages) {}

ZX_Mapper::~ZX_Mapper() {
  if (auto* zx = static_cast<ZX*>(machine_); zx && zx->GetCPU()) {
    zx->GetZXCPU()->DetachHooks(this);
    zx->GetZXCPU()->DetachMapper(this);
  }
}

void ZX_Mapper_16K::Reset() {
  auto* zx = static_cast<ZX*>(machine_);
  for (uint32_t block = 0; block < 2; ++block) {
    zx->MapReadBlock(block, GetBankData(block));
    zx->MapWriteBlock(block, nullptr);
  }
}

void ZX_CartridgeInterface::SetCartridge(ZX_Mapper_16K* cartridge) {
  if (cartridge == cartridge_) return;
  delete cartridge_;
  cartridge_ = cartridge;
}

void ZX_CartridgeInterface::PollJoystick(uint32_t port) {
  // Up, down, left, right, fire as the keys 9 8 6 7 0 (port 0) and 4 3 1 2 5 (port 1).
  static constexpr int32_t kKeyCodes[2][5] = {{10, 9, 7, 8, 11}, {5, 4, 2, 3, 6}};
  if (port >= 2 || port >= zx_->GetPortDeviceCount()) return;
  ZK_PortDevice* device = zx_->GetPortDevice(port);
  ZX_ULA* ula = zx_->GetULA();
  if (!device || !ula) return;
  const uint8_t lines = device->Read();
  for (uint32_t line = 0; line < 5; ++line) {
    const int32_t index = kKeyCodes[port][line] - 2;
    if (lines & (1u << line))
      ula->ReleaseKey(index);
    else
      ula->PressKey(index);
  }
}
