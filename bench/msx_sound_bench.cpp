// One emulated second (44100 frames) of each MSX sound chip with every voice
// sounding, rendered on one core. The figure that counts is the ratio to real
// time (target: 100, that is at most 10 ms per emulated second).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "machines/chips/sound/msx_scc.h"
#include "machines/chips/sound/msx_sn76489.h"
#include "machines/chips/sound/msx_turbor_pcm.h"
#include "machines/chips/sound/msx_y8950.h"
#include "machines/chips/sound/msx_ym2413.h"
#include "machines/chips/sound/msx_ymf262.h"
#include "machines/chips/sound/msx_ymf278.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"
#include "machines/framework/zk_rom_pages.h"

namespace {

class BenchMachine : public ZK_Machine {
 public:
  BenchMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) {
    cpu_ = new MSX_CPU(this);
    mixer_->Restart(cpu_->GetTime());
  }
};

template <typename Chip>
void RenderSecond(benchmark::State& state, Chip& chip) {
  for (auto _ : state) {
    for (uint32_t done = 0; done < 44100; done += 1000) chip.Render(1000);
    benchmark::DoNotOptimize(chip.samples_.data());
  }
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SCC(benchmark::State& state) {
  BenchMachine machine;
  MSX_SCC scc(&machine);
  scc.WriteRegister(MSX_SCC::kModeRegisterNumber, MSX_SCC::kModeSCCPlus);
  for (uint32_t i = 0; i < 0xA0; ++i) scc.WriteRegister(i, uint8_t(i * 37));
  for (uint32_t v = 0; v < 5; ++v) {
    scc.WriteRegister(0xA0 + 2 * v, 0x40 + 17 * v);
    scc.WriteRegister(0xA1 + 2 * v, 1);
    scc.WriteRegister(0xAA + v, 15);
  }
  scc.WriteRegister(0xAF, 0x1F);
  scc.stereo_ = state.range(0) != 0;
  RenderSecond(state, scc);
}
BENCHMARK(BM_SCC)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_YM2413(benchmark::State& state) {
  BenchMachine machine;
  MSX_YM2413 fm(&machine);
  const bool rhythm = state.range(0) != 0;
  for (uint32_t c = 0; c < 9; ++c) {
    fm.WriteRegister(0x30 + c, uint8_t(((c % 15) + 1) << 4));
    fm.WriteRegister(0x10 + c, uint8_t(0x40 + 11 * c));
    fm.WriteRegister(0x20 + c, 0x19);  // key on, block 4, sustain off
  }
  if (rhythm) fm.WriteRegister(0x0E, 0x3F);
  RenderSecond(state, fm);
}
BENCHMARK(BM_YM2413)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SN76489(benchmark::State& state) {
  BenchMachine machine;
  MSX_SN76489 sn(&machine);
  const uint8_t bytes[] = {0x8E, 0x0F, 0x90, 0xA5, 0x0B, 0xB2, 0xC9, 0x07, 0xD4, 0xE4, 0xF3};
  for (uint8_t b : bytes) sn.WriteRegister(0, b);
  RenderSecond(state, sn);
}
BENCHMARK(BM_SN76489)->Unit(benchmark::kMillisecond);

void BM_TurboRPCM(benchmark::State& state) {
  BenchMachine machine;
  MSX_TurboRPCM pcm(&machine);
  pcm.WriteIO(0xA5, 0x03);
  pcm.WriteIO(0xA4, 0x40);
  ZK_DAC& dac = *pcm.GetDAC();
  for (auto _ : state) {
    for (uint32_t done = 0; done < 44100; done += 1000) {
      pcm.WriteIO(0xA4, uint8_t(done));  // a new level every block keeps the DAC active
      dac.Render(1000);
    }
    benchmark::DoNotOptimize(dac.samples_.data());
  }
  state.counters["x_real_time"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurboRPCM)->Unit(benchmark::kMillisecond);

// OPL3 mode, all 18 channels keyed with vibrato and tremolo on the carriers
// (or 15 and the rhythm voices). Target: 50 times real time.
void BM_YMF262(benchmark::State& state) {
  BenchMachine machine;
  MSX_YMF262 fm(&machine);
  fm.WriteIO(0x105, 0x01);
  fm.WriteIO(0x104, 0x09);  // two 4-operator pairs
  for (uint32_t c = 0; c < 18; ++c) {
    const uint32_t bank = (c / 9) * 0x100, i = c % 9, op = bank + (i / 3) * 8 + i % 3;
    const uint8_t values[5][2] = {{0x21, 0xE1}, {0x10, 0x00}, {0xF2, 0xF2}, {0x24, 0x24}, {uint8_t(c & 7), 0x00}};
    const uint32_t bases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (uint32_t r = 0; r < 5; ++r) {
      fm.WriteIO(uint16_t(op + bases[r]), values[r][0]);
      fm.WriteIO(uint16_t(op + bases[r] + 3), values[r][1]);
    }
    fm.WriteIO(uint16_t(bank + 0xC0 + i), uint8_t(0x30 | ((c % 7) << 1)));
    fm.WriteIO(uint16_t(bank + 0xA0 + i), uint8_t(0x40 + 11 * c));
    fm.WriteIO(uint16_t(bank + 0xB0 + i), 0x31);
  }
  fm.WriteIO(0xBD, state.range(0) != 0 ? 0xFF : 0xC0);
  RenderSecond(state, fm);
}
BENCHMARK(BM_YMF262)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// All 24 slots playing a looped 16-bit wave (12-bit with the argument) at
// different pitches, with vibrato and tremolo. Target: 50 times real time.
void BM_YMF278(benchmark::State& state) {
  BenchMachine machine;
  Buffer image(8192);
  uint8_t* rom = image.GetData();
  const uint8_t header[12] = {
      uint8_t(state.range(0) != 0 ? 0x40 : 0x80), 0x01, 0x00, 0x00, 0x00, 0xFE, 0x00, 0x2B, 0xF0, 0x00, 0x0F, 0x03};
  for (uint32_t i = 0; i < 12; ++i) rom[i] = header[i];
  for (uint32_t i = 0; i < 1024; ++i) rom[0x100 + i] = uint8_t(i * 7);
  QEN_Array pages(8, 8);
  ZK_LoadPagesFromBuffer(&image, &pages);
  MSX_YMF278 wave(&machine, 640, &pages);
  ZK_FreePages(&pages);
  for (uint32_t s = 0; s < 24; ++s) {
    wave.WriteIO(uint16_t(0x20 + s), uint8_t(s * 10));
    wave.WriteIO(uint16_t(0x38 + s), uint8_t(((s % 4) << 4) | (s & 7)));
    wave.WriteIO(uint16_t(0x08 + s), 0);
    wave.WriteIO(uint16_t(0x68 + s), uint8_t(0x80 | (s % 16)));
  }
  RenderSecond(state, wave);
}
BENCHMARK(BM_YMF278)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Nine FM channels (or six and the five drums) with vibrato and tremolo, and
// the ADPCM voice looping over 64 KB of RAM.
void BM_Y8950(benchmark::State& state) {
  BenchMachine machine;
  MSX_Y8950 chip(&machine);
  const auto reg = [&chip](uint8_t r, uint8_t v) {
    chip.WriteRegister(0, r);
    chip.WriteRegister(1, v);
  };
  const bool rhythm = state.range(0) != 0;
  for (uint8_t off : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21}) {
    reg(uint8_t(0x20 + off), uint8_t(0xE1 + off % 4));
    reg(uint8_t(0x40 + off), 0x10);
    reg(uint8_t(0x60 + off), 0xF2);
    reg(uint8_t(0x80 + off), 0x24);
  }
  for (uint8_t c = 0; c < 9; ++c) {
    reg(uint8_t(0xC0 + c), uint8_t(c % 2 | 0x0C));
    reg(uint8_t(0xA0 + c), uint8_t(0x40 + 11 * c));
    reg(uint8_t(0xB0 + c), 0x31);
  }
  reg(0xBD, rhythm ? 0xFF : 0xC0);
  reg(0x09, 0x00);
  reg(0x0A, 0x00);
  reg(0x0B, 0xFF);
  reg(0x0C, 0x3F);
  for (uint32_t i = 0; i < 0x10000; ++i) reg(0x0F, uint8_t(i * 73 + (i >> 5)));
  reg(0x10, 0x00);
  reg(0x11, 0x40);
  reg(0x12, 0xC0);
  reg(0x07, 0x90);  // play, repeating
  RenderSecond(state, chip);
}
BENCHMARK(BM_Y8950)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
