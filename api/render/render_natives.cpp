// The Render family: drawing natives queue renderer operations; the rest
// drive the frame, states, properties, targets, textures, shaders and the
// renderer's events. Texture, target, font and shader handles resolve through
// the handle table; a wrong or stale one is reported and changes nothing.
#include "api/render/render_natives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/native_registrars.h"
#include "api/render/render_host.h"
#include "events/event_manager.h"
#include "foundation/containers/resource_system.h"
#include "foundation/maths/geometry.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "render/drawables.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace render_natives {

namespace {

constexpr uint32_t kDte3DXYZ = 64;

uint32_t ArgCount(QEN_Array* arguments) { return arguments ? arguments->GetCount() : 0; }

Render* TheRender() {
  RenderHost* host = GetRenderHost();
  return host ? host->GetRender() : nullptr;
}

float FloatOr(QEN_Array* arguments, uint32_t i, float fallback) {
  return i < ArgCount(arguments) ? Float(arguments, static_cast<int32_t>(i)) : fallback;
}
int32_t IntOr(QEN_Array* arguments, uint32_t i, int32_t fallback) {
  return i < ArgCount(arguments) ? Int(arguments, static_cast<int32_t>(i)) : fallback;
}
bool BoolOr(QEN_Array* arguments, uint32_t i, bool fallback) {
  return i < ArgCount(arguments) ? Int(arguments, static_cast<int32_t>(i)) != 0 : fallback;
}

// A handle argument of one kind: 0 reads as null; anything else must resolve,
// else the kind is reported and *bad is set so the native stops.
void* Resolve(QEN_Array* arguments, int32_t i, uint64_t mask, const char* report, QEN_ScriptContext* context,
              bool* bad) {
  const EngineHandle h = Handle(arguments, i);
  if (!h) return nullptr;
  void* object = HandleLookup(h, mask);
  if (!object) {
    ReportScriptError(context, report);
    *bad = true;
  }
  return object;
}

QEN_Texture* TextureArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  return static_cast<QEN_Texture*>(Resolve(a, i, QEN_Texture::kTypeMask, "Texture is Bad Pointer", c, bad));
}
QEN_RenderTarget* TargetArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  return static_cast<QEN_RenderTarget*>(
      Resolve(a, i, QEN_RenderTarget::kTypeMask, "RenderTarget is Bad Pointer", c, bad));
}
QEN_Font* FontArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  return static_cast<QEN_Font*>(Resolve(a, i, QEN_Font::kTypeMask, "Font is Bad Pointer", c, bad));
}
QEN_Shader* ShaderArg(QEN_Array* a, int32_t i, QEN_ScriptContext* c, bool* bad) {
  return static_cast<QEN_Shader*>(Resolve(a, i, QEN_Shader::kTypeMask, "Shader is Bad Pointer", c, bad));
}

// Script sizes scaled to pixels, kept inside what an int holds.
int32_t ScaledSize(int32_t size, float scale) {
  const double v = static_cast<double>(size) * static_cast<double>(scale);
  if (!(v > -2147483647.0)) return v != v ? 0 : -2147483647;
  return v >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
}

QEN_ScriptValue* ReturnHandleOf(QEN_ScriptContext* context, EngineHandle handle) {
  return native_args::ReturnHandle(context, handle);
}

// The textured-quad natives run once a sprite, thousands of times a frame:
// their arguments are read in one pass, the count checked once, and the
// whole numbers scripts pass for places, sizes and colours taken inline.
// An int's float is the one GetFloat makes through double (exact for every
// int); other kinds convert as Float and UInt convert them.
class QuadArgs {
 public:
  explicit QuadArgs(QEN_Array* arguments) : arguments_(arguments), count_(ArgCount(arguments)) {}
  float F(uint32_t i, float fallback = 0.0f) const {
    const QEN_ScriptValue* v = At(i);
    if (!v) return fallback;
    if (v->GetType() == TYPE_INT) return static_cast<float>(v->GetInt());
    return v->GetFloat();
  }
  uint32_t U(uint32_t i) const {
    const QEN_ScriptValue* v = At(i);
    if (!v) return 0u;
    if (v->GetType() == TYPE_INT) return static_cast<uint32_t>(v->GetInt());
    return v->GetUInt();
  }
  int32_t I(uint32_t i, int32_t fallback) const {
    const QEN_ScriptValue* v = At(i);
    return v ? v->GetInt() : fallback;
  }

 private:
  const QEN_ScriptValue* At(uint32_t i) const {
    return i < count_ ? static_cast<const QEN_ScriptValue*>(arguments_->Get(i)) : nullptr;
  }
  QEN_Array* arguments_;
  uint32_t count_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Drawing

QEN_ScriptValue* Render_DrawPixel(QEN_Array* a, QEN_ScriptContext*) {
  if (RenderHost* host = GetRenderHost()) host->DrawPixel(Float(a, 0), Float(a, 1), UInt(a, 2));
  return nullptr;
}

QEN_ScriptValue* Render_DrawCircle(QEN_Array* a, QEN_ScriptContext*) {
  if (RenderHost* host = GetRenderHost()) host->DrawCircle(Float(a, 0), Float(a, 1), Float(a, 2), UInt(a, 3));
  return nullptr;
}

QEN_ScriptValue* Render_DrawLine(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->Draw().Line(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), UInt(a, 4));
  return nullptr;
}

QEN_ScriptValue* Render_DrawBox(QEN_Array* a, QEN_ScriptContext*) {
  NativeHost* host = GetNativeHost();
  if (host) host->DrawBox(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), UInt(a, 4), 0);
  return nullptr;
}

QEN_ScriptValue* Render_DrawHBox(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender())
    r->Draw().GradientBox(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), UInt(a, 4), UInt(a, 5), 0.0f, 1.0f);
  return nullptr;
}

QEN_ScriptValue* Render_DrawVBox(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender())
    r->Draw().GradientBoxV(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), UInt(a, 4), UInt(a, 5), 0.0f, 1.0f);
  return nullptr;
}

QEN_ScriptValue* Render_DrawRect(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender())
    r->Draw().Rect(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), UInt(a, 4), FloatOr(a, 5, 0.0f),
                   FloatOr(a, 6, 0.0f), FloatOr(a, 7, 0.0f));
  return nullptr;
}

QEN_ScriptValue* Render_DrawTex(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (!host || bad) return nullptr;
  const QuadArgs q(a);
  host->DrawTex(t, q.F(1), q.F(2), q.F(3), q.F(4), q.F(5), q.U(6), q.F(7), q.F(8), static_cast<uint32_t>(q.I(9, 0)));
  return nullptr;
}

QEN_ScriptValue* Render_DrawTexUV(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (!host || bad) return nullptr;
  const QuadArgs q(a);
  host->DrawTexUV(t, q.F(1), q.F(2), q.F(3), q.F(4), q.F(5), q.U(6), q.F(7), q.F(8), q.F(9), q.F(10), q.F(11), q.F(12),
                  static_cast<uint32_t>(q.I(13, 0)));
  return nullptr;
}

QEN_ScriptValue* Render_DrawMultiTex(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  bool bad = false;
  QEN_Texture* t0 = TextureArg(a, 0, c, &bad);
  QEN_Texture* t1 = bad ? nullptr : TextureArg(a, 1, c, &bad);
  QEN_Texture* t2 = bad ? nullptr : TextureArg(a, 2, c, &bad);
  if (!host || bad) return nullptr;
  host->DrawMultiTex(t0, t1, t2, Float(a, 3), Float(a, 4), Float(a, 5), Float(a, 6), Float(a, 7), UInt(a, 8),
                     FloatOr(a, 9, 0.0f), FloatOr(a, 10, 0.0f), static_cast<uint32_t>(IntOr(a, 11, 0)));
  return nullptr;
}

QEN_ScriptValue* Render_DrawPoly(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (!host || bad) return nullptr;
  float corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = Float(a, 1 + i);
  uint32_t colours[4];
  for (int i = 0; i < 4; ++i) colours[i] = UInt(a, 9 + i);
  host->DrawPoly(t, corners, colours, Float(a, 13), Float(a, 14), Float(a, 15), Float(a, 16),
                 static_cast<uint32_t>(IntOr(a, 17, 0)));
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DLine(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  const float p0[3] = {Float(a, 0), Float(a, 1), Float(a, 2)}, p1[3] = {Float(a, 3), Float(a, 4), Float(a, 5)};
  r->SetWorldMatrix(Matrix::Identity(), false);
  r->Draw().Line3D(p0, p1, UInt(a, 6));
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DBox(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  const uint32_t n = ArgCount(a);
  Matrix world = Matrix::Identity();
  if (n == 10) {
    Matrix::RotateEuler(Float(a, 7), Float(a, 8), Float(a, 9), &world);
  } else if (n == 11) {
    Matrix::Rotate(Quaternion(Float(a, 10), Float(a, 7), Float(a, 8), Float(a, 9)), &world);
  }
  Matrix::TranslateXYZ(Float(a, 0), Float(a, 1), Float(a, 2), &world);
  r->SetWorldMatrix(world, false);
  const float sx = Float(a, 3) * 0.5f, sy = Float(a, 4) * 0.5f, sz = Float(a, 5) * 0.5f;
  const float lo[3] = {-sx, -sy, -sz}, hi[3] = {sx, sy, sz};
  r->Draw().Box3D(lo, hi, UInt(a, 6));
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DSphere(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  const float radius = Float(a, 3);
  r->SetWorldMatrix(Matrix::Identity(), false);
  r->Draw().Ellipsoid(Float(a, 0), Float(a, 1), Float(a, 2), radius, radius, radius, UInt(a, 4), FloatOr(a, 5, 10.0f));
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DEllipsoid(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  Matrix world = Matrix::Identity();
  Matrix::RotateEuler(Float(a, 6), Float(a, 7), Float(a, 8), &world);
  Matrix::TranslateXYZ(Float(a, 0), Float(a, 1), Float(a, 2), &world);
  r->SetWorldMatrix(world, false);
  r->Draw().Ellipsoid(0.0f, 0.0f, 0.0f, Float(a, 3), Float(a, 4), Float(a, 5), UInt(a, 9), FloatOr(a, 10, 10.0f));
  return nullptr;
}

QEN_ScriptValue* Render_DrawPlane(QEN_Array* a, QEN_ScriptContext* c) {
  Render* r = TheRender();
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (!r || bad) return nullptr;
  const float position[3] = {Float(a, 1), Float(a, 2), Float(a, 3)};
  r->Draw().Plane(t, position, Float(a, 4), Float(a, 5), Float(a, 6), UInt(a, 7), FloatOr(a, 8, 0.0f),
                  FloatOr(a, 9, 0.0f), FloatOr(a, 10, 1.0f), FloatOr(a, 11, 1.0f), IntOr(a, 12, 0),
                  static_cast<uint32_t>(IntOr(a, 13, kDte3DXYZ)), FloatOr(a, 14, 0.0f), FloatOr(a, 15, 0.0f));
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DPlane(QEN_Array* a, QEN_ScriptContext* c) {
  Render* r = TheRender();
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (!r || bad) return nullptr;
  float corners[4][3];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) corners[i][k] = Float(a, 1 + 3 * i + k);
  static const float kNormal[3] = {0.0f, 0.0f, 1.0f};
  r->SetWorldMatrix(Matrix::Identity(), false);
  r->Draw().Quad3D(t, corners[0], corners[1], corners[2], corners[3], UInt(a, 13), FloatOr(a, 14, 0.0f),
                   FloatOr(a, 15, 0.0f), FloatOr(a, 16, 1.0f), FloatOr(a, 17, 1.0f), IntOr(a, 18, 0),
                   static_cast<uint32_t>(IntOr(a, 19, 0)), kNormal);
  return nullptr;
}

QEN_ScriptValue* Render_Draw3DIcon(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  auto* mesh = static_cast<DrawableMesh*>(HandleLookup(Handle(a, 0), DrawableMesh::kTypeMask));
  const bool animate = Handle(a, 5) != 0;
  r->Draw().SceneObj2D(mesh, Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), animate, FloatOr(a, 6, 0.0f),
                       FloatOr(a, 7, 100.0f), FloatOr(a, 8, 0.0f), FloatOr(a, 9, 0.0f), FloatOr(a, 10, 0.0f),
                       static_cast<uint32_t>(IntOr(a, 11, 0)), static_cast<uint32_t>(IntOr(a, 12, -1)),
                       FloatOr(a, 13, 0.0f), FloatOr(a, 14, 0.0f));
  return nullptr;
}

QEN_ScriptValue* Render_Print(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_Font* font = FontArg(a, 0, c, &bad);
  if (font) font->Print(Float(a, 1), Float(a, 2), Text(a, 3), UInt(a, 4), static_cast<uint32_t>(IntOr(a, 5, 0)));
  return nullptr;
}

QEN_ScriptValue* Render_PrintRect(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_Font* font = FontArg(a, 0, c, &bad);
  if (font)
    font->PrintRect(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), Text(a, 5), UInt(a, 6),
                    static_cast<uint32_t>(IntOr(a, 7, 0)));
  return nullptr;
}

// ---------------------------------------------------------------------------
// Frame control

QEN_ScriptValue* Render_BeginDraw(QEN_Array*, QEN_ScriptContext* c) {
  Render* r = TheRender();
  return native_args::ReturnBool(c, r && r->BeginScene());
}

QEN_ScriptValue* Render_EndDraw(QEN_Array*, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->EndScene(true, true, true);
  return nullptr;
}

QEN_ScriptValue* Render_Flush(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->FlushOperations(BoolOr(a, 0, true), BoolOr(a, 1, true), BoolOr(a, 2, true), false);
  return nullptr;
}

QEN_ScriptValue* Render_Update(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->FlushOperations(BoolOr(a, 0, true), BoolOr(a, 1, true), BoolOr(a, 2, true), true);
  return nullptr;
}

QEN_ScriptValue* Render_Flush2D(QEN_Array*, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->Draw().ClearDepth();
  return nullptr;
}

QEN_ScriptValue* Render_ClearBuffers(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender())
    r->Clear(Int(a, 0) != 0, Int(a, 1) != 0, Int(a, 2) != 0 && r->DeviceSetup().stencilPresent, UInt(a, 3), Float(a, 4),
             UInt(a, 5));
  return nullptr;
}

// ---------------------------------------------------------------------------
// States

QEN_ScriptValue* Render_SetState(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  const int32_t state = Int(a, 0);
  // The cache refuses numbers outside the device's render-state range.
  if (r && state >= Render::kRenderStateFirst && state <= Render::kRenderStateLast) r->SetRenderState(state, UInt(a, 1));
  return nullptr;
}

QEN_ScriptValue* Render_SetBlending(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) {
    const int32_t buffer = Int(a, 3);
    r->Draw().SetBlendMode(UInt(a, 0), UInt(a, 1), UInt(a, 2), buffer == 0 || buffer == 1 ? buffer : 2);
  }
  return nullptr;
}

QEN_ScriptValue* Render_SetDepth(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) {
    const int32_t buffer = Int(a, 1);
    r->Draw().SetDepthTest(Int(a, 0) != 0, buffer == 0 || buffer == 1 ? buffer : 2);
  }
  return nullptr;
}

QEN_ScriptValue* Render_SetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  QEN_ScriptValue* ids = native_args::Value(a, 0);
  QEN_ScriptValue* values = native_args::Value(a, 1);
  if (!host || !ids || !values) return nullptr;
  if (!ids->IsList()) {
    host->SetRenderProperty(ids->GetInt(), *values);
    return nullptr;
  }
  QEN_ScriptList* id_list = ids->GetList();
  QEN_ScriptList* value_list = values->IsList() ? values->GetList() : nullptr;
  const uint32_t n = id_list ? id_list->GetCount() : 0;
  if (!value_list || value_list->GetCount() != n) {
    ReportScriptWarning(c, "Property List and Value List have not the same length");
    return nullptr;
  }
  for (uint32_t i = 0; i < n; ++i) {
    QEN_ScriptValue* v = value_list->GetValue(i);
    if (v) host->SetRenderProperty(id_list->GetInt(i), *v);
  }
  return nullptr;
}

QEN_ScriptValue* Render_GetProperty(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return nullptr;
  RenderHost* host = GetRenderHost();
  if (host) host->GetRenderProperty(Int(a, 0), *v);
  return v;
}

QEN_ScriptValue* Render_GetCapability(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return nullptr;
  if (RenderHost* host = GetRenderHost()) host->GetRenderCapability(Int(a, 0), *v);
  return v;
}

QEN_ScriptValue* Render_GetResX(QEN_Array*, QEN_ScriptContext* c) {
  Render* r = TheRender();
  return native_args::ReturnInt(c, r ? r->Screen().width : 0);
}

QEN_ScriptValue* Render_GetResY(QEN_Array*, QEN_ScriptContext* c) {
  Render* r = TheRender();
  return native_args::ReturnInt(c, r ? r->Screen().height : 0);
}

namespace {
// Negative sizes stand for the internal resolution's.
void RectArgs(QEN_Array* a, const Render& r, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = Float(a, i);
  if (out[2] < 0.0f) out[2] = static_cast<float>(r.Screen().virtualWidth);
  if (out[3] < 0.0f) out[3] = static_cast<float>(r.Screen().virtualHeight);
}
}  // namespace

QEN_ScriptValue* Render_SetClipping(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) {
    float rect[4];
    RectArgs(a, *r, rect);
    r->Draw().SetClipping(rect[0], rect[1], rect[2], rect[3]);
  }
  return nullptr;
}

QEN_ScriptValue* Render_GetClipping(QEN_Array*, QEN_ScriptContext* c) {
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  static const int kNone[4] = {0, 0, 0, 0};
  Render* r = TheRender();
  const int* clip = r ? r->Draw().LastClip() : kNone;
  for (int i = 0; i < 4; ++i) ScriptList_AddInt(clip[i], list, c);
  return v;
}

QEN_ScriptValue* Render_SetViewport(QEN_Array* a, QEN_ScriptContext*) {
  if (Render* r = TheRender()) {
    float rect[4];
    RectArgs(a, *r, rect);
    r->Draw().SetViewport(rect[0], rect[1], rect[2], rect[3]);
  }
  return nullptr;
}

QEN_ScriptValue* Render_SetViewReflected(QEN_Array* a, QEN_ScriptContext*) {
  Render* r = TheRender();
  if (!r) return nullptr;
  r->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  Matrix reflect, view;
  Matrix::SetReflect(&reflect, Plane(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3)));
  Matrix::Multiply(&view, reflect, r->GetViewMatrix());
  r->SetViewMatrix(view, true);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Targets and textures

QEN_ScriptValue* Render_NewColorTarget(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  QEN_RenderTarget* t =
      host ? host->NewColorTarget(Int(a, 0), Int(a, 1), static_cast<uint32_t>(IntOr(a, 2, 4)), c) : nullptr;
  return ReturnHandleOf(c, t ? t->handle : 0);
}

QEN_ScriptValue* Render_NewDepthTarget(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  QEN_RenderTarget* t = host ? host->NewDepthTarget(Int(a, 0), Int(a, 1), c) : nullptr;
  return ReturnHandleOf(c, t ? t->handle : 0);
}

QEN_ScriptValue* Render_DeleteTarget(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_RenderTarget* t = TargetArg(a, 0, c, &bad);
  if (RenderHost* host = GetRenderHost(); host && t) host->DeleteTarget(t);
  return nullptr;
}

QEN_ScriptValue* Render_SetTarget(QEN_Array* a, QEN_ScriptContext* c) {
  Render* r = TheRender();
  bool bad = false;
  QEN_RenderTarget* colour = TargetArg(a, 0, c, &bad);
  QEN_RenderTarget* depth = bad ? nullptr : TargetArg(a, 1, c, &bad);
  if (r && !bad) r->SetTarget(colour, depth);
  return nullptr;
}

QEN_ScriptValue* Render_RestoreTarget(QEN_Array*, QEN_ScriptContext*) {
  if (Render* r = TheRender()) r->RestoreTarget();
  return nullptr;
}

QEN_ScriptValue* Render_GetTargetTex(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_RenderTarget* t = TargetArg(a, 0, c, &bad);
  return ReturnHandleOf(c, t && t->texture ? t->texture->handle : 0);
}

QEN_ScriptValue* Render_NewTexture(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  QEN_Texture* t = host ? host->NewTexture(Int(a, 0), Int(a, 1), static_cast<uint32_t>(IntOr(a, 2, 1)), c) : nullptr;
  if (!t) ReportScriptWarning(c, "NewTexture texture creation error!");
  return ReturnHandleOf(c, t ? t->handle : 0);
}

QEN_ScriptValue* Render_DeleteTexture(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_Texture* t = TextureArg(a, 0, c, &bad);
  if (RenderHost* host = GetRenderHost(); host && t) host->DeleteTexture(t);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Shaders and events

QEN_ScriptValue* Render_FindShader(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String name = Text(a, 0);
  QEN_ResourceObject* found = ResourceSystem::Find(name.CStr(), RESOURCE_VERTEXSHADER);
  if (!found) found = ResourceSystem::Find(name.CStr(), RESOURCE_PIXELSHADER);
  auto* shader = found && (found->typeMask & QEN_Shader::kTypeMask) ? static_cast<QEN_Shader*>(found) : nullptr;
  return ReturnHandleOf(c, shader ? shader->handle : 0);
}

QEN_ScriptValue* Shader_SetValue(QEN_Array* a, QEN_ScriptContext* c) {
  bool bad = false;
  QEN_Shader* shader = ShaderArg(a, 0, c, &bad);
  if (!shader) return nullptr;
  const QEN_String name = Text(a, 1);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  const float f = value ? value->GetFloat() : 0.0f;
  if (strcasecmp(name.CStr(), "enabled") == 0) {
    shader->enabled = f != 0.0f;
    return nullptr;
  }
  shader->SetFloat(shader->GetConstant(name.CStr()), f);
  return nullptr;
}

QEN_ScriptValue* Render_AddEvent(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  EventManager* events = host ? host->RenderEvents() : nullptr;
  QEN_ScriptValue* object = native_args::Value(a, 1);
  QEN_ScriptContext* instance = object ? object->GetPointerContext() : nullptr;
  if (!events || !instance) return nullptr;
  const QEN_String function = Text(a, 2);
  if (!instance->FindFunctionByArgs(function, nullptr)) {
    const std::string text = std::string("Any function <") + function.CStr() + "> found in context";
    ReportScriptWarning(c, text.c_str());
    return nullptr;
  }
  events->AddEvent(Int(a, 0), instance, function);
  return nullptr;
}

QEN_ScriptValue* Render_RemoveEvent(QEN_Array* a, QEN_ScriptContext*) {
  RenderHost* host = GetRenderHost();
  EventManager* events = host ? host->RenderEvents() : nullptr;
  QEN_ScriptValue* object = native_args::Value(a, 1);
  QEN_ScriptContext* instance = object ? object->GetPointerContext() : nullptr;
  if (events && instance) events->RemoveEvent(Int(a, 0), instance);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Texture copies with simple filters

namespace {

constexpr int32_t kCloneNone = 0, kCloneReduce2x = 8, kCloneReduce8x = 10, kCloneAlpha = 11;

// Grey from red (filters 1 to 4) or from alpha (filter 11).
uint32_t FilterPixel(uint32_t argb, int32_t filter) {
  if (filter == kCloneAlpha) {
    const uint32_t g = argb >> 24;
    return 0xff000000u | g << 16 | g << 8 | g;
  }
  const uint32_t g = ((argb >> 16) & 0xffu) >> filter;
  return (argb & 0xff000000u) | g << 16 | g << 8 | g;
}

// Reads the rectangle at (x, y) of the source and writes it at the origin of
// the copy: the offset counts once.
void FilterPixels(QEN_Texture* source, int32_t x, int32_t y, QEN_Texture* copy, int32_t w, int32_t h,
                  int32_t filter) {
  const bool read = source->Lock(0x10) != nullptr;
  const bool write = copy->Lock(0) != nullptr;
  if (read && write) {
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) copy->SetPixel(i, j, FilterPixel(source->GetPixel(x + i, y + j), filter));
  }
  copy->Unlock();
  source->Unlock();
}

}  // namespace

QEN_ScriptValue* Render_CloneTexture(QEN_Array* a, QEN_ScriptContext* c) {
  RenderHost* host = GetRenderHost();
  Render* r = TheRender();
  bool bad = false;
  QEN_Texture* source = TextureArg(a, 0, c, &bad);
  if (!host || !r || bad) return ReturnHandleOf(c, 0);
  int32_t x = IntOr(a, 1, 0), y = IntOr(a, 2, 0);
  int32_t w = ScaledSize(IntOr(a, 3, 0), r->Screen().screenScaleX),
          h = ScaledSize(IntOr(a, 4, 0), r->Screen().screenScaleY);
  const int32_t filter = IntOr(a, 5, kCloneNone);
  if (w <= 0) w = source ? static_cast<int32_t>(source->width) : r->Screen().width;
  if (h < 1) h = source ? static_cast<int32_t>(source->height) : r->Screen().height;

  QEN_RenderTarget* temporary = nullptr;
  if (!source) {
    temporary = r->CopyBackBufferToTexture(x, y, w, h, false, nullptr);
    source = temporary ? temporary->texture : nullptr;
    x = y = 0;
  }
  // The rectangle is cut to the source so no copy reads past it.
  if (source) {
    const int32_t sw = static_cast<int32_t>(source->width), sh = static_cast<int32_t>(source->height);
    x = std::clamp(x, 0, sw);
    y = std::clamp(y, 0, sh);
    w = std::min(w, sw - x);
    h = std::min(h, sh - y);
  }
  QEN_Texture* copy = nullptr;
  if (source && w > 0 && h > 0) {
    if (filter >= kCloneReduce2x && filter <= kCloneReduce8x) {
      const int32_t shift = filter - kCloneReduce2x + 1;
      copy = host->NewTexture(w >> shift, h >> shift, 1, c);
      if (copy) r->CopyTextureRect(source, x, y, w, h, copy, 0, 0, w >> shift, h >> shift);
    } else {
      copy = host->NewTexture(w, h, 1, c);
      if (copy && copy->format != source->format) {
        ReportScriptWarning(c, "Texture Src and Dst are not the same format");
        host->DeleteTexture(copy);
        copy = nullptr;
      } else if (copy && filter == kCloneNone) {
        r->CopyTextureRect(source, x, y, w, h, copy, 0, 0, w, h);
      } else if (copy && ((filter >= 1 && filter <= 4) || filter == kCloneAlpha)) {
        FilterPixels(source, x, y, copy, w, h, filter);
      }
    }
  }
  if (temporary) r->ReleaseResource(temporary);
  if (copy) r->GenerateMipmaps(copy);
  return ReturnHandleOf(c, copy ? copy->handle : 0);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

struct RenderConstant {
  const char* name;
  int32_t value;
};

const RenderConstant kRenderConstants[] = {
    {"RENDER_EVENT_RESET", 0},
    {"RENDER_EVENT_SCREEN_ROTATED", 1},
    {"RENDER_EVENT_SCREEN_RESOLUTION", 2},
    {"RENDER_EVENT_IFL_FRAME", 3},
    {"RP_DRAWTEXAA", 0},
    {"RP_DRAWTEXEFF", 1},
    {"RP_INRESX", 2},
    {"RP_INRESY", 3},
    {"RP_MIPMAPPING", 4},
    {"RP_MULTISAMPLE", 5},
    {"RP_REFRESHRATE", 6},
    {"RP_BACKBUFFERS", 7},
    {"RP_DITHER", 8},
    {"RP_XFACTOR", 9},
    {"RP_YFACTOR", 10},
    {"RP_ZMIRROR", 11},
    {"RP_AMBIENT_COLOR", 12},
    {"RP_CLEAR_COLOR", 13},
    {"RP_TEXTURE_LOCK", 14},
    {"RP_TEXTURE_QUALITY", 15},
    {"RP_TEXTURE_MAX_WIDTH", 16},
    {"RP_TEXTURE_MAX_HEIGHT", 17},
    {"RP_OFFX", 18},
    {"RP_OFFY", 19},
    {"RP_RESX", 20},
    {"RP_RESY", 21},
    {"RP_CLEAR_BUFFERS", 22},
    {"RP_CAST2DCOORDSTOINT", 23},
    {"RP_NUMFRAME", 24},
    {"RP_TEXADDRU", 25},
    {"RP_TEXADDRV", 26},
    {"RP_TEXFILTER", 27},
    {"RP_2D_Z", 28},
    {"RP_2D_RHW", 29},
    {"RP_ALPHAREF", 30},
    {"RP_ZENABLE", 31},
    {"RP_BPP", 32},
    {"RP_HZ", 33},
    {"RENDER_CAP_TEXSIZE_POW2", 6},
    {"RENDER_CLONE_TEXTURE_FILTER_NONE", 0},
    {"RENDER_CLONE_TEXTURE_FILTER_DESATURATE", 1},
    {"RENDER_CLONE_TEXTURE_FILTER_DESATURATE_2X", 2},
    {"RENDER_CLONE_TEXTURE_FILTER_DESATURATE_4X", 3},
    {"RENDER_CLONE_TEXTURE_FILTER_DESATURATE_8X", 4},
    {"RENDER_CLONE_TEXTURE_FILTER_REDUCE_2X", 8},
    {"RENDER_CLONE_TEXTURE_FILTER_REDUCE_4X", 9},
    {"RENDER_CLONE_TEXTURE_FILTER_REDUCE_8X", 10},
    {"RENDER_CLONE_TEXTURE_FILTER_ALPHA", 11},
    {"TQ_DEFAULT", 0},
    {"TQ_HIGH", 1},
    {"TQ_LOW", 2},
    {"TA_WRAP", 1},
    {"TA_MIRROR", 2},
    {"TA_CLAMP", 3},
    {"TF_LINEAR", 2},
    {"TF_POINT", 1},
    {"BLENDOP_ADD", 1},
    {"BLENDOP_SUB", 2},
    {"BLENDOP_REVSUB", 3},
    {"BLENDOP_MIN", 4},
    {"BLENDOP_MAX", 5},
    {"BLEND_ZERO", 1},
    {"BLEND_ONE", 2},
    {"BLEND_SRCCOLOR", 3},
    {"BLEND_INVSRCCOLOR", 4},
    {"BLEND_SRCALPHA", 5},
    {"BLEND_INVSRCALPHA", 6},
    {"BLEND_DSTALPHA", 7},
    {"BLEND_INVDSTALPHA", 8},
    {"BLEND_DSTCOLOR", 9},
    {"BLEND_INVDSTCOLOR", 10},
    {"VIDEO_OUT_AS_SCREEN", -1},
    {"VIDEO_OUT_AS_SOURCE", -2},
    {"DTE_HFLIP", 2},
    {"DTE_VFLIP", 4},
    {"DTE_COLORADD", 8},
    {"DTE_3D_XYZ", 64},
    {"DTE_3D_XZY", 128},
    {"DTE_3D_YZX", 256},
    {"DTE_3D_LIGHT", 512},
    {"DTE_3D_FOG", 1024},
    {"DTE_3D_BILLBOARD", 2048},
    {"DTE_BLENDADD", 4096},
    {"DTE_NOSHADER", 8192},
    {"RF_RGB", 4},
    {"RF_ARGB", 5},
    {"RF_FLAG_DEPTHTARGET", 0x200000},
    {"TF_RGB", 2},
    {"TF_ARGB", 1},
};

struct RenderNative {
  const char* name;
  NativeCallback callback;
  int32_t min_args, max_args;
  int32_t type;
};

const RenderNative kRenderNatives[] = {
    {"Render_SetBlending", Render_SetBlending, 4, 4, TYPE_VOID},
    {"Render_SetDepth", Render_SetDepth, 2, 2, TYPE_VOID},
    {"Render_Flush2D", Render_Flush2D, 0, 0, TYPE_VOID},
    {"Render_BeginDraw", Render_BeginDraw, 0, 0, TYPE_BOOL},
    {"Render_EndDraw", Render_EndDraw, 0, 0, TYPE_VOID},
    {"Render_GetResX", Render_GetResX, 0, 0, TYPE_INT},
    {"Render_GetResY", Render_GetResY, 0, 0, TYPE_INT},
    {"Render_DrawPixel", Render_DrawPixel, 3, 3, TYPE_VOID},
    {"Render_DrawCircle", Render_DrawCircle, 4, 4, TYPE_VOID},
    {"Render_DrawLine", Render_DrawLine, 5, 5, TYPE_VOID},
    {"Render_DrawBox", Render_DrawBox, 5, 5, TYPE_VOID},
    {"Render_DrawPlane", Render_DrawPlane, 8, 16, TYPE_VOID},
    {"Render_DrawHBox", Render_DrawHBox, 6, 6, TYPE_VOID},
    {"Render_DrawVBox", Render_DrawVBox, 6, 6, TYPE_VOID},
    {"Render_DrawRect", Render_DrawRect, 5, 8, TYPE_VOID},
    {"Render_DrawTex", Render_DrawTex, 7, 10, TYPE_VOID},
    {"Render_DrawMultiTex", Render_DrawMultiTex, 9, 12, TYPE_VOID},
    {"Render_DrawPoly", Render_DrawPoly, 17, 18, TYPE_VOID},
    {"Render_DrawTexUV", Render_DrawTexUV, 11, 14, TYPE_VOID},
    {"Render_Draw3DLine", Render_Draw3DLine, 7, 7, TYPE_VOID},
    {"Render_Draw3DBox", Render_Draw3DBox, 7, 11, TYPE_VOID},
    {"Render_Draw3DSphere", Render_Draw3DSphere, 5, 6, TYPE_VOID},
    {"Render_Draw3DEllipsoid", Render_Draw3DEllipsoid, 10, 11, TYPE_VOID},
    {"Render_Draw3DIcon", Render_Draw3DIcon, 5, 15, TYPE_VOID},
    {"Render_Draw3DPlane", Render_Draw3DPlane, 14, 20, TYPE_VOID},
    {"Render_Print", Render_Print, 5, 6, TYPE_VOID},
    {"Render_PrintRect", Render_PrintRect, 7, 8, TYPE_VOID},
    {"Render_SetState", Render_SetState, 2, 2, TYPE_VOID},
    {"Render_SetProperty", Render_SetProperty, 2, 2, TYPE_VOID},
    {"Render_GetProperty", Render_GetProperty, 1, 1, TYPE_VALUE},
    {"Render_GetCapability", Render_GetCapability, 1, 1, TYPE_VALUE},
    {"Render_SetClipping", Render_SetClipping, 4, 4, TYPE_VOID},
    {"Render_GetClipping", Render_GetClipping, 0, 0, TYPE_LIST_VALUES},
    {"Render_SetViewport", Render_SetViewport, 4, 4, TYPE_VOID},
    {"Render_NewColorTarget", Render_NewColorTarget, 2, 3, TYPE_POINTER},
    {"Render_NewDepthTarget", Render_NewDepthTarget, 2, 2, TYPE_POINTER},
    {"Render_DeleteTarget", Render_DeleteTarget, 1, 1, TYPE_VOID},
    {"Render_SetTarget", Render_SetTarget, 1, 2, TYPE_VOID},
    {"Render_RestoreTarget", Render_RestoreTarget, 0, 0, TYPE_VOID},
    {"Render_Flush", Render_Flush, 0, 3, TYPE_VOID},
    {"Render_Update", Render_Update, 0, 3, TYPE_VOID},
    {"Render_ClearBuffers", Render_ClearBuffers, 6, 6, TYPE_VOID},
    {"Render_GetTargetTex", Render_GetTargetTex, 1, 1, TYPE_POINTER},
    {"Render_NewTexture", Render_NewTexture, 2, 3, TYPE_POINTER},
    {"Render_DeleteTexture", Render_DeleteTexture, 1, 1, TYPE_VOID},
    {"Render_SetViewReflected", Render_SetViewReflected, 4, 4, TYPE_VOID},
    {"Render_AddEvent", Render_AddEvent, 3, 3, TYPE_VOID},
    {"Render_RemoveEvent", Render_RemoveEvent, 2, 2, TYPE_VOID},
    {"Render_FindShader", Render_FindShader, 1, 1, TYPE_POINTER},
    {"Shader_SetValue", Shader_SetValue, 3, 3, TYPE_VOID},
    {"Render_CloneTexture", Render_CloneTexture, 0, 6, TYPE_POINTER},
};

}  // namespace

}  // namespace render_natives

void RegisterRenderNatives(NativeLibrary* library) {
  using namespace render_natives;
  for (const RenderNative& n : kRenderNatives)
    native_args::Register(library, n.name, n.callback, n.min_args, n.max_args, n.type);
  for (const RenderConstant& k : kRenderConstants) library->RegisterIntConstant(QEN_String(k.name), k.value);
}
