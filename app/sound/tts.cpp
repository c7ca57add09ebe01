#include "app/sound/tts.h"

#include <cstring>
#include <string>

#include "api/audio/audio_host.h"
#include "foundation/core/log.h"

namespace {

struct SpeechEventName {
  const char* name;
  int32_t event;
};

constexpr SpeechEventName kSpeechEventNames[] = {
    {"PLAY_START", TTS_EVENT_PLAY_START},
    {"PLAY_STOP", TTS_EVENT_PLAY_STOP},
    {"PLAY_FINISH", TTS_EVENT_PLAY_FINISH},
    {"PLAY_UTTERANCE", TTS_EVENT_PLAY_UTTERANCE},
};

}  // namespace

TTS::TTS() : QEN_IUnknown(kTTSTypeMask) {
  events_.Init(4);
  HandleRegister(this, typeMask);
}

TTS::~TTS() {
  HandleUnregister(HandleOf(this));
  events_.Release();
}

void TTS::Speak(const QEN_String& text, uint32_t now_ms) {
  if (!HasVoice()) return;
  if (voice_.Synthesise(std::string(text.CStr()), &samples_) && voice_.SampleRate()) {
    Pause(now_ms);
    remaining_ms_ += static_cast<uint64_t>(samples_.size()) * 1000u / voice_.SampleRate();
  }
  samples_.clear();
  Resume(now_ms);
}

void TTS::Pause(uint32_t now_ms) {
  if (paused_) return;
  const uint32_t spoken = now_ms - resumed_at_;
  remaining_ms_ = remaining_ms_ > spoken ? remaining_ms_ - spoken : 0;
  paused_ = true;
}

void TTS::Resume(uint32_t now_ms) {
  if (!paused_) return;
  resumed_at_ = now_ms;
  paused_ = false;
}

bool TTS::IsDone(uint32_t now_ms) const { return !paused_ && now_ms - resumed_at_ >= remaining_ms_; }

void TTS::DoEvent(const char* name, const QEN_String& argument) {
  for (const SpeechEventName& row : kSpeechEventNames) {
    if (std::strcmp(row.name, name) == 0) {
      events_.Fire(row.event, argument, false, 0);
      return;
    }
  }
  Log("TTS::DoEvent -> event <%s> unknown", name);
}
