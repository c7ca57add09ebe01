// Z80 programs assembled with pasmo call the DOS entry at 0005h on an MSX
// with the tunnel's folder as drive H:. No DOS is loaded: 0005h jumps to a
// stand-in that marks C0FFh and answers A = 42h, HL = 0001h, so a call that
// goes on is seen as such. The programs store what each call returned in RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "machines/msx/storage/msx_tunnel.h"
#include "tests/machines/msx/msx_test_machine.h"
#include "tests/machines/msx/msx_tunnel_fixtures.h"

namespace {

constexpr const char* kHead = R"(
        org 0
        jp start
        org 5
        jp bdos
        org 10h
bdos:   ld a, 1
        ld (0C0FFh), a
        ld hl, 0001h
        ld a, 42h
        ret
start:  ld sp, 0F000h
        ld de, 0D000h
        ld c, 1Ah           ; DMA to D000h
        call 5
        ld e, 7
        ld c, 0Eh           ; drive H:
        call 5
        xor a
        ld (0C0FFh), a
)";

// Stores A, HL, DE, BC and F from the address on.
std::string Save(uint16_t at) {
  char text[256];
  std::snprintf(text, sizeof(text),
                "        ld (%05Xh), a\n        ld (%05Xh), hl\n        ld (%05Xh), de\n        ld (%05Xh), bc\n"
                "        push af\n        pop hl\n        ld (%05Xh), hl\n",
                at, at + 2, at + 4, at + 6, at + 8);
  return text;
}

// Copies count bytes from one address to another.
std::string Copy(uint16_t from, uint16_t to, uint16_t count) {
  char text[160];
  std::snprintf(text, sizeof(text), "        ld hl, %05Xh\n        ld de, %05Xh\n        ld bc, %u\n        ldir\n", from,
                to, count);
  return text;
}

struct Regs {
  uint8_t a, f;
  uint16_t hl, de, bc;
  bool z() const { return f & 0x40; }
};

class TunnelProgram : public ::testing::Test {
 protected:
  tunneltest::HostFolder host;
  msxtest::TestMSX m;
  MSX_ZKTunnel* tunnel = nullptr;

  void SetUp() override {
    ASSERT_NE(m.AddConfiguredMapper("RAM", 3, 0, 0, "", 128, ""), nullptr);
    m.memory().RefreshAll();
    m.Reset();
    tunnel = static_cast<MSX_ZKTunnel*>(ZK_AddDevice(&m, "ZKTunnel", "", ("7," + host.root).c_str()));
    ASSERT_NE(tunnel, nullptr);
    m.SelectSlots(0xFF);
  }

  void Run(const std::string& body, const std::string& data = "") {
    RunSource(std::string(kHead) + body + "        halt\n" + data);
  }

  void RunSource(const std::string& source) {
    const std::vector<uint8_t> code = msxtest::Assemble(source);
    ASSERT_FALSE(code.empty());
    ASSERT_LE(code.size(), 0x10000u);
    for (size_t i = 0; i < code.size(); ++i) m.Poke(uint16_t(i), code[i]);
    m.cpu().GetCore().regs.halted = 0;
    m.RunUntilHalt(0, 1000000);
    ASSERT_TRUE(m.cpu().GetCore().regs.halted);
  }

  uint16_t Word(uint16_t at) { return uint16_t(m.Peek(at) | (m.Peek(uint16_t(at + 1)) << 8)); }
  uint32_t Long(uint16_t at) { return Word(at) | (uint32_t(Word(uint16_t(at + 2))) << 16); }
  Regs At(uint16_t at) { return {m.Peek(at), m.Peek(uint16_t(at + 8)), Word(at + 2), Word(at + 4), Word(at + 6)}; }
  std::string Text(uint16_t at, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += char(m.Peek(uint16_t(at + i)));
    return out;
  }
  std::string CString(uint16_t at) {
    std::string out;
    for (char c; (c = char(m.Peek(uint16_t(at + out.size())))) != 0 && out.size() < 256;) out += c;
    return out;
  }
  bool PassedOn() { return m.Peek(0xC0FF) == 1; }
};

TEST_F(TunnelProgram, CallsGoOnOrGetTheTunnelDrivesAdded) {
  const struct {
    const char* what;
    const char* setup;
    bool passed;
    uint8_t a;
    uint16_t hl;
    uint8_t address4;
  } cases[] = {
      {"function 0Bh is below the tunnel's range", "ld c, 0Bh", true, 0x42, 0x0001, 0},
      {"select disk H: counts one more drive", "ld e, 7\n ld c, 0Eh", true, 2, 0x0002, 7},
      {"select disk B: is no tunnel drive", "ld e, 1\n ld c, 0Eh", true, 2, 0x0002, 0},
      {"login vector shows drive H:", "ld c, 18h", true, 0x42, 0x0081, 0},
      {"unknown function", "ld c, 77h", true, 0x42, 0x0001, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.Poke(0x0004, 0);
    Run(std::string("        xor a\n        ld (4), a\n        ") + c.setup + "\n        call 5\n" + Save(0xC000));
    EXPECT_EQ(PassedOn(), c.passed);
    EXPECT_EQ(At(0xC000).a, c.a);
    EXPECT_EQ(At(0xC000).hl, c.hl);
    EXPECT_EQ(m.Peek(0x0004), c.address4);
  }
}

TEST_F(TunnelProgram, SearchesByFcbWriteDirectoryRecords) {
  std::string body = "        ld de, fcb\n        ld c, 11h\n        call 5\n" + Save(0xC000) + Copy(0xD000, 0xC100, 33);
  body += "        ld de, fcb\n        ld c, 12h\n        call 5\n" + Save(0xC010) + Copy(0xD000, 0xC140, 33);
  body += "        ld de, fcb\n        ld c, 12h\n        call 5\n" + Save(0xC020);
  Run(body, "fcb:    db 8, \"????????TXT\"\n        ds 25\n");
  uint16_t time = 0, date = 0;
  tunneltest::HostStamp(host.root, "ABCDEFGH.TXT", &time, &date);

  EXPECT_EQ(At(0xC000).a, 0);
  EXPECT_EQ(At(0xC000).hl & 0xFF, 0);
  EXPECT_EQ(m.Peek(0xC100), 0);
  EXPECT_EQ(Text(0xC101, 11), "ABCDEFGHTXT");
  EXPECT_EQ(m.Peek(0xC100 + 12), 0x20) << "a plain file is archived";
  EXPECT_EQ(Word(0xC100 + 23), time);
  EXPECT_EQ(Word(0xC100 + 25), date);
  EXPECT_EQ(Long(0xC100 + 29), 10u);
  EXPECT_EQ(At(0xC010).a, 0);
  EXPECT_EQ(Text(0xC141, 11), "ABCDEF~1TXT");
  EXPECT_EQ(Long(0xC140 + 29), 20u);
  EXPECT_EQ(At(0xC020).a, 0xFF) << "no third match";
  EXPECT_FALSE(PassedOn());
}

TEST_F(TunnelProgram, OpensReadsAndClosesByFcb) {
  std::string body = "        ld de, fcb\n        ld c, 0Fh\n        call 5\n" + Save(0xC000) + Copy(0x8000, 0xC100, 37);
  body += R"(
        ld hl, 1
        ld (fcb + 14), hl   ; record size 1
        ld hl, 0D000h
        ld (hl), 0EEh
        ld de, 0D001h
        ld bc, 99
        ldir
        ld de, fcb
        ld hl, 100
        ld c, 27h
        call 5
)" + Save(0xC010) + Copy(0x8000, 0xC140, 37);
  body += "        ld de, fcb\n        ld hl, 100\n        ld c, 27h\n        call 5\n" + Save(0xC020);
  body += "        ld de, fcb\n        ld c, 10h\n        call 5\n" + Save(0xC030);
  Run(body, "        org 8000h\nfcb:    db 8, \"DATA    BIN\"\n        ds 25\n");
  uint16_t time = 0, date = 0;
  tunneltest::HostStamp(host.root, "DATA.BIN", &time, &date);

  EXPECT_EQ(At(0xC000).a, 0);
  EXPECT_EQ(m.Peek(0xC100), 8) << "drive counted from 1";
  EXPECT_EQ(m.Peek(0xC100 + 14), 0x80);
  EXPECT_EQ(Long(0xC100 + 16), 50u);
  EXPECT_EQ(Word(0xC100 + 20), date);
  EXPECT_EQ(Word(0xC100 + 22), time);
  EXPECT_EQ(m.Peek(0xC100 + 24), 0) << "the first open-file slot";

  EXPECT_EQ(At(0xC010).a, 0);
  EXPECT_EQ(At(0xC010).hl, 50) << "records read";
  const std::vector<uint8_t> content = msxtest::FileContent(50);
  for (uint16_t i = 0; i < 100; ++i)
    ASSERT_EQ(m.Peek(uint16_t(0xD000 + i)), i < 50 ? content[i] : 0) << "DMA byte " << i;
  EXPECT_EQ(Long(0xC140 + 33), 50u) << "the random record moved on";

  EXPECT_EQ(At(0xC020).a, 1) << "at the end nothing is read";
  EXPECT_EQ(At(0xC020).hl, 0);
  EXPECT_EQ(At(0xC030).a, 0);
  EXPECT_EQ(tunnel->GetOpenFile(0), nullptr);
  EXPECT_FALSE(PassedOn());
}

TEST_F(TunnelProgram, FindsEntriesIntoFileInfoBlocks) {
  std::string body = "        ld de, all\n        ld ix, 0C200h\n        ld b, 0\n        ld c, 40h\n        call 5\n";
  for (int i = 0; i < 6; ++i) {
    body += Save(uint16_t(0xC000 + 16 * i)) + Copy(0xC200, uint16_t(0xC300 + 64 * i), 64);
    body += "        ld ix, 0C200h\n        ld c, 41h\n        call 5\n";
  }
  body += "        ld a, (0C0FFh)\n        ld (0C0F8h), a\n        xor a\n        ld (0C0FFh), a\n";
  body += "        ld de, all\n        ld ix, 0C600h\n        ld b, 8\n        ld c, 40h\n        call 5\n" + Save(0xC0A0);
  body += "        ld de, games\n        ld ix, 0C640h\n        ld b, 0\n        ld c, 40h\n        call 5\n" +
          Save(0xC0B0);
  Run(body, "all:    db \"*.*\", 0\ngames:  db \"\\\\GAMES\\\\\", 0\n");

  const char* names[] = {"ABCDEFGH.TXT", "ABCDEFGHI.TX", "DATA.BIN", "GAMES", "IMAGE.DSK"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    const uint16_t block = uint16_t(0xC300 + 64 * i);
    EXPECT_EQ(At(uint16_t(0xC000 + 16 * i)).a, 0);
    EXPECT_TRUE(At(uint16_t(0xC000 + 16 * i)).z());
    EXPECT_EQ(m.Peek(block), 0xFF);
    EXPECT_EQ(CString(block + 1), names[i]);
    EXPECT_EQ(m.Peek(block + 25), 8);
  }
  EXPECT_EQ(m.Peek(0xC300 + 3 * 64 + 14), 0x10) << "GAMES is a directory";
  EXPECT_EQ(Long(0xC300 + 2 * 64 + 21), 50u);
  uint16_t time = 0, date = 0;
  tunneltest::HostStamp(host.root, "DATA.BIN", &time, &date);
  EXPECT_EQ(Word(0xC300 + 2 * 64 + 15), time);
  EXPECT_EQ(Word(0xC300 + 2 * 64 + 17), date);
  const Regs end = At(0xC050);
  EXPECT_EQ(end.a, 0xD7);
  EXPECT_EQ(end.bc >> 8, 0xD7);
  EXPECT_FALSE(end.z());
  EXPECT_EQ(m.Peek(0xC0F8), 1) << "find next after the end goes on";

  EXPECT_EQ(m.Peek(0xC600), 0xFF);
  EXPECT_EQ(Text(0xC601, 12), std::string("KRUVA      ") + '\0');
  EXPECT_EQ(m.Peek(0xC600 + 14), 8);
  EXPECT_EQ(m.Peek(0xC600 + 25), 8);
  EXPECT_EQ(At(0xC0B0).a, 0) << "a path starting with '\\' lists the current directory";
  EXPECT_EQ(CString(0xC641), "ABCDEFGH.TXT");
  EXPECT_FALSE(PassedOn());
}

TEST_F(TunnelProgram, HandlesCountFromOneHundred) {
  const struct {
    const char* code;
    uint8_t a;
    uint16_t hl;
  } steps[] = {
      {"ld de, data\n ld a, 1\n ld c, 43h", 0, 0xFFFF},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0D000h\n ld hl, 20\n ld c, 48h", 0, 20},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0FFFFh\n ld hl, 0FFF6h\n ld a, 2\n ld c, 4Ah", 0, 40},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0D100h\n ld hl, 100\n ld c, 48h", 0, 10},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0D100h\n ld hl, 100\n ld c, 48h", 0xC7, 0},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0D000h\n ld hl, 5\n ld c, 49h", 0, 0},
      {"ld a, (0C0F0h)\n ld b, a\n ld c, 45h", 0, 0xFFFF},
      {"ld a, (0C0F0h)\n ld b, a\n ld c, 45h", 0xC3, 0xFFFF},
      {"ld a, (0C0F0h)\n ld b, a\n ld de, 0D000h\n ld hl, 5\n ld c, 48h", 0xC3, 5},
      {"ld de, nofile\n ld c, 43h", 0xD9, 0xFFFF},
      {"ld de, escape\n ld c, 43h", 0xD9, 0xFFFF},
      {"ld de, link\n ld c, 43h", 0xD9, 0xFFFF},
      {"ld de, game\n ld c, 43h", 0, 0xFFFF},
  };
  std::string body;
  for (size_t i = 0; i < std::size(steps); ++i) {
    body += std::string("        ld hl, 0FFFFh\n        ") + steps[i].code + "\n        call 5\n" +
            Save(uint16_t(0xC000 + 16 * i));
    if (i == 0) body += "        ld a, b\n        ld (0C0F0h), a\n";
  }
  Run(body,
      "data:   db \"DATA.BIN\", 0\nnofile: db \"NOFILE.TXT\", 0\nescape: db \"\\\\..\\\\secret.txt\", 0\n"
      "link:   db \"LINK.TXT\", 0\ngame:   db \"H:\\\\GAMES\\\\GAME.BIN\", 0\n");
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].code);
    const Regs r = At(uint16_t(0xC000 + 16 * i));
    EXPECT_EQ(r.a, steps[i].a);
    EXPECT_EQ(r.z(), steps[i].a == 0);
    if (steps[i].a) {
      EXPECT_EQ(r.bc >> 8, steps[i].a);
    }
    if (steps[i].hl != 0xFFFF) {
      EXPECT_EQ(r.hl, steps[i].hl);
    }
  }
  EXPECT_EQ(At(0xC000).bc >> 8, 100) << "the first handle";
  EXPECT_EQ(At(0xC020).de, 0);
  EXPECT_EQ(At(0xC0C0).bc >> 8, 100) << "the closed slot is taken again";
  const std::vector<uint8_t> content = msxtest::FileContent(50);
  for (uint16_t i = 0; i < 20; ++i) ASSERT_EQ(m.Peek(uint16_t(0xD000 + i)), content[i]);
  for (uint16_t i = 0; i < 10; ++i) ASSERT_EQ(m.Peek(uint16_t(0xD100 + i)), content[40 + i]);
  EXPECT_EQ(fwtest::ReadBytes(host.root + "/DATA.BIN"), content) << "folder drives stay read-only";
  EXPECT_FALSE(PassedOn());
}

TEST_F(TunnelProgram, DriveQueriesAnswerOnlyForTunnelDrives) {
  const struct {
    const char* code;
    bool passed;
    uint8_t a;
    uint16_t bc, de, hl;
  } cases[] = {
      {"ld e, 7\n ld c, 1Bh", false, 64, 512, 256, 100},
      {"ld e, 1\n ld c, 1Bh", true, 0x42, 0xFF1B, 0xFF01, 0x0001},
      {"ld e, 7\n ld c, 31h", false, 0, 0xFF31, 0xFF07, 0xFFFF},
      {"ld e, 2\n ld c, 31h", true, 0x42, 0xFF31, 0xFF02, 0x0001},
      {"ld b, 9\n ld c, 65h", false, 0, 0x0065, 0xFFFF, 0xFFFF},
      {"ld c, 73h", true, 0x42, 0xFF73, 0xFFFF, 0x0001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Run(std::string("        ld bc, 0FFFFh\n        ld de, 0FFFFh\n        ld hl, 0FFFFh\n        ") + c.code +
        "\n        call 5\n" + Save(0xC000));
    const Regs r = At(0xC000);
    EXPECT_EQ(PassedOn(), c.passed);
    EXPECT_EQ(r.a, c.a);
    EXPECT_EQ(r.bc, c.bc);
    EXPECT_EQ(r.de, c.de);
    EXPECT_EQ(r.hl, c.hl);
  }
}

TEST_F(TunnelProgram, FileSizeSetsTheRandomRecordAndGoesOn) {
  Run("        ld de, fcb\n        ld c, 23h\n        call 5\n" + Save(0xC000) +
          "        ld de, none\n        ld c, 23h\n        call 5\n",
      "fcb:    db 8, \"DATA    BIN\"\n        ds 25\nnone:   db 8, \"NONE    BIN\"\n        ds 25\n");
  EXPECT_TRUE(PassedOn());
  uint16_t fcb = 0;
  for (uint16_t at = 0x0040; at < 0x0400 && !fcb; ++at)
    if (Text(at, 12) == std::string("\x08") + "DATA    BIN") fcb = at;
  ASSERT_NE(fcb, 0);
  EXPECT_EQ(m.Peek(uint16_t(fcb + 33)), 1) << "50 bytes make one 128-byte record";
  EXPECT_EQ(m.Peek(uint16_t(fcb + 34)), 0);
  EXPECT_EQ(m.Peek(uint16_t(fcb + 37 + 33)), 0) << "a missing file leaves its FCB";
}

TEST_F(TunnelProgram, HandlesBelowOneHundredGoOn) {
  Run("        ld b, 5\n        ld de, 0D000h\n        ld hl, 5\n        ld c, 48h\n        call 5\n" + Save(0xC000));
  EXPECT_TRUE(PassedOn());
  EXPECT_EQ(At(0xC000).a, 0x42);
}

TEST_F(TunnelProgram, ChangesDirectoriesAndShowsThePrompt) {
  std::string body = "        ld de, games\n        ld c, 5Ah\n        call 5\n" + Save(0xC000);
  body += "        ld b, 0\n        ld de, 0C100h\n        ld c, 59h\n        call 5\n" + Save(0xC010);
  body += "        ld hl, prompt\n        ld de, 0C140h\n        ld c, 6Bh\n        call 5\n" + Save(0xC020);
  body += "        ld de, nope\n        ld c, 5Ah\n        call 5\n" + Save(0xC030);
  body += "        ld de, up2\n        ld c, 5Ah\n        call 5\n" + Save(0xC040);
  body += "        ld b, 8\n        ld de, 0C180h\n        ld c, 59h\n        call 5\n";
  body += "        ld de, up\n        ld c, 5Ah\n        call 5\n";
  body += "        ld de, linkdir\n        ld c, 5Ah\n        call 5\n" + Save(0xC050);
  body += "        ld b, 0\n        ld de, 0C1C0h\n        ld c, 59h\n        call 5\n";
  body += "        xor a\n        ld (0C0FFh), a\n";
  body += "        ld hl, path\n        ld de, 0C200h\n        ld c, 6Bh\n        call 5\n" + Save(0xC060);
  Run(body,
      "games:  db \"GAMES\", 0\nprompt: db \"PROMPT\", 0\nnope:   db \"NOPE\", 0\nup2:    db \"..\\\\..\", 0\n"
      "up:     db \"..\", 0\nlinkdir: db \"LINKDIR\", 0\npath:   db \"PATH\", 0\n");
  EXPECT_EQ(At(0xC000).a, 0);
  EXPECT_EQ(CString(0xC100), "GAMES");
  EXPECT_EQ(At(0xC020).a, 0);
  EXPECT_EQ(CString(0xC140), "H:\\GAMES>");
  EXPECT_EQ(At(0xC030).a, 0xD6) << "a missing directory";
  EXPECT_EQ(At(0xC040).a, 0xD6) << "above the root";
  EXPECT_EQ(CString(0xC180), "GAMES") << "failed changes keep the directory";
  EXPECT_EQ(At(0xC050).a, 0xD6) << "a link pointing out of the root";
  EXPECT_EQ(CString(0xC1C0), "");
  EXPECT_TRUE(PassedOn()) << "other environment items go on";
  EXPECT_EQ(At(0xC060).a, 0x42);
}

TEST_F(TunnelProgram, MapsADiskImageAsADrive) {
  std::string body = "        ld hl, image\n        ld a, 1\n        ld b, 3\n        ld c, 7Ch\n        call 5\n" + Save(0xC000);
  body += "        ld de, file\n        ld c, 43h\n        call 5\n" + Save(0xC010);
  body += "        ld a, b\n        ld (0C0F0h), a\n";
  body += "        ld de, 0D000h\n        ld hl, 100\n        ld c, 48h\n        call 5\n" + Save(0xC020);
  body += "        ld a, (0C0F0h)\n        ld b, a\n        ld de, 0FFFFh\n        ld hl, 0FFF6h\n        ld a, 2\n"
          "        ld c, 4Ah\n        call 5\n" + Save(0xC030);
  body += "        ld a, (0C0F0h)\n        ld b, a\n        ld de, 0D000h\n        ld hl, 5\n        ld c, 49h\n"
          "        call 5\n" + Save(0xC040);
  body += "        ld c, 18h\n        call 5\n" + Save(0xC050);
  body += "        xor a\n        ld (0C0FFh), a\n";
  body += "        ld hl, escape\n        ld a, 2\n        ld b, 3\n        ld c, 7Ch\n        call 5\n";
  Run(body, "image:  db \"IMAGE.DSK\", 0\nfile:   db \"B:FILE.BIN\", 0\nescape: db \"\\\\..\\\\secret.txt\", 0\n");
  EXPECT_EQ(At(0xC000).a, 0);
  ASSERT_NE(tunnel->FindDrive(1), nullptr);
  EXPECT_EQ(tunnel->FindDrive(1)->GetKind(), MSX_TunnelDrive::kImage);
  EXPECT_EQ(At(0xC010).a, 0);
  EXPECT_EQ(At(0xC010).bc >> 8, 100) << "the image file holds no handle slot";
  EXPECT_EQ(At(0xC020).hl, 100);
  const std::vector<uint8_t> content = msxtest::FileContent(tunneltest::kImageFileSize);
  for (uint16_t i = 0; i < 100; ++i) ASSERT_EQ(m.Peek(uint16_t(0xD000 + i)), content[i]);
  EXPECT_EQ(At(0xC030).hl, tunneltest::kImageFileSize - 10);
  EXPECT_EQ(At(0xC040).hl, 0) << "image drives write nothing";
  EXPECT_EQ(At(0xC050).hl, 0x0083) << "drives B: and H: join A:";
  EXPECT_TRUE(PassedOn()) << "a failed map goes on";
  EXPECT_EQ(tunnel->FindDrive(2), nullptr);
  EXPECT_EQ(tunnel->GetDrives().size(), 2u);
}

// A program whose page 0 shows another segment still has its data read where
// the DOS keeps it: the segments saved at F37Dh, else 3, 2, 1, 0.
TEST_F(TunnelProgram, FunctionsSeeTheDosSegments) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "segments saved at F37Dh" : "default segments");
    std::string source = R"(
        org 0
        jp start
        org 5
        jp stand
        org 10h
stand:  ld a, 1
        ld (0C0FFh), a
        ret
        org 100h
data:   db "DATA.BIN", 0
        org 4000h
start:  ld sp, 0F000h
        xor a
        ld (0C0FFh), a
        ld e, 7
        ld c, 0Eh
        call 5
)";
    if (save) source += "        ld c, 0Ch\n        call 0F37Dh\n";
    source += R"(
        ld a, 4
        out (0FCh), a
        ld de, data
        ld a, 1
        ld c, 43h
        call 5
        ld (0C000h), a
        ld a, b
        ld (0C001h), a
        halt
        org 0F37Dh
        ret
)";
    RunSource(source);
    EXPECT_EQ(m.Peek(0xC000), 0) << "the path was read from segment 3";
    EXPECT_EQ(m.Peek(0xC001), 100);
    EXPECT_EQ(m.memory().GetMapperRegister(0), 4) << "the program's segment is back";
    EXPECT_EQ(m.memory().GetMapperRegister(1), 2);
    tunnel->GetOpenFile(0)->GetDrive()->CloseFile(0);
  }
}

}  // namespace
