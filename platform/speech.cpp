#include "platform/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace plat {

namespace {

// The synthesiser is one per process and not reentrant. It is started once
// and kept: its shut-down waits for a worker thread that never answers.
std::mutex g_speech_lock;
int g_speech_rate = -1;  // samples per second; 0 when it failed to start; -1 before

struct Collect {
  std::vector<int16_t>* samples;
};

int CollectSamples(short* wave, int count, espeak_EVENT* events) {
  if (wave && count > 0 && events) {
    auto* into = static_cast<Collect*>(events->user_data);
    if (into) into->samples->insert(into->samples->end(), wave, wave + count);
  }
  return 0;
}

int WordsPerMinute(int32_t rate) {
  const double wpm = espeakRATE_NORMAL * std::pow(3.0, rate / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), espeakRATE_MINIMUM, espeakRATE_MAXIMUM);
}

}  // namespace

SpeechVoice::SpeechVoice() {
  std::lock_guard<std::mutex> guard(g_speech_lock);
  if (g_speech_rate < 0) {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    g_speech_rate = rate > 0 ? rate : 0;
    if (g_speech_rate) {
      espeak_SetSynthCallback(CollectSamples);
      if (espeak_SetVoiceByName("en") != EE_OK) g_speech_rate = 0;
    }
  }
  rate_ = static_cast<uint32_t>(g_speech_rate);
  available_ = g_speech_rate != 0;
}

SpeechVoice::~SpeechVoice() = default;

bool SpeechVoice::SetRate(int32_t rate) {
  if (rate < -10 || rate > 10) return false;
  speaking_rate_ = rate;
  return true;
}

bool SpeechVoice::Synthesise(const std::string& ssml, std::vector<int16_t>* samples) {
  samples->clear();
  if (!available_) return false;
  std::lock_guard<std::mutex> guard(g_speech_lock);
  espeak_SetParameter(espeakRATE, WordsPerMinute(speaking_rate_), 0);
  Collect into{samples};
  const espeak_ERROR result =
      espeak_Synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr, &into);
  if (result != EE_OK) {
    samples->clear();
    return false;
  }
  return true;
}

}  // namespace plat
