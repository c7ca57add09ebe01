#include "app/media/game_audio_host.h"

#include <algorithm>
#include <vector>

#include "api/audio/audio_host.h"
#include "app/media/game_media.h"
#include "app/sound/music.h"
#include "app/sound/tts.h"
#include "app/services/game_timers.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/engine_time.h"

namespace {

// The concerns the host serves, set while the application that installed it
// lives: the media back ends and the timers that poll speech.
GameMedia* g_media = nullptr;
GameTimers* g_timers = nullptr;

Music* Device() { return g_media ? g_media->SoundDevice() : nullptr; }

// The poll period of a speaking voice, in engine milliseconds.
constexpr double kSpeechPollMs = 100.0;

class GameAudioHost final : public AudioHost {
 public:
  ~GameAudioHost() override { FreeSpeech(); }

  // --- Sounds
  bool SoundEnabled() override {
    GameMedia* g = g_media;
    return g && g->IsSoundEnabled();
  }
  QEN_Sound* LoadSound(const QEN_String& name, const SoundLoad& load, QEN_ScriptContext* context) override {
    GameMedia* g = g_media;
    return g ? g->LoadSound(name, load.loop, load.voices, load.stream, load.reuse, context) : nullptr;
  }
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, const SoundLoad& load,
                         QEN_ScriptContext* context) override {
    GameMedia* g = g_media;
    return g ? g->LoadSound3D(name, position, load.loop, load.voices, load.stream, load.reuse, context)
             : nullptr;
  }
  QEN_Sound* SoundFromMemory(const QEN_String& name, const uint8_t* data, uint32_t size, int32_t type,
                             const SoundLoad& load) override {
    Music* m = Device();
    const uint32_t voices = load.voices > 0 ? static_cast<uint32_t>(load.voices) : 1u;
    return m ? m->LoadSoundFromMemory(name, data, size, type, load.loop, voices, load.stream) : nullptr;
  }
  void PlaySound(QEN_Sound* sound) override {
    if (GameMedia* g = g_media) g->PlaySound(sound, -1, -1, -1);
  }
  void StopSound(QEN_Sound* sound) override {
    if (GameMedia* g = g_media) g->StopSound(sound);
  }
  void PauseSound(QEN_Sound* sound) override {
    if (GameMedia* g = g_media) g->PauseSound(sound);
  }
  void ResumeSound(QEN_Sound* sound) override {
    if (GameMedia* g = g_media) g->ResumeSound(sound);
  }
  bool IsSoundPlaying(QEN_Sound* sound) override { return sound->IsPlaying(); }
  void DeleteSound(QEN_Sound* sound) override {
    if (GameMedia* g = g_media) g->DeleteSound(sound);
  }
  QEN_String SoundName(QEN_Sound* sound) override { return sound->name; }

  void SetSoundNumber(QEN_Sound* sound, int32_t id, uint32_t value) override {
    Music* m = Device();
    if (!m) return;
    switch (id) {
      case SOUND_VOLUME:
        sound->volume_scale = static_cast<uint8_t>(value);
        sound->SetVolume(m->fx_volume);
        break;
      case SOUND_PANNING:
        sound->pan_scale = static_cast<uint8_t>(value);
        sound->SetPan(128);
        break;
      case SOUND_FREQUENCY: sound->SetFrequency(value); break;
      case SOUND_LOOP: sound->SetLoop(value != 0); break;
      case SOUND_CURPLAY: {
        // A position past the data lands on its last frame.
        const uint32_t size = sound->pcm_size;
        sound->SetPosition(size && value >= size ? size - 1 : value);
        break;
      }
      default: break;
    }
  }
  uint32_t GetSoundNumber(QEN_Sound* sound, int32_t id) override {
    SoundChannel* next = sound->NextVoice();
    switch (id) {
      case SOUND_VOLUME: return sound->volume_scale;
      case SOUND_PANNING: return sound->pan_scale;
      case SOUND_FREQUENCY: return next ? next->frequency : 0;
      case SOUND_STATE: return static_cast<uint32_t>(sound->state);
      case SOUND_LOOP: return sound->IsLooping() ? 1 : 0;
      case SOUND_SIZE: return sound->GetLength();
      case SOUND_CURPLAY: return sound->GetPosition();
      default: return 0;
    }
  }
  void SetSoundFloat(QEN_Sound* sound, int32_t id, float value) override {
    if (id == SOUND_3D_RADIUS) sound->max_distance = value;
    if (id == SOUND_3D_ATTENUATION) sound->rolloff = value;
    if (id == SOUND_3D_EXCLUSION) sound->duck_level = value;
  }
  float GetSoundFloat(QEN_Sound* sound, int32_t id) override {
    if (id == SOUND_3D_RADIUS) return sound->max_distance;
    if (id == SOUND_3D_ATTENUATION) return sound->rolloff;
    if (id == SOUND_3D_EXCLUSION) return sound->duck_level;
    return 0.0f;
  }
  void SetSoundPosition(QEN_Sound* sound, const Vec3& position) override {
    sound->SetPosition3D(position, Vec3(0, 0, 0));
  }
  Vec3 GetSoundPosition(QEN_Sound* sound) override { return sound->position; }
  void WriteSoundPCM(QEN_Sound* sound, const uint8_t* data, uint32_t size) override {
    if (size != sound->pcm_size || !size) return;
    Buffer copy(size);
    std::copy(data, data + size, copy.GetData());
    sound->WritePCM(copy);
  }
  std::vector<uint8_t> ReadSoundPCM(QEN_Sound* sound) override {
    Buffer pcm;
    sound->ReadPCM(pcm);
    return std::vector<uint8_t>(pcm.GetData(), pcm.GetData() + pcm.GetSize());
  }

  // --- Mixers
  SoundMixer* NewSoundMixer(bool stereo, bool bits16, bool loop, uint32_t frequency, uint32_t size) override {
    Music* m = Device();
    return m ? m->NewSoundMixer(stereo, bits16, frequency, loop, size) : nullptr;
  }
  void PlayMixer(SoundMixer* mixer) override { mixer->Play(); }
  void StopMixer(SoundMixer* mixer) override { mixer->Stop(); }
  void PauseMixer(SoundMixer* mixer) override { mixer->Pause(); }
  void ResumeMixer(SoundMixer* mixer) override { mixer->Resume(); }
  void DeleteMixer(SoundMixer* mixer) override { mixer->Release(); }
  void UpdateMixer(SoundMixer* mixer, const Buffer& buffer, uint32_t offset, uint32_t count) override {
    mixer->owner->UpdateSoundMixer(mixer, buffer, offset, count);
  }
  void SetMixerCursor(SoundMixer* mixer, uint32_t position) override {
    if (mixer->sound && mixer->buffer_size)
      mixer->sound->SetPosition(position >= mixer->buffer_size ? mixer->buffer_size - 1 : position);
  }
  uint32_t GetMixerCursor(SoundMixer* mixer) override { return mixer->sound ? mixer->sound->GetPosition() : 0; }

  // --- Music
  bool MusicOn() override { return Device() != nullptr; }
  QEN_MusicSegmentDX* LoadMusic(const QEN_String& name) override {
    GameMedia* g = g_media;
    return g ? g->LoadMusic(name) : nullptr;
  }
  QEN_MusicSegmentDX* MusicFromMemory(const QEN_String& name, const uint8_t* data, uint32_t size,
                                      int32_t type) override {
    Music* m = Device();
    return m ? m->CreateMusicFromMemory(name, data, size, type) : nullptr;
  }
  void DeleteMusic(QEN_MusicSegmentDX* music) override {
    if (GameMedia* g = g_media) g->DeleteMusic(music);
  }
  void PlayMusic(QEN_MusicSegmentDX* music, int32_t mode, int32_t loop) override {
    if (GameMedia* g = g_media) g->PlayMusic(music, mode, loop);
  }
  void StopMusic() override {
    if (GameMedia* g = g_media) g->StopMusic();
  }
  void PauseMusic() override {
    if (GameMedia* g = g_media) g->PauseMusic();
  }
  void ContinueMusic() override {
    if (GameMedia* g = g_media) g->ContinueMusic();
  }
  void FadeMusicOff(int32_t step) override {
    if (GameMedia* g = g_media) g->FadeMusicOff(step);
  }
  void FadeMusicOn(int32_t step) override {
    if (GameMedia* g = g_media) g->FadeMusicOn(step);
  }
  void FadeMusicTo(int32_t volume, int32_t step) override {
    if (GameMedia* g = g_media) g->FadeMusicTo(volume, step);
  }
  void FadeMusicAndPlay(QEN_MusicSegmentDX* music, int32_t step, int32_t mode, int32_t loop) override {
    if (GameMedia* g = g_media) g->FadeMusicAndPlay(music, step, mode, loop);
  }
  bool IsMusicFading() override {
    Music* m = Device();
    return m && m->fade_speed != 0 && m->fade_current != m->fade_target;
  }
  bool IsMusicPlaying(QEN_MusicSegmentDX* music) override {
    Music* m = Device();
    return m && m->IsMusicPlaying(music);
  }
  void SetMusicVolume(int32_t volume) override {
    if (GameMedia* g = g_media) g->SetMusicVolume(volume);
  }
  int32_t GetMusicVolume() override {
    Music* m = Device();
    return m ? m->music_volume : 0;
  }
  void SetFXVolume(int32_t volume) override {
    if (GameMedia* g = g_media) g->SetFXVolume(volume);
  }
  int32_t GetFXVolume() override {
    Music* m = Device();
    return m ? m->fx_volume : 0;
  }
  void SetTempo(int32_t tempo) override {
    if (Music* m = Device()) m->SetTempo(tempo);
  }
  int32_t GetTempo() override {
    Music* m = Device();
    return m ? m->tempo : 0;
  }
  uint32_t GetMusicPosition() override {
    Music* m = Device();
    return m ? m->GetMusicPosition() : 0;
  }
  uint32_t GetMusicDuration() override {
    Music* m = Device();
    return m ? m->GetMusicLength() : 0;
  }

  // --- Speech
  TTS* NewTTS() override {
    if (!g_timers) return nullptr;
    auto* tts = new TTS();
    if (Music* m = Device(); m && m->IsInitialised()) tts->SetOutput(&m->Mixer());
    if (GameTimer* timer = g_timers->New(QEN_String("tts_timer"), PollSpeech, kSpeechPollMs, false)) {
      timer->user = tts;
      tts->timer = HandleOf(timer);
    }
    speech_.push_back(tts);
    return tts;
  }
  void DeleteTTS(TTS* tts) override {
    tts->Pause(GetEngineTicks());
    GameTimer* timer = Timer(tts);
    if (g_timers && timer) g_timers->Stop(timer);
    tts->Events().Fire(TTS_EVENT_PLAY_STOP, QEN_String(), false, 0);
    // The handler may have deleted it already.
    if (!HandleLookup(HandleOf(tts), kTTSTypeMask)) return;
    timer = Timer(tts);
    if (g_timers && timer) g_timers->Delete(timer, true);
    speech_.erase(std::remove(speech_.begin(), speech_.end(), tts), speech_.end());
    delete tts;
  }
  void Speak(TTS* tts, const QEN_String& text) override {
    if (!tts->HasVoice()) return;
    tts->Speak(text, GetEngineTicks());
    GameTimer* timer = Timer(tts);
    if (g_timers && timer) g_timers->Start(timer);
  }
  void StopSpeech(TTS* tts) override {
    if (!tts->HasVoice()) return;
    tts->Pause(GetEngineTicks());
    GameTimer* timer = Timer(tts);
    if (g_timers && timer) g_timers->Stop(timer);
    tts->Events().Fire(TTS_EVENT_PLAY_STOP, QEN_String(), false, 0);
  }
  void SetSpeechRate(TTS* tts, int32_t rate) override { tts->SetRate(rate); }
  int32_t GetSpeechRate(TTS* tts) override { return tts->Rate(); }
  EventManager* SpeechEvents(TTS* tts) override { return &tts->Events(); }

  void DetachSpeech() {
    for (TTS* tts : speech_) tts->SetOutput(nullptr);
  }
  // Speech objects a script never deleted; their timers went with the game.
  void FreeSpeech() {
    for (TTS* tts : speech_) delete tts;
    speech_.clear();
  }

 private:
  static GameTimer* Timer(TTS* tts) { return static_cast<GameTimer*>(HandleLookup(tts->timer, kTimerTypeMask)); }

  static void PollSpeech(GameTimer* timer) {
    auto* tts = static_cast<TTS*>(timer->user);
    if (!tts || !HandleLookup(HandleOf(tts), kTTSTypeMask) || !tts->IsDone(GetEngineTicks())) return;
    tts->Pause(GetEngineTicks());
    if (g_timers) g_timers->Stop(timer);
    const EngineHandle handle = HandleOf(tts);
    tts->Events().Fire(TTS_EVENT_PLAY_STOP, QEN_String(), false, 0);
    // A PLAY_STOP handler may have deleted the object.
    if (HandleLookup(handle, kTTSTypeMask)) tts->DoEvent("PLAY_FINISH", QEN_String());
  }

  std::vector<TTS*> speech_;
};

GameAudioHost g_audio_host;

}  // namespace

void InstallGameAudioHost(GameMedia& media, GameTimers& timers) {
  g_media = &media;
  g_timers = &timers;
  SetAudioHost(&g_audio_host);
}

void DetachSpeechOutput() { g_audio_host.DetachSpeech(); }

void UninstallGameAudioHost() {
  g_audio_host.FreeSpeech();
  if (GetAudioHost() == &g_audio_host) SetAudioHost(nullptr);
  g_media = nullptr;
  g_timers = nullptr;
}
