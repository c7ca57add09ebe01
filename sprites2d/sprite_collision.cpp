// The rectangle query over sprites: kind and type filters, the oriented
// rectangle test against each collision rectangle, the parent's clip, script
// conditions, a limit counted down in place, and the walk into children.
#include "foundation/maths/shapes_2d.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_manager.h"

namespace {

bool KindAccepted(uint32_t flags, uint32_t kind) {
  switch (flags & 7u) {
    case SPRITE_CHECK_RECTS: return kind == SPRITE_KIND_RECT;
    case SPRITE_CHECK_SPRITES: return kind == SPRITE_KIND_SPRITE;
    case SPRITE_CHECK_GROUPS: return kind == SPRITE_KIND_GROUP;
    default: return true;
  }
}

// One (key, expected) pair against the sprite's script object or properties.
bool ConditionHolds(Sprite* s, const QEN_ScriptValue* key, const QEN_ScriptValue* expected) {
  if (!key || key->GetType() == TYPE_VOID) return false;
  QEN_ScriptContext* ctx = s->context;
  if (key->GetType() == TYPE_STRING) {
    QEN_String name;
    key->GetString(name);
    if (QEN_ScriptObjectProperty* property = ctx->FindProperty(name)) return ctx->ValuesEqual(property, expected);
    QEN_ScriptList none;
    QEN_ScriptObjectFunction* function = ctx->FindFunctionByArgs(name, &none);
    if (!function) return false;
    QEN_ScriptValue* result = ctx->CallFunction(function, &none, nullptr, ctx);
    return result && ctx->ValuesEqual(result, expected);
  }
  QEN_ScriptValue value;
  s->GetProperty(key->GetInt(), value);
  return ctx->ValuesEqual(&value, expected);
}

// Conditions come as one flat list: key, expected, key, expected...
bool ConditionsHold(Sprite* s, const QEN_ScriptList* conditions) {
  if (!conditions || !s->context) return true;
  uint32_t n = conditions->GetCount();
  for (uint32_t i = 0; i + 1 < n; i += 2)
    if (!ConditionHolds(s, conditions->GetValue(i), conditions->GetValue(i + 1))) return false;
  // A last key without a value to compare with never matches.
  return n % 2 == 0;
}

template <bool kCollidableOnly>
bool WalkList(std::vector<Sprite*>& list, SpriteCollisionQuery* q) {
  bool reverse = (q->flags & SPRITE_CHECK_REVERSE) != 0;
  size_t n = list.size();
  for (size_t k = 0; k < n && k < list.size(); ++k) {
    Sprite* s = list[reverse ? list.size() - 1 - k : k];
    if (kCollidableOnly && !s->Has(SPRITE_STATE_COLLIDEF)) continue;
    if (!SpriteCollision_TestSprite(s, q)) return false;
  }
  return true;
}

}  // namespace

bool SpriteCollision_TestList(std::vector<Sprite*>& list, SpriteCollisionQuery* query) {
  return WalkList<false>(list, query);
}

bool SpriteCollision_TestCollidable(std::vector<Sprite*>& list, SpriteCollisionQuery* query) {
  return WalkList<true>(list, query);
}

bool SpriteCollision_Run(std::vector<Sprite*>& list, SpriteCollisionQuery* query) {
  return (query->flags & SPRITE_CHECK_IGNORE_COLLIDE) ? SpriteCollision_TestList(list, query)
                                                      : SpriteCollision_TestCollidable(list, query);
}

bool SpriteCollision_TestSprite(Sprite* s, SpriteCollisionQuery* q) {
  bool passes = KindAccepted(q->flags, s->kind) && (!(q->flags & SPRITE_CHECK_TYPES) || (s->type & q->type_mask));
  if (passes) {
    float ox = s->GetCollisionX(), oy = s->GetCollisionY();
    float cwf = s->GetCollisionW(), chf = s->GetCollisionH();
    float pvx = 0.0f, pvy = 0.0f;
    if (s->anglef != 0.0f) {
      pvx = s->GetScaledPivotX() - (s->wf / 2 - (cwf / 2 + ox));
      pvy = s->GetScaledPivotY() - (s->hf / 2 - (chf / 2 + oy));
    }
    passes = IntersectOrientedRects(q->x, q->y, q->w, q->h, q->angle, q->pivot_x, q->pivot_y, s->xf + ox, s->yf + oy,
                                    cwf, chf, s->anglef, pvx, pvy);
  }
  if (passes && s->parent && s->parent->Has(SPRITE_STATE_CLIP_CHILDREN)) {
    const Sprite* c = s->Has(SPRITE_STATE_CLIP_CHILDREN) ? s : s->parent;
    if (!RectsOverlap(q->x, q->y, q->w, q->h, c->work_clip_x, c->work_clip_y, c->work_clip_w, c->work_clip_h))
      return q->limit != 0;
  }
  if (passes && q->conditions) passes = ConditionsHold(s, q->conditions);
  if (passes && s->kind != SPRITE_KIND_GROUP) {
    if (q->results) q->results->push_back(s);
    if (q->limit > 0 && --q->limit == 0) return false;
  }
  if (!s->children.empty()) return SpriteCollision_Run(s->children, q);
  return true;
}

bool Sprite::CheckCollision(SpriteCollisionQuery* query) {
  // SpriteCollision_Run over a list of this one sprite, without making the list.
  if ((query->flags & SPRITE_CHECK_IGNORE_COLLIDE) || Has(SPRITE_STATE_COLLIDEF))
    SpriteCollision_TestSprite(this, query);
  return query->results && !query->results->empty();
}
