// The sound device and its channels: one mixer buffer each, with volume, pan,
// frequency, play, pause and the stream thread of a streamed channel.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "app/sound/music.h"
#include "foundation/core/log.h"
#include "platform/clock.h"

Music::Music() = default;

Music::~Music() { Shutdown(); }

bool Music::InitDX(void* /*instance*/, void* /*window*/, uint32_t frequency, uint32_t sound_flags) {
  if ((frequency & 0xFFFF) == 0 || sound_flags == 0) return false;
  initialised_ = false;
  if (!mixer_.Open(use_audio_device)) {
    error_ = QEN_String("InitDX::DirectSoundCreate Failed!");
    return false;
  }
  initialised_ = true;
  return true;
}

void Music::Shutdown() {
  StopAll();
  mixer_.Close();
  initialised_ = false;
}

void Music::StopAll() {
  if (current_music) {
    StopMusic();
    QEN_MusicSegmentDX* music = current_music;
    current_music = nullptr;
    ResourceSystem::Delete(music, true);
  }
  queued_music = nullptr;
  sounds3d_.clear();
  while (!mixers_.empty()) DeleteSoundMixer(mixers_.back());
  ResourceSystem::DeleteCategory(kSoundCategory);
  ResourceSystem::DeleteCategory(kSound3DCategory);
  ResourceSystem::DeleteCategory(kMusicCategory);
  while (!channels_.empty()) FreeChannel(channels_.back());
}

namespace {

// Every sound of a category, collected first: the callers change the registry.
template <typename Action>
void ForEachSound(int32_t category, Action action) {
  QEN_Array list;
  ResourceSystem::GetList(category, &list);
  for (uint32_t i = 0; i < list.GetCount(); ++i) action(static_cast<QEN_Sound*>(list.Get(i)));
}

}  // namespace

void Music::SetFXVolume(int32_t volume) {
  fx_volume = volume;
  ForEachSound(kSoundCategory, [volume](QEN_Sound* sound) { sound->SetVolume(volume); });
}

void Music::PauseAllSounds() {
  for (int32_t category : {kSoundCategory, kSound3DCategory})
    ForEachSound(category, [](QEN_Sound* sound) { sound->Pause(); });
}

void Music::ResumeAllSounds() {
  for (int32_t category : {kSoundCategory, kSound3DCategory})
    ForEachSound(category, [](QEN_Sound* sound) { sound->Resume(); });
}

void Music::StopAllSounds() {
  for (int32_t category : {kSoundCategory, kSound3DCategory})
    ForEachSound(category, [](QEN_Sound* sound) { sound->Stop(); });
}

// --- Channels

SoundChannel* Music::NewChannel(bool stereo, bool bits16, bool loop, bool flag3d, uint32_t frequency, uint8_t volume,
                                uint8_t pan) {
  auto* channel = new SoundChannel();
  channel->stereo = stereo;
  channel->bits16 = bits16;
  channel->loop = loop;
  channel->flag3d = flag3d;
  channel->frequency = frequency;
  channel->volume = volume;
  channel->pan = pan;
  channels_.push_back(channel);
  return channel;
}

bool Music::FillChannel(SoundChannel* channel, const void* data, uint32_t size) {
  if (!channel || !mixer_.IsOpen()) return false;
  if (!channel->buffer || channel->buffer->Size() != size) {
    if (channel->buffer) mixer_.DestroyBuffer(channel->buffer);
    channel->buffer = nullptr;
    plat::PcmFormat format;
    format.channels = channel->stereo ? 2 : 1;
    format.bits = channel->bits16 ? 16 : 8;
    format.rate = channel->frequency;
    channel->buffer = mixer_.CreateBuffer(format, size);
    if (!channel->buffer) return false;
    channel->buffer_size = size;
  }
  if (channel->stream) return true;
  void *first = nullptr, *second = nullptr;
  uint32_t first_bytes = 0, second_bytes = 0;
  if (!channel->buffer->Lock(0, size, false, &first, &first_bytes, &second, &second_bytes)) return false;
  if (data) std::memcpy(first, data, first_bytes);
  else std::memset(first, 0, first_bytes);
  channel->buffer->Unlock(first, first_bytes, second, second_bytes);
  return true;
}

bool Music::ReadChannel(SoundChannel* channel, void* data, uint32_t size) {
  void *first = nullptr, *second = nullptr;
  uint32_t first_bytes = 0, second_bytes = 0;
  if (!channel || !channel->buffer ||
      !channel->buffer->Lock(0, size, false, &first, &first_bytes, &second, &second_bytes))
    return false;
  std::memcpy(data, first, first_bytes);
  if (second) std::memcpy(static_cast<uint8_t*>(data) + first_bytes, second, second_bytes);
  channel->buffer->Unlock(nullptr, 0, nullptr, 0);
  return true;
}

bool Music::LockChannel(SoundChannel* channel, int64_t offset, uint32_t size, void** first, uint32_t* first_bytes,
                        void** second, uint32_t* second_bytes) {
  if (!channel || !channel->buffer) return false;
  bool from_write = offset == -1;
  if (!from_write && (offset < 0 || offset > 0xFFFFFFFFll)) return false;
  return channel->buffer->Lock(from_write ? 0 : static_cast<uint32_t>(offset), size, from_write, first, first_bytes,
                               second, second_bytes);
}

void Music::UnlockChannel(SoundChannel* channel, void* first, uint32_t first_bytes, void* second,
                          uint32_t second_bytes) {
  if (channel && channel->buffer) channel->buffer->Unlock(first, first_bytes, second, second_bytes);
}

void Music::StopStream(SoundChannel* channel) {
  StreamRecord* stream = channel->stream.get();
  if (!stream) return;
  // The thread goes first: it is the reader's only other user.
  if (stream->thread.HasThread()) {
    stream->thread.Stop(true);
    stream->thread.Release();
  }
  stream->reader->position = 0;
}

void Music::FreeChannel(SoundChannel* channel) {
  if (!channel) return;
  channel->state &= ~CHANNEL_PLAYING;
  StopStream(channel);
  if (channel->buffer) {
    channel->buffer->Stop();
    mixer_.DestroyBuffer(channel->buffer);
    channel->buffer = nullptr;
  }
  channel->stream.reset();
  auto found = std::find(channels_.begin(), channels_.end(), channel);
  if (found != channels_.end()) channels_.erase(found);
  delete channel;
}

int32_t Music::VolumeToAttenuation(int32_t volume, int32_t master) {
  int32_t v = (volume * master / 255) & 0xFF;
  double ratio = std::max(static_cast<double>(v) / 255.0, static_cast<double>(FLT_MIN));
  double a = 2000.0 * std::log10(ratio);
  a = std::clamp(a, -10000.0, 0.0);
  return static_cast<int32_t>(a);
}

int32_t Music::PanToBuffer(int32_t pan) { return pan * 20000 / 255 - 10000; }

void Music::SetChannelVolume(SoundChannel* channel, int32_t volume) {
  if (!channel) return;
  channel->volume = static_cast<uint8_t>(volume);
  if (channel->buffer) channel->buffer->SetVolume(VolumeToAttenuation(channel->volume, master_volume));
}

void Music::SetChannelPan(SoundChannel* channel, int32_t pan) {
  if (!channel) return;
  channel->pan = static_cast<uint8_t>(pan);
  if (channel->buffer) channel->buffer->SetPan(PanToBuffer(channel->pan));
}

void Music::SetChannelFrequency(SoundChannel* channel, uint32_t hz) {
  if (channel && channel->buffer) channel->buffer->SetFrequency(hz);
}

void Music::PlayChannel(SoundChannel* channel) {
  if (!channel || !channel->buffer) return;
  StopChannel(channel);
  channel->buffer->SetPosition(0);
  if (StreamRecord* stream = channel->stream.get()) {
    QEN_SoundFile& reader = *stream->reader;
    reader.Seek(reader.loop_start);
    reader.position = 0;
    reader.end = false;
    // The first half is written before the ring starts, so that no sound is
    // lost to a thread that starts late.
    WriteStreamHalf(*stream, 0);
    stream->thread.Start(StreamThread, channel);
    stream->thread.SetPriority(0);
    channel->buffer->Play(true);
  } else {
    channel->buffer->Play(channel->loop);
  }
  channel->state |= CHANNEL_PLAYING;
}

void Music::StopChannel(SoundChannel* channel) {
  if (!channel) return;
  // A stopped channel is no longer paused either: a later resume must not start it.
  channel->state &= ~(CHANNEL_PLAYING | CHANNEL_PAUSED);
  StopStream(channel);
  if (channel->buffer) channel->buffer->Stop();
}

bool Music::PauseChannel(SoundChannel* channel) {
  if (!channel || !channel->buffer || !(channel->state & CHANNEL_PLAYING)) return false;
  channel->buffer->GetCursors(&channel->saved_position, nullptr);
  channel->buffer->Stop();
  // Bit by bit: the stream thread sets and clears its own bit meanwhile.
  channel->state |= CHANNEL_PAUSED;
  channel->state &= ~CHANNEL_PLAYING;
  return true;
}

bool Music::ResumeChannel(SoundChannel* channel) {
  if (!channel || !channel->buffer || (channel->state & CHANNEL_PLAYING)) return false;
  channel->buffer->SetPosition(channel->saved_position);
  channel->buffer->Play(channel->loop || channel->stream);
  channel->state |= CHANNEL_PLAYING;
  channel->state &= ~CHANNEL_PAUSED;
  return true;
}

bool Music::IsChannelPlaying(SoundChannel* channel) const {
  if (!channel || !channel->buffer || !channel->buffer->IsPlaying()) return false;
  return !channel->stream || !channel->stream->reader->end;
}

uint32_t Music::GetChannelPosition(SoundChannel* channel, uint32_t* write) const {
  uint32_t play = 0;
  if (write) *write = 0;
  if (channel && channel->buffer) channel->buffer->GetCursors(&play, write);
  return play;
}

bool Music::SetChannelPosition(SoundChannel* channel, uint32_t position) {
  return channel && channel->buffer && channel->buffer->SetPosition(position);
}

void Music::SetChannelLoop(SoundChannel* channel, bool loop) {
  if (!channel) return;
  channel->loop = loop;
  if (channel->stream) channel->stream->reader->loop = loop;
}

// Buffers are made without effect control, so effects are refused.
bool Music::SetChannelEcho(SoundChannel*) { return false; }
bool Music::ClearChannelEffects(SoundChannel*) { return false; }
