// The sound readers: WAV, Ogg Vorbis and memory.
#include "app/sound/sound_file.h"

#include <cstring>
#include <new>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/vorbis_calls.h"

QEN_SoundFile::~QEN_SoundFile() { FileSystemClose(file); }

uint32_t QEN_SoundFile::Read(void* destination, uint32_t n) {
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t delivered = 0;
  bool restarted = false;
  while (delivered < n) {
    uint32_t got = ReadSome(out + delivered, n - delivered);
    if (got > 0) {
      delivered += got;
      restarted = false;
      continue;
    }
    // A source that gives nothing right after a restart has no sound at all:
    // end instead of spinning.
    if (!loop || restarted) {
      end = true;
      break;
    }
    Seek(loop_start);
    OnRestart();
    restarted = true;
  }
  std::memset(out + delivered, 0, n - delivered);
  return delivered;
}

// --- WAV

uint32_t QEN_SoundFileWAV::ReadSome(uint8_t* destination, uint32_t n) {
  int64_t at = file->Tell();
  // Chunks after "data" are not sound.
  if (at < 0 || at >= data_end) return 0;
  uint64_t left = data_end - static_cast<uint64_t>(at);
  if (n > left) n = static_cast<uint32_t>(left);
  return file->ReadBytes(destination, n);
}

void QEN_SoundFileWAV::Seek(uint32_t target) { file->SeekTo(target); }

// --- Ogg Vorbis

QEN_SoundFileOGG::QEN_SoundFileOGG() : decoder(new (std::nothrow) OggVorbis_File()) {}

QEN_SoundFileOGG::~QEN_SoundFileOGG() {
  if (decoder && opened) plat::Vorbis()->clear(decoder);
  delete decoder;
}

uint32_t QEN_SoundFileOGG::ReadSome(uint8_t* destination, uint32_t n) {
  int bitstream = 0;
  int chunk = n > 0x10000 ? 0x10000 : static_cast<int>(n);
  long got = plat::Vorbis()->read(decoder, reinterpret_cast<char*>(destination), chunk, 0, 2, 1, &bitstream);
  if (got <= 0) return 0;
  position += static_cast<uint32_t>(got);
  return static_cast<uint32_t>(got);
}

void QEN_SoundFileOGG::Seek(uint32_t sample) { plat::Vorbis()->pcm_seek(decoder, sample); }

// --- Memory

uint32_t QEN_SoundFileMEM::ReadSome(uint8_t* destination, uint32_t n) {
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (offset >= size) return 0;
  if (n > size - offset) n = size - offset;
  std::memcpy(destination, bytes.data() + offset, n);
  offset += n;
  return n;
}

void QEN_SoundFileMEM::Seek(uint32_t target) { offset = target; }
