#include "api/audio/audio_host.h"

namespace {
AudioHost* g_audio_host = nullptr;
}

void SetAudioHost(AudioHost* host) { g_audio_host = host; }
AudioHost* GetAudioHost() { return g_audio_host; }
