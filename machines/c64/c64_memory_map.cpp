#include "machines/c64/c64_memory_map.h"

#include "foundation/containers/buffer.h"
#include "foundation/maths/scalar_helpers.h"
#include "machines/c64/c64.h"
#include "machines/c64/c64_cia.h"
#include "machines/c64/c64_cpu.h"
#include "machines/c64/c64_sid.h"
#include "machines/c64/c64_vic2.h"
#include "machines/c64/c64_tape.h"

namespace {

constexpr int32_t R = C64_MemoryMap::kRam;
constexpr int32_t O = C64_MemoryMap::kRom;
constexpr int32_t I = C64_MemoryMap::kIO;

// Columns: 1000-7FFF, 8000-9FFF, A000-BFFF, C000-CFFF, D000-DFFF, E000-FFFF.
constexpr int32_t kBanks[8][6] = {
    {R, R, R, R, R, R}, {R, R, R, R, O, R}, {R, R, R, R, O, O}, {R, R, O, R, O, O},
    {R, R, R, R, R, R}, {R, R, R, R, I, R}, {R, R, R, R, I, O}, {R, R, O, R, I, O},
};

// The column of each 4 KB page; page 0 is the port page.
constexpr int kPageColumn[16] = {-1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 5};

}  // namespace

void C64_MemoryMap::UpdateBanks() {
  const auto& bank = kBanks[GetConfiguration()];
  for (uint32_t page = 1; page < 16; ++page) {
    read_kind_[page] = bank[kPageColumn[page]];
    write_kind_[page] = kRam;
  }
  // Writes under ROM land in RAM; only the I/O page takes them elsewhere.
  if (read_kind_[0xD] == kIO) write_kind_[0xD] = kIO;
  read_kind_[0] = write_kind_[0] = kPortPage;
  // The CPU reads and writes RAM and ROM pages without a call; the zero
  // page (with the port) and I/O stay with the callbacks.
  Mos6510Core& core = machine_->GetC64CPU().GetCore();
  uint8_t* ram = RamData();
  const uint8_t* rom = RomData();
  const bool built = machine_->GetRam().GetSize() >= C64::kMemoryBytes && machine_->GetRom().GetSize() >= C64::kMemoryBytes;
  for (uint32_t page = 0; page < 256; ++page) {
    if (!built) {
      core.readPages[page] = core.writePages[page] = nullptr;
      continue;
    }
    // Only addresses 0 and 1 of the port page are the port: the rest is RAM.
    const int32_t read = page == 0 ? kPortPage : page < 0x10 ? kRam : read_kind_[page >> 4];
    const int32_t write = page == 0 ? kPortPage : page < 0x10 ? kRam : write_kind_[page >> 4];
    core.readPages[page] = read == kRam ? ram + page * 256 : read == kRom ? rom + page * 256 : nullptr;
    core.writePages[page] = write == kRam ? ram + page * 256 : nullptr;
  }
}

uint8_t C64_MemoryMap::ReadOther(uint16_t address) {
  switch (read_kind_[address >> 12]) {
    case kIO: return ReadIO(address);
    case kPortPage:
      if (address == 0) return ddr_;
      if (address == 1) return ReadPort();
      break;
    default: break;
  }
  return machine_->GetRam().GetData()[address];
}

void C64_MemoryMap::WriteOther(uint16_t address, uint8_t value) {
  switch (write_kind_[address >> 12]) {
    case kIO: WriteIO(address, value); return;
    case kPortPage:
      if (address < 2) {
        WritePort(address, value);
        return;
      }
      break;
    default: break;
  }
  machine_->GetRam().GetData()[address] = value;
}

uint8_t C64_MemoryMap::ReadPort() {
  // Bit 4 is the cassette sense: low while the play button is down.
  const uint8_t sense = machine_->GetTape().IsPlaying() ? 0x00 : 0x10;
  const uint8_t levels = uint8_t((levels_ & ~0x10) | sense);
  return uint8_t((data_ & ddr_) | (~ddr_ & levels));
}

void C64_MemoryMap::WritePort(uint16_t address, uint8_t value) {
  if (address == 0) {
    ddr_ = value;
    const uint8_t m = value & 0xC8;
    levels_ = uint8_t((data_ & m) | (levels_ & ~m));
  } else {
    data_ = value;
    const uint8_t m = ddr_ & 0xC8;
    levels_ = uint8_t((value & m) | (levels_ & ~m));
    if (ddr_ & 0x20) machine_->GetTape().SetMotor((value & 0x20) ? 0 : 1);
  }
  UpdateBanks();
}

uint8_t C64_MemoryMap::ReadIO(uint16_t address) {
  const uint8_t* ram = machine_->GetRam().GetData();
  switch ((address >> 8) & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: return uint8_t(machine_->GetVic().ReadRegister(address & 0x3F));
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: return uint8_t(machine_->GetSid().ReadRegister(address & 0x1F));
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: return uint8_t(ram[address] | (machine_->GetVic().GetLastFetched() & 0xF0));
    case 0xC: return machine_->GetCIA1().ReadRegister(address & 0x0F);
    case 0xD: return machine_->GetCIA2().ReadRegister(address & 0x0F);
    default: return machine_->GetVic().GetLastFetched();
  }
}

void C64_MemoryMap::WriteIO(uint16_t address, uint8_t value) {
  uint8_t* ram = machine_->GetRam().GetData();
  switch ((address >> 8) & 0x0F) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: machine_->GetVic().WriteRegister(address & 0x3F, value); break;
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7: machine_->GetSid().WriteRegister(address & 0x1F, value); break;
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB:
      // Colour RAM is four bits wide: the upper half reads as noise.
      ram[address] = uint8_t((RandomDraw() & 0xF0) | (value & 0x0F));
      break;
    case 0xC: machine_->GetCIA1().WriteRegister(address & 0x0F, value); break;
    case 0xD: machine_->GetCIA2().WriteRegister(address & 0x0F, value); break;
    default: break;
  }
}

void C64_MemoryMap::Reset() {
  uint8_t* ram = machine_->GetRam().GetData();
  // The power-on pattern: 64-byte blocks of 0x00 and 0xFF alternating.
  for (uint32_t a = 0; a < 0x10000; ++a) ram[a] = (a & 0x40) ? 0xFF : 0x00;
  for (uint32_t a = 0x0400; a < 0x07E8; ++a) ram[a] = 0;
  for (uint32_t page = 0; page < 16; ++page) read_kind_[page] = write_kind_[page] = kRam;
  read_kind_[0] = write_kind_[0] = kPortPage;
  for (uint32_t a = 0xD800; a < 0xDC00; ++a) ram[a] = uint8_t(RandomDraw());
  levels_ = 0x1F;
  WritePort(0, 0x2F);
  WritePort(1, 0x1F);
}
