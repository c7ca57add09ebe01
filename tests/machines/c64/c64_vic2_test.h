// A built C64 with helpers to run its VIC-II to a given line and cycle, to
// fill video memory and to read the finished frame buffer; and a model of the
// graphics modes worked out from the chip's rules, for expected pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "tests/machines/c64/c64_test_machine.h"

namespace c64test {

// Where the 320 x 200 window lands in the frame buffer (PAL, XSCROLL 0,
// YSCROLL 3, 25 rows, 40 columns): raster X 24 is column 48, line 51 row 34.
constexpr uint32_t kWindowColumn = 48;
constexpr uint32_t kWindowRow = 34;
constexpr uint32_t kScreen = 0x0400;
constexpr uint32_t kCharset = 0x2000;  // also the bitmap, register 24 = 0x18
constexpr uint32_t kColourRam = 0xD800;

inline uint32_t Palette(uint32_t index) { return C64_VICPixelPipeline::kPalette[index & 15]; }

struct VicMachine : Built {
  explicit VicMachine(const std::string& kernal = "counter") : Built(kernal) {}
  C64_VIC& vic() { return machine->GetVic(); }
  uint8_t* ram() { return machine->GetRam().GetData(); }
  void Write(uint32_t reg, uint8_t value) { vic().WriteRegister(reg, value); }
  uint8_t Read(uint32_t reg) { return uint8_t(vic().ReadRegister(reg)); }
  // Steps until the chip is about to run this cycle of this line.
  void RunTo(uint32_t line, uint32_t cycle) {
    for (uint32_t guard = 0; guard < 3 * 65 * 312; ++guard) {
      if (vic().GetLine() == line && vic().GetCycle() == cycle) return;
      machine->CycleStep();
    }
    ADD_FAILURE() << "never reached line " << line << " cycle " << cycle;
  }
  // Finishes the frame in progress (a whole one from line 0, cycle 1), n
  // times; the finished buffer then holds the last of them.
  void Frames(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      machine->CycleStep();
      RunTo(0, 1);
    }
  }
  uint32_t Pixel(uint32_t column, uint32_t row) {
    const MachineFrameBuffer& f = vic().GetPipeline().GetFinished();
    return f.pixels[size_t(row) * f.stride + column];
  }
  uint32_t WindowPixel(uint32_t x, uint32_t y) { return Pixel(kWindowColumn + x, kWindowRow + y); }

  // Screen, colours and character/bitmap bytes from a simple generator, so
  // every mode meets every bit pattern.
  void FillVideoMemory() {
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return uint8_t(seed >> 16);
    };
    for (uint32_t i = 0; i < 1000; ++i) {
      ram()[kScreen + i] = next();
      ram()[kColourRam + i] = next() & 0x0F;
    }
    for (uint32_t i = 0; i < 0x2000; ++i) ram()[kCharset + i] = next();
  }
};

// The colour and foreground flag of window pixel (x, y) in a mode (the
// control 1 and control 2 bits ECM 0x40, BMM 0x20, MCM 0x10), worked out from
// video memory as the mode table says.
struct ModelPixel {
  uint32_t colour;
  bool foreground;
};

inline ModelPixel ModePixel(const uint8_t* ram, const uint8_t background[4], uint32_t mode, uint32_t x, uint32_t y) {
  const uint32_t cell = (y / 8) * 40 + x / 8, line = y % 8;
  const uint8_t pointer = ram[kScreen + cell];
  const uint8_t colour = ram[kColourRam + cell] & 0x0F;
  const bool ecm = mode & 0x40, bmm = mode & 0x20, mcm = mode & 0x10;
  const uint32_t address =
      bmm ? kCharset + cell * 8 + line : kCharset + uint32_t(ecm ? (pointer & 0x3F) : pointer) * 8 + line;
  const uint8_t byte = ram[address];
  const uint32_t bit = byte >> (7 - x % 8) & 1;
  const uint32_t pair = byte >> (6 - (x % 8 & 6)) & 3;
  const bool pairs = (mcm && bmm) || (mcm && (colour & 8));
  const bool foreground = pairs ? (pair & 2) != 0 : bit != 0;
  if (ecm && (bmm || mcm)) return {Palette(0), foreground};
  if (ecm) return {Palette(bit ? colour : background[pointer >> 6]), foreground};
  if (bmm && mcm) {
    const uint32_t choice[4] = {background[0], uint32_t(pointer >> 4), uint32_t(pointer & 15), colour};
    return {Palette(choice[pair]), foreground};
  }
  if (bmm) return {Palette(bit ? pointer >> 4 : pointer & 15), foreground};
  if (pairs) return {Palette(pair == 3 ? colour & 7 : background[pair]), foreground};
  return {Palette(bit ? colour : background[0]), foreground};
}

// Mismatches of the 320 x 200 window, whose top left is at (column, row),
// against the mode model, with the first.
inline std::string CompareModeWindow(VicMachine& b, const uint8_t background[4], uint32_t mode,
                                     uint32_t column = kWindowColumn, uint32_t row = kWindowRow) {
  uint32_t bad = 0;
  std::ostringstream first;
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      const uint32_t want = ModePixel(b.ram(), background, mode, x, y).colour, got = b.Pixel(column + x, row + y);
      if (want != got && bad++ == 0) first << "(" << x << "," << y << ") " << std::hex << got << " not " << want;
    }
  }
  return bad ? std::to_string(bad) + " pixels differ, first " + first.str() : "";
}

// Sprites as the rules draw them: rows from the line after Y, 24 columns from
// column X + 24 (48 when expanded), pairs in multicolour. Sprite n's data is
// at 3000 + n * 64 (pointer C0 + n).
struct SpriteSetup {
  uint32_t n;
  uint16_t x;
  uint8_t y;
  uint8_t colour;
  bool x_expand, y_expand, multicolour, behind;
};

// Placed to overlap each other and the text; programs/sprite_collisions.s
// sets the same.
constexpr SpriteSetup kSprites[] = {
    {0, 100, 100, 1, false, false, false, false},
    {1, 110, 105, 3, true, false, true, true},
    {2, 300, 180, 10, false, true, false, false},
    {7, 20, 40, 7, false, false, false, false},
};
constexpr uint8_t kSpriteMulticolour[2] = {8, 13};

// The sprite's colour index at (column, line), or -1 where it is clear.
inline int SpriteColourAt(const uint8_t* data, const SpriteSetup& s, uint32_t column, uint32_t line) {
  const int32_t dy = int32_t(line) - int32_t(s.y) - 1;
  const int32_t dx = int32_t(column) - int32_t(s.x) - 24;
  if (dy < 0 || dy >= (s.y_expand ? 42 : 21) || dx < 0 || dx >= (s.x_expand ? 48 : 24)) return -1;
  const uint32_t row = uint32_t(s.y_expand ? dy / 2 : dy), b = uint32_t(s.x_expand ? dx / 2 : dx);
  if (!s.multicolour) return (data[row * 3 + b / 8] >> (7 - b % 8) & 1) ? s.colour : -1;
  const uint32_t q = b / 2;
  switch (data[row * 3 + q / 4] >> (6 - 2 * (q % 4)) & 3) {
    case 1: return kSpriteMulticolour[0];
    case 2: return s.colour;
    case 3: return kSpriteMulticolour[1];
    default: return -1;
  }
}

// The finished frame (lines 17-299, columns 16-399) of kSprites over standard
// text, against the rules: the first difference (empty when none), and the
// sprites that met another sprite or the text's foreground.
struct SpriteFrame {
  std::string difference;
  uint8_t sprite_sprite = 0;
  uint8_t sprite_data = 0;
};

inline SpriteFrame CompareSpriteFrame(VicMachine& b, const uint8_t background[4], uint8_t border_colour) {
  SpriteFrame result;
  uint32_t bad = 0;
  std::ostringstream first;
  for (uint32_t line = 17; line < 300; ++line) {
    const uint32_t row = line - 17;
    for (uint32_t column = 16; column < 400; ++column) {
      const bool border = line < 51 || line > 250 || column < 48 || column > 367;
      ModelPixel graphics{Palette(border_colour), false};
      if (!border) graphics = ModePixel(b.ram(), background, 0, column - 48, line - 51);
      uint32_t want = graphics.colour;
      uint8_t here = 0;
      bool drawn = false;
      for (const SpriteSetup& s : kSprites) {
        const int colour = SpriteColourAt(b.ram() + 0x3000 + s.n * 64, s, column, line);
        if (colour < 0) continue;
        here |= uint8_t(1u << s.n);
        if (graphics.foreground) result.sprite_data |= uint8_t(1u << s.n);
        if (drawn || border) continue;
        drawn = true;
        if (!(s.behind && graphics.foreground)) want = Palette(uint32_t(colour));
      }
      if (here & (here - 1)) result.sprite_sprite |= here;
      if (b.Pixel(column, row) != want && bad++ == 0) first << "column " << column << " line " << line;
    }
  }
  if (bad) result.difference = std::to_string(bad) + " pixels differ, first at " + first.str();
  return result;
}

// Colours the picture tests set: border 14, backgrounds 6, 2, 5 and 7.
constexpr uint8_t kBackground[4] = {6, 2, 5, 7};
constexpr uint8_t kBorder = 14;

// Text in every cell, the colours above, and a frame run so that both border
// flip-flops have passed their first bottom edge (reset leaves them open).
inline void SetUpScreen(VicMachine& b) {
  b.FillVideoMemory();
  b.Write(24, 0x18);
  b.Write(32, kBorder);
  for (uint32_t i = 0; i < 4; ++i) b.Write(33 + i, kBackground[i]);
  b.Frames(1);
}

}  // namespace c64test
