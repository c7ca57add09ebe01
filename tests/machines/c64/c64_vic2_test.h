// A built C64 with helpers to run its VIC-II to a given line and cycle, to
// fill video memory and to read the finished frame buffer; and a model of the
// graphics modes worked out from the chip's rules, for expected pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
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
  VicMachine() : Built("counter") {}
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

}  // namespace c64test
