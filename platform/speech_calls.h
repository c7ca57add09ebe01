// The synthesiser's calls, as its module hands them out. espeak-ng and the
// sound-output libraries it links take a part of the program's start, so it
// lives in a module of its own (kolven_espeak.so beside the program), loaded
// by the first voice made.
#pragma once
#include <espeak-ng/speak_lib.h>

namespace plat {

struct SpeechCalls {
  int (*initialize)(espeak_AUDIO_OUTPUT output, int buffer_ms, const char* path, int options);
  void (*set_synth_callback)(t_espeak_callback* callback);
  espeak_ERROR (*set_voice_by_name)(const char* name);
  espeak_ERROR (*set_parameter)(espeak_PARAMETER parameter, int value, int relative);
  espeak_ERROR (*synth)(const void* text, size_t size, unsigned int position, espeak_POSITION_TYPE position_type,
                        unsigned int end_position, unsigned int flags, unsigned int* unique_identifier,
                        void* user_data);
};

}  // namespace plat

// The module's one export: its table of calls.
extern "C" const plat::SpeechCalls* kolven_espeak_calls();
