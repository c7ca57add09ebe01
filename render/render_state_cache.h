// RenderStateCache: what the renderer last gave the device. Every render,
// texture-stage and sampler state, the shader bindings, the textures of the
// stages, the stream source, the indices and the vertex format go through
// here, so a value already on the device costs one comparison.
#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

class QEN_RenderObject;
class QEN_Shader;
class QEN_Texture;
class QEN_VertexBuffer;
class QEN_IndexBuffer;

class RenderStateCache {
 public:
  static constexpr int kRenderStateFirst = 7;
  static constexpr int kRenderStateLast = 210;
  static constexpr int kStages = 16;
  static constexpr int kStageStates = 32;
  static constexpr int kSamplerStates = 13;
  static constexpr uint32_t kNotHeld = 0xffffffffu;

  // The device is read through the owner's pointer, which the owner changes
  // when it opens or drops a device.
  explicit RenderStateCache(gfx::Device* const& device);
  RenderStateCache(const RenderStateCache&) = delete;
  RenderStateCache& operator=(const RenderStateCache&) = delete;

  // --- States
  void SetRenderState(int state, uint32_t value);
  // Read from the device itself (kNotHeld without one).
  uint32_t GetRenderState(int state) const;
  // Silent while a shader is bound.
  void SetTextureStageState(int stage, int state, uint32_t value);
  void SetSamplerState(int stage, int state, uint32_t value);
  uint32_t CachedRenderState(int state) const { return renderStates_[state - kRenderStateFirst]; }
  uint32_t CachedStageState(int stage, int state) const { return stageStates_[stage][state - 1]; }
  uint32_t CachedSamplerState(int stage, int state) const { return samplerStates_[stage][state - 1]; }
  // Every entry forgotten; with fill, taken again from the device and set back
  // on it. Shader slots, streams and stage textures are forgotten too, and the
  // default shaders bound.
  void Sync(bool fill);

  // --- Shaders: the bound pair, the roles the scene and the 2-D pass pick,
  // and the defaults taken where a role is empty.
  bool ShaderBound() const { return (boundVSHeld_ && boundVS_) || (boundPSHeld_ && boundPS_); }
  void SetVertexShader(QEN_Shader* shader);
  void SetPixelShader(QEN_Shader* shader);
  // The bound shaders (null where none is held).
  QEN_Shader* BoundVertexShader() const { return boundVSHeld_ ? boundVS_ : nullptr; }
  QEN_Shader* BoundPixelShader() const { return boundPSHeld_ ? boundPS_ : nullptr; }
  // Neither binding is taken as known: the next set of each reaches the device.
  void ForgetShaderBindings() { boundVSHeld_ = boundPSHeld_ = false; }
  // The bound shaders' constants, set for the draw being made.
  void CallShaderConstants();
  // After a draw with a declaration of its own, the bound shader's one again.
  void RestoreVertexDeclaration();
  void Set3DVertexShader(QEN_Shader* shader) { vs3D_ = shader; }
  QEN_Shader* Get3DVertexShader() const { return vs3D_; }
  void Set3DPixelShader(QEN_Shader* shader) { ps3D_ = shader; }
  QEN_Shader* Get3DPixelShader() const { return ps3D_; }
  void Set2DVertexShader(QEN_Shader* shader) { vs2D_ = shader; }
  QEN_Shader* Get2DVertexShader() const { return vs2D_; }
  void Set2DPixelShader(QEN_Shader* shader) { ps2D_ = shader; }
  QEN_Shader* Get2DPixelShader() const { return ps2D_; }
  void SetDefaultShaders(QEN_Shader* vertex, QEN_Shader* pixel) { defaultVS_ = vertex, defaultPS_ = pixel; }
  QEN_Shader* DefaultVertexShader() const { return defaultVS_; }
  QEN_Shader* DefaultPixelShader() const { return defaultPS_; }

  // --- Vertex input
  void SetVertexFormat(uint32_t fvf);
  uint32_t VertexFormat() const { return currentFvf_; }
  // A declaration replaced the format code on the device.
  void ForgetVertexFormat() { currentFvf_ = 0; }
  void SetStreamSource(QEN_VertexBuffer* buffer);
  void SetIndexBuffer(QEN_IndexBuffer* buffer);
  // Binds stream 0 even when the cache holds the buffer already; its format
  // becomes the vertex format.
  void BindStreamSource(QEN_VertexBuffer* buffer);
  void BindIndices(QEN_IndexBuffer* buffer);
  // Takes the buffer as the stream source and binds it when there is one.
  void SetVertexBuffer(QEN_VertexBuffer* buffer);
  QEN_VertexBuffer* StreamSource() const { return currentVB_; }
  QEN_IndexBuffer* Indices() const { return currentIB_; }
  // A user-memory draw left stream 0 and the indices unbound on the device.
  void ForgetStreams() { currentVB_ = nullptr, currentIB_ = nullptr; }

  // --- Stage textures
  void SetTexture(int stage, QEN_Texture* texture);
  // Binds with the texture's sampler states, whatever the cache holds.
  void BindTexture(int stage, QEN_Texture* texture);
  QEN_Texture* BoundTexture(int stage) const { return boundTextures_[stage]; }
  void ForgetTexture(int stage) { boundTextures_[stage] = nullptr; }
  void ForgetTextures();

  // Every binding of a resource about to go is cleared (a stage texture is
  // unbound on the device too).
  void Forget(const QEN_RenderObject* object);

 private:
  gfx::Device* const& device_;
  uint32_t currentFvf_ = 0;
  uint32_t renderStates_[kRenderStateLast - kRenderStateFirst + 1];
  uint32_t stageStates_[kStages][kStageStates];
  uint32_t samplerStates_[kStages][kSamplerStates];
  QEN_VertexBuffer* currentVB_ = nullptr;
  QEN_IndexBuffer* currentIB_ = nullptr;
  QEN_Shader* vs3D_ = nullptr;
  QEN_Shader* ps3D_ = nullptr;
  QEN_Shader* vs2D_ = nullptr;
  QEN_Shader* ps2D_ = nullptr;
  QEN_Shader* defaultVS_ = nullptr;
  QEN_Shader* defaultPS_ = nullptr;
  QEN_Shader* boundVS_ = nullptr;
  QEN_Shader* boundPS_ = nullptr;
  bool boundVSHeld_ = false, boundPSHeld_ = false;
  QEN_Texture* boundTextures_[kStages] = {};
};
