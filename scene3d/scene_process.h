// SceneProcess: an invisible object that only runs a script. While its
// suspended counter is above 0 its move does nothing.
#pragma once
#include "scene3d/qen_scene_obj.h"

// Its bit lies above the 32 bits of the older kinds.
constexpr uint64_t kSceneProcessTypeMask = kSceneObjTypeMask | 0x100000000ull;

class SceneProcess : public QEN_SceneObj {
 public:
  explicit SceneProcess(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneProcessTypeMask); }

  void Move() override {
    if (suspended_ <= 0) script_.Move();
  }
};
