// What Render asks of the device state through its cache: the default
// set-up, stage textures, transforms, lighting, fog, viewport and scissor.
// Requests are kept in Render even when they cannot reach the device (a
// shader is bound), so the default set-up can apply them later.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/drawables.h"
#include "render/render.h"
#include "render/texture/animated_texture.h"

namespace {

uint32_t TransformFloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

void Render::SetTexture(int stage, QEN_Texture* texture) {
  if (stage < 0 || stage >= kStages || !switchC_) return;
  if (texture && texture->category == RENDER_RESOURCE_ANITEXTURE_REF) {
    // A reference advances by the frames presented since its last binding and
    // is bound again, so its current frame is what the stage shows.
    auto* ref = static_cast<QEN_AniTextureRef*>(texture);
    ref->Tick(static_cast<uint32_t>(ref->clock));
    ref->clock = static_cast<float>(frame_.Count());
    state_.ForgetTexture(stage);
  }
  state_.SetTexture(stage, texture);
}

void Render::SyncStateCache(bool fill) {
  state_.Sync(fill);
  context_.material = nullptr;
  options_.cullMode = gfx::kCullCw;
  ApplyDefaultStates();
  dirty2D_ = true;
}

void Render::ApplyDefaultStates() {
  struct StateValue {
    int state;
    uint32_t value;
  };
  const StateValue kFirst[] = {
      {gfx::kRsZEnable, 1},
      {gfx::kRsZWriteEnable, 1},
      {gfx::kRsZFunc, gfx::kCmpLessEqual},
      {gfx::kRsShadeMode, 3},
      {gfx::kRsFillMode, gfx::kFillSolid},
      {gfx::kRsCullMode, options_.cullMode},
      {gfx::kRsStencilFunc, 4},
      {gfx::kRsStencilMask, 0},
      {gfx::kRsStencilWriteMask, 0},
      {gfx::kRsLocalViewer, 1},
      {gfx::kRsColorWriteEnable, 0xffffffffu},
      {gfx::kRsScissorTestEnable, 1},
  };
  for (const auto& sv : kFirst) SetRenderState(sv.state, sv.value);

  SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
  SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
  SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
  SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
  SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
  SetTextureStageState(1, gfx::kTssColorArg1, gfx::kTaTexture);
  SetTextureStageState(1, gfx::kTssColorArg2, gfx::kTaDiffuse);
  SetTextureStageState(1, gfx::kTssTexCoordIndex, 0);
  for (int stage = 0; stage < kStages; ++stage) {
    SetSamplerState(stage, gfx::kSampMagFilter, options_.texFilter);
    SetSamplerState(stage, gfx::kSampMinFilter, options_.texFilter);
    SetSamplerState(stage, gfx::kSampMipFilter, options_.texFilter);
    SetSamplerState(stage, gfx::kSampAddressU, options_.texAddressU);
    SetSamplerState(stage, gfx::kSampAddressV, options_.texAddressV);
  }
  const StateValue kBlend[] = {
      {gfx::kRsSpecularEnable, 0},
      {gfx::kRsSeparateAlphaBlendEnable, 1},
      {gfx::kRsSrcBlendAlpha, gfx::kBlendOne},
      {gfx::kRsDestBlendAlpha, gfx::kBlendOne},
      {gfx::kRsBlendOpAlpha, gfx::kBlendOpAdd},
      {gfx::kRsBlendOp, gfx::kBlendOpAdd},
      {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha},
      {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha},
      {gfx::kRsAlphaBlendEnable, 0},
      {gfx::kRsLighting, lighting_ ? 1u : 0u},
      {gfx::kRsDitherEnable, 1},
      {gfx::kRsVertexBlend, 0},
      {gfx::kRsMultisampleAntialias, 1},
      {gfx::kRsNormalizeNormals, 1},
      {gfx::kRsAlphaFunc, gfx::kCmpGreaterEqual},
      {gfx::kRsAlphaRef, options_.alphaRef},
  };
  for (const auto& sv : kBlend) SetRenderState(sv.state, sv.value);
  if (!ShaderBound()) {
    SetRenderState(gfx::kRsFogColor, fog_.color);
    SetRenderState(gfx::kRsFogTableMode, 3);
    SetRenderState(gfx::kRsFogStart, TransformFloatBits(fog_.inverse ? -fog_.start : fog_.start));
    SetRenderState(gfx::kRsFogEnd, TransformFloatBits(fog_.inverse ? -fog_.end : fog_.end));
  }
  SetRenderState(gfx::kRsFogEnable, fog_.request ? 1 : 0);
  SetScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
  SetDeviceViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  const StateValue kLast[] = {
      {gfx::kRsColorVertex, 1},
      {gfx::kRsDiffuseMaterialSource, 0},
      {gfx::kRsAmbientMaterialSource, 0},
      {gfx::kRsSpecularMaterialSource, 0},
      {gfx::kRsEmissiveMaterialSource, 0},
      {gfx::kRsClipping, 1},
  };
  for (const auto& sv : kLast) SetRenderState(sv.state, sv.value);
}

// --- Transforms

void Render::SetWorldMatrix(const Matrix& m, bool apply) {
  worldIsIdentity_ = false;
  world_ = m;
  if (apply) Platform_SetTransform(gfx::kTsWorld, world_);
}

void Render::SetWorldIdentity() {
  if (worldIsIdentity_) return;
  world_ = Matrix::Identity();
  Platform_SetTransform(gfx::kTsWorld, world_);
  worldIsIdentity_ = true;
}

void Render::SetViewMatrix(const Matrix& m, bool apply) {
  view_ = m;
  if (apply) Platform_SetTransform(gfx::kTsView, view_);
}

void Render::SetProjectionMatrix(const Matrix& m, bool apply, bool orthographic) {
  projection_ = m;
  orthographic_ = orthographic;
  if (apply) Platform_SetTransform(gfx::kTsProjection, projection_);
}

void Render::SetTextureTransform(int stage, const Matrix& m) {
  if (stage < 0 || stage >= 8) return;
  Matrix& t = textureMatrices_[stage];
  t = m;
  for (int i = 0; i < 3; ++i) t.m[2][i] = t.m[3][i];
  if (!ShaderBound()) SetTextureStageState(stage, gfx::kTssTextureTransformFlags, 2);
  textureMatrixSet_[stage] = true;
  Platform_SetTransform(gfx::kTsTexture0 + stage, t);
}

void Render::ClearTextureTransform(int stage) {
  if (stage < 0 || stage >= 8 || !textureMatrixSet_[stage]) return;
  if (!ShaderBound()) SetTextureStageState(stage, gfx::kTssTextureTransformFlags, 0);
  textureMatrixSet_[stage] = false;
  textureMatrices_[stage] = Matrix::Identity();
}

// --- Lighting and fog

void Render::SetLighting(bool on) {
  lighting_ = on && GetMaxLights() > 0;
  SetRenderState(gfx::kRsLighting, lighting_ ? 1 : 0);
  dirty2D_ = true;
}

void Render::EnableFog(bool on) {
  fog_.request = on;
  SetRenderState(gfx::kRsFogEnable, on ? 1 : 0);
  dirty2D_ = true;
}

// --- Viewport and scissor: both clip to the back buffer.

namespace {

struct Clipped {
  int x, y, w, h;
};

Clipped ClipToScreen(int x, int y, int w, int h, int screenW, int screenH) {
  int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + w - 1, screenW - 1), bottom = std::min(y + h - 1, screenH - 1);
  if (right < left || bottom < top || w <= 0 || h <= 0) return {0, 0, 0, 0};
  return {left, top, std::abs(right - left) + 1, std::abs(bottom - top) + 1};
}

}  // namespace

bool Render::SetDeviceViewport(int x, int y, int w, int h) {
  if (x == viewport_[0] && y == viewport_[1] && w == viewport_[2] && h == viewport_[3]) return true;
  Clipped c = ClipToScreen(x, y, w, h, screen_.width, screen_.height);
  viewport_[0] = c.x, viewport_[1] = c.y, viewport_[2] = c.w, viewport_[3] = c.h;
  dirty2D_ = true;
  return Platform_SetViewport(c.x, c.y, c.w, c.h);
}

bool Render::SetScissor(int x, int y, int w, int h) {
  Clipped c = ClipToScreen(x, y, w, h, screen_.width, screen_.height);
  scissor_[0] = c.x, scissor_[1] = c.y, scissor_[2] = c.w, scissor_[3] = c.h;
  return Platform_SetScissorRect(c.x, c.y, c.w, c.h);
}

void Render::SetMaterial(QEN_Material* material) {
  context_.material = material;
  Platform_SetMaterial(material);
}

Matrix Render::GetWorldViewProjMatrix() const {
  Matrix wv, out;
  Matrix::Multiply(&wv, world_, view_);
  Matrix::Multiply(&out, wv, projection_);
  return out;
}

Matrix Render::GetViewProjMatrix() const {
  Matrix out;
  Matrix::Multiply(&out, view_, projection_);
  return out;
}

Matrix Render::GetWorldViewMatrix() const {
  Matrix out;
  Matrix::Multiply(&out, world_, view_);
  return out;
}

// --- Lighting

void Render::SetSpecular(bool on) {
  SetRenderState(gfx::kRsSpecularEnable, on && specularAllowed_ ? 1 : 0);
  dirty2D_ = true;
}

void Render::EnableLight(int index) {
  if (platform_.device && index >= 0) platform_.device->LightEnable(static_cast<uint32_t>(index), true);
}

void Render::DisableLight(int index) {
  if (platform_.device && index >= 0) platform_.device->LightEnable(static_cast<uint32_t>(index), false);
}

bool Render::GetLightEnabled(int index) {
  bool on = false;
  if (platform_.device && index >= 0) platform_.device->GetLightEnable(static_cast<uint32_t>(index), &on);
  return on;
}

void Render::SetLight(int index, const gfx::Light& light) {
  if (platform_.device && index >= 0) platform_.device->SetLight(static_cast<uint32_t>(index), light);
}

bool Render::GetLight(int index, gfx::Light* out) {
  return platform_.device && out && index >= 0 &&
         platform_.device->GetLight(static_cast<uint32_t>(index), out) == gfx::Result::Ok;
}

uint32_t Render::GetAmbientColor() { return GetRenderState(gfx::kRsAmbient); }

// --- Fog: the fixed-function fog states stay off the device while a shader is bound.

void Render::SetFogColor(uint32_t argb) {
  fog_.color = argb;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogColor, argb);
}

void Render::SetFogStart(float distance) {
  fog_.start = distance;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogStart, TransformFloatBits(fog_.inverse ? -distance : distance));
}

void Render::SetFogEnd(float distance) {
  fog_.end = distance;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogEnd, TransformFloatBits(fog_.inverse ? -distance : distance));
}

void Render::SetFogTableMode(uint32_t mode) {
  if (!ShaderBound()) SetRenderState(gfx::kRsFogTableMode, mode);
}

void Render::SetFogVertexMode(uint32_t mode) {
  if (!ShaderBound()) SetRenderState(gfx::kRsFogVertexMode, mode);
}

void Render::SetFogDensity(float density) {
  if (!ShaderBound()) SetRenderState(gfx::kRsFogDensity, TransformFloatBits(density));
}

void Render::SetRangeFog(bool on) {
  if (!ShaderBound()) SetRenderState(gfx::kRsRangeFogEnable, on ? 1 : 0);
}

// --- Viewport forms

void Render::GetDeviceViewport(int* x, int* y, int* w, int* h) const {
  if (x) *x = viewport_[0];
  if (y) *y = viewport_[1];
  if (w) *w = viewport_[2];
  if (h) *h = viewport_[3];
}

void Render::GetDeviceViewport(gfx::Viewport* out) const {
  if (!out) return;
  out->x = static_cast<uint32_t>(viewport_[0]);
  out->y = static_cast<uint32_t>(viewport_[1]);
  out->width = static_cast<uint32_t>(viewport_[2]);
  out->height = static_cast<uint32_t>(viewport_[3]);
  out->minZ = 0.0f;
  out->maxZ = 1.0f;
}
