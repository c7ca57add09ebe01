// .z80 snapshots. Version 1: a 30-byte header of registers and the 48 KB of
// 4000-FFFF, plain or with ED ED run-length compression. Versions 2 and 3
// (PC = 0 in the first header, then an extra header of 23, 54 or 55 bytes):
// the real PC, the hardware, the last 7FFD and AY writes, then 16 KB pages,
// each with its own length and page number.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_ay8910.h"
#include "machines/zx/zx_ula.h"

namespace {

constexpr uint32_t kZ80HeaderSize = 30;
constexpr uint32_t kZ80MemorySize = 0xC000;
constexpr uint32_t kZ80PageSize = 0x4000;
// The longest extra header (version 3 with the 1FFD byte).
constexpr uint32_t kZ80ExtraMax = 55;
// A page stored without compression (version 3).
constexpr uint16_t kZ80RawPage = 0xFFFF;

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Sequential bytes of the file, or of the next `limit` of them; false at the end.
class Z80ByteSource {
 public:
  explicit Z80ByteSource(File* file) : file_(file) {}
  void Limit(uint32_t count) { left_ = count; }
  void Unlimited() { left_ = UINT32_MAX; }
  // Skips what is left of the limited stretch.
  void SkipRest() {
    uint8_t b;
    while (left_ != UINT32_MAX && left_ > 0 && Next(&b)) {
    }
  }
  bool Next(uint8_t* out) {
    if (left_ == 0) return false;
    if (at_ == filled_) {
      filled_ = file_->ReadBytes(buffer_, sizeof buffer_);
      at_ = 0;
      if (filled_ == 0) return false;
    }
    *out = buffer_[at_++];
    if (left_ != UINT32_MAX) --left_;
    return true;
  }

 private:
  File* file_;
  uint8_t buffer_[4096];
  uint32_t at_ = 0, filled_ = 0;
  uint32_t left_ = UINT32_MAX;
};

// Decodes until the memory is full, the end mark, or the source's end; a run
// that would pass the end of memory is cut there.
void DecodeZ80Memory(Z80ByteSource& in, bool compressed, uint8_t* memory, size_t size) {
  size_t at = 0;
  uint8_t b = 0;
  auto put = [&](uint8_t value) {
    if (at < size) memory[at++] = value;
  };
  while (at < size && in.Next(&b)) {
    if (!compressed || b != 0xED) {
      put(b);
      continue;
    }
    uint8_t second = 0;
    if (!in.Next(&second)) {
      put(0xED);
      break;
    }
    if (second != 0xED) {
      put(0xED);
      put(second);
      continue;
    }
    uint8_t count = 0, value = 0;
    if (!in.Next(&count) || count == 0) break;
    if (!in.Next(&value)) break;
    for (uint32_t i = 0; i < count; ++i) put(value);
  }
}

// The RAM bank (0-7) a page of a version 2 or 3 file fills, or -1 for a
// page this machine has no room for (ROMs of other interfaces).
int BankOfPage(uint8_t page, bool ram128) {
  if (ram128) return page >= 3 && page <= 10 ? page - 3 : -1;
  switch (page) {
    case 8: return 5;  // 4000-7FFF
    case 4: return 2;  // 8000-BFFF
    case 5: return 0;  // C000-FFFF
    default: return -1;
  }
}

// Whether the hardware byte of the extra header names a 128 K machine.
bool Is128Hardware(uint8_t hardware, uint16_t extra_length) {
  if (extra_length == 23) return hardware == 3 || hardware == 4;
  switch (hardware) {
    case 4:   // 128 K
    case 5:   // 128 K with Interface 1
    case 6:   // 128 K with the MGT interface
    case 7:   // +3
    case 8:   // +3
    case 9:   // Pentagon
    case 10:  // Scorpion
    case 12:  // +2
    case 13:  // +2A
      return true;
    default: return false;
  }
}

}  // namespace

bool ZX::LoadZ80(const QEN_String& file_name) {
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) {
    ZK_LogError("Z80 File Load Error");
    return false;
  }
  uint8_t header[kZ80HeaderSize + 2 + kZ80ExtraMax] = {};
  // Without a whole header there are no registers to restore.
  if (file->ReadBytes(header, kZ80HeaderSize) != kZ80HeaderSize) {
    FileSystemClose(file);
    ZK_LogError("Z80 File Load Error");
    return false;
  }
  if (header[12] == 255) header[12] = 1;
  const uint32_t got = file->ReadBytes(header + kZ80HeaderSize, 2 + kZ80ExtraMax);
  uint16_t pc = Word(header + 6);
  const uint16_t extra_length = got >= 2 ? Word(header + 30) : 0;
  const bool paged = pc == 0 && (extra_length == 23 || extra_length == 54 || extra_length == 55);
  const uint8_t* extra = header + kZ80HeaderSize + 2;
  if (paged && got < 2u + extra_length) {
    FileSystemClose(file);
    ZK_LogError("Z80 File Load Error");
    return false;
  }
  std::vector<uint8_t> banks(kRamSize, 0);
  bool bank_loaded[8] = {};
  const bool ram128 = paged && Is128Hardware(extra[2], extra_length);
  Z80ByteSource source(file);
  if (!paged) {
    // 4000-FFFF as one stretch: banks 5, 2 and 0 in address order.
    std::vector<uint8_t> memory(kZ80MemorySize, 0);
    file->SeekTo(kZ80HeaderSize);
    DecodeZ80Memory(source, (header[12] & 0x20) != 0, memory.data(), memory.size());
    static constexpr uint32_t kBanks[3] = {5, 2, 0};
    for (uint32_t i = 0; i < 3; ++i) {
      std::memcpy(banks.data() + kBanks[i] * kZ80PageSize, memory.data() + i * kZ80PageSize, kZ80PageSize);
      bank_loaded[kBanks[i]] = true;
    }
  } else {
    pc = Word(extra);
    file->SeekTo(kZ80HeaderSize + 2 + extra_length);
    for (;;) {
      uint8_t page_header[3];
      bool whole = true;
      for (uint8_t& b : page_header) whole = whole && source.Next(&b);
      if (!whole) break;
      const uint16_t length = Word(page_header);
      const int bank = BankOfPage(page_header[2], ram128);
      std::vector<uint8_t> page(kZ80PageSize, 0);
      source.Limit(length == kZ80RawPage ? kZ80PageSize : length);
      DecodeZ80Memory(source, length != kZ80RawPage, page.data(), page.size());
      source.SkipRest();
      source.Unlimited();
      if (bank >= 0) {
        std::memcpy(banks.data() + uint32_t(bank) * kZ80PageSize, page.data(), kZ80PageSize);
        bank_loaded[bank] = true;
      }
    }
  }
  FileSystemClose(file);

  CreateMachine(2);
  struct RegisterField {
    int reg;
    uint8_t offset;
    bool word;
  };
  static constexpr RegisterField kFields[] = {
      {Z80CPU_REG_AF_H, 0, false},  {Z80CPU_REG_AF_L, 1, false},   {Z80CPU_REG_BC_W, 2, true},
      {Z80CPU_REG_DE_W, 13, true},  {Z80CPU_REG_HL_W, 4, true},    {Z80CPU_REG_IX_W, 25, true},
      {Z80CPU_REG_IY_W, 23, true},  {Z80CPU_REG_PC_W, 6, true},    {Z80CPU_REG_SP_W, 8, true},
      {Z80CPU_REG_I, 10, false},    {Z80CPU_REG_AF1_H, 21, false}, {Z80CPU_REG_AF1_L, 22, false},
      {Z80CPU_REG_BC1_W, 15, true}, {Z80CPU_REG_DE1_W, 17, true},  {Z80CPU_REG_HL1_W, 19, true},
      {Z80CPU_REG_IFF1, 27, false}, {Z80CPU_REG_IFF2, 28, false},
  };
  const uint8_t r = uint8_t(header[11] | (header[12] & 1) << 7);
  for (const RegisterField& field : kFields) {
    if (field.reg == Z80CPU_REG_AF1_H) {
      // LD A,R takes bit 7 from the value LD R,A last wrote: both get the whole byte.
      cpu_->SetReg(Z80CPU_REG_R, r);
      cpu_->SetReg(Z80CPU_REG_R2, r);
    }
    if (field.reg == Z80CPU_REG_PC_W)
      cpu_->SetReg(field.reg, pc);
    else if (field.reg == Z80CPU_REG_IFF1 || field.reg == Z80CPU_REG_IFF2)
      cpu_->SetReg(field.reg, header[field.offset] ? 1 : 0);  // any value but 0 means enabled
    else
      cpu_->SetReg(field.reg, field.word ? Word(header + field.offset) : header[field.offset]);
  }
  cpu_->SetReg(Z80CPU_REG_IM, header[29] & 3u);
  cpu_->SetReg(Z80CPU_REG_SH_W, pc);
  if (ula_) ula_->SetBorder((header[12] >> 1) & 7);
  if (uint8_t* ram = GetRam()) {
    for (uint32_t bank = 0; bank < 8; ++bank)
      if (bank_loaded[bank]) std::memcpy(ram + bank * kZ80PageSize, banks.data() + bank * kZ80PageSize, kZ80PageSize);
  }
  if (paged && ula_) {
    // A 48 K snapshot runs as the 128 does in 48 K mode: the 48 K BASIC ROM,
    // bank 0 at C000 and the paging port locked.
    ula_->WriteIO(0x7FFD, ram128 ? extra[3] : 0x30);
    const bool ay_used = ram128 || (extra[5] & 0x04);
    if (ZX_AY8910* psg = GetPSG(); psg && ay_used) {
      for (uint32_t i = 0; i < 16; ++i) psg->SetRegister(i, extra[7 + i]);
      psg->SelectRegister(extra[6]);
    }
  }
  return true;
}
