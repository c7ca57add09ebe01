// The datasette: C64 TAP files written here, played cycle by cycle; pulse
// lengths and levels, CIA 1's FLAG at every pulse end, the end of the data,
// bad files, and the machine's datasette keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_dac.h"
#include "machines/framework/zk_rom_pages.h"
#include "tests/machines/c64/c64_test_machine.h"

namespace {

using c64test::Built;

std::vector<uint8_t> TapFile(uint32_t version, const std::vector<uint8_t>& pulses, int64_t declared = -1) {
  std::vector<uint8_t> file = {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W'};
  for (int i = 0; i < 4; ++i) file.push_back(uint8_t(version >> (8 * i)));
  const uint32_t size = declared < 0 ? uint32_t(pulses.size()) : uint32_t(declared);
  for (int i = 0; i < 4; ++i) file.push_back(uint8_t(size >> (8 * i)));
  file.insert(file.end(), pulses.begin(), pulses.end());
  return file;
}

class TapeBench : public ::testing::Test {
 protected:
  void SetUp() override {
    C64_CIA::SetHostClock(&c64test::FixedHostTime);
    machine_ = std::make_unique<C64>();
  }
  void TearDown() override { C64_CIA::SetHostClock(nullptr); }

  bool Load(const std::vector<uint8_t>& bytes, const std::string& name = "t.tap") {
    c64test::WriteBytes(dir_.File(name), bytes);
    return tape().Load(QEN_String(dir_.File(name).c_str()));
  }
  C64_Tape& tape() { return machine_->GetTape(); }
  C64_TAP_Block* block() { return dynamic_cast<C64_TAP_Block*>(tape().GetCurrentBlock()); }

  // Cycles until the next FLAG; the level at every cycle goes into levels.
  uint32_t CyclesToFlag(std::vector<uint8_t>* levels = nullptr, uint32_t limit = 100000) {
    C64_CIA1& cia = machine_->GetCIA1();
    for (uint32_t n = 1; n <= limit; ++n) {
      tape().Update(1);
      if (levels) levels->push_back(tape().GetLevel());
      if (cia.GetInterruptData() & 0x10) {
        cia.ReadRegister(13);
        return n;
      }
      if (tape().IsHalted()) return 0;
    }
    return 0;
  }

  kt::TempDir dir_;
  std::unique_ptr<C64> machine_;
};

TEST_F(TapeBench, PulseLengthsByVersion) {
  const struct {
    uint32_t version;
    std::vector<uint8_t> data;
    std::vector<uint32_t> pulses;
  } cases[] = {
      {0, {0x30, 0x00, 0x01, 0xFF}, {384, 2048, 8, 2040}},
      {1, {0x30, 0x00, 0x10, 0x27, 0x00, 0x02}, {384, 10000, 16}},
      {1, {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, {1, 65536}},
      // A non-zero reserved byte counts as version 1.
      {0x100, {0x00, 0x10, 0x27, 0x00, 0x01}, {10000, 8}},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_TRUE(Load(TapFile(c.version, c.data)));
    tape().Play();
    for (uint32_t expected : c.pulses) EXPECT_EQ(CyclesToFlag(), expected) << c.version;
    EXPECT_TRUE(tape().IsHalted());
  }
}

TEST_F(TapeBench, EachPulseIsLowThenHigh) {
  ASSERT_TRUE(Load(TapFile(0, {0x30, 0x30, 0x30})));
  tape().Play();
  std::vector<uint8_t> levels;
  ASSERT_EQ(CyclesToFlag(&levels), 384u);
  for (size_t i = 0; i < levels.size() - 1; ++i) EXPECT_EQ(levels[i], i + 1 >= 192 ? 1 : 0) << i;
  EXPECT_EQ(levels.back(), 0);  // the pulse's end starts the next one low
}

TEST_F(TapeBench, FlagInterruptAtEveryPulseEnd) {
  C64_CIA1& cia = machine_->GetCIA1();
  cia.Reset();
  cia.WriteRegister(13, 0x90);
  ASSERT_TRUE(Load(TapFile(0, {0x02, 0x02, 0x02})));
  tape().Play();
  for (int pulse = 0; pulse < 2; ++pulse) {
    for (int i = 0; i < 15; ++i) tape().Update(1);
    EXPECT_FALSE(cia.IsInterruptAsserted());
    tape().Update(1);
    EXPECT_TRUE(cia.IsInterruptAsserted()) << pulse;
    EXPECT_EQ(machine_->GetC64CPU().GetCore().irq, 1);
    EXPECT_EQ(cia.ReadRegister(13), 0x90);
    EXPECT_EQ(machine_->GetC64CPU().GetCore().irq, 0);
  }
}

TEST_F(TapeBench, EndOfDataPausesAndSwitchesTheMotorOff) {
  Built b;
  C64& m = b.m();
  c64test::WriteBytes(dir_.File("end.tap"), TapFile(0, {0x01, 0x01}));
  ASSERT_TRUE(m.LoadTape(QEN_String(dir_.File("end.tap").c_str()), 0));
  m.PlayTape();
  EXPECT_EQ(m.GetMemoryMap().Read(1) & 0x10, 0);
  kt::LogCapture log;
  b.Cycles(15);
  EXPECT_FALSE(m.GetTape().IsHalted());
  b.Cycles(2);
  EXPECT_TRUE(m.GetTape().IsHalted());
  EXPECT_EQ(m.GetTape().GetMotor(), 0);
  EXPECT_TRUE(log.Contains("VERBOSE - TAPE::MOTOR 0"));
  // The play button is still down.
  EXPECT_TRUE(m.GetTape().IsPlaying());
  EXPECT_EQ(m.GetMemoryMap().Read(1) & 0x10, 0);
  // Rewound and with the motor on again, it plays from the start.
  m.RewindTape();
  m.GetMemoryMap().Write(1, 0x1F);
  EXPECT_FALSE(m.GetTape().IsHalted());
  auto* rewound = dynamic_cast<C64_TAP_Block*>(m.GetTape().GetCurrentBlock());
  ASSERT_NE(rewound, nullptr);
  EXPECT_EQ(rewound->GetReadIndex(), 1u);
  EXPECT_EQ(rewound->GetPulseCounter(), 8);
}

TEST_F(TapeBench, BadFilesLeaveTheTapeAsItWas) {
  ASSERT_TRUE(Load(TapFile(0, {0x40, 0x40})));
  C64_TAP_Block* first = block();
  std::vector<uint8_t> unsigned_file = TapFile(0, {0x40});
  unsigned_file[0] = 'X';
  EXPECT_FALSE(Load(unsigned_file, "bad.tap"));
  EXPECT_FALSE(Load(std::vector<uint8_t>(10, 'C'), "short.tap"));
  EXPECT_FALSE(tape().Load(QEN_String(dir_.File("absent.tap").c_str())));
  EXPECT_EQ(block(), first);
  EXPECT_EQ(block()->GetDataSize(), 2u);
}

TEST_F(TapeBench, DeclaredSizesBeyondTheFile) {
  // Four bytes declared as four million: the four are played, nothing more is held.
  ASSERT_TRUE(Load(TapFile(0, {0x01, 0x01, 0x01, 0x01}, 4000000)));
  EXPECT_EQ(block()->GetDataSize(), 4u);
  tape().Play();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CyclesToFlag(), 8u);
  EXPECT_TRUE(tape().IsHalted());
  // A 24-bit length cut off by the end of the data ends the tape after the pulses before it.
  SetUp();
  ASSERT_TRUE(Load(TapFile(1, {0x01, 0x00, 0x10})));
  tape().Play();
  EXPECT_EQ(CyclesToFlag(), 8u);
  EXPECT_TRUE(tape().IsHalted());
  // No data at all: the tape stops at once.
  SetUp();
  ASSERT_TRUE(Load(TapFile(0, {})));
  tape().Play();
  tape().Update(1);
  EXPECT_TRUE(tape().IsHalted());
}

TEST_F(TapeBench, PulseDataAboveTheImageCapIsRefused) {
  ASSERT_TRUE(Load(TapFile(0, {0x40, 0x40})));
  C64_TAP_Block* first = block();
  // A header declaring 4 GB in a sparse file one byte of data above the cap.
  const std::string huge = dir_.File("huge.tap");
  c64test::WriteBytes(huge, TapFile(0, {0x40}, 0xFFFFFFFF));
  ASSERT_EQ(truncate(huge.c_str(), off_t(C64_TAP_Block::kHeaderBytes + kZKMaxImageBytes + 1)), 0);
  EXPECT_FALSE(tape().Load(QEN_String(huge.c_str())));
  EXPECT_EQ(block(), first);
  EXPECT_EQ(block()->GetDataSize(), 2u);
}

TEST_F(TapeBench, SpectrumTimingsConvertToC64Cycles) {
  EXPECT_EQ(tape().ConvertCycles(65536), 37449u);
  EXPECT_EQ(tape().ConvertCycles(3500), 1999u);
  EXPECT_EQ(tape().ConvertCycles(1u << 30), 37449u << 14);
}

TEST(C64Datasette, PlayKeysAndFastLoading) {
  Built b;
  C64& m = b.m();
  m.PressKey(65);
  EXPECT_TRUE(m.GetTape().IsPlaying());
  EXPECT_EQ(m.frames_per_draw_, 1u);
  EXPECT_FALSE(m.GetMixer()->lock_);
  m.PressKey(65);
  EXPECT_FALSE(m.GetTape().IsPlaying());
  m.PressKey(66);
  EXPECT_TRUE(m.GetTape().IsPlaying());
  EXPECT_EQ(m.frames_per_draw_, 50u);
  EXPECT_TRUE(m.GetMixer()->lock_);
  m.PressKey(65);
  EXPECT_FALSE(m.GetTape().IsPlaying());
  EXPECT_EQ(m.frames_per_draw_, 1u);
  EXPECT_FALSE(m.GetMixer()->lock_);
  // F7 and F8 never reach the keyboard matrix.
  for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(m.GetCIA1().GetMatrixRow(row), 0xFF);
}

TEST(C64Datasette, PlayingTapeFeedsTheDac) {
  Built b;
  C64& m = b.m();
  kt::TempDir dir;
  c64test::WriteBytes(dir.File("tone.tap"), TapFile(0, std::vector<uint8_t>(100, 0x10)));
  ASSERT_TRUE(m.LoadTape(QEN_String(dir.File("tone.tap").c_str()), 0));
  m.PlayTape();
  b.Cycles(64);  // the high half of the first 128-cycle pulse has begun
  EXPECT_EQ(m.GetDAC().level_, 0x7F * 256);
  b.Cycles(64);
  EXPECT_EQ(m.GetDAC().level_, 0);
  // The program sees the pulses as FLAG bits in CIA 1.
  EXPECT_NE(m.GetCIA1().GetInterruptData() & 0x10, 0);
}

}  // namespace
