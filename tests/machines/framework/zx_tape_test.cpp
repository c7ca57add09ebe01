#include "machines/framework/tape/zx_tape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/tape_signal.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/machines/framework/tape_line.h"
#include "tests/support/test_support.h"

namespace {

using fwtest::TapeLine;
using fwtest::TapeRun;

std::vector<TapeRun> PlayToHalt(ZX_Tape& tape) { return fwtest::PlayTapeToHalt(tape).runs; }

// A byte's bits from the most significant, each one pulse pair.
void AddByte(TapeLine& line, uint8_t value, int bits, uint32_t zero, uint32_t one) {
  for (int i = 0; i < bits; ++i) {
    uint32_t p = (value & (0x80 >> i)) ? one : zero;
    line.Pairs(1, p, p);
  }
}

class TapeMachine : public fwtest::TestMachine {
 public:
  void SetTapeLevel(uint8_t level) override { levels.push_back(level); }
  std::vector<uint8_t> levels;
};

std::string TapFile(const kt::TempDir& dir, const std::vector<std::vector<uint8_t>>& blocks) {
  std::string path = dir.File("t.tap");
  std::ofstream out(path, std::ios::binary);
  for (auto& b : blocks) {
    out.put(char(b.size() & 0xFF));
    out.put(char(b.size() >> 8));
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  return path;
}

TapeLine StandardBlock(const std::vector<uint8_t>& data, uint32_t pilot_pulses, int last_bits = 8) {
  TapeLine e;
  e.Pairs(pilot_pulses / 2, 2168, 2168).Pairs(1, 667, 735);
  for (size_t i = 0; i < data.size(); ++i) AddByte(e, data[i], i + 1 == data.size() ? last_bits : 8, 855, 1710);
  e.Low(1000 * 3500);
  return e;
}

TEST(ZxTape, TapBlocksPlayTheStandardSignal) {
  struct Case {
    std::vector<uint8_t> data;
    uint32_t pilot;
  } cases[] = {{{0x00, 0x03, 0xA5}, 8064}, {{0xFF, 0x5A}, 3220}, {{0x7F}, 8064}, {{0x80, 0x01}, 3220}};
  for (auto& c : cases) {
    kt::TempDir dir;
    TapeMachine machine;
    ZX_Tape tape(&machine);
    ASSERT_TRUE(tape.LoadTapeFile(QEN_String(TapFile(dir, {c.data}).c_str())));
    tape.Play();
    EXPECT_EQ(PlayToHalt(tape), StandardBlock(c.data, c.pilot).runs) << int(c.data[0]);
  }
}

TEST(ZxTape, EmptyTapBlockPlaysOnlyItsPauseAlsoAfterRewind) {
  kt::TempDir dir;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(TapFile(dir, {{}}).c_str())));
  for (int pass = 0; pass < 2; ++pass) {
    tape.Play();
    EXPECT_EQ(PlayToHalt(tape), TapeLine().Low(3500000).runs) << pass;
    tape.Rewind();
  }
}

TEST(ZxTape, LastByteBitsLimitTheFinalByte) {
  kt::TempDir dir;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  std::vector<uint8_t> data = {0xFF, 0x81, 0xF8};
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(TapFile(dir, {data}).c_str())));
  static_cast<FullBlock*>(tape.GetFirstBlock())->last_byte_bits_ = 5;
  tape.Rewind();
  tape.Play();
  EXPECT_EQ(PlayToHalt(tape), StandardBlock(data, 3220, 5).runs);
}

TEST(ZxTape, StandardDataLeavesOutFlagAndChecksum) {
  kt::TempDir dir;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(TapFile(dir, {{0xFF, 1, 2, 3, 0x99}}).c_str())));
  uint8_t buffer[8] = {};
  uint32_t length = 0;
  uint8_t flag = 0;
  ASSERT_TRUE(tape.GetFirstBlock()->GetStandardData(buffer, &length, &flag));
  EXPECT_EQ(flag, 0xFF);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), (std::vector<uint8_t>{1, 2, 3}));
  PauseBlock pause(&tape, 5);
  EXPECT_FALSE(pause.GetStandardData(buffer, &length, &flag));
  EXPECT_EQ(length, 0u);
}

// Every prefix of a two-block file loads; only the complete blocks are kept.
TEST(ZxTape, EveryPrefixOfATapFileLoadsItsCompleteBlocks) {
  kt::TempDir dir;
  std::vector<std::vector<uint8_t>> blocks = {{0x00, 1, 2, 3, 4}, {0xFF, 9, 8}};
  std::string full_path = TapFile(dir, blocks);
  std::string full = kt::ReadFileText(full_path);
  const size_t first_end = 2 + 5, second_end = first_end + 2 + 3;
  ASSERT_EQ(full.size(), second_end);
  for (size_t n = 0; n <= full.size(); ++n) {
    std::string path = dir.File("p" + std::to_string(n) + ".tap");
    std::ofstream(path, std::ios::binary).write(full.data(), std::streamsize(n));
    TapeMachine machine;
    ZX_Tape tape(&machine);
    ASSERT_TRUE(tape.LoadTapeFile(QEN_String(path.c_str()))) << n;
    int count = 0;
    for (ZX_TapeBlock* b = tape.GetFirstBlock(); b; b = b->ZX_TapeBlock::Next()) ++count;
    EXPECT_EQ(count, (n >= first_end) + (n >= second_end)) << n;
    EXPECT_EQ(tape.GetCurrentBlock(), tape.GetFirstBlock());
  }
}

TEST(ZxTape, StatedLengthBeyondTheFileIsDropped) {
  kt::TempDir dir;
  std::string path = dir.File("big.tap");
  std::ofstream(path, std::ios::binary).write("\x03\x00\xFF\x01\x02\xFF\xFF\x00\x01", 9);
  TapeMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(path.c_str())));
  ASSERT_NE(tape.GetFirstBlock(), nullptr);
  EXPECT_EQ(tape.GetFirstBlock()->ZX_TapeBlock::Next(), nullptr);
}

TEST(ZxTape, MissingFileFailsAndForgetsTheName) {
  kt::TempDir dir;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  EXPECT_FALSE(tape.LoadTapeFile(QEN_String(dir.File("none.tap").c_str())));
  EXPECT_EQ(tape.GetFirstBlock(), nullptr);
  EXPECT_TRUE(tape.GetFileName().IsEmpty());
}

TEST(ZxTape, OddToneDropsItsLastPulseAndSaysSoAtEachStart) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  testing::internal::CaptureStdout();
  tape.AppendBlock(new ToneBlock(&tape, 100, 5));
  std::vector<std::vector<TapeRun>> plays;
  for (int pass = 0; pass < 2; ++pass) {
    tape.Rewind();
    tape.Play();
    plays.push_back(PlayToHalt(tape));
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "odd number of pulses in Pure Tone Block\nodd number of pulses in Pure Tone Block\n");
  for (auto& runs : plays) EXPECT_EQ(runs, TapeLine().Pairs(2, 100, 100).runs);
}

TEST(ZxTape, LoopPlaysItsBodyTheStatedTimesAndLoneEndsPass) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  tape.AppendBlock(new EndLoopBlock(&tape));
  tape.AppendBlock(new LoopBlock(&tape, 3));
  tape.AppendBlock(new ToneBlock(&tape, 10, 2));
  tape.AppendBlock(new ToneBlock(&tape, 20, 2));
  tape.AppendBlock(new EndLoopBlock(&tape));
  tape.AppendBlock(new ToneBlock(&tape, 30, 2));
  tape.Rewind();
  tape.Play();
  TapeLine e;
  for (int i = 0; i < 3; ++i) e.Pairs(1, 10, 10).Pairs(1, 20, 20);
  e.Pairs(1, 30, 30);
  EXPECT_EQ(PlayToHalt(tape), e.runs);
}

// Loops do not nest: a loop start inside a loop ends the outer one (its body
// plays once) and the second end passes on.
TEST(ZxTape, LoopStartInsideALoopEndsTheOuterLoop) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  kt::LogCapture log;
  tape.AppendBlock(new LoopBlock(&tape, 2));
  tape.AppendBlock(new ToneBlock(&tape, 5, 2));
  tape.AppendBlock(new LoopBlock(&tape, 3));
  tape.AppendBlock(new ToneBlock(&tape, 10, 2));
  tape.AppendBlock(new EndLoopBlock(&tape));
  tape.AppendBlock(new ToneBlock(&tape, 20, 2));
  tape.AppendBlock(new EndLoopBlock(&tape));
  EXPECT_TRUE(log.Contains("loop start inside a loop"));
  TapeLine e;
  e.Pairs(1, 5, 5).Pairs(3, 10, 10).Pairs(1, 20, 20);
  for (int pass = 0; pass < 2; ++pass) {
    tape.Rewind();
    tape.Play();
    EXPECT_EQ(PlayToHalt(tape), e.runs) << pass;
  }
}

// A body that plays no time ends its loop after one pass, whatever the count,
// also when a silent block halts the tape inside it.
TEST(ZxTape, LoopWhoseBodyPlaysNothingEndsAtOnce) {
  struct Case {
    const char* what;
    std::vector<ZX_TapeBlock* (*)(ZX_Tape*)> body;
  } cases[] = {
      {"group", {[](ZX_Tape* t) -> ZX_TapeBlock* { return new GroupStartBlock(t); }}},
      {"text and group end",
       {[](ZX_Tape* t) -> ZX_TapeBlock* { return new TextBlock(t); },
        [](ZX_Tape* t) -> ZX_TapeBlock* { return new GroupEndBlock(t); }}},
      {"empty tone", {[](ZX_Tape* t) -> ZX_TapeBlock* { return new ToneBlock(t, 0, 100); }}},
      {"empty pulses", {[](ZX_Tape* t) -> ZX_TapeBlock* { return new ToneBlock(t, 7, 1); }}},
  };
  for (const auto& c : cases) {
    TapeMachine machine;
    ZX_Tape tape(&machine);
    testing::internal::CaptureStdout();
    tape.AppendBlock(new LoopBlock(&tape, 65535));
    for (auto make : c.body) tape.AppendBlock(make(&tape));
    tape.AppendBlock(new EndLoopBlock(&tape));
    tape.AppendBlock(new ToneBlock(&tape, 30, 2));
    tape.Rewind();
    tape.Play();
    EXPECT_EQ(PlayToHalt(tape), TapeLine().Pairs(1, 30, 30).runs) << c.what;
    testing::internal::GetCapturedStdout();
    // One pass of the body, not 65,535.
    EXPECT_LT(tape.GetStepCount(), 200u) << c.what;
  }
}

TEST(ZxTape, ZeroPauseHoldsUntilPlay) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  tape.AppendBlock(new ToneBlock(&tape, 10, 2));
  tape.AppendBlock(new PauseBlock(&tape, 0));
  tape.AppendBlock(new PauseBlock(&tape, 2));
  tape.AppendBlock(new ToneBlock(&tape, 30, 2));
  tape.Rewind();
  tape.Play();
  EXPECT_EQ(PlayToHalt(tape), TapeLine().Pairs(1, 10, 10).runs);
  EXPECT_TRUE(tape.IsPlaying());
  tape.Update(1000);  // held: nothing moves
  tape.Play();
  EXPECT_EQ(PlayToHalt(tape), TapeLine().Low(2 * 3500).Pairs(1, 30, 30).runs);
}

TEST(ZxTape, MotorLogsOnlyChangesAndHoldsOnlyWhilePlaying) {
  kt::LogCapture log;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  tape.AppendBlock(new ToneBlock(&tape, 10, 20));
  tape.Rewind();
  tape.SetMotor(1);
  EXPECT_TRUE(log.lines().empty());
  tape.SetMotor(0);
  EXPECT_TRUE(log.Contains("VERBOSE - TAPE::MOTOR 0"));
  EXPECT_TRUE(tape.IsHalted());
  tape.SetMotor(1);  // not playing: nothing starts
  EXPECT_TRUE(tape.IsHalted());
  tape.Play();
  EXPECT_FALSE(tape.IsHalted());
  tape.SetMotor(0);
  EXPECT_TRUE(tape.IsHalted());
  EXPECT_TRUE(tape.IsTimerQueued());
  tape.SetMotor(1);
  EXPECT_FALSE(tape.IsHalted());
  tape.Stop();
  EXPECT_FALSE(tape.IsPlaying());
  EXPECT_TRUE(tape.IsHalted());
  EXPECT_FALSE(tape.IsTimerQueued());
}

TEST(ZxTape, TimerPushesTheLevelAfterEachInstruction) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  tape.AppendBlock(new ToneBlock(&tape, 10, 4));
  tape.Rewind();
  machine.cpu().SetTime(600);
  tape.Play();
  EXPECT_TRUE(tape.IsTimerQueued());
  // The master clock runs 6 times the CPU's: 60 ticks are 10 cycles.
  const uint8_t expected[] = {0, 1, 0, 1};
  for (size_t i = 0; i < std::size(expected); ++i) {
    machine.cpu().SetTime(machine.cpu().GetTime() + 60);
    ZX_Tape::OnTimer(&tape, 0);
  }
  EXPECT_EQ(machine.levels, std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  EXPECT_TRUE(tape.IsTimerQueued());
  tape.Stop();
  size_t sent = machine.levels.size();
  ZX_Tape::OnTimer(&tape, 0);  // held: the machine keeps its last level
  EXPECT_EQ(machine.levels.size(), sent);
}

TEST(ZxTape, LiveSourceWithoutCaptureNeverStalls) {
  TapeMachine machine;
  ZX_Tape tape(&machine);
  tape.AttachSignal(new TapeSignal());
  tape.Play();
  for (int i = 0; i < 100; ++i) tape.Update(100);
  EXPECT_EQ(tape.GetLevel(), 0);
  EXPECT_FALSE(tape.IsHalted());
}

TEST(ZxTape, RunningCpuHandsOverTheLevelAfterEveryInstruction) {
  TapeMachine machine;
  machine.MapRam();  // zeroed RAM: NOPs
  ZX_Tape tape(&machine);
  // Pulses far longer than an instruction: the line is low for the first
  // pulse and then high.
  tape.AppendBlock(new ToneBlock(&tape, 100, 4));
  tape.Rewind();
  tape.Play();
  const uint32_t start = machine.cpu().GetTime();
  machine.cpu().Run(40);
  // The timer due after an instruction fires before the next one starts.
  ASSERT_EQ(machine.levels.size(), 39u);
  const uint32_t per_nop = (machine.cpu().GetTime() - start) / 40 / (machine.GetMasterClock() / machine.cpu_clock_);
  ASSERT_GT(per_nop, 0u);
  // Cycles of the first pulse pass before the line goes high.
  size_t first_high = 0;
  while (first_high < machine.levels.size() && !machine.levels[first_high]) ++first_high;
  EXPECT_GT(first_high, 0u);
  EXPECT_LT(first_high, machine.levels.size());
  EXPECT_NEAR(double(first_high * per_nop), 100.0, double(per_nop));
  tape.Stop();
  machine.cpu().Run(5);
  EXPECT_EQ(machine.levels.size(), 39u);
}

TEST(ZxTape, LoadWhilePlayingHoldsUntilPlayOrAMotorRestart) {
  kt::TempDir dir;
  TapeMachine machine;
  ZX_Tape tape(&machine);
  const std::string tap = TapFile(dir, {{0xFF, 0x01}});
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(tap.c_str())));
  tape.Play();
  ASSERT_FALSE(tape.IsHalted());
  // Loading again keeps the playing flag and the timer, and holds.
  ASSERT_TRUE(tape.LoadTapeFile(QEN_String(tap.c_str())));
  EXPECT_TRUE(tape.IsPlaying());
  EXPECT_TRUE(tape.IsHalted());
  EXPECT_TRUE(tape.IsTimerQueued());
  tape.Update(5000);
  EXPECT_EQ(tape.GetCurrentBlock(), tape.GetFirstBlock());
  EXPECT_EQ(tape.GetCurrentBlock()->GetLow() + tape.GetCurrentBlock()->GetHigh(), 0u);  // nothing advanced
  tape.SetMotor(0);
  tape.SetMotor(1);
  EXPECT_FALSE(tape.IsHalted());
  tape.Update(100);
  EXPECT_EQ(tape.GetLevel(), 0);
  EXPECT_EQ(tape.GetCurrentBlock()->GetLow(), 2168u - 100u);  // into the first pilot pulse
}

}  // namespace
