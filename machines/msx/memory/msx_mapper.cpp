// The MSX mapper base and the mapper factory by name.
#include "machines/msx/memory/msx_mapper.h"

#include <iterator>

#include "events/event_manager.h"
#include "foundation/containers/buffer.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/msx/board/msx_zki.h"
#include "machines/msx/devices/msx_obsonet.h"
#include "machines/msx/devices/msx_usb_reader.h"
#include "machines/msx/memory/msx_memory.h"
#include "machines/msx/memory/msx_ram_mapper.h"
#include "machines/msx/memory/msx_rom_mappers.h"
#include "machines/msx/memory/msx_sram_mappers.h"
#include "machines/msx/msx.h"
#include "machines/msx/storage/msx_fdc_mappers.h"
#include "machines/msx/storage/msx_sunrise_ide.h"

MSX_Mapper::MSX_Mapper(MSX* machine, QEN_Array* pages) : ZK_Mapper(machine, pages), msx_(machine) {}

MSX_Mapper::~MSX_Mapper() {
  msx_->ForgetMapper(this);
  msx_->RemoveMapperListener(-1, this);
  if (auto* cpu = static_cast<MSX_CPU*>(msx_->GetCPU())) {
    cpu->DetachHooks(this);
    cpu->DetachMapper(this);
  }
  if (MSX_Memory* memory = GetMemory()) memory->RemoveInterface(this);
}

MSX_Memory* MSX_Mapper::GetMemory() const { return msx_->GetMemory(); }

void MSX_Mapper::SelectBank(uint32_t page, uint32_t bank) {
  if (page >= 8) return;
  uint8_t previous = GetBank(page);
  ZK_Mapper::SelectBank(page, bank);
  if (previous != bank) {
    if (EventManager* events = msx_->GetEvents()) {
      QEN_String arguments;
      arguments.Format("@I%u|@I%u", page, bank);
      events->Fire(MSX_EVENT_MEM_CHANGE_ROM_BANK, arguments, false, 1);
    }
  }
  // Also on the same bank: the page pointers may have changed (DRAM mode).
  if (MSX_Memory* memory = GetMemory()) memory->RefreshPage(page);
}

void MSX_Mapper::SetPagePointers(uint32_t page, uint8_t* read, uint8_t* write) {
  if (page >= 8) return;
  ZK_Mapper::SetPagePointers(page, read, write);
  if (MSX_Memory* memory = GetMemory()) memory->RefreshPage(page);
}

uint32_t MSX_Mapper::BankMask8K(uint32_t real_pages) {
  uint64_t size = 32 * 1024;
  while (size < uint64_t(real_pages) * 8192) size *= 2;
  return uint32_t(size / 8192 - 1);
}

uint32_t MSX_Mapper::BankMask16K(uint32_t real_pages) {
  uint64_t size = 32 * 1024;
  while (size < uint64_t(real_pages) * 8192) size *= 2;
  return uint32_t(size / 16384 - 1);
}

void MSX_Mapper::Install(uint32_t page) {
  if (MSX_Memory* memory = GetMemory()) memory->SetSlotEntry(primary_slot_, secondary_slot_, page, this);
}

void MSX_Mapper::InstallBank(uint32_t page, uint32_t bank, bool direct_read, bool direct_write) {
  if (page >= 8) return;
  Install(page);
  read_enable_[page] = direct_read ? 1 : 0;
  write_enable_[page] = direct_write ? 1 : 0;
  SelectBank(page, bank);
}

void MSX_Mapper::InstallIndirect(uint32_t page) {
  if (page >= 8) return;
  Install(page);
  read_enable_[page] = 0;
  write_enable_[page] = 0;
  SetPagePointers(page, nullptr, nullptr);
}

uint8_t MSX_Mapper::ReadBanked(uint16_t address) {
  const uint8_t* data = GetBankData(banks_[address >> 13]);
  return data ? data[address & 0x1FFF] : 0xFF;
}

void MSX_Mapper::Listen(int32_t event) { msx_->AddMapperListener(event, this); }

// ---- Factory ----

namespace {

enum class MapperKind {
  kRom,
  kRam,
  kAscii8,
  kAscii16,
  kKonami4,
  kKonami5,
  kKonamiScc,
  kKonamiSccPlus,
  kFmpac,
  kMsxDos2,
  kGeneric,
  kBasic,
  kRomPlain,
  kSuperLodeRunner,
  kRType,
  kRookieDriveNX,
  kGameReader,
  kObsonet,
  kPhilipsFdc,
  kNationalFdc,
  kPanasonicFdc,
  kSunriseIde,
  kPacSram,
  kKoeiSram,
  kPanasonicWx16,
  kPanasonic16,
  kPanasonic32,
  kPanasonicTrgt,
  kBoard,
};

struct MapperName {
  const char* name;
  MapperKind kind;
};

// The SRAM names carry no SRAM here: they behave as their plain rows.
constexpr MapperName kMapperNames[] = {
    {"ROM", MapperKind::kRom},
    {"RAM", MapperKind::kRam},
    {"ASCII8", MapperKind::kAscii8},
    {"ASCII8SRAM8", MapperKind::kAscii8},
    {"ASCII16", MapperKind::kAscii16},
    {"ASCII16SRAM2", MapperKind::kAscii16},
    {"ASCII16SRAM8", MapperKind::kAscii16},
    {"KONAMI", MapperKind::kKonami4},
    {"KONAMI4", MapperKind::kKonami4},
    {"GENERICKONAMI", MapperKind::kKonami4},
    {"KONAMI5", MapperKind::kKonami5},
    {"KONAMISCC", MapperKind::kKonamiScc},
    {"KONAMISCC+", MapperKind::kKonamiSccPlus},
    {"FMPAC", MapperKind::kFmpac},
    {"MSXDOS2", MapperKind::kMsxDos2},
    {"GENERIC", MapperKind::kGeneric},
    {"NORMAL", MapperKind::kGeneric},
    {"BASIC", MapperKind::kBasic},
    {"ROMPLAIN", MapperKind::kRomPlain},
    {"SUPERLODERUNNER", MapperKind::kSuperLodeRunner},
    {"R-TYPE", MapperKind::kRType},
    {"ROOKIEDRIVENX", MapperKind::kRookieDriveNX},
    {"GAMEREADER", MapperKind::kGameReader},
    {"OBSONET", MapperKind::kObsonet},
    {"PHILIPSFDC", MapperKind::kPhilipsFdc},
    {"NATIONALFDC", MapperKind::kNationalFdc},
    {"PANASONICFDC", MapperKind::kPanasonicFdc},
    {"SUNRISEIDE", MapperKind::kSunriseIde},
    {"PACSRAM", MapperKind::kPacSram},
    {"KOEISRAM32", MapperKind::kKoeiSram},
    {"PANASONICWX16", MapperKind::kPanasonicWx16},
    {"PANASONIC16", MapperKind::kPanasonic16},
    {"PANASONIC32", MapperKind::kPanasonic32},
    {"PANASONICTRGT", MapperKind::kPanasonicTrgt},
    {"ZKI", MapperKind::kBoard},
};

MSX_Mapper* NewOfKind(MapperKind kind, MSX* machine, QEN_Array* pages) {
  switch (kind) {
    case MapperKind::kRom: return new MSX_Mapper_ROM(machine, pages);
    case MapperKind::kRam: return new MSX_Mapper_RAM(machine, pages);
    case MapperKind::kAscii8: return new MSX_Mapper_ASCII8(machine, pages);
    case MapperKind::kAscii16: return new MSX_Mapper_ASCII16(machine, pages);
    case MapperKind::kKonami4: return new MSX_Mapper_KONAMI4(machine, pages);
    case MapperKind::kKonami5: return new MSX_Mapper_KONAMI5(machine, pages, 0);
    case MapperKind::kKonamiScc: return new MSX_Mapper_KONAMI5(machine, pages, 1);
    case MapperKind::kKonamiSccPlus: return new MSX_Mapper_KONAMI5(machine, pages, 2);
    case MapperKind::kFmpac: return new MSX_Mapper_FMPAC(machine, pages);
    case MapperKind::kMsxDos2: return new MSX_Mapper_MSXDOS2(machine, pages);
    case MapperKind::kGeneric: return new MSX_Mapper_GENERIC(machine, pages);
    case MapperKind::kBasic: return new MSX_Mapper_BASIC(machine, pages);
    case MapperKind::kRomPlain: return new MSX_Mapper_ROMPlain(machine, pages);
    case MapperKind::kSuperLodeRunner: return new MSX_Mapper_SuperLodeRunner(machine, pages);
    case MapperKind::kRType: return new MSX_Mapper_RTYPE(machine, pages);
    case MapperKind::kRookieDriveNX: return new MSX_Mapper_RookieDriveNX(machine, pages);
    case MapperKind::kGameReader: return new MSX_Mapper_GameReader(machine, pages);
    case MapperKind::kObsonet: return new MSX_Mapper_Obsonet(machine, pages);
    case MapperKind::kPhilipsFdc: return new MSX_Mapper_PhilipsFDC(machine, pages);
    case MapperKind::kNationalFdc: return new MSX_Mapper_NationalFDC(machine, pages);
    case MapperKind::kPanasonicFdc: return new MSX_Mapper_PanasonicFDC(machine, pages);
    case MapperKind::kSunriseIde: return new MSX_Mapper_SunriseIDE(machine, pages);
    case MapperKind::kPacSram: return new MSX_Mapper_PACSRAM(machine, pages);
    case MapperKind::kKoeiSram: return new MSX_Mapper_KoeiSRAM(machine, pages);
    case MapperKind::kPanasonicWx16: return new MSX_Mapper_Panasonic(machine, pages, 0x4000, 6);
    case MapperKind::kPanasonic16: return new MSX_Mapper_Panasonic(machine, pages, 0x4000, 8);
    case MapperKind::kPanasonic32: return new MSX_Mapper_Panasonic(machine, pages, 0x8000, 8);
    case MapperKind::kPanasonicTrgt: return new MSX_Mapper_Panasonic(machine, pages, 0x8000, 6);
    case MapperKind::kBoard: return new MSX_Mapper_ZKI(machine, pages);
  }
  return nullptr;
}

}  // namespace

const char* MSX_MapperName(uint32_t index) {
  return index < std::size(kMapperNames) ? kMapperNames[index].name : nullptr;
}

MSX_Mapper* MSX_NewMapper(MSX* machine, const QEN_String& name, QEN_Array* pages, bool* known) {
  if (known) *known = false;
  for (const MapperName& entry : kMapperNames) {
    if (name.CompareNoCase(entry.name) != 0) continue;
    if (known) *known = true;
    MSX_Mapper* mapper = NewOfKind(entry.kind, machine, pages);
    if (mapper && !mapper->created_) {
      delete mapper;
      return nullptr;
    }
    return mapper;
  }
  return nullptr;
}
