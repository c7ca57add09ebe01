// A wave ROM made at test time (no real one is at hand): 2 MB with wave
// headers whose samples the tests know, and the same image as 8 KB pages.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/framework/zk_rom_pages.h"

namespace moontest {

// Header byte 0: format in bits 6-7, start bits 16-21; the five register
// bytes go to the LFO/vibrato, AR/D1R, DL/D2R, RC/RR and AM registers.
inline void PutWaveHeader(std::vector<uint8_t>& mem, uint32_t at, uint8_t format, uint32_t start, uint16_t loop,
                          uint16_t end, const uint8_t (&regs)[5]) {
  mem[at] = uint8_t((format << 6) | ((start >> 16) & 0x3F));
  mem[at + 1] = uint8_t(start >> 8);
  mem[at + 2] = uint8_t(start);
  mem[at + 3] = uint8_t(loop >> 8);
  mem[at + 4] = uint8_t(loop);
  mem[at + 5] = uint8_t(end >> 8);
  mem[at + 6] = uint8_t(end);
  for (uint32_t i = 0; i < 5; ++i) mem[at + 7 + i] = regs[i];
}

// Instant attack, no decay, release 15.
constexpr uint8_t kPlainRegs[5] = {0x00, 0xF0, 0x00, 0x0F, 0x00};
constexpr uint32_t kSineSamples = 100;

// Wave 0: an 8-bit sine of 100 samples at 0x1000, looped whole.
// Wave 1: 16-bit samples 0x1234, 0x8000, 0x7FFF, 0x0001 at 0x2000.
// Wave 2: 12-bit samples from the bytes AB CD EF at 0x3000.
// Wave 3: 8-bit bytes 80 7F at 0x4000.
// Wave 4: 8-bit samples at 0x300000, beyond any 640 KB RAM.
// Wave 5: a 16-bit sine of 100 samples at 0x5000, AR 4 (a slow attack).
inline std::vector<uint8_t> WaveRom(uint32_t bytes = 0x200000) {
  std::vector<uint8_t> rom(bytes, 0);
  const uint16_t sine_end = uint16_t(0x10000 - kSineSamples);
  PutWaveHeader(rom, 0, 0, 0x1000, 0, sine_end, kPlainRegs);
  PutWaveHeader(rom, 12, 2, 0x2000, 0, 0x10000 - 4, kPlainRegs);
  PutWaveHeader(rom, 24, 1, 0x3000, 0, 0x10000 - 2, kPlainRegs);
  PutWaveHeader(rom, 36, 0, 0x4000, 0, 0x10000 - 2, kPlainRegs);
  PutWaveHeader(rom, 48, 0, 0x300000, 0, 0x10000 - 2, kPlainRegs);
  const uint8_t slow[5] = {0x00, 0x40, 0x00, 0x0F, 0x00};
  PutWaveHeader(rom, 60, 2, 0x5000, 0, sine_end, slow);
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < kSineSamples; ++i) {
    const double s = std::sin(2.0 * pi * i / kSineSamples);
    rom[0x1000 + i] = uint8_t(int8_t(std::lround(100.0 * s)));
    const int16_t wide = int16_t(std::lround(20000.0 * s));
    rom[0x5000 + 2 * i] = uint8_t(uint16_t(wide) >> 8);
    rom[0x5000 + 2 * i + 1] = uint8_t(wide);
  }
  const uint8_t wide[8] = {0x12, 0x34, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x01};
  for (uint32_t i = 0; i < 8; ++i) rom[0x2000 + i] = wide[i];
  rom[0x3000] = 0xAB;
  rom[0x3001] = 0xCD;
  rom[0x3002] = 0xEF;
  rom[0x4000] = 0x80;
  rom[0x4001] = 0x7F;
  return rom;
}

// The image as the 8 KB pages the chip is built from; freed with the object.
class RomPages {
 public:
  explicit RomPages(const std::vector<uint8_t>& image) {
    Buffer buffer(uint32_t(image.size()));
    for (size_t i = 0; i < image.size(); ++i) buffer.GetData()[i] = image[i];
    ZK_LoadPagesFromBuffer(&buffer, &pages_);
  }
  ~RomPages() { ZK_FreePages(&pages_); }
  RomPages(const RomPages&) = delete;
  RomPages& operator=(const RomPages&) = delete;
  const QEN_Array* get() const { return &pages_; }

 private:
  QEN_Array pages_{8, 8};
};

}  // namespace moontest
