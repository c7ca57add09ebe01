// .z80 snapshots: version 1 files from a writer built on the published
// layout (checked against snapdump), plain and compressed; version 3 files
// made by snapconv from a 128 K .szx and a 48 K .sna, and the version 2 form
// of one; damaged files never write past 48 KB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "machines/zx/zx_ay8910.h"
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

TEST_F(ZxSnapshot, RegisterRKeepsItsBitSevenForLdAR) {
  Z80Header h;
  h.r = 0x45;
  h.flags = 0x01;  // R bit 7: R is C5
  std::vector<uint8_t> memory(0xC000, 0x00);
  memory[0x8000 - 0x4000] = 0xED;  // LD A,R
  memory[0x8001 - 0x4000] = 0x5F;
  ASSERT_TRUE(zx.LoadState(Write("r.z80", Snapshot(h, memory, false))));
  zx.cpu().Run(1);
  EXPECT_EQ(zx.core().regs.af.h, 0xC7) << "two refreshes past C5, bit 7 kept";
}

// A .szx snapshot of a 128 K machine, the input snapconv turns into a .z80:
// registers, the 7FFD and border bytes, the eight RAM banks and the AY.
struct Szx128 {
  uint16_t af = 0x1234, bc = 0x2345, de = 0x3456, hl = 0x4567, af2 = 0x5678, bc2 = 0x6789, de2 = 0x789A, hl2 = 0x89AB,
           ix = 0x9ABC, iy = 0xABCD, sp = 0xBFF0, pc = 0x8123;
  uint8_t i = 0x3F, r = 0xC5, im = 1, border = 5, port7ffd = 0x13, ay_selected = 7;
  std::vector<uint8_t> banks[8];
  uint8_t ay[16] = {};
};

std::vector<uint8_t> SzxBytes(const Szx128& s) {
  std::vector<uint8_t> out = {'Z', 'X', 'S', 'T', 1, 4, 2 /* 128 K */, 0};
  auto block = [&out](const char* id, const std::vector<uint8_t>& data) {
    out.insert(out.end(), id, id + 4);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(data.size() >> (8 * k)));
    out.insert(out.end(), data.begin(), data.end());
  };
  std::vector<uint8_t> regs;
  for (uint16_t w : {s.af, s.bc, s.de, s.hl, s.af2, s.bc2, s.de2, s.hl2, s.ix, s.iy, s.sp, s.pc})
    regs.insert(regs.end(), {uint8_t(w), uint8_t(w >> 8)});
  regs.insert(regs.end(), {s.i, s.r, 1, 1, s.im, 0, 0, 0, 0, 0, 0, 0, 0});
  block("Z80R", regs);
  block("SPCR", {s.border, s.port7ffd, 0, 0, 0, 0, 0, 0});
  for (uint8_t bank = 0; bank < 8; ++bank) {
    std::vector<uint8_t> page = {0, 0, bank};
    page.insert(page.end(), s.banks[bank].begin(), s.banks[bank].end());
    block("RAMP", page);
  }
  std::vector<uint8_t> ay = {0, s.ay_selected};
  ay.insert(ay.end(), s.ay, s.ay + 16);
  block("AY\0\0", ay);
  return out;
}

// Bank contents with stretches that compress and stretches that do not, and
// the ED bytes the compression has to escape.
std::vector<uint8_t> BankPattern(uint8_t bank) {
  std::vector<uint8_t> page(0x4000);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t((i * 13 + bank * 29) >> 2);
  std::fill_n(page.begin() + 0x2000, 0x800, uint8_t(0x40 + bank));
  page[0x3000] = 0xED;
  page[0x3001] = 0x00;
  page[0x3010] = 0xED;
  page[0x3011] = 0xED;
  page[0x3020] = 0xED;
  std::fill_n(page.begin() + 0x3021, 9, uint8_t(0x11));
  page[0x3FFF] = 0xED;
  return page;
}

// The version 2 form of a version 3 file: the first 23 bytes of its extra
// header, the 128 K hardware number of version 2 (3), and the same pages.
std::vector<uint8_t> AsVersionTwo(const std::vector<uint8_t>& v3) {
  const size_t extra = size_t(v3[30] | v3[31] << 8);
  std::vector<uint8_t> v2(v3.begin(), v3.begin() + 32 + 23);
  v2[30] = 23;
  v2[31] = 0;
  if (v2[34] == 4) v2[34] = 3;
  v2.insert(v2.end(), v3.begin() + 32 + long(extra), v3.end());
  return v2;
}

TEST_F(ZxSnapshot, VersionsTwoAndThreeOf128KFromSnapconv) {
  Szx128 s;
  for (uint8_t bank = 0; bank < 8; ++bank) s.banks[bank] = BankPattern(bank);
  // Values within each register's width: tone periods, noise, mixer, volumes, envelope.
  const uint8_t ay[14] = {0x21, 0x03, 0x45, 0x06, 0x89, 0x0A, 0x1C, 0x38, 0x0F, 0x10, 0x07, 0x34, 0x12, 0x0E};
  std::copy(ay, ay + 14, s.ay);
  Write("in.szx", SzxBytes(s));
  const struct {
    const char* name;
    const char* options;
    bool version2;
  } files[] = {{"v3.z80", "", false}, {"v3c.z80", "-c", false}, {"v3n.z80", "-n", false}, {"v2.z80", "-c", true}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string made = roms.File(std::string("made_") + f.name);
    ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_SNAPCONV) + " " + f.options + " " + roms.File("in.szx") + " " + made +
                             " >/dev/null 2>&1"),
              0);
    std::vector<uint8_t> file = zxtest::ReadBytes(made);
    ASSERT_GE(file.size(), 32u);
    ASSERT_EQ(file[6] | file[7] << 8, 0) << "a file of version 2 or later";
    if (f.version2) file = AsVersionTwo(file);
    TestZX m;
    ASSERT_TRUE(m.Build(roms));
    m.GetRam()[0x4000 * 6] = 0x77;
    ASSERT_TRUE(m.LoadState(Write(f.name, file)));
    for (uint32_t bank = 0; bank < 8; ++bank) {
      const uint8_t* ram = m.GetRam() + bank * 0x4000;
      ASSERT_TRUE(std::equal(s.banks[bank].begin(), s.banks[bank].end(), ram)) << "bank " << bank;
    }
    EXPECT_EQ(m.ula().GetRamBank(), 3) << "7FFD 0x13";
    EXPECT_EQ(m.ula().GetRomSelect(), 1);
    EXPECT_TRUE(m.ula().IsPagingAllowed());
    EXPECT_EQ(m.Peek(0x0000), 0xB1) << "ROM 1 at 0000";
    EXPECT_EQ(m.Peek(0xC000), s.banks[3][0]) << "bank 3 at C000";
    EXPECT_EQ(m.ula().GetBorderIndex(), 5);
    ZK_CPU* cpu = m.GetCPU();
    const struct {
      int reg;
      uint32_t value;
    } regs[] = {{Z80CPU_REG_AF_W, 0x1234}, {Z80CPU_REG_BC_W, 0x2345},  {Z80CPU_REG_DE_W, 0x3456},
                {Z80CPU_REG_HL_W, 0x4567}, {Z80CPU_REG_AF1_W, 0x5678}, {Z80CPU_REG_HL1_W, 0x89AB},
                {Z80CPU_REG_IX_W, 0x9ABC}, {Z80CPU_REG_IY_W, 0xABCD},  {Z80CPU_REG_SP_W, 0xBFF0},
                {Z80CPU_REG_PC_W, 0x8123}, {Z80CPU_REG_SH_W, 0x8123},  {Z80CPU_REG_I, 0x3F},
                {Z80CPU_REG_R, 0xC5},      {Z80CPU_REG_IM, 1},         {Z80CPU_REG_IFF1, 1}};
    for (const auto& r : regs) EXPECT_EQ(cpu->GetReg(r.reg), r.value) << "register " << r.reg;
    ZX_AY8910* psg = m.GetPSG();
    ASSERT_NE(psg, nullptr);
    for (uint32_t k = 0; k < 14; ++k) EXPECT_EQ(psg->GetRegisterValue(k), s.ay[k]) << "AY register " << k;
    EXPECT_EQ(psg->GetSelectedRegister(), 7);
  }
}

TEST_F(ZxSnapshot, A48KVersionThreeRunsIn48KMode) {
  // A 48K .sna (27-byte header, then 4000-FFFF) made into a version 3 file by snapconv.
  std::vector<uint8_t> sna(27, 0);
  sna[23] = 0x00;
  sna[24] = 0xFE;  // SP: the PC is popped from there
  std::vector<uint8_t> ram(0xC000);
  for (size_t i = 0; i < ram.size(); ++i) ram[i] = uint8_t(i / 0x4000 * 0x30 + (i & 0x0F));
  ram[0xFE00 - 0x4000] = 0x34;
  ram[0xFE01 - 0x4000] = 0x12;
  sna.insert(sna.end(), ram.begin(), ram.end());
  Write("in.sna", sna);
  ASSERT_EQ(kt::RunCommand(std::string(KOLVEN_SNAPCONV) + " " + roms.File("in.sna") + " " + roms.File("v3.z80") +
                           " >/dev/null 2>&1"),
            0);
  const std::vector<uint8_t> v3 = zxtest::ReadBytes(roms.File("v3.z80"));
  ASSERT_GE(v3.size(), 35u);
  ASSERT_EQ(v3[6] | v3[7] << 8, 0) << "version 2 or later";
  ASSERT_EQ(v3[34], 0) << "48 K hardware";
  ASSERT_TRUE(zx.LoadState(QEN_String(roms.File("v3.z80").c_str())));
  EXPECT_EQ(zx.core().regs.pc, 0x1234);
  EXPECT_EQ(zx.core().regs.sp, 0xFE02);
  static constexpr uint32_t kBanks[3] = {5, 2, 0};
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    for (uint32_t i = 0; i < 0x4000; i += 0x123) {
      const uint32_t at = k * 0x4000 + i;
      if (at == 0xFE00 - 0x4000 || at == 0xFE01 - 0x4000) continue;
      EXPECT_EQ(zx.GetRam()[kBanks[k] * 0x4000 + i], ram[at]);
      EXPECT_EQ(zx.Peek(uint16_t(0x4000 + at)), ram[at]);
    }
  }
  EXPECT_EQ(zx.Peek(0x0000), 0xB1) << "the 48 K BASIC ROM";
  EXPECT_FALSE(zx.ula().IsPagingAllowed()) << "7FFD locked as in 48 K mode";
  zx.cpu().Out(0x7FFD, 0x07);
  EXPECT_EQ(zx.ula().GetRamBank(), 0);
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
