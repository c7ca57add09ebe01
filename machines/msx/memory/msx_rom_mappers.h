// The ROM cartridge mappers: the plain ROM (also the blank filler of empty
// slots), the bank-switched cartridges, the FM-PAC and the ROMs whose layout
// is guessed from their size and start address.
#pragma once
#include <cstdint>

#include "machines/msx/memory/msx_mapper.h"

class MSX_SCC;
class ZK_Device_Interface;

class MSX_Mapper_ROM : public MSX_Mapper {
 public:
  MSX_Mapper_ROM(MSX* machine, QEN_Array* pages);
  uint32_t Read(uint16_t address) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void OnMachineEvent(int32_t event, QEN_ScriptList* arguments) override;

 private:
  // In DRAM mode some pages read from the RAM mapper's last pages.
  uint8_t* dram_pages_[8] = {};
  bool dram_ = false;
};

class MSX_Mapper_ASCII8 : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};

class MSX_Mapper_ASCII16 : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};

class MSX_Mapper_KONAMI4 : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};

// "KONAMI5" (kind 0), "KONAMISCC" (1) and "KONAMISCC+" (2).
class MSX_Mapper_KONAMI5 : public MSX_Mapper {
 public:
  MSX_Mapper_KONAMI5(MSX* machine, QEN_Array* pages, int32_t kind);
  ~MSX_Mapper_KONAMI5() override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;

  bool IsSccEnabled() const { return scc_enabled_; }
  // The chip's mode (0 SCC, 1 SCC+ compatible, 2 SCC+); 0 without a chip.
  int32_t GetSccMode() const;

 private:
  // The SCC's mode register; 0 while no SCC is attached.
  uint32_t SccModeRegister() const;
  void SetSccMode(int32_t mode);
  void SccWrite(uint16_t address, uint8_t value);

  int32_t kind_;
  ZK_Device_Interface* scc_ = nullptr;
  MSX_SCC* chip_ = nullptr;  // scc_ as the chip, when it is one
  bool scc_enabled_ = false;
};

class MSX_Mapper_FMPAC : public MSX_Mapper {
 public:
  static constexpr uint32_t kSramSize = 8192;

  MSX_Mapper_FMPAC(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_FMPAC() override;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override;
  void Reset() override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;

  bool IsSramEnabled() const { return sram_enabled_; }

 private:
  ZK_Device_Interface* opll_ = nullptr;
  uint8_t unlock1_ = 0xFF, unlock2_ = 0xFF;
  uint8_t control_ = 0;
  uint8_t bank_ = 0;
  uint8_t opll_latch_ = 0;
  bool sram_enabled_ = false;
  uint8_t sram_[kSramSize];
};

class MSX_Mapper_MSXDOS2 : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  uint32_t Read(uint16_t address) override { return ReadBanked(address); }
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;

 protected:
  // Register 0 shows in 4000-7FFF, register 1 in 8000-BFFF.
  void SetRegister(uint32_t index, uint32_t value);
  uint32_t registers_[2] = {};
};

// The cartridge's CH376DS answers on ports 20h/21h, or 22h/23h after a bank
// write with bit 7 set.
class MSX_Mapper_RookieDriveNX : public MSX_Mapper_MSXDOS2 {
 public:
  MSX_Mapper_RookieDriveNX(MSX* machine, QEN_Array* pages);
  ~MSX_Mapper_RookieDriveNX() override;
  void Write(uint16_t address, uint8_t value) override;

  ZK_Device_Interface* controller_ = nullptr;

 private:
  void PlaceController(uint16_t base);
};

class MSX_Mapper_GENERIC : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};

class MSX_Mapper_BASIC : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  uint32_t Read(uint16_t address) override { return ReadBanked(address); }
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};

class MSX_Mapper_ROMPlain : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  uint32_t Read(uint16_t address) override { return ReadBanked(address); }
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  // Where the image's "AB" headers point: 0000h, 4000h or 8000h.
  uint32_t GuessStartAddress();
};

class MSX_Mapper_SuperLodeRunner : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
  void OnMachineEvent(int32_t event, QEN_ScriptList* arguments) override;

 private:
  void Switch(uint8_t value);
};

class MSX_Mapper_RTYPE : public MSX_Mapper {
 public:
  using MSX_Mapper::MSX_Mapper;
  void Write(uint16_t address, uint8_t value) override;
  void SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) override;
};
