#include "machines/msx/devices/msx_obsonet.h"

#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/core/log.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/msx/msx.h"

MSX_Mapper_Obsonet::MSX_Mapper_Obsonet(MSX* machine, QEN_Array* pages) : MSX_Mapper(machine, pages) {
  std::vector<uint8_t> image;
  if (GetRealPageCount() > 0) {
    image.resize(size_t(GetRealPageCount()) * kZKPageSize);
    CopyOut(image.data(), uint32_t(image.size()));
  } else {
    Buffer file;
    const QEN_String roms = machine->GetPath("roms");
    if (ZK_LoadFile(roms + kRomFile, &file, 0) || ZK_LoadFile(roms + kOtherRomFile, &file, 0))
      image.assign(file.GetData(), file.GetData() + file.GetSize());
  }
  flash_ = std::make_unique<MSX_AMDFlash>(machine, image.data(), uint32_t(image.size()));
  controller_ = std::make_unique<MSX_RTL8019>(machine);
  Reset();
}

MSX_Mapper_Obsonet::~MSX_Mapper_Obsonet() = default;

void MSX_Mapper_Obsonet::Reset() {
  bank_ = 0;
  page_ = 0;
  flash_->Reset();
  controller_->Reset();
}

void MSX_Mapper_Obsonet::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  // Every access goes through Read and Write: the registers sit inside the pages.
  for (uint32_t page = 2; page < 6; ++page) InstallIndirect(page);
}

uint32_t MSX_Mapper_Obsonet::Read(uint16_t address) {
  if (IsRegister(address)) return controller_->ReadRegister(address & 0x1F);
  if (address >= 0x4000 && address < 0x8000) return flash_->Read(bank_ * 0x4000 + (address - 0x4000));
  return 0xFF;
}

void MSX_Mapper_Obsonet::Write(uint16_t address, uint8_t value) {
  if (IsRegister(address)) {
    const uint32_t reg = address & 0x1F;
    if (reg == 0) page_ = value >> 6;
    if (reg == 2 && page_ == 3) {
      bank_ = value & 0x1F;
      Log("OBSONET - ROMMAPPER:%d", int(bank_));
    }
    controller_->WriteRegister(reg, value);
  } else if (address >= 0x4000 && address < 0x8000) {
    flash_->Write(bank_ * 0x4000 + (address - 0x4000), value);
  }
}
