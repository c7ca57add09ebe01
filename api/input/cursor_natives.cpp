// The Cursor family: the mouse cursor in the game's virtual screen
// coordinates, its texture, size, draw offset and hot spot, and hit tests
// against a rectangle, a printed text and a scene object. Texture, font and
// scene-object handles resolve through the handle table.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/input/input_host.h"
#include "render/font/render_font.h"
#include "render/render_resources.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace cursor_natives {

namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnInt;

QEN_ScriptValue* Cursor_GetX(QEN_Array*, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  return ReturnInt(c, host ? host->GetCursorX() : 0);
}

QEN_ScriptValue* Cursor_GetY(QEN_Array*, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  return ReturnInt(c, host ? host->GetCursorY() : 0);
}

QEN_ScriptValue* Cursor_SetXY(QEN_Array* a, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->SetCursorXY(Int(a, 0), Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* Cursor_SetTex(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  auto* texture = native_args::OptionalObject<QEN_Texture>(a, 0, c, QEN_Texture::kTypeMask, "Texture", &bad);
  if (bad) return nullptr;
  if (InputHost* host = GetInputHost()) host->SetCursorTexture(texture);
  return nullptr;
}

QEN_ScriptValue* Cursor_SetSize(QEN_Array* a, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->SetCursorSize(Int(a, 0), Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* Cursor_SetOffset(QEN_Array* a, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->SetCursorOffset(Int(a, 0), Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* Cursor_SetHotSpot(QEN_Array* a, QEN_ScriptContext*) {
  if (InputHost* host = GetInputHost()) host->SetCursorHotSpot(Int(a, 0), Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* Cursor_IsOverRect(QEN_Array* a, QEN_ScriptContext* c) {
  InputHost* host = GetInputHost();
  return ReturnInt(c, host && host->IsCursorOverRect(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3)) ? 1 : 0);
}

// Width and height (arguments 3 and 4) are taken and not used. The plain
// arguments are read first: a bad handle's report may end the calling frame.
QEN_ScriptValue* Cursor_IsOverTextRect(QEN_Array* a, QEN_ScriptContext* c) {
  const float x = Float(a, 1), y = Float(a, 2);
  const QEN_String text = native_args::Text(a, 5);
  const uint32_t flags = native_args::UInt(a, 6);
  auto* font = native_args::NullableObject<QEN_Font>(a, 0, c, QEN_Font::kTypeMask, "Font");
  InputHost* host = GetInputHost();
  return ReturnInt(c, host && font && host->IsCursorOverText(font, x, y, text, flags) ? 1 : 0);
}

QEN_ScriptValue* Cursor_IsOverObject(QEN_Array* a, QEN_ScriptContext* c) {
  auto* object = native_args::NullableObject<QEN_SceneObj>(a, 0, c, kSceneObjTypeMask, "SceneObj");
  InputHost* host = GetInputHost();
  return ReturnInt(c, host && object && host->IsCursorOverObject(object) ? 1 : 0);
}

// clang-format off
const native_args::NativeRow kCursorNatives[] = {
    {"Cursor_GetX", Cursor_GetX, 0, 0, TYPE_INT},
    {"Cursor_GetY", Cursor_GetY, 0, 0, TYPE_INT},
    {"Cursor_SetXY", Cursor_SetXY, 2, 2, TYPE_VOID},
    {"Cursor_SetTex", Cursor_SetTex, 1, 1, TYPE_VOID},
    {"Cursor_SetSize", Cursor_SetSize, 2, 2, TYPE_VOID},
    {"Cursor_SetOffset", Cursor_SetOffset, 2, 2, TYPE_VOID},
    {"Cursor_SetHotSpot", Cursor_SetHotSpot, 2, 2, TYPE_VOID},
    {"Cursor_IsOverRect", Cursor_IsOverRect, 4, 4, TYPE_INT},
    {"Cursor_IsOverTextRect", Cursor_IsOverTextRect, 6, 7, TYPE_INT},
    {"Cursor_IsOverObject", Cursor_IsOverObject, 1, 1, TYPE_INT},
};
// clang-format on

}  // namespace

}  // namespace cursor_natives

void RegisterCursorNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, cursor_natives::kCursorNatives);
}
