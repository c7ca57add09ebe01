// Sprite natives for scripted motion: the controller switched on and off and
// its values read and written by SPRITE_MOTION_* id, with the action codes.
#include "api/core/native_args.h"
#include "api/sprites2d/sprite_native_args.h"
#include "api/sprites2d/sprite_natives_parts.h"
#include "sprites2d/sprite_motion.h"

using namespace native_args;
using sprite_args::SpriteAt;

namespace {

QEN_ScriptValue* Sprite_EnableMotion(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  return ReturnBool(c, s && s->EnableMotion());
}

QEN_ScriptValue* Sprite_DisableMotion(QEN_Array* a, QEN_ScriptContext* c) {
  if (Sprite* s = SpriteAt(a, 0, c)) s->DisableDynamics();
  return nullptr;
}

QEN_ScriptValue* Sprite_SetMotionProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  QEN_ScriptValue* v = Value(a, 2);
  if (s && v) s->SetMotionProperty(Int(a, 1), *v);
  return nullptr;
}

QEN_ScriptValue* Sprite_GetMotionProperty(QEN_Array* a, QEN_ScriptContext* c) {
  Sprite* s = SpriteAt(a, 0, c);
  if (!s) return ReturnInt(c, 0);
  QEN_ScriptValue* r = NewScriptValueFor(c);
  if (r) s->GetMotionProperty(Int(a, 1), *r);
  return r;
}

using native_args::NativeRow;

const NativeRow kMotionNatives[] = {
    {"Sprite_EnableMotion", Sprite_EnableMotion, 1, 1, TYPE_BOOL},
    {"Sprite_DisableMotion", Sprite_DisableMotion, 1, 1, TYPE_VOID},
    {"Sprite_SetMotionProperty", Sprite_SetMotionProperty, 3, 3, TYPE_VOID},
    {"Sprite_GetMotionProperty", Sprite_GetMotionProperty, 2, 2, TYPE_VALUE},
};

// In id order from 0.
const char* const kMotionPropertyNames[] = {
    "SPRITE_MOTION_POSX",
    "SPRITE_MOTION_POSY",
    "SPRITE_MOTION_DIR_ANGLE",
    "SPRITE_MOTION_DIR_SPEED",
    "SPRITE_MOTION_DIR_ACC",
    "SPRITE_MOTION_DIR_SPEEDX",
    "SPRITE_MOTION_DIR_SPEEDY",
    "SPRITE_MOTION_DIR_ACCX",
    "SPRITE_MOTION_DIR_ACCY",
    "SPRITE_MOTION_DIR_VIB_SPEED",
    "SPRITE_MOTION_DIR_VIB_ACC",
    "SPRITE_MOTION_DIR_VIB_ANGLE",
    "SPRITE_MOTION_DIR_VIB_RANGEX",
    "SPRITE_MOTION_DIR_VIB_RANGEY",
    "SPRITE_MOTION_SCALE",
    "SPRITE_MOTION_SCALEX",
    "SPRITE_MOTION_SCALEY",
    "SPRITE_MOTION_SCALE_SPEEDX",
    "SPRITE_MOTION_SCALE_SPEEDY",
    "SPRITE_MOTION_SCALE_ACCX",
    "SPRITE_MOTION_SCALE_ACCY",
    "SPRITE_MOTION_SCALE_VIB_SPEED",
    "SPRITE_MOTION_SCALE_VIB_ACC",
    "SPRITE_MOTION_SCALE_VIB_ANGLE",
    "SPRITE_MOTION_SCALE_VIB_RANGEX",
    "SPRITE_MOTION_SCALE_VIB_RANGEY",
    "SPRITE_MOTION_ROTATE_ANGLE",
    "SPRITE_MOTION_ROTATE_SPEED",
    "SPRITE_MOTION_ROTATE_ACC",
    "SPRITE_MOTION_COLOR_A",
    "SPRITE_MOTION_COLOR_R",
    "SPRITE_MOTION_COLOR_G",
    "SPRITE_MOTION_COLOR_B",
    "SPRITE_MOTION_COLOR_SPEED_A",
    "SPRITE_MOTION_COLOR_SPEED_R",
    "SPRITE_MOTION_COLOR_SPEED_G",
    "SPRITE_MOTION_COLOR_SPEED_B",
    "SPRITE_MOTION_COLOR_ACC_A",
    "SPRITE_MOTION_COLOR_ACC_R",
    "SPRITE_MOTION_COLOR_ACC_G",
    "SPRITE_MOTION_COLOR_ACC_B",
    "SPRITE_MOTION_ACTIONS",
};
static_assert(sizeof(kMotionPropertyNames) / sizeof(kMotionPropertyNames[0]) == SPRITE_MOTION_ACTIONS + 1);

const char* const kMotionActionNames[] = {
    "SPRITE_MOTION_ACTION_WAIT",       "SPRITE_MOTION_ACTION_SET",      "SPRITE_MOTION_ACTION_MOVE_TO",
    "SPRITE_MOTION_ACTION_MOVE_STEP",  "SPRITE_MOTION_ACTION_ALPHA_TO", "SPRITE_MOTION_ACTION_REACH_SPRITE",
    "SPRITE_MOTION_ACTION_REACH_RECT", "SPRITE_MOTION_ACTION_EVENT",    "SPRITE_MOTION_ACTION_CHECK",
    "SPRITE_MOTION_ACTION_GOTO",       "SPRITE_MOTION_ACTION_DELETE",
};
static_assert(sizeof(kMotionActionNames) / sizeof(kMotionActionNames[0]) == SPRITE_MOTION_ACTION_DELETE + 1);

}  // namespace

void RegisterSpriteMotionNatives(NativeLibrary* library) { native_args::RegisterRows(library, kMotionNatives); }

void RegisterSpriteMotionConstants(NativeLibrary* library) {
  native_args::RegisterNumberedConstants(library, kMotionPropertyNames);
  native_args::RegisterNumberedConstants(library, kMotionActionNames);
}
