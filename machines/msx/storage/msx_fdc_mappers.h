// The disk-interface cartridges: their disk ROM and the floppy controller's
// registers in the ROM's pages. Philips and National carry a WD2793 (always
// addressing drive 0), Panasonic a TC8566AF behind a banked ROM.
#pragma once
#include <cstdint>

#include "machines/msx/memory/msx_mapper.h"

class MSX_TC8566AF;
class MSX_WD2793;

// Claims the page count from the start page, no page read directly.
class MSX_Mapper_FDC : public MSX_Mapper {
 public:
  MSX_Mapper_FDC(MSX* machine, QEN_Array* pages, uint32_t claimed_pages);
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;

 protected:
  // The ROM byte of the address's 8 KB page counted from the start page; FFh past the ROM.
  uint8_t ReadRom(uint16_t address);

  uint32_t claimed_pages_;
};

class MSX_Mapper_PhilipsFDC : public MSX_Mapper_FDC {
 public:
  MSX_Mapper_PhilipsFDC(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_PhilipsFDC() override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  MSX_WD2793* GetController() const { return fdc_; }

 private:
  MSX_WD2793* fdc_;
  uint8_t side_register_ = 0;
};

class MSX_Mapper_NationalFDC : public MSX_Mapper_FDC {
 public:
  MSX_Mapper_NationalFDC(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_NationalFDC() override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  MSX_WD2793* GetController() const { return fdc_; }

 private:
  MSX_WD2793* fdc_;
};

class MSX_Mapper_PanasonicFDC : public MSX_Mapper_FDC {
 public:
  MSX_Mapper_PanasonicFDC(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_PanasonicFDC() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  MSX_TC8566AF* GetController() const { return fdc_; }
  uint32_t GetBankRegister() const { return bank_; }

 private:
  // Bits 0-1 always set; bits 4 and 5 clear while drive 0 or 1 changed.
  uint8_t ReadDiskChange();

  MSX_TC8566AF* fdc_;
  uint32_t bank_ = 0;
  uint32_t bank_mask_ = 0;
};
