// The game's sound device: every sound buffer of the engine as a SoundChannel,
// sounds with several voices, streamed channels refilled by their own thread,
// background music with fades and a queued follow-up piece, positional sounds
// that follow a listener, and raw PCM mixer streams.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/audio/audio_host.h"
#include "app/sound/sound_file.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/qen_string.h"
#include "foundation/core/qen_thread.h"
#include "foundation/maths/vector.h"
#include "platform/audio_mixer.h"

class Buffer;
class Music;

// Resource categories of the sound device.
constexpr int32_t kMusicCategory = 21;
constexpr int32_t kSoundCategory = 22;
constexpr int32_t kSound3DCategory = 23;

enum ChannelStateBit : uint32_t {
  CHANNEL_PLAYING = 0x1,
  CHANNEL_PAUSED = 0x2,
  CHANNEL_STREAMING = 0x8,  // its stream thread runs
};

struct SoundChannel;

struct StreamRecord {
  Music* owner = nullptr;
  SoundChannel* channel = nullptr;
  std::unique_ptr<QEN_SoundFile> reader;
  std::vector<uint8_t> staging;
  uint32_t size = 0;
  QEN_Thread thread;
};

struct SoundChannel {
  std::atomic<uint32_t> state{0};
  plat::SoundBuffer* buffer = nullptr;
  uint32_t saved_position = 0;
  bool stereo = false, bits16 = true, loop = false, flag3d = false;
  uint8_t volume = 255, pan = 128;
  uint32_t frequency = 44100;
  uint32_t buffer_size = 0;
  std::unique_ptr<StreamRecord> stream;
};

class QEN_Sound : public QEN_ResourceObject {
 public:
  // Scripts hold sounds by handle.
  explicit QEN_Sound(Music* owner);
  ~QEN_Sound() override;

  bool Create(const void* data, uint32_t size, bool flag3d, bool loop, bool bits16, bool stereo, uint32_t frequency,
              uint32_t voices);
  bool LoadFrom(QEN_SoundFile* reader, uint32_t voices, bool loop, bool flag3d);
  void FreeVoices();
  void Play();
  void Stop();
  void Pause();
  void Resume();
  bool IsPlaying() const;
  void SetVolume(int32_t volume);
  void SetPan(int32_t pan);
  void SetFrequency(uint32_t hz);
  void SetLoop(bool loop);
  bool IsLooping() const;
  uint32_t GetLength() const;
  uint32_t GetPosition() const;
  bool SetPosition(uint32_t position);
  bool WritePCM(const Buffer& buffer);
  void ReadPCM(Buffer& buffer);
  uint32_t TotalBytes() const;
  void SetPosition3D(const Vec3& position, const Vec3& unused);
  QEN_Sound* Clone() const;
  void SetEcho();
  void ClearEffects();
  void SetProperty(int32_t, int32_t) {}

  Music* Owner() const { return owner_; }
  // Adopts a channel made elsewhere (a streamed voice).
  void AdoptVoice(SoundChannel* channel, uint32_t pcm_size);
  SoundChannel* Voice(uint32_t index) const { return index < voices_.size() ? voices_[index] : nullptr; }
  SoundChannel* NextVoice() const { return Voice(next_voice); }
  uint32_t VoiceCount() const { return static_cast<uint32_t>(voices_.size()); }

  uint8_t volume_scale = 255, pan_scale = 255;
  bool flag3d = false;
  uint32_t next_voice = 0;
  int32_t state = 0;  // 0 stopped, 1 start requested, 2 playing, 3 paused
  bool played = false;
  uint32_t pcm_size = 0;
  float max_distance = 500.0f, rolloff = 1.0f, duck_level = 0.0f;
  bool duck_exempt = false;
  Vec3 position{0, 0, 0};

 private:
  Music* owner_;
  std::vector<SoundChannel*> voices_;
};

class QEN_MusicSegmentDX : public QEN_ResourceObject {
 public:
  QEN_MusicSegmentDX(Music* owner, QEN_Sound* sound);
  ~QEN_MusicSegmentDX() override;
  Music* owner;
  QEN_Sound* sound;  // owned; null for a silent segment
};

class SoundMixer : public QEN_IUnknown {
 public:
  explicit SoundMixer(Music* owner);
  ~SoundMixer() override;
  void Play();
  void Stop();
  void Pause();
  void Resume();
  // Leaves the device's list and frees the mixer.
  void Release();

  Music* owner;
  QEN_Sound* sound = nullptr;  // owned
  std::vector<uint8_t> staging;
  uint32_t buffer_size = 0;
  uint32_t last_play = 0, pending = 0;
};

class Music {
 public:
  Music();
  ~Music();
  Music(const Music&) = delete;
  Music& operator=(const Music&) = delete;

  // --- Device
  bool InitDX(void* instance, void* window, uint32_t frequency, uint32_t sound_flags);
  // The start-up switches sound off with -noSound.
  void ClearInitialised() { initialised_ = false; }
  bool IsInitialised() const { return initialised_; }
  void StopAll();
  void Shutdown();
  void SetFXVolume(int32_t volume);
  void SetMasterVolume(int32_t volume) { master_volume = volume; }
  void PauseAllSounds();
  void ResumeAllSounds();
  void StopAllSounds();
  plat::AudioMixer& Mixer() { return mixer_; }
  const QEN_String& GetError() const { return error_; }
  // Test hook: open the mixer on its null output even when SDL has a device.
  bool use_audio_device = true;

  // --- Readers
  static QEN_SoundFile* OpenWAV(File* file);
  static QEN_SoundFile* OpenOGG(File* file);
  static QEN_SoundFile* OpenMEM(const void* data, uint32_t size, bool stereo, bool bits16, uint32_t rate, bool loop);
  // A WAV or Ogg Vorbis reader over its own copy of the bytes, read as a file.
  static QEN_SoundFile* OpenMemoryFile(const void* data, uint32_t size, bool ogg);
  bool MakeStreamChannel(SoundChannel* channel, QEN_SoundFile* reader);
  bool CreateChannelStream(SoundChannel* channel, QEN_SoundFile* reader, uint32_t size);

  // --- Channels
  SoundChannel* NewChannel(bool stereo, bool bits16, bool loop, bool flag3d, uint32_t frequency, uint8_t volume,
                           uint8_t pan);
  bool FillChannel(SoundChannel* channel, const void* data, uint32_t size);
  bool ReadChannel(SoundChannel* channel, void* data, uint32_t size);
  bool LockChannel(SoundChannel* channel, int64_t offset, uint32_t size, void** first, uint32_t* first_bytes,
                   void** second, uint32_t* second_bytes);
  void UnlockChannel(SoundChannel* channel, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes);
  void FreeChannel(SoundChannel* channel);
  void SetChannelVolume(SoundChannel* channel, int32_t volume);
  void SetChannelPan(SoundChannel* channel, int32_t pan);
  void SetChannelFrequency(SoundChannel* channel, uint32_t hz);
  void PlayChannel(SoundChannel* channel);
  void StopChannel(SoundChannel* channel);
  bool PauseChannel(SoundChannel* channel);
  bool ResumeChannel(SoundChannel* channel);
  bool IsChannelPlaying(SoundChannel* channel) const;
  uint32_t GetChannelPosition(SoundChannel* channel, uint32_t* write = nullptr) const;
  bool SetChannelPosition(SoundChannel* channel, uint32_t position);
  void SetChannelLoop(SoundChannel* channel, bool loop);
  bool SetChannelEcho(SoundChannel* channel);
  bool ClearChannelEffects(SoundChannel* channel);
  void ReapChannels() {}
  uint32_t ChannelCount() const { return static_cast<uint32_t>(channels_.size()); }
  // The attenuation (hundredths of a decibel) and pan a channel's bytes give.
  static int32_t VolumeToAttenuation(int32_t volume, int32_t master);
  static int32_t PanToBuffer(int32_t pan);

  // --- Sounds
  QEN_Sound* LoadSound(const QEN_String& name, bool loop, uint32_t voices, bool streamed, bool use_cache);
  QEN_Sound* LoadSoundFromMemory(const QEN_String& name, const void* data, uint32_t size, int32_t type, bool loop,
                                 uint32_t voices, bool streamed);
  bool PlaySound(QEN_Sound* sound, int32_t volume, int32_t frequency, int32_t pan);
  bool StopSound(QEN_Sound* sound);
  bool DeleteSound(QEN_Sound* sound);
  void SetSoundVolume(QEN_Sound* sound, int32_t volume);
  QEN_Sound* FindSound(const QEN_String& name);
  QEN_Sound* Find3DSound(const QEN_String& name);
  QEN_MusicSegmentDX* FindMusic(const QEN_String& name);
  QEN_Sound* NewEmptySound();

  // --- Music
  QEN_MusicSegmentDX* LoadMusic(const QEN_String& name);
  QEN_MusicSegmentDX* CreateMusicFromMemory(const QEN_String& name, const void* data, uint32_t size, int32_t type);
  bool PlayMusic(QEN_MusicSegmentDX* segment, bool loop, int32_t argument);
  bool StopMusic();
  void StopMusicSegment(QEN_MusicSegmentDX* segment);
  void PauseMusic();
  void ResumeMusic();
  void PauseMusicSegment(QEN_MusicSegmentDX* segment);
  void ResumeMusicSegment(QEN_MusicSegmentDX* segment);
  bool IsMusicPlaying(QEN_MusicSegmentDX* segment) const;
  bool IsMusicPaused(QEN_MusicSegmentDX* segment) const;
  bool DeleteMusic(QEN_MusicSegmentDX* segment);
  void SetMusicVolume(int32_t volume);
  bool SetMusicVolumeScaled(int32_t level);
  void SetTempo(int32_t tempo);
  uint32_t GetMusicPosition() const;
  uint32_t GetMusicLength() const;
  void SetMusicProperty(int32_t, int32_t) {}
  QEN_MusicSegmentDX* CurrentMusic() const { return current_music; }
  void ForgetMusic(QEN_MusicSegmentDX* segment);
  void Forget3DSound(QEN_Sound* sound);

  // --- 3-D sounds
  QEN_Sound* Load3DSound(const QEN_String& name, const Vec3& position, bool loop, uint32_t voices, bool use_cache);
  void SetListenerPosition(const Vec3& position) { listener_position = position; }
  void SetListenerDirection(const Vec3& direction) { listener_direction = direction; }
  void SetListenerTop(const Vec3&) {}
  void Update(float ftime);
  const std::vector<QEN_Sound*>& Sounds3D() const { return sounds3d_; }

  // --- Mixer streams
  SoundMixer* NewSoundMixer(bool stereo, bool bits16, uint32_t frequency, bool loop, uint32_t bytes);
  void DeleteSoundMixer(SoundMixer* mixer);
  void UpdateSoundMixer(SoundMixer* mixer, const Buffer& buffer, uint32_t offset, uint32_t count);
  // The same from a block of size bytes (the machines' own mix buffers).
  void UpdateSoundMixer(SoundMixer* mixer, const uint8_t* data, uint32_t size, uint32_t offset, uint32_t count);
  uint32_t GetMixerPlayedBytes(SoundMixer* mixer, uint32_t* last_cursor);
  uint32_t MixerCount() const { return static_cast<uint32_t>(mixers_.size()); }
  const std::vector<SoundMixer*>& Mixers() const { return mixers_; }

  int32_t master_volume = 255;
  int32_t fx_volume = 255;
  int32_t music_volume = 255;
  int32_t tempo = 128;
  QEN_String spare_text, sound_folder, music_folder;
  // The folder sound loads read from (scenes set it around their own loads).
  QEN_String GetFolder() const { return sound_folder; }
  Vec3 listener_position{0, 0, 0}, listener_direction{0, 1, 0};

  // Music fade state (the fade back ends set it directly).
  int32_t saved_volume = 0;
  float fade_current = 255.0f, fade_target = 255.0f;
  int32_t fade_speed = 1;
  QEN_MusicSegmentDX* queued_music = nullptr;
  bool queued_loop = false;
  int32_t queued_argument = 0;
  QEN_MusicSegmentDX* current_music = nullptr;
  int32_t current_argument = -1;

 private:
  void StopStream(SoundChannel* channel);
  static uint32_t StreamThread(void* argument);
  void WriteStreamHalf(StreamRecord& stream, uint32_t offset);
  void Place3DSound(QEN_Sound* sound);
  QEN_Sound* LoadFromReader(QEN_SoundFile* reader, bool loop, uint32_t voices, bool streamed, bool flag3d);
  QEN_MusicSegmentDX* StreamedSegment(QEN_SoundFile* reader);

  plat::AudioMixer mixer_;
  bool initialised_ = false;
  QEN_String error_;
  std::vector<SoundChannel*> channels_;
  std::vector<QEN_Sound*> sounds3d_;
  std::vector<SoundMixer*> mixers_;
};
