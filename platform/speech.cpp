#include "platform/speech.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/shared_library.h"
#include "platform/speech_calls.h"

namespace plat {

namespace {

// The synthesiser is one per process and not reentrant. It is started once
// and kept: its shut-down waits for a worker thread that never answers.
std::mutex g_speech_lock;
int g_speech_rate = -1;  // samples per second; 0 when it failed to start; -1 before
const SpeechCalls* g_speech = nullptr;

// The module's calls; null when it is missing or cannot be loaded.
const SpeechCalls* LoadSpeech() {
#ifdef KOLVEN_ESPEAK_MODULE
  const std::string path = FindEngineModule("kolven_espeak.so", KOLVEN_ESPEAK_MODULE);
#else
  const std::string path = FindEngineModule("kolven_espeak.so", nullptr);
#endif
  if (path.empty()) return nullptr;
  void* module = OpenSharedLibrary(path.c_str(), nullptr);
  auto calls = module ? reinterpret_cast<const SpeechCalls* (*)()>(SharedLibrarySymbol(module, "kolven_espeak_calls"))
                      : nullptr;
  return calls ? calls() : nullptr;
}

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
    // Loaded once and kept, as the synthesiser is.
    g_speech = LoadSpeech();
    const int rate = g_speech ? g_speech->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) : 0;
    g_speech_rate = rate > 0 ? rate : 0;
    if (g_speech_rate) {
      g_speech->set_synth_callback(CollectSamples);
      if (g_speech->set_voice_by_name("en") != EE_OK) g_speech_rate = 0;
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
  g_speech->set_parameter(espeakRATE, WordsPerMinute(speaking_rate_), 0);
  Collect into{samples};
  const espeak_ERROR result =
      g_speech->synth(ssml.c_str(), ssml.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML, nullptr, &into);
  if (result != EE_OK) {
    samples->clear();
    return false;
  }
  return true;
}

}  // namespace plat
