// The Fog family: the renderer's distance fog set straight through the game,
// with no scene involved. The order of start and end is not checked here.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "script/runtime/script_types.h"

namespace fog_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;

Result Fog_SetEnable(Args* a, Context*) {
  if (SceneNativeHost* host = GetSceneNativeHost()) host->SetFogEnable(native_args::Int(a, 0) != 0);
  return nullptr;
}
Result Fog_SetStart(Args* a, Context*) {
  if (SceneNativeHost* host = GetSceneNativeHost()) host->SetFogStart(native_args::Float(a, 0));
  return nullptr;
}
Result Fog_SetEnd(Args* a, Context*) {
  if (SceneNativeHost* host = GetSceneNativeHost()) host->SetFogEnd(native_args::Float(a, 0));
  return nullptr;
}
Result Fog_SetColor(Args* a, Context*) {
  if (SceneNativeHost* host = GetSceneNativeHost()) host->SetFogColor(native_args::UInt(a, 0));
  return nullptr;
}

const native_args::NativeRow kRows[] = {
    {"Fog_SetEnable", Fog_SetEnable, 1, 1, TYPE_VOID},
    {"Fog_SetStart", Fog_SetStart, 1, 1, TYPE_VOID},
    {"Fog_SetEnd", Fog_SetEnd, 1, 1, TYPE_VOID},
    {"Fog_SetColor", Fog_SetColor, 1, 1, TYPE_VOID},
};

}  // namespace
}  // namespace fog_natives

void RegisterFogNatives(NativeLibrary* library) { native_args::RegisterRows(library, fog_natives::kRows); }
