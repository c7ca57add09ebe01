// The remaining transform, lighting, fog and viewport operations of the state
// cache. Requests are kept in Render even when they cannot reach the device
// (a shader is bound), so the default set-up can apply them later.
#include <cstring>

#include "render/render.h"

namespace {

uint32_t TransformFloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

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
  dirty2D = true;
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
  fogColor = argb;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogColor, argb);
}

void Render::SetFogStart(float distance) {
  fogStart = distance;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogStart, TransformFloatBits(fogInverse ? -distance : distance));
}

void Render::SetFogEnd(float distance) {
  fogEnd = distance;
  if (!ShaderBound()) SetRenderState(gfx::kRsFogEnd, TransformFloatBits(fogInverse ? -distance : distance));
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
