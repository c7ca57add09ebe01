// MSX CAS images: every record plays as framed 1200-baud bytes after a 2400 Hz
// pilot, long for a file's first record and short for the others.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "machines/framework/zk_rom_pages.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/machines/framework/tape_line.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kCasHead = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};

// The MSX tape line: 2400 Hz pulses of 729 T, 1200 Hz ones of 1458 T.
struct CasLine : fwtest::TapeLine {
  // 1200 baud: a 0 is one 1200 Hz cycle, a 1 two 2400 Hz cycles.
  void Bit(bool one) { one ? Pairs(2, 729, 729) : Pairs(1, 1458, 1458); }
  // One start bit, eight data bits from the least significant, two stop bits.
  void Record(uint32_t pilot_pairs, const Bytes& data, uint32_t pause_ms) {
    Pairs(pilot_pairs, 729, 729);
    for (uint8_t byte : data) {
      Bit(false);
      for (int i = 0; i < 8; ++i) Bit((byte >> i) & 1);
      Bit(true);
      Bit(true);
    }
    Low(uint64_t(pause_ms) * 3500);
  }
};

fwtest::TapeLine PlayCas(ZX_Tape& tape) {
  tape.Play();
  return fwtest::PlayTapeToHalt(tape);
}

// A CAS image: each record after a header, padded to the next 8-byte step as
// CAS files are.
struct CasImage {
  Bytes bytes;
  size_t base = 0;
  CasImage& Lead(size_t n) {
    bytes.assign(n, 0x1A);
    base = n;
    return *this;
  }
  CasImage& Record(const Bytes& body, bool pad = true) {
    bytes.insert(bytes.end(), kCasHead.begin(), kCasHead.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    while (pad && (bytes.size() - base) % 8) bytes.push_back(0);
    return *this;
  }
  CasImage& Raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  std::string Save(const kt::TempDir& dir, const std::string& name) const {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

Bytes FileHeader(uint8_t type, const std::string& name) {
  Bytes b(10, type);
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr uint32_t kLong = 16000, kShort = 4000;

TEST(CasTape, FilesPlayAsFramedBytesAfterLongAndShortPilots) {
  kt::TempDir dir;
  // A binary file of 3 program bytes, an ASCII file in two records (the
  // second holds the end mark, padded with it) and a BASIC file.
  const Bytes binary = {0x00, 0xC0, 0x02, 0xC0, 0x00, 0xC0, 0x3E, 0x41, 0xC9};
  Bytes text1(256, 'A'), text2 = {'1', '0', ' ', 'E', 'N', 'D', 0x0D, 0x0A, 0x1A};
  text2.resize(256, 0x1A);
  const Bytes basic = {0xFF, 0x0A, 0x80, 0x0A, 0x00, 0x91, 0x00, 0x00, 0x00};
  CasImage cas;
  // Leading 0x1A bytes put the grid of headers two bytes on.
  cas.Lead(2)
      .Record(FileHeader(0xD0, "PROG  "))
      .Record(binary)
      .Record(FileHeader(0xEA, "TEXT  "))
      .Record(text1)
      .Record(text2)
      .Record(FileHeader(0xD3, "BAS   "))
      .Record(basic, false);

  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  kt::LogCapture log;
  ASSERT_EQ(tape.LoadCAS(QEN_String(cas.Save(dir, "three.cas").c_str())), 0);
  EXPECT_FALSE(log.Contains("CAS :: NO HEADER FOUND!"));
  EXPECT_STREQ(tape.GetFileName().CStr(), dir.File("three.cas").c_str());

  CasLine expect;
  expect.Record(kLong, FileHeader(0xD0, "PROG  "), 0);
  expect.Record(kShort, binary, 1000);
  expect.Record(kLong, FileHeader(0xEA, "TEXT  "), 0);
  expect.Record(kShort, text1, 0);
  expect.Record(kShort, text2, 1000);
  expect.Record(kLong, FileHeader(0xD3, "BAS   "), 0);
  expect.Record(kShort, basic, 1000);
  EXPECT_EQ(PlayCas(tape).runs, expect.runs);
}

TEST(CasTape, BinaryRecordCarriesOnlyItsAddressesAndProgram) {
  kt::TempDir dir;
  // End - start + 1 = 2 program bytes; the record holds padding after them.
  const Bytes body = {0x00, 0x90, 0x01, 0x90, 0x00, 0x90, 0xAA, 0x55, 0x77, 0x77, 0x77};
  CasImage cas;
  cas.Record(FileHeader(0xD0, "B     ")).Record(body);
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_EQ(tape.LoadCAS(QEN_String(cas.Save(dir, "b.cas").c_str())), 0);
  CasLine expect;
  expect.Record(kLong, FileHeader(0xD0, "B     "), 0);
  expect.Record(kShort, Bytes(body.begin(), body.begin() + 8), 1000);
  EXPECT_EQ(PlayCas(tape).runs, expect.runs);
}

TEST(CasTape, BadImagesAreRefusedOrSkippedWithTheirLogLines) {
  struct Case {
    const char* what;
    CasImage image;
    int result;
    const char* log;
    size_t blocks;
  } cases[] = {
      {"binary end below start", CasImage().Record(FileHeader(0xD0, "X     ")).Record({0x00, 0x90, 0xFF, 0x8F, 0, 0}),
       1, "CAS :: File corrupt", 1},
      {"binary longer than the file",
       CasImage().Record(FileHeader(0xD0, "X     ")).Record({0x00, 0x00, 0xFF, 0xFF, 0, 0}), 1, "CAS :: File corrupt",
       1},
      {"binary addresses cut short", CasImage().Record(FileHeader(0xD0, "X     ")).Record({0x00, 0x90, 0x01}, false), 1,
       "CAS :: File corrupt", 1},
      {"type bytes cut short", CasImage().Record({0xD0, 0xD0, 0xD0}, false), 1, "CAS :: File corrupt", 0},
      {"no header at all", CasImage().Raw(Bytes(24, 0x55)), 0, "CAS :: NO HEADER FOUND!", 0},
      {"custom record", CasImage().Record(Concat(Bytes(10, 0x42), Bytes(6, 1))), 0, "CAS CUSTOM DATA!", 1},
      {"empty file", CasImage(), 0, nullptr, 0},
  };
  kt::TempDir dir;
  for (auto& c : cases) {
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    kt::LogCapture log;
    EXPECT_EQ(tape.LoadCAS(QEN_String(c.image.Save(dir, "bad.cas").c_str())), c.result) << c.what;
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.what;
    }
    size_t blocks = 0;
    for (ZX_TapeBlock* b = tape.GetFirstBlock(); b; b = b->Next()) ++blocks;
    EXPECT_EQ(blocks, c.blocks) << c.what;
    EXPECT_EQ(tape.GetFileName().IsEmpty(), c.result != 0) << c.what;
  }
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  EXPECT_EQ(tape.LoadCAS(QEN_String(dir.File("missing.cas").c_str())), 1);
}

TEST(CasTape, AnImageAboveTheImageLimitIsRefusedUnread) {
  kt::TempDir dir;
  // A valid start, then a hole up to one byte past the limit (the file is sparse).
  const std::string path = CasImage().Record(FileHeader(0xD3, "BIG   ")).Save(dir, "big.cas");
  std::filesystem::resize_file(path, uintmax_t(kZKMaxImageBytes) + 1);
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  kt::LogCapture log;
  EXPECT_EQ(tape.LoadCAS(QEN_String(path.c_str())), 1);
  EXPECT_TRUE(log.Contains("CAS :: File corrupt"));
  EXPECT_EQ(tape.GetFirstBlock(), nullptr);
  EXPECT_TRUE(tape.GetFileName().IsEmpty());
}

}  // namespace
