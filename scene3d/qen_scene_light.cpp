#include "scene3d/qen_scene_light.h"

#include "scene3d/qen_scene.h"

QEN_SceneLight::QEN_SceneLight(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneLightTypeMask); }

QEN_SceneLight::~QEN_SceneLight() {
  if (scene_ && scene_->GetMainLight() == this) {
    main_light_ = 0;
    scene_->ForgetMainLight();
  }
}

void QEN_SceneLight::SetDirection(const Vec3& position, const Vec3& target) {
  Vec3 d(target.x - position.x, target.y - position.y, target.z - position.z);
  d.Normalize();
  light_.direction[0] = d.x, light_.direction[1] = d.y, light_.direction[2] = d.z;
}
