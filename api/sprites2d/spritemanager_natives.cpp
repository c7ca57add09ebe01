// The SpriteManager natives: managers as game services, their passes run by
// hand, their service state, the sprites of their root lists, collision
// queries over a whole manager, and their properties.
#include "api/core/native_args.h"
#include "api/sprites2d/sprite_native_args.h"
#include "api/sprites2d/sprite_native_host.h"
#include "api/sprites2d/sprite_natives.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_manager.h"

using native_args::Handle;
using native_args::Int;
using native_args::Text;
using native_args::UInt;
using sprite_args::ManagerAt;

namespace sprite_natives {

namespace {

// One pass (Move or Draw) over the manager of argument 0, or over every
// manager of the game's list for the null handle, re-reading the count after
// each: a pass may make or delete managers.
QEN_ScriptValue* ManagerPass(QEN_Array* a, QEN_ScriptContext* c, void (SpriteManager::*pass)()) {
  if (Handle(a, 0)) {
    if (SpriteManager* m = ManagerAt(a, 0, c)) (m->*pass)();
    return nullptr;
  }
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (!host) return nullptr;
  const std::vector<SpriteManager*>& managers = host->Sprites().Managers();
  for (size_t i = 0; i < managers.size(); ++i) (managers[i]->*pass)();
  return nullptr;
}

QEN_ScriptValue* AddManagerSprite(QEN_Array* a, QEN_ScriptContext* c, bool group) {
  QEN_ScriptValue* result = native_args::ReturnHandle(c, 0);
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return result;
  const QEN_String name = Text(a, 1);
  Sprite* s = group ? m->AddGroup(name, Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5))
                    : m->AddRect(name, Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5));
  if (s && result) result->SetPointer(nullptr, s->Handle(), QEN_String());
  return result;
}

}  // namespace

QEN_ScriptValue* SpriteManager_New(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnHandle(c, 0);
  const QEN_String name = sprite_args::Given(a, 0) ? Text(a, 0) : QEN_String("__spritemanager__");
  SpriteNativeHost* host = GetSpriteNativeHost();
  SpriteManager* m = host ? host->NewSpriteManager(name, c) : nullptr;
  if (m && result) result->SetPointer(nullptr, m->Handle(), QEN_String());
  return result;
}

QEN_ScriptValue* SpriteManager_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host) host->DeleteSpriteManager(m);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_Move(QEN_Array* a, QEN_ScriptContext* c) {
  return ManagerPass(a, c, &SpriteManager::Move);
}

QEN_ScriptValue* SpriteManager_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  return ManagerPass(a, c, &SpriteManager::Draw);
}

QEN_ScriptValue* SpriteManager_SetPriority(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host) host->SetPriority(m, Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* SpriteManager_SetVisible(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host) host->SetVisible(m, Int(a, 1) != 0);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_SetDebug(QEN_Array* a, QEN_ScriptContext* c) {
  if (SpriteManager* m = ManagerAt(a, 0, c)) m->debug = Int(a, 1) != 0;
  return nullptr;
}

QEN_ScriptValue* SpriteManager_Pause(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host) host->Pause(m);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_Resume(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host) host->Resume(m);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_IsPaused(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnBool(c, false);
  SpriteManager* m = ManagerAt(a, 0, c);
  SpriteNativeHost* host = GetSpriteNativeHost();
  if (m && host && result) result->SetBool(host->IsPaused(m) ? 1 : 0);
  return result;
}

QEN_ScriptValue* SpriteManager_AddRect(QEN_Array* a, QEN_ScriptContext* c) { return AddManagerSprite(a, c, false); }

QEN_ScriptValue* SpriteManager_AddGroup(QEN_Array* a, QEN_ScriptContext* c) { return AddManagerSprite(a, c, true); }

QEN_ScriptValue* SpriteManager_GetSprite(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnHandle(c, 0);
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!m) return result;
  const uint32_t index = UInt(a, 1);
  if (index >= m->Roots().size()) {
    ReportScriptError(c, "Index is overbound");
    return result;
  }
  if (result) result->SetPointer(nullptr, m->Roots()[index]->Handle(), QEN_String());
  return result;
}

QEN_ScriptValue* SpriteManager_ChangeSpriteOrder(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = native_args::ReturnInt(c, 0);
  SpriteManager* m = ManagerAt(a, 0, c);
  Sprite* s1 = m ? sprite_args::SpriteAt(a, 1, c, "Sprite1 is Bad Pointer") : nullptr;
  if (!s1) return result;
  bool bad = false;
  Sprite* s2 = sprite_args::OptionalSpriteAt(a, 2, c, "Sprite2 is Bad Pointer", &bad);
  if (bad) return result;
  QEN_ScriptValue* after = native_args::Value(a, 3);
  if (m->ChangeSpriteOrder(s1, s2, after && after->GetBool()) && result) result->SetInt(1);
  return result;
}

QEN_ScriptValue* SpriteManager_RemoveAllSprites(QEN_Array* a, QEN_ScriptContext* c) {
  if (SpriteManager* m = ManagerAt(a, 0, c)) m->RemoveAllSprites(true);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_CheckCollision(QEN_Array* a, QEN_ScriptContext* c) {
  return sprite_args::CheckCollision(a, c, true);
}

QEN_ScriptValue* SpriteManager_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  SpriteManager* m = ManagerAt(a, 0, c);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  if (m && value) m->SetProperty(Int(a, 1), *value);
  return nullptr;
}

QEN_ScriptValue* SpriteManager_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* result = NewScriptValueFor(c);
  SpriteManager* m = ManagerAt(a, 0, c);
  if (!result) return result;
  if (!m) {
    result->SetInt(0);
    return result;
  }
  m->GetProperty(Int(a, 1), *result);
  return result;
}

}  // namespace sprite_natives
