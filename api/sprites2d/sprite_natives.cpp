// The Sprite family: sprites, their frames, properties, script functions,
// children and queries, and the family's registrar. Sprite, manager, texture
// and service handles resolve through the engine handle table, so a sprite
// whose record was freed reports "Sprite is Bad Pointer" like any wrong kind.
#include "api/sprites2d/sprite_natives.h"

#include <cmath>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/sprites2d/sprite_native_args.h"
#include "api/sprites2d/sprite_native_host.h"
#include "api/sprites2d/sprite_natives_parts.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_manager.h"

using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::Text;
using native_args::UInt;
using sprite_args::Given;
using sprite_args::SpriteAt;

namespace sprite_natives {

namespace {

constexpr uint32_t kDrawStageBits = SPRITE_STATE_DRAW_STAGE0 | SPRITE_STATE_DRAW_STAGE1 | SPRITE_STATE_DRAW_STAGE2;
// Frame properties kept in the frame's texture.
constexpr int32_t kTexAddressU = 52, kTexAddressV = 53, kTexFilter = 54;
constexpr int32_t kTexX = 48, kTexY = 49, kTexW = 50, kTexH = 51;

bool ArgBool(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v && v->GetBool();
}

void ReportFunctionNotFound(QEN_ScriptContext* c, const QEN_String& name) {
  QEN_String text("Function: <");
  text += name;
  text += "> not found";
  ReportScriptError(c, text.CStr());
}

// Binds a slot; false (after its report) when the service is bad or has no
// such function.
bool BindFunction(QEN_Array* a, QEN_ScriptContext* c, Sprite* s, int slot, int32_t service_arg, int32_t name_arg) {
  bool bad = false;
  void* service = sprite_args::OptionalServiceAt(a, service_arg, c, &bad);
  if (bad) return false;
  const QEN_String name = Text(a, name_arg);
  if (!s->SetFunction(slot, service, name)) {
    ReportFunctionNotFound(c, name);
    return false;
  }
  return true;
}

// The [context handle, name] list of a slot; empty when the slot holds no
// function. A slot other than 0 or 1 is reported when report_slot is set.
QEN_ScriptValue* FunctionList(QEN_Array* a, QEN_ScriptContext* c, uint32_t slot, bool check_slot) {
  QEN_ScriptList* list = nullptr;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return result;
  if (check_slot && slot >= static_cast<uint32_t>(Sprite::kFunctionSlots)) {
    ReportScriptError(c, "Index is wrong");
    return result;
  }
  if (!s->function_service[slot]) return result;
  ScriptList_AddPointer(s->GetFunction(static_cast<int>(slot)), 0, list, c);
  const QEN_ScriptObjectFunction* f = s->function[slot];
  ScriptList_AddString(f ? f->GetName() : QEN_String(), list, c);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation, deletion and per-frame calls

QEN_ScriptValue* Sprite_New(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnHandle(c, 0);
  SpriteManager* m = nullptr;
  if (Handle(a, 1)) {
    m = sprite_args::ManagerAt(a, 1, c);
    if (!m) return result;
  }
  SpriteNativeHost* host = GetSpriteNativeHost();
  Sprite* s = host ? host->Sprites().NewSprite(Text(a, 0), m) : nullptr;
  if (s && result) result->SetPointer(nullptr, s->Handle(), QEN_String());
  return result;
}

QEN_ScriptValue* Sprite_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  const bool with_children = Given(a, 1) && ArgBool(a, 1);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (!host || !host->Sprites().DeleteSprite(s, with_children))
    ReportScriptError(c, "Sprite not found or it was deleted");
  return nullptr;
}

QEN_ScriptValue* Sprite_Copy(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* src = SpriteAt(a, 0, c, "Sprite Src is Bad Pointer");
  if (!src) return nullptr;
  Sprite* dst = SpriteAt(a, 1, c, "Sprite Dst is Bad Pointer");
  if (!dst) return nullptr;
  if (SpriteNativeHost* host = GetSpriteNativeHost()) host->Sprites().CopySprite(src, dst);
  return nullptr;
}

QEN_ScriptValue* Sprite_Move(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->Move();
  return nullptr;
}

QEN_ScriptValue* Sprite_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->Draw();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Frames and animation

QEN_ScriptValue* Sprite_AddFrame(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnInt(c, -1);
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return result;
  bool bad = false;
  QEN_Texture* texture = sprite_args::OptionalTextureAt(a, 1, c, &bad);
  if (bad) return result;
  uint32_t w = static_cast<uint32_t>(Int(a, 4)), h = static_cast<uint32_t>(Int(a, 5));
  if (texture && w == 0) w = texture->width;
  if (texture && h == 0) h = texture->height;
  const uint32_t position = Given(a, 6) ? UInt(a, 6) : 0xFFFFFFFFu;
  s->AddFrame(texture, Float(a, 2), Float(a, 3), static_cast<float>(w), static_cast<float>(h), position);
  if (result) result->SetInt(static_cast<int32_t>(s->FrameCount()) - 1);
  return result;
}

QEN_ScriptValue* Sprite_RemoveFrame(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  const uint32_t index = UInt(a, 1);
  if (index >= s->FrameCount()) {
    ReportScriptError(c, "Index is wrong");
    return nullptr;
  }
  s->RemoveFrame(s->GetFrame(index));
  return nullptr;
}

QEN_ScriptValue* Sprite_ClearFrames(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->ClearFrames();
  return nullptr;
}

QEN_ScriptValue* Sprite_SetAnimation(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c))
    s->SetAnimation(static_cast<uint32_t>(Int(a, 1)), static_cast<uint32_t>(Int(a, 2)),
                    static_cast<uint32_t>(Int(a, 3)));
  return nullptr;
}

namespace {

// The frame the frame natives address, or null after the sprite's report or
// the warning: a negative number is the frame shown now.
SpriteFrame* AddressedFrame(QEN_Array* a, QEN_ScriptContext* c, Sprite** sprite) {
  Sprite* s = SpriteAt(a, 0, c);
  *sprite = s;
  if (!s) return nullptr;
  if (s->FrameCount() == 0) {
    ReportScriptWarning(c, "Sprite has not frames");
    return nullptr;
  }
  int32_t index = Int(a, 1);
  if (index < 0) {
    const float f = s->frame;
    // Truncated toward zero; a position beyond an int's range is no frame.
    index = std::isfinite(f) && std::fabs(f) < 2147483520.0f ? static_cast<int32_t>(f) : -1;
  }
  if (index < 0 || index >= static_cast<int32_t>(s->FrameCount())) {
    ReportScriptWarning(c, "Frame index wrong");
    return nullptr;
  }
  return s->GetFrame(static_cast<uint32_t>(index));
}

}  // namespace

QEN_ScriptValue* Sprite_SetFrameProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = nullptr;
  SpriteFrame* f = AddressedFrame(a, c, &s);
  if (!f) return nullptr;
  QEN_ScriptValue* value = native_args::Value(a, 3);
  if (!value) return nullptr;
  QEN_Texture* t = f->texture;
  switch (Int(a, 2)) {
    case SPRITE_X: f->x = value->GetFloat(); break;
    case SPRITE_Y: f->y = value->GetFloat(); break;
    case SPRITE_W: f->w = value->GetFloat(); break;
    case SPRITE_H: f->h = value->GetFloat(); break;
    case SPRITE_CX: f->SetCollisionX(value->GetFloat()); break;
    case SPRITE_CY: f->SetCollisionY(value->GetFloat()); break;
    case SPRITE_CW: f->SetCollisionW(value->GetFloat()); break;
    case SPRITE_CH: f->SetCollisionH(value->GetFloat()); break;
    case SPRITE_TEX: {
      bool bad = false;
      QEN_Texture* texture = sprite_args::OptionalTextureAt(a, 3, c, &bad);
      if (!bad) s->SetFrameTexture(f, texture);
      break;
    }
    case kTexX: f->left = value->GetFloat(); break;
    case kTexY: f->top = value->GetFloat(); break;
    case kTexW: f->right = value->GetFloat(); break;
    case kTexH: f->bottom = value->GetFloat(); break;
    // Kept in the texture, so every frame showing it changes; a frame
    // without one has nowhere to keep them.
    case kTexAddressU:
      if (t) t->addressU = value->GetUInt();
      break;
    case kTexAddressV:
      if (t) t->addressV = value->GetUInt();
      break;
    case kTexFilter:
      if (t) t->filter = value->GetUInt();
      break;
    default: break;
  }
  return nullptr;
}

QEN_ScriptValue* Sprite_GetFrameProperty(QEN_Array* a, QEN_ScriptContext* c) {
  // Left untouched (undefined) for an id that is no frame property.
  QEN_ScriptValue* r = NewScriptValueFor(c);
  Sprite* s = nullptr;
  SpriteFrame* f = AddressedFrame(a, c, &s);
  if (!r) return r;
  if (!f) {
    r->SetInt(0);
    return r;
  }
  QEN_Texture* t = f->texture;
  switch (Int(a, 2)) {
    case SPRITE_X: r->SetFloat(f->x); break;
    case SPRITE_Y: r->SetFloat(f->y); break;
    case SPRITE_W: r->SetFloat(f->w); break;
    case SPRITE_H: r->SetFloat(f->h); break;
    case SPRITE_CX: r->SetFloat(f->GetCollisionX()); break;
    case SPRITE_CY: r->SetFloat(f->GetCollisionY()); break;
    case SPRITE_CW: r->SetFloat(f->GetCollisionW()); break;
    case SPRITE_CH: r->SetFloat(f->GetCollisionH()); break;
    case SPRITE_TEX: r->SetPointer(nullptr, t ? t->handle : 0, QEN_String()); break;
    case kTexX: r->SetFloat(f->left); break;
    case kTexY: r->SetFloat(f->top); break;
    case kTexW: r->SetFloat(f->right); break;
    case kTexH: r->SetFloat(f->bottom); break;
    case kTexAddressU: r->SetInt(t ? static_cast<int32_t>(t->addressU) : 0); break;
    case kTexAddressV: r->SetInt(t ? static_cast<int32_t>(t->addressV) : 0); break;
    case kTexFilter: r->SetInt(t ? static_cast<int32_t>(t->filter) : 0); break;
    default: break;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Properties and looks

QEN_ScriptValue* Sprite_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  if (!s || !value) return nullptr;
  const int32_t id = Int(a, 1);
  if (id == SPRITE_PARENT && !HandleLookup(value->GetPointer(), sprite_args::kSpriteMask)) {
    ReportScriptError(c, "Sprite parent is Bad Pointer");
    return nullptr;
  }
  s->SetProperty(id, *value);
  return nullptr;
}

QEN_ScriptValue* Sprite_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* r = native_args::ReturnInt(c, 0);
  Sprite* s = SpriteAt(a, 0, c);
  if (s && r) s->GetProperty(Int(a, 1), *r);
  return r;
}

QEN_ScriptValue* Sprite_SetBlur(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->SetBlur(static_cast<uint32_t>(Int(a, 1)), Float(a, 2));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Script move and draw functions

QEN_ScriptValue* Sprite_SetMoveFunction(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) BindFunction(a, c, s, Sprite::kMoveSlot, 1, 2);
  return nullptr;
}

QEN_ScriptValue* Sprite_SetDrawFunction(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t stages = kDrawStageBits;
  if (Given(a, 3)) {
    const uint32_t word = UInt(a, 3);
    stages = ((word & 1u) ? SPRITE_STATE_DRAW_STAGE0 : 0u) | ((word & 2u) ? SPRITE_STATE_DRAW_STAGE1 : 0u) |
             ((word & 4u) ? SPRITE_STATE_DRAW_STAGE2 : 0u);
  }
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  bool bad = false;
  sprite_args::OptionalServiceAt(a, 1, c, &bad);
  if (bad) return nullptr;
  s->state &= ~kDrawStageBits;
  if (BindFunction(a, c, s, Sprite::kDrawSlot, 1, 2) && s->function_service[Sprite::kDrawSlot]) s->state |= stages;
  return nullptr;
}

QEN_ScriptValue* Sprite_SetFunction(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return nullptr;
  const uint32_t slot = UInt(a, 1);
  if (slot >= static_cast<uint32_t>(Sprite::kFunctionSlots)) {
    ReportScriptError(c, "Index is wrong");
    return nullptr;
  }
  BindFunction(a, c, s, static_cast<int>(slot), 2, 3);
  return nullptr;
}

QEN_ScriptValue* Sprite_GetMoveFunction(QEN_Array* a, QEN_ScriptContext* c) {
  return FunctionList(a, c, Sprite::kMoveSlot, false);
}

QEN_ScriptValue* Sprite_GetDrawFunction(QEN_Array* a, QEN_ScriptContext* c) {
  return FunctionList(a, c, Sprite::kDrawSlot, false);
}

QEN_ScriptValue* Sprite_GetFunction(QEN_Array* a, QEN_ScriptContext* c) { return FunctionList(a, c, UInt(a, 1), true); }

// ---------------------------------------------------------------------------
// Children

QEN_ScriptValue* Sprite_AddChild(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* parent = SpriteAt(a, 0, c, "Sprite Src is Bad Pointer");
  Sprite* child = parent ? SpriteAt(a, 1, c, "Sprite Dst is Bad Pointer") : nullptr;
  if (child) parent->AddChild(child);
  return nullptr;
}

QEN_ScriptValue* Sprite_RemoveChild(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* parent = SpriteAt(a, 0, c, "Sprite Src is Bad Pointer");
  Sprite* child = parent ? SpriteAt(a, 1, c, "Sprite Dst is Bad Pointer") : nullptr;
  if (child) parent->RemoveChild(child);
  return nullptr;
}

QEN_ScriptValue* Sprite_GetChild(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnHandle(c, 0);
  Sprite* s = SpriteAt(a, 0, c, "Sprite Src is Bad Pointer");
  if (!s) return result;
  const uint32_t index = UInt(a, 1);
  if (index >= s->children.size()) {
    ReportScriptError(c, "Index is wrong");
    return result;
  }
  if (result) result->SetPointer(nullptr, s->children[index]->Handle(), QEN_String());
  return result;
}

QEN_ScriptValue* Sprite_ChangeChildOrder(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnInt(c, 0);
  Sprite* parent = SpriteAt(a, 0, c, "Sprite Parent is Bad Pointer");
  Sprite* s1 = parent ? SpriteAt(a, 1, c, "Sprite1 is Bad Pointer") : nullptr;
  if (!s1) return result;
  bool bad = false;
  Sprite* s2 = sprite_args::OptionalSpriteAt(a, 2, c, "Sprite2 is Bad Pointer", &bad);
  if (bad) return result;
  if (parent->ChangeChildOrder(s1, s2, ArgBool(a, 3)) && result) result->SetInt(1);
  return result;
}

// ---------------------------------------------------------------------------
// Queries

QEN_ScriptValue* Sprite_CheckCollision(QEN_Array* a, QEN_ScriptContext* c) {
  return sprite_args::CheckCollision(a, c, false);
}

QEN_ScriptValue* Sprite_CheckVisibility(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnBool(c, false);
  Sprite* s = SpriteAt(a, 0, c);
  if (s && result) result->SetBool(s->CheckVisibility() ? 1 : 0);
  return result;
}

}  // namespace sprite_natives

// ---------------------------------------------------------------------------
// Registration

namespace sprite_natives {

namespace {

using native_args::NativeRow;

const NativeRow kSpriteRows[] = {
    {"Sprite_New", Sprite_New, 0, 2, TYPE_POINTER},
    {"Sprite_Delete", Sprite_Delete, 1, 2, TYPE_VOID},
    {"Sprite_Copy", Sprite_Copy, 2, 2, TYPE_VOID},
    {"Sprite_Move", Sprite_Move, 1, 1, TYPE_VOID},
    {"Sprite_Draw", Sprite_Draw, 1, 1, TYPE_VOID},
    {"Sprite_AddFrame", Sprite_AddFrame, 2, 7, TYPE_INT},
    {"Sprite_RemoveFrame", Sprite_RemoveFrame, 2, 2, TYPE_VOID},
    {"Sprite_ClearFrames", Sprite_ClearFrames, 1, 1, TYPE_VOID},
    {"Sprite_SetAnimation", Sprite_SetAnimation, 4, 4, TYPE_VOID},
    {"Sprite_SetFrameProperty", Sprite_SetFrameProperty, 4, 4, TYPE_VOID},
    {"Sprite_GetFrameProperty", Sprite_GetFrameProperty, 3, 3, TYPE_VALUE},
    {"Sprite_SetProperty", Sprite_SetProperty, 3, 3, TYPE_VOID},
    {"Sprite_GetProperty", Sprite_GetProperty, 2, 2, TYPE_VALUE},
    {"Sprite_SetBlur", Sprite_SetBlur, 3, 3, TYPE_VOID},
    {"Sprite_SetMoveFunction", Sprite_SetMoveFunction, 3, 3, TYPE_VOID},
    {"Sprite_SetDrawFunction", Sprite_SetDrawFunction, 3, 4, TYPE_VOID},
    {"Sprite_SetFunction", Sprite_SetFunction, 4, 4, TYPE_VOID},
    {"Sprite_GetMoveFunction", Sprite_GetMoveFunction, 1, 1, TYPE_LIST_VALUES},
    {"Sprite_GetDrawFunction", Sprite_GetDrawFunction, 1, 1, TYPE_LIST_VALUES},
    {"Sprite_GetFunction", Sprite_GetFunction, 2, 2, TYPE_LIST_VALUES},
    {"Sprite_AddChild", Sprite_AddChild, 2, 2, TYPE_VOID},
    {"Sprite_RemoveChild", Sprite_RemoveChild, 2, 2, TYPE_VOID},
    {"Sprite_GetChild", Sprite_GetChild, 2, 2, TYPE_POINTER},
    {"Sprite_ChangeChildOrder", Sprite_ChangeChildOrder, 4, 4, TYPE_INT},
    {"Sprite_CheckCollision", Sprite_CheckCollision, 8, 12, TYPE_LIST_VALUES},
    {"Sprite_CheckVisibility", Sprite_CheckVisibility, 1, 1, TYPE_BOOL},
};

const NativeRow kSpriteManagerRows[] = {
    {"SpriteManager_New", SpriteManager_New, 0, 1, TYPE_POINTER},
    {"SpriteManager_Delete", SpriteManager_Delete, 1, 1, TYPE_VOID},
    {"SpriteManager_Move", SpriteManager_Move, 1, 1, TYPE_VOID},
    {"SpriteManager_Draw", SpriteManager_Draw, 1, 1, TYPE_VOID},
    {"SpriteManager_SetPriority", SpriteManager_SetPriority, 2, 2, TYPE_VOID},
    {"SpriteManager_SetVisible", SpriteManager_SetVisible, 2, 2, TYPE_VOID},
    {"SpriteManager_SetDebug", SpriteManager_SetDebug, 2, 2, TYPE_VOID},
    {"SpriteManager_Pause", SpriteManager_Pause, 1, 1, TYPE_VOID},
    {"SpriteManager_Resume", SpriteManager_Resume, 1, 1, TYPE_VOID},
    {"SpriteManager_IsPaused", SpriteManager_IsPaused, 1, 1, TYPE_BOOL},
    {"SpriteManager_AddRect", SpriteManager_AddRect, 6, 6, TYPE_POINTER},
    {"SpriteManager_AddGroup", SpriteManager_AddGroup, 6, 6, TYPE_POINTER},
    {"SpriteManager_GetSprite", SpriteManager_GetSprite, 2, 2, TYPE_POINTER},
    {"SpriteManager_ChangeSpriteOrder", SpriteManager_ChangeSpriteOrder, 4, 4, TYPE_INT},
    {"SpriteManager_RemoveAllSprites", SpriteManager_RemoveAllSprites, 1, 1, TYPE_VOID},
    {"SpriteManager_CheckCollision", SpriteManager_CheckCollision, 8, 12, TYPE_LIST_VALUES},
    {"SpriteManager_SetProperty", SpriteManager_SetProperty, 3, 3, TYPE_VOID},
    {"SpriteManager_GetProperty", SpriteManager_GetProperty, 2, 2, TYPE_VALUE},
};

using native_args::ConstantRow;

const ConstantRow kSpritePropertyConstants[] = {
    {"SPRITE_X", 0},
    {"SPRITE_Y", 1},
    {"SPRITE_W", 2},
    {"SPRITE_H", 3},
    {"SPRITE_SCALE", 4},
    {"SPRITE_ANGLE", 5},
    {"SPRITE_PIVOTX", 6},
    {"SPRITE_PIVOTY", 7},
    {"SPRITE_OFFX", 8},
    {"SPRITE_OFFY", 9},
    {"SPRITE_COLOR", 10},
    {"SPRITE_CX", 11},
    {"SPRITE_CY", 12},
    {"SPRITE_CW", 13},
    {"SPRITE_CH", 14},
    {"SPRITE_FRAME", 15},
    {"SPRITE_FLAGS", 16},
    {"SPRITE_NAME", 17},
    {"SPRITE_USERDATA", 18},
    {"SPRITE_CONTEXT", 19},
    {"SPRITE_COLLIDE", 20},
    {"SPRITE_VISIBLE", 21},
    {"SPRITE_PARENT", 22},
    {"SPRITE_ANISPEED", 23},
    {"SPRITE_ANISTART", 24},
    {"SPRITE_ANIEND", 25},
    {"SPRITE_ANILOOPS", 26},
    {"SPRITE_ANILOOPSTART", 27},
    {"SPRITE_STOP", 28},
    {"SPRITE_STOP_DYNAMICS", 29},
    {"SPRITE_Z", 30},
    {"SPRITE_TYPE", 31},
    {"SPRITE_DEBUG", 32},
    {"SPRITE_SCALEX", 33},
    {"SPRITE_SCALEY", 34},
    {"SPRITE_SCALEPX", 35},
    {"SPRITE_SCALEPY", 36},
    {"SPRITE_XF", 37},
    {"SPRITE_YF", 38},
    {"SPRITE_SCALEPOS", 39},
    {"SPRITE_MANAGER", 40},
    {"SPRITE_IGNORE_CAMERA", 41},
    {"SPRITE_NUM_FRAMES", 42},
    {"SPRITE_NUM_CHILDS", 43},
    {"SPRITE_TEX", 44},
    {"SPRITE_CLIP_CHILDREN", 45},
    {"SPRITE_CLIP_WITH_SCREEN", 46},
    {"SPRITE_DRAW_CHILDREN", 47},
    {"SPRITE_TEX_X", 48},
    {"SPRITE_TEX_Y", 49},
    {"SPRITE_TEX_W", 50},
    {"SPRITE_TEX_H", 51},
    {"SPRITE_TEX_ADDRU", 52},
    {"SPRITE_TEX_ADDRV", 53},
    {"SPRITE_TEX_FILTER", 54},
    {"SPRITE_WF", 55},
    {"SPRITE_HF", 56},
    {"SPRITE_SXF", 57},
    {"SPRITE_SYF", 58},
    {"SPRITE_CLIPX", 59},
    {"SPRITE_CLIPY", 60},
    {"SPRITE_CLIPW", 61},
    {"SPRITE_CLIPH", 62},
    {"SPRITE_CLIPPING", 63},
    {"SPRITE_TMP_CLIPPING", 64},
    {"SPRITE_CLIPPED", 65},
    {"SPRITE_FILTER", 66},
    {"SPRITE_AUTORELEASE_TEXTURES", 68},
    {"SPRITE_ONEFORALL_MOVE", 69},
    {"SPRITE_COLLIDEF", 70},
    {"SPRITE_VISIBLEF", 71},
    {"SPRITE_STOPF", 72},
    {"SPRITE_CXF", 73},
    {"SPRITE_CYF", 74},
    {"SPRITE_CWF", 75},
    {"SPRITE_CHF", 76},
    {"SPRITE_IGNORE_PARENT_POS", 77},
    {"SPRITE_IGNORE_PARENT_ROT", 78},
    {"SPRITE_IGNORE_PARENT_SCL", 79},
    {"SPRITE_SETPROPERTY_LOCK", 80},
    {"SPRITE_DEBUG_COLOR", 81},
    {"SPRITE_IN_CAMERA", 82},
    {"SPRITE_TEXTURE_MASK", 83},
    {"SPRITE_ENABLE_TEXTURE_MASK", 84},
    {"SPRITE_SCISSOR_X", 86},
    {"SPRITE_SCISSOR_Y", 87},
    {"SPRITE_SCISSOR_W", 88},
    {"SPRITE_SCISSOR_H", 89},
    {"SPRITE_TEXT", 90},
    {"SPRITE_TEXT_FONT", 91},
    {"SPRITE_TEXT_COLOR", 92},
    {"SPRITE_TEXT_FLAGS", 93},
    {"SPRITE_TEXT_OFFX", 94},
    {"SPRITE_TEXT_OFFY", 95},
    {"SPRITE_PARENT_CONTEXT", 96},
    {"SPRITE_ANGLEF", 97},
};

const ConstantRow kSpriteCheckConstants[] = {
    {"SPRITE_CHECK_RECTS", 1},    {"SPRITE_CHECK_SPRITES", 2}, {"SPRITE_CHECK_GROUPS", 4},
    {"SPRITE_CHECK_ALL", 7},      {"SPRITE_CHECK_TYPES", 8},   {"SPRITE_CHECK_IGNORE_COLLIDE", 32},
    {"SPRITE_CHECK_REVERSE", 64},
};

const ConstantRow kSpriteManagerConstants[] = {
    {"SPRITEMANAGER_DEBUG", 0},        {"SPRITEMANAGER_VISIBLE", 1},      {"SPRITEMANAGER_PRIORITY", 2},
    {"SPRITEMANAGER_CAMERA_POSX", 3},  {"SPRITEMANAGER_CAMERA_POSY", 4},  {"SPRITEMANAGER_CAMERA_CLIPX", 5},
    {"SPRITEMANAGER_CAMERA_CLIPY", 6}, {"SPRITEMANAGER_CAMERA_CLIPW", 7}, {"SPRITEMANAGER_CAMERA_CLIPH", 8},
    {"SPRITEMANAGER_CAMERA_ZOOM", 9},  {"SPRITEMANAGER_NUM_SPRITES", 10}, {"SPRITEMANAGER_DRAW_X", 11},
    {"SPRITEMANAGER_DRAW_Y", 12},      {"SPRITEMANAGER_DRAW_W", 13},      {"SPRITEMANAGER_DRAW_H", 14},
    {"SPRITEMANAGER_DRAW_SCALE", 15},  {"SPRITEMANAGER_SCISSOR", 16},     {"SPRITEMANAGER_SCISSOR_X", 17},
    {"SPRITEMANAGER_SCISSOR_Y", 18},   {"SPRITEMANAGER_SCISSOR_W", 19},   {"SPRITEMANAGER_SCISSOR_H", 20},
};

}  // namespace

}  // namespace sprite_natives

// The family's one registrar. Its order is fixed: the sprite natives, the
// physics natives, the scripted-motion natives, the manager natives; then
// the sprite ids, the check flags, the physics constants, the motion
// constants and the manager ids.
void RegisterSpriteNatives(NativeLibrary* library) {
  using namespace sprite_natives;
  native_args::RegisterRows(library, kSpriteRows);
  RegisterSpritePhysicsNatives(library);
  RegisterSpriteMotionNatives(library);
  native_args::RegisterRows(library, kSpriteManagerRows);
  native_args::RegisterConstants(library, kSpritePropertyConstants);
  native_args::RegisterConstants(library, kSpriteCheckConstants);
  RegisterSpritePhysicsConstants(library);
  RegisterSpriteMotionConstants(library);
  native_args::RegisterConstants(library, kSpriteManagerConstants);
}
