#include "api/sprites2d/sprite_native_args.h"

#include <vector>

#include "api/core/native_args.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_manager.h"

namespace sprite_args {

uint32_t Count(QEN_Array* arguments) { return arguments ? arguments->GetCount() : 0; }
bool Given(QEN_Array* arguments, uint32_t i) { return i < Count(arguments); }

Sprite* SpriteAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, const char* text) {
  auto* s = static_cast<Sprite*>(HandleLookup(native_args::Handle(arguments, i), kSpriteMask));
  if (!s) ReportScriptError(context, text);
  return s;
}

SpriteManager* ManagerAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  auto* m = static_cast<SpriteManager*>(HandleLookup(native_args::Handle(arguments, i), kManagerMask));
  if (!m) ReportScriptError(context, "SpriteManager is Bad Pointer");
  return m;
}

namespace {

void* OptionalObject(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, uint64_t mask, const char* text,
                     bool* bad) {
  const EngineHandle h = native_args::Handle(arguments, i);
  if (!h) return nullptr;
  void* object = HandleLookup(h, mask);
  if (!object) {
    ReportScriptError(context, text);
    *bad = true;
  }
  return object;
}

}  // namespace

Sprite* OptionalSpriteAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, const char* text, bool* bad) {
  return static_cast<Sprite*>(OptionalObject(arguments, i, context, kSpriteMask, text, bad));
}

QEN_Texture* OptionalTextureAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, bool* bad) {
  return static_cast<QEN_Texture*>(
      OptionalObject(arguments, i, context, QEN_Texture::kTypeMask, "Texture is Bad Pointer", bad));
}

void* OptionalServiceAt(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context, bool* bad) {
  return OptionalObject(arguments, i, context, kScriptServiceMask, "Service is Bad Pointer", bad);
}

QEN_ScriptValue* CheckCollision(QEN_Array* a, QEN_ScriptContext* c, bool over_manager) {
  using native_args::Float;
  using native_args::Int;
  SpriteCollisionQuery query;
  query.x = Float(a, 1);
  query.y = Float(a, 2);
  query.w = Float(a, 3);
  query.h = Float(a, 4);
  query.angle = Float(a, 5);
  query.pivot_x = Float(a, 6);
  query.pivot_y = Float(a, 7);
  query.limit = Given(a, 8) ? Int(a, 8) : 1;
  query.flags = Given(a, 9) ? static_cast<uint32_t>(Int(a, 9)) : SPRITE_CHECK_ALL;
  query.type_mask = Given(a, 10) ? static_cast<uint32_t>(Int(a, 10)) : 0xFFFFFFFFu;
  if (Given(a, 11)) {
    const QEN_ScriptList* filter = native_args::Value(a, 11)->GetList();
    // Reported, and the query still runs: the unpaired last key never matches.
    if (filter && filter->GetCount() % 2 != 0) ReportScriptError(c, "Filter Len is odd");
    query.conditions = filter;
  }
  QEN_ScriptList* list = nullptr;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  std::vector<Sprite*> hits;
  hits.reserve(8);
  query.results = &hits;
  bool hit = false;
  if (over_manager) {
    SpriteManager* m = ManagerAt(a, 0, c);
    if (!m) return result;
    hit = m->CheckCollision(&query);
  } else {
    Sprite* s = SpriteAt(a, 0, c);
    if (!s) return result;
    hit = s->CheckCollision(&query);
  }
  if (hit)
    for (Sprite* s : hits) ScriptList_AddPointer(nullptr, s->Handle(), list, c);
  return result;
}

}  // namespace sprite_args
