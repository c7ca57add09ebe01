#include "machines/c64/c64_drive1541.h"

#include <cstring>

#include "foundation/core/engine_time.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/c64/c64.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_rom_pages.h"

C64_Drive1541::C64_Drive1541(C64* machine, const QEN_String& rom_file) : machine_(machine), via1_(this), via2_(this) {
  core_.ownerData = this;
  LoadRom(rom_file);
  core_.readCallback = &ReadCallback;
  core_.writeCallback = &WriteCallback;
  // RAM (2 KB, mirrored up to 0FFF) and ROM are read without a call; ROM
  // ignores writes, so only RAM pages take them directly.
  for (uint32_t page = 0; page < 0x10; ++page)
    core_.readPages[page] = core_.writePages[page] = memory_.data() + (page & 7) * 256;
  for (uint32_t page = kRomAddress >> 8; page < 256; ++page) core_.readPages[page] = memory_.data() + page * 256;
  tracks_.Clear();
  inserted_ = changing_ = false;
}

void C64_Drive1541::LoadRom(const QEN_String& rom_file) {
  File* file = FileSystemOpen("", rom_file.CStr());
  if (!file) {
    ZK_LogError(QEN_String("Can't open file: ") + rom_file);
    return;
  }
  // A longer image gives only its first 16 KB; a shorter one leaves zeros.
  file->ReadBytes(memory_.data() + kRomAddress, kRomBytes);
  FileSystemClose(file);
}

void C64_Drive1541::Reset() {
  std::memset(memory_.data(), 0, kRomAddress);
  via1_.Reset();
  via2_.Reset();
  core_.Reset();
  core_.PC = kResetPC;
  half_track_ = kStartHalfTrack;
  motor_ = led_ = changing_ = false;
  bit_position_ = 0;
  speed_zone_ = 0;
  if (ZK_CPU* cpu = machine_->GetCPU()) reset_time_ = cpu->GetTime();
}

// --- Memory map

uint8_t C64_Drive1541::ReadMemory(uint16_t address) {
  if (address >= kRomAddress) return memory_[address];
  if (address >= 0x1000) {
    if (address >= 0x1800 && address < 0x1C00) return via1_.Read(address & 0x0F);
    if (address >= 0x1C00 && address < 0x2000) return via2_.Read(address & 0x0F);
    return uint8_t(address >> 8);  // open bus
  }
  return memory_[address & 0x07FF];
}

void C64_Drive1541::WriteMemory(uint16_t address, uint8_t value) {
  if (address < 0x1000)
    memory_[address & 0x07FF] = value;
  else if (address >= 0x1800 && address < 0x1C00)
    via1_.Write(address & 0x0F, value);
  else if (address >= 0x1C00 && address < 0x2000)
    via2_.Write(address & 0x0F, value);
}

uint8_t C64_Drive1541::ReadCallback(void* owner, uint16_t address) {
  return static_cast<C64_Drive1541*>(owner)->ReadMemory(address);
}

void C64_Drive1541::WriteCallback(void* owner, uint16_t address, uint8_t value) {
  static_cast<C64_Drive1541*>(owner)->WriteMemory(address, value);
}

// --- The head

uint8_t C64_Drive1541::PeekByte() const {
  const uint32_t length = EntryLength();
  if (length == 0) return 0;
  const uint8_t* bits = tracks_.Entry(half_track_ - 1u);
  uint32_t p = bit_position_ % length;
  // On a byte boundary with the whole byte before the track's end: that byte.
  if ((p & 7) == 0 && p + 8 <= length) return bits[p >> 3];
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i) {
    value = uint8_t(value << 1 | (bits[p >> 3] >> (7 - (p & 7)) & 1));
    if (++p == length) p = 0;
  }
  return value;
}

void C64_Drive1541::AdvanceByte() {
  const uint32_t length = EntryLength();
  uint32_t p = bit_position_;
  if (p + 8 < length) {
    bit_position_ = uint16_t(p + 8);
    return;
  }
  for (int i = 0; i < 8; ++i)
    if (++p >= length) p = 0;
  bit_position_ = uint16_t(p);
}

uint8_t C64_Drive1541::NextByte() {
  const uint8_t byte = PeekByte();
  if ((via2_.GetRegister(C64_VIA6522::kPCR) & 0x0E) == 0x0E) {
    via2_.SetIRA(byte);
    core_.V = 1;
  }
  if (byte != 0xFF) {
    AdvanceByte();
    return byte;
  }
  // The rest of the sync goes by in one read. A track of nothing but sync
  // ends the skip after one revolution rather than spinning for ever.
  const uint32_t most = EntryLength() / 8 + 1;
  for (uint32_t i = 0; i < most && PeekByte() == 0xFF; ++i) AdvanceByte();
  return byte;
}

void C64_Drive1541::MoveHead(uint8_t half_track) {
  const uint32_t old_length = EntryLength();
  half_track_ = half_track;
  const uint32_t new_length = EntryLength();
  // The same fraction of the revolution, on a byte boundary.
  const double fraction = old_length ? double(bit_position_) / double(old_length) : 0.0;
  bit_position_ = uint16_t(uint32_t(double(new_length) * fraction) & 0xFFF8);
}

void C64_Drive1541::StepIn() {
  if (half_track_ < C64_DiskTracks::kEntries) MoveHead(uint8_t(half_track_ + 1));
}

void C64_Drive1541::StepOut() {
  if (half_track_ > 1) MoveHead(uint8_t(half_track_ - 1));
}

void C64_Drive1541::SetLed(bool on) {
  if (on == led_) return;
  led_ = on;
  machine_->SetLed(1, on);
}

// --- Disks

void C64_Drive1541::EjectDisk() {
  if (!inserted_) return;
  changing_ = true;
  USleep(kSwapMicros);
  tracks_.Clear();
  inserted_ = changing_ = false;
}

void C64_Drive1541::FinishInsert() {
  inserted_ = true;
  tracks_.SetWriteProtected(1);
}

void C64_Drive1541::InsertD64(const C64_D64Image& image) {
  EjectDisk();
  tracks_.BuildFromD64(image);
  FinishInsert();
}

void C64_Drive1541::InsertG64(C64_G64Image& image) {
  EjectDisk();
  tracks_.LoadG64(image);
  FinishInsert();
}

void C64_Drive1541::InsertNIB(const C64_NIBImage& image) {
  EjectDisk();
  tracks_.LoadNIB(image);
  FinishInsert();
}

void C64_Drive1541::RemoveDisk() { EjectDisk(); }
