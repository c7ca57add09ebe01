// Speech objects: a voice that speaks texts asynchronously, and the four
// events scripts subscribe to. The voice synthesises each text into memory
// when it is given, plays it in a buffer of the sound device when there is
// one, and "speaks" for the length of that audio on the engine clock: speech
// ends when both the engine's time and the device's playing are over, so a
// run without the device ends at the same frame every run under the test
// clock.
#pragma once
#include <cstdint>
#include <vector>

#include "events/event_manager.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"
#include "platform/speech.h"

namespace plat {
class AudioMixer;
class SoundBuffer;
}  // namespace plat

enum TTSEvent : int32_t {
  TTS_EVENT_PLAY_START = 0,
  TTS_EVENT_PLAY_FINISH = 1,
  TTS_EVENT_PLAY_STOP = 2,
  TTS_EVENT_PLAY_UTTERANCE = 3,
};

class TTS : public QEN_IUnknown {
 public:
  TTS();
  ~TTS() override;

  bool HasVoice() const { return voice_.IsAvailable(); }
  // Where the speech is heard; null stops it and forgets the device (before
  // the device closes).
  void SetOutput(plat::AudioMixer* mixer);
  // Queues the text behind what is still to be spoken and resumes the voice.
  void Speak(const QEN_String& text, uint32_t now_ms);
  void Pause(uint32_t now_ms);
  void Resume(uint32_t now_ms);
  // True once everything queued has been spoken (and the voice is not paused).
  bool IsDone(uint32_t now_ms) const;
  bool SetRate(int32_t rate) { return voice_.SetRate(rate); }
  int32_t Rate() const { return voice_.Rate(); }
  // Fires the event of that name with the argument text; an unknown name is logged.
  void DoEvent(const char* name, const QEN_String& argument);

  EventManager& Events() { return events_; }
  EngineHandle timer = 0;  // the poll timer, by handle: the game may free it first

 private:
  EventManager events_;
  plat::SpeechVoice voice_;
  bool paused_ = true;
  uint32_t resumed_at_ = 0;
  uint64_t remaining_ms_ = 0;  // of queued speech, as of resumed_at_
  std::vector<int16_t> samples_;

  void QueueOutput(const std::vector<int16_t>& samples);
  void StopOutput();
  void DropOutput();

  plat::AudioMixer* mixer_ = nullptr;
  plat::SoundBuffer* out_ = nullptr;
  bool out_playing_ = false;
  std::vector<int16_t> unheard_;  // what out_ holds, from its start
};
