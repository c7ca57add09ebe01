// The water object: its move steps the surface, its draw queues the surface
// after setting its world matrix, and its visibility tests the box corners
// against the clip planes.
#include "scene3d/scene_water.h"

#include <cmath>

#include "render/render.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"

namespace {

// The cell coordinate of a fraction of the extent, wrapped into the grid.
uint32_t WaterCellOf(float offset, float extent, uint32_t side) {
  const double fraction = static_cast<double>(offset) / static_cast<double>(extent);
  if (!std::isfinite(fraction)) return 0;
  double cell = std::fmod(std::floor(fraction * side), static_cast<double>(side));
  if (cell < 0) cell += side;
  return static_cast<uint32_t>(cell) & (side - 1);
}

}  // namespace

void SceneWater::Move() {
  QEN_SceneObj::Move();
  if (!surface_) return;
  const Vec3 position = GetPosition();
  Vec3 towards(0, 0, 0);
  const QEN_SceneLight* light = scene_ ? scene_->GetMainLight() : nullptr;
  const Vec3 target = light ? light->GetPosition() : Vec3(0, 0, 0);
  towards = Vec3(target.x - position.x, target.y - position.y, target.z - position.z);
  const float length = std::sqrt(towards.x * towards.x + towards.y * towards.y + towards.z * towards.z);
  if (length > 0.0f) towards = Vec3(towards.x / length, towards.y / length, towards.z / length);
  surface_->Update(position, towards);
}

void SceneWater::Draw() {
  Render* render = GetRender();
  if (render && surface_) {
    render->SetWorldMatrix(world, true);
    render->Draw().Water(surface_.get(), priority_);
  }
  QEN_Actor::Draw();
}

bool SceneWater::UpdateVisibility(const Matrix& view_projection) {
  Matrix m;
  Matrix::Multiply(&m, world, view_projection);
  uint32_t all = 0x3f;
  for (const Vec3& corner : box_) {
    float w = 1.0f;
    Vec3 p;
    m.TransformPointW(&p, corner, &w);
    uint32_t code = 0;
    if (p.x < -w) code |= 1;
    if (p.x > w) code |= 2;
    if (p.y < -w) code |= 4;
    if (p.y > w) code |= 8;
    if (p.z < 0.0f) code |= 16;
    if (p.z > w) code |= 32;
    all &= code;
  }
  SetInView(all == 0);
  return IsInView();
}

void SceneWater::PointToCell(const Vec3& point, uint32_t* x, uint32_t* y) const {
  *x = *y = 0;
  if (!surface_ || surface_->side_ == 0) return;
  Matrix inverse = Matrix::Identity();
  if (!MatrixInverse(&inverse, nullptr, world)) return;
  Vec3 p;
  inverse.TransformPoint(&p, point);
  *x = WaterCellOf(p.x - box_[0].x, box_[7].x - box_[0].x, surface_->side_);
  *y = WaterCellOf(p.y - box_[0].y, box_[7].y - box_[0].y, surface_->side_);
}

bool SceneWater::DoDrop(const Vec3& point, float strength) {
  if (!surface_) return false;
  uint32_t x = 0, y = 0;
  PointToCell(point, &x, &y);
  surface_->DoDrop(x, y, strength);
  return true;
}

float SceneWater::GetHeight(const Vec3& point) const {
  if (!surface_) return 0.0f;
  uint32_t x = 0, y = 0;
  PointToCell(point, &x, &y);
  return surface_->GetHeight(x, y);
}
