// The scene's debug overlay, chosen by the debug flag bits: sub-scene bounds,
// floor faces, collision cells around the focus object, the main light, and
// per object its box, world sphere and dummies.
#include <cmath>

#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"

namespace {

constexpr uint32_t kDebugGreen = 0xFF00FF00u, kDebugRed = 0xFFFF0000u, kDebugYellow = 0xFFFFFF00u;
constexpr uint32_t kDebugMagenta = 0xFFFF00FFu, kDebugGrey = 0xFF9B9B9Bu, kDebugBlue = 0xFF0000FFu;
constexpr uint32_t kDebugFreeCell = 0x32FFFFFFu;
constexpr int32_t kDebugObjectMask = 575;  // every object class, debug drawing only

Matrix DebugTranslation(float x, float y, float z) {
  Matrix m;
  Matrix::SetTranslationXYZ(x, y, z, &m);
  return m;
}

Matrix DebugProduct(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

void DebugBox(Render* render, const Vec3& min, const Vec3& max, uint32_t colour) {
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  render->Draw().Box3D(lo, hi, colour);
}

}  // namespace

void QEN_Scene::DrawFloorFaces(const FloorFaceList& faces) {
  if (!render_) return;
  render_->SetWorldMatrix(Matrix::Identity(), true);
  for (const FloorFace& face : faces.faces) {
    if (!face.p0 || !face.p1 || !face.p2) continue;
    // Lifted off the floor so the lines are not hidden in it.
    const Vec3 lift(face.normal.x * 2.0f, face.normal.y * 2.0f, face.normal.z * 2.0f);
    const float a[3] = {face.p0->x + lift.x, face.p0->y + lift.y, face.p0->z + lift.z};
    const float b[3] = {face.p1->x + lift.x, face.p1->y + lift.y, face.p1->z + lift.z};
    const float c[3] = {face.p2->x + lift.x, face.p2->y + lift.y, face.p2->z + lift.z};
    render_->Draw().Line3D(a, b, kDebugGreen);
    render_->Draw().Line3D(b, c, kDebugGreen);
    render_->Draw().Line3D(a, c, kDebugGreen);
  }
}

void QEN_Scene::DrawDebugOverlay() {
  if (!render_) return;
  const int32_t flags = TopMaster()->debug_flags_;
  if ((flags & SCENE_DEBUG_FLAG_SUBSCENE) && GetMaster()) {
    render_->SetWorldMatrix(DebugTranslation(global_position_.x, global_position_.y, global_position_.z), true);
    const uint32_t colour = GetState() == SCENE_STATE_READY ? kDebugGreen : kDebugRed;
    const float r = bounding_radius_;
    DebugBox(render_, Vec3(-25, -25, -25), Vec3(25, 25, 25), colour);
    DebugBox(render_, Vec3(-r, -r, -500), Vec3(r, r, 500), colour);
  }
  if (flags & SCENE_DEBUG_FLAG_FLOOR) DrawFloorFaces(floor_face_list_);
  if ((flags & SCENE_DEBUG_FLAG_CELLS) && focus_object_ && cell_size_.x > 0.0f && cell_size_.y > 0.0f) {
    const Vec3 at(focus_object_->world.m[3][0], focus_object_->world.m[3][1], focus_object_->world.m[3][2]);
    int32_t column, row;
    GetCellIndex(at, &column, &row);
    const int32_t reach_x = SceneTruncToCell(2000.0f / cell_size_.x) / 2;
    const int32_t reach_y = SceneTruncToCell(2000.0f / cell_size_.y) / 2;
    const Vec3 origin = GridOrigin();
    const Vec3 half(cell_size_.x * 0.5f, cell_size_.y * 0.5f, cell_size_.z * 0.5f);
    for (int64_t r = int64_t{row} - reach_y; r <= int64_t{row} + reach_y; ++r) {
      if (r < 0 || r >= cell_rows_) continue;
      for (int64_t c = int64_t{column} - reach_x; c <= int64_t{column} + reach_x; ++c) {
        if (c < 0 || c >= cell_columns_) continue;
        render_->SetWorldMatrix(DebugTranslation(static_cast<float>(c) * cell_size_.x + origin.x + half.x,
                                                 static_cast<float>(r) * cell_size_.y + origin.y + half.y,
                                                 half.z + focus_object_->GetPosition().z),
                                true);
        const bool blocked = GetCellCollision(static_cast<int32_t>(c), static_cast<int32_t>(r));
        DebugBox(render_, Vec3(-half.x, -half.y, -half.z), half, blocked ? kDebugYellow : kDebugFreeCell);
      }
    }
  }
  if ((flags & SCENE_DEBUG_FLAG_MAINLIGHT) && main_light_) {
    render_->SetWorldMatrix(Matrix::Identity(), true);
    const Vec3 p = main_light_->GetPosition();
    render_->Draw().Ellipsoid(p.x, p.y, p.z, 100, 100, 100, kDebugYellow, 16);
    constexpr float kQuarter = 0.7853982f;
    for (int i = -2; i <= 2; ++i) {
      const float e = kQuarter * static_cast<float>(i);
      for (int j = 0; j <= 8; ++j) {
        const float a = kQuarter * static_cast<float>(j);
        const float r = RandomFloat(100.0f, 200.0f);
        const float from[3] = {p.x, p.y, p.z};
        const float to[3] = {p.x + r * std::sin(e) * std::cos(a), p.y + r * std::sin(e) * std::sin(a),
                             p.z + r * std::cos(a)};
        render_->Draw().Line3D(from, to, kDebugYellow);
      }
    }
  }
  pass_mask_ = kDebugObjectMask;
  for (int32_t i = 0; i < layer_count_ && i < kSceneDrawLayers; ++i) {
    pass_layer_ = i;
    DrawLayer();
  }
}

void QEN_Scene::DrawDebugObject(QEN_SceneObj* object) {
  if (!render_ || !object) return;
  const int32_t flags = TopMaster()->debug_flags_;
  if (flags & SCENE_DEBUG_FLAG_BBOX) {
    render_->SetWorldMatrix(object->world, true);
    DebugBox(render_, object->box_[0], object->box_[7], kDebugBlue);
  }
  if (flags & SCENE_DEBUG_FLAG_WBOX) {
    render_->SetWorldMatrix(Matrix::Identity(), true);
    const Vec3& c = object->world_box_.centre;
    const float r = object->world_box_.radius;
    render_->Draw().Ellipsoid(c.x, c.y, c.z, r, r, r, kDebugMagenta, 10);
  }
  if (flags & SCENE_DEBUG_FLAG_DUMMIES) {
    const uint32_t solid = object->GetCollide() ? kDebugYellow : kDebugGrey;
    auto dummy_box = [&](const QEN_MeshDummy* dummy, const Matrix& m) {
      render_->SetWorldMatrix(m, true);
      DebugBox(render_, dummy->corners[0], dummy->corners[7], dummy->collision == 0 ? kDebugMagenta : solid);
    };
    CriticalSectionLock guard(object->lod_lock_);
    QEN_Mesh* mesh = object->lods_ && object->current_lod_ < object->lod_count_ ? object->lods_[object->current_lod_].mesh
                                                                               : nullptr;
    if (mesh) {
      for (const QEN_MeshDummy* dummy : mesh->dummies) dummy_box(dummy, DebugProduct(dummy->matrix, object->world));
      if (object->kin_manager_ && object->bone_matrices_) {
        for (size_t bone = 0; bone < mesh->boneDummies.size() && bone < object->bone_count_; ++bone) {
          const Matrix bone_world = DebugProduct(object->bone_matrices_[bone], object->world);
          for (const QEN_MeshDummy* dummy : mesh->boneDummies[bone])
            dummy_box(dummy, DebugProduct(dummy->matrix, bone_world));
        }
      }
    } else {
      render_->SetWorldMatrix(object->world, true);
      DebugBox(render_, object->box_[0], object->box_[7], solid);
    }
  }
  CriticalSectionLock guard(object->children_lock_);
  for (QEN_Actor* actor : object->children_)
    if (auto* child = dynamic_cast<QEN_SceneObj*>(actor)) DrawDebugObject(child);
}
