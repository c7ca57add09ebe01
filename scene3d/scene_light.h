// SceneLight: the application's light. Unlike a bare scene light its move
// runs its script, and nothing else (no kinematics, no scene update).
#pragma once
#include "scene3d/qen_scene_light.h"

class SceneLight : public QEN_SceneLight {
 public:
  explicit SceneLight(QEN_Scene* scene) : QEN_SceneLight(scene) {}

  void Move() override { script_.Move(); }
};
