// The Sound and SoundMixer families: sound effects loaded from files, open
// files and buffers, played over rotating voices, with their properties; and
// raw PCM streams a script feeds itself. Handles resolve through the handle
// table: a wrong or stale one is reported and changes nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/audio/audio_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"

namespace {

using audio_args::BoolOr;
using audio_args::IntOr;
using audio_args::MixerArg;
using audio_args::SoundArg;
using native_args::Int;
using native_args::UInt;

constexpr int32_t kRawPcmType = 10;
// Mixer rings are at most this big.
constexpr uint32_t kMaxMixerBytes = 16u << 20;
// The most an open file may still hold for one sound read whole.
constexpr int64_t kMaxSoundFileBytes = 0x10000000;
constexpr int32_t kMixerCurPlay = 0;
// Each voice holds its own copy of the PCM: a script's count is capped so
// that it cannot ask for unbounded copies.
constexpr int32_t kMaxVoices = 256;

int32_t Voices(QEN_Array* arguments, int32_t i) { return std::min(IntOr(arguments, i, 1), kMaxVoices); }

AudioHost* EnabledHost() {
  AudioHost* host = GetAudioHost();
  return host && host->SoundEnabled() ? host : nullptr;
}

bool KnownSoundType(int32_t type) { return type == 1 || type == 2 || type == kRawPcmType; }

Buffer* BufferArgument(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  return v ? v->GetBuffer() : nullptr;
}

// The optional loop, voices and stream arguments of the memory loads.
SoundLoad MemoryLoad(QEN_Array* arguments, int32_t first) {
  SoundLoad load;
  load.loop = IntOr(arguments, first, 0) != 0;
  load.voices = Voices(arguments, first + 1);
  load.stream = IntOr(arguments, first + 2, 0) != 0;
  load.reuse = false;
  return load;
}

QEN_ScriptValue* Sound_Load(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  SoundLoad load;
  load.loop = BoolOr(arguments, 1, false);
  load.voices = Voices(arguments, 2);
  load.stream = BoolOr(arguments, 3, false);
  load.reuse = BoolOr(arguments, 4, true);
  QEN_Sound* sound = host ? host->LoadSound(native_args::Text(arguments, 0), load, context) : nullptr;
  return audio_args::ReturnObject(context, sound);
}

QEN_ScriptValue* Sound_Load3D(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  SoundLoad load;
  load.loop = BoolOr(arguments, 4, false);
  load.voices = Voices(arguments, 5);
  load.stream = BoolOr(arguments, 6, false);
  load.reuse = BoolOr(arguments, 7, true);
  QEN_Sound* sound =
      host ? host->LoadSound3D(native_args::Text(arguments, 0), native_args::Point(arguments, 1), load, context)
           : nullptr;
  return audio_args::ReturnObject(context, sound);
}

QEN_ScriptValue* Sound_LoadFromFile(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  auto* file = static_cast<File*>(HandleLookup(native_args::Handle(arguments, 1), File::kTypeMask));
  const int32_t type = Int(arguments, 2);
  if (!host || !file || !file->IsOpen() || !KnownSoundType(type)) return audio_args::ReturnObject(context, nullptr);
  // Raw PCM has no header to tell its length: only a memory file gives it.
  const bool memory_file = file->GetBlock() && !file->IsCached();
  if (type == kRawPcmType && !memory_file) return audio_args::ReturnObject(context, nullptr);
  const int64_t left = file->GetSize() - file->Tell();
  if (left <= 0 || left > kMaxSoundFileBytes) return audio_args::ReturnObject(context, nullptr);
  std::vector<uint8_t> bytes(static_cast<size_t>(left));
  bytes.resize(file->ReadBytes(bytes.data(), static_cast<uint32_t>(left)));
  QEN_Sound* sound = host->SoundFromMemory(native_args::Text(arguments, 0), bytes.data(),
                                           static_cast<uint32_t>(bytes.size()), type, MemoryLoad(arguments, 3));
  return audio_args::ReturnObject(context, sound);
}

QEN_ScriptValue* Sound_CreateFromBuffer(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  Buffer* buffer = BufferArgument(arguments, 1);
  const int32_t type = Int(arguments, 2);
  QEN_Sound* sound = nullptr;
  if (host && buffer && KnownSoundType(type))
    sound = host->SoundFromMemory(native_args::Text(arguments, 0), buffer->GetData(), buffer->GetSize(), type,
                                  MemoryLoad(arguments, 3));
  return audio_args::ReturnObject(context, sound);
}

template <void (AudioHost::*Action)(QEN_Sound*)>
constexpr NativeCallback OnSound = audio_args::OnObject<EnabledHost, SoundArg, Action>;

// Stop, pause and resume take the null handle for every sound; a bad one
// does nothing.
template <void (AudioHost::*Action)(QEN_Sound*)>
QEN_ScriptValue* EverySoundOrOne(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  QEN_Sound* sound = SoundArg(arguments, 0, context);
  if (host && (sound || native_args::Handle(arguments, 0) == 0)) (host->*Action)(sound);
  return nullptr;
}

QEN_ScriptValue* Sound_IsPlaying(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  if (!host) return native_args::ReturnInt(context, 0);
  QEN_Sound* sound = SoundArg(arguments, 0, context);
  return native_args::ReturnBool(context, sound && host->IsSoundPlaying(sound));
}

void SetPosition3D(AudioHost& host, QEN_Sound* sound, const QEN_ScriptValue* value, QEN_ScriptContext* context) {
  const QEN_ScriptList* list = value ? value->GetList() : nullptr;
  if (!list || list->GetCount() != 3) {
    ReportScriptError(context, "Position is not a list with 3 items (x,y,z)");
    return;
  }
  host.SetSoundPosition(sound, Vec3(list->GetFloat(0), list->GetFloat(1), list->GetFloat(2)));
}

QEN_ScriptValue* Sound_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  QEN_Sound* sound = SoundArg(arguments, 0, context);
  if (!host || !sound) return nullptr;
  const int32_t id = Int(arguments, 1);
  switch (id) {
    case SOUND_VOLUME:
    case SOUND_PANNING:
    case SOUND_FREQUENCY:
    case SOUND_LOOP:
    case SOUND_CURPLAY: host->SetSoundNumber(sound, id, UInt(arguments, 2)); break;
    case SOUND_BUFFER:
      if (Buffer* buffer = BufferArgument(arguments, 2))
        host->WriteSoundPCM(sound, buffer->GetData(), buffer->GetSize());
      break;
    case SOUND_3D_POSITION: SetPosition3D(*host, sound, native_args::Value(arguments, 2), context); break;
    case SOUND_3D_ATTENUATION:
    case SOUND_3D_EXCLUSION:
    case SOUND_3D_RADIUS: host->SetSoundFloat(sound, id, native_args::Float(arguments, 2)); break;
    default: break;  // the name, state and size are read-only; the API hook does nothing here
  }
  return nullptr;
}

QEN_ScriptValue* PcmCopy(AudioHost& host, QEN_Sound* sound, QEN_ScriptContext* context) {
  const std::vector<uint8_t> pcm = host.ReadSoundPCM(sound);
  Buffer* buffer = NewScriptBuffer(static_cast<uint32_t>(pcm.size()), context);
  if (buffer && !pcm.empty() && buffer->GetSize() == pcm.size()) std::memcpy(buffer->GetData(), pcm.data(), pcm.size());
  return native_args::ReturnHandle(context, buffer ? buffer->GetHandle() : 0, buffer ? "Buffer" : "");
}

QEN_ScriptValue* Sound_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  if (!host) return native_args::ReturnInt(context, 0);
  QEN_Sound* sound = SoundArg(arguments, 0, context);
  if (!sound) return native_args::ReturnInt(context, 0);
  const int32_t id = Int(arguments, 1);
  switch (id) {
    case SOUND_NAME: return native_args::ReturnText(context, host->SoundName(sound));
    case SOUND_VOLUME:
    case SOUND_PANNING:
    case SOUND_FREQUENCY:
    case SOUND_STATE: return native_args::ReturnInt(context, static_cast<int32_t>(host->GetSoundNumber(sound, id)));
    case SOUND_LOOP: return native_args::ReturnBool(context, host->GetSoundNumber(sound, id) != 0);
    case SOUND_SIZE:
    case SOUND_CURPLAY: return native_args::ReturnUInt(context, host->GetSoundNumber(sound, id));
    case SOUND_BUFFER: return PcmCopy(*host, sound, context);
    case SOUND_3D_POSITION: return native_args::ReturnVec3(context, host->GetSoundPosition(sound));
    case SOUND_3D_ATTENUATION:
    case SOUND_3D_EXCLUSION:
    case SOUND_3D_RADIUS: return native_args::ReturnFloat(context, host->GetSoundFloat(sound, id));
    default: return NewScriptValueFor(context);  // no value
  }
}

// --- Mixers

QEN_ScriptValue* SoundMixer_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = EnabledHost();
  const uint32_t size = UInt(arguments, 4);
  SoundMixer* mixer = nullptr;
  if (host && size != 0 && size <= kMaxMixerBytes)
    mixer = host->NewSoundMixer(Int(arguments, 0) != 0, Int(arguments, 1) != 0, Int(arguments, 2) != 0,
                                UInt(arguments, 3), size);
  return audio_args::ReturnObject(context, mixer);
}

template <void (AudioHost::*Action)(SoundMixer*)>
constexpr NativeCallback OnMixer = audio_args::OnObject<GetAudioHost, MixerArg, Action>;

QEN_ScriptValue* SoundMixer_Update(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  SoundMixer* mixer = MixerArg(arguments, 0, context);
  Buffer* buffer = BufferArgument(arguments, 1);
  if (!host || !mixer || !buffer) return nullptr;
  // Offset and length are clamped to the buffer.
  const uint32_t size = buffer->GetSize();
  const uint32_t offset = std::min(UInt(arguments, 2), size);
  const uint32_t length = std::min(UInt(arguments, 3), size - offset);
  host->UpdateMixer(mixer, *buffer, offset, length);
  return nullptr;
}

QEN_ScriptValue* SoundMixer_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  SoundMixer* mixer = MixerArg(arguments, 0, context);
  if (host && mixer && Int(arguments, 1) == kMixerCurPlay) host->SetMixerCursor(mixer, UInt(arguments, 2));
  return nullptr;
}

QEN_ScriptValue* SoundMixer_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AudioHost* host = GetAudioHost();
  SoundMixer* mixer = MixerArg(arguments, 0, context);
  if (Int(arguments, 1) != kMixerCurPlay) return NewScriptValueFor(context);
  return native_args::ReturnUInt(context, host && mixer ? host->GetMixerCursor(mixer) : 0);
}

constexpr audio_args::NativeRow kSoundNatives[] = {
    {"Sound_Load", Sound_Load, 1, 5, TYPE_POINTER},
    {"Sound_Load3D", Sound_Load3D, 4, 8, TYPE_POINTER},
    {"Sound_LoadFromFile", Sound_LoadFromFile, 3, 6, TYPE_POINTER},
    {"Sound_CreateFromBuffer", Sound_CreateFromBuffer, 3, 6, TYPE_POINTER},
    {"Sound_Play", OnSound<&AudioHost::PlaySound>, 1, 1, TYPE_VOID},
    {"Sound_Stop", EverySoundOrOne<&AudioHost::StopSound>, 1, 1, TYPE_VOID},
    {"Sound_Pause", EverySoundOrOne<&AudioHost::PauseSound>, 1, 1, TYPE_VOID},
    {"Sound_Resume", EverySoundOrOne<&AudioHost::ResumeSound>, 1, 1, TYPE_VOID},
    {"Sound_IsPlaying", Sound_IsPlaying, 1, 1, TYPE_BOOL},
    {"Sound_Delete", OnSound<&AudioHost::DeleteSound>, 1, 1, TYPE_VOID},
    {"Sound_SetProperty", Sound_SetProperty, 3, 3, TYPE_VOID},
    {"Sound_GetProperty", Sound_GetProperty, 2, 2, TYPE_VALUE},
    {"SoundMixer_New", SoundMixer_New, 5, 5, TYPE_POINTER},
    {"SoundMixer_Play", OnMixer<&AudioHost::PlayMixer>, 1, 1, TYPE_VOID},
    {"SoundMixer_Stop", OnMixer<&AudioHost::StopMixer>, 1, 1, TYPE_VOID},
    {"SoundMixer_Pause", OnMixer<&AudioHost::PauseMixer>, 1, 1, TYPE_VOID},
    {"SoundMixer_Resume", OnMixer<&AudioHost::ResumeMixer>, 1, 1, TYPE_VOID},
    {"SoundMixer_Delete", OnMixer<&AudioHost::DeleteMixer>, 1, 1, TYPE_VOID},
    {"SoundMixer_Update", SoundMixer_Update, 4, 4, TYPE_VOID},
    {"SoundMixer_SetProperty", SoundMixer_SetProperty, 3, 3, TYPE_VOID},
    {"SoundMixer_GetProperty", SoundMixer_GetProperty, 2, 2, TYPE_VALUE},
};

constexpr audio_args::ConstantRow kSoundConstants[] = {
    {"SOUND_NAME", SOUND_NAME},
    {"SOUND_VOLUME", SOUND_VOLUME},
    {"SOUND_PANNING", SOUND_PANNING},
    {"SOUND_FREQUENCY", SOUND_FREQUENCY},
    {"SOUND_STATE", SOUND_STATE},
    {"SOUND_LOOP", SOUND_LOOP},
    {"SOUND_SIZE", SOUND_SIZE},
    {"SOUND_CURPLAY", SOUND_CURPLAY},
    {"SOUND_BUFFER", SOUND_BUFFER},
    {"SOUND_3D_POSITION", SOUND_3D_POSITION},
    {"SOUND_3D_ATTENUATION", SOUND_3D_ATTENUATION},
    {"SOUND_3D_EXCLUSION", SOUND_3D_EXCLUSION},
    {"SOUND_3D_RADIUS", SOUND_3D_RADIUS},
    {"SOUND_API", SOUND_API},
    {"SOUNDMIXER_CURPLAY", kMixerCurPlay},
    {"SOUND_STATE_PLAYING", 2},
    {"SOUND_STATE_STOPPED", 0},
    {"SOUND_STATE_PAUSED", 3},
    {"SOUND_TYPE_OGG", 2},
    {"SOUND_TYPE_WAV", 1},
};

}  // namespace

void RegisterSoundNatives(NativeLibrary* library) { audio_args::RegisterRows(library, kSoundNatives, kSoundConstants); }
