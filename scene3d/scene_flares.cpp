// The lens flares: seven textured squares strung along the line from the main
// light's place on the screen through the screen centre, fading as that line
// turns horizontal.
#include <cmath>

#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/scene.h"

namespace {

// Along the light axis (1 at the light's side, negative past the centre) and
// relative size, flare by flare.
constexpr float kFlarePositions[kLensFlares] = {0.3f, 0.35f, 0.4f, 0.45f, -0.4f, -0.3f, -0.2f};
constexpr float kFlareSizes[kLensFlares] = {1.0f, 0.5f, 0.25f, 1.0f, 0.5f, 0.25f, 0.25f};

}  // namespace

void Scene::DrawLensFlares() {
  QEN_Camera* camera = GetCamera();
  QEN_SceneLight* light = GetMainLight();
  if (!lens_flares_ || !light || !camera || !render_) return;
  Matrix view_projection;
  Matrix::Multiply(&view_projection, camera->GetViewMatrix(), camera->GetProjectionMatrix());
  float w = 1.0f;
  Vec3 clip;
  view_projection.TransformPointW(&clip, light->GetPosition(), &w);
  if (!(w > 0.0f) || !std::isfinite(clip.x) || !std::isfinite(clip.y)) return;  // behind the viewer
  const float half_w = render_->Screen().virtualWidth * 0.5f, half_h = render_->Screen().virtualHeight * 0.5f;
  const float px = half_w + clip.x / w * half_w, py = half_h - clip.y / w * half_h;
  const float dx = half_w - px, dy = half_h - py;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A light at the very centre has no axis: the flares stack on the centre.
  const float ux = length > 0.0f ? dx / length : 0.0f, uy = length > 0.0f ? dy / length : 0.0f;
  const float alpha = std::sin(flare_angle_) * (1.0f - std::fabs(ux)) * 255.0f;
  const uint32_t colour = (static_cast<uint32_t>(std::fmax(0.0f, std::fmin(alpha, 255.0f))) << 24) | 0xFFFFFFu;
  const float unit = render_->Screen().virtualWidth * 256.0f / 800.0f;
  for (int k = 0; k < kLensFlares; ++k) {
    const float side = unit * kFlareSizes[k];
    const float cx = half_w + ux * length * kFlarePositions[k], cy = half_h + uy * length * kFlarePositions[k];
    render_->Draw().Tex(flare_textures_[k], cx - side * 0.5f, cy - side * 0.5f, 0.0f, side, side, colour, 0.0f, 1.0f,
                        0.0f, 0.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f);
  }
}
