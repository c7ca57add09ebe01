// Sounds with several voices, and loading them from files and memory.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app/sound/music.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

// The largest sound read whole into memory; longer ones must be streamed.
constexpr uint32_t kMaxLoadedSound = 0x10000000;

bool NameHasExtension(const QEN_String& name, const char* extension) {
  size_t n = std::strlen(name.CStr()), e = std::strlen(extension);
  return n >= e && strcasecmp(name.CStr() + n - e, extension) == 0;
}

}  // namespace

// --- QEN_Sound

QEN_Sound::QEN_Sound(Music* owner) : QEN_ResourceObject(kSoundTypeMask), owner_(owner) {
  HandleRegister(this, typeMask);
}

QEN_Sound::~QEN_Sound() {
  HandleUnregister(HandleOf(this));
  owner_->Forget3DSound(this);
  FreeVoices();
}

void QEN_Sound::FreeVoices() {
  for (SoundChannel* voice : voices_) owner_->FreeChannel(voice);
  voices_.clear();
  next_voice = 0;
}

void QEN_Sound::AdoptVoice(SoundChannel* channel, uint32_t size) {
  voices_.push_back(channel);
  pcm_size = size;
}

bool QEN_Sound::Create(const void* data, uint32_t size, bool is3d, bool loop, bool bits16, bool stereo,
                       uint32_t frequency, uint32_t voices) {
  FreeVoices();
  if (voices == 0) return false;
  for (uint32_t i = 0; i < voices; ++i) {
    SoundChannel* channel = owner_->NewChannel(stereo, bits16, loop, is3d, frequency, 255, 128);
    voices_.push_back(channel);
    if (!owner_->FillChannel(channel, data, size)) {
      FreeVoices();
      return false;
    }
  }
  pcm_size = size;
  flag3d = is3d;
  return true;
}

bool QEN_Sound::LoadFrom(QEN_SoundFile* reader, uint32_t voices, bool loop, bool is3d) {
  if (!reader || reader->data_size == 0 || reader->data_size > kMaxLoadedSound) return false;
  std::vector<uint8_t> pcm;
  try {
    pcm.resize(reader->data_size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (reader->Read(pcm.data(), reader->data_size) < reader->data_size) return false;
  return Create(pcm.data(), reader->data_size, is3d, loop, reader->bits16, reader->stereo, reader->rate, voices);
}

void QEN_Sound::Play() {
  if (voices_.empty()) return;
  if (next_voice >= voices_.size()) next_voice = 0;
  owner_->PlayChannel(voices_[next_voice]);
  next_voice = (next_voice + 1) % voices_.size();
  state = 2;
  played = true;
}

void QEN_Sound::Stop() {
  for (SoundChannel* voice : voices_) owner_->StopChannel(voice);
  state = 0;
}

void QEN_Sound::Pause() {
  if (state != 2) return;
  for (SoundChannel* voice : voices_) owner_->PauseChannel(voice);
  state = 3;
}

void QEN_Sound::Resume() {
  if (state != 3) return;
  // Only the voices the pause stopped: an idle voice would start from nothing.
  for (SoundChannel* voice : voices_)
    if (voice->state & CHANNEL_PAUSED) owner_->ResumeChannel(voice);
  state = 2;
}

bool QEN_Sound::IsPlaying() const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [this](SoundChannel* voice) { return owner_->IsChannelPlaying(voice); });
}

void QEN_Sound::SetVolume(int32_t volume) {
  for (SoundChannel* voice : voices_) owner_->SetChannelVolume(voice, volume * volume_scale / 255);
}

void QEN_Sound::SetPan(int32_t pan) {
  for (SoundChannel* voice : voices_) owner_->SetChannelPan(voice, pan * pan_scale / 255);
}

void QEN_Sound::SetFrequency(uint32_t hz) {
  for (SoundChannel* voice : voices_) owner_->SetChannelFrequency(voice, hz);
}

void QEN_Sound::SetLoop(bool loop) {
  for (SoundChannel* voice : voices_) owner_->SetChannelLoop(voice, loop);
}

bool QEN_Sound::IsLooping() const { return !voices_.empty() && voices_[0]->loop; }

uint32_t QEN_Sound::GetLength() const {
  SoundChannel* voice = NextVoice();
  if (state == 0 || !voice) return 0;
  return voice->stream ? voice->stream->reader->data_size : voice->buffer_size;
}

uint32_t QEN_Sound::GetPosition() const {
  SoundChannel* voice = NextVoice();
  if (state == 0 || !voice) return 0;
  return voice->stream ? voice->stream->reader->position : owner_->GetChannelPosition(voice);
}

bool QEN_Sound::SetPosition(uint32_t target) {
  SoundChannel* voice = NextVoice();
  if (state == 0 || !voice) return false;
  return owner_->SetChannelPosition(voice, target);
}

bool QEN_Sound::WritePCM(const Buffer& buffer) {
  if (voices_.empty() || buffer.GetSize() != pcm_size) return false;
  return owner_->FillChannel(voices_[0], buffer.GetData(), pcm_size);
}

void QEN_Sound::ReadPCM(Buffer& buffer) {
  if (voices_.empty()) return;
  buffer.Resize(pcm_size);
  if (buffer.GetSize() == pcm_size && pcm_size) owner_->ReadChannel(voices_[0], buffer.GetData(), pcm_size);
}

uint32_t QEN_Sound::TotalBytes() const {
  uint32_t total = 0;
  for (SoundChannel* voice : voices_) total += voice->buffer_size;
  return total;
}

void QEN_Sound::SetPosition3D(const Vec3& where, const Vec3&) { position = where; }

QEN_Sound* QEN_Sound::Clone() const {
  auto* copy = new QEN_Sound(owner_);
  copy->volume_scale = volume_scale;
  copy->pan_scale = pan_scale;
  copy->flag3d = flag3d;
  copy->pcm_size = pcm_size;
  copy->max_distance = max_distance;
  copy->rolloff = rolloff;
  copy->duck_level = duck_level;
  copy->duck_exempt = duck_exempt;
  copy->position = position;
  std::vector<uint8_t> pcm(pcm_size);
  for (SoundChannel* voice : voices_) {
    SoundChannel* channel = owner_->NewChannel(voice->stereo, voice->bits16, voice->loop, voice->flag3d,
                                               voice->frequency, voice->volume, voice->pan);
    copy->voices_.push_back(channel);
    if (!pcm.empty()) owner_->ReadChannel(voice, pcm.data(), pcm_size);
    // A new buffer starts at full level and its creation rate: give it the source's.
    if (owner_->FillChannel(channel, pcm.data(), pcm_size) && voice->buffer) {
      channel->buffer->SetVolume(voice->buffer->GetVolume());
      channel->buffer->SetPan(voice->buffer->GetPan());
      channel->buffer->SetFrequency(voice->buffer->GetFrequency());
    }
  }
  return copy;
}

void QEN_Sound::SetEcho() {
  for (SoundChannel* voice : voices_) owner_->SetChannelEcho(voice);
}

void QEN_Sound::ClearEffects() {
  for (SoundChannel* voice : voices_) owner_->ClearChannelEffects(voice);
}

// --- Loading

QEN_Sound* Music::LoadFromReader(QEN_SoundFile* reader, bool loop, uint32_t voices, bool streamed, bool is3d) {
  auto* sound = new QEN_Sound(this);
  if (!streamed) {
    bool loaded = sound->LoadFrom(reader, voices, loop, is3d);
    delete reader;
    if (!loaded) {
      delete sound;
      return nullptr;
    }
    return sound;
  }
  SoundChannel* channel = NewChannel(reader->stereo, reader->bits16, loop, false, reader->rate, 255, 128);
  reader->loop = loop;
  if (!MakeStreamChannel(channel, reader)) {
    delete reader;
    FreeChannel(channel);
    delete sound;
    return nullptr;
  }
  sound->AdoptVoice(channel, reader->data_size);
  return sound;
}

QEN_Sound* Music::LoadSound(const QEN_String& requested, bool loop, uint32_t voices, bool streamed, bool use_cache) {
  if (!initialised_) return nullptr;
  QEN_String name = FileSystemResolveAlias(requested.CStr());
  QEN_String full = sound_folder;
  full += name;
  if (use_cache) {
    if (QEN_ResourceObject* cached = ResourceSystem::Find(full.CStr(), kSoundCategory))
      return static_cast<QEN_Sound*>(cached);
  }
  bool wav = NameHasExtension(name, ".wav"), ogg = NameHasExtension(name, ".ogg");
  if (!wav && !ogg) return nullptr;
  File* file = FileSystemOpen(sound_folder, name);
  if (!file) return nullptr;
  QEN_SoundFile* reader = wav ? OpenWAV(file) : OpenOGG(file);  // closes the file on failure
  if (!reader) return nullptr;
  QEN_Sound* sound = LoadFromReader(reader, loop, voices, streamed, false);
  if (!sound) return nullptr;
  sound->name = full;
  ResourceSystem::Add(sound, kSoundCategory);
  return sound;
}

QEN_Sound* Music::LoadSoundFromMemory(const QEN_String& name, const void* data, uint32_t size, int32_t type,
                                      bool loop, uint32_t voices, bool streamed) {
  if (!initialised_ || !data || size == 0) return nullptr;
  QEN_SoundFile* reader = nullptr;
  if (type == 10) {
    reader = OpenMEM(data, size, true, true, 44100, true);
  } else if (type == 1 || type == 2) {
    reader = OpenMemoryFile(data, size, type == 2);
  }
  if (!reader) return nullptr;
  QEN_Sound* sound = LoadFromReader(reader, loop, voices, streamed, false);
  if (!sound) return nullptr;
  sound->name = name;
  ResourceSystem::Add(sound, kSoundCategory);
  return sound;
}

bool Music::PlaySound(QEN_Sound* sound, int32_t volume, int32_t frequency, int32_t pan) {
  if (!sound || !initialised_) return false;
  if (sound->flag3d) {
    sound->state = 1;
    return true;
  }
  // Settings first: the mixer may take the voice the moment it starts, and its
  // first block would otherwise play at the previous volume and pan.
  sound->SetVolume(volume < 0 ? fx_volume : volume * fx_volume / 255);
  if (frequency >= 0) sound->SetFrequency(static_cast<uint32_t>(frequency));
  if (pan >= 0) sound->SetPan(pan);
  sound->Play();
  return true;
}

bool Music::StopSound(QEN_Sound* sound) {
  if (!sound || !initialised_) return false;
  if (sound->flag3d) sound->state = 0;
  sound->Stop();
  return true;
}

bool Music::DeleteSound(QEN_Sound* sound) {
  if (!sound || !initialised_) return false;
  if (sound->flag3d) sounds3d_.erase(std::remove(sounds3d_.begin(), sounds3d_.end(), sound), sounds3d_.end());
  sound->Stop();
  ResourceSystem::Delete(sound);
  return true;
}

void Music::SetSoundVolume(QEN_Sound* sound, int32_t volume) {
  if (sound && !sound->flag3d) sound->SetVolume(volume * fx_volume / 255);
}

QEN_Sound* Music::FindSound(const QEN_String& name) {
  return static_cast<QEN_Sound*>(ResourceSystem::Find(name.CStr(), kSoundCategory));
}

QEN_Sound* Music::Find3DSound(const QEN_String& name) {
  return static_cast<QEN_Sound*>(ResourceSystem::Find(name.CStr(), kSound3DCategory));
}

QEN_MusicSegmentDX* Music::FindMusic(const QEN_String& name) {
  return static_cast<QEN_MusicSegmentDX*>(ResourceSystem::Find(name.CStr(), kMusicCategory));
}

void Music::Forget3DSound(QEN_Sound* sound) {
  sounds3d_.erase(std::remove(sounds3d_.begin(), sounds3d_.end(), sound), sounds3d_.end());
}

QEN_Sound* Music::NewEmptySound() {
  auto* sound = new QEN_Sound(this);
  SoundChannel* channel = NewChannel(false, true, false, false, 44100, 255, 128);
  sound->AdoptVoice(channel, 0);
  return sound;
}

QEN_Sound* Music::Load3DSound(const QEN_String& requested, const Vec3& where, bool loop, uint32_t voices,
                              bool use_cache) {
  if (!initialised_) return nullptr;
  QEN_String name = FileSystemResolveAlias(requested.CStr());
  QEN_String full = sound_folder;
  full += name;
  if (use_cache) {
    if (QEN_ResourceObject* cached = ResourceSystem::Find(full.CStr(), kSound3DCategory))
      return static_cast<QEN_Sound*>(cached);
  }
  bool wav = NameHasExtension(name, ".wav"), ogg = NameHasExtension(name, ".ogg");
  if (!wav && !ogg) return nullptr;
  File* file = FileSystemOpen(sound_folder, name);
  if (!file) return nullptr;
  QEN_SoundFile* reader = wav ? OpenWAV(file) : OpenOGG(file);
  if (!reader) return nullptr;
  QEN_Sound* sound = LoadFromReader(reader, loop, voices, false, true);
  if (!sound) return nullptr;
  sound->position = where;
  sound->max_distance = 7000.0f;
  sound->state = 0;
  sound->name = full;
  ResourceSystem::Add(sound, kSound3DCategory);
  sounds3d_.push_back(sound);
  return sound;
}
