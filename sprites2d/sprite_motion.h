// Scripted motion: a sprite controller that moves, scales, rotates, vibrates
// and fades its sprite from speeds and accelerations every update, and runs a
// small list of timed actions (wait, set, move to, reach, call, jump, delete).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "sprites2d/sprite.h"

enum SpriteDynamicsKind : uint32_t { SPRITE_DYNAMICS_PHYSICS = 1, SPRITE_DYNAMICS_MOTION = 2 };

enum SpriteMotionProperty : int32_t {
  SPRITE_MOTION_POSX = 0,
  SPRITE_MOTION_POSY,
  SPRITE_MOTION_DIR_ANGLE,
  SPRITE_MOTION_DIR_SPEED,
  SPRITE_MOTION_DIR_ACC,
  SPRITE_MOTION_DIR_SPEEDX,
  SPRITE_MOTION_DIR_SPEEDY,
  SPRITE_MOTION_DIR_ACCX,
  SPRITE_MOTION_DIR_ACCY,
  SPRITE_MOTION_DIR_VIB_SPEED,
  SPRITE_MOTION_DIR_VIB_ACC,
  SPRITE_MOTION_DIR_VIB_ANGLE,
  SPRITE_MOTION_DIR_VIB_RANGEX,
  SPRITE_MOTION_DIR_VIB_RANGEY,
  SPRITE_MOTION_SCALE,
  SPRITE_MOTION_SCALEX,
  SPRITE_MOTION_SCALEY,
  SPRITE_MOTION_SCALE_SPEEDX,
  SPRITE_MOTION_SCALE_SPEEDY,
  SPRITE_MOTION_SCALE_ACCX,
  SPRITE_MOTION_SCALE_ACCY,
  SPRITE_MOTION_SCALE_VIB_SPEED,
  SPRITE_MOTION_SCALE_VIB_ACC,
  SPRITE_MOTION_SCALE_VIB_ANGLE,
  SPRITE_MOTION_SCALE_VIB_RANGEX,
  SPRITE_MOTION_SCALE_VIB_RANGEY,
  SPRITE_MOTION_ROTATE_ANGLE,
  SPRITE_MOTION_ROTATE_SPEED,
  SPRITE_MOTION_ROTATE_ACC,
  SPRITE_MOTION_COLOR_A,
  SPRITE_MOTION_COLOR_R,
  SPRITE_MOTION_COLOR_G,
  SPRITE_MOTION_COLOR_B,
  SPRITE_MOTION_COLOR_SPEED_A,
  SPRITE_MOTION_COLOR_SPEED_R,
  SPRITE_MOTION_COLOR_SPEED_G,
  SPRITE_MOTION_COLOR_SPEED_B,
  SPRITE_MOTION_COLOR_ACC_A,
  SPRITE_MOTION_COLOR_ACC_R,
  SPRITE_MOTION_COLOR_ACC_G,
  SPRITE_MOTION_COLOR_ACC_B,
  SPRITE_MOTION_ACTIONS,
};

enum SpriteMotionAction : uint32_t {
  SPRITE_MOTION_ACTION_WAIT = 0,
  SPRITE_MOTION_ACTION_SET,
  SPRITE_MOTION_ACTION_MOVE_TO,
  SPRITE_MOTION_ACTION_MOVE_STEP,
  SPRITE_MOTION_ACTION_ALPHA_TO,
  SPRITE_MOTION_ACTION_REACH_SPRITE,
  SPRITE_MOTION_ACTION_REACH_RECT,
  SPRITE_MOTION_ACTION_EVENT,
  SPRITE_MOTION_ACTION_CHECK,
  SPRITE_MOTION_ACTION_GOTO,
  SPRITE_MOTION_ACTION_DELETE,
};

enum SpriteMotionFlag : uint32_t {
  SPRITE_MOTION_FLAG_DIR_VIBRATION = 0x2,
  SPRITE_MOTION_FLAG_ALPHA = 0x4,
  SPRITE_MOTION_FLAG_COLOR = 0x8,
  SPRITE_MOTION_FLAG_SCALE = 0x10,
  SPRITE_MOTION_FLAG_SCALE_VIBRATION = 0x20,
  SPRITE_MOTION_FLAG_ROTATION = 0x40,
  SPRITE_MOTION_FLAG_PAUSED = 0x100,
};

class SpriteDynamics_Motion : public SpriteDynamics {
 public:
  struct Action {
    uint32_t type = 0;
    // Copies of the list items after the type.
    std::vector<std::unique_ptr<QEN_ScriptValue>> arguments;
    // A missing argument reads as 0.
    float Float(uint32_t i) const;
    uint32_t UInt(uint32_t i) const;
    const QEN_ScriptValue* Value(uint32_t i) const;
  };

  SpriteDynamics_Motion(float x, float y);
  ~SpriteDynamics_Motion() override;
  void Update(Sprite* sprite) override;
  void SetPaused(bool paused) override;
  void Reset() override {}

  void SetProperty(Sprite* sprite, int32_t id, const QEN_ScriptValue& value);
  // False (the result untouched) for ids it does not read.
  bool GetProperty(int32_t id, QEN_ScriptValue& result) const;
  // The actions of a list of lists [type, arguments...].
  void SetActions(const QEN_ScriptList* list);

  uint32_t Flags() const { return flags_; }
  uint32_t ActionCount() const { return static_cast<uint32_t>(actions_.size()); }
  uint32_t CurrentAction() const { return current_; }

 private:
  // The float an id reads and writes; null for ids without one.
  float* FieldPtr(int32_t id);
  void SetDirection(float angle);
  void NextAction();
  // False when the update must return.
  bool RunAction(Sprite* sprite);
  bool StartMove(Sprite* sprite, float tx, float ty);
  bool CallScript(Sprite* sprite, const Action& action, bool* yielded);

  float wait_timer_ = 0;
  uint32_t flags_ = 0;
  float pos_x_, pos_y_;
  float dir_angle_ = 0;
  float speed_x_ = 0, speed_y_ = 0;
  float acc_x_ = 0, acc_y_ = 0;
  float dir_cos_ = 0, dir_sin_ = 0;
  float vib_speed_ = 0, vib_acc_ = 0, vib_angle_ = 0;
  float vib_range_x_ = 0, vib_range_y_ = 0;
  float scale_x_ = 1, scale_y_ = 1;
  float scale_speed_x_ = 0, scale_speed_y_ = 0;
  float scale_acc_x_ = 0, scale_acc_y_ = 0;
  float scale_vib_speed_ = 0, scale_vib_acc_ = 0, scale_vib_angle_ = 0;
  float scale_vib_range_x_ = 0, scale_vib_range_y_ = 0;
  float rotate_speed_ = 0, rotate_acc_ = 0;
  float rotate_angle_ = 0;
  float color_[4] = {0, 0, 0, 0};        // A, R, G, B
  float color_speed_[4] = {0, 0, 0, 0};  // A, R, G, B
  float color_acc_[4] = {0, 0, 0, 0};    // A, R, G, B
  std::vector<Action> actions_;
  uint32_t current_ = 0;
  bool started_ = false;
  float target_x_ = 0, target_y_ = 0;
  // Counts action-list writes, so a step can tell its list was replaced.
  uint32_t generation_ = 0;
  // Cleared by the destructor: a script call can tell it outlived this.
  std::shared_ptr<bool> alive_;
};
