// The YMF278: its memory map over ROM and RAM (640 KB mirrors, register 2's
// remapping), memory-access mode, wave headers, sample formats, key-on,
// total level and pan, the LFO, the skip flag and a wave's pitch over a
// mixed second.
#include "machines/chips/sound/msx_ymf278.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/machines/chips/sound/moonsound_test_rom.h"
#include "tests/machines/chips/sound/sound_test_machine.h"

namespace {

using moontest::RomPages;
using soundtest::SoundMachine;

void WaveSetAddress(MSX_YMF278& chip, uint32_t address) {
  chip.WriteIO(3, uint8_t(address >> 16));
  chip.WriteIO(4, uint8_t(address >> 8));
  chip.WriteIO(5, uint8_t(address));
}

uint8_t WavePattern(uint32_t r) { return uint8_t((r >> 16) ^ r); }

// Fills the RAM through memory-access mode with WavePattern of each offset.
void WaveFillRam(MSX_YMF278& chip) {
  chip.WriteIO(2, 0x01);
  WaveSetAddress(chip, 0x200000);
  for (uint32_t r = 0; r < chip.GetRamSize(); ++r) chip.WriteIO(6, WavePattern(r));
  chip.WriteIO(2, 0x00);
}

// Slot s plays the wave at the pan, keyed.
void WaveKey(MSX_YMF278& chip, uint32_t slot, uint32_t wave, uint8_t pan = 0) {
  const uint8_t bank1 = chip.ReadIO(uint16_t(0x20 + slot));
  chip.WriteIO(uint16_t(0x20 + slot), uint8_t((bank1 & 0xFE) | ((wave >> 8) & 1)));
  chip.WriteIO(uint16_t(0x08 + slot), uint8_t(wave));
  chip.WriteIO(uint16_t(0x68 + slot), uint8_t(0x80 | pan));
}

struct WaveSides {
  int64_t left = 0, right = 0;
};

WaveSides WaveRender(MSX_YMF278& chip, uint32_t frames) {
  WaveSides sides;
  while (frames > 0) {
    const uint32_t n = frames < 2000 ? frames : 2000;
    chip.Render(n);
    for (uint32_t i = 0; i < n; ++i) {
      sides.left += std::abs(chip.samples_[2 * i]);
      sides.right += std::abs(chip.samples_[2 * i + 1]);
    }
    frames -= n;
  }
  return sides;
}

TEST(Ymf278Memory, RamMapFollowsSizeAndRegister2) {
  const RomPages rom(moontest::WaveRom());
  struct Case {
    uint32_t kb;
    uint8_t reg2;
    uint32_t address;
    int64_t ram_offset;  // -1: unmapped, reads 0xFF
  };
  const Case cases[] = {
      {640, 0, 0x200000, 0},        {640, 0, 0x280000, 0x80000},   {640, 0, 0x2A0000, 0x80000},
      {640, 0, 0x2BFFFF, 0x9FFFF},  {640, 0, 0x300000, -1},        {2048, 0, 0x3FFFFF, 0x1FFFFF},
      {2048, 2, 0x37FFFF, -1},      {2048, 2, 0x200000, -1},       {2048, 2, 0x380000, 0},
      {2048, 2, 0x3A0001, 0xA0001}, {2048, 2, 0x3C0000, 0x140000}, {2048, 2, 0x3E0000, 0x1E0000},
      {256, 2, 0x3A0000, 0x20000},  {256, 2, 0x3C0000, -1},        {640, 2, 0x3A0000, 0x80000},
      {640, 2, 0x3BFFFF, 0x9FFFF},  {640, 2, 0x3C0000, -1},        {640, 2, 0x7A0000, 0x80000},
  };
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF278 chip(&m, c.kb, rom.get());
    ASSERT_EQ(chip.GetRamSize(), c.kb * 1024);
    WaveFillRam(chip);
    chip.WriteIO(2, c.reg2);
    const uint8_t expected = c.ram_offset < 0 ? 0xFF : WavePattern(uint32_t(c.ram_offset));
    EXPECT_EQ(chip.ReadMemory(c.address), expected)
        << c.kb << " KB, reg2 " << int(c.reg2) << ", " << std::hex << c.address;
  }
}

TEST(Ymf278Memory, RomReadsAndShortRomsAndOversizedRam) {
  std::vector<uint8_t> image = moontest::WaveRom();
  image.resize(8192);
  image[0x1FFF] = 0x5A;
  const RomPages one_page(image);
  SoundMachine m;
  MSX_YMF278 chip(&m, 0xFFFFFF, one_page.get());
  EXPECT_EQ(chip.GetRomSize(), 8192u);
  EXPECT_EQ(chip.GetRamSize(), 2048u * 1024) << "RAM is capped at the chip's 2 MB";
  EXPECT_EQ(chip.ReadMemory(0x1FFF), 0x5A);
  EXPECT_EQ(chip.ReadMemory(0x2000), 0xFF) << "beyond a short ROM";
  EXPECT_EQ(chip.ReadMemory(0x1FFFFF), 0xFF);
  EXPECT_EQ(chip.ReadMemory(0x400000 + 0x1FFF), 0x5A) << "addresses are 22 bits";
  EXPECT_EQ(chip.ReadMemory(0x3FFFFF), 0x00) << "zero-filled RAM";
}

TEST(Ymf278Memory, MemoryAccessModeWritesRamAndAdvancesOverRom) {
  const RomPages rom(moontest::WaveRom());
  SoundMachine m;
  MSX_YMF278 chip(&m, 640, rom.get());
  chip.WriteIO(2, 0xC5);
  EXPECT_EQ(chip.ReadIO(2), 0x25) << "register 2 reads 0x20 on top of bits 0-4";
  chip.WriteIO(2, 0x01);
  EXPECT_EQ(chip.ReadIO(2), 0x21);
  WaveSetAddress(chip, 0x200000);
  for (uint8_t i = 0; i < 5; ++i) chip.WriteIO(6, uint8_t(0xA0 + i));
  EXPECT_EQ(chip.GetMemoryAddress(), 0x200005u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(chip.ReadMemory(0x200000 + i), 0xA0 + i);
  // A ROM address is not written, but the address still moves on.
  WaveSetAddress(chip, 0x001000);
  chip.WriteIO(6, 0x77);
  EXPECT_EQ(chip.GetMemoryAddress(), 0x001001u);
  EXPECT_EQ(chip.ReadMemory(0x1000), 0x00);
  // Reads of register 6 advance too.
  WaveSetAddress(chip, 0x200001);
  EXPECT_EQ(chip.ReadIO(6), 0xA1);
  EXPECT_EQ(chip.ReadIO(6), 0xA2);
  EXPECT_EQ(chip.GetMemoryAddress(), 0x200003u);
  EXPECT_EQ(chip.ReadIO(3), 0x20) << "register 3 keeps 6 bits";
  // Outside the mode register 6 reads 0xFF, writes nothing and stays put.
  chip.WriteIO(2, 0x00);
  EXPECT_EQ(chip.ReadIO(6), 0xFF);
  chip.WriteIO(6, 0x55);
  EXPECT_EQ(chip.GetMemoryAddress(), 0x200003u);
  EXPECT_EQ(chip.ReadMemory(0x200003), 0xA3);
}

TEST(Ymf278Waves, WaveNumberLoadsTheHeaderAndItsRegisterBytes) {
  const RomPages rom(moontest::WaveRom());
  SoundMachine m;
  MSX_YMF278 chip(&m, 640, rom.get());
  struct Case {
    uint32_t wave;
    uint8_t format;
    uint32_t start;
    uint16_t end;
  };
  const Case cases[] = {
      {0, 0, 0x1000, 0xFF9C}, {1, 2, 0x2000, 0xFFFC}, {2, 1, 0x3000, 0xFFFE}, {4, 0, 0x300000, 0xFFFE}};
  for (const Case& c : cases) {
    chip.WriteIO(0x08 + 3, uint8_t(c.wave));
    const MSX_YMF278::Slot& s = chip.GetSlot(3);
    EXPECT_EQ(s.wave, c.wave);
    EXPECT_EQ(s.format, c.format) << c.wave;
    EXPECT_EQ(s.start, c.start) << c.wave;
    EXPECT_EQ(s.loop, 0);
    EXPECT_EQ(s.end, c.end) << c.wave;
    EXPECT_EQ(s.ar, 15);
    EXPECT_EQ(s.rr, 15);
    const uint8_t header_regs[5] = {0x00, 0xF0, 0x00, 0x0F, 0x00};
    for (uint32_t bank = 5; bank <= 9; ++bank)
      EXPECT_EQ(chip.ReadIO(uint16_t(8 + bank * 24 + 3)), header_regs[bank - 5]) << c.wave << " bank " << bank;
  }
  EXPECT_EQ(chip.GetSlot(5).ar, 15) << "reset loaded wave 0 into every slot";

  // Waves from 384 up read their headers from h x 0x80000 when h is set:
  // h = 4 puts them at the start of the RAM.
  chip.WriteIO(2, 0x01);
  WaveSetAddress(chip, 0x200000 + 12);
  const uint8_t header[12] = {0x80 | 0x20, 0x01, 0x00, 0x00, 0x10, 0xFF, 0x00, 0x3A, 0x52, 0x63, 0x74, 0x05};
  for (uint8_t b : header) chip.WriteIO(6, b);
  chip.WriteIO(2, 0x10);
  chip.WriteIO(0x20 + 7, 0x01);
  chip.WriteIO(0x08 + 7, 385 & 0xFF);
  const MSX_YMF278::Slot& s = chip.GetSlot(7);
  EXPECT_EQ(s.wave, 385);
  EXPECT_EQ(s.format, 2);
  EXPECT_EQ(s.start, 0x200100u);
  EXPECT_EQ(s.loop, 0x0010);
  EXPECT_EQ(s.end, 0xFF00);
  EXPECT_EQ(s.lfo_speed, 7);
  EXPECT_EQ(s.vibrato, 2);
  EXPECT_EQ(s.ar, 5);
  EXPECT_EQ(s.d1r, 2);
  EXPECT_EQ(s.decay_level, 6 * 32);
  EXPECT_EQ(s.rc, 7);
  EXPECT_EQ(s.rr, 4);
  EXPECT_EQ(s.am_depth, 5);
}

TEST(Ymf278Waves, SampleFormatsDecodeAtKeyOn) {
  const RomPages rom(moontest::WaveRom());
  struct Case {
    uint32_t wave;
    int16_t first, second;
  };
  const Case cases[] = {
      {1, 0x1234, -32768},                    // 16-bit, big-endian
      {2, int16_t(0xABC0), int16_t(0xEFD0)},  // 12-bit pairs in three bytes
      {3, -32768, 32512},                     // 8-bit 0x80, 0x7F
      {4, -256, -256},                        // RAM beyond its 640 KB reads 0xFF
  };
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF278 chip(&m, 640, rom.get());
    WaveKey(chip, 0, c.wave);
    EXPECT_EQ(chip.GetSlot(0).sample1, c.first) << c.wave;
    EXPECT_EQ(chip.GetSlot(0).sample2, c.second) << c.wave;
  }
}

TEST(Ymf278Waves, KeyOnAttackAndARestartingWaveWrite) {
  const RomPages rom(moontest::WaveRom());
  SoundMachine m;
  MSX_YMF278 chip(&m, 640, rom.get());
  EXPECT_TRUE(chip.skip_);
  WaveKey(chip, 0, 0);
  EXPECT_FALSE(chip.skip_);
  EXPECT_EQ(chip.GetSlot(0).envelope, 0) << "AR 15 starts at full level";
  EXPECT_EQ(chip.GetSlot(0).state, MSX_YMF278::kSustain) << "decay level 0";
  chip.WriteIO(0x98 + 1, 0xF0);
  chip.WriteIO(0xB0 + 1, 0x30);
  chip.WriteIO(0x68 + 1, 0x80);
  EXPECT_EQ(chip.GetSlot(1).state, MSX_YMF278::kDecay);
  EXPECT_EQ(chip.GetSlot(1).envelope, 0);
  WaveKey(chip, 2, 5);
  EXPECT_EQ(chip.GetSlot(2).state, MSX_YMF278::kAttack) << "AR 4";
  EXPECT_EQ(chip.GetSlot(2).envelope, 640);
  WaveRender(chip, 5000);
  EXPECT_LT(chip.GetSlot(2).envelope, 640);

  // A new wave number on a keyed slot starts it again from the top.
  WaveKey(chip, 3, 0);
  WaveRender(chip, 50);
  EXPECT_EQ(chip.GetSlot(3).position, 26) << "half a sample a frame";
  chip.WriteIO(0x08 + 3, 3);
  EXPECT_EQ(chip.GetSlot(3).position, 1);
  EXPECT_EQ(chip.GetSlot(3).fraction, 0u);
  EXPECT_EQ(chip.GetSlot(3).sample1, -32768);
  EXPECT_EQ(chip.GetSlot(3).state, MSX_YMF278::kSustain);

  // Key off: release, then off, and the render sets the skip flag.
  for (uint32_t s = 0; s < 4; ++s) chip.WriteIO(uint16_t(0x68 + s), 0x00);
  EXPECT_EQ(chip.GetSlot(0).state, MSX_YMF278::kRelease);
  EXPECT_FALSE(chip.skip_);
  WaveRender(chip, 2000);
  EXPECT_EQ(chip.GetSlot(0).state, MSX_YMF278::kOff);
  EXPECT_TRUE(chip.skip_);
}

TEST(Ymf278Level, TotalLevel254And255SilenceAtOnceOrByGliding) {
  const RomPages rom(moontest::WaveRom());
  SoundMachine m;
  MSX_YMF278 chip(&m, 640, rom.get());
  WaveKey(chip, 0, 0);
  EXPECT_GT(WaveRender(chip, 1000).left, 0);
  chip.WriteIO(0x50, 0xFF);
  EXPECT_EQ(chip.GetSlot(0).current_tl, 255) << "bit 0 takes the target at once";
  EXPECT_EQ(WaveRender(chip, 1000).left, 0);

  SoundMachine m2;
  MSX_YMF278 glide(&m2, 640, rom.get());
  WaveKey(glide, 0, 0);
  glide.WriteIO(0x50, 0xFE);
  EXPECT_EQ(glide.GetSlot(0).target_tl, 255);
  EXPECT_EQ(glide.GetSlot(0).current_tl, 0);
  WaveRender(glide, 27 * 10);
  EXPECT_EQ(glide.GetSlot(0).current_tl, 10) << "one step every 27 frames";
  WaveRender(glide, 27 * 149);
  EXPECT_EQ(glide.GetSlot(0).current_tl, 159);
  EXPECT_GT(WaveRender(glide, 26).left, 0);
  WaveRender(glide, 1);
  EXPECT_EQ(glide.GetSlot(0).current_tl, 160);
  EXPECT_EQ(WaveRender(glide, 27 * 18).left, 0) << "silent from 160";
  EXPECT_EQ(glide.GetSlot(0).current_tl, 178);
  // Back to louder: down one step every 9 frames, two times in three.
  glide.WriteIO(0x50, 0x00);
  WaveRender(glide, 27 * 10);
  EXPECT_EQ(glide.GetSlot(0).current_tl, 178 - 20);
}

TEST(Ymf278Level, PanPositionsScaleEachSide) {
  const RomPages rom(moontest::WaveRom());
  struct Case {
    uint8_t pan_register;  // bits 0-3 the pan, bit 4 forces pan 8
    int32_t left, right;   // of 32
  };
  const Case cases[] = {{0, 32, 32},  {1, 24, 32}, {3, 12, 32}, {6, 4, 32},   {7, 0, 32},  {8, 0, 0},
                        {0x13, 0, 0}, {9, 32, 0},  {10, 32, 4}, {13, 32, 12}, {15, 32, 24}};
  int64_t full = 0;
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF278 chip(&m, 640, rom.get());
    WaveKey(chip, 0, 5, c.pan_register);
    chip.WriteIO(0x98, 0xF0);  // instant attack
    chip.WriteIO(0x68, 0x00);
    chip.WriteIO(0x68, uint8_t(0x80 | c.pan_register));
    const WaveSides sides = WaveRender(chip, 4000);
    if (full == 0) full = sides.left;
    ASSERT_GT(full, 0);
    EXPECT_NEAR(double(sides.left) / full, c.left / 32.0, 0.01) << int(c.pan_register);
    EXPECT_NEAR(double(sides.right) / full, c.right / 32.0, 0.01) << int(c.pan_register);
  }
}

TEST(Ymf278Lfo, TremoloSwingsTheLevelAndVibratoKeepsTheMeanPitch) {
  const RomPages rom(moontest::WaveRom());
  struct Case {
    uint8_t lfo;  // speed bits 3-5, vibrato depth bits 0-2
    uint8_t am;
    bool level_swings;
  };
  const Case cases[] = {{0x00, 0, false}, {0x38, 7, true}, {0x3F, 0, false}, {0x20, 4, true}};
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF278 chip(&m, 640, rom.get());
    WaveKey(chip, 0, 0);
    chip.WriteIO(0x80, c.lfo);
    chip.WriteIO(0xE0, c.am);
    // Peaks of 200-frame blocks (two cycles of the sine at 220.5 Hz).
    int32_t loudest = 0, quietest = 1 << 30;
    std::vector<int32_t> left;
    for (int block = 0; block < 220; ++block) {
      chip.Render(200);
      int32_t peak = 0;
      for (int i = 0; i < 200; ++i) {
        peak = std::max(peak, std::abs(chip.samples_[2 * i]));
        left.push_back(chip.samples_[2 * i]);
      }
      loudest = std::max(loudest, peak);
      quietest = std::min(quietest, peak);
    }
    EXPECT_EQ(double(loudest) / quietest > 1.5, c.level_swings) << int(c.lfo) << "/" << int(c.am);
    const double hz = 22050.0 / moontest::kSineSamples;
    EXPECT_NEAR(soundtest::RisingCrossings(left), hz, hz / 100) << int(c.lfo);
  }
  // The LFO bit (bank 4 bit 5) stops it and clears its counter.
  SoundMachine m;
  MSX_YMF278 chip(&m, 640, rom.get());
  WaveKey(chip, 0, 0);
  chip.WriteIO(0x80, 0x38);
  chip.Render(100);
  EXPECT_EQ(chip.GetSlot(0).lfo_counter, 100u * 42);
  chip.WriteIO(0x68, 0xA0);
  EXPECT_FALSE(chip.GetSlot(0).lfo_active);
  EXPECT_EQ(chip.GetSlot(0).lfo_counter, 0u);
  chip.Render(100);
  EXPECT_EQ(chip.GetSlot(0).lfo_counter, 0u);
}

TEST(Ymf278Pitch, WaveCountedOverAMixedSecondMatchesItsStep) {
  const RomPages rom(moontest::WaveRom());
  struct Case {
    int32_t octave;
    uint32_t fnum;
  };
  const Case cases[] = {{0, 0}, {0, 512}, {1, 100}, {-1, 900}};
  for (const Case& c : cases) {
    SoundMachine m;
    MSX_YMF278 chip(&m, 640, rom.get());
    chip.WriteIO(0x20, uint8_t((c.fnum & 0x7F) << 1));
    chip.WriteIO(0x38, uint8_t(((c.octave & 15) << 4) | (c.fnum >> 7)));
    WaveKey(chip, 0, 0);
    const uint32_t step = MSX_YMF278::CalcStep(c.octave, c.fnum, 0);
    EXPECT_EQ(chip.GetSlot(0).step, step);
    const double hz = step / 65536.0 * 44100.0 / moontest::kSineSamples;
    const int rises = soundtest::RisingCrossings(m.Mix(44100));
    EXPECT_NEAR(rises, hz, hz / 100) << c.octave << "/" << c.fnum;
  }
  EXPECT_EQ(MSX_YMF278::CalcStep(0, 0, 0), 0x8000u);
  EXPECT_EQ(MSX_YMF278::CalcStep(-8, 1023, 0), 0u);
  EXPECT_EQ(MSX_YMF278::CalcStep(7, 1023, 0), uint32_t(2047) << 12);
}

}  // namespace
