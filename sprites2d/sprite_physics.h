// Sprite physics: the controller that makes a sprite follow a Phy2D body, and
// the ids scripts use to shape, read and drive that body.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "sprites2d/sprite.h"

// Body joints and free sensors made through a sprite are held by scripts.
constexpr uint64_t kSpriteBodyJointTypeMask = (1ull << 1) | (1ull << 3);
constexpr uint64_t kSpriteSensorTypeMask = (1ull << 1) | (1ull << 5);

enum SpritePhysicsProperty : int32_t {
  SPRITE_PHYSICS_TYPE = 0,
  SPRITE_PHYSICS_SHAPE,
  SPRITE_PHYSICS_MASS,
  SPRITE_PHYSICS_DENSITY,
  SPRITE_PHYSICS_POS,
  SPRITE_PHYSICS_POS_X,
  SPRITE_PHYSICS_POS_Y,
  SPRITE_PHYSICS_CENTER,
  SPRITE_PHYSICS_CENTER_X,
  SPRITE_PHYSICS_CENTER_Y,
  SPRITE_PHYSICS_POS_OFFSET,
  SPRITE_PHYSICS_POS_OFFSET_X,
  SPRITE_PHYSICS_POS_OFFSET_Y,
  SPRITE_PHYSICS_VELOCITY,
  SPRITE_PHYSICS_VELOCITY_X,
  SPRITE_PHYSICS_VELOCITY_Y,
  SPRITE_PHYSICS_ANGLE,
  SPRITE_PHYSICS_ANGLE_VELOCITY,
  SPRITE_PHYSICS_RESTITUTION,
  SPRITE_PHYSICS_FRICTION,
  SPRITE_PHYSICS_GRAVITY_SCALE,
  SPRITE_PHYSICS_COLLISION_SPRITES,
  SPRITE_PHYSICS_COLLISION_EDGES,
  SPRITE_PHYSICS_SIDE_COLLISION_FLAGS,
  SPRITE_PHYSICS_SIDE_COLLISION_ENABLED,
  SPRITE_PHYSICS_SIDE_COLLISION_SIZES,
  SPRITE_PHYSICS_SIDE_COLLISION_SPRITES,
  SPRITE_PHYSICS_FIXED_ROTATION,
  SPRITE_PHYSICS_SLEEPING_ALLOWED,
  SPRITE_PHYSICS_LINEAR_DAMPING,
  SPRITE_PHYSICS_ANGULAR_DAMPING,
  SPRITE_PHYSICS_AWAKE,
  SPRITE_PHYSICS_SENSOR_MODE,
  SPRITE_PHYSICS_SCALE,
  SPRITE_PHYSICS_WIDTH,
  SPRITE_PHYSICS_HEIGHT,
  SPRITE_PHYSICS_COLLISION_IMPULSES_ENABLED,
  SPRITE_PHYSICS_COLLISION_IMPULSES,
};

enum SpritePhysicsShape : int32_t {
  SPRITE_PHYSICS_SHAPE_RECT = 1,
  SPRITE_PHYSICS_SHAPE_CIRCLE = 2,
  SPRITE_PHYSICS_SHAPE_POLYGON = 3,
  SPRITE_PHYSICS_SHAPE_EDGE = 4,
  SPRITE_PHYSICS_SHAPE_MULTIPLE = 5,
};

enum SpritePhysicsBodyType : int32_t {
  SPRITE_PHYSICS_BODY_STATIC = 0,
  SPRITE_PHYSICS_BODY_KINEMATIC = 1,
  SPRITE_PHYSICS_BODY_DYNAMIC = 2,
};

class SpriteDynamics_Physics : public SpriteDynamics {
 public:
  explicit SpriteDynamics_Physics(SpriteManager* manager);
  // Takes the body out of its scene.
  ~SpriteDynamics_Physics() override;
  void Update(Sprite* sprite) override;
  void SetPaused(bool paused) override;
  void Reset() override;
  Phy2DBody* PhysicsBody() override { return Body(); }

  // Null once the manager that owns the body's world is gone.
  Phy2DBody* Body() const;
  void SetBody(Phy2DBody* body) { body_ = body; }
  uint32_t ShapeKind() const { return shape_kind_; }
  void SetShapeKind(uint32_t kind) { shape_kind_ = kind; }

 private:
  Phy2DBody* body_ = nullptr;
  // The world lives as long as this manager handle resolves.
  EngineHandle manager_;
  uint32_t shape_kind_ = 0;
};
