// What the Music, Sound, SoundMixer and TTS natives reach of the game: its
// sound device, the sounds, music pieces and mixer streams it holds, and the
// speech objects. The application shell implements it and installs it while a
// game exists; without one the natives do nothing and answer neutral values.
// The objects stay opaque here: natives resolve script handles by these type
// masks and hand the pointers back to the host.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/vector.h"

class Buffer;
class EventManager;
class File;
class QEN_MusicSegmentDX;
class QEN_ScriptContext;
class QEN_Sound;
class SoundMixer;
class TTS;

// Bit 44 marks the audio kinds; the music and sound bits are the ones the
// release by type keys on.
constexpr uint64_t kAudioKindBit = 1ull << 44;
constexpr uint64_t kMusicTypeMask = (0x80ull << 32) | kAudioKindBit;
constexpr uint64_t kSoundTypeMask = (0x100ull << 32) | kAudioKindBit;
constexpr uint64_t kSoundMixerTypeMask = kAudioKindBit | (1ull << 62);
constexpr uint64_t kTTSTypeMask = kAudioKindBit | (1ull << 63);

// Sound property ids the host reads and writes as numbers.
enum SoundProperty : int32_t {
  SOUND_NAME = 0,
  SOUND_VOLUME = 1,
  SOUND_PANNING = 2,
  SOUND_FREQUENCY = 3,
  SOUND_STATE = 4,
  SOUND_LOOP = 5,
  SOUND_SIZE = 6,
  SOUND_CURPLAY = 7,
  SOUND_BUFFER = 8,
  SOUND_3D_POSITION = 9,
  SOUND_3D_ATTENUATION = 10,
  SOUND_3D_EXCLUSION = 11,
  SOUND_3D_RADIUS = 12,
  SOUND_API = 13,
};

struct SoundLoad {
  bool loop = false;
  int32_t voices = 1;
  bool stream = false;
  bool reuse = true;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // --- Sounds. Enabled: the game runs with sound and the device is on.
  virtual bool SoundEnabled() = 0;
  virtual QEN_Sound* LoadSound(const QEN_String& name, const SoundLoad& load, QEN_ScriptContext* context) = 0;
  virtual QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, const SoundLoad& load,
                                 QEN_ScriptContext* context) = 0;
  // Decodes bytes as WAV (1), Ogg Vorbis (2) or raw 16-bit stereo 44100 Hz PCM (10).
  virtual QEN_Sound* SoundFromMemory(const QEN_String& name, const uint8_t* data, uint32_t size, int32_t type,
                                     const SoundLoad& load) = 0;
  virtual void PlaySound(QEN_Sound* sound) = 0;
  // A null sound stands for every sound.
  virtual void StopSound(QEN_Sound* sound) = 0;
  virtual void PauseSound(QEN_Sound* sound) = 0;
  virtual void ResumeSound(QEN_Sound* sound) = 0;
  virtual bool IsSoundPlaying(QEN_Sound* sound) = 0;
  virtual void DeleteSound(QEN_Sound* sound) = 0;
  virtual QEN_String SoundName(QEN_Sound* sound) = 0;
  // Number-valued properties (volume, panning, frequency, state, loop, size,
  // play cursor); the setters ignore the read-only ones.
  virtual void SetSoundNumber(QEN_Sound* sound, int32_t id, uint32_t value) = 0;
  virtual uint32_t GetSoundNumber(QEN_Sound* sound, int32_t id) = 0;
  // The 3-D radius, attenuation and exclusion.
  virtual void SetSoundFloat(QEN_Sound* sound, int32_t id, float value) = 0;
  virtual float GetSoundFloat(QEN_Sound* sound, int32_t id) = 0;
  virtual void SetSoundPosition(QEN_Sound* sound, const Vec3& position) = 0;
  virtual Vec3 GetSoundPosition(QEN_Sound* sound) = 0;
  // The first voice's PCM: written only when size is the data size.
  virtual void WriteSoundPCM(QEN_Sound* sound, const uint8_t* data, uint32_t size) = 0;
  virtual std::vector<uint8_t> ReadSoundPCM(QEN_Sound* sound) = 0;

  // --- Mixer streams
  virtual SoundMixer* NewSoundMixer(bool stereo, bool bits16, bool loop, uint32_t frequency, uint32_t size) = 0;
  virtual void PlayMixer(SoundMixer* mixer) = 0;
  virtual void StopMixer(SoundMixer* mixer) = 0;
  virtual void PauseMixer(SoundMixer* mixer) = 0;
  virtual void ResumeMixer(SoundMixer* mixer) = 0;
  virtual void DeleteMixer(SoundMixer* mixer) = 0;
  // Stages count bytes of the buffer from offset (both inside it) and writes them.
  virtual void UpdateMixer(SoundMixer* mixer, const Buffer& buffer, uint32_t offset, uint32_t count) = 0;
  virtual void SetMixerCursor(SoundMixer* mixer, uint32_t position) = 0;
  virtual uint32_t GetMixerCursor(SoundMixer* mixer) = 0;

  // --- Music
  virtual bool MusicOn() = 0;
  virtual QEN_MusicSegmentDX* LoadMusic(const QEN_String& name) = 0;
  virtual QEN_MusicSegmentDX* MusicFromMemory(const QEN_String& name, const uint8_t* data, uint32_t size,
                                              int32_t type) = 0;
  virtual void DeleteMusic(QEN_MusicSegmentDX* music) = 0;
  virtual void PlayMusic(QEN_MusicSegmentDX* music, int32_t mode, int32_t loop) = 0;
  virtual void StopMusic() = 0;
  virtual void PauseMusic() = 0;
  virtual void ContinueMusic() = 0;
  virtual void FadeMusicOff(int32_t step) = 0;
  virtual void FadeMusicOn(int32_t step) = 0;
  virtual void FadeMusicTo(int32_t volume, int32_t step) = 0;
  virtual void FadeMusicAndPlay(QEN_MusicSegmentDX* music, int32_t step, int32_t mode, int32_t loop) = 0;
  virtual bool IsMusicFading() = 0;
  virtual bool IsMusicPlaying(QEN_MusicSegmentDX* music) = 0;
  virtual void SetMusicVolume(int32_t volume) = 0;
  virtual int32_t GetMusicVolume() = 0;
  virtual void SetFXVolume(int32_t volume) = 0;
  virtual int32_t GetFXVolume() = 0;
  virtual void SetTempo(int32_t tempo) = 0;
  virtual int32_t GetTempo() = 0;
  virtual uint32_t GetMusicPosition() = 0;
  virtual uint32_t GetMusicDuration() = 0;

  // --- Speech
  virtual TTS* NewTTS() = 0;
  virtual void DeleteTTS(TTS* tts) = 0;
  virtual void Speak(TTS* tts, const QEN_String& text) = 0;
  virtual void StopSpeech(TTS* tts) = 0;
  virtual void SetSpeechRate(TTS* tts, int32_t rate) = 0;
  virtual int32_t GetSpeechRate(TTS* tts) = 0;
  virtual EventManager* SpeechEvents(TTS* tts) = 0;
};

void SetAudioHost(AudioHost* host);
AudioHost* GetAudioHost();
