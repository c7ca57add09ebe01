// Programs assembled into test KERNALs that use the VIC-II the way C64
// software does: raster bars from a raster interrupt, the cycles a bad line
// and sprite fetches steal, measured by a CIA timer, every display mode over
// memory the program fills, and sprites over text with both collision
// interrupts. Expected pictures come from the rules' model in c64_vic2_test.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "tests/machines/c64/c64_test_machine.h"
#include "tests/machines/c64/c64_vic2_test.h"

namespace {

using c64test::Built;
using c64test::kWindowColumn;
using c64test::kWindowRow;
using c64test::Palette;
using c64test::VicMachine;

// The colours programs/video_fill.inc sets.
constexpr uint8_t kProgramBackground[4] = {6, 2, 5, 7};
constexpr uint8_t kProgramBorder = 14;

// The finished frame against tests/data/c64/<name>.png, pixel for pixel.
// The golden is stored with the 16 palette colours plus black for the clear
// value; KOLVEN_UPDATE_GOLDENS=1 writes it instead of comparing.
::testing::AssertionResult MatchesGoldenFrame(VicMachine& b, const std::string& name) {
  const MachineFrameBuffer& frame = b.vic().GetPipeline().GetFinished();
  const uint32_t width = C64_VICPixelPipeline::kWidth, height = C64_VICPixelPipeline::kHeight;
  const std::string folder = std::string(KOLVEN_TEST_DATA) + "/c64/", file = name + ".png";
  const char* update = std::getenv("KOLVEN_UPDATE_GOLDENS");
  if (update && std::strcmp(update, "1") == 0) {
    std::vector<uint8_t> indices(size_t(width) * height), palette(17 * 4, 0);
    for (uint32_t i = 0; i < 16; ++i) std::memcpy(&palette[i * 4], &C64_VICPixelPipeline::kPalette[i], 4);
    for (size_t i = 0; i < indices.size(); ++i) {
      const uint32_t pixel = frame.pixels[(i / width) * frame.stride + i % width];
      uint32_t index = 0;
      while (index < 16 && b.vic().GetPipeline().GetColour(index) != pixel) ++index;
      indices[i] = uint8_t(index);
    }
    TextureIOImage image;
    TextureIO::ClearImage(&image);
    image.width = width;
    image.height = height;
    image.pixelFormat = 8;
    image.pitch = width;
    image.pixels = indices.data();
    image.palette = palette.data();
    image.paletteCount = 17;
    File* out = FileSystemCreate(folder.c_str(), file.c_str());
    if (!out) return ::testing::AssertionFailure() << "cannot write " << folder << file;
    const bool ok = TextureIO::SavePNG(&image, out);
    FileSystemClose(out);
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot encode " << file;
  }
  File* in = FileSystemOpen(folder.c_str(), file.c_str());
  if (!in) return ::testing::AssertionFailure() << "cannot open " << folder << file;
  TextureIOImage golden;
  TextureIO::ClearImage(&golden);
  const bool read = TextureIO::LoadPNG(&golden, in);
  FileSystemClose(in);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  if (!read || golden.width != width || golden.height != height || golden.pixelFormat != 32) {
    result = ::testing::AssertionFailure()
             << "cannot read " << file << " as a " << width << " x " << height << " picture";
  } else {
    uint32_t bad = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* rgba = golden.pixels + size_t(y) * golden.pitch + x * 4;
        const uint32_t want = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
        const uint32_t got = frame.pixels[size_t(y) * frame.stride + x] & 0xFFFFFF;
        if (got != want && bad++ == 0)
          result = ::testing::AssertionFailure()
                   << "first difference at (" << x << "," << y << "): " << std::hex << got << " not " << want;
      }
    }
    if (bad) result << std::dec << "; " << bad << " pixels differ";
  }
  TextureIO::FreeImage(&golden);
  return result;
}

// Whole frames until the byte at address is non-zero; false if it stays 0.
bool FramesUntilSet(VicMachine& b, uint32_t address, uint32_t most) {
  for (uint32_t i = 0; i < most && !b.ram()[address]; ++i) b.Frames(1);
  return b.ram()[address] != 0;
}

TEST(C64VicPrograms, RasterInterruptsPaintBorderBars) {
  Built b("raster_bars");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  m.Draw();
  m.Draw();
  const uint8_t calls = ram[5];
  m.Draw();
  EXPECT_EQ(uint8_t(ram[5] - calls), 2) << "two raster interrupts a frame";
  const C64_VICPixelPipeline& pipeline = m.GetVic().GetPipeline();
  const MachineFrameBuffer& frame = pipeline.GetFinished();
  auto pixel = [&](uint32_t column, uint32_t line) { return frame.pixels[size_t(line - 17) * frame.stride + column]; };
  // The change lands inside lines 100 and 150; the lines after them are whole.
  for (uint32_t line = 17; line < 300; ++line) {
    if ((line >= 99 && line <= 101) || (line >= 149 && line <= 151)) continue;
    const uint32_t want = Palette(line > 100 && line < 150 ? 2 : 6);
    for (uint32_t column : {0u, 20u, 47u, 380u, 404u}) EXPECT_EQ(pixel(column, line), want) << column << "," << line;
  }
  // Inside the window the background stays.
  EXPECT_EQ(pixel(200, 120), Palette(6));
}

TEST(C64VicPrograms, ABadLineStealsFortyThreeCyclesFromTheCpu) {
  Built b("badline_timing");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  for (int frame = 0; frame < 5 && !ram[0x14]; ++frame) m.Draw();
  ASSERT_EQ(ram[0x14], 1) << "both measurements taken";
  const uint32_t blank = 0xFFFFu - (ram[0x10] | ram[0x11] << 8);
  const uint32_t shown = 0xFFFFu - (ram[0x12] | ram[0x13] << 8);
  // The loop itself: 40 passes of DEX/BNE, 199 cycles, plus the timer's start and stop.
  EXPECT_GE(blank, 199u);
  EXPECT_LE(blank, 210u);
  // RDY is low from cycle 12 to 54: the CPU, reading every cycle, waits 43.
  EXPECT_EQ(shown - blank, 43u);
}

TEST(C64VicPrograms, SpriteFetchesStealTheirBusCyclesFromTheCpu) {
  Built b("sprite_dma_timing");
  C64& m = b.m();
  const uint8_t* ram = m.GetRam().GetData();
  for (int frame = 0; frame < 8 && !ram[0x16]; ++frame) m.Draw();
  ASSERT_EQ(ram[0x16], 1) << "all three measurements taken";
  auto elapsed = [&](uint32_t at) { return 0xFFFFu - (ram[at] | ram[at + 1] << 8); };
  const uint32_t none = elapsed(0x10), sprite0 = elapsed(0x12), sprites01 = elapsed(0x14);
  // Eight passes of 50 DEX/BNE, the outer loop, the timer's start and stop.
  EXPECT_GE(none, 2000u);
  EXPECT_LE(none, 2070u);
  // 21 lines of fetches. Sprite 0 holds BA low in cycles 55-59 of each;
  // sprite 1's cycles 57-61 overlap them, so the pair costs 55-61.
  EXPECT_EQ(sprite0 - none, 21u * 5);
  EXPECT_EQ(sprites01 - none, 21u * 7);
}

TEST(C64VicPrograms, EveryDisplayModeAProgramSelectsDrawsByTheModeTable) {
  VicMachine b("display_modes");
  ASSERT_TRUE(FramesUntilSet(b, 0x03, 60)) << "video memory filled";
  for (uint32_t mode = 0; mode < 0x80; mode += 0x10) {
    b.ram()[0x02] = uint8_t(mode);
    b.Frames(2);
    ASSERT_EQ(b.Read(17) & 0x60, mode & 0x60);
    ASSERT_EQ(b.Read(22) & 0x10, mode & 0x10);
    EXPECT_EQ(c64test::CompareModeWindow(b, kProgramBackground, mode), "") << "mode " << std::hex << mode;
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < 200; y += 3)
      for (uint32_t x = 0; x < 320; ++x) colours.insert(b.WindowPixel(x, y));
    // ECM with BMM or MCM is invalid: all black, whatever the memory holds.
    if ((mode & 0x40) && (mode & 0x30))
      EXPECT_EQ(colours, std::set<uint32_t>{Palette(0)}) << "mode " << std::hex << mode;
    else
      EXPECT_GT(colours.size(), 4u) << "mode " << std::hex << mode;
    for (uint32_t row : {0u, 100u, 282u}) {
      EXPECT_EQ(b.Pixel(kWindowColumn - 1, row), Palette(kProgramBorder)) << row;
      EXPECT_EQ(b.Pixel(kWindowColumn + 320, row), Palette(kProgramBorder)) << row;
    }
    EXPECT_EQ(b.Pixel(200, kWindowRow - 1), Palette(kProgramBorder));
    EXPECT_EQ(b.Pixel(200, kWindowRow + 200), Palette(kProgramBorder));
  }
}

TEST(C64VicPrograms, WholeScreensMatchTheirGoldenPictures) {
  {
    VicMachine b("display_modes");
    ASSERT_TRUE(FramesUntilSet(b, 0x03, 60));
    b.ram()[0x02] = 0x30;  // multicolour bitmap
    b.Frames(2);
    EXPECT_TRUE(MatchesGoldenFrame(b, "multicolour_bitmap"));
  }
  {
    VicMachine b("sprite_collisions");
    ASSERT_TRUE(FramesUntilSet(b, 0x13, 60));
    b.Frames(1);
    EXPECT_TRUE(MatchesGoldenFrame(b, "sprites_over_text"));
  }
}

TEST(C64VicPrograms, SpritesOverTextCollideAndInterruptTheProgram) {
  VicMachine b("sprite_collisions");
  ASSERT_TRUE(FramesUntilSet(b, 0x13, 60)) << "a collision interrupt";
  b.Frames(1);
  // A static scene collides the same way every frame: one whole frame of
  // handler calls reads every collision bit.
  uint8_t* ram = b.ram();
  ram[0x10] = ram[0x11] = ram[0x12] = 0;
  const uint8_t calls = ram[0x13];
  b.Frames(1);
  EXPECT_NE(ram[0x13], calls);
  const c64test::SpriteFrame frame = c64test::CompareSpriteFrame(b, kProgramBackground, kProgramBorder);
  EXPECT_EQ(frame.difference, "");
  ASSERT_NE(frame.sprite_sprite, 0) << "the sprites are placed to overlap";
  ASSERT_NE(frame.sprite_data, 0) << "and to meet the text";
  EXPECT_EQ(ram[0x10], frame.sprite_sprite);
  EXPECT_EQ(ram[0x11], frame.sprite_data);
  EXPECT_EQ(ram[0x12] & 0x86, 0x86) << "both collision sources and the IRQ bit";
}

}  // namespace
