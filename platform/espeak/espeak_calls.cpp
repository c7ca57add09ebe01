// The speech module: espeak-ng linked here, handed to the program as a table.
#include "platform/speech_calls.h"

extern "C" __attribute__((visibility("default"))) const plat::SpeechCalls* kolven_espeak_calls() {
  static const plat::SpeechCalls calls = {
      .initialize = &espeak_Initialize,
      .set_synth_callback = &espeak_SetSynthCallback,
      .set_voice_by_name = &espeak_SetVoiceByName,
      .set_parameter = &espeak_SetParameter,
      .synth = &espeak_Synth,
  };
  return &calls;
}
