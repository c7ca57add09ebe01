// The Philips, National and Panasonic disk-interface cartridges.
#include "machines/msx/storage/msx_fdc_mappers.h"

#include "foundation/core/log.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/msx/msx.h"
#include "machines/msx/storage/msx_tc8566af.h"
#include "machines/msx/storage/msx_wd2793.h"

// ---- Shared ----

MSX_Mapper_FDC::MSX_Mapper_FDC(MSX* machine, QEN_Array* pages, uint32_t claimed_pages)
    : MSX_Mapper(machine, pages), claimed_pages_(claimed_pages) {}

void MSX_Mapper_FDC::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  // Register pages must not be read directly, so none is.
  for (uint32_t i = 0; i < claimed_pages_ && start_page + i < 8; ++i) InstallBank(start_page + i, i, false);
}

uint8_t MSX_Mapper_FDC::ReadRom(uint16_t address) {
  const uint32_t page = address >> 13;
  if (page < start_page_ || page - start_page_ >= GetRealPageCount()) return 0xFF;
  return GetBankData(page - start_page_)[address & 0x1FFF];
}

// ---- Philips ----

MSX_Mapper_PhilipsFDC::MSX_Mapper_PhilipsFDC(MSX* machine, QEN_Array* pages)
    : MSX_Mapper_FDC(machine, pages, 4), fdc_(new MSX_WD2793(machine, MSX_WD2793::kWD2793)) {}

MSX_Mapper_PhilipsFDC::~MSX_Mapper_PhilipsFDC() { delete fdc_; }

void MSX_Mapper_PhilipsFDC::Reset() {
  fdc_->Reset();
  Write(0x3FFC, 0);
  Write(0x3FFD, 0);
}

void MSX_Mapper_PhilipsFDC::Write(uint16_t address, uint8_t value) {
  switch (address & 0x3FFF) {
    case 0x3FF8: fdc_->WriteCommand(value); break;
    case 0x3FF9: fdc_->WriteTrack(value); break;
    case 0x3FFA: fdc_->WriteSector(value); break;
    case 0x3FFB: fdc_->WriteData(value); break;
    case 0x3FFC:
      side_register_ = value;
      if (fdc_->GetVariant() != MSX_WD2793::kWD1772) fdc_->SetSide(value & 1);
      break;
    case 0x3FFD:
      if ((value & 3) == 3) {
        msx_->SetLed(4, false);
        msx_->SetLed(3, false);
      } else {
        fdc_->SetMotor((value & 0x80) != 0);
      }
      break;
    default: break;
  }
}

uint32_t MSX_Mapper_PhilipsFDC::Read(uint16_t address) {
  switch (address & 0x3FFF) {
    case 0x3FF8: return fdc_->ReadStatus();
    case 0x3FF9: return fdc_->ReadTrack();
    case 0x3FFA: return fdc_->ReadSector();
    case 0x3FFB: return fdc_->ReadData();
    case 0x3FFC: return side_register_;
    case 0x3FFD: return 0;
    case 0x3FFE: return 0xFF;
    case 0x3FFF: return (fdc_->PollDRQ() ? 0 : 0x80) | (fdc_->GetIRQ() ? 0 : 0x40);
    default: return ReadRom(address);
  }
}

// ---- National ----

MSX_Mapper_NationalFDC::MSX_Mapper_NationalFDC(MSX* machine, QEN_Array* pages)
    : MSX_Mapper_FDC(machine, pages, 2), fdc_(new MSX_WD2793(machine, MSX_WD2793::kWD2793)) {}

MSX_Mapper_NationalFDC::~MSX_Mapper_NationalFDC() { delete fdc_; }

void MSX_Mapper_NationalFDC::Reset() { fdc_->Reset(); }

void MSX_Mapper_NationalFDC::Write(uint16_t address, uint8_t value) {
  switch (address & 0x3FC7) {
    case 0x3F80: fdc_->WriteCommand(value); break;
    case 0x3F81: fdc_->WriteTrack(value); break;
    case 0x3F82: fdc_->WriteSector(value); break;
    case 0x3F83: fdc_->WriteData(value); break;
    case 0x3F84:
    case 0x3F85:
    case 0x3F86:
    case 0x3F87: {
      const uint8_t select = value & 3;
      fdc_->SetMotor((select == 1 || select == 2) && (value & 0x08));
      if (fdc_->GetVariant() != MSX_WD2793::kWD1772) fdc_->SetSide((value >> 2) & 1);
      break;
    }
    default: break;
  }
}

uint32_t MSX_Mapper_NationalFDC::Read(uint16_t address) {
  switch (address & 0x3FC7) {
    case 0x3F80: return fdc_->ReadStatus();
    case 0x3F81: return fdc_->ReadTrack();
    case 0x3F82: return fdc_->ReadSector();
    case 0x3F83: return fdc_->ReadData();
    case 0x3F84:
    case 0x3F85:
    case 0x3F86:
    case 0x3F87: return (fdc_->GetIRQ() ? 0x80 : 0) | (fdc_->PollDRQ() ? 0 : 0x40) | 0x3F;
    default: return ReadRom(address);
  }
}

// ---- Panasonic ----

MSX_Mapper_PanasonicFDC::MSX_Mapper_PanasonicFDC(MSX* machine, QEN_Array* pages)
    : MSX_Mapper_FDC(machine, pages, 4), fdc_(new MSX_TC8566AF(machine)) {
  const uint32_t units = GetRealPageCount() / 2;
  bank_mask_ = units > 0 ? units - 1 : 0;
  for (uint32_t page = 0; page < 8; ++page) banks_[page] = page & 1;
}

MSX_Mapper_PanasonicFDC::~MSX_Mapper_PanasonicFDC() {
  Log("DELETING MAPPER PANASONIC_FDC");
  delete fdc_;
}

void MSX_Mapper_PanasonicFDC::SetSlot(uint8_t primary, uint8_t secondary, uint32_t start_page) {
  ZK_Mapper::SetSlot(primary, secondary, start_page);
  // The bank table keeps its 0, 1, 0, 1 pattern: reads bank by the register.
  for (uint32_t page = start_page; page < start_page + claimed_pages_ && page < 8; ++page)
    InstallBank(page, page & 1, false);
}

void MSX_Mapper_PanasonicFDC::Reset() {
  fdc_->Reset();
  bank_ = 0;
}

void MSX_Mapper_PanasonicFDC::Write(uint16_t address, uint8_t value) {
  if (address == 0x6000 || address == 0x7FF0 || address == 0x7FFE) {
    bank_ = value & bank_mask_;
    return;
  }
  switch (address & 0x3FFF) {
    case 0x3FF2:
    case 0x3FF8: fdc_->WriteRegister(2, value); break;
    case 0x3FF3:
    case 0x3FF9: fdc_->WriteRegister(3, value); break;
    case 0x3FF4:
    case 0x3FFA: fdc_->WriteRegister(4, value); break;
    case 0x3FF5:
    case 0x3FFB: fdc_->WriteRegister(5, value); break;
    default: break;
  }
}

uint8_t MSX_Mapper_PanasonicFDC::ReadDiskChange() {
  MSX_DiskManager* disks = msx_->GetDiskManager();
  MSX_DiskManager::Drive* a = disks ? disks->GetDrive(0) : nullptr;
  MSX_DiskManager::Drive* b = disks ? disks->GetDrive(1) : nullptr;
  uint8_t value = 0x03;
  if (!(a && a->changed)) value |= 0x10;
  if (!(b && b->changed)) value |= 0x20;
  if (a) a->changed = 0;
  if (b) b->changed = 0;
  return value;
}

uint32_t MSX_Mapper_PanasonicFDC::Read(uint16_t address) {
  const uint32_t offset = address & 0x3FFF;
  const uint32_t real = GetRealPageCount();
  if (offset >= 0x3FF0) {
    const uint32_t nibble = offset & 0x0F;
    // A 16 KB ROM leaves room for the registers only at the very top.
    if (real == 2) {
      if (nibble == 0xA) return fdc_->ReadRegister(4);
      if (nibble == 0xB) return fdc_->ReadRegister(5);
    } else {
      switch (nibble) {
        case 0x0: return bank_;
        case 0x1: return ReadDiskChange();
        case 0x4: return fdc_->ReadRegister(4);
        case 0x5: return fdc_->ReadRegister(5);
        default: break;
      }
    }
    const uint32_t page = (address / 8192) & 1;
    if (page >= real) {
      Log("(A)WARNING READING FROM: %x BANK:%d", unsigned(address), int(page));
      return 0xFF;
    }
    return GetBankData(page)[address & 0x1FFF];
  }
  if (address >= 0x4000 && address < 0x8000) {
    const uint32_t page = (bank_ * 2 + address / 8192 - start_page_) & 0xFF;
    if (page >= real) {
      Log("(B)WARNING READING FROM: %x BANK:%d MAPPER:%d SPAGE:%d DATABANK:%d", unsigned(address), int(address / 8192),
          int(bank_ * 2), int(start_page_), int(page));
      return 0xFF;
    }
    return GetBankData(page)[address & 0x1FFF];
  }
  return 0xFF;
}
