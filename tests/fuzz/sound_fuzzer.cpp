// Fuzz target for the sound readers: a RIFF WAVE file (KOLVEN_FUZZ_SOUND_wav)
// or an Ogg Vorbis file (KOLVEN_FUZZ_SOUND_ogg), opened from memory as a
// streamed sound is, read through once, looped and sought.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/sound/music.h"
#include "app/sound/sound_file.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  LogSetMode(LOG_MODE_FILE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
#if defined(KOLVEN_FUZZ_SOUND_ogg)
  constexpr bool kOgg = true;
#else
  constexpr bool kOgg = false;
#endif
  QEN_SoundFile* sound = Music::OpenMemoryFile(data, static_cast<uint32_t>(size), kOgg);
  if (!sound) return 0;
  std::vector<uint8_t> block(1 << 14);
  uint32_t total = 0;
  while (total < (1u << 20) && !sound->end) {
    uint32_t got = sound->Read(block.data(), static_cast<uint32_t>(block.size()));
    if (got == 0) break;
    total += got;
  }
  sound->loop = true;
  sound->end = false;
  sound->Read(block.data(), static_cast<uint32_t>(block.size()));
  sound->Seek(sound->loop_start);
  sound->Read(block.data(), static_cast<uint32_t>(block.size()));
  delete sound;
  return 0;
}
