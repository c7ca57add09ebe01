// The device-state cache: a value already on the device costs one comparison.
#include "render/render_state_cache.h"

#include <algorithm>

#include "render/render_resources.h"

RenderStateCache::RenderStateCache(gfx::Device* const& device) : device_(device) {
  std::fill(std::begin(renderStates_), std::end(renderStates_), kNotHeld);
  for (auto& s : stageStates_) std::fill(std::begin(s), std::end(s), kNotHeld);
  for (auto& s : samplerStates_) std::fill(std::begin(s), std::end(s), kNotHeld);
}

void RenderStateCache::SetRenderState(int state, uint32_t value) {
  if (state < kRenderStateFirst || state > kRenderStateLast) return;
  uint32_t& cached = renderStates_[state - kRenderStateFirst];
  if (cached == value) return;
  cached = value;
  if (device_) device_->SetRenderState(state, value);
}

uint32_t RenderStateCache::GetRenderState(int state) const {
  uint32_t value = kNotHeld;
  if (device_) device_->GetRenderState(state, &value);
  return value;
}

void RenderStateCache::SetTextureStageState(int stage, int state, uint32_t value) {
  if (ShaderBound()) return;
  if (stage < 0 || stage >= kStages || state < 1 || state > kStageStates) return;
  uint32_t& cached = stageStates_[stage][state - 1];
  if (cached == value) return;
  cached = value;
  if (device_) device_->SetTextureStageState(static_cast<uint32_t>(stage), state, value);
}

void RenderStateCache::SetSamplerState(int stage, int state, uint32_t value) {
  if (stage < 0 || stage >= kStages || state < 1 || state > kSamplerStates) return;
  uint32_t& cached = samplerStates_[stage][state - 1];
  if (cached == value) return;
  cached = value;
  if (device_) device_->SetSamplerState(static_cast<uint32_t>(stage), state, value);
}

namespace {

gfx::Shader* DeviceShaderOf(const QEN_Shader* shader) {
  return shader && shader->program ? shader->program->DeviceShader() : nullptr;
}

}  // namespace

// A shader without device code (none loaded yet) still counts as bound for the
// cache, so the stage states stay silent; the device then runs fixed function.
void RenderStateCache::SetVertexShader(QEN_Shader* shader) {
  if (!shader) shader = defaultVS_;
  if (boundVSHeld_ && boundVS_ == shader) return;
  boundVS_ = shader;
  boundVSHeld_ = true;
  gfx::Device* d = device_;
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

void RenderStateCache::RestoreVertexDeclaration() {
  auto* vertex = dynamic_cast<QEN_VertexShader*>(boundVSHeld_ ? boundVS_ : nullptr);
  if (device_ && vertex && vertex->declaration) device_->SetVertexDeclaration(vertex->declaration.get());
}

void RenderStateCache::SetPixelShader(QEN_Shader* shader) {
  if (!shader) shader = defaultPS_;
  if (boundPSHeld_ && boundPS_ == shader) return;
  boundPS_ = shader;
  boundPSHeld_ = true;
  if (device_) device_->SetPixelShader(DeviceShaderOf(shader));
}

void RenderStateCache::CallShaderConstants() {
  if (boundVSHeld_ && boundVS_) boundVS_->CallConstants();
  if (boundPSHeld_ && boundPS_) boundPS_->CallConstants();
}

void RenderStateCache::SetVertexFormat(uint32_t fvf) {
  if (fvf == currentFvf_) return;
  currentFvf_ = fvf;
  if (device_) device_->SetFVF(fvf);
}

void RenderStateCache::SetStreamSource(QEN_VertexBuffer* buffer) {
  if (buffer == currentVB_) return;
  currentVB_ = buffer;
  BindStreamSource(buffer);
}

void RenderStateCache::SetIndexBuffer(QEN_IndexBuffer* buffer) {
  if (buffer == currentIB_) return;
  currentIB_ = buffer;
  BindIndices(buffer);
}

void RenderStateCache::BindStreamSource(QEN_VertexBuffer* buffer) {
  if (!device_ || !buffer) return;
  device_->SetStreamSource(0, buffer->device.get(), 0, buffer->vertexSize);
  if (buffer->vertexFormat != currentFvf_) {
    currentFvf_ = buffer->vertexFormat;
    device_->SetFVF(currentFvf_);
  }
}

void RenderStateCache::BindIndices(QEN_IndexBuffer* buffer) {
  if (device_) device_->SetIndices(buffer ? buffer->device.get() : nullptr);
}

void RenderStateCache::SetVertexBuffer(QEN_VertexBuffer* buffer) {
  currentVB_ = buffer;
  if (buffer) BindStreamSource(buffer);
}

void RenderStateCache::SetTexture(int stage, QEN_Texture* texture) {
  if (stage < 0 || stage >= kStages) return;
  if (boundTextures_[stage] == texture) return;
  boundTextures_[stage] = texture;
  BindTexture(stage, texture);
}

void RenderStateCache::BindTexture(int stage, QEN_Texture* texture) {
  gfx::Device* d = device_;
  if (!d) return;
  if (!texture) {
    d->SetTexture(static_cast<uint32_t>(stage), nullptr);
    return;
  }
  SetSamplerState(stage, gfx::kSampAddressU, texture->addressU);
  SetSamplerState(stage, gfx::kSampAddressV, texture->addressV);
  SetSamplerState(stage, gfx::kSampMagFilter, texture->filter);
  SetSamplerState(stage, gfx::kSampMinFilter, texture->filter);
  SetSamplerState(stage, gfx::kSampMipFilter, texture->filter);
  d->SetTexture(static_cast<uint32_t>(stage), texture->device.get());
  // Paletted textures: the reference device keeps no palettes (it refuses
  // the paletted formats), so there is no current palette to select.
}

void RenderStateCache::ForgetTextures() { std::fill(std::begin(boundTextures_), std::end(boundTextures_), nullptr); }

void RenderStateCache::Sync(bool fill) {
  gfx::Device* d = device_;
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
      uint32_t value = kNotHeld;
      d->GetTextureStageState(static_cast<uint32_t>(stage), s, &value);
      if (value == kNotHeld) continue;
      entry = value;
      d->SetTextureStageState(static_cast<uint32_t>(stage), s, value);
    }
    for (int s = 1; s <= kSamplerStates; ++s) {
      uint32_t& entry = samplerStates_[stage][s - 1];
      entry = kNotHeld;
      if (!fill || !d) continue;
      uint32_t value = kNotHeld;
      d->GetSamplerState(static_cast<uint32_t>(stage), s, &value);
      if (value == kNotHeld) continue;
      entry = value;
      d->SetSamplerState(static_cast<uint32_t>(stage), s, value);
    }
  }
  vs3D_ = ps3D_ = nullptr;
  boundVS_ = boundPS_ = nullptr;
  boundVSHeld_ = boundPSHeld_ = true;
  if (defaultVS_) SetVertexShader(defaultVS_);
  SetPixelShader(ps3D_ ? ps3D_ : defaultPS_);
  currentFvf_ = 0;
  currentVB_ = nullptr;
  currentIB_ = nullptr;
}

void RenderStateCache::Forget(const QEN_RenderObject* object) {
  for (int stage = 0; stage < kStages; ++stage) {
    if (boundTextures_[stage] != object) continue;
    boundTextures_[stage] = nullptr;
    if (device_) device_->SetTexture(static_cast<uint32_t>(stage), nullptr);
  }
  if (boundVS_ == object) boundVSHeld_ = false, boundVS_ = nullptr;
  if (boundPS_ == object) boundPSHeld_ = false, boundPS_ = nullptr;
  if (vs3D_ == object) vs3D_ = nullptr;
  if (ps3D_ == object) ps3D_ = nullptr;
  if (currentVB_ == object) currentVB_ = nullptr;
  if (currentIB_ == object) currentIB_ = nullptr;
}
