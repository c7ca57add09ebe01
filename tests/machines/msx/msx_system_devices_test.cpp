// The MSX system devices on a test MSX, through the CPU's ports: the F4 flag,
// the turbo R LED port and timer, the S1990's processor switch and DRAM
// event, the clock chip from a known host time, the Kanji ROM's character
// reads and the printer port without an interface board.
#include "machines/msx/devices/msx_system_devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "machines/chips/z80_core.h"
#include "machines/msx/devices/msx_rtc.h"
#include "platform/clock.h"
#include "tests/machines/msx/msx_test_machine.h"

namespace {

using msxtest::TestMSX;

constexpr uint32_t kSecond = ZK_Machine::kDefaultMasterClock;

class DeviceMSX : public TestMSX {
 public:
  ZK_Device_Interface* Add(const char* name, const char* parameters = "") {
    ZK_Device_Interface* device = ZK_AddDevice(this, name, "", parameters);
    EXPECT_NE(device, nullptr) << name;
    return device;
  }
  void Out(uint8_t port, uint8_t value) { cpu().Out(port, value); }
  uint8_t In(uint8_t port) { return cpu().In(port); }
  void Wait(uint32_t ticks) { cpu().AddTime(ticks); }
};

TEST(MsxF4, BitFiveSticksAndTheInvertedFormKeepsTheLowBits) {
  DeviceMSX m;
  m.Add("F4DEVICE");
  struct Step {
    uint8_t write, read;
  };
  EXPECT_EQ(m.In(0xF4), 0x00);
  for (const Step& s : {Step{0x20, 0x20}, Step{0x00, 0x20}, Step{0x80, 0xA0}, Step{0x00, 0x20}, Step{0x5F, 0x20}}) {
    m.Out(0xF4, s.write);
    EXPECT_EQ(m.In(0xF4), s.read) << int(s.write);
  }
  m.Reset();
  EXPECT_EQ(m.In(0xF4), 0x00);

  DeviceMSX inverted;
  inverted.Add("F4DEVICE", "TRUE");
  EXPECT_EQ(inverted.In(0xF4), 0xFF);
  inverted.Out(0xF4, 0x00);
  EXPECT_EQ(inverted.In(0xF4), 0x7F);
  inverted.Out(0xF4, 0x80);
  EXPECT_EQ(inverted.In(0xF4), 0xFF);
}

TEST(MsxF4, StateKeepsTheRegisterAndTheInvertedFlag) {
  DeviceMSX saved, loaded;
  auto* from = static_cast<MSX_F4Device*>(saved.Add("F4DEVICE", "true"));
  saved.Out(0xF4, 0x12);
  kt::TempDir dir;
  File* out = FileSystemCreate(dir.path().c_str(), "f4.state");
  ASSERT_NE(out, nullptr);
  from->SaveState(out);
  FileSystemClose(out);
  auto* to = static_cast<MSX_F4Device*>(loaded.Add("F4DEVICE"));
  File* in = FileSystemOpen(dir.path().c_str(), "f4.state");
  ASSERT_NE(in, nullptr);
  to->LoadState(in);
  FileSystemClose(in);
  EXPECT_EQ(loaded.In(0xF4), 0x7F);
  EXPECT_EQ(to->inverted_, 1);
  loaded.Out(0xF4, 0x80);  // it writes as the inverted form now
  EXPECT_EQ(loaded.In(0xF4), 0xFF);
}

TEST(MsxTurboR, TheTimerCounts255682PerEmulatedSecond) {
  DeviceMSX m;
  m.Add("TURBORTIMER");
  m.Wait(12345);
  m.Out(0xE6, 0);
  m.Wait(kSecond / 2);
  m.In(0xE6);  // the remainder carries over between reads
  m.Wait(kSecond - kSecond / 2);
  const uint32_t low = m.In(0xE6), high = m.In(0xE7);
  EXPECT_EQ(low | (high << 8), 255682u & 0xFFFF);
  m.Out(0xE7, 0x55);  // any write clears it
  EXPECT_EQ(m.In(0xE6), 0);
  EXPECT_EQ(m.In(0xE7), 0);
}

TEST(MsxTurboR, TheLedPortLightsLedsZeroAndOne) {
  DeviceMSX m;
  m.Add("TURBORIO");
  m.Out(0xA7, 0x81);
  EXPECT_TRUE(m.GetLed(0));
  EXPECT_TRUE(m.GetLed(1));
  m.Out(0xA7, 0x01);
  EXPECT_TRUE(m.GetLed(0));
  EXPECT_FALSE(m.GetLed(1));
  EXPECT_EQ(m.In(0xA7), 0);
}

TEST(MsxS1990, RegisterSixSwitchesTheProcessorAndTheDramMode) {
  DeviceMSX m;
  m.Add("S1990");
  m.Reset();
  fwtest::EventRecorder dram;
  m.Watch(MSX_EVENT_DRAM_MODE, &dram);
  chips::Z80Core& core = m.cpu().GetCore();
  const uint8_t start_mode = core.cpuMode;

  m.Out(0xE4, 6);
  EXPECT_EQ(m.In(0xE4), 6);
  m.Out(0xE5, 0x00);
  EXPECT_EQ(core.cpuMode, chips::Z80Core::kModeR800);
  EXPECT_EQ(core.leavingMode, start_mode);
  ASSERT_EQ(dram.calls.size(), 1u);
  EXPECT_EQ(dram.calls[0], std::vector<int32_t>{1});
  m.Out(0xE5, 0x40);
  EXPECT_EQ(core.cpuMode, chips::Z80Core::kModeR800);
  ASSERT_EQ(dram.calls.size(), 2u);
  EXPECT_EQ(dram.calls[1], std::vector<int32_t>{0});
  m.Out(0xE5, 0x7F);  // only bits 5 and 6 are kept
  EXPECT_EQ(m.In(0xE5), 0x60);
  EXPECT_EQ(core.cpuMode, chips::Z80Core::kModeZ80);
  EXPECT_EQ(dram.calls.size(), 2u);  // DRAM mode unchanged: no event

  struct Read {
    uint8_t index, value;
  };
  for (const Read& r : {Read{5, 0x00}, Read{13, 0x03}, Read{14, 0x2F}, Read{15, 0x8B}, Read{7, 0xFF}}) {
    m.Out(0xE4, r.index);
    EXPECT_EQ(m.In(0xE5), r.value) << int(r.index);
  }
  m.Out(0xE4, 5);
  m.Out(0xE5, 0x00);  // only register 6 takes writes
  EXPECT_EQ(core.cpuMode, chips::Z80Core::kModeZ80);
}

// The clock chip starts from the host's local time: a test clock fixes it.
class MsxRtc : public ::testing::Test {
 protected:
  void Start(const char* when) {
    clock_ = std::make_unique<kt::EnvSetting>("KOLVEN_TEST_CLOCK", when);
    plat::ReloadTestClock();
    rtc_ = static_cast<MSX_RTC*>(m_.Add("RTC"));
  }
  void TearDown() override {
    clock_.reset();
    plat::ReloadTestClock();
  }
  uint8_t Read(uint8_t reg) {
    m_.Out(0xB4, reg);
    return m_.In(0xB5);
  }
  void Write(uint8_t reg, uint8_t value) {
    m_.Out(0xB4, reg);
    m_.Out(0xB5, value);
  }
  // Registers 0-12 of block 0 as their low nibbles.
  std::vector<int> Block0() {
    std::vector<int> out;
    for (uint8_t reg = 0; reg < 13; ++reg) out.push_back(Read(reg) & 0x0F);
    return out;
  }

  DeviceMSX m_;
  MSX_RTC* rtc_ = nullptr;
  std::unique_ptr<kt::EnvSetting> clock_;
};

TEST_F(MsxRtc, StartsFromTheHostTimeInTwelveHourMode) {
  Start("2024-05-17 13:45:09");
  // 1:45:09 PM shows as hour 13 + 8 = 21; Friday; 17 May of year 44.
  EXPECT_EQ(Block0(), (std::vector<int>{9, 0, 5, 4, 1, 2, 5, 7, 1, 5, 0, 4, 4}));
  EXPECT_EQ(Read(13), 0xF8);
  // Block 1: the 12/24-hour register reads F0h, the leap counter 0.
  Write(13, 1);
  EXPECT_EQ(Read(10), 0xF0);
  EXPECT_EQ(Read(11), 0xF0);
  Write(10, 1);
  EXPECT_EQ(Read(10), 0xF1);
  Write(13, 8);
  EXPECT_EQ(Read(4), 0xF3);  // 24-hour mode: 13
  EXPECT_EQ(Read(5), 0xF1);
  EXPECT_EQ(Read(14), 0xFF);
  EXPECT_EQ(m_.In(0xB4), 0xFF);
}

TEST_F(MsxRtc, AdvancesWithEmulatedTimeAcrossMonthsAndLeapYears) {
  struct Case {
    const char* start;
    std::vector<int> after;  // block 0 one second later, in 24-hour mode
  };
  const Case cases[] = {
      {"2023-02-28 23:59:59", {0, 0, 0, 0, 0, 0, 3, 1, 0, 3, 0, 3, 4}},  // 1 March 2023, a Wednesday
      {"2024-02-28 23:59:59", {0, 0, 0, 0, 0, 0, 4, 9, 2, 2, 0, 4, 4}},  // 29 February 2024
      {"2023-12-31 23:59:59", {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 4, 4}},  // new year
  };
  for (const Case& c : cases) {
    TearDown();
    m_.RemoveDevice(m_.FindDevice("RTC"));
    Start(c.start);
    Write(13, 1);
    Write(10, 1);
    Write(13, 8);
    m_.Wait(kSecond);
    EXPECT_EQ(Block0(), c.after) << c.start;
  }
  // With the timer stopped (mode bit 3 clear) nothing advances.
  Write(13, 0);
  const std::vector<int> held = Block0();
  m_.Wait(5 * kSecond);
  EXPECT_EQ(Block0(), held);
}

TEST_F(MsxRtc, TestBitOneAddsEveryStepToTheMinutes) {
  Start("2024-05-17 10:00:00");
  Write(14, 2);
  m_.Wait(kSecond / 16384 * 3 + 10);  // three steps of 1/16384 s
  EXPECT_EQ(Read(2) & 0x0F, 3);
  Write(14, 0);
  // The memory blocks keep any nibble.
  Write(13, 2 | 8);
  Write(3, 0xAB);
  EXPECT_EQ(Read(3), 0xFB);
}

TEST(MsxKanji, ReadsWrapWithinACharacterAndShortImagesReadFF) {
  std::vector<uint8_t> image(0x20000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 8));
  DeviceMSX m;
  kt::TempDir roms;
  msxtest::WriteBytes(roms.File("kanji.rom"), image);
  m.SetPath("roms", (roms.path() + "/").c_str());
  m.Add("KANJI", "kanji.rom");
  m.Out(0xD8, 0x15);
  m.Out(0xD9, 0x2A);
  const uint32_t base = (0x2Au << 11) | (0x15u << 5);
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(m.In(0xD9), image[base + i]) << pass << "/" << i;
  EXPECT_EQ(m.In(0xD9), image[base]);
  EXPECT_EQ(m.In(0xD8), 0xFF);
  EXPECT_EQ(m.In(0xDB), 0xFF);  // level 2 needs a 256 KB image

  DeviceMSX short_image;
  std::vector<uint8_t> small(1024, 0x42);
  msxtest::WriteBytes(roms.File("small.rom"), small);
  short_image.SetPath("roms", (roms.path() + "/").c_str());
  short_image.Add("KANJI", "small.rom");
  short_image.Out(0xD8, 0x3F);
  short_image.Out(0xD9, 0x3F);
  EXPECT_EQ(short_image.In(0xD9), 0xFF);
  short_image.Out(0xD8, 0x01);
  short_image.Out(0xD9, 0x00);
  EXPECT_EQ(short_image.In(0xD9), 0x42);

  DeviceMSX missing;
  kt::LogCapture log;
  EXPECT_EQ(ZK_AddDevice(&missing, "KANJI", "", ""), nullptr);
  EXPECT_TRUE(log.Contains("MSX_AddDevice :: File load error: <KANJI>"));
}

TEST(MsxKanji, LevelTwoStaysInTheUpperHalf) {
  std::vector<uint8_t> image(MSX_Kanji::kLevel2Size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i >> 11);
  DeviceMSX m;
  kt::TempDir roms;
  msxtest::WriteBytes(roms.File("msxkanji.rom"), image);
  m.SetPath("roms", (roms.path() + "/").c_str());
  m.Add("KANJI");  // the default file name
  m.Out(0xDA, 0x00);
  m.Out(0xDB, 0x3F);
  EXPECT_EQ(m.In(0xDB), uint8_t((0x20000 | (0x3F << 11)) >> 11));
  m.Out(0xDB, 0x01);
  EXPECT_EQ(m.In(0xDB), uint8_t((0x20000 | (0x01 << 11)) >> 11));
}

TEST(MsxPrinter, WithoutABoardItIsBusyAndDrivesItsLines) {
  DeviceMSX m;
  auto* printer = static_cast<MSX_Printer*>(m.Add("PRN"));
  EXPECT_EQ(m.In(0x90), 0xFF);
  EXPECT_EQ(m.In(0x91), 0xFF);
  m.Out(0x91, 0x81);  // data bits 0 and 7: lines 1 and 26
  EXPECT_EQ(printer->output_, (1u << 1) | (1u << 26));
  m.Out(0x90, 0x01);  // strobe
  EXPECT_EQ(printer->output_, (1u << 1) | (1u << 26) | 4u);
  m.Out(0x91, 0x3C);  // bits 2-5: lines 31-28
  EXPECT_EQ(printer->output_, 0xF0000000u | 4u);
  m.Reset();
  EXPECT_EQ(printer->status_, 0u);
  EXPECT_EQ(printer->strobe_, 0u);
}

}  // namespace
