// The network cartridge: its firmware in a 512 KB flash seen through a 16 KB
// window at 4000h-7FFFh, and the Ethernet controller's 32 registers at the
// top of both cartridge pages (7FE0h-7FFFh and BFE0h-BFFFh).
#pragma once
#include <cstdint>
#include <memory>

#include "machines/msx/devices/msx_amd_flash.h"
#include "machines/msx/devices/msx_rtl8019.h"
#include "machines/msx/memory/msx_mapper.h"

class MSX_Mapper_Obsonet : public MSX_Mapper {
 public:
  static constexpr const char* kRomFile = "msx/obsonet_bios13.rom";
  static constexpr const char* kOtherRomFile = "msx/obsonet.rom";

  MSX_Mapper_Obsonet(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_Obsonet() override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  uint32_t Read(uint16_t address) override;
  void Write(uint16_t address, uint8_t value) override;

  MSX_AMDFlash& GetFlash() { return *flash_; }
  MSX_RTL8019& GetController() { return *controller_; }
  uint32_t GetFlashBank() const { return bank_; }

 private:
  static bool IsRegister(uint16_t address) { return (address & 0x3FE0) == 0x3FE0; }

  std::unique_ptr<MSX_AMDFlash> flash_;
  std::unique_ptr<MSX_RTL8019> controller_;
  uint32_t bank_ = 0;
  uint8_t page_ = 0;
};
