#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/machines/framework/tape_line.h"
#include "tests/support/test_support.h"

namespace {

using Line = fwtest::TapeLine;

Line PlayAll(ZX_Tape& tape) {
  tape.Play();
  return fwtest::PlayTapeToHalt(tape);
}

// A TZX file written field by field from the format's tables; remembers where
// each block ends.
struct TzxWriter {
  std::string bytes = std::string("ZXTape!\x1A\x01\x14", 10);
  std::vector<size_t> ends;
  TzxWriter& B(uint32_t v) {
    bytes.push_back(char(v));
    return *this;
  }
  TzxWriter& W(uint32_t v) { return B(v).B(v >> 8); }
  TzxWriter& T(uint32_t v) { return W(v).B(v >> 16); }
  TzxWriter& D(uint32_t v) { return W(v).W(v >> 16); }
  TzxWriter& S(const std::string& s) {
    bytes += s;
    return *this;
  }
  TzxWriter& Data(const std::vector<uint8_t>& d) {
    for (uint8_t b : d) B(b);
    return *this;
  }
  TzxWriter& End() {
    ends.push_back(bytes.size());
    return *this;
  }
  std::string Save(const kt::TempDir& dir, const std::string& name, size_t n = std::string::npos) const {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(std::min(n, bytes.size())));
    return path;
  }
};

void StandardBytes(Line& line, const std::vector<uint8_t>& data, uint32_t zero, uint32_t one, int last_bits = 8) {
  for (size_t i = 0; i < data.size(); ++i)
    for (int b = 0; b < (i + 1 == data.size() ? last_bits : 8); ++b) {
      uint32_t p = (data[i] & (0x80 >> b)) ? one : zero;
      line.Pairs(1, p, p);
    }
}

// Every block kind once, with what it should play.
TzxWriter AllBlocks(Line& expect) {
  TzxWriter w;
  // 0x10: standard timings, own pause.
  w.B(0x10).W(500).W(2).Data({0xFF, 0x81}).End();
  expect.Pairs(3220 / 2, 2168, 2168).Pairs(1, 667, 735);
  StandardBytes(expect, {0xFF, 0x81}, 855, 1710);
  expect.Low(500 * 3500);
  // 0x11: own timings, 3 bytes with 5 bits in the last.
  w.B(0x11).W(100).W(30).W(40).W(50).W(60).W(6).B(5).W(1).T(3).Data({0xA5, 0x0F, 0xF0}).End();
  expect.Pairs(3, 100, 100).Pairs(1, 30, 40);
  StandardBytes(expect, {0xA5, 0x0F, 0xF0}, 50, 60, 5);
  expect.Low(3500);
  // 0x21 group start, 0x30 text, 0x32 info, 0x35 custom info, 0x22 group end: silent.
  w.B(0x21).B(3).S("grp").End();
  w.B(0x30).B(2).S("hi").End();
  w.B(0x32).W(3).Data({1, 2, 3}).End();
  w.B(0x35).S("0123456789ABCDEF").D(2).Data({7, 8}).End();
  w.B(0x22).End();
  // 0x12: odd tone, last pulse dropped.
  w.B(0x12).W(70).W(5).End();
  expect.Pairs(2, 70, 70);
  // 0x13: three pulses, the third dropped.
  w.B(0x13).B(3).W(11).W(12).W(13).End();
  expect.Pairs(1, 11, 12);
  // 0x14: pure data.
  w.B(0x14).W(20).W(25).B(3).W(2).T(2).Data({0x80, 0xE0}).End();
  StandardBytes(expect, {0x80, 0xE0}, 20, 25, 3);
  expect.Low(2 * 3500);
  // 0x24/0x25: a loop of 3 around a tone.
  w.B(0x24).W(3).End();
  w.B(0x12).W(90).W(2).End();
  w.B(0x25).End();
  expect.Pairs(3, 90, 90);
  // 0x15: one byte plays 8 samples whatever the used bits say.
  w.B(0x15).W(79).W(1).B(3).T(1).Data({0xA0}).End();
  const uint32_t s = 80;  // 79 T-states x 1.0227257
  expect.High(s).Low(s).High(s).Low(5 * s).Low(3500);
  // 0x2B and 0x5A: skipped by their stated size, silent.
  w.B(0x2B).D(1).B(1).End();
  w.B(0x5A).S("XTape!\x1A").B(1).B(20).End();
  // 0x4B: Kansas framing 0x54, pulses per bit 0x24.
  w.B(0x4B).D(12 + 1).W(4).W(30).W(30720).W(10).W(5).B(0x24).B(0x54).Data({0x01}).End();
  expect.Pairs(7680, 30, 30);
  expect.Pairs(1, 10, 10);                                   // leading 0
  expect.Pairs(2, 5, 5);                                     // bit 0 of 0x01 is 1
  for (int i = 0; i < 7; ++i) expect.Pairs(1, 10, 10);       // the other bits
  for (int i = 0; i < 2; ++i) expect.Pairs(2, 5, 5);         // two trailing 1 bits
  expect.Low(4 * 3500);
  // 0x20: a plain pause.
  w.B(0x20).W(3).End();
  expect.Low(3 * 3500);
  return w;
}

TEST(Tzx, EveryBlockKindPlaysItsSignal) {
  kt::TempDir dir;
  Line expect;
  TzxWriter w = AllBlocks(expect);
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  kt::LogCapture log;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(w.Save(dir, "all.tzx").c_str())));
  Line played = PlayAll(tape);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "odd number of pulses in Pure Tone Block\nOdd number of pulses in Pulses Block\n");
  EXPECT_EQ(played.runs, expect.runs);
  EXPECT_TRUE(log.Contains("ERROR -> TODO SignalLevel Block"));
  EXPECT_TRUE(log.Contains("ERROR -> TODO GLUE Block"));
}

// Each prefix past the header loads exactly when it ends on a block boundary.
TEST(Tzx, EveryPrefixLoadsOnlyWhenItEndsOnABlock) {
  kt::TempDir dir;
  Line unused;
  TzxWriter w = AllBlocks(unused);
  for (size_t n = 10; n <= w.bytes.size(); ++n) {
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    testing::internal::CaptureStdout();
    bool loaded = tape.LoadTapeFile(QEN_String(w.Save(dir, "p.tzx", n).c_str()));
    testing::internal::GetCapturedStdout();
    bool boundary = n == 10 || std::find(w.ends.begin(), w.ends.end(), n) != w.ends.end();
    EXPECT_EQ(loaded, boundary) << n;
    if (!loaded) {
      EXPECT_EQ(tape.GetCurrentBlock(), nullptr) << n;
      EXPECT_TRUE(tape.GetFileName().IsEmpty()) << n;
    }
  }
}

TEST(Tzx, OversizedAndShortLengthsAreRefused) {
  struct Case {
    const char* what;
    TzxWriter w;
  } cases[] = {
      {"0x10 word", TzxWriter().B(0x10).W(0).W(0xFFFF).Data({1})},
      {"0x11 triple", TzxWriter().B(0x11).W(1).W(1).W(1).W(1).W(1).W(1).B(8).W(0).T(0xFFFFFF).Data({1})},
      {"0x14 triple", TzxWriter().B(0x14).W(1).W(1).B(8).W(0).T(0xFFFFFF)},
      {"0x15 triple", TzxWriter().B(0x15).W(1).W(0).B(8).T(0xFFFFFF)},
      {"0x35 dword", TzxWriter().B(0x35).S("0123456789ABCDEF").D(0xFFFFFFFF)},
      {"0x32 word", TzxWriter().B(0x32).W(0xFFFF).Data({1, 2})},
      {"0x2B dword", TzxWriter().B(0x2B).D(0xFFFFFFFF).B(1)},
      {"0x4B dword", TzxWriter().B(0x4B).D(0xFFFFFFFF).W(0).W(0).W(0).W(0).W(0).B(0).B(0)},
      {"0x4B below 12", TzxWriter().B(0x4B).D(11).W(0).W(0).W(0).W(0).W(0).B(0)},
      {"0x13 count", TzxWriter().B(0x13).B(200).W(5)},
  };
  kt::TempDir dir;
  for (auto& c : cases) {
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    EXPECT_FALSE(tape.LoadTapeFile(QEN_String(c.w.Save(dir, "bad.tzx").c_str()))) << c.what;
  }
}

TEST(Tzx, UnknownBlockFailsTheLoadAndKeepsEarlierBlocks) {
  kt::TempDir dir;
  kt::LogCapture log;
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  TzxWriter w;
  w.B(0x20).W(5).B(0x7F).W(1);
  EXPECT_FALSE(tape.LoadTapeFile(QEN_String(w.Save(dir, "u.tzx").c_str())));
  EXPECT_TRUE(log.Contains("Error - Block unknown: 7F"));
  EXPECT_NE(tape.GetFirstBlock(), nullptr);
  EXPECT_EQ(tape.GetCurrentBlock(), nullptr);
}

TEST(Tzx, VersionTwoReadsAsTap) {
  kt::TempDir dir;
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  // As TAP: a block of length 0x585A ("ZX") that the file cannot hold, so no blocks.
  std::string path = dir.File("v2.tzx");
  std::ofstream(path, std::ios::binary).write("ZXTape!\x1A\x02\x00\x20\x05\x00", 13);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(path.c_str())));
  EXPECT_EQ(tape.GetFirstBlock(), nullptr);
}

TEST(Tzx, SavedChainReadsBackAndPlaysTheSame) {
  kt::TempDir dir;
  Line expect;
  TzxWriter w = AllBlocks(expect);
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(w.Save(dir, "a.tzx").c_str())));
  std::string copy = dir.File("copy.tzx");
  File* out = FileSystemCreate("", copy.c_str());
  ASSERT_NE(out, nullptr);
  out->WriteBytes("ZXTape!\x1A\x01\x14", 10);
  tape.GetFirstBlock()->Save(out);
  FileSystemClose(out);
  ZX_Tape again(&machine);
  ASSERT_TRUE(again.LoadTapeFile(QEN_String(copy.c_str())));
  Line played = PlayAll(again);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(played.runs, expect.runs);
}

// A million one-byte blocks, loops nested 200000 deep: loading, pairing the
// loops and saving must neither exhaust the stack nor walk the chain per block.
TEST(Tzx, LongChainsLoadSaveAndPlay) {
  const int kNested = 200000, kSilent = 600000;
  TzxWriter w;
  w.B(0x12).W(10).W(2);
  for (int i = 0; i < kNested; ++i) w.B(0x24).W(1);
  w.B(0x12).W(20).W(2);
  for (int i = 0; i < kNested; ++i) w.B(0x25);
  for (int i = 0; i < kSilent; ++i) w.B(0x22);
  w.B(0x12).W(30).W(2);
  Line expect;
  expect.Pairs(1, 10, 10).Pairs(1, 20, 20).Pairs(1, 30, 30);
  kt::TempDir dir;
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(w.Save(dir, "long.tzx").c_str())));
  std::string copy = dir.File("copy.tzx");
  File* out = FileSystemCreate("", copy.c_str());
  ASSERT_NE(out, nullptr);
  out->WriteBytes("ZXTape!\x1A\x01\x14", 10);
  tape.GetFirstBlock()->Save(out);
  FileSystemClose(out);
  EXPECT_EQ(PlayAll(tape).runs, expect.runs);
  ZX_Tape again(&machine);
  ASSERT_TRUE(again.LoadTapeFile(QEN_String(copy.c_str())));
  EXPECT_EQ(PlayAll(again).runs, expect.runs);
}

}  // namespace

namespace {

// Feeds a started tape the cycles of each pulse part, as the player's helper
// does, for at most `limit` calls; returns the calls made until it halted.
int PlayAtMost(ZX_Tape& tape, int limit) {
  int calls = 0;
  while (!tape.IsHalted() && calls < limit) {
    tape.Update(fwtest::NextPartCycles(tape));
    ++calls;
  }
  return calls;
}

// Loops do not nest in the format: files that nest them play within a
// bounded number of steps, on the Spectrum's tape (.tzx) and on the CPC's (.cdt).
TEST(Tzx, NestedLoopsPlayInBoundedSteps) {
  const std::string header("ZXTape!\x1A\x01\x14", 10);
  struct Case {
    const char* what;
    std::string body;
    uint64_t played;
    int max_calls;
    uint64_t max_steps;
  } cases[] = {
      {"three loops of 65,535 around a group",
       std::string("\x24\xFF\xFF\x24\xFF\xFF\x24\xFF\xFF\x21\x01\x78\x25\x25\x25"), 0, 1, 16},
      {"two loops of 4,096 around a group", std::string("\x24\x00\x10\x24\x00\x10\x21\x01\x78\x25\x25", 11), 0, 1, 16},
      // The inner loop plays its 4,096 passes of one pair of 1 T-state pulses.
      {"two loops of 4,096 around a tone", std::string("\x24\x00\x10\x24\x00\x10\x12\x01\x00\x02\x00\x25\x25", 13),
       8192, 3 * 4096 + 16, 3 * 4096 + 16},
  };
  kt::TempDir dir;
  for (const auto& c : cases) {
    const std::string file = header + c.body;
    for (bool cpc : {false, true}) {
      const std::string path = dir.File(cpc ? "loops.cdt" : "loops.tzx");
      std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
      fwtest::TestMachine machine;
      ZX_Tape zx(&machine);
      CPC_Tape cpc_tape(&machine);
      ZX_Tape& tape = cpc ? static_cast<ZX_Tape&>(cpc_tape) : zx;
      ASSERT_TRUE(tape.LoadTapeFile(QEN_String(path.c_str()))) << c.what;
      tape.Play();
      EXPECT_LE(PlayAtMost(tape, c.max_calls + 1), c.max_calls) << c.what << " cpc " << cpc;
      EXPECT_TRUE(tape.IsHalted()) << c.what << " cpc " << cpc;
      EXPECT_EQ(tape.GetCurrentBlock(), nullptr) << c.what << " cpc " << cpc;
      EXPECT_EQ(tape.GetPlayedCycles(), c.played) << c.what << " cpc " << cpc;
      EXPECT_LE(tape.GetStepCount(), c.max_steps) << c.what << " cpc " << cpc;
    }
  }
}

// Every block kind that plays time repeats in a loop: a loop of 2 around it
// plays what the block alone plays, twice.
TEST(Tzx, LoopRepeatsEveryBlockKindThatPlaysTime) {
  struct Case {
    const char* what;
    TzxWriter body;
  } cases[] = {
      {"0x10", TzxWriter().B(0x10).W(1).W(2).Data({0xFF, 0x81})},
      {"0x10 pause only", TzxWriter().B(0x10).W(2).W(0)},
      {"0x11", TzxWriter().B(0x11).W(100).W(30).W(40).W(50).W(60).W(6).B(5).W(0).T(1).Data({0xA5})},
      {"0x12", TzxWriter().B(0x12).W(70).W(4)},
      {"0x13", TzxWriter().B(0x13).B(3).W(0).W(12).W(13)},
      {"0x14", TzxWriter().B(0x14).W(20).W(25).B(3).W(0).T(1).Data({0xE0})},
      {"0x15", TzxWriter().B(0x15).W(79).W(0).B(8).T(1).Data({0xA0})},
      {"0x20", TzxWriter().B(0x20).W(1)},
      {"0x4B", TzxWriter().B(0x4B).D(12 + 1).W(0).W(30).W(8).W(10).W(5).B(0x24).B(0x54).Data({0x01})},
  };
  kt::TempDir dir;
  for (auto& c : cases) {
    fwtest::TestMachine machine;
    testing::internal::CaptureStdout();
    ZX_Tape once(&machine);
    ASSERT_TRUE(once.LoadTapeFile(QEN_String(c.body.Save(dir, "once.tzx").c_str()))) << c.what;
    const Line one = PlayAll(once);
    TzxWriter looped;
    looped.B(0x24).W(2).S(c.body.bytes.substr(10)).B(0x25);
    ZX_Tape twice(&machine);
    ASSERT_TRUE(twice.LoadTapeFile(QEN_String(looped.Save(dir, "twice.tzx").c_str()))) << c.what;
    const Line two = PlayAll(twice);
    testing::internal::GetCapturedStdout();
    Line expect = one;
    for (const auto& run : one.runs) expect.Add(run.level, run.cycles);
    ASSERT_FALSE(one.runs.empty()) << c.what;
    EXPECT_EQ(two.runs, expect.runs) << c.what;
  }
}

// Pulse pairs of no length take no time: one Update stops after a bounded
// number of them, and the tape plays on from there in later calls.
TEST(Tzx, EmptyPulsesAreBoundedPerUpdate) {
  struct Case {
    const char* what;
    TzxWriter w;
  } cases[] = {
      {"tone of 65,534 empty pulses", TzxWriter().B(0x12).W(0).W(65534)},
      {"turbo data with empty pulses",
       TzxWriter().B(0x11).W(0).W(0).W(0).W(0).W(0).W(64).B(8).W(0).T(4096).Data(std::vector<uint8_t>(4096, 0x5A))},
  };
  kt::TempDir dir;
  for (auto& c : cases) {
    c.w.B(0x12).W(10).W(2);
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    ASSERT_TRUE(tape.LoadTapeFile(QEN_String(c.w.Save(dir, "empty.tzx").c_str()))) << c.what;
    tape.Play();
    tape.Update(1);
    EXPECT_LE(tape.GetStepCount(), uint64_t(ZX_Tape::kIdleStepsPerUpdate) + 1) << c.what;
    EXPECT_FALSE(tape.IsHalted()) << c.what;
    EXPECT_EQ(tape.GetPlayedCycles(), 0u) << c.what;
    const Line played = fwtest::PlayTapeToHalt(tape);
    EXPECT_EQ(played.runs, Line().Pairs(1, 10, 10).runs) << c.what;
  }
}

TEST(Tzx, CpcTapeCountsPulsesInItsOwnCycles) {
  kt::TempDir dir;
  fwtest::TestMachine machine;
  CPC_Tape tape(&machine);
  TzxWriter w;
  w.B(0x12).W(2168).W(2).B(0x20).W(1).B(0x12).W(65535).W(2);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(w.Save(dir, "cpc.tzx").c_str())));
  Line expect;
  expect.Pairs(1, 2477, 2477).Low(3999).Pairs(1, 74896, 74896);
  EXPECT_EQ(PlayAll(tape).runs, expect.runs);
}

}  // namespace
