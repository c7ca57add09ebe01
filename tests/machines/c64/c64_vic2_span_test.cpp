// The VIC-II draws runs of cycles without sprites as one span when the line
// ends or a register the pixels read is written. Two machines, one drawing
// that way and one drawing every cycle as it runs, get the same register
// writes at the same cycles: raster splits of the border and background
// colours, display mode, scroll and border width switched mid-line, sprites
// moved, enabled and recoloured. Pictures, collisions and interrupt flags
// must stay equal at every check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/machines/c64/c64_vic2_test.h"

namespace {

using c64test::VicMachine;

struct TimedWrite {
  uint32_t line, cycle;
  uint8_t reg, value;
};

void PrepareScreen(VicMachine& b) {
  b.FillVideoMemory();
  b.Write(24, 0x18);
  b.Write(32, 14);
  for (uint32_t i = 0; i < 4; ++i) b.Write(33 + i, uint8_t(6 + i));
  b.Write(17, 0x1B);
  b.Write(22, 0x08);
  // Sprites 0-7 over and beside the window, data from the filled memory.
  for (uint32_t n = 0; n < 8; ++n) {
    b.ram()[c64test::kScreen + 0x3F8 + n] = uint8_t(0x80 + n);
    b.Write(n * 2, uint8_t(30 + n * 37));
    b.Write(n * 2 + 1, uint8_t(60 + n * 23));
    b.Write(39 + n, uint8_t(n + 1));
  }
  b.Write(16, 0x80);
  b.Write(21, 0x5A);
  b.Write(28, 0x0C);
  b.Write(29, 0x22);
  b.Write(27, 0x41);
  b.Write(26, 0x06);
  b.Frames(1);
}

// The first differing pixel of the two current frame buffers, or "".
std::string FirstDifference(VicMachine& a, VicMachine& b) {
  const MachineFrameBuffer& x = a.vic().GetPipeline().GetCurrent();
  const MachineFrameBuffer& y = b.vic().GetPipeline().GetCurrent();
  for (uint32_t row = 0; row < x.height; ++row) {
    for (uint32_t column = 0; column < x.width; ++column) {
      const size_t i = size_t(row) * x.stride + column;
      if (x.pixels[i] != y.pixels[i]) {
        std::ostringstream out;
        out << "(" << column << "," << row << ") " << std::hex << x.pixels[i] << " not " << y.pixels[i];
        return out.str();
      }
    }
  }
  return "";
}

// Applies the writes (sorted by line and cycle within one frame) to both
// machines, comparing the collision registers and interrupt flags at each,
// then finishes the frame and compares the pictures. (Looking at the picture
// mid-frame would draw the span early and hide a write that fails to.)
void RunFrame(VicMachine& span, VicMachine& cycle, const std::vector<TimedWrite>& writes) {
  for (const TimedWrite& w : writes) {
    span.RunTo(w.line, w.cycle);
    cycle.RunTo(w.line, w.cycle);
    span.Write(w.reg, w.value);
    cycle.Write(w.reg, w.value);
    if (w.value & 1) {
      ASSERT_EQ(span.Read(30), cycle.Read(30)) << "line " << w.line << " cycle " << w.cycle;
      ASSERT_EQ(span.Read(31), cycle.Read(31)) << "line " << w.line << " cycle " << w.cycle;
    }
    ASSERT_EQ(span.Read(25), cycle.Read(25)) << "line " << w.line << " cycle " << w.cycle;
  }
  span.Frames(1);
  cycle.Frames(1);
  ASSERT_EQ(FirstDifference(span, cycle), "");
  const MachineFrameBuffer& x = span.vic().GetPipeline().GetFinished();
  const MachineFrameBuffer& y = cycle.vic().GetPipeline().GetFinished();
  ASSERT_EQ(std::memcmp(x.pixels, y.pixels, size_t(x.stride) * x.height * sizeof *x.pixels), 0);
  EXPECT_EQ(span.Read(25), cycle.Read(25));
}

TEST(C64VicSpans, ChosenMidLineWritesDrawAsTheCycleByCyclePath) {
  VicMachine span, cycle;
  cycle.vic().SetSpanDrawing(false);
  PrepareScreen(span);
  PrepareScreen(cycle);
  // Raster splits of every colour the pixels read, mode and scroll changes
  // inside the window, the border opened and closed at its edges, a sprite
  // moved across the line it is drawn on.
  const std::vector<TimedWrite> writes = {
      {30, 20, 32, 2},     {30, 45, 32, 5},     {60, 17, 33, 1},     {60, 18, 33, 3},     {61, 30, 34, 4},
      {62, 31, 17, 0x5B},  {62, 40, 17, 0x1B},  {70, 25, 22, 0x18},  {70, 50, 22, 0x08},  {80, 26, 17, 0x3B},
      {80, 27, 22, 0x18},  {80, 44, 17, 0x1B},  {80, 45, 22, 0x08},  {90, 19, 22, 0x0B},  {90, 33, 22, 0x0F},
      {90, 52, 22, 0x08},  {100, 16, 22, 0x00}, {100, 57, 22, 0x08}, {101, 56, 22, 0x00}, {102, 17, 22, 0x08},
      {110, 14, 32, 7},    {110, 61, 32, 9},    {120, 35, 0, 200},   {120, 50, 0, 40},    {130, 3, 21, 0xFF},
      {130, 58, 21, 0x00}, {131, 12, 21, 0x5A}, {140, 22, 36, 12},   {140, 23, 35, 13},   {150, 38, 17, 0x7B},
      {150, 39, 17, 0x13}, {151, 20, 17, 0x1B}, {160, 55, 29, 0xFF}, {170, 41, 28, 0xFF}, {180, 29, 16, 0x00},
      {248, 30, 17, 0x13}, {252, 20, 17, 0x1B}, {290, 40, 32, 1},
  };
  for (uint32_t frame = 0; frame < 2; ++frame) RunFrame(span, cycle, writes);
  // Looked at mid-line, the picture holds every cycle run so far: line 100
  // differs from the last frame's from cycle 14 on.
  for (VicMachine* b : {&span, &cycle}) {
    b->RunTo(90, 1);
    b->Write(33, 0);
    b->RunTo(100, 40);
  }
  EXPECT_EQ(FirstDifference(span, cycle), "");
}

TEST(C64VicSpans, RandomMidLineWritesDrawAsTheCycleByCyclePath) {
  VicMachine span, cycle;
  cycle.vic().SetSpanDrawing(false);
  PrepareScreen(span);
  PrepareScreen(cycle);
  // The registers the pixels read, the sprite registers and the interrupt
  // acknowledge, at any cycle of any line.
  const uint8_t kRegisters[] = {0,  1,  2,  4,  5,  14, 15, 16, 17, 21, 22, 23, 25, 27,
                                28, 29, 32, 33, 34, 35, 36, 37, 38, 39, 40, 44, 46};
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (uint32_t frame = 0; frame < 4; ++frame) {
    std::vector<TimedWrite> writes;
    for (uint32_t i = 0; i < 150; ++i) {
      TimedWrite w{next() % 312, 1 + next() % 63, kRegisters[next() % sizeof kRegisters], uint8_t(next())};
      // Keep the screen on and 25 rows high mostly, so the window shows.
      if (w.reg == 17) w.value = uint8_t((w.value & 0x67) | 0x18);
      writes.push_back(w);
    }
    std::sort(writes.begin(), writes.end(), [](const TimedWrite& a, const TimedWrite& b) {
      return a.line != b.line ? a.line < b.line : a.cycle < b.cycle;
    });
    RunFrame(span, cycle, writes);
  }
}

}  // namespace
