// .z80 snapshots: version 1 files from a writer built on the published
// layout (checked against snapdump), plain and compressed; version 3 files
// made by snapconv from a .sna and a hand-made version 2 header are refused;
// damaged files never write past 48 KB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "machines/zx/zx_ula.h"
#include "tests/machines/zx/zx_test_machine.h"

namespace {

using zxtest::Rom;
using zxtest::RomFolder;
using zxtest::TestZX;

struct Z80Header {
  uint8_t a = 0x12, f = 0x34;
  uint16_t bc = 0x5678, hl = 0x9ABC, pc = 0x8000, sp = 0xFF00;
  uint8_t i = 0x3F, r = 0x05, flags = 0x0E;
  uint16_t de = 0x1357, bc2 = 0x2468, de2 = 0x369C, hl2 = 0x48AD;
  uint8_t a2 = 0x9A, f2 = 0xBC;
  uint16_t iy = 0x5C3A, ix = 0x7F01;
  uint8_t iff1 = 1, iff2 = 1, im = 1;
};

void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

std::vector<uint8_t> HeaderBytes(const Z80Header& h) {
  std::vector<uint8_t> out(30, 0);
  out[0] = h.a;
  out[1] = h.f;
  PutWord(out, 2, h.bc);
  PutWord(out, 4, h.hl);
  PutWord(out, 6, h.pc);
  PutWord(out, 8, h.sp);
  out[10] = h.i;
  out[11] = h.r;
  out[12] = h.flags;
  PutWord(out, 13, h.de);
  PutWord(out, 15, h.bc2);
  PutWord(out, 17, h.de2);
  PutWord(out, 19, h.hl2);
  out[21] = h.a2;
  out[22] = h.f2;
  PutWord(out, 23, h.iy);
  PutWord(out, 25, h.ix);
  out[27] = h.iff1;
  out[28] = h.iff2;
  out[29] = h.im;
  return out;
}

// The version 1 compression: runs of five or more (two or more of ED) as
// ED ED n b; a single ED takes the byte after it along as it is; the data
// ends with 00 ED ED 00.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& memory) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < memory.size()) {
    const uint8_t b = memory[i];
    size_t run = 1;
    while (i + run < memory.size() && memory[i + run] == b && run < 255) ++run;
    if (run >= 5 || (b == 0xED && run >= 2)) {
      out.insert(out.end(), {0xED, 0xED, uint8_t(run), b});
      i += run;
    } else if (b == 0xED) {
      out.push_back(0xED);
      ++i;
      if (i < memory.size()) out.push_back(memory[i++]);
    } else {
      out.push_back(b);
      ++i;
    }
  }
  out.insert(out.end(), {0x00, 0xED, 0xED, 0x00});
  return out;
}

std::vector<uint8_t> Snapshot(Z80Header header, const std::vector<uint8_t>& memory, bool compressed) {
  header.flags = uint8_t(compressed ? header.flags | 0x20 : header.flags & ~0x20);
  std::vector<uint8_t> file = HeaderBytes(header);
  const std::vector<uint8_t> data = compressed ? Compress(memory) : memory;
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// 48 KB with runs, lone and doubled EDs, and a varying tail.
std::vector<uint8_t> TestMemory() {
  std::vector<uint8_t> memory(0xC000);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t((i * 7) >> 3);
  std::fill_n(memory.begin() + 0x100, 300, 0xAA);
  memory[0x400] = 0xED;
  memory[0x401] = 0x00;
  memory[0x500] = 0xED;
  memory[0x501] = 0xED;
  memory[0x600] = 0xED;
  std::fill_n(memory.begin() + 0x601, 7, 0x11);  // a run right behind a lone ED
  memory[0xBFFF] = 0xED;
  return memory;
}

std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

class ZxSnapshot : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zx.Build(roms)); }
  QEN_String Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    zxtest::WriteBytes(roms.File(name), bytes);
    return QEN_String(roms.File(name).c_str());
  }
  std::vector<uint8_t> Memory() {
    std::vector<uint8_t> memory(0xC000);
    for (uint32_t i = 0; i < memory.size(); ++i) memory[i] = zx.cpu().ReadMem(uint16_t(0x4000 + i));
    return memory;
  }

  RomFolder roms{Rom({}, 0xA0), Rom({}, 0xB1)};
  TestZX zx;
};

TEST_F(ZxSnapshot, WriterMatchesSnapdumpPlainAndCompressed) {
  const std::vector<uint8_t> memory = TestMemory();
  Write("plain.z80", Snapshot(Z80Header{}, memory, false));
  Write("packed.z80", Snapshot(Z80Header{}, memory, true));
  const std::string plain = Output(std::string(KOLVEN_SNAPDUMP) + " " + roms.File("plain.z80") + " 2>&1");
  const std::string packed = Output(std::string(KOLVEN_SNAPDUMP) + " " + roms.File("packed.z80") + " 2>&1");
  for (const char* line : {"PC:  0x8000", "SP:  0xFF00", "AF:  0x1234", "AF': 0x9ABC", "IX:  0x7F01", "IY:  0x5C3A",
                           "DE': 0x369C", "I:   0x3F", "IM:     1", "IFF1:   1"}) {
    EXPECT_NE(plain.find(line), std::string::npos) << line << "\n" << plain;
  }
  // The same pages either way: the compression round-trips in snapdump.
  const auto pages = [](const std::string& dump) { return dump.substr(dump.find("RAM PAGES")); };
  ASSERT_NE(plain.find("RAM PAGES"), std::string::npos);
  ASSERT_NE(packed.find("RAM PAGES"), std::string::npos);
  EXPECT_EQ(pages(plain).substr(0, 200), pages(packed).substr(0, 200));
}

TEST_F(ZxSnapshot, VersionOneRestoresRegistersBorderAndMemory) {
  const std::vector<uint8_t> memory = TestMemory();
  for (bool compressed : {false, true}) {
    TestZX m;
    ASSERT_TRUE(m.Build(roms));
    m.cpu().Out(0x7FFD, 0x13);
    m.GetRam()[0x4000 * 7] = 0x77;
    ASSERT_TRUE(m.LoadState(Write(compressed ? "a.Z80" : "b.z80", Snapshot(Z80Header{}, memory, compressed))));
    for (uint32_t i = 0; i < memory.size(); ++i) {
      ASSERT_EQ(m.cpu().ReadMem(uint16_t(0x4000 + i)), memory[i]) << std::hex << (0x4000 + i) << " " << compressed;
    }
    EXPECT_EQ(m.GetRam()[0x4000 * 7], 0x00) << "the machine was rebuilt";
    EXPECT_EQ(m.Peek(0x0000), 0xA0) << "paging at its reset state";
    EXPECT_EQ(m.GetRam()[0x14000], memory[0]) << "4000 is bank 5";
    EXPECT_EQ(m.GetRam()[0x8000], memory[0x4000]) << "8000 is bank 2";
    EXPECT_EQ(m.GetRam()[0x0000], memory[0x8000]) << "C000 is bank 0";
    ZK_CPU* cpu = m.GetCPU();
    const struct {
      int reg;
      uint32_t value;
    } regs[] = {{Z80CPU_REG_AF_W, 0x1234},  {Z80CPU_REG_BC_W, 0x5678},  {Z80CPU_REG_DE_W, 0x1357},
                {Z80CPU_REG_HL_W, 0x9ABC},  {Z80CPU_REG_IX_W, 0x7F01},  {Z80CPU_REG_IY_W, 0x5C3A},
                {Z80CPU_REG_PC_W, 0x8000},  {Z80CPU_REG_SP_W, 0xFF00},  {Z80CPU_REG_I, 0x3F},
                {Z80CPU_REG_R, 0x05},       {Z80CPU_REG_AF1_W, 0x9ABC}, {Z80CPU_REG_BC1_W, 0x2468},
                {Z80CPU_REG_DE1_W, 0x369C}, {Z80CPU_REG_HL1_W, 0x48AD}, {Z80CPU_REG_IFF1, 1},
                {Z80CPU_REG_IFF2, 1},       {Z80CPU_REG_IM, 1},         {Z80CPU_REG_SH_W, 0x8000}};
    for (const auto& r : regs) EXPECT_EQ(cpu->GetReg(r.reg), r.value) << "register " << r.reg;
    EXPECT_EQ(m.ula().GetBorderIndex(), 7) << "flags 0x0E";
  }
}

TEST_F(ZxSnapshot, FlagsByteTwoFiftyFiveReadsAsOne) {
  Z80Header h;
  h.flags = 0xFF;
  h.r = 0x7F;
  std::vector<uint8_t> file = HeaderBytes(h);  // 255 would mean compressed: it is plain data here
  std::vector<uint8_t> memory(0xC000, 0xED);
  file.insert(file.end(), memory.begin(), memory.end());
  ASSERT_TRUE(zx.LoadState(Write("ff.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0x4000), 0xED);
  EXPECT_EQ(zx.cpu().ReadMem(0xFFFF), 0xED);
  EXPECT_EQ(zx.GetCPU()->GetReg(Z80CPU_REG_R), 0xFFu) << "bit 7 from the flags";
  EXPECT_EQ(zx.ula().GetBorderIndex(), 0);
}

TEST_F(ZxSnapshot, CompressedSequences) {
  Z80Header h;
  h.flags = 0x20;
  std::vector<uint8_t> file = HeaderBytes(h);
  file.insert(file.end(), {0x01, 0xED, 0xED, 0x05, 0xAA, 0xED, 0x00, 0x17, 0xED, 0xED, 0x00, 0x99, 0x99});
  ASSERT_TRUE(zx.LoadState(Write("seq.z80", file)));
  const std::vector<uint8_t> expected = {0x01, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xED, 0x00, 0x17, 0x00, 0x00};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(zx.cpu().ReadMem(uint16_t(0x4000 + i)), expected[i]) << i;
}

TEST_F(ZxSnapshot, VersionOneWhoseDataStartsLikeAnExtraHeaderLength) {
  std::vector<uint8_t> memory(0xC000, 0x42);
  memory[0] = 0x17;
  memory[1] = 0x00;
  ASSERT_TRUE(zx.LoadState(Write("v1.z80", Snapshot(Z80Header{}, memory, false))));
  EXPECT_EQ(zx.cpu().ReadMem(0x4000), 0x17);
  EXPECT_EQ(zx.cpu().ReadMem(0x4002), 0x42);
  // PC 0 with any other word there is version 1 too.
  Z80Header h;
  h.pc = 0;
  memory[0] = 0x18;
  ASSERT_TRUE(zx.LoadState(Write("pc0.z80", Snapshot(h, memory, false))));
  EXPECT_EQ(zx.cpu().ReadMem(0x4000), 0x18);
}

TEST_F(ZxSnapshot, LaterVersionsAreRefusedAndTheMachineIsUnchanged) {
  // A 48K .sna (27-byte header, then 4000-FFFF) made into a version 3 file by snapconv.
  std::vector<uint8_t> sna(27, 0);
  sna[23] = 0x00;
  sna[24] = 0xFE;  // SP: the PC is popped from there
  std::vector<uint8_t> ram(0xC000, 0x5A);
  ram[0xFE00 - 0x4000] = 0x34;
  ram[0xFE01 - 0x4000] = 0x12;
  sna.insert(sna.end(), ram.begin(), ram.end());
  Write("in.sna", sna);
  ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_SNAPCONV) + " " + roms.File("in.sna") + " " + roms.File("v3.z80") +
                           " >/dev/null 2>&1"),
            0);
  const std::vector<uint8_t> v3 = zxtest::ReadBytes(roms.File("v3.z80"));
  ASSERT_GE(v3.size(), 32u);
  ASSERT_EQ(v3[6] | v3[7] << 8, 0) << "version 2 or later";
  ASSERT_TRUE((v3[30] | v3[31] << 8) == 54 || (v3[30] | v3[31] << 8) == 55);

  std::vector<uint8_t> v2 = HeaderBytes(Z80Header{});
  PutWord(v2, 6, 0);
  v2.insert(v2.end(), {23, 0});
  v2.resize(30 + 2 + 23 + 100, 0);

  for (const char* name : {"v3.z80", "v2.z80"}) {
    if (std::string(name) == "v2.z80") Write(name, v2);
    zx.Poke(0x8000, 0x66);
    zx.core().regs.pc = 0x4321;
    ZX_ULA* ula = zx.GetULA();
    kt::LogCapture log;
    EXPECT_FALSE(zx.LoadState(QEN_String(roms.File(name).c_str()))) << name;
    EXPECT_TRUE(log.Contains("ERROR :: Z80 File version not supported")) << name;
    EXPECT_EQ(zx.GetULA(), ula) << "not rebuilt";
    EXPECT_EQ(zx.Peek(0x8000), 0x66);
    EXPECT_EQ(zx.core().regs.pc, 0x4321);
  }
}

TEST_F(ZxSnapshot, DamagedFilesStopAtTheirEndOrAtFortyEightKilobytes) {
  // Missing file: the log line, false, nothing changed.
  zx.Poke(0x8000, 0x66);
  {
    kt::LogCapture log;
    EXPECT_FALSE(zx.LoadState(QEN_String(roms.File("none.z80").c_str())));
    EXPECT_TRUE(log.Contains("ERROR :: Z80 File Load Error"));
  }
  // A header cut short has no registers to give.
  EXPECT_FALSE(zx.LoadState(Write("short.z80", std::vector<uint8_t>(29, 1))));
  EXPECT_EQ(zx.Peek(0x8000), 0x66);

  // Data that ends early: what is there is loaded, the rest is zero.
  std::vector<uint8_t> file = HeaderBytes(Z80Header{});
  file.insert(file.end(), 100, 0x3C);
  ASSERT_TRUE(zx.LoadState(Write("cut.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0x4063), 0x3C);
  EXPECT_EQ(zx.cpu().ReadMem(0x4064), 0x00);

  // Compressed runs past the end of memory are cut there; a lone ED at the
  // end of the file is kept.
  Z80Header h;
  h.flags = 0x20;
  file = HeaderBytes(h);
  for (int i = 0; i < 200; ++i) file.insert(file.end(), {0xED, 0xED, 0xFF, uint8_t(i)});
  ASSERT_TRUE(zx.LoadState(Write("long.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0xFFFF), uint8_t(0xC000 / 255));
  file = HeaderBytes(h);
  file.insert(file.end(), {0x07, 0xED});
  ASSERT_TRUE(zx.LoadState(Write("ed.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0x4000), 0x07);
  EXPECT_EQ(zx.cpu().ReadMem(0x4001), 0xED);
  // A run cut inside its count or value.
  file = HeaderBytes(h);
  file.insert(file.end(), {0x07, 0xED, 0xED, 0x09});
  ASSERT_TRUE(zx.LoadState(Write("run.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0x4001), 0x00);
  // Plain data longer than 48 KB: the rest of the file is ignored.
  file = HeaderBytes(Z80Header{});
  file.insert(file.end(), 0xC000 + 5000, 0x21);
  ASSERT_TRUE(zx.LoadState(Write("big.z80", file)));
  EXPECT_EQ(zx.cpu().ReadMem(0xFFFF), 0x21);
}

}  // namespace
