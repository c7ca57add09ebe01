// Scripted motion: the controller's update, its property switch and its
// action list, and the sprite's operations that attach, drop and reset
// whichever controller it has.
#include "sprites2d/sprite_motion.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/shapes_2d.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "sprites2d/sprite_call_arguments.h"
#include "sprites2d/sprite_host.h"

namespace {

float Clamp255(float v) { return std::min(255.0f, std::max(0.0f, v)); }

// Colour bytes in the order the controller keeps them (A, R, G, B).
constexpr int kColourShift[4] = {24, 16, 8, 0};

void SetColourByte(uint32_t& colour, int channel, float value) {
  uint32_t shift = static_cast<uint32_t>(kColourShift[channel]);
  colour = (colour & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) & 0xFFu) << shift;
}

}  // namespace

// ---- Action arguments ----

const QEN_ScriptValue* SpriteDynamics_Motion::Action::Value(uint32_t i) const {
  return i < arguments.size() ? arguments[i].get() : nullptr;
}

float SpriteDynamics_Motion::Action::Float(uint32_t i) const {
  const QEN_ScriptValue* v = Value(i);
  return v ? v->GetFloat() : 0.0f;
}

uint32_t SpriteDynamics_Motion::Action::UInt(uint32_t i) const {
  const QEN_ScriptValue* v = Value(i);
  return v ? v->GetUInt() : 0u;
}

// ---- The controller ----

SpriteDynamics_Motion::SpriteDynamics_Motion(float x, float y)
    : SpriteDynamics(SPRITE_DYNAMICS_MOTION), pos_x_(x), pos_y_(y), alive_(std::make_shared<bool>(true)) {}

SpriteDynamics_Motion::~SpriteDynamics_Motion() { *alive_ = false; }

void SpriteDynamics_Motion::SetPaused(bool paused) {
  flags_ = paused ? (flags_ | SPRITE_MOTION_FLAG_PAUSED) : (flags_ & ~SPRITE_MOTION_FLAG_PAUSED);
}

void SpriteDynamics_Motion::SetDirection(float angle) {
  dir_angle_ = angle;
  dir_cos_ = std::cos(angle);
  dir_sin_ = std::sin(angle);
}

void SpriteDynamics_Motion::Update(Sprite* sprite) {
  if (flags_ & SPRITE_MOTION_FLAG_PAUSED) return;
  const float f = SpriteHost_Get()->FrameTime();
  pos_x_ += speed_x_ * dir_cos_ * f;
  pos_y_ += speed_y_ * dir_sin_ * f;
  speed_x_ += acc_x_ * f;
  speed_y_ += acc_y_ * f;
  if (flags_ & SPRITE_MOTION_FLAG_DIR_VIBRATION) {
    pos_x_ += std::cos(vib_angle_) * vib_range_x_ * f;
    pos_y_ += std::sin(vib_angle_) * vib_range_y_ * f;
    vib_angle_ += vib_speed_ * f;
  }
  if (flags_ & SPRITE_MOTION_FLAG_ROTATION) {
    rotate_angle_ += rotate_speed_ * f;
    rotate_speed_ += rotate_acc_ * f;
    sprite->angle = rotate_angle_;
  }
  if (flags_ & (SPRITE_MOTION_FLAG_SCALE | SPRITE_MOTION_FLAG_SCALE_VIBRATION)) {
    scale_x_ += scale_speed_x_ * f;
    scale_y_ += scale_speed_y_ * f;
    scale_speed_x_ += scale_acc_x_ * f;
    scale_speed_y_ += scale_acc_y_ * f;
    if (flags_ & SPRITE_MOTION_FLAG_SCALE_VIBRATION) {
      // Both axes pulse together on the cosine.
      const float pulse = std::cos(scale_vib_angle_);
      scale_x_ += pulse * scale_vib_range_x_ * f;
      scale_y_ += pulse * scale_vib_range_y_ * f;
      scale_vib_angle_ += scale_vib_speed_ * f;
    }
    sprite->scale_x = scale_x_;
    sprite->scale_y = scale_y_;
  }
  sprite->x = pos_x_ - sprite->wf / 2;
  sprite->y = pos_y_ - sprite->hf / 2;
  for (int c = 0; c < 4; ++c) {
    const uint32_t flag = c == 0 ? SPRITE_MOTION_FLAG_ALPHA : SPRITE_MOTION_FLAG_COLOR;
    if (!(flags_ & flag)) continue;
    color_[c] = Clamp255(color_[c] + color_speed_[c] * f);
    SetColourByte(sprite->color, c, color_[c]);
  }
  while (current_ < actions_.size())
    if (!RunAction(sprite)) return;
}

void SpriteDynamics_Motion::NextAction() {
  current_ += 1;
  started_ = false;
}

bool SpriteDynamics_Motion::StartMove(Sprite*, float tx, float ty) {
  target_x_ = tx;
  target_y_ = ty;
  float dx = tx - pos_x_, dy = ty - pos_y_;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length > 0.0f) {
    dx /= length;
    dy /= length;
  }
  SetDirection(std::atan2(dy, dx));
  started_ = true;
  return false;
}

// The call runs script code, which may replace the action list or drop this
// controller: nothing of either is touched once it returns unless both are
// still the ones that made the call.
bool SpriteDynamics_Motion::CallScript(Sprite* sprite, const Action& action, bool* yielded) {
  const QEN_ScriptValue* target = action.Value(0);
  QEN_ScriptContext* context = target ? target->GetPointerContext() : nullptr;
  *yielded = false;
  if (!context) return true;
  QEN_String name;
  if (const QEN_ScriptValue* v = action.Value(1)) v->GetString(name);
  auto& a = SpriteCallArguments<1>::Get();
  a.values[0].SetPointer(nullptr, sprite->handle, QEN_String());
  std::shared_ptr<bool> alive = alive_;
  const uint32_t generation = generation_;
  QEN_ScriptValue* result = context->CallFunctionByName(name, &a.list, nullptr, context);
  if (!*alive || sprite->dynamics != this || generation != generation_) return false;
  *yielded = result != nullptr;
  return true;
}

bool SpriteDynamics_Motion::RunAction(Sprite* sprite) {
  const Action& action = actions_[current_];
  const float f = SpriteHost_Get()->FrameTime();
  switch (action.type) {
    case SPRITE_MOTION_ACTION_WAIT:
      if (!started_) {
        wait_timer_ = action.Float(0);
        started_ = true;
      } else if (wait_timer_ <= 0.0f) {
        NextAction();
      } else {
        wait_timer_ -= f;
      }
      return false;
    case SPRITE_MOTION_ACTION_SET: {
      const uint32_t generation = generation_;
      const QEN_ScriptValue* value = action.Value(1);
      QEN_ScriptValue zero;
      zero.SetInt(0);
      SetProperty(sprite, action.Value(0) ? action.Value(0)->GetInt() : 0, value ? *value : zero);
      // A SET that wrote a new action list starts that list.
      if (generation == generation_) NextAction();
      return true;
    }
    case SPRITE_MOTION_ACTION_MOVE_TO:
    case SPRITE_MOTION_ACTION_MOVE_STEP:
      if (!started_) {
        const bool step = action.type == SPRITE_MOTION_ACTION_MOVE_STEP;
        return StartMove(sprite, action.Float(0) + (step ? pos_x_ : 0.0f), action.Float(1) + (step ? pos_y_ : 0.0f));
      } else {
        const float dx = target_x_ - pos_x_, dy = target_y_ - pos_y_;
        if (std::sqrt(dx * dx + dy * dy) <= (speed_x_ + speed_y_) / 2) {
          pos_x_ = target_x_;
          pos_y_ = target_y_;
          NextAction();
        }
      }
      return false;
    case SPRITE_MOTION_ACTION_ALPHA_TO: {
      const float to = action.Float(0);
      const float alpha_byte = static_cast<float>(sprite->color >> 24);
      if (!started_) {
        color_[0] = alpha_byte;
        flags_ |= SPRITE_MOTION_FLAG_ALPHA;
        if (to == color_[0]) {
          NextAction();
          return false;
        }
        color_speed_[0] = to > color_[0] ? action.Float(1) : -action.Float(1);
        started_ = true;
        return false;
      }
      if (color_speed_[0] > 0.0f ? color_[0] >= to : color_[0] <= to) {
        color_[0] = alpha_byte;
        flags_ &= ~SPRITE_MOTION_FLAG_ALPHA;
        NextAction();
      }
      return false;
    }
    case SPRITE_MOTION_ACTION_REACH_SPRITE: {
      const QEN_ScriptValue* v = action.Value(0);
      auto* other = v ? static_cast<Sprite*>(HandleLookup(v->GetPointerHandle(), kSpriteTypeMask)) : nullptr;
      if (other && IntersectOrientedRects(sprite->xf, sprite->yf, sprite->wf, sprite->hf, sprite->anglef,
                                          sprite->pivot_x, sprite->pivot_y, other->xf, other->yf, other->wf, other->hf,
                                          other->anglef, other->pivot_x, other->pivot_y))
        NextAction();
      return false;
    }
    case SPRITE_MOTION_ACTION_REACH_RECT:
      if (IntersectOrientedRects(sprite->xf, sprite->yf, sprite->wf, sprite->hf, sprite->anglef, sprite->pivot_x,
                                 sprite->pivot_y, action.Float(0), action.Float(1), action.Float(2), action.Float(3),
                                 action.Float(4), action.Float(5), action.Float(6)))
        NextAction();
      return false;
    case SPRITE_MOTION_ACTION_EVENT: {
      bool yielded = false;
      if (CallScript(sprite, action, &yielded)) NextAction();
      return false;
    }
    case SPRITE_MOTION_ACTION_CHECK: {
      bool yielded = false;
      if (CallScript(sprite, action, &yielded) && yielded) NextAction();
      return false;
    }
    case SPRITE_MOTION_ACTION_GOTO:
      current_ = action.UInt(0);
      started_ = false;
      return false;
    case SPRITE_MOTION_ACTION_DELETE: SpriteHost_Get()->DeleteSprite(sprite, false); return false;
    default:
      // An unknown type would otherwise hold the list forever.
      NextAction();
      return true;
  }
}

void SpriteDynamics_Motion::SetActions(const QEN_ScriptList* list) {
  // Built before the old list goes: a SET action may be writing from it.
  std::vector<Action> fresh;
  for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
    const QEN_ScriptValue* item = list->GetValue(i);
    const QEN_ScriptList* parts = item && item->IsList() ? item->GetList() : nullptr;
    Action action;
    if (parts && parts->GetCount() > 0) {
      action.type = parts->GetUInt(0);
      for (uint32_t k = 1; k < parts->GetCount(); ++k) {
        auto copy = std::make_unique<QEN_ScriptValue>();
        if (const QEN_ScriptValue* v = parts->GetValue(k)) copy->Assign(*v);
        action.arguments.push_back(std::move(copy));
      }
    } else {
      // Not an action: a type no update runs, skipped like one.
      action.type = 0xFFFFFFFFu;
    }
    fresh.push_back(std::move(action));
  }
  actions_.swap(fresh);
  current_ = 0;
  started_ = false;
  ++generation_;
}

// ---- Properties ----

float* SpriteDynamics_Motion::FieldPtr(int32_t id) {
  switch (id) {
    case SPRITE_MOTION_POSX: return &pos_x_;
    case SPRITE_MOTION_POSY: return &pos_y_;
    case SPRITE_MOTION_DIR_ANGLE: return &dir_angle_;
    case SPRITE_MOTION_DIR_SPEED:
    case SPRITE_MOTION_DIR_SPEEDX: return &speed_x_;
    case SPRITE_MOTION_DIR_SPEEDY: return &speed_y_;
    case SPRITE_MOTION_DIR_ACC:
    case SPRITE_MOTION_DIR_ACCX: return &acc_x_;
    case SPRITE_MOTION_DIR_ACCY: return &acc_y_;
    case SPRITE_MOTION_DIR_VIB_SPEED: return &vib_speed_;
    case SPRITE_MOTION_DIR_VIB_ACC: return &vib_acc_;
    case SPRITE_MOTION_DIR_VIB_ANGLE: return &vib_angle_;
    case SPRITE_MOTION_DIR_VIB_RANGEX: return &vib_range_x_;
    case SPRITE_MOTION_DIR_VIB_RANGEY: return &vib_range_y_;
    case SPRITE_MOTION_SCALE:
    case SPRITE_MOTION_SCALEX: return &scale_x_;
    case SPRITE_MOTION_SCALEY: return &scale_y_;
    case SPRITE_MOTION_SCALE_SPEEDX: return &scale_speed_x_;
    case SPRITE_MOTION_SCALE_SPEEDY: return &scale_speed_y_;
    case SPRITE_MOTION_SCALE_ACCX: return &scale_acc_x_;
    case SPRITE_MOTION_SCALE_ACCY: return &scale_acc_y_;
    case SPRITE_MOTION_SCALE_VIB_SPEED: return &scale_vib_speed_;
    case SPRITE_MOTION_SCALE_VIB_ACC: return &scale_vib_acc_;
    case SPRITE_MOTION_SCALE_VIB_ANGLE: return &scale_vib_angle_;
    case SPRITE_MOTION_SCALE_VIB_RANGEX: return &scale_vib_range_x_;
    case SPRITE_MOTION_SCALE_VIB_RANGEY: return &scale_vib_range_y_;
    case SPRITE_MOTION_ROTATE_ANGLE: return &rotate_angle_;
    case SPRITE_MOTION_ROTATE_SPEED: return &rotate_speed_;
    case SPRITE_MOTION_ROTATE_ACC: return &rotate_acc_;
    default: break;
  }
  if (id >= SPRITE_MOTION_COLOR_A && id <= SPRITE_MOTION_COLOR_B) return &color_[id - SPRITE_MOTION_COLOR_A];
  if (id >= SPRITE_MOTION_COLOR_SPEED_A && id <= SPRITE_MOTION_COLOR_SPEED_B)
    return &color_speed_[id - SPRITE_MOTION_COLOR_SPEED_A];
  if (id >= SPRITE_MOTION_COLOR_ACC_A && id <= SPRITE_MOTION_COLOR_ACC_B)
    return &color_acc_[id - SPRITE_MOTION_COLOR_ACC_A];
  return nullptr;
}

namespace {

// The motion flag a write of the id turns on.
uint32_t GroupFlag(int32_t id) {
  if (id >= SPRITE_MOTION_DIR_VIB_SPEED && id <= SPRITE_MOTION_DIR_VIB_RANGEY) return SPRITE_MOTION_FLAG_DIR_VIBRATION;
  if (id >= SPRITE_MOTION_SCALE && id <= SPRITE_MOTION_SCALE_ACCY) return SPRITE_MOTION_FLAG_SCALE;
  if (id >= SPRITE_MOTION_SCALE_VIB_SPEED && id <= SPRITE_MOTION_SCALE_VIB_RANGEY)
    return SPRITE_MOTION_FLAG_SCALE_VIBRATION;
  if (id == SPRITE_MOTION_ROTATE_SPEED || id == SPRITE_MOTION_ROTATE_ACC) return SPRITE_MOTION_FLAG_ROTATION;
  if (id == SPRITE_MOTION_COLOR_A || id == SPRITE_MOTION_COLOR_SPEED_A || id == SPRITE_MOTION_COLOR_ACC_A)
    return SPRITE_MOTION_FLAG_ALPHA;
  if (id >= SPRITE_MOTION_COLOR_A && id <= SPRITE_MOTION_COLOR_ACC_B) return SPRITE_MOTION_FLAG_COLOR;
  return 0;
}

}  // namespace

void SpriteDynamics_Motion::SetProperty(Sprite* sprite, int32_t id, const QEN_ScriptValue& value) {
  if (id == SPRITE_MOTION_ACTIONS) {
    SetActions(value.IsList() ? value.GetList() : nullptr);
    return;
  }
  float* field = FieldPtr(id);
  if (!field) return;
  const float v = value.GetFloat();
  *field = v;
  flags_ |= GroupFlag(id);
  switch (id) {
    case SPRITE_MOTION_POSX:
      sprite->x = v - sprite->wf / 2;
      sprite->UpdateTransformTree();
      break;
    case SPRITE_MOTION_POSY:
      sprite->y = v - sprite->hf / 2;
      sprite->UpdateTransformTree();
      break;
    case SPRITE_MOTION_DIR_ANGLE: SetDirection(v); break;
    case SPRITE_MOTION_DIR_SPEED: speed_y_ = v; break;
    case SPRITE_MOTION_DIR_ACC: acc_y_ = v; break;
    case SPRITE_MOTION_SCALE: scale_y_ = v; break;
    default: break;
  }
}

bool SpriteDynamics_Motion::GetProperty(int32_t id, QEN_ScriptValue& result) const {
  const float* field = const_cast<SpriteDynamics_Motion*>(this)->FieldPtr(id);
  if (!field) return false;
  result.SetFloat(*field);
  return true;
}

// ---- The sprite's side ----

bool Sprite::EnableMotion() {
  delete dynamics;
  dynamics = new SpriteDynamics_Motion(x + wf / 2, y + hf / 2);
  state &= ~SPRITE_STATE_SCALEPOS;
  return true;
}

bool Sprite::DisableDynamics() {
  if (!dynamics) return false;
  delete dynamics;
  dynamics = nullptr;
  return true;
}

bool Sprite::ResetDynamics() {
  if (!dynamics) return false;
  dynamics->Reset();
  return true;
}

void Sprite::SetMotionProperty(int32_t id, const QEN_ScriptValue& value) {
  if (dynamics && dynamics->kind == SPRITE_DYNAMICS_MOTION)
    static_cast<SpriteDynamics_Motion*>(dynamics)->SetProperty(this, id, value);
}

void Sprite::GetMotionProperty(int32_t id, QEN_ScriptValue& result) const {
  if (dynamics && dynamics->kind == SPRITE_DYNAMICS_MOTION)
    static_cast<const SpriteDynamics_Motion*>(dynamics)->GetProperty(id, result);
}
