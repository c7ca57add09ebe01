// WAV tapes made by sox: one sample per about 65 CPU cycles at 44,100 Hz, the
// first channel of each frame, 16-bit samples high when negative and 8-bit
// ones when at least 0x80.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "machines/framework/tape/tape_wav_reader.h"
#include "machines/framework/tape/zx_tape.h"
#include "tests/machines/framework/framework_test_machine.h"
#include "tests/support/test_support.h"

namespace {

class WavTapeMachine : public fwtest::TestMachine {
 public:
  void SetTapeLevel(uint8_t level) override { levels.push_back(level); }
  std::vector<uint8_t> levels;
};

// 16-bit samples of +-10000 for the pattern; a second channel, when asked,
// carries the opposite so reading it instead would show.
std::string MakeWav(const kt::TempDir& dir, const std::string& name, const std::vector<bool>& negative, int channels,
                    int bits, int rate = 44100) {
  const std::string raw = dir.File(name + ".raw");
  {
    std::ofstream out(raw, std::ios::binary);
    for (bool n : negative)
      for (int c = 0; c < channels; ++c) {
        int16_t v = (n != (c == 1)) ? -10000 : 10000;
        out.put(char(v & 0xFF)).put(char((v >> 8) & 0xFF));
      }
  }
  const std::string wav = dir.File(name);
  const std::string cmd = "sox -q -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " +
                          std::to_string(channels) + " '" + raw + "' -b " + std::to_string(bits) + " '" + wav + "'";
  EXPECT_EQ(kt::RunCommand(cmd), 0) << cmd;
  return wav;
}

const std::vector<bool> kPattern = {true, true, false, true, false, false, false, true, true, false, true, false};

TEST(WavTape, EachFormatReadsTheFirstChannelAtOneSamplePerSixtyFiveCycles) {
  struct Case {
    int channels, bits;
    bool high_when_negative;
  } cases[] = {{1, 16, true}, {2, 16, true}, {1, 8, false}, {2, 8, false}};
  kt::TempDir dir;
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.channels) + "ch " + std::to_string(c.bits) + "bit";
    const std::string wav = MakeWav(dir, "t" + std::to_string(c.channels) + "_" + std::to_string(c.bits) + ".wav",
                                    kPattern, c.channels, c.bits);
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    ASSERT_EQ(tape.LoadWAV(QEN_String(wav.c_str())), 0) << what;
    ASSERT_TRUE(tape.HasWav());
    EXPECT_TRUE(tape.IsHalted());
    tape.Play();
    std::vector<uint8_t> expected, played;
    for (bool n : kPattern) expected.push_back(n == c.high_when_negative ? 1 : 0);
    for (size_t i = 0; i < kPattern.size(); ++i) {
      tape.Update(65);
      played.push_back(tape.GetLevel());
    }
    EXPECT_EQ(played, expected) << what;
    // Past the data the line stays low.
    tape.Update(65);
    EXPECT_EQ(tape.GetLevel(), 0) << what;
    tape.Rewind();
    tape.Update(65);
    EXPECT_EQ(tape.GetLevel(), expected[0]) << what;
  }
}

TEST(WavTape, FewerCyclesAddCreditWithoutReading) {
  kt::TempDir dir;
  const std::string wav = MakeWav(dir, "credit.wav", kPattern, 1, 16);
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_EQ(tape.LoadWAV(QEN_String(wav.c_str())), 0);
  tape.Play();
  tape.Update(64);  // 44100 x 64 x 350 ns is 0.988 of a sample
  EXPECT_EQ(tape.GetWav()->GetFramesRead(), 0u);
  tape.Update(64);  // credit passes 1: one sample, the fraction dropped
  EXPECT_EQ(tape.GetWav()->GetFramesRead(), 1u);
  tape.Update(64);
  EXPECT_EQ(tape.GetWav()->GetFramesRead(), 1u);
  tape.Update(6500);  // never more than one sample a call
  EXPECT_EQ(tape.GetWav()->GetFramesRead(), 2u);
}

TEST(WavTape, TimerSendsTheSampledLevelToTheMachine) {
  kt::TempDir dir;
  const std::string wav = MakeWav(dir, "timer.wav", kPattern, 1, 16);
  WavTapeMachine machine;
  ZX_Tape tape(&machine);
  ASSERT_EQ(tape.LoadWAV(QEN_String(wav.c_str())), 0);
  tape.Play();
  // 390 master-clock ticks are 65 CPU cycles.
  for (size_t i = 0; i < 4; ++i) {
    machine.cpu().SetTime(machine.cpu().GetTime() + 390);
    ZX_Tape::OnTimer(&tape, 0);
  }
  EXPECT_EQ(machine.levels, (std::vector<uint8_t>{1, 1, 0, 1}));
}

std::string Le(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(char(v >> (8 * i)));
  return out;
}

std::string Chunk(const std::string& tag, const std::string& body) { return tag + Le(uint32_t(body.size()), 4) + body; }

std::string Fmt(uint32_t channels, uint32_t rate, uint32_t bits) {
  return Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * channels * bits / 8, 4) + Le(channels * bits / 8, 2) +
         Le(bits, 2);
}

std::string Riff(std::initializer_list<std::string> chunks) {
  std::string body = "WAVE";
  for (const auto& c : chunks) body += c;
  return "RIFF" + Le(uint32_t(body.size()), 4) + body;
}

TEST(WavTape, FilesTheReaderRefusesFailTheLoad) {
  kt::TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a RIFF", "hello, not a wave file at all"},
      {"no data chunk", Riff({Chunk("fmt ", Fmt(1, 44100, 16))})},
      {"fmt chunk past the end", Riff({Chunk("fmt ", Fmt(1, 44100, 16)).substr(0, 12)})},
      {"zero channels", Riff({Chunk("fmt ", Fmt(0, 44100, 16)), Chunk("data", "\x01\x02")})},
      {"zero rate", Riff({Chunk("fmt ", Fmt(1, 0, 16)), Chunk("data", "\x01\x02")})},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("bad.wav");
    std::ofstream(path, std::ios::binary).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    fwtest::TestMachine machine;
    ZX_Tape tape(&machine);
    EXPECT_EQ(tape.LoadWAV(QEN_String(path.c_str())), 1) << c.what;
    EXPECT_FALSE(tape.HasWav()) << c.what;
  }
  fwtest::TestMachine machine;
  ZX_Tape tape(&machine);
  EXPECT_EQ(tape.LoadWAV(QEN_String(dir.File("missing.wav").c_str())), 1);
}

}  // namespace
