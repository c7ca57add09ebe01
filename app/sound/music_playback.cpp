// Background music with fades and a queued follow-up piece, and positional
// sounds placed against the listener once per update.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/sound/music.h"
#include "foundation/core/handle_table.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

bool HasExtension(const QEN_String& name, const char* extension) {
  size_t n = std::strlen(name.CStr()), e = std::strlen(extension);
  return n >= e && strcasecmp(name.CStr() + n - e, extension) == 0;
}

const char* const kTrackerExtensions[] = {".it", ".xm", ".s3m", ".mod", ".nmf", ".mo3"};

}  // namespace

QEN_MusicSegmentDX::QEN_MusicSegmentDX(Music* owner, QEN_Sound* sound)
    : QEN_ResourceObject(kMusicTypeMask), owner(owner), sound(sound) {
  HandleRegister(this, typeMask);
}

QEN_MusicSegmentDX::~QEN_MusicSegmentDX() {
  HandleUnregister(HandleOf(this));
  if (owner) owner->ForgetMusic(this);
  delete sound;
}

void Music::ForgetMusic(QEN_MusicSegmentDX* segment) {
  if (current_music == segment) current_music = nullptr;
  if (queued_music == segment) queued_music = nullptr;
}

QEN_MusicSegmentDX* Music::StreamedSegment(QEN_SoundFile* reader) {
  if (!reader) return nullptr;
  QEN_Sound* sound = LoadFromReader(reader, true, 1, true, false);
  if (!sound) return nullptr;
  return new QEN_MusicSegmentDX(this, sound);
}

QEN_MusicSegmentDX* Music::LoadMusic(const QEN_String& requested) {
  if (!initialised_) return nullptr;
  QEN_String name = FileSystemResolveAlias(requested.CStr());
  QEN_String full = music_folder;
  full += name;
  if (QEN_ResourceObject* found = ResourceSystem::Find(full.CStr(), kMusicCategory))
    return static_cast<QEN_MusicSegmentDX*>(found);
  bool tracker = std::any_of(std::begin(kTrackerExtensions), std::end(kTrackerExtensions),
                             [&name](const char* e) { return HasExtension(name, e); });
  bool ogg = HasExtension(name, ".ogg"), wav = HasExtension(name, ".wav");
  // Unhandled kinds (".mid", ".mp3", ".wma" and the rest) open no file.
  if (!tracker && !ogg && !wav) return nullptr;
  File* file = FileSystemOpen(music_folder, name);
  if (!file) return nullptr;
  QEN_MusicSegmentDX* segment = nullptr;
  if (tracker) {
    // No module player here: the file is read through and the segment is silent.
    uint8_t block[5000];
    while (file->ReadBytes(block, sizeof block) == sizeof block) {
    }
    FileSystemClose(file);
    segment = new QEN_MusicSegmentDX(this, nullptr);
  } else {
    segment = StreamedSegment(ogg ? OpenOGG(file) : OpenWAV(file));  // the reader closes the file
  }
  if (!segment) return nullptr;
  segment->name = full;
  ResourceSystem::Add(segment, kMusicCategory);
  return segment;
}

QEN_MusicSegmentDX* Music::CreateMusicFromMemory(const QEN_String& name, const void* data, uint32_t size,
                                                 int32_t type) {
  if (!initialised_) return nullptr;
  if (QEN_ResourceObject* found = ResourceSystem::Find(name.CStr(), kMusicCategory))
    return static_cast<QEN_MusicSegmentDX*>(found);
  if ((type != 1 && type != 2) || !data || size == 0) return nullptr;
  QEN_MusicSegmentDX* segment = StreamedSegment(OpenMemoryFile(data, size, type == 2));
  if (!segment) return nullptr;
  segment->name = name;
  ResourceSystem::Add(segment, kMusicCategory);
  return segment;
}

bool Music::PlayMusic(QEN_MusicSegmentDX* segment, bool loop, int32_t argument) {
  if (!initialised_ || !segment) return false;
  if (queued_music) {
    StopMusicSegment(queued_music);
    queued_music = nullptr;
  }
  current_music = segment;
  current_argument = argument;
  if (segment->sound) {
    segment->sound->Play();
    segment->sound->SetVolume(music_volume);
    segment->sound->SetLoop(loop);
  }
  return true;
}

void Music::StopMusicSegment(QEN_MusicSegmentDX* segment) {
  if (!segment) return;
  if (segment->sound) segment->sound->Stop();
  fade_current = fade_target;
  current_argument = -1;
  if (segment->sound) segment->sound->SetVolume(static_cast<int32_t>(fade_target) * music_volume / 255);
}

bool Music::StopMusic() {
  if (!initialised_ || !current_music) return false;
  StopMusicSegment(current_music);
  return true;
}

void Music::PauseMusic() {
  if (initialised_ && current_music && current_music->sound) current_music->sound->Pause();
}

void Music::ResumeMusic() {
  if (initialised_ && current_music && current_music->sound) current_music->sound->Resume();
}

void Music::PauseMusicSegment(QEN_MusicSegmentDX* segment) {
  if (initialised_ && segment && segment->sound) segment->sound->Pause();
}

void Music::ResumeMusicSegment(QEN_MusicSegmentDX* segment) {
  if (initialised_ && segment && segment->sound) segment->sound->Resume();
}

bool Music::IsMusicPlaying(QEN_MusicSegmentDX* segment) const {
  if (!initialised_ || !segment) return false;
  return segment->sound ? segment->sound->IsPlaying() : segment == current_music;
}

bool Music::IsMusicPaused(QEN_MusicSegmentDX* segment) const {
  return initialised_ && segment && segment->sound && segment->sound->state == 3;
}

bool Music::DeleteMusic(QEN_MusicSegmentDX* segment) {
  if (!initialised_ || !segment) return false;
  if (segment == current_music) {
    StopMusic();
    current_music = nullptr;
  }
  ResourceSystem::Delete(segment);
  return true;
}

void Music::SetMusicVolume(int32_t volume) {
  music_volume = volume;
  if (current_music && current_music->sound) current_music->sound->SetVolume(volume);
}

bool Music::SetMusicVolumeScaled(int32_t level) {
  if (!initialised_) return false;
  if (current_music && current_music->sound) current_music->sound->SetVolume(level * music_volume / 255);
  return true;
}

void Music::SetTempo(int32_t value) {
  tempo = value;
  if (!current_music || !current_music->sound || !current_music->sound->Voice(0)) return;
  uint32_t f = current_music->sound->Voice(0)->frequency;
  current_music->sound->SetFrequency(static_cast<uint32_t>(static_cast<int64_t>(f) * value / 128));
}

uint32_t Music::GetMusicPosition() const {
  return initialised_ && current_music && current_music->sound ? current_music->sound->GetPosition() : 0;
}

uint32_t Music::GetMusicLength() const {
  return initialised_ && current_music && current_music->sound ? current_music->sound->GetLength() : 0;
}

// --- Update

void Music::Place3DSound(QEN_Sound* sound) {
  if (sound->state == 0 || sound->state == 3) return;
  if (sound->state == 1) {
    sound->Play();
    sound->state = 2;
  }
  Vec3 d(sound->position.x - listener_position.x, sound->position.y - listener_position.y,
         sound->position.z - listener_position.z);
  float distance = d.Length();
  int32_t volume = 0, pan = 0;
  if (distance < sound->max_distance) {
    float f = (sound->max_distance - sound->rolloff * distance) / sound->max_distance;
    volume = static_cast<int32_t>(static_cast<float>(fx_volume) * f);
    Vec3 n = d;
    n.Normalize();
    float c = n.x * listener_direction.x + n.y * listener_direction.y;
    c = std::clamp(c, -1.0f, 1.0f);
    float s = n.x * listener_direction.y - n.y * listener_direction.x;
    float angle = s < 0 ? std::acos(c) : -std::acos(c);
    pan = static_cast<int32_t>(std::cos(angle + static_cast<float>(M_PI) / 2) * 127.0f * (1.0f - f) + 128.0f);
  }
  if (!sound->IsPlaying()) {
    sound->Stop();
    return;
  }
  sound->SetVolume(volume);
  sound->SetPan(pan);
}

void Music::Update(float ftime) {
  if (!initialised_) return;
  for (QEN_Sound* sound : sounds3d_) Place3DSound(sound);

  for (QEN_Sound* ducking : sounds3d_) {
    SoundChannel* voice = ducking->NextVoice();
    if (ducking->duck_level <= 0 || !voice || voice->volume == 0) continue;
    for (QEN_Sound* other : sounds3d_) {
      if (other == ducking || other->duck_exempt || !other->NextVoice()) continue;
      float v = other->NextVoice()->volume;
      other->SetVolume(static_cast<int32_t>(v * (1.0f - ducking->duck_level)) & 0xFF);
    }
  }

  if (fade_speed == 0 || fade_current == fade_target) return;
  fade_current += static_cast<float>(fade_speed) * ftime;
  // Landing exactly on the target counts as arriving: with whole speeds and
  // FTIME 1.0 that is the usual case, and the queued piece must still start.
  if (fade_speed < 0 && fade_current <= fade_target) {
    fade_current = fade_target;
    if (queued_music) {
      QEN_MusicSegmentDX* next = queued_music;
      bool loop = queued_loop;
      int32_t argument = queued_argument;
      queued_music = nullptr;
      StopMusic();
      PlayMusic(next, loop, argument);
      fade_target = static_cast<float>(saved_volume);
      saved_volume = music_volume;
      if (next->sound) next->sound->SetVolume(0);
      fade_current = 0;
    }
  } else if (fade_speed > 0 && fade_current >= fade_target) {
    fade_current = fade_target;
  }
  SetMusicVolume(static_cast<int32_t>(fade_current));
}
