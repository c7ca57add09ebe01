// Raw PCM streams: a looping one-voice sound whose owner keeps writing fresh
// samples from the play cursor on, rewriting what of the last write is unheard.
#include <algorithm>
#include <cstring>

#include "app/sound/music.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"

SoundMixer::SoundMixer(Music* owner) : QEN_IUnknown(kSoundMixerTypeMask), owner(owner) {
  HandleRegister(this, typeMask);
}

SoundMixer::~SoundMixer() {
  HandleUnregister(HandleOf(this));
  delete sound;
}

void SoundMixer::Play() {
  if (sound) sound->Play();
}
void SoundMixer::Stop() {
  if (sound) sound->Stop();
}
void SoundMixer::Pause() {
  if (sound) sound->Pause();
}
void SoundMixer::Resume() {
  if (sound) sound->Resume();
}
void SoundMixer::Release() { owner->DeleteSoundMixer(this); }

SoundMixer* Music::NewSoundMixer(bool stereo, bool bits16, uint32_t frequency, bool loop, uint32_t bytes) {
  auto* mixer = new SoundMixer(this);
  mixer->sound = new QEN_Sound(this);
  SoundChannel* channel = NewChannel(stereo, bits16, loop, false, frequency, 255, 128);
  mixer->sound->AdoptVoice(channel, bytes);
  mixer->staging.assign(bytes, 0);
  mixer->buffer_size = bytes;
  // A zero-byte mixer gets no buffer; its updates are skipped.
  FillChannel(channel, mixer->staging.data(), bytes);
  mixers_.push_back(mixer);
  return mixer;
}

void Music::DeleteSoundMixer(SoundMixer* mixer) {
  if (!mixer) return;
  mixers_.erase(std::remove(mixers_.begin(), mixers_.end(), mixer), mixers_.end());
  delete mixer;
}

void Music::UpdateSoundMixer(SoundMixer* mixer, const Buffer& buffer, uint32_t offset, uint32_t count) {
  UpdateSoundMixer(mixer, buffer.GetData(), buffer.GetSize(), offset, count);
}

void Music::UpdateSoundMixer(SoundMixer* mixer, const uint8_t* data, uint32_t size, uint32_t offset, uint32_t count) {
  SoundChannel* voice = mixer && mixer->sound ? mixer->sound->Voice(0) : nullptr;
  if (!voice || !voice->buffer || !data) return;
  // The bytes must lie inside the given block.
  if (offset > size || count > size - offset) return;
  const uint8_t* fresh = data + offset;
  const uint32_t staging_size = static_cast<uint32_t>(mixer->staging.size());
  uint8_t* staging = mixer->staging.data();

  uint32_t play = GetChannelPosition(voice);
  int64_t played = static_cast<int64_t>(play) - mixer->last_play;
  if (played < 0) played += mixer->buffer_size;
  uint32_t pending = 0;
  bool kept = false;
  if (played != 0 && mixer->pending != 0) {
    int64_t remaining = static_cast<int64_t>(mixer->pending) - played;
    int64_t shift = remaining > 0 ? played : 0;
    if (shift != 0) {
      if (remaining <= staging_size) {
        if (shift + remaining >= staging_size) shift = staging_size - remaining;
        std::memmove(staging, staging + shift, static_cast<size_t>(remaining));
        if (remaining + count <= staging_size) std::memcpy(staging + remaining, fresh, count);
      }
      if (static_cast<uint64_t>(mixer->last_play) + count < staging_size) {
        pending = static_cast<uint32_t>(remaining + count);
        kept = true;
      }
    }
  }
  if (!kept) {
    // Never more than the staging block holds; an oversize count still
    // reaches the lock below, which refuses it.
    std::memcpy(staging, fresh, std::min(count, staging_size));
    pending = count;
  }
  mixer->last_play = play;
  mixer->pending = pending;

  void *first = nullptr, *second = nullptr;
  uint32_t first_bytes = 0, second_bytes = 0;
  if (!voice->buffer->Lock(play, pending, false, &first, &first_bytes, &second, &second_bytes)) {
    Log("Warning - LOCKCHANNEL_DSOUND Fail!");
    return;
  }
  std::memcpy(first, staging, first_bytes);
  if (second) std::memcpy(second, staging + first_bytes, second_bytes);
  voice->buffer->Unlock(first, first_bytes, second, second_bytes);
}

uint32_t Music::GetMixerPlayedBytes(SoundMixer* mixer, uint32_t* last_cursor) {
  SoundChannel* voice = mixer && mixer->sound ? mixer->sound->Voice(0) : nullptr;
  if (!voice || !voice->buffer || !last_cursor) return 0;
  uint32_t play = GetChannelPosition(voice);
  int64_t played = static_cast<int64_t>(play) - *last_cursor;
  if (played < 0) played += mixer->buffer_size;
  *last_cursor = play;
  return static_cast<uint32_t>(played);
}
