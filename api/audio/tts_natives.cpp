// The TTS family: speech objects that speak a text asynchronously, stop, take
// a speaking rate, and report the end of speech to subscribed script
// functions. Speech handles resolve through the handle table.
#include "api/audio/audio_args.h"
#include "api/core/native_registrars.h"
#include "events/event_manager.h"
#include "script/runtime/qen_script_value.h"

namespace {

using audio_args::SpeechArg;
using native_args::Int;

constexpr int32_t kSpeedProperty = 2;
constexpr uint32_t kSpeechEvents = 4;

QEN_ScriptValue* TTS_New(QEN_Array*, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  return audio_args::ReturnObject(context, host ? host->NewTTS() : nullptr);
}

QEN_ScriptValue* TTS_Play(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  // The id and flag arguments are read by the caller's convention and not used.
  if (TTS* tts = SpeechArg(arguments, 0, context); host && tts) host->Speak(tts, native_args::Text(arguments, 1));
  return nullptr;
}

template <void (AudioHost::*Action)(TTS*)>
constexpr NativeCallback OnSpeech = audio_args::OnObject<GetAudioHost, SpeechArg, Action>;

QEN_ScriptValue* TTS_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  TTS* tts = SpeechArg(arguments, 0, context);
  if (host && tts && Int(arguments, 1) == kSpeedProperty) host->SetSpeechRate(tts, Int(arguments, 2));
  return nullptr;
}

QEN_ScriptValue* TTS_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  TTS* tts = SpeechArg(arguments, 0, context);
  if (Int(arguments, 1) != kSpeedProperty) return NewScriptValueFor(context);
  return native_args::ReturnInt(context, host && tts ? host->GetSpeechRate(tts) : 0);
}

// The speech object's event table when the event number is known and
// argument 2 is a script instance; null otherwise.
EventManager* Events(QEN_Array* arguments, QEN_ScriptContext* context, int32_t* event, QEN_ScriptContext** instance) {
  AudioHost* host = GetAudioHost();
  TTS* tts = SpeechArg(arguments, 0, context);
  EventManager* events = host && tts ? host->SpeechEvents(tts) : nullptr;
  *event = Int(arguments, 1);
  QEN_ScriptValue* object = native_args::Value(arguments, 2);
  *instance = object ? object->GetPointerContext() : nullptr;
  if (!events || !*instance || *event < 0 || static_cast<uint32_t>(*event) >= kSpeechEvents) return nullptr;
  return events;
}

QEN_ScriptValue* TTS_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t event = 0;
  QEN_ScriptContext* instance = nullptr;
  if (EventManager* events = Events(arguments, context, &event, &instance))
    events->AddEvent(event, instance, native_args::Text(arguments, 3));
  return nullptr;
}

QEN_ScriptValue* TTS_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t event = 0;
  QEN_ScriptContext* instance = nullptr;
  if (EventManager* events = Events(arguments, context, &event, &instance)) events->RemoveEvent(event, instance);
  return nullptr;
}

constexpr audio_args::NativeRow kSpeechNatives[] = {
    {"TTS_New", TTS_New, 0, 0, TYPE_POINTER},
    {"TTS_Delete", OnSpeech<&AudioHost::DeleteTTS>, 1, 1, TYPE_VOID},
    {"TTS_Play", TTS_Play, 2, 4, TYPE_VOID},
    {"TTS_Stop", OnSpeech<&AudioHost::StopSpeech>, 1, 1, TYPE_VOID},
    {"TTS_SetProperty", TTS_SetProperty, 3, 3, TYPE_VOID},
    {"TTS_GetProperty", TTS_GetProperty, 2, 2, TYPE_VALUE},
    {"TTS_AddEvent", TTS_AddEvent, 4, 4, TYPE_VOID},
    {"TTS_RemoveEvent", TTS_RemoveEvent, 3, 3, TYPE_VOID},
};

constexpr audio_args::ConstantRow kSpeechConstants[] = {
    {"TTS_PITCH", 0},
    {"TTS_VARIANCE", 1},
    {"TTS_SPEED", kSpeedProperty},
    {"TTS_VOICE", 3},
    {"TTS_LANGUAGE", 4},
    {"TTS_EVENT_PLAY_START", 0},
    {"TTS_EVENT_PLAY_FINISH", 1},
    {"TTS_EVENT_PLAY_STOP", 2},
    {"TTS_EVENT_PLAY_UTTERANCE", 3},
};

}  // namespace

void RegisterTTSNatives(NativeLibrary* library) { audio_args::RegisterRows(library, kSpeechNatives, kSpeechConstants); }
