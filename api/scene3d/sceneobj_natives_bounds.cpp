// SceneObj methods over what an object covers: its box in model and world
// space, its centre and radii, whether the camera sees it, whether a segment
// hits it, and whether a rectangle or a point of the screen touches it. The
// screen tests take design coordinates and scale them to the back buffer.
#include <cstdint>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/bounding_box.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace bounds {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnFloat;
using native_args::ReturnInt;

Vec3 Scaled(const Vec3& p, const Vec3& scale) { return Vec3(p.x * scale.x, p.y * scale.y, p.z * scale.z); }

Result ReturnCorners(Context* c, const Vec3* corners, const Vec3& scale) {
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  for (int k = 0; k < 8; ++k) {
    const Vec3 p = Scaled(corners[k], scale);
    ScriptList_AddFloat3(p.x, p.y, p.z, ScriptList_AddList(list, c), c);
  }
  return v;
}

Render* RenderOf(QEN_SceneObj* o) { return o->GetScene() ? o->GetScene()->GetRender() : nullptr; }

Result GetCenterPos(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnVec3(c, o ? o->GetCenterPos() : Vec3(0, 0, 0));
}

Result GetBBoxVertices(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return native_args::ReturnEmptyList(c);
  return ReturnCorners(c, o->box_, o->scale_);
}

Result GetWBoxVertices(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return native_args::ReturnEmptyList(c);
  o->UpdateWorldBounds(true);
  return ReturnCorners(c, o->world_box_.corners, Vec3(1, 1, 1));
}

// No check that the minimum lies below the maximum: the corners keep what
// they are given.
Result SetBBox(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  o->SetBBox(native_args::Point(a, 1), native_args::Point(a, 4));
  BoundingBox::FromTransformedCorners(&o->world_box_, o->box_, o->world);
  return nullptr;
}

// Registered for scripts that write the box properties; the box is set
// whole through SetBBox.
Result SetBBoxAxis(Args*, Context*) { return nullptr; }

template <int Axis>
Result GetBBoxAxis(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnFloat(c, 0.0f);
  return ReturnFloat(c, ((&o->box_[7].x)[Axis] - (&o->box_[0].x)[Axis]) * (&o->scale_.x)[Axis]);
}

template <int Corner>
Result GetBCorner(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnVec3(c, o ? Scaled(o->box_[Corner], o->scale_) : Vec3(0, 0, 0));
}

template <float QEN_SceneObj::*Field>
Result SetRadius(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->*Field = Float(a, 1);
  return nullptr;
}

template <float QEN_SceneObj::*Field>
Result GetRadius(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnFloat(c, o ? o->*Field : 0.0f);
}

// The object's own test against the renderer's current view, whatever its
// visible and clipping flags say.
Result CalculateClipping(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  Render* render = o ? RenderOf(o) : nullptr;
  if (!render) return ReturnInt(c, 0);
  return ReturnInt(c, o->UpdateVisibility(render->GetViewProjMatrix()) ? 1 : 0);
}

// The first box entered wins, not the nearest. A miss gives the end point as
// its normal and a zero point.
Result GetRayCollision(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  const Vec3 start = native_args::Point(a, 1), end = native_args::Point(a, 4);
  QEN_Scene* scene = o ? o->GetScene() : nullptr;
  bool hit = false;
  Vec3 point(0, 0, 0), normal = end;
  int32_t dummy_index = -1;
  if (scene) {
    scene->floor_query_mask_ = -1;
    Vec3 out;
    hit = scene->TestSegmentObject(o, start, end, &out, nullptr);
    const SceneHitRecord& kept = scene->hit_;
    if (hit) point = kept.point, normal = kept.normal;
    QEN_Mesh* mesh = kept.object ? kept.object->GetCurrentLodMesh() : nullptr;
    if (mesh && kept.dummy) dummy_index = mesh->GetDummyIndex(kept.dummy);
  }
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  ScriptList_AddInt(hit ? 1 : 0, list, c);
  ScriptList_AddFloat3(point.x, point.y, point.z, list, c);
  ScriptList_AddFloat3(normal.x, normal.y, normal.z, list, c);
  ScriptList_AddInt(dummy_index, list, c);
  return v;
}

// Design coordinates to back-buffer pixels, truncated toward zero.
int32_t ToPixels(int32_t value, float scale) { return static_cast<int32_t>(static_cast<float>(value) * scale); }

Result IntersectWith2DRect(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  Render* render = o ? RenderOf(o) : nullptr;
  SceneNativeHost* host = GetSceneNativeHost();
  if (!render || !host) return ReturnInt(c, 0);
  const int32_t left = ToPixels(Int(a, 1), render->Screen().screenScaleX);
  const int32_t top = ToPixels(Int(a, 2), render->Screen().screenScaleY);
  const int32_t right = ToPixels(Int(a, 3), render->Screen().screenScaleX) - 1 + left;
  const int32_t bottom = ToPixels(Int(a, 4), render->Screen().screenScaleY) - 1 + top;
  const QEN_String dummy = a && a->GetCount() > 5 ? native_args::Text(a, 5) : QEN_String();
  return ReturnInt(c, host->ObjectIntersectsRect(o, left, top, right, bottom, dummy) ? 1 : 0);
}

// A miss leaves both centroids at zero.
Result IntersectWith2DPoint(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  Render* render = o ? RenderOf(o) : nullptr;
  SceneNativeHost* host = GetSceneNativeHost();
  Vec3 world(0, 0, 0), model(0, 0, 0);
  bool hit = false;
  if (render && host) {
    const int32_t x = ToPixels(Int(a, 1), render->Screen().screenScaleX),
                  y = ToPixels(Int(a, 2), render->Screen().screenScaleY);
    hit = host->ObjectPicksPoint(o, x, y, &world, &model);
    if (!hit) world = model = Vec3(0, 0, 0);
  }
  const float values[6] = {world.x, world.y, world.z, model.x, model.y, model.z};
  return native_args::ReturnIntAndFloats(c, hit ? 1 : 0, values, 6);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, L = TYPE_LIST;

const native_args::NativeRow kBoundsMethods[] = {
    {"GetCenterPos", GetCenterPos, 1, 1, L},
    {"GetBBoxVertices", GetBBoxVertices, 1, 1, L},
    {"GetWBoxVertices", GetWBoxVertices, 1, 1, L},
    {"SetBBox", SetBBox, 7, 7, V},
    {"SetBBoxX", SetBBoxAxis, 2, 2, V},
    {"SetBBoxY", SetBBoxAxis, 2, 2, V},
    {"SetBBoxZ", SetBBoxAxis, 2, 2, V},
    {"GetBBoxX", GetBBoxAxis<0>, 1, 1, F},
    {"GetBBoxY", GetBBoxAxis<1>, 1, 1, F},
    {"GetBBoxZ", GetBBoxAxis<2>, 1, 1, F},
    {"GetBMin", GetBCorner<0>, 1, 1, L},
    {"GetBMax", GetBCorner<7>, 1, 1, L},
    {"SetColRadius", SetRadius<&QEN_SceneObj::col_radius_>, 2, 2, V},
    {"GetColRadius", GetRadius<&QEN_SceneObj::col_radius_>, 1, 1, F},
    {"SetMoveRadius", SetRadius<&QEN_SceneObj::move_radius_>, 2, 2, V},
    {"GetMoveRadius", GetRadius<&QEN_SceneObj::move_radius_>, 1, 1, F},
    {"CalculateClipping", CalculateClipping, 1, 1, I},
    {"GetRayCollision", GetRayCollision, 7, 7, L},
    {"IntersectWith2DRect", IntersectWith2DRect, 5, 6, I},
    {"IntersectWith2DPoint", IntersectWith2DPoint, 3, 3, L},
};
static_assert(sizeof(kBoundsMethods) / sizeof(kBoundsMethods[0]) == 20);

}  // namespace
}  // namespace bounds

std::span<const native_args::NativeRow> BoundsMethods() { return bounds::kBoundsMethods; }

}  // namespace sceneobj
