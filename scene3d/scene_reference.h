// SceneReference: a scene object that shows another actor's meshes.
#pragma once
#include <cstdint>

#include "scene3d/qen_scene_obj.h"

constexpr uint64_t kSceneReferenceTypeMask = kSceneObjTypeMask | 0x80000000ull;

class SceneReference : public QEN_SceneObj {
 public:
  explicit SceneReference(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneReferenceTypeMask); }
};
