// Scene natives that ask the scene about space: floor heights, segment, ray
// and sphere hits, the world ray behind a screen point and the scene's
// bounds. Each answers a list whose first item says whether anything was
// found; the details follow only then.
#include <cfloat>
#include <cmath>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_native_rows.h"
#include "api/scene3d/scene_native_support.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "script/runtime/script_list_helpers.h"

using namespace scene_natives;
using native_args::Float;
using native_args::Point;

namespace {

constexpr float kScreenRayLength = 100000.0f;

void AddVec3(const Vec3& v, QEN_ScriptList* list, Context* c) {
  ScriptList_AddFloat(v.x, list, c);
  ScriptList_AddFloat(v.y, list, c);
  ScriptList_AddFloat(v.z, list, c);
}

Result Miss(Context* c, bool as_bool) {
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  if (as_bool)
    ScriptList_AddBool(false, list, c);
  else
    ScriptList_AddInt(0, list, c);
  return r;
}

// The dummy's place in the hit object's current mesh, or -1.
int32_t PartIndex(const SceneHitRecord& hit) {
  if (!hit.object || !hit.dummy) return -1;
  QEN_Mesh* mesh = hit.object->GetCurrentLodMesh();
  return mesh ? mesh->GetDummyIndex(hit.dummy) : -1;
}

void AddObjectWithContext(QEN_SceneObj* object, QEN_ScriptList* list, Context* c) {
  if (object)
    ScriptList_AddPointer(object->ScriptService().GetScriptContext(), object->GetHandle(), list, c);
  else
    ScriptList_AddPointer(nullptr, 0, list, c);
}

// Hit layouts C and D: found, point, object, normal, part index.
Result HitList(Context* c, bool found, bool int_flags, const Vec3& point, const SceneHitRecord& hit) {
  if (!found) return Miss(c, !int_flags);
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  if (int_flags)
    ScriptList_AddInt(1, list, c);
  else
    ScriptList_AddBool(true, list, c);
  AddVec3(point, list, c);
  if (int_flags && !hit.object)
    ScriptList_AddInt(0, list, c);
  else
    AddObjectWithContext(hit.object, list, c);
  AddVec3(hit.normal, list, c);
  ScriptList_AddInt(PartIndex(hit), list, c);
  return r;
}

// Which hit of a vertical segment a floor native keeps.
enum class Pick { kLowest, kHighest, kNearest };

// Walks the hits from the last to the first; an equal value replaces the
// best, so among equals the earliest hit wins.
Result SegmentFloor(Args* a, Context* c, Pick pick) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Miss(c, false);
  const float x = Float(a, 1), y = Float(a, 2);
  const int first_z = pick == Pick::kNearest ? 4 : 3;
  const float reference = Float(a, 3);
  s->floor_query_mask_ = static_cast<int32_t>(native_args::UInt(a, first_z + 2));
  std::vector<SceneHitRecord> hits;
  s->GetSegmentHits(Vec3(x, y, Float(a, first_z)), Vec3(x, y, Float(a, first_z + 1)), true, true, &hits);
  if (hits.empty()) return Miss(c, false);
  float best = pick == Pick::kHighest ? -FLT_MAX : FLT_MAX;
  const SceneHitRecord* chosen = nullptr;
  for (size_t i = hits.size(); i-- > 0;) {
    const SceneHitRecord& h = hits[i];
    float value = h.point.z;
    if (pick == Pick::kNearest) value = Distance(h.point, Vec3(x, y, reference));
    const bool better = pick == Pick::kHighest ? value >= best : value <= best;
    if (!better) continue;
    best = value;
    chosen = &h;
    s->hit_.point = h.point;
    s->hit_.normal = h.normal;
    s->hit_.floor_id = h.floor_id;
    s->hit_.object = h.object;
  }
  if (!chosen) return Miss(c, false);  // every value was NaN
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  ScriptList_AddInt(1, list, c);
  ScriptList_AddFloat(chosen->point.z, list, c);
  AddVec3(chosen->normal, list, c);
  ScriptList_AddInt(chosen->floor_id, list, c);
  ScriptList_AddPointer(nullptr, chosen->object ? chosen->object->GetHandle() : 0, list, c);
  return r;
}

// The renderer takes the scene's camera (none when it has none) and the
// game turns the script's point into a world ray; false without a camera.
bool ScreenRay(Scene* s, float sx, float sy, Vec3* origin, Vec3* direction) {
  *origin = Vec3(0, 0, 0);
  *direction = Vec3(0, 0, 0);
  Render* render = s->GetRender();
  QEN_Camera* camera = s->GetCamera();
  if (render) render->SetCamera(camera ? camera->View() : nullptr);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!render || !camera || !host) return false;
  if (host->GetRayFromScreen(sx * render->Screen().scale2DX, sy * render->Screen().scale2DY, origin, direction))
    return true;
  *origin = Vec3(0, 0, 0);
  *direction = Vec3(0, 0, 0);
  return false;
}

}  // namespace

Result Scene_GetFloorZ(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Miss(c, true);
  const float h = FloatOr(a, 4, s->floor_heps_);
  Vec3 point, normal;
  if (!s->GetFloorZ(Point(a, 1), h, &point, &normal, true, BoolOr(a, 5, true), false)) return Miss(c, true);
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  ScriptList_AddBool(true, list, c);
  ScriptList_AddFloat(point.z, list, c);
  AddVec3(normal, list, c);
  ScriptList_AddInt(s->TopMaster()->hit_.floor_id, list, c);
  return r;
}

Result Scene_GetLowerFloorZ(Args* a, Context* c) { return SegmentFloor(a, c, Pick::kLowest); }
Result Scene_GetUpperFloorZ(Args* a, Context* c) { return SegmentFloor(a, c, Pick::kHighest); }
Result Scene_GetNearFloorZ(Args* a, Context* c) { return SegmentFloor(a, c, Pick::kNearest); }

Result Scene_GetRayCollision(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Miss(c, true);
  const Vec3 start = Point(a, 1), end = Point(a, 4);
  const int32_t mask = Given(a, 7) ? static_cast<int32_t>(native_args::UInt(a, 7)) : -1;
  s->floor_query_mask_ = mask;
  Vec3 point;
  if (mask != 0 && s->SegmentQuery(start, end, &point, BoolOr(a, 8, true), BoolOr(a, 9, true), BoolOr(a, 10, true)))
    return HitList(c, true, false, point, s->hit_);
  Vec3 normal;
  const bool found = s->GetRayCollision(start, end, &point, &normal);
  return HitList(c, found, false, point, s->TopMaster()->hit_);
}

Result Scene_GetSphereCollision(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Miss(c, true);
  s->floor_query_mask_ = static_cast<int32_t>(native_args::UInt(a, 5));
  Vec3 point;
  const bool found =
      s->SphereQuery(Point(a, 1), Float(a, 4), &point, Bool(a, 6), BoolOr(a, 7, true), BoolOr(a, 8, true));
  return HitList(c, found, false, point, s->hit_);
}

Result Scene_GetFloorCollision(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Miss(c, false);
  s->floor_query_mask_ = -1;
  Vec3 point, normal;
  const bool found = s->GetRayCollision(Point(a, 1), Point(a, 4), &point, &normal);
  return HitList(c, found, true, point, s->TopMaster()->hit_);
}

Result Scene_GetPosFromScreen(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  Vec3 origin, direction, point, normal;
  if (!s || !ScreenRay(s, Float(a, 1), Float(a, 2), &origin, &direction)) return Miss(c, false);
  const Vec3 end(origin.x + direction.x * kScreenRayLength, origin.y + direction.y * kScreenRayLength,
                 origin.z + direction.z * kScreenRayLength);
  if (!s->GetRayCollision(origin, end, &point, &normal)) return Miss(c, false);
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  ScriptList_AddInt(1, list, c);
  AddVec3(point, list, c);
  AddVec3(normal, list, c);
  ScriptList_AddInt(s->TopMaster()->hit_.floor_id, list, c);
  return r;
}

// Always six floats; zeros without a camera.
Result Scene_GetRayFromScreen(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  Vec3 origin, direction;
  if (s) ScreenRay(s, Float(a, 1), Float(a, 2), &origin, &direction);
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  AddVec3(origin, list, c);
  AddVec3(direction, list, c);
  return r;
}

Result Scene_GetBMin(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnVec3(c, s ? s->GetBMin() : Vec3(0, 0, 0));
}

Result Scene_GetBMax(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnVec3(c, s ? s->GetBMax() : Vec3(0, 0, 0));
}

Result Scene_SetBMin(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->SetBMin(Point(a, 1));
  return nullptr;
}

Result Scene_SetBMax(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->SetBMax(Point(a, 1));
  return nullptr;
}
