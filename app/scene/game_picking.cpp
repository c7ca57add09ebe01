// Screen picking of scene objects through the scene camera's view and
// projection: whether an object's projected box (or a dummy's) meets a screen
// rectangle, and whether its mesh lies under a screen point, first through the
// twelve triangles of its box, then face by face. Children are tried after
// their parent. The renderer keeps the matrices the test set.
#include <algorithm>

#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"
#include "foundation/maths/geometry.h"
#include "foundation/maths/shapes_2d.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"

namespace {

// The box's faces as corner triples, outward wound.
constexpr int kBoxTriangles[12][3] = {{4, 0, 1}, {1, 5, 4}, {3, 2, 6}, {6, 7, 3}, {0, 4, 6}, {6, 2, 0},
                                      {7, 5, 1}, {1, 3, 7}, {5, 7, 6}, {6, 4, 5}, {2, 3, 1}, {1, 0, 2}};

uint32_t OutCode(const Vec3& v, float w) {
  return (v.x < -w ? 1u : 0u) | (v.x > w ? 2u : 0u) | (v.y < -w ? 4u : 0u) | (v.y > w ? 8u : 0u) |
         (v.z < 0 ? 16u : 0u) | (v.z > w ? 32u : 0u);
}

// The renderer set to the scene camera with the given world matrix; null
// when the object has no scene, renderer or camera to look through.
Render* LookThroughCamera(QEN_SceneObj* object, const Matrix& world) {
  QEN_Scene* scene = object->GetScene();
  Render* render = scene ? scene->GetRender() : nullptr;
  QEN_Camera* camera = scene ? scene->GetFrameCamera() : nullptr;
  if (!render || !camera) return nullptr;
  render->SetWorldMatrix(world, true);
  render->SetViewMatrix(camera->GetViewMatrix(), true);
  render->SetProjectionMatrix(camera->GetProjectionMatrix(), true, camera->orthographic != 0);
  return render;
}

}  // namespace

bool GameSceneObjects::SceneObjIntersects2DRect(QEN_SceneObj* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                const QEN_String& dummy) {
  if (!object) return false;
  if (x1 == x2 && y1 == y2 && object->GetCurrentLodMesh()) return SceneObjPicksPoint(object, x1, y1, nullptr, nullptr);
  Render* render = LookThroughCamera(object, Matrix::Identity());
  if (!render) return false;
  object->UpdateWorldBounds(false);
  const Vec3* corners = object->world_box_.corners;
  QEN_Mesh* mesh = object->GetCurrentLodMesh();
  if (!dummy.IsEmpty() && mesh) {
    const int32_t index = mesh->FindDummy(dummy.CStr());
    if (index >= 0 && static_cast<size_t>(index) < object->dummy_boxes_.size())
      corners = object->dummy_boxes_[static_cast<size_t>(index)].corners;
  }
  float min_x = 3.4028235e38f, min_y = 3.4028235e38f, max_x = -3.4028235e38f, max_y = -3.4028235e38f;
  for (int k = 0; k < 8; ++k) {
    Vec3 s;
    render->ProjectToScreen(&s, corners[k], nullptr);
    min_x = std::min(min_x, s.x), min_y = std::min(min_y, s.y);
    max_x = std::max(max_x, s.x), max_y = std::max(max_y, s.y);
  }
  if (IntersectRectCorners(Vec2(min_x, min_y), Vec2(max_x, max_y), Vec2(std::min(x1, x2), std::min(y1, y2)),
                           Vec2(std::max(x1, x2), std::max(y1, y2))))
    return true;
  for (QEN_SceneObj* child : ChildObjectsOf(object))
    if (SceneObjIntersects2DRect(child, x1, y1, x2, y2, dummy)) return true;
  return false;
}

bool GameSceneObjects::SceneObjPicksPoint(QEN_SceneObj* object, int32_t x, int32_t y, Vec3* world_centre,
                                          Vec3* model_centre) {
  QEN_Mesh* mesh = object ? object->GetCurrentLodMesh() : nullptr;
  if (!mesh) return false;
  Render* render = LookThroughCamera(object, object->world);
  if (!render) return false;
  Vec3 screen[8];
  for (int k = 0; k < 8; ++k) {
    render->ProjectToScreen(&screen[k], object->box_[k], nullptr);
    screen[k].z = 1.0f;
  }
  const Matrix wvp = render->GetWorldViewProjMatrix();
  const Vec3 point(static_cast<float>(x), static_cast<float>(y), 1.0f);
  for (const auto& t : kBoxTriangles) {
    uint32_t shared = ~0u;
    for (int corner : t) {
      Vec3 clip;
      float w = 0.0f;
      wvp.TransformPointW(&clip, object->box_[corner], &w);
      shared &= OutCode(clip, w);
    }
    if (shared) continue;
    if (!IsPointInTriangle(point, screen[t[0]], screen[t[1]], screen[t[2]])) continue;
    // The face walk answers the same for every box triangle: ask it once.
    if (mesh->PickFace(point, world_centre, model_centre)) return true;
    break;
  }
  for (QEN_SceneObj* child : ChildObjectsOf(object))
    if (SceneObjPicksPoint(child, x, y, world_centre, model_centre)) return true;
  return false;
}

bool GameSceneNativeHost::ObjectIntersectsRect(QEN_SceneObj* object, int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, const QEN_String& dummy) {
  return objects_->SceneObjIntersects2DRect(object, left, top, right, bottom, dummy);
}

bool GameSceneNativeHost::ObjectPicksPoint(QEN_SceneObj* object, int32_t x, int32_t y, Vec3* world_centre,
                                           Vec3* model_centre) {
  return objects_->SceneObjPicksPoint(object, x, y, world_centre, model_centre);
}
