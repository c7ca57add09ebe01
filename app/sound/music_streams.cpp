// The sound device's operations that open the readers, and the streamed channels they feed.

#include <cstring>
#include <limits>
#include <new>

#include "app/sound/music.h"
#include "app/sound/sound_file.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/clock.h"
#include "platform/vorbis_calls.h"

// --- Opening

namespace {

bool ReadTag(File* file, char tag[4], uint32_t* size) {
  return file->ReadBytes(tag, 4) == 4 && file->ReadBytes(size, 4) == 4;
}

size_t OggRead(void* destination, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  uint64_t bytes = static_cast<uint64_t>(size) * count;
  if (bytes > std::numeric_limits<uint32_t>::max()) bytes = std::numeric_limits<uint32_t>::max() / size * size;
  auto* file = static_cast<File*>(source);
  return file->ReadBytes(destination, static_cast<uint32_t>(bytes)) / size;
}

// A memory File answers a seek with the new position, a disk File with 0.
int OggSeek(void* source, ogg_int64_t offset, int origin) {
  return static_cast<File*>(source)->Seek(offset, origin) < 0 ? -1 : 0;
}

long OggTell(void* source) { return static_cast<long>(static_cast<File*>(source)->Tell()); }

const char* VorbisMessage(int code) {
  switch (code) {
    case OV_EVERSION:
      return "Vorbis version mismatch.";
    case OV_EBADHEADER:
      return "Invalid Vorbis bitstream header.";
    case OV_ENOTVORBIS:
      return "Bitstream does not contain any Vorbis data.";
    case OV_EFAULT:
      return "Internal logic fault; indicates a bug or heap/stack corruption.";
    case OV_EREAD:
      return "A read from media returned an error.";
    default:
      return nullptr;
  }
}

}  // namespace

QEN_SoundFile* Music::OpenWAV(File* file) {
  if (!file) return nullptr;
  int64_t file_size = file->GetSize();
  char tag[4];
  uint32_t riff_size = 0;
  char wave[4];
  bool have_fmt = false, have_data = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, data_start = 0, data_size = 0;
  if (!ReadTag(file, tag, &riff_size) || std::memcmp(tag, "RIFF", 4) != 0 || file->ReadBytes(wave, 4) != 4 ||
      std::memcmp(wave, "WAVE", 4) != 0) {
    FileSystemClose(file);
    return nullptr;
  }
  while (!(have_fmt && have_data)) {
    uint32_t size = 0;
    if (!ReadTag(file, tag, &size)) break;
    int64_t body = file->Tell();
    int64_t left = file_size - body;
    if (std::memcmp(tag, "fmt ", 4) == 0 && !have_fmt) {
      if (size < 14 || size > left) break;
      uint8_t fmt[18] = {};
      file->ReadBytes(fmt, size < 18 ? size : 18);
      std::memcpy(&channels, fmt + 2, 2);
      std::memcpy(&rate, fmt + 4, 4);
      std::memcpy(&bits, fmt + 14, 2);
      have_fmt = true;
    } else if (std::memcmp(tag, "data", 4) == 0 && !have_data) {
      data_start = static_cast<uint32_t>(body);
      // A size past the end of the file is cut to what is there.
      data_size = size > left ? static_cast<uint32_t>(left) : size;
      have_data = true;
    }
    uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
    if (next > static_cast<uint64_t>(file_size)) next = static_cast<uint64_t>(file_size);
    if (file->SeekTo(static_cast<int64_t>(next)) < 0) break;
  }
  if (!have_fmt || !have_data || channels == 0 || rate == 0) {
    FileSystemClose(file);
    return nullptr;
  }
  auto* reader = new (std::nothrow) QEN_SoundFileWAV();
  if (!reader) {
    Log("Music::OpenWAV -> Memory Error when creating the handle");
    FileSystemClose(file);
    return nullptr;
  }
  reader->file = file;
  reader->stereo = channels > 1;
  reader->bits16 = bits == 16;
  reader->rate = rate;
  reader->data_size = data_size;
  reader->loop_start = data_start;
  reader->data_end = data_start + data_size;
  file->SeekTo(data_start);
  return reader;
}

QEN_SoundFile* Music::OpenOGG(File* file) {
  if (!file) return nullptr;
  // Without the decoder's module the stream fails to open, as an unusable one does.
  if (!plat::Vorbis()) {
    FileSystemClose(file);
    return nullptr;
  }
  auto* reader = new (std::nothrow) QEN_SoundFileOGG();
  if (!reader || !reader->decoder) {
    Log("Music::OpenOGG -> Memory Error when creating the handle");
    delete reader;
    FileSystemClose(file);
    return nullptr;
  }
  reader->file = file;  // the reader closes it, on failure too
  // No close callback: the reader owns the File and closes it exactly once.
  ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
  int result = plat::Vorbis()->open_callbacks(file, reader->decoder, nullptr, 0, callbacks);
  if (result != 0) {
    if (const char* message = VorbisMessage(result)) Log("%s", message);
    delete reader;
    return nullptr;
  }
  reader->opened = true;
  vorbis_info* info = plat::Vorbis()->info(reader->decoder, 0);
  ogg_int64_t samples = plat::Vorbis()->pcm_total(reader->decoder, -1);
  uint64_t bytes = info && samples >= 0 ? static_cast<uint64_t>(samples) * info->channels * 2u : 0;
  if (!info || samples < 0 || info->channels < 1 || info->rate <= 0 || bytes > std::numeric_limits<uint32_t>::max()) {
    delete reader;
    return nullptr;
  }
  reader->bits16 = true;
  reader->stereo = info->channels > 1;
  reader->rate = static_cast<uint32_t>(info->rate);
  reader->data_size = static_cast<uint32_t>(bytes);
  reader->loop_start = static_cast<uint32_t>(plat::Vorbis()->pcm_tell(reader->decoder));
  return reader;
}

QEN_SoundFile* Music::OpenMEM(const void* data, uint32_t size, bool stereo, bool bits16, uint32_t rate, bool loop) {
  auto* reader = new (std::nothrow) QEN_SoundFileMEM();
  if (!reader) {
    Log("Music::OpenMEM -> Memory Error when creating the handle");
    return nullptr;
  }
  try {
    reader->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? size : 0));
  } catch (const std::bad_alloc&) {
    Log("Music::OpenMEM -> Memory Error when creating the buffer");
    delete reader;
    return nullptr;
  }
  reader->stereo = stereo;
  reader->bits16 = bits16;
  reader->rate = rate;
  reader->loop = loop;
  reader->data_size = static_cast<uint32_t>(reader->bytes.size());
  return reader;
}

QEN_SoundFile* Music::OpenMemoryFile(const void* data, uint32_t size, bool ogg) {
  if (!data || size == 0) return nullptr;
  // A streamed sound outlives the caller's bytes, so the reader keeps a copy.
  // The File only reads it: a writable memory File would count its size as
  // what was written up to its cursor.
  std::vector<uint8_t> copy;
  try {
    copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto* file = new File();
  if (!file->OpenMemory(copy.data(), size, 0, false)) {
    FileSystemClose(file);
    return nullptr;
  }
  QEN_SoundFile* reader = ogg ? OpenOGG(file) : OpenWAV(file);  // closes the file on failure
  if (reader) reader->backing = std::move(copy);
  return reader;
}

// --- Streamed channels

bool Music::CreateChannelStream(SoundChannel* channel, QEN_SoundFile* reader, uint32_t size) {
  if (channel->stream) {
    StopStream(channel);
    channel->stream.reset();
  }
  auto stream = std::make_unique<StreamRecord>();
  try {
    stream->staging.assign(size, 0);
  } catch (const std::bad_alloc&) {
    Log("CreateChannelStream :: Not memory available for buffer");
    return false;
  }
  stream->owner = this;
  stream->channel = channel;
  stream->reader.reset(reader);
  stream->size = size;
  channel->stream = std::move(stream);
  channel->buffer_size = size;
  return true;
}

bool Music::MakeStreamChannel(SoundChannel* channel, QEN_SoundFile* reader) {
  uint32_t size = channel->stereo ? 0x40000 : 0x20000;
  if (!CreateChannelStream(channel, reader, size)) return false;
  if (!FillChannel(channel, nullptr, size)) {
    // The record goes, but the caller still owns the reader it passed.
    channel->stream->reader.release();
    channel->stream.reset();
    return false;
  }
  return true;
}

void Music::WriteStreamHalf(StreamRecord& stream, uint32_t offset) {
  uint32_t half = stream.size / 2;
  stream.reader->Read(stream.staging.data(), half);
  void *first = nullptr, *second = nullptr;
  uint32_t first_bytes = 0, second_bytes = 0;
  // A failed lock skips this refill.
  if (!stream.channel->buffer ||
      !stream.channel->buffer->Lock(offset, half, false, &first, &first_bytes, &second, &second_bytes))
    return;
  std::memcpy(first, stream.staging.data(), first_bytes);
  if (second) std::memcpy(second, stream.staging.data() + first_bytes, second_bytes);
  stream.channel->buffer->Unlock(first, first_bytes, second, second_bytes);
}

uint32_t Music::StreamThread(void* argument) {
  auto* channel = static_cast<SoundChannel*>(argument);
  StreamRecord& stream = *channel->stream;
  channel->state |= CHANNEL_STREAMING;
  uint32_t half = stream.size / 2;  // the first half was written by the play
  bool second_next = true;
  while (stream.thread.IsActive()) {
    if (channel->state & CHANNEL_PLAYING) {
      uint32_t play = 0;
      channel->buffer->GetCursors(&play, nullptr);
      if (second_next && play < half) {
        stream.owner->WriteStreamHalf(stream, half);
        second_next = false;
      } else if (!second_next && play >= half) {
        stream.owner->WriteStreamHalf(stream, 0);
        second_next = true;
      }
    }
    // 500 ms between looks, in slices so that a stop is answered at once.
    for (int slice = 0; slice < 50 && stream.thread.IsActive(); ++slice) plat::SleepMicros(10000);
  }
  channel->state &= ~CHANNEL_STREAMING;
  stream.thread.Exit(0);
  return 0;
}
