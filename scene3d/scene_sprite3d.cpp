// The 3-D sprite's screen measure: behind the eye or past the far plane it is
// out of view; otherwise its size follows the depth and the camera's field
// of view, and a rectangle wholly off the screen is out of view too.
#include "scene3d/scene_sprite3d.h"

#include <cmath>

#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"

void SceneSprite3D::Start() {
  QEN_SceneObj::Start();
  SceneSoundDevice* device = scene_ ? scene_->GetSoundDevice() : nullptr;
  if (sound_ && device) device->Play(sound_);
}

bool SceneSprite3D::UpdateVisibility(const Matrix& view_projection) {
  float w = 0.0f;
  Vec3 p;
  view_projection.TransformPointW(&p, GetPosition(), &w);
  projected_x_ = p.x, projected_y_ = p.y, projected_z_ = p.z, projected_w_ = w;
  const bool in_front = !(p.z < 0.0f) && !(p.z > w);
  SetInView(in_front);
  Render* render = GetRender();
  if (!in_front || !render) return IsInView();
  const float screen_w = static_cast<float>(render->Screen().width),
              screen_h = static_cast<float>(render->Screen().height);
  const QEN_Camera* camera = scene_ ? scene_->GetFrameCamera() : nullptr;
  const float fov = camera ? camera->fov : 0.0f;
  const float k = std::pow(32.0f, 1.0f - std::sin(fov)) * screen_w;
  const float g = 1.0f / w;
  screen_width_ = width_ * g * k;
  screen_height_ = height_ * g * k;
  inverse_w_ = g;
  projected_x_ = screen_w * 0.5f * (g * p.x + 1.0f) - screen_width_ * 0.5f;
  projected_y_ = (1.0f - g * p.y) * screen_h * 0.5f - screen_height_ * 0.5f;
  if (projected_x_ + screen_width_ < 0.0f || projected_x_ > screen_w || projected_y_ + screen_height_ < 0.0f ||
      projected_y_ > screen_h) {
    SetInView(false);
  } else {
    projected_z_ = p.z * g;
  }
  return IsInView();
}
