// Argument helpers the audio families share: optional arguments with their
// defaults, and the objects behind sound, music, mixer and speech handles.
#pragma once
#include <cstddef>

#include "api/audio/audio_host.h"
#include "api/core/native_args.h"

namespace audio_args {

inline bool Given(QEN_Array* arguments, int32_t i) { return native_args::Value(arguments, i) != nullptr; }
inline int32_t IntOr(QEN_Array* arguments, int32_t i, int32_t fallback) {
  return Given(arguments, i) ? native_args::Int(arguments, i) : fallback;
}
inline bool BoolOr(QEN_Array* arguments, int32_t i, bool fallback) {
  return Given(arguments, i) ? native_args::Int(arguments, i) != 0 : fallback;
}

// Null for the null handle; "<Kind> is Bad Pointer" and null for a handle of
// anything else.
inline QEN_Sound* SoundArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return native_args::NullableObject<QEN_Sound>(arguments, i, context, kSoundTypeMask, "Sound");
}
inline QEN_MusicSegmentDX* MusicArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return native_args::NullableObject<QEN_MusicSegmentDX>(arguments, i, context, kMusicTypeMask, "Music");
}
inline SoundMixer* MixerArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return native_args::NullableObject<SoundMixer>(arguments, i, context, kSoundMixerTypeMask, "SoundMixer");
}
inline TTS* SpeechArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return native_args::NullableObject<TTS>(arguments, i, context, kTTSTypeMask, "TTS");
}

inline QEN_ScriptValue* ReturnObject(QEN_ScriptContext* context, const void* object) {
  return native_args::ReturnHandle(context, object ? HandleOf(object) : 0);
}

// A native that hands the object behind argument 0 (read by Arg) to one host
// action; the handle is checked even without a host, and a refused one does
// nothing.
template <auto Host, auto Arg, auto Action>
QEN_ScriptValue* OnObject(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = Host();
  if (auto* object = Arg(arguments, 0, context); host && object) (host->*Action)(object);
  return nullptr;
}

using native_args::ConstantRow;
using native_args::NativeRow;

template <std::size_t N, std::size_t M>
void RegisterRows(NativeLibrary* library, const NativeRow (&natives)[N], const ConstantRow (&constants)[M]) {
  native_args::RegisterRows(library, natives);
  native_args::RegisterConstants(library, constants);
}

}  // namespace audio_args
