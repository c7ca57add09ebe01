// SceneSprite3D: a textured quad placed in the world. Its visibility step
// measures it on the screen every frame (corner, size and depth in pixels)
// for whatever draws or picks it; its own draw does nothing.
#pragma once
#include <cstdint>

#include "scene3d/qen_scene_obj.h"

class QEN_Texture;

// A sprite is a scene object with its own bit.
constexpr uint64_t kSceneSprite3DTypeMask = kSceneObjTypeMask | 0x20000000;

class SceneSprite3D : public QEN_SceneObj {
 public:
  explicit SceneSprite3D(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneSprite3DTypeMask); }

  // The script's move only: no kinematics, no dynamic-entry update.
  void Move() override { script_.Move(); }
  void Draw() override {}
  bool UpdateVisibility(const Matrix& view_projection) override;
  // The script's Start, then the sprite's positional sound, when it has one.
  void Start() override;

  QEN_Texture* texture_ = nullptr;  // the game's, not released here
  float width_ = 0.0f, height_ = 0.0f, angle_ = 0.0f;
  uint32_t colour_ = 0xFFFFFFFF;
  QEN_Sound* sound_ = nullptr;  // loaded through the object, which releases it
  float projected_x_ = 0.0f, projected_y_ = 0.0f, projected_z_ = 0.0f, projected_w_ = 0.0f;
  float screen_width_ = 0.0f, screen_height_ = 0.0f;
  float inverse_w_ = 0.0f;
};
