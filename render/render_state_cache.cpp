// The device-state cache: every render, texture-stage and sampler state, the
// shader bindings, textures, buffers and the vertex format go through here, so
// a value already on the device costs one comparison. Also the transforms,
// lighting, fog, viewport and scissor requests the executor sets.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/texture/animated_texture.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

bool Render::ShaderBound() const {
  return (boundVSHeld_ && boundVS_) || (boundPSHeld_ && boundPS_);
}

void Render::SetRenderState(int state, uint32_t value) {
  if (state < kRenderStateFirst || state > kRenderStateLast) return;
  uint32_t& cached = renderStates_[state - kRenderStateFirst];
  if (cached == value) return;
  cached = value;
  if (platform_.device) platform_.device->SetRenderState(state, value);
}

uint32_t Render::GetRenderState(int state) {
  uint32_t value = kNotHeld;
  if (platform_.device) platform_.device->GetRenderState(state, &value);
  return value;
}

void Render::SetTextureStageState(int stage, int state, uint32_t value) {
  if (ShaderBound()) return;
  if (stage < 0 || stage >= kStages || state < 1 || state > kStageStates) return;
  uint32_t& cached = stageStates_[stage][state - 1];
  if (cached == value) return;
  cached = value;
  if (platform_.device) platform_.device->SetTextureStageState(static_cast<uint32_t>(stage), state, value);
}

void Render::SetSamplerState(int stage, int state, uint32_t value) {
  if (stage < 0 || stage >= kStages || state < 1 || state > kSamplerStates) return;
  uint32_t& cached = samplerStates_[stage][state - 1];
  if (cached == value) return;
  cached = value;
  if (platform_.device) platform_.device->SetSamplerState(static_cast<uint32_t>(stage), state, value);
}

namespace {

gfx::Shader* DeviceShaderOf(const QEN_Shader* shader) {
  return shader && shader->program ? shader->program->DeviceShader() : nullptr;
}

}  // namespace

// A shader without device code (none loaded yet) still counts as bound for the
// cache, so the stage states stay silent; the device then runs fixed function.
void Render::SetVertexShader(QEN_Shader* shader) {
  if (!shader) shader = defaultVS_;
  if (boundVSHeld_ && boundVS_ == shader) return;
  boundVS_ = shader;
  boundVSHeld_ = true;
  gfx::Device* d = platform_.device;
  if (!d) return;
  d->SetVertexShader(DeviceShaderOf(shader));
  auto* vertex = dynamic_cast<QEN_VertexShader*>(shader);
  if (vertex && vertex->declaration) {
    d->SetVertexDeclaration(vertex->declaration.get());
    return;
  }
  // No declaration: the vertex format describes the input again.
  if (!shader) d->SetVertexDeclaration(nullptr);
  if (currentFvf_) d->SetFVF(currentFvf_);
}

// After a draw with a declaration of its own, the bound shader's one again.
void Render::RestoreVertexDeclaration() {
  auto* vertex = dynamic_cast<QEN_VertexShader*>(boundVSHeld_ ? boundVS_ : nullptr);
  if (platform_.device && vertex && vertex->declaration)
    platform_.device->SetVertexDeclaration(vertex->declaration.get());
}

void Render::SetPixelShader(QEN_Shader* shader) {
  if (!shader) shader = defaultPS_;
  if (boundPSHeld_ && boundPS_ == shader) return;
  boundPS_ = shader;
  boundPSHeld_ = true;
  if (platform_.device) platform_.device->SetPixelShader(DeviceShaderOf(shader));
}

void Render::SetVertexFormat(uint32_t fvf) {
  if (fvf == currentFvf_) return;
  currentFvf_ = fvf;
  if (platform_.device) platform_.device->SetFVF(fvf);
}

void Render::SetTexture(int stage, QEN_Texture* texture) {
  if (stage < 0 || stage >= kStages || !switchC) return;
  if (texture && texture->category == RENDER_RESOURCE_ANITEXTURE_REF) {
    // A reference advances by the frames presented since its last binding and
    // is bound again, so its current frame is what the stage shows.
    auto* ref = static_cast<QEN_AniTextureRef*>(texture);
    ref->Tick(static_cast<uint32_t>(ref->clock));
    ref->clock = static_cast<float>(frameCount);
    boundTextures_[stage] = nullptr;
  }
  if (boundTextures_[stage] == texture) return;
  boundTextures_[stage] = texture;
  Platform_BindTexture(stage, texture);
}

void Render::SetStreamSource(QEN_VertexBuffer* buffer) {
  if (buffer == currentVB_) return;
  currentVB_ = buffer;
  Platform_SetStreamSource(buffer);
}

void Render::SetIndexBuffer(QEN_IndexBuffer* buffer) {
  if (buffer == currentIB_) return;
  currentIB_ = buffer;
  Platform_SetIndices(buffer);
}

void Render::SyncStateCache(bool fill) {
  gfx::Device* d = platform_.device;
  for (int s = kRenderStateFirst; s <= kRenderStateLast; ++s) {
    uint32_t& entry = renderStates_[s - kRenderStateFirst];
    entry = kNotHeld;
    if (!fill || !d) continue;
    uint32_t value = kNotHeld;
    d->GetRenderState(s, &value);
    if (value == kNotHeld) continue;
    entry = value;
    d->SetRenderState(s, value);
  }
  for (int stage = 0; stage < kStages; ++stage) {
    boundTextures_[stage] = nullptr;
    for (int s = 1; s <= kStageStates; ++s) {
      uint32_t& entry = stageStates_[stage][s - 1];
      entry = kNotHeld;
      if (!fill || !d || ShaderBound()) continue;
      uint32_t value = Platform_GetTextureStageState(stage, s);
      if (value == kNotHeld) continue;
      entry = value;
      d->SetTextureStageState(static_cast<uint32_t>(stage), s, value);
    }
    for (int s = 1; s <= kSamplerStates; ++s) {
      uint32_t& entry = samplerStates_[stage][s - 1];
      entry = kNotHeld;
      if (!fill || !d) continue;
      uint32_t value = Platform_GetSamplerState(stage, s);
      if (value == kNotHeld) continue;
      entry = value;
      d->SetSamplerState(static_cast<uint32_t>(stage), s, value);
    }
  }
  currentMaterial = nullptr;
  vs3D_ = ps3D_ = nullptr;
  boundVS_ = boundPS_ = nullptr;
  boundVSHeld_ = boundPSHeld_ = true;
  if (defaultVS_) SetVertexShader(defaultVS_);
  SetPixelShader(ps3D_ ? ps3D_ : defaultPS_);
  currentFvf_ = 0;
  currentVB_ = nullptr;
  currentIB_ = nullptr;
  cullMode = gfx::kCullCw;
  ApplyDefaultStates();
  dirty2D = true;
}

void Render::ApplyDefaultStates() {
  struct StateValue {
    int state;
    uint32_t value;
  };
  const StateValue kFirst[] = {
      {gfx::kRsZEnable, 1},        {gfx::kRsZWriteEnable, 1},    {gfx::kRsZFunc, gfx::kCmpLessEqual},
      {gfx::kRsShadeMode, 3},      {gfx::kRsFillMode, gfx::kFillSolid}, {gfx::kRsCullMode, cullMode},
      {gfx::kRsStencilFunc, 4},    {gfx::kRsStencilMask, 0},     {gfx::kRsStencilWriteMask, 0},
      {gfx::kRsLocalViewer, 1},    {gfx::kRsColorWriteEnable, 0xffffffffu}, {gfx::kRsScissorTestEnable, 1},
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
    SetSamplerState(stage, gfx::kSampMagFilter, texFilter);
    SetSamplerState(stage, gfx::kSampMinFilter, texFilter);
    SetSamplerState(stage, gfx::kSampMipFilter, texFilter);
    SetSamplerState(stage, gfx::kSampAddressU, texAddressU);
    SetSamplerState(stage, gfx::kSampAddressV, texAddressV);
  }
  const StateValue kBlend[] = {
      {gfx::kRsSpecularEnable, 0},   {gfx::kRsSeparateAlphaBlendEnable, 1}, {gfx::kRsSrcBlendAlpha, gfx::kBlendOne},
      {gfx::kRsDestBlendAlpha, gfx::kBlendOne}, {gfx::kRsBlendOpAlpha, gfx::kBlendOpAdd},
      {gfx::kRsBlendOp, gfx::kBlendOpAdd}, {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha},
      {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha}, {gfx::kRsAlphaBlendEnable, 0},
      {gfx::kRsLighting, lighting_ ? 1u : 0u}, {gfx::kRsDitherEnable, 1}, {gfx::kRsVertexBlend, 0},
      {gfx::kRsMultisampleAntialias, 1}, {gfx::kRsNormalizeNormals, 1}, {gfx::kRsAlphaFunc, gfx::kCmpGreaterEqual},
      {gfx::kRsAlphaRef, alphaRef},
  };
  for (const auto& sv : kBlend) SetRenderState(sv.state, sv.value);
  if (!ShaderBound()) {
    SetRenderState(gfx::kRsFogColor, fogColor);
    SetRenderState(gfx::kRsFogTableMode, 3);
    SetRenderState(gfx::kRsFogStart, FloatBits(fogInverse ? -fogStart : fogStart));
    SetRenderState(gfx::kRsFogEnd, FloatBits(fogInverse ? -fogEnd : fogEnd));
  }
  SetRenderState(gfx::kRsFogEnable, fogRequest ? 1 : 0);
  SetScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
  SetDeviceViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  const StateValue kLast[] = {
      {gfx::kRsColorVertex, 1},           {gfx::kRsDiffuseMaterialSource, 0}, {gfx::kRsAmbientMaterialSource, 0},
      {gfx::kRsSpecularMaterialSource, 0}, {gfx::kRsEmissiveMaterialSource, 0}, {gfx::kRsClipping, 1},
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
  dirty2D = true;
}

void Render::EnableFog(bool on) {
  fogRequest = on;
  SetRenderState(gfx::kRsFogEnable, on ? 1 : 0);
  dirty2D = true;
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
  Clipped c = ClipToScreen(x, y, w, h, width, height);
  viewport_[0] = c.x, viewport_[1] = c.y, viewport_[2] = c.w, viewport_[3] = c.h;
  dirty2D = true;
  return Platform_SetViewport(c.x, c.y, c.w, c.h);
}

bool Render::SetScissor(int x, int y, int w, int h) {
  Clipped c = ClipToScreen(x, y, w, h, width, height);
  scissor_[0] = c.x, scissor_[1] = c.y, scissor_[2] = c.w, scissor_[3] = c.h;
  return Platform_SetScissorRect(c.x, c.y, c.w, c.h);
}

void Render::SetMaterial(QEN_Material* material) {
  currentMaterial = material;
  Platform_SetMaterial(material);
}
