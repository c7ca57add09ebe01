// SceneObj methods for the sounds an object loads through its scene: plain
// ones and 3-D ones placed where the object is when they load. The object
// lists them so it can find, stop and delete them as a group; the scene and
// the sound device own them.
#include <algorithm>

#include "api/audio/audio_host.h"
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/core/handle_table.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace sounds {
namespace {

using native_args::Int;
using native_args::ReturnHandle;
using native_args::Text;

// Each voice holds its own copy of the sound: a script's count is capped as
// the Sound natives cap it.
constexpr int32_t kMaxVoices = 256;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }
int32_t IntOr(Args* a, int32_t i, int32_t fallback) { return Given(a, i) ? Int(a, i) : fallback; }
bool BoolOr(Args* a, int32_t i, bool fallback) {
  QEN_ScriptValue* v = Given(a, i) ? native_args::Value(a, i) : nullptr;
  return v ? v->GetBool() : fallback;
}
int32_t Count(Args* a) { return std::min(IntOr(a, 3, 1), kMaxVoices); }

Result ReturnSound(Context* c, QEN_Sound* sound) { return ReturnHandle(c, sound ? HandleOf(sound) : 0); }

Result LoadSound(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnHandle(c, 0);
  const int32_t option = IntOr(a, 2, 0) != 0 ? 1 : 0;
  return ReturnSound(c, o->LoadSound(Text(a, 1), option, Count(a)));
}

// Unlike the plain load, only an option of exactly 1 counts as set.
Result LoadSound3D(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnHandle(c, 0);
  const int32_t option = IntOr(a, 2, 0) == 1 ? 1 : 0;
  SceneNativeHost* host = GetSceneNativeHost();
  QEN_Sound* sound = host ? host->LoadObjectSound3D(o, Text(a, 1), option, Count(a)) : nullptr;
  return ReturnSound(c, sound);
}

Result FindSound(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnSound(c, o ? o->FindSound(Text(a, 1)) : nullptr);
}

Result DeleteSound(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  if (auto* sound = native_args::NullableObject<QEN_Sound>(a, 1, c, kSoundTypeMask, "Sound")) o->DeleteSound(sound);
  return nullptr;
}

Result StopAllSounds(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->StopAllSounds(true, true);
  return nullptr;
}

Result SetSound3DRadius(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetSound3DRadius(native_args::Float(a, 1));
  return nullptr;
}

Result DeleteSounds(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->DeleteSounds(BoolOr(a, 1, true), BoolOr(a, 2, true));
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, P = TYPE_POINTER;

const native_args::NativeRow kSoundMethods[] = {
    {"LoadSound", LoadSound, 2, 4, P},         {"LoadSound3D", LoadSound3D, 2, 4, P},
    {"FindSound", FindSound, 2, 2, P},         {"DeleteSound", DeleteSound, 2, 2, V},
    {"StopAllSounds", StopAllSounds, 1, 1, V}, {"SetSound3DRadius", SetSound3DRadius, 2, 2, V},
    {"DeleteSounds", DeleteSounds, 1, 3, V},
};
static_assert(sizeof(kSoundMethods) / sizeof(kSoundMethods[0]) == 7);

}  // namespace
}  // namespace sounds

std::span<const native_args::NativeRow> SoundMethods() { return sounds::kSoundMethods; }

}  // namespace sceneobj
