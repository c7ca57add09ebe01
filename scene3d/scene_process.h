// SceneProcess: an invisible scene object that only runs a script.
#pragma once
#include <cstdint>

#include "scene3d/qen_scene_obj.h"

constexpr uint64_t kSceneProcessTypeMask = kSceneObjTypeMask | 0x100000000ull;

class SceneProcess : public QEN_SceneObj {
 public:
  explicit SceneProcess(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneProcessTypeMask); }
};
