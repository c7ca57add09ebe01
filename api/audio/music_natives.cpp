// The Music family: one background-music channel with fades, volumes and
// tempo. Music handles resolve through the handle table: a wrong or stale one
// is reported and changes nothing.
#include "api/audio/audio_args.h"
#include "api/core/native_registrars.h"
#include "foundation/containers/buffer.h"

namespace {

using audio_args::IntOr;
using audio_args::MusicArg;
using native_args::Int;

constexpr int32_t kMusicApi = 0;

AudioHost* DeviceHost() {
  AudioHost* host = GetAudioHost();
  return host && host->MusicOn() ? host : nullptr;
}

QEN_ScriptValue* Music_Load(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  QEN_MusicSegmentDX* music = host ? host->LoadMusic(native_args::Text(arguments, 0)) : nullptr;
  return audio_args::ReturnObject(context, music);
}

QEN_ScriptValue* Music_CreateFromBuffer(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  QEN_ScriptValue* given = native_args::Value(arguments, 1);
  Buffer* buffer = given ? given->GetBuffer() : nullptr;
  QEN_MusicSegmentDX* music = nullptr;
  if (host && buffer)
    music =
        host->MusicFromMemory(native_args::Text(arguments, 0), buffer->GetData(), buffer->GetSize(), Int(arguments, 2));
  return audio_args::ReturnObject(context, music);
}

QEN_ScriptValue* Music_Play(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  if (QEN_MusicSegmentDX* music = MusicArg(arguments, 0, context); host && music)
    host->PlayMusic(music, IntOr(arguments, 1, 0), IntOr(arguments, 2, -1));
  return nullptr;
}

template <void (AudioHost::*Action)()>
QEN_ScriptValue* OnDevice(QEN_Array*, QEN_ScriptContext*) {
  if (AudioHost* host = DeviceHost()) (host->*Action)();
  return nullptr;
}

template <void (AudioHost::*Action)(int32_t)>
QEN_ScriptValue* WithInt(QEN_Array* arguments, QEN_ScriptContext*) {
  if (AudioHost* host = DeviceHost()) (host->*Action)(Int(arguments, 0));
  return nullptr;
}

template <int32_t (AudioHost::*Read)()>
QEN_ScriptValue* ReadInt(QEN_Array*, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  return native_args::ReturnInt(context, host ? (host->*Read)() : 0);
}

template <uint32_t (AudioHost::*Read)()>
QEN_ScriptValue* ReadUInt(QEN_Array*, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  return native_args::ReturnUInt(context, host ? (host->*Read)() : 0);
}

QEN_ScriptValue* Music_FadeTo(QEN_Array* arguments, QEN_ScriptContext*) {
  if (AudioHost* host = DeviceHost()) host->FadeMusicTo(Int(arguments, 0), Int(arguments, 1));
  return nullptr;
}

QEN_ScriptValue* Music_FadeAndPlay(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  QEN_MusicSegmentDX* music = MusicArg(arguments, 0, context);
  // A bad handle changes nothing; the null one fades out to nothing.
  if (host && (music || native_args::Handle(arguments, 0) == 0))
    host->FadeMusicAndPlay(music, Int(arguments, 1), IntOr(arguments, 2, 0), IntOr(arguments, 3, -1));
  return nullptr;
}

QEN_ScriptValue* Music_IsFading(QEN_Array*, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  return native_args::ReturnBool(context, host && host->IsMusicFading());
}

QEN_ScriptValue* Music_IsPlaying(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = DeviceHost();
  QEN_MusicSegmentDX* music = MusicArg(arguments, 0, context);
  return native_args::ReturnBool(context, host && music && host->IsMusicPlaying(music));
}

// The device-specific hook does nothing on this device.
QEN_ScriptValue* Music_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  MusicArg(arguments, 0, context);
  return nullptr;
}

QEN_ScriptValue* Music_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  MusicArg(arguments, 0, context);
  if (Int(arguments, 1) == kMusicApi) return NewScriptValueFor(context);
  return native_args::ReturnInt(context, 0);
}

constexpr audio_args::NativeRow kMusicNatives[] = {
    {"Music_Load", Music_Load, 1, 1, TYPE_POINTER},
    {"Music_CreateFromBuffer", Music_CreateFromBuffer, 3, 3, TYPE_POINTER},
    {"Music_Delete", audio_args::OnObject<DeviceHost, MusicArg, &AudioHost::DeleteMusic>, 1, 1, TYPE_VOID},
    {"Music_Play", Music_Play, 1, 3, TYPE_VOID},
    {"Music_Stop", OnDevice<&AudioHost::StopMusic>, 0, 0, TYPE_VOID},
    {"Music_Pause", OnDevice<&AudioHost::PauseMusic>, 0, 0, TYPE_VOID},
    {"Music_Continue", OnDevice<&AudioHost::ContinueMusic>, 0, 0, TYPE_VOID},
    {"Music_FadeOff", WithInt<&AudioHost::FadeMusicOff>, 1, 1, TYPE_VOID},
    {"Music_FadeOn", WithInt<&AudioHost::FadeMusicOn>, 1, 1, TYPE_VOID},
    {"Music_FadeTo", Music_FadeTo, 2, 2, TYPE_VOID},
    {"Music_FadeAndPlay", Music_FadeAndPlay, 2, 4, TYPE_VOID},
    {"Music_IsFading", Music_IsFading, 0, 0, TYPE_BOOL},
    {"Music_IsPlaying", Music_IsPlaying, 1, 1, TYPE_BOOL},
    {"Music_SetVolume", WithInt<&AudioHost::SetMusicVolume>, 1, 1, TYPE_VOID},
    {"Music_GetVolume", ReadInt<&AudioHost::GetMusicVolume>, 0, 0, TYPE_INT},
    {"Music_SetFXVolume", WithInt<&AudioHost::SetFXVolume>, 1, 1, TYPE_VOID},
    {"Music_GetFXVolume", ReadInt<&AudioHost::GetFXVolume>, 0, 0, TYPE_INT},
    {"Music_SetTempo", WithInt<&AudioHost::SetTempo>, 1, 1, TYPE_VOID},
    {"Music_GetTempo", ReadInt<&AudioHost::GetTempo>, 0, 0, TYPE_INT},
    {"Music_GetCurPos", ReadUInt<&AudioHost::GetMusicPosition>, 0, 0, TYPE_UINT},
    {"Music_GetDuration", ReadUInt<&AudioHost::GetMusicDuration>, 0, 0, TYPE_UINT},
    {"Music_SetProperty", Music_SetProperty, 3, 3, TYPE_VOID},
    {"Music_GetProperty", Music_GetProperty, 2, 2, TYPE_VALUE},
};

constexpr audio_args::ConstantRow kMusicConstants[] = {
    {"MUSIC_TYPE_MID", 0},    {"MUSIC_TYPE_OGG", 2},    {"MUSIC_TYPE_WAV", 1},
    {"MUSIC_TYPE_RAWU8", 10}, {"MUSIC_API", kMusicApi},
};

}  // namespace

void RegisterMusicNatives(NativeLibrary* library) { audio_args::RegisterRows(library, kMusicNatives, kMusicConstants); }
