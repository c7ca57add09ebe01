// The Poly2D natives. Scripts own the outlines and cursors they make; every
// handle resolves through the engine handle table, the null handle answers
// the neutral result silently and any other stale or foreign one is reported.
#include "api/sprites2d/poly2d_natives.h"

#include "api/core/native_args.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/poly2d.h"

using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::Value;

namespace poly2d_natives {

namespace {

bool GivenArg(QEN_Array* a, int32_t i) { return a && i >= 0 && static_cast<uint32_t>(i) < a->GetCount(); }

// The outline of argument i: null for the null handle, and after a report for
// a handle that is no outline a script holds (a piece belongs to its parent).
Poly2D* OutlineAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  const EngineHandle h = Handle(a, i);
  if (!h) return nullptr;
  auto* p = static_cast<Poly2D*>(HandleLookup(h, kPoly2DTypeMask));
  if (!p || !p->script_owned) {
    ReportScriptError(c, "Poly2D is Bad Pointer");
    return nullptr;
  }
  return p;
}

Poly2DStep* CursorAt(QEN_Array* a, int32_t i, QEN_ScriptContext* c) {
  return native_args::NullableObject<Poly2DStep>(a, i, c, kPoly2DStepTypeMask, "Poly2DStep");
}

// Four floats as a plain list.
QEN_ScriptValue* ReturnFour(QEN_ScriptContext* c, const Vec2& a, const Vec2& b) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(a.x, a.y, b.x, b.y, v, c);
  return v;
}

QEN_ScriptValue* ReturnNew(QEN_ScriptContext* c, std::unique_ptr<Poly2D> p) {
  if (!p) return native_args::ReturnHandle(c, 0);
  p->script_owned = true;
  return native_args::ReturnHandle(c, p.release()->Handle());
}

}  // namespace

QEN_ScriptValue* Poly2D_New(QEN_Array* a, QEN_ScriptContext* c) {
  auto p = std::make_unique<Poly2D>();
  QEN_ScriptValue* description = Value(a, 0);
  p->Build(description ? description->GetList() : nullptr, GivenArg(a, 1) ? Int(a, 1) : POLY2D_MODE_VERTEX);
  return ReturnNew(c, std::move(p));
}

QEN_ScriptValue* Poly2D_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  delete OutlineAt(a, 0, c);
  return nullptr;
}

QEN_ScriptValue* Poly2D_IsPointInside(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  return native_args::ReturnBool(c, p && p->IsPointInside(Vec2(Float(a, 1), Float(a, 2))));
}

QEN_ScriptValue* Poly2D_SetPos(QEN_Array* a, QEN_ScriptContext* c) {
  if (Poly2D* p = OutlineAt(a, 0, c)) p->SetPos(Float(a, 1), Float(a, 2));
  return nullptr;
}

QEN_ScriptValue* Poly2D_GetPos(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  if (!p) return NewScriptValueFor(c);
  return native_args::ReturnVec2(c, p->Position());
}

QEN_ScriptValue* Poly2D_IntersectLineWithPoints(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  Vec2 at;
  const bool hit = p && p->IntersectLine(Vec2(Float(a, 1), Float(a, 2)), Vec2(Float(a, 3), Float(a, 4)), &at);
  const float xy[2] = {hit ? at.x : 0.0f, hit ? at.y : 0.0f};
  return native_args::ReturnIntAndFloats(c, hit ? 1 : 0, xy, 2);
}

QEN_ScriptValue* Poly2D_FindNearestPoint(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  Vec2 at, normal;
  const bool found = p && p->FindNearestPoint(Vec2(Float(a, 1), Float(a, 2)), &at, &normal);
  if (!found) at = normal = Vec2();
  const float values[4] = {at.x, at.y, normal.x, normal.y};
  return native_args::ReturnIntAndFloats(c, found ? 1 : 0, values, 4);
}

QEN_ScriptValue* Poly2D_Draw(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  Render* render = Render::Current();
  if (!p || !render) return nullptr;
  const uint32_t colour = static_cast<uint32_t>(Int(a, 6));
  if (Int(a, 1) != 0)
    p->DrawTriangles(render, Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5), colour);
  else
    p->Draw(render, Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5), colour);
  return nullptr;
}

QEN_ScriptValue* Poly2D_StartStep(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  Poly2DStep* cursor = nullptr;
  if (p) cursor = GivenArg(a, 2) ? p->StartStepAt(Vec2(Float(a, 1), Float(a, 2))) : p->StartStep();
  return native_args::ReturnHandle(c, cursor ? cursor->Handle() : 0);
}

QEN_ScriptValue* Poly2D_NextStep(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2DStep* cursor = CursorAt(a, 0, c);
  if (!cursor) return native_args::ReturnIntAndFloats(c, 0, nullptr, 0);
  const bool loop = GivenArg(a, 2) && Value(a, 2)->GetBool();
  const int32_t status = Poly2D::NextStep(cursor, Float(a, 1), loop);
  const float values[4] = {cursor->point.x, cursor->point.y, cursor->normal.x, cursor->normal.y};
  return native_args::ReturnIntAndFloats(c, status, values, 4);
}

QEN_ScriptValue* Poly2D_EndStep(QEN_Array* a, QEN_ScriptContext* c) {
  if (!OutlineAt(a, 0, c)) return nullptr;
  delete CursorAt(a, 1, c);
  return nullptr;
}

QEN_ScriptValue* Poly2D_GetNumPoints(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  return native_args::ReturnInt(c, p ? static_cast<int32_t>(p->GetNumPoints()) : 0);
}

QEN_ScriptValue* Poly2D_GetPoint(QEN_Array* a, QEN_ScriptContext* c) {
  // A report may end the calling run and free its arguments: read them first.
  const int32_t i = Int(a, 1);
  Poly2D* p = OutlineAt(a, 0, c);
  return native_args::ReturnVec2(c, p && i >= 0 ? p->GetPoint(static_cast<uint32_t>(i)) : Vec2());
}

QEN_ScriptValue* Poly2D_GetBBox(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  Vec2 lo, hi;
  if (p) p->GetBBox(&lo, &hi);
  return ReturnFour(c, lo, hi);
}

QEN_ScriptValue* Poly2D_FindNearestPolyPoints(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* first = OutlineAt(a, 0, c);
  Poly2D* second = first ? OutlineAt(a, 1, c) : nullptr;
  Vec2 p, q;
  if (first && second) first->FindNearestPolyPoints(second, &p, &q, GivenArg(a, 2) ? Float(a, 2) : kPoly2DDefaultStep);
  return ReturnFour(c, p, q);
}

QEN_ScriptValue* Poly2D_Clone(QEN_Array* a, QEN_ScriptContext* c) {
  Poly2D* p = OutlineAt(a, 0, c);
  return p ? ReturnNew(c, p->Clone()) : native_args::ReturnHandle(c, 0);
}

}  // namespace poly2d_natives
