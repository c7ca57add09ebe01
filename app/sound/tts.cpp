#include "app/sound/tts.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "api/audio/audio_host.h"
#include "foundation/core/log.h"
#include "platform/audio_mixer.h"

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
  DropOutput();
  HandleUnregister(HandleOf(this));
  events_.Release();
}

void TTS::Speak(const QEN_String& text, uint32_t now_ms) {
  if (!HasVoice()) return;
  if (voice_.Synthesise(std::string(text.CStr()), &samples_) && voice_.SampleRate()) {
    Pause(now_ms);
    remaining_ms_ += static_cast<uint64_t>(samples_.size()) * 1000u / voice_.SampleRate();
    QueueOutput(samples_);
  }
  samples_.clear();
  Resume(now_ms);
}

void TTS::Pause(uint32_t now_ms) {
  if (paused_) return;
  const uint32_t spoken = now_ms - resumed_at_;
  remaining_ms_ = remaining_ms_ > spoken ? remaining_ms_ - spoken : 0;
  paused_ = true;
  StopOutput();
}

void TTS::Resume(uint32_t now_ms) {
  if (!paused_) return;
  resumed_at_ = now_ms;
  paused_ = false;
  if (out_) {
    out_->Play(false);
    out_playing_ = true;
  }
}

bool TTS::IsDone(uint32_t now_ms) const {
  return !paused_ && now_ms - resumed_at_ >= remaining_ms_ && !(out_ && out_->IsPlaying());
}

void TTS::SetOutput(plat::AudioMixer* mixer) {
  DropOutput();
  mixer_ = mixer;
}

// The buffer is rebuilt with what is still unheard followed by the new speech;
// the voice is paused (the buffer stopped at what was heard) when this runs.
void TTS::QueueOutput(const std::vector<int16_t>& samples) {
  if (!mixer_ || !mixer_->IsOpen() || samples.empty()) return;
  if (out_) {
    uint32_t play = 0, write = 0;
    out_->GetCursors(&play, &write);
    unheard_.erase(unheard_.begin(), unheard_.begin() + std::min<size_t>(play / 2u, unheard_.size()));
    mixer_->DestroyBuffer(out_);
    out_ = nullptr;
  }
  unheard_.insert(unheard_.end(), samples.begin(), samples.end());
  const uint32_t bytes = static_cast<uint32_t>(unheard_.size() * sizeof(int16_t));
  out_ = mixer_->CreateBuffer(plat::PcmFormat{1, 16, voice_.SampleRate()}, bytes);
  void *first = nullptr, *second = nullptr;
  uint32_t first_bytes = 0, second_bytes = 0;
  if (out_ && out_->Lock(0, bytes, false, &first, &first_bytes, &second, &second_bytes)) {
    std::memcpy(first, unheard_.data(), first_bytes);
    out_->Unlock(first, first_bytes, second, second_bytes);
  }
}

void TTS::StopOutput() {
  if (!out_) return;
  // A buffer that stopped by itself was heard to its end.
  if (out_playing_ && !out_->IsPlaying())
    DropOutput();
  else
    out_->Stop();
  out_playing_ = false;
}

void TTS::DropOutput() {
  if (out_ && mixer_) mixer_->DestroyBuffer(out_);
  out_ = nullptr;
  out_playing_ = false;
  unheard_.clear();
}

void TTS::DoEvent(const char* name, const QEN_String& argument) {
  for (const SpeechEventName& row : kSpeechEventNames) {
    if (std::strcmp(row.name, name) == 0) {
      events_.Fire(row.event, argument, false, 0);
      return;
    }
  }
  Log("TTS::DoEvent -> event <%s> unknown", name);
}
