// The speech synthesiser: texts with SSML markup become 16-bit mono PCM in
// memory. It stands in for the system voice on every platform; nothing is
// played here, so it works headless. One engine serves every voice of the
// program, started with the first and kept to the end of the process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class SpeechVoice {
 public:
  SpeechVoice();
  ~SpeechVoice();
  SpeechVoice(const SpeechVoice&) = delete;
  SpeechVoice& operator=(const SpeechVoice&) = delete;

  // False when the synthesiser or its voice data is missing.
  bool IsAvailable() const { return available_; }
  // Synthesises a UTF-8 SSML text; markup the synthesiser does not know is
  // dropped. False (and no samples) when it cannot.
  bool Synthesise(const std::string& ssml, std::vector<int16_t>* samples);
  uint32_t SampleRate() const { return rate_; }
  // The speaking rate on the -10..10 scale: 0 is the normal speed, 10 three
  // times faster, -10 three times slower. Values outside are refused.
  bool SetRate(int32_t rate);
  int32_t Rate() const { return speaking_rate_; }

 private:
  bool available_ = false;
  uint32_t rate_ = 0;
  int32_t speaking_rate_ = 0;
};

}  // namespace plat
