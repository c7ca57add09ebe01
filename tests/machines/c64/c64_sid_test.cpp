// The SID as a device of a built C64: register reads and writes through the
// chip, the engine run for exactly the cycles since the last update (so a
// write lands on the sample of its cycle and OSC3/ENV3 are never stale),
// Render's hand-over to the mixer, the big-update guard, and programs
// assembled with ca65 that play a tone and sample noise through the machine.
#include "machines/c64/c64_sid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machines/framework/machine_host.h"
#include "machines/framework/zk_audio_mixer.h"
#include "tests/machines/c64/c64_test_machine.h"
#include "tests/support/test_support.h"

namespace {

using c64test::Built;

// A freshly reset SID: no samples waiting, its clock at the CPU's time.
C64_SID& FreshSid(Built& b) {
  C64_SID& sid = b.m().GetSid();
  sid.Reset();
  return sid;
}

// Voice 1 playing a pulse at full sustain; volume as given.
void PulseVoice(C64_SID& sid, uint8_t volume) {
  const uint8_t writes[][2] = {{0x00, 0x45}, {0x01, 0x1D}, {0x03, 0x08}, {0x05, 0x00}, {0x06, 0xF0}, {0x04, 0x41}};
  for (const auto& w : writes) sid.WriteRegister(w[0], w[1]);
  sid.WriteRegister(0x18, volume);
}

TEST(C64Sid, IsTheMachinesSoundDeviceWithOneMixerChannel) {
  Built b;
  C64_SID& sid = b.m().GetSid();
  EXPECT_STREQ(sid.GetName().CStr(), "SID");
  EXPECT_NE(sid.GetCategory() & ZK_DEVICE_CATEGORY_AUDIO, 0u);
  const auto& channels = b.m().GetMixer()->GetChannels();
  EXPECT_EQ(std::count(channels.begin(), channels.end(), static_cast<ZK_AudioMixerChannel_Interface*>(&sid)), 1);
  EXPECT_EQ(sid.ReadIO(0xD400), 0xFF);
}

TEST(C64Sid, ReadsGiveTheBusValuePaddlesAndVoice3) {
  Built b;
  C64_SID& sid = FreshSid(b);
  sid.WriteRegister(0x00, 0x5A);
  // Write-only registers read back the last byte written to any register.
  for (uint32_t reg : {0u, 4u, 0x18u}) EXPECT_EQ(sid.ReadRegister(reg), 0x5Au) << reg;
  sid.WriteRegister(0x19, 0x33);
  EXPECT_EQ(sid.ReadRegister(0x19), 0xFFu);
  EXPECT_EQ(sid.ReadRegister(0x1A), 0xFFu);
  EXPECT_EQ(sid.ReadRegister(0x05), 0x33u);
  // The bus value does not fade.
  b.Cycles(30000);
  EXPECT_EQ(sid.ReadRegister(0x17), 0x33u);
  // Through the memory map, at D400 and its mirrors.
  b.m().GetMemoryMap().Write(0xD7E0, 0xC3);
  EXPECT_EQ(b.m().GetMemoryMap().Read(0xD400), 0xC3);
  EXPECT_EQ(b.m().GetMemoryMap().Read(0xD419), 0xFF);
}

TEST(C64Sid, Osc3AndEnv3CatchUpBeforeTheyAreRead) {
  Built b;
  C64_SID& sid = FreshSid(b);
  sid.WriteRegister(0x0E, 0x00);
  sid.WriteRegister(0x0F, 0x10);  // voice 3 at 0x1000: the sawtooth's top byte climbs 1 every 16 cycles
  sid.WriteRegister(0x13, 0x00);  // attack rate 0: a step every 9 cycles
  sid.WriteRegister(0x14, 0xF0);
  sid.WriteRegister(0x12, 0x21);
  uint32_t cycles = 0;
  for (uint32_t step : {160u, 320u, 480u}) {
    b.Cycles(step);
    cycles += step;
    EXPECT_EQ(sid.ReadRegister(0x1B), (cycles * 0x1000u >> 16) & 0xFF) << cycles;
    const uint32_t envelope = sid.ReadRegister(0x1C);
    EXPECT_GE(envelope, cycles / 9 - 1) << cycles;
    EXPECT_LE(envelope, cycles / 9) << cycles;
  }
}

TEST(C64Sid, AWriteSoundsFromTheSampleOfItsCycle) {
  Built b;
  C64_SID& sid = FreshSid(b);
  PulseVoice(sid, 0x00);
  b.Cycles(1000);
  sid.WriteRegister(0x18, 0x0F);
  b.Cycles(1000);
  sid.Render(80);
  // The samples due in the first 1000 cycles (44 of them) keep volume 0.
  const int32_t* out = sid.samples_.data();
  for (int i = 0; i < 44; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_NE(out[44], 0);
}

TEST(C64Sid, RenderPadsWithTheLastSampleAndDropsTheRest) {
  Built b;
  C64_SID& sid = FreshSid(b);
  PulseVoice(sid, 0x0F);
  b.Cycles(200);
  sid.Update();
  const uint32_t waiting = sid.GetSampleCount();
  ASSERT_EQ(waiting, 8u);  // 200 cycles at 22.34 a sample
  const std::vector<int16_t> made(sid.GetSamples(), sid.GetSamples() + waiting);
  ASSERT_NE(made.back(), 0);
  sid.Render(20);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(sid.samples_[i], made[std::min(i, waiting - 1)]) << i;
  // More waiting than asked for: the first ones go, the others are dropped.
  b.Cycles(2000);
  sid.Update();
  ASSERT_GT(sid.GetSampleCount(), 10u);
  const std::vector<int16_t> next(sid.GetSamples(), sid.GetSamples() + 10);
  sid.Render(10);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(sid.samples_[i], next[i]) << i;
  EXPECT_EQ(sid.GetSampleCount(), 0u);
  // Nothing waiting: zeros.
  sid.Render(6);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(sid.samples_[i], 0) << i;
}

TEST(C64Sid, ABigUpdateIsLoggedOnceAndLeftSilent) {
  Built b;
  C64_SID& sid = FreshSid(b);
  PulseVoice(sid, 0x0F);
  kt::LogCapture log;
  b.Cycles(32767);
  sid.Update();
  EXPECT_EQ(sid.GetSampleCount(), 1466u);  // the longest span still runs
  sid.Render(1466);
  b.Cycles(40000);
  sid.WriteRegister(0x01, 0x1D);
  sid.Update();
  EXPECT_EQ(sid.GetSampleCount(), 0u);
  size_t logged = 0;
  for (const std::string& line : log.lines())
    if (line.find("SID_UPDATE error - big update 40000") != std::string::npos) ++logged;
  EXPECT_EQ(logged, 1u);
  // The clock has moved on: the next span sounds again.
  b.Cycles(100);
  sid.Update();
  EXPECT_GE(sid.GetSampleCount(), 4u);
  EXPECT_LE(sid.GetSampleCount(), 5u);
}

TEST(C64Sid, UpdatesStopAtTheEndOfTheSampleBuffer) {
  Built b;
  C64_SID& sid = FreshSid(b);
  PulseVoice(sid, 0x0F);
  // 47 spans of 32000 cycles make about 67,300 samples with no Render between.
  for (int i = 0; i < 47; ++i) {
    b.Cycles(32000);
    sid.Update();
  }
  EXPECT_EQ(sid.GetSampleCount(), C64_SID::kBufferSamples);
  EXPECT_NE(sid.GetSamples()[C64_SID::kBufferSamples - 1], 0);
}

TEST(C64Sid, ResetEmptiesTheBufferAndRestartsTheClock) {
  Built b;
  C64_SID& sid = FreshSid(b);
  PulseVoice(sid, 0x0F);
  b.Cycles(1000);
  sid.Update();
  ASSERT_GT(sid.GetSampleCount(), 0u);
  b.Cycles(500);
  sid.Reset();
  EXPECT_EQ(sid.GetSampleCount(), 0u);
  EXPECT_EQ(sid.GetLastUpdateTime(), b.m().GetCPU()->GetTime());
  EXPECT_EQ(sid.ReadRegister(0x00), 0u);
  // The machine's reset resets the SID too.
  sid.WriteRegister(0x00, 0x77);
  b.m().Reset();
  EXPECT_EQ(sid.ReadRegister(0x00), 0u);
}

// Collects what the mixer streams.
class StreamRecorder : public HeadlessMachineHost {
 public:
  void UpdateSoundStream(MachineSoundStream* stream, const uint8_t* data, uint32_t offset, uint32_t count) override {
    const size_t at = bytes.size();
    bytes.resize(at + count);
    std::memcpy(bytes.data() + at, data + offset, count);
    HeadlessMachineHost::UpdateSoundStream(stream, data, offset, count);
  }
  std::vector<uint8_t> bytes;
};

TEST(C64SidPrograms, AToneProgramSoundsThroughTheMixerAtItsPitch) {
  StreamRecorder host;
  SetMachineHost(&host);
  {
    Built b("sid_tone");
    // Two emulated seconds of frames; the first is left for the set-up.
    for (int frame = 0; frame < 100; ++frame) b.m().Draw();
  }
  SetMachineHost(nullptr);
  const size_t frames = host.bytes.size() / 4;
  ASSERT_GT(frames, 60000u);
  std::vector<int16_t> left(frames);
  for (size_t i = 0; i < frames; ++i) std::memcpy(&left[i], host.bytes.data() + 4 * i, 2);
  // One second from the middle: loud enough, and 440 rising zero crossings.
  const size_t from = frames - 44100;
  double sum = 0;
  int rises = 0;
  for (size_t i = from; i < frames; ++i) {
    sum += double(left[i]) * left[i];
    if (left[i - 1] <= 0 && left[i] > 0) ++rises;
  }
  EXPECT_GT(std::sqrt(sum / 44100.0), 1000.0);
  // 0x1D45 x 985257 / 2^24 = 440.0 Hz.
  EXPECT_GE(rises, 436);
  EXPECT_LE(rises, 444);
}

TEST(C64SidPrograms, AProgramSamplingNoiseReadsChangingValues) {
  Built b("sid_noise");
  const uint8_t* ram = b.m().GetRam().GetData();
  b.m().Draw();
  ASSERT_EQ(ram[0x410], 1);
  std::vector<uint8_t> reads(ram + 0x400, ram + 0x410);
  std::sort(reads.begin(), reads.end());
  EXPECT_GE(std::unique(reads.begin(), reads.end()) - reads.begin(), 12);
}

}  // namespace
