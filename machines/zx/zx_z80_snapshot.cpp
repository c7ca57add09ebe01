// .z80 snapshots of the first version: a 30-byte header of registers and the
// 48 KB of 4000-FFFF, plain or with ED ED run-length compression. Later
// versions are recognised by PC = 0 and their extra header length, and refused.
#include <cstring>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_rom_pages.h"
#include "machines/zx/zx.h"
#include "machines/zx/zx_ula.h"

namespace {

constexpr uint32_t kZ80HeaderSize = 30;
constexpr uint32_t kZ80MemorySize = 0xC000;

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Sequential bytes of the file; 0 ends the stream.
class Z80ByteSource {
 public:
  explicit Z80ByteSource(File* file) : file_(file) {}
  bool Next(uint8_t* out) {
    if (at_ == filled_) {
      filled_ = file_->ReadBytes(buffer_, sizeof buffer_);
      at_ = 0;
      if (filled_ == 0) return false;
    }
    *out = buffer_[at_++];
    return true;
  }

 private:
  File* file_;
  uint8_t buffer_[4096];
  uint32_t at_ = 0, filled_ = 0;
};

// Decodes until the 48 KB are full, the end mark, or the file's end; a run
// that would pass the end of memory is cut there.
void DecodeZ80Memory(Z80ByteSource& in, bool compressed, std::vector<uint8_t>& memory) {
  size_t at = 0;
  uint8_t b = 0;
  auto put = [&](uint8_t value) {
    if (at < memory.size()) memory[at++] = value;
  };
  while (at < memory.size() && in.Next(&b)) {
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

}  // namespace

bool ZX::LoadZ80(const QEN_String& file_name) {
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) {
    ZK_LogError("Z80 File Load Error");
    return false;
  }
  uint8_t header[kZ80HeaderSize + 57] = {};
  // Without a whole header there are no registers to restore.
  if (file->ReadBytes(header, kZ80HeaderSize) != kZ80HeaderSize) {
    FileSystemClose(file);
    ZK_LogError("Z80 File Load Error");
    return false;
  }
  if (header[12] == 255) header[12] = 1;
  const uint32_t extra = file->ReadBytes(header + kZ80HeaderSize, 57);
  const uint16_t pc = Word(header + 6);
  const uint16_t extra_length = extra >= 2 ? Word(header + 30) : 0;
  if (pc == 0 && (extra_length == 23 || extra_length == 54 || extra_length == 55)) {
    FileSystemClose(file);
    ZK_LogError("Z80 File version not supported");
    return false;
  }
  std::vector<uint8_t> memory(kZ80MemorySize, 0);
  file->SeekTo(kZ80HeaderSize);
  Z80ByteSource source(file);
  DecodeZ80Memory(source, (header[12] & 0x20) != 0, memory);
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
  for (const RegisterField& field : kFields) {
    if (field.reg == Z80CPU_REG_AF1_H) cpu_->SetReg(Z80CPU_REG_R, header[11] | uint32_t(header[12] & 1) << 7);
    cpu_->SetReg(field.reg, field.word ? Word(header + field.offset) : header[field.offset]);
  }
  cpu_->SetReg(Z80CPU_REG_IM, header[29] & 3u);
  cpu_->SetReg(Z80CPU_REG_SH_W, pc);
  if (ula_) ula_->SetBorder((header[12] >> 1) & 7);
  for (uint32_t i = 0; i < kZ80MemorySize; ++i) cpu_->WriteMem(uint16_t(0x4000 + i), memory[i]);
  return true;
}
