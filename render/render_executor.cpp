// The render-operation executor: one handler per op type turns a queued record
// into device work through the state cache. Handlers never write back into
// their record, so a flush that keeps its records draws them the same way the
// next time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/maths/geometry.h"
#include "foundation/core/memory.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

Matrix MatrixFrom(const float m[16]) {
  Matrix out;
  std::memcpy(out.m, m, sizeof out.m);
  return out;
}

}  // namespace

const Render::Handler Render::kHandlers[RENDEROP_COUNT] = {
    &Render::OpLine2D,         &Render::OpLine3D,        &Render::OpQuad3D,       &Render::OpBillboard,
    &Render::OpBox2D,          &Render::OpNothing,       &Render::OpNothing,      &Render::OpNothing,
    &Render::OpMultiTexQuad2D, &Render::OpFreeQuad2D,    &Render::OpTriangles2D,  &Render::OpNothing,
    &Render::OpTriangle3D,     &Render::OpTexQuad2D,     &Render::OpQuadList,     &Render::OpQuadList,
    &Render::OpQuadList,       &Render::OpMeshDraw,      &Render::OpWaterDraw,    &Render::OpNothing,
    &Render::OpText2D,         &Render::OpMeshDraw2D,    &Render::OpClip2D,       &Render::OpViewport,
    &Render::OpDepthTest,      &Render::OpDepthTest,     &Render::OpDepthTest,    &Render::OpBlendMode,
    &Render::OpBlendMode,      &Render::OpBlendMode,     &Render::OpTexFilter2D,  &Render::OpNothing,
    &Render::OpUserPrimitive,  &Render::OpPolyline2D,    &Render::OpClearDepth,
};

void Render::ExecuteRenderOp(RenderOp* op) {
  if (!op || op->target != colorTargets_[0] || op->type >= RENDEROP_COUNT) return;
  const Handler handler = kHandlers[op->type];
  (this->*handler)(op);
}

// --- Shared helpers

void Render::StageProgram(int stage, uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp,
                          uint32_t alphaArg1, uint32_t alphaArg2) {
  SetTextureStageState(stage, gfx::kTssColorOp, colorOp);
  SetTextureStageState(stage, gfx::kTssColorArg1, colorArg1);
  SetTextureStageState(stage, gfx::kTssColorArg2, colorArg2);
  SetTextureStageState(stage, gfx::kTssAlphaOp, alphaOp);
  SetTextureStageState(stage, gfx::kTssAlphaArg1, alphaArg1);
  SetTextureStageState(stage, gfx::kTssAlphaArg2, alphaArg2);
}

void Render::StageDiffuseOnly(int stage) {
  StageProgram(stage, gfx::kTopSelectArg1, gfx::kTaDiffuse, gfx::kTaDiffuse, gfx::kTopSelectArg1, gfx::kTaDiffuse,
               gfx::kTaDiffuse);
}

void Render::StageTextured(int stage, uint32_t flags) {
  uint32_t colorOp = (flags & RENDEROP_FLAG_ADD) ? gfx::kTopAdd : gfx::kTopModulate;
  StageProgram(stage, colorOp, gfx::kTaDiffuse, gfx::kTaTexture, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture);
}

// Lighting, fog and alpha reference of a queued 3-D primitive, its stage 0
// and its additive blend; the caller restores the blend after drawing.
void Render::Primitive3DStates(QEN_Texture* texture, uint32_t flags, uint32_t alphaRef) {
  SetRenderState(gfx::kRsLighting, lighting_ && (flags & RENDEROP_FLAG_LIGHTING) ? 1 : 0);
  SetRenderState(gfx::kRsFogEnable, fog_.request && (flags & RENDEROP_FLAG_FOG) ? 1 : 0);
  SetRenderState(gfx::kRsAlphaRef, alphaRef);
  if (!texture) {
    StageDiffuseOnly(0);
  } else {
    SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
    ClearTextureTransform(0);
    StageTextured(0, flags);
    SetTexture(0, texture);
  }
  if (flags & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
}

void Render::UnbindStage(int stage) {
  if (switchC_ && state_.BoundTexture(stage)) SetTexture(stage, nullptr);
}

void Render::BindShadersFor(QEN_Shader* vs, QEN_Shader* ps) {
  SetVertexShader(vs);
  SetPixelShader(ps);
}

Render::SavedShaders Render::BindDefaultShaders() {
  SavedShaders saved{state_.BoundVertexShader(), state_.BoundPixelShader()};
  BindShadersFor(state_.DefaultVertexShader(), state_.DefaultPixelShader());
  return saved;
}

void Render::RestoreShaders(const SavedShaders& saved) { BindShadersFor(saved.vs, saved.ps); }

// Untextured 2-D primitives share the first vertices of the shared buffer.
bool Render::DrawShared2D(int primitive, uint32_t primitiveCount, const RenderVertex2D* vertices, uint32_t count) {
  if (batchVertexPtr_) DrawQuadBatch(nullptr);
  if (count > kSharedVertices) return false;
  void* p = Platform_LockSharedVertices(0);
  if (!p) return false;
  std::memcpy(p, vertices, count * sizeof(RenderVertex2D));
  Platform_UnlockSharedVertices();
  SetStreamSource(sharedVertices_);
  Platform_DrawPrimitive(primitive, 0, primitiveCount);
  return true;
}

// The full layout's declaration: its colour is stored red first, read as four
// normalised bytes. Quads draw with it under any shader, as the shaders'
// declarations describe other layouts (the model layout packs ARGB words).
void Render::SetFullVertexLayout() {
  if (!platform_.device) return;
  if (!fullLayout_) {
    const gfx::VertexElement elements[] = {
        {0, 0, gfx::kDeclFloat3, 0, gfx::kDeclUsagePosition, 0},
        {0, 44, gfx::kDeclFloat3, 0, gfx::kDeclUsageNormal, 0},
        {0, 80, gfx::kDeclUByte4N, 0, gfx::kDeclUsageColor, 0},
        {0, 84, gfx::kDeclFloat2, 0, gfx::kDeclUsageTexCoord, 0},
        gfx::kDeclEnd,
    };
    if (gfx::VertexDecl::Create(elements, &fullLayout_) != gfx::Result::Ok) return;
  }
  platform_.device->SetVertexDeclaration(fullLayout_.get());
  state_.ForgetVertexFormat();  // a declaration replaces the format code
}

// --- State set-ups around the flushes

void Render::Setup2DStates() {
  QEN_Shader* vs2D = state_.Get2DVertexShader();
  QEN_Shader* ps2D = state_.Get2DPixelShader();
  BindShadersFor(vs2D ? vs2D : state_.DefaultVertexShader(), ps2D ? ps2D : state_.DefaultPixelShader());
  fog_.request = false;
  SetRenderState(gfx::kRsFogEnable, 0);
  SetLighting(false);
  SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetRenderState(gfx::kRsSpecularEnable, 0);
  SetRenderState(gfx::kRsAlphaTestEnable, 0);
  SetRenderState(gfx::kRsAlphaBlendEnable, channel_[0] ? 1 : 0);
  ClearTextureTransform(0);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  StageProgram(0, gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, gfx::kTopModulate, gfx::kTaTexture,
               gfx::kTaDiffuse);
  if (colorTargets_[0] && !depthTargets_[0]) {
    SetRenderState(gfx::kRsZWriteEnable, 0);
    SetRenderState(gfx::kRsZEnable, 0);
  }
  dirty2D_ = true;
}

void Render::Setup3DStates() {
  SetRenderState(gfx::kRsFogEnable, fog_.request ? 1 : 0);
  SetLighting(lighting_);
  SetRenderState(gfx::kRsZEnable, channel_[1] ? 1 : 0);
  SetRenderState(gfx::kRsZWriteEnable, channel_[2] ? 1 : 0);
  SetRenderState(gfx::kRsAlphaTestEnable, channel_[3] ? 1 : 0);
  SetRenderState(gfx::kRsAlphaBlendEnable, channel_[0] ? 1 : 0);
  dirty2D_ = true;
}

// --- 2-D handlers

void Render::OpLine2D(RenderOp* op) {
  auto* r = static_cast<RenderOpLine2D*>(op);
  RenderVertex2D v[2] = {{MapX(r->x0), MapY(r->y0), r->z0, r->rhw0, r->color, 0, 0},
                         {MapX(r->x1), MapY(r->y1), r->z1, r->rhw1, r->color, 0, 0}};
  StageDiffuseOnly(0);
  UnbindStage(0);
  if (DrawShared2D(gfx::kPrimLineList, 1, v, 2)) CountDrawn(2, 1);
}

void Render::OpBox2D(RenderOp* op) {
  auto* r = static_cast<RenderOpBox2D*>(op);
  float x = MapX(r->x), y = MapY(r->y), w = r->width * screen_.scale2DX, h = r->height * screen_.scale2DY;
  // Left corners take colour 1 (top corners when vertical), the others colour 2.
  uint32_t bl = r->vertical ? r->color2 : r->color1, tl = r->color1;
  uint32_t br = r->color2, tr = r->vertical ? r->color1 : r->color2;
  RenderVertex2D v[4] = {{x, y + h, 0, r->rhw, bl, 0, 0},
                         {x, y, 0, r->rhw, tl, 0, 0},
                         {x + w, y + h, 0, r->rhw, br, 0, 0},
                         {x + w, y, 0, r->rhw, tr, 0, 0}};
  StageDiffuseOnly(0);
  UnbindStage(0);
  if (DrawShared2D(gfx::kPrimTriangleStrip, 2, v, 4)) CountDrawn(4, 2);
}

// The stage program of a multi-texture quad: up to three textures on the
// stages from 0; the number of stages used.
int Render::MultiTexStages(const RenderOpTexQuad2D& r) {
  int n = 0;
  if (r.textures[0]) {
    StageTextured(n, r.flags);
    SetTextureStageState(n, gfx::kTssTexCoordIndex, 0);
    SetTexture(n++, r.textures[0]);
  }
  if (r.textures[1]) {
    StageProgram(n, gfx::kTopModulate, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopModulate, gfx::kTaCurrent,
                 gfx::kTaTexture);
    SetTextureStageState(n, gfx::kTssTexCoordIndex, 0);
    SetTexture(n++, r.textures[1]);
  }
  if (r.textures[2]) {
    StageProgram(n, gfx::kTopAdd, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopModulate, gfx::kTaCurrent,
                 gfx::kTaTexture);
    SetTextureStageState(n, gfx::kTssTexCoordIndex, 0);
    SetTexture(n++, r.textures[2]);
  }
  return n;
}

void Render::DisableStagesFrom1(int count) {
  for (int stage = 1; stage < count; ++stage) {
    StageProgram(stage, gfx::kTopDisable, gfx::kTaTexture, gfx::kTaCurrent, gfx::kTopDisable, gfx::kTaTexture,
                 gfx::kTaCurrent);
    UnbindStage(stage);
  }
}

// Corner positions in strip order bottom-left, top-left, bottom-right,
// top-right: a mapped and scaled rectangle for angle 0, else the rectangle
// turned about its pivot with its size unscaled.
void Render::TexQuadCorners(const RenderOpTexQuad2D& r, RenderVertex2D v[4]) const {
  if (r.angle == 0.0f) {
    float x = MapX(r.x), y = MapY(r.y), w = r.width * screen_.scale2DX, h = r.height * screen_.scale2DY;
    const float corners[4][2] = {{x, y + h}, {x, y}, {x + w, y + h}, {x + w, y}};
    for (int i = 0; i < 4; ++i) v[i].x = corners[i][0], v[i].y = corners[i][1];
    return;
  }
  float w = r.width, h = r.height;
  float cx = r.pivotX - w * 0.5f, cy = r.pivotY - h * 0.5f;
  float c = std::cos(r.angle), s = std::sin(r.angle);
  const float corners[4][2] = {{cx, cy + h}, {cx, cy}, {cx + w, cy + h}, {cx + w, cy}};
  for (int i = 0; i < 4; ++i) {
    float px = corners[i][0], py = corners[i][1];
    v[i].x = MapX(r.x + (px * c - py * s) - cx);
    v[i].y = MapY(r.y + (py * c + px * s) - cy);
  }
}

// The whole vertices of a textured quad: corners, mirrored texture
// coordinates, depth and colour.
void Render::TexQuadVertices(const RenderOpTexQuad2D& r, RenderVertex2D v[4]) const {
  TexQuadCorners(r, v);
  float u0 = r.u, u1 = r.u + r.du, v0 = r.v, v1 = r.v + r.dv;
  if (r.flags & RENDEROP_FLAG_MIRROR_U) std::swap(u0, u1);
  if (r.flags & RENDEROP_FLAG_MIRROR_V) std::swap(v0, v1);
  const float uv[4][2] = {{u0, v1}, {u0, v0}, {u1, v1}, {u1, v0}};
  for (int i = 0; i < 4; ++i) {
    v[i].z = r.z, v[i].rhw = r.rhw, v[i].color = r.color;
    v[i].u = uv[i][0], v[i].v = uv[i][1];
  }
}

void Render::OpMultiTexQuad2D(RenderOp* op) {
  auto* r = static_cast<RenderOpTexQuad2D*>(op);
  int n = MultiTexStages(*r);
  RenderVertex2D v[4];
  TexQuadVertices(*r, v);
  if (r->flags & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  bool drawn = DrawShared2D(gfx::kPrimTriangleStrip, 2, v, 4);
  SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  DisableStagesFrom1(n);
  if (drawn) CountDrawn(4, 2);
}

void Render::OpFreeQuad2D(RenderOp* op) {
  auto* r = static_cast<RenderOpFreeQuad2D*>(op);
  float u0 = r->u, u1 = r->u + r->du, v0 = r->v + r->dv, v1 = r->v;
  if (r->flags & RENDEROP_FLAG_MIRROR_U) std::swap(u0, u1);
  if (r->flags & RENDEROP_FLAG_MIRROR_V) std::swap(v0, v1);
  const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
  RenderVertex2D v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {MapX(r->corners[i][0]), MapY(r->corners[i][1]), r->corners[i][2], r->rhw, r->colors[i], uv[i][0],
            uv[i][1]};
  if (!r->texture)
    StageDiffuseOnly(0);
  else
    StageTextured(0, r->flags);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetTexture(0, r->texture);
  if (DrawShared2D(gfx::kPrimTriangleStrip, 2, v, 4)) CountDrawn(4, 2);
}

// The array is freed once drawn and forgotten, so a kept record cannot free it
// twice. Triangles past the shared buffer's room are not drawn.
void Render::OpTriangles2D(RenderOp* op) {
  auto* r = static_cast<RenderOpTriangles2D*>(op);
  if (!r->vertices || r->triangleCount == 0) return;
  uint32_t triangles = std::min(r->triangleCount, kSharedVertices / 3);
  uint32_t count = triangles * 3;
  if (batchVertexPtr_) DrawQuadBatch(nullptr);
  auto* p = static_cast<RenderVertex2D*>(Platform_LockSharedVertices(0));
  if (!p) return;
  for (uint32_t i = 0; i < count; ++i) {
    const RenderTriangleVertex2D& s = r->vertices[i];
    p[i] = {MapX(s.x), MapY(s.y), s.z, s.rhw, s.color, s.u, s.v};
  }
  Platform_UnlockSharedVertices();
  StageProgram(0, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture, gfx::kTopModulate, gfx::kTaDiffuse,
               gfx::kTaTexture);
  SetTexture(0, r->texture);
  SetStreamSource(sharedVertices_);
  Platform_DrawPrimitive(gfx::kPrimTriangleList, 0, triangles);
  CountDrawn(static_cast<int>(count), static_cast<int>(triangles));
  MemFree(r->vertices);
  r->vertices = nullptr;
}

void Render::OpTexQuad2D(RenderOp* op) { DrawQuadBatch(op); }

void Render::OpQuadList(RenderOp* op) {
  auto* r = static_cast<RenderOpTexQuad2D*>(op);
  if (op->type == RENDEROP_QUADLIST_BEGIN) BeginQuadList(*r);
  else if (op->type == RENDEROP_QUADLIST_ADD) AddQuadListQuad(*r);
  else EndQuadList();
}

void Render::BeginQuadList(const RenderOpTexQuad2D& r) {
  if (batchVertexPtr_) DrawQuadBatch(nullptr);
  listVertices_ = listIndices_ = 0;
  listVertexPtr_ = static_cast<RenderVertex2D*>(Platform_LockSharedVertices(0));
  listIndexPtr_ = static_cast<uint16_t*>(Platform_LockSharedIndices(0));
  listOpening_ = r;
  listOpen_ = true;
  MultiTexStages(r);
  SetStreamSource(sharedVertices_);
  SetIndexBuffer(sharedIndices_);
}

void Render::AddQuadListQuad(const RenderOpTexQuad2D& r) {
  if (!listOpen_) return;
  if (listVertices_ + 4 >= kSharedVertices || listIndices_ + 6 >= kSharedIndices) {
    RenderOpTexQuad2D opening = listOpening_;
    EndQuadList();
    BeginQuadList(opening);
  }
  if (!listVertexPtr_ || !listIndexPtr_) return;
  RenderVertex2D* v = listVertexPtr_ + listVertices_;
  TexQuadCorners(r, v);
  const float uv[4][2] = {{r.u, r.v + r.dv}, {r.u, r.v}, {r.u + r.du, r.v + r.dv}, {r.u + r.du, r.v}};
  for (int i = 0; i < 4; ++i) {
    v[i].z = listOpening_.z, v[i].rhw = listOpening_.rhw, v[i].color = r.color;
    v[i].u = uv[i][0], v[i].v = uv[i][1];
  }
  uint16_t b = static_cast<uint16_t>(listVertices_);
  const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                            static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 2), b};
  std::memcpy(listIndexPtr_ + listIndices_, quad, sizeof quad);
  listVertices_ += 4;
  listIndices_ += 6;
}

// The shared buffers are unlocked whatever the list held, so later handlers
// and the quad batch find them free.
void Render::EndQuadList() {
  if (!listOpen_) return;
  Platform_UnlockSharedVertices();
  Platform_UnlockSharedIndices();
  listVertexPtr_ = nullptr;
  listIndexPtr_ = nullptr;
  if (listVertices_ > 0) {
    Platform_DrawIndexedPrimitive(gfx::kPrimTriangleList, 0, 0, listVertices_, 0, listIndices_ / 3);
    CountDrawn(static_cast<int>(listVertices_), static_cast<int>(listIndices_ / 3));
    int textures = (listOpening_.textures[0] != nullptr) + (listOpening_.textures[1] != nullptr) +
                   (listOpening_.textures[2] != nullptr);
    DisableStagesFrom1(textures);
  }
  listVertices_ = listIndices_ = 0;
}

void Render::OpText2D(RenderOp* op) {
  auto* r = static_cast<RenderOpText2D*>(op);
  if (r->length == 0 || !r->font) return;
  gfx::Rect rect{static_cast<int>(MapX(static_cast<float>(r->left))), static_cast<int>(MapY(static_cast<float>(r->top))),
                 static_cast<int>(MapX(static_cast<float>(r->right))),
                 static_cast<int>(MapY(static_cast<float>(r->bottom)))};
  // The length never reaches past the record's text.
  int length = static_cast<int>(std::min<uint32_t>(r->length, r->wide ? 128 : 255));
  r->font->DrawText(r->text, length, r->wide != 0, &rect, r->format, r->color);
}

void Render::OpClip2D(RenderOp* op) {
  auto* r = static_cast<RenderOpRect*>(op);
  SetScissor(static_cast<int>(r->x * screen_.screenScaleX + static_cast<float>(screen_.offset2DX)),
             static_cast<int>(r->y * screen_.screenScaleY + static_cast<float>(screen_.offset2DY)),
             static_cast<int>(r->width * screen_.screenScaleX), static_cast<int>(r->height * screen_.screenScaleY));
}

void Render::OpViewport(RenderOp* op) {
  auto* r = static_cast<RenderOpRect*>(op);
  SetDeviceViewport(static_cast<int>(r->x * screen_.screenScaleX + static_cast<float>(screen_.offset2DX)),
                    static_cast<int>(r->y * screen_.screenScaleY + static_cast<float>(screen_.offset2DY)),
                    static_cast<int>(r->width * screen_.screenScaleX),
                    static_cast<int>(r->height * screen_.screenScaleY));
}

void Render::OpDepthTest(RenderOp* op) {
  auto* r = static_cast<RenderOpDepthTest*>(op);
  SetRenderState(gfx::kRsZWriteEnable, r->enable);
  SetRenderState(gfx::kRsZEnable, r->enable);
  SetRenderState(gfx::kRsAlphaTestEnable, r->enable);
}

void Render::OpBlendMode(RenderOp* op) {
  auto* r = static_cast<RenderOpBlendMode*>(op);
  SetRenderState(gfx::kRsBlendOp, r->blendOp);
  SetRenderState(gfx::kRsSrcBlend, r->srcBlend);
  SetRenderState(gfx::kRsDestBlend, r->destBlend);
}

void Render::OpTexFilter2D(RenderOp* op) {
  auto* r = static_cast<RenderOpTexFilter2D*>(op);
  for (int stage = 0; stage < 3; ++stage) {
    SetSamplerState(stage, gfx::kSampMagFilter, r->filter);
    SetSamplerState(stage, gfx::kSampMinFilter, r->filter);
    SetSamplerState(stage, gfx::kSampMipFilter, r->filter);
  }
}

void Render::OpPolyline2D(RenderOp* op) {
  auto* r = static_cast<RenderOpPolyline2D*>(op);
  if (r->pointCount < 2) return;
  QEN_VertexBuffer* buffer = r->vertexBuffer;
  bool created = false;
  if (!buffer) {
    if (!r->points) return;
    buffer = NewVertexBuffer(r->pointCount, sizeof(RenderVertex2D), gfx::kFvfPreTransformed, false);
    if (!buffer) return;
    created = true;
    auto* v = static_cast<RenderVertex2D*>(buffer->Lock(0, 0));
    if (!v) {
      ReleaseResource(buffer);
      return;
    }
    for (uint32_t i = 0; i < r->pointCount; ++i) {
      float x = r->points[2 * i] * r->scaleX + r->originX, y = r->points[2 * i + 1] * r->scaleY + r->originY;
      v[i] = {MapX(x), MapY(y), 0.0f, 1.0f, r->color, 0, 0};
    }
    buffer->Unlock();
  }
  StageDiffuseOnly(0);
  UnbindStage(0);
  SetStreamSource(buffer);
  Platform_DrawPrimitive(gfx::kPrimLineStrip, 0, r->pointCount - 1);
  CountDrawn(static_cast<int>(r->pointCount), static_cast<int>(r->pointCount - 1));
  if (created) ReleaseResource(buffer);
}

void Render::OpClearDepth(RenderOp*) {
  FlushOperations(false, false, true, false);
  if (platform_.device) platform_.device->Clear(gfx::kClearZBuffer, options_.clearColor, 1.0f, 0);
  Setup3DStates();
}

// --- 3-D handlers

void Render::OpLine3D(RenderOp* op) {
  auto* r = static_cast<RenderOpLine3D*>(op);
  SetWorldMatrix(MatrixFrom(r->world), true);
  bool fog = fog_.request, light = lighting_;
  EnableFog(false);
  SetLighting(false);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  StageDiffuseOnly(0);
  SavedShaders saved = BindDefaultShaders();
  SetVertexFormat(gfx::kFvfSimple);
  UnbindStage(0);
  RenderVertexSimple v[2] = {{r->p0[0], r->p0[1], r->p0[2], 0, 0, 0, r->color0, 0, 0},
                             {r->p1[0], r->p1[1], r->p1[2], 0, 0, 0, r->color1, 0, 0}};
  Platform_DrawPrimitiveUP(gfx::kPrimLineList, 1, v, sizeof(RenderVertexSimple));
  EnableFog(fog);
  SetLighting(light);
  RestoreShaders(saved);
  CountDrawn(2, 1);
}

void Render::OpQuad3D(RenderOp* op) {
  auto* r = static_cast<RenderOpQuad3D*>(op);
  bool simple = (r->flags & RENDEROP_FLAG_SIMPLE) != 0;
  SavedShaders saved{};
  if (simple) {
    saved = BindDefaultShaders();
    SetVertexFormat(gfx::kFvfSimple);
  }
  SetWorldIdentity();
  if (context_.material != defaultMaterial_) ApplyMaterial(defaultMaterial_, false, 0, 0, false);
  Primitive3DStates(r->texture, r->flags, r->prefix.alphaRef);
  if (!simple) {
    state_.CallShaderConstants();
    SetFullVertexLayout();
    Platform_DrawPrimitiveUP(gfx::kPrimTriangleStrip, 2, r->full, sizeof(RenderVertexFull));
    RestoreVertexDeclaration();
  } else {
    Platform_DrawPrimitiveUP(gfx::kPrimTriangleStrip, 2, r->simple, sizeof(RenderVertexSimple));
    RestoreShaders(saved);
    state_.Set3DVertexShader(saved.vs);
    state_.Set3DPixelShader(saved.ps);
  }
  SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  CountDrawn(4, 2);
}

void Render::OpBillboard(RenderOp* op) {
  auto* r = static_cast<RenderOpBillboard*>(op);
  float s = r->size * 0.5f;  // the half size, kept out of the record
  Matrix rotation = Matrix::Identity();
  if (context_.camera) {
    Matrix view = context_.camera->view;
    view.ClearTranslation();
    view.Inverse(&rotation);
    if (r->roll != 0.0f) {
      Vec3 dir(context_.camera->target.x - context_.camera->eye.x, context_.camera->target.y - context_.camera->eye.y,
               context_.camera->target.z - context_.camera->eye.z);
      float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
      if (len > 0.0f) {
        Matrix roll;
        Matrix::SetRotationAxis(r->roll, dir.x / len, dir.y / len, dir.z / len, &roll);
        rotation.MultiplyInPlace(roll);
      }
    }
  }
  const float offsets[4][2] = {{-s, s}, {-s, -s}, {s, s}, {s, -s}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  RenderVertexSimple v[4];
  for (int i = 0; i < 4; ++i) {
    Vec3 corner;
    rotation.TransformNormal(&corner, Vec3(offsets[i][0], offsets[i][1], 0.0f));
    v[i] = {r->position[0] + corner.x, r->position[1] + corner.y, r->position[2] + corner.z, 0, 0, -1, r->color,
            uv[i][0], uv[i][1]};
  }
  SetWorldIdentity();
  SetRenderState(gfx::kRsLighting, lighting_ && r->lighting ? 1 : 0);
  SetRenderState(gfx::kRsFogEnable, fog_.request && r->fog ? 1 : 0);
  SetRenderState(gfx::kRsAlphaRef, r->prefix.alphaRef);
  SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  ClearTextureTransform(0);
  StageProgram(0, gfx::kTopModulate, gfx::kTaDiffuse, gfx::kTaTexture, gfx::kTopModulate, gfx::kTaDiffuse,
               gfx::kTaTexture);
  SetTexture(0, r->texture);
  SavedShaders saved = BindDefaultShaders();
  SetVertexFormat(gfx::kFvfSimple);
  if (r->flags & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendOne);
  Platform_DrawPrimitiveUP(gfx::kPrimTriangleStrip, 2, v, sizeof(RenderVertexSimple));
  if (r->flags & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  RestoreShaders(saved);
  CountDrawn(4, 2);
}

// The record's own triangle is drawn, from memory in the simple layout, its
// corners taking the texture's corners (0,0), (1,0), (0,1).
void Render::OpTriangle3D(RenderOp* op) {
  auto* r = static_cast<RenderOpTriangle3D*>(op);
  SetWorldIdentity();
  bool light = lighting_;
  SetLighting(false);
  SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  StageProgram(0, gfx::kTopModulate, gfx::kTaTexture, gfx::kTaDiffuse, gfx::kTopModulate, gfx::kTaTexture,
               gfx::kTaDiffuse);
  SetRenderState(gfx::kRsAlphaRef, r->prefix.alphaRef);
  SetTexture(0, r->texture);
  SavedShaders saved = BindDefaultShaders();
  SetVertexFormat(gfx::kFvfSimple);
  const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  RenderVertexSimple v[3];
  for (int i = 0; i < 3; ++i)
    v[i] = {r->points[i][0], r->points[i][1], r->points[i][2], 0, 0, -1, r->colors[i], uv[i][0], uv[i][1]};
  Platform_DrawPrimitiveUP(gfx::kPrimTriangleList, 1, v, sizeof(RenderVertexSimple));
  RestoreShaders(saved);
  SetLighting(light);
  CountDrawn(3, 1);
}

void Render::OpWaterDraw(RenderOp* op) {
  auto* r = static_cast<RenderOpWaterDraw*>(op);
  SetProjectionMatrix(MatrixFrom(r->projection), true, false);
  SetViewMatrix(MatrixFrom(r->view), true);
  SetWorldMatrix(MatrixFrom(r->world), true);
  if (r->water) r->water->DrawWaterSurface();
}

void Render::OpUserPrimitive(RenderOp* op) {
  auto* r = static_cast<RenderOpUserPrimitive*>(op);
  if (!r->vertices || r->vertexCount == 0) return;
  SavedShaders saved = BindDefaultShaders();
  SetVertexFormat(gfx::kFvfSimple);
  SetWorldIdentity();
  ApplyMaterial(defaultMaterial_, false, 0, 0xffffffffu, true);
  Primitive3DStates(r->texture, r->flags, r->prefix.alphaRef);
  if (r->indices)
    Platform_DrawIndexedPrimitiveUP(static_cast<int>(r->primitiveType), 0, r->vertexCount, r->primitiveCount,
                                    r->indices, gfx::kFmtIndex16, r->vertices, sizeof(RenderVertexSimple));
  else
    Platform_DrawPrimitiveUP(static_cast<int>(r->primitiveType), r->primitiveCount, r->vertices,
                             sizeof(RenderVertexSimple));
  if (r->flags & RENDEROP_FLAG_ADDITIVE) SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  RestoreShaders(saved);
  CountDrawn(static_cast<int>(r->vertexCount), static_cast<int>(r->primitiveCount));
}

// --- Meshes

void Render::DrawMeshGroups(const RenderOpMeshDraw& r, DrawableMesh* mesh, bool mirror) {
  for (const QEN_FaceGroup& group : mesh->groups) {
    if (!group.vertexBuffer || !group.indexBuffer) continue;
    SetIndexBuffer(group.indexBuffer);
    SetStreamSource(group.vertexBuffer);
    QEN_Material* material =
        group.materialIndex < mesh->materials.size() ? mesh->materials[group.materialIndex] : defaultMaterial_;
    if (mirror) {
      ApplyMaterial(material, false, 0, 0xffffffffu, true);
    } else {
      bool override = r.colorOverride != 0;
      uint32_t color = r.color;
      if (r.fade != 0.0f && (color >> 24) < 255) {
        override = true;
        color = (color & 0x00ffffffu) | (static_cast<uint32_t>(255.0f * (1.0f - r.fade)) << 24);
      }
      ApplyMaterial(material, override, r.colorOp, color, true);
    }
    Platform_DrawIndexedPrimitive(gfx::kPrimTriangleList, 0, 0, group.vertexCount, 0, group.indexCount / 3);
    CountDrawn(static_cast<int>(group.vertexCount), static_cast<int>(group.indexCount / 3));
  }
}

void Render::OpMeshDraw(RenderOp* op) {
  auto* r = static_cast<RenderOpMeshDraw*>(op);
  sceneValue0_ = sceneValue1_ = 0;
  sceneFactor_ = static_cast<float>(r->prefix.sortKey);
  SetRenderState(gfx::kRsAlphaRef, r->prefix.alphaRef);
  QEN_Shader* vs3D = state_.Get3DVertexShader();
  QEN_Shader* ps3D = state_.Get3DPixelShader();
  BindShadersFor(vs3D ? vs3D : state_.DefaultVertexShader(), ps3D ? ps3D : state_.DefaultPixelShader());
  DrawableMesh* mesh = r->mesh;
  if (r->actor) {
    if (DrawableMesh* lod = r->actor->GetLodMesh()) mesh = lod;
  }
  if (!mesh) return;
  // The pose of the draw: its own, else the actor's. The fixed-function path
  // skins the buffers here; a mesh skinned by the shader gets the bones as
  // constants for its groups' draws only.
  const Matrix* pose = r->animationState ? static_cast<const Matrix*>(r->animationState)
                       : r->actor        ? r->actor->GetDrawBones()
                                         : nullptr;
  if (pose && mesh->SkinBoneCount() > 0) {
    if (mesh->SkinnedByShader()) {
      context_.bones = pose;
      context_.boneCount = mesh->SkinBoneCount();
    } else {
      mesh->ApplySkin(pose, false);
    }
  }
  SetRenderState(gfx::kRsLighting, lighting_ && r->lighting ? 1 : 0);
  SetRenderState(gfx::kRsFogEnable, fog_.request && r->fog ? 1 : 0);
  Matrix savedView = view_;
  if (r->ownView) SetViewMatrix(MatrixFrom(r->view), true);
  if (r->actor && options_.zMirror && (r->actor->flags & 0x1000)) {
    SetRenderState(gfx::kRsCullMode, options_.cullMode == gfx::kCullCw ? gfx::kCullCcw : gfx::kCullCw);
    Matrix reflect, mirrored;
    Plane plane(0, 0, -1, r->actor->mirrorHeight);
    MatrixReflect(&reflect, plane);
    Matrix::Multiply(&mirrored, reflect, view_);
    Matrix viewBefore = view_;
    SetViewMatrix(mirrored, true);
    SetWorldMatrix(MatrixFrom(r->world), true);
    DrawMeshGroups(*r, mesh, true);
    SetRenderState(gfx::kRsCullMode, options_.cullMode);
    SetViewMatrix(viewBefore, true);
  }
  SetWorldMatrix(MatrixFrom(r->world), true);
  DrawMeshGroups(*r, mesh, false);
  if (r->ownView) SetViewMatrix(savedView, true);
  context_.bones = nullptr;
  context_.boneCount = 0;
}

void Render::OpMeshDraw2D(RenderOp* op) {
  auto* r = static_cast<RenderOpMeshDraw2D*>(op);
  if (!r->mesh) return;
  Vec3 c((r->mesh->boxMin.x + r->mesh->boxMax.x) * 0.5f, (r->mesh->boxMin.y + r->mesh->boxMax.y) * 0.5f,
         (r->mesh->boxMin.z + r->mesh->boxMax.z) * 0.5f);
  Matrix world, view, projection;
  Matrix::SetRotationEuler(r->rotation[0], r->rotation[1], r->rotation[2], &world);
  Matrix::TranslateXYZ(10000.0f, 0.0f, 0.0f, &world);
  Vec3 eye(c.x + 10000.0f, c.y - r->distance, c.z + r->heightOffset);
  Vec3 target(eye.x, eye.y + 1.0f, eye.z + r->look);  // looks along +y, tilted by the look value
  Matrix::SetLookAt(eye, target, Vec3(0, 0, 1), &view, false);
  Matrix::SetPerspective(0.7853982f, 1.3333334f, 1.0f, 1000000.0f, &projection, false);
  SetProjectionMatrix(projection, true, false);

  RenderOpMeshDraw m{};
  m.type = RENDEROP_MESHDRAW;
  m.size = sizeof m;
  m.target = op->target;
  m.prefix.alphaRef = options_.alphaRef;
  m.mesh = r->mesh;
  m.colorOverride = (r->color >> 24) != 255;
  m.colorOp = (r->color & 0x00ffffffu) != 0x00ffffffu ? uint32_t{gfx::kTopModulate} : 0u;
  m.color = r->color;
  m.lighting = 1;
  m.fog = 0;
  m.ownView = 1;
  std::memcpy(m.world, world.m, sizeof m.world);
  std::memcpy(m.view, view.m, sizeof m.view);

  SetLighting(true);
  SetRenderState(gfx::kRsZEnable, 1);
  SetRenderState(gfx::kRsZWriteEnable, 1);
  int saved[4] = {viewport_[0], viewport_[1], viewport_[2], viewport_[3]};
  SetDeviceViewport(static_cast<int>(r->x), static_cast<int>(r->y), static_cast<int>(r->width),
                    static_cast<int>(r->height));
  OpMeshDraw(&m);
  Setup2DStates();
  SetDeviceViewport(saved[0], saved[1], saved[2], saved[3]);
}

// --- Material application

void Render::MapStage(int stage, const QEN_MaterialMap& map) {
  if (!map.texture) {
    UnbindStage(stage);
    return;
  }
  if (map.flags & 1)
    SetTextureTransform(stage, map.matrix);
  else
    ClearTextureTransform(stage);
  SetTextureStageState(stage, gfx::kTssTexCoordIndex, map.texCoordIndex);
  SetTexture(stage, map.texture);
  SetSamplerState(stage, gfx::kSampAddressU, map.addressU);
  SetSamplerState(stage, gfx::kSampAddressV, map.addressV);
}

void Render::ApplyMaterial(QEN_Material* material, bool colorOverride, uint32_t colorOp, uint32_t color,
                           bool applyConstants) {
  if (!switchB_ || !material) return;
  if (environmentStage_ >= 0) {
    ClearTextureTransform(environmentStage_);
    SetTextureStageState(environmentStage_, gfx::kTssAlphaOp, gfx::kTopDisable);
    environmentStage_ = -1;
  }
  float alpha = material->alpha;
  material->alpha = colorOverride ? static_cast<float>(color >> 24) / 255.0f : 1.0f;
  SetMaterial(material);
  int next = 0;
  const auto& maps = material->stages[MAP_DI];
  const auto& detail = material->stages[MAP_FI];
  const int maxStages = static_cast<int>(std::min<uint32_t>(GetMaxSimultaneousTextures(), 8));
  using gfx::kTaCurrent, gfx::kTaDiffuse, gfx::kTaTexture, gfx::kTaTFactor;
  if (material->mode == 1 && !maps.empty()) {
    MapStage(0, maps[0]);
    StageProgram(0, gfx::kTopLerp, kTaTexture, kTaDiffuse, gfx::kTopSelectArg1, kTaTexture, kTaDiffuse);
    if (maps.size() > 2) MapStage(1, maps[2]);
    SetTextureStageState(1, gfx::kTssColorArg0, kTaTexture);
    StageProgram(1, gfx::kTopBlendTextureAlpha, kTaTexture, kTaCurrent, gfx::kTopSelectArg1, kTaTexture, kTaCurrent);
    if (maps.size() > 1) MapStage(2, maps[1]);
    if (colorOverride) {
      StageProgram(2, gfx::kTopBlendCurrentAlpha, kTaTexture, kTaCurrent, gfx::kTopModulate, kTaCurrent, kTaTFactor);
      SetRenderState(gfx::kRsTextureFactor, color);
    } else {
      StageProgram(2, gfx::kTopBlendCurrentAlpha, kTaTexture, kTaCurrent, gfx::kTopSelectArg1, kTaTexture,
                   kTaCurrent);
    }
    next = 3;
    if (!detail.empty()) {
      MapStage(3, detail[0]);
      StageProgram(3, gfx::kTopModulate, kTaTexture, kTaCurrent, gfx::kTopModulate, kTaTexture, kTaCurrent);
      next = 4;
    }
    if (colorOverride) {
      StageProgram(next, gfx::kTopModulate, kTaDiffuse, kTaCurrent, gfx::kTopModulate, kTaDiffuse, kTaTFactor);
      SetRenderState(gfx::kRsTextureFactor, color);
    } else {
      StageProgram(next, gfx::kTopModulate, kTaDiffuse, kTaCurrent, gfx::kTopModulate, kTaDiffuse, kTaCurrent);
    }
    ++next;
  } else if (!maps.empty()) {
    const QEN_MaterialMap& first = maps[0];
    if (colorOp != 0) {
      MapStage(0, first);
      StageProgram(0, colorOp, first.texture ? kTaTexture : kTaDiffuse, kTaTFactor, gfx::kTopSelectArg1, kTaTexture,
                   kTaCurrent);
      SetRenderState(gfx::kRsTextureFactor, color);
      StageProgram(1, gfx::kTopModulate, kTaDiffuse, kTaCurrent, gfx::kTopSelectArg1, kTaCurrent, kTaCurrent);
      next = 2;
    } else if (colorOverride) {
      MapStage(0, first);
      if (first.texture)
        StageProgram(0, gfx::kTopModulate, kTaDiffuse, kTaTexture, gfx::kTopModulate, kTaTexture, kTaTFactor);
      else
        StageProgram(0, gfx::kTopSelectArg1, kTaDiffuse, kTaTexture, gfx::kTopModulate, kTaDiffuse, kTaTFactor);
      SetRenderState(gfx::kRsTextureFactor, color);
      next = 1;
    } else {
      size_t count = material->mode == 0 ? maps.size() : 1;
      for (size_t i = 0; i < count && next < maxStages; ++i, ++next) {
        MapStage(next, maps[i]);
        if (maps[i].texture)
          StageProgram(next, gfx::kTopModulate, kTaTexture, kTaDiffuse, gfx::kTopModulate, kTaDiffuse, kTaTexture);
        else
          StageProgram(next, gfx::kTopSelectArg1, kTaDiffuse, kTaDiffuse, gfx::kTopSelectArg1, kTaDiffuse,
                       kTaDiffuse);
      }
      if (material->mode == 16) {
        uint32_t blend = material->layerBlend == 1  ? gfx::kTopBlendTextureAlpha
                         : material->layerBlend == 2 ? gfx::kTopAdd
                         : material->layerBlend == 3 ? gfx::kTopSubtract
                                                       : gfx::kTopModulate;
        for (size_t i = 1; i < maps.size() && next < maxStages; ++i, ++next) {
          MapStage(next, maps[i]);
          StageProgram(next, blend, kTaTexture, kTaCurrent, gfx::kTopModulate, kTaTexture, kTaCurrent);
        }
        if (next < maxStages) {
          StageProgram(next, gfx::kTopModulate, kTaDiffuse, kTaCurrent, gfx::kTopModulate, kTaDiffuse, kTaCurrent);
          ++next;
        }
      }
    }
  }
  if (state_.BoundVertexShader()) {
    for (const auto* list : {&material->secondMaps, &material->shaderMaps}) {
      for (const QEN_MaterialMap& map : *list) {
        if (next >= 8) break;
        SetTexture(next, map.texture);
        SetSamplerState(next, gfx::kSampAddressU, map.addressU);
        SetSamplerState(next, gfx::kSampAddressV, map.addressV);
        ++next;
      }
    }
  }
  if (switchA_ && material->environmentMap && material->environmentMap->texture && next < maxStages) {
    QEN_MaterialMap env = *material->environmentMap;
    MapStage(next, env);
    SetTextureStageState(next, gfx::kTssTexCoordIndex, env.texCoordIndex | 0x30000u);
    StageProgram(next, gfx::kTopBlendTextureAlpha, kTaTexture, kTaCurrent, gfx::kTopSelectArg1, kTaCurrent,
                 kTaCurrent);
    environmentStage_ = next++;
  }
  if (next < static_cast<int>(GetMaxSimultaneousTextures()) && next < kStages) {
    SetTextureStageState(next, gfx::kTssColorOp, gfx::kTopDisable);
    SetTextureStageState(next, gfx::kTssAlphaOp, gfx::kTopDisable);
    UnbindStage(next);
  }
  SetRenderState(gfx::kRsCullMode, material->twoSided ? gfx::kCullNone : options_.cullMode);
  if (colorOp == 0) SetRenderState(gfx::kRsTextureFactor, 0);
  if (applyConstants) {
    state_.CallShaderConstants();
  }
  stagesUsed_ = next;
  material->alpha = alpha;
}
