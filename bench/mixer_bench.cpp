// Throughput of the sound mixer: 32 playing 16-bit stereo 44.1 kHz channels,
// mixed into the device's stereo output. The counter "realtime" is seconds of
// sound mixed per second of work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio_mixer.h"

namespace {

void MixThirtyTwoChannels(benchmark::State& state) {
  plat::AudioMixer mixer;  // never opened: the benchmark drives the mix itself
  plat::PcmFormat format;
  const uint32_t bytes = 44100 * 4;  // one second, looping
  std::vector<int16_t> tone(bytes / 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  for (int c = 0; c < 32; ++c) {
    plat::SoundBuffer* buffer = mixer.CreateBuffer(format, bytes);
    void *first, *second;
    uint32_t first_bytes, second_bytes;
    buffer->Lock(0, bytes, false, &first, &first_bytes, &second, &second_bytes);
    std::memcpy(first, tone.data(), first_bytes);
    buffer->Unlock(first, first_bytes, second, second_bytes);
    buffer->SetVolume(-600 - c * 10);
    buffer->SetPan(c * 500 - 8000);
    buffer->Play(true);
  }
  std::vector<int16_t> out(plat::AudioMixer::kPeriodFrames * 2);
  for (auto _ : state) {
    mixer.Mix(out.data(), plat::AudioMixer::kPeriodFrames);
    benchmark::DoNotOptimize(out.data());
  }
  double frames = static_cast<double>(state.iterations()) * plat::AudioMixer::kPeriodFrames;
  state.counters["realtime"] =
      benchmark::Counter(frames / plat::AudioMixer::kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(MixThirtyTwoChannels);

}  // namespace
