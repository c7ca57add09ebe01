// The scene's full-screen post effects. Each owns its shaders and work
// targets, made from the shader folder when it is created; one that could not
// make them all stays with created false and draws nothing, so the scene's
// chain passes over it. Apply draws input 1 (and what else it reads) into
// the output target.
#pragma once
#include <cstdint>

#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"

class QEN_PixelShader;
class QEN_RenderTarget;
class QEN_Scene;
class QEN_SceneLight;
class QEN_Camera;
class QEN_Texture;
class QEN_VertexDeclaration;
class QEN_VertexShader;
class Render;

class QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect(QEN_Scene* scene);
  virtual ~QEN_SceneDeferredEffect() = default;
  QEN_SceneDeferredEffect(const QEN_SceneDeferredEffect&) = delete;
  QEN_SceneDeferredEffect& operator=(const QEN_SceneDeferredEffect&) = delete;
  virtual void Apply() = 0;
  virtual void Destroy() {}

  QEN_Scene* scene;
  Render* render;
  bool created = false;
  bool enabled = true;
  QEN_RenderTarget* input1 = nullptr;
  QEN_RenderTarget* input2 = nullptr;
  QEN_RenderTarget* input3 = nullptr;
  QEN_RenderTarget* input4 = nullptr;
  QEN_RenderTarget* output = nullptr;
  QEN_RenderTarget* spare[3] = {};

 protected:
  // "<name>.fx" from the renderer's shader folder; null when it is missing
  // or is not a shader this platform runs.
  QEN_PixelShader* LoadPixelShader(const char* name);
  QEN_VertexShader* LoadVertexShader(const char* name, QEN_VertexDeclaration* declaration);
  QEN_RenderTarget* NewTarget(const char* name, int width, int height);
  // Output bound as target 0 (cleared when asked), scene begun, the shader
  // bound as the 2-D and the current pixel shader.
  void Begin(QEN_RenderTarget* target, bool clear, uint32_t colour, QEN_PixelShader* shader);
  void Stage(int stage, QEN_RenderTarget* source, uint32_t address, uint32_t filter, uint32_t mip);
  void DrawOver(QEN_RenderTarget* source, QEN_RenderTarget* target, uint32_t colour = 0xFFFFFFFFu);
  // Flush, end the scene, shaders off, the back buffer again.
  void End();
  // Releases through the renderer and clears the pointer.
  template <typename T>
  void Drop(T*& object);
};

// Created and enabled: the effect takes part in the draw.
inline bool EffectRuns(const QEN_SceneDeferredEffect* effect) { return effect && effect->created && effect->enabled; }

class QEN_SceneDeferredEffect_BLUR : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_BLUR(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_BLUR() override { Destroy(); }
  void Apply() override;
  void Destroy() override;
  QEN_PixelShader* shader = nullptr;
  QEN_RenderTarget* out1 = nullptr;
};

class QEN_SceneDeferredEffect_DOF : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_DOF(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_DOF() override;
  void Apply() override;
  QEN_PixelShader* shader = nullptr;
  float focal_distance = 1.0f;
  float focal_width = 25000.0f;
};

class QEN_SceneDeferredEffect_GLOW : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_GLOW(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_GLOW() override { Destroy(); }
  void Apply() override;
  void Destroy() override;
  // The alpha bytes of the four blurred layers for the current settings.
  void LayerAlphas(uint8_t out[4]) const;
  QEN_PixelShader* shader = nullptr;
  QEN_RenderTarget* grs[4] = {};
  float base = 255.0f;
  float gain = 1.0f;
  float decay = 0.5f;
  float level = 0.75f;
};

class QEN_SceneDeferredEffect_HDR : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_HDR(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_HDR() override;
  void Apply() override;
  QEN_PixelShader* shader = nullptr;
  float contrast = 0.0f, hue = 0.0f, saturation = 0.0f, lightness = 0.0f;
};

class QEN_SceneDeferredEffect_MODULATE : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_MODULATE(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_MODULATE() override;
  void Apply() override;
  QEN_PixelShader* shader = nullptr;
};

class QEN_SceneDeferredEffect_SCALE : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_SCALE(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_SCALE() override;
  void Apply() override;
  QEN_PixelShader* shader = nullptr;
};

class QEN_SceneDeferredEffect_SSAO : public QEN_SceneDeferredEffect {
 public:
  explicit QEN_SceneDeferredEffect_SSAO(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_SSAO() override { Destroy(); }
  void Apply() override;
  void Destroy() override;
  QEN_PixelShader* shader = nullptr;
  QEN_Texture* random = nullptr;
  QEN_RenderTarget* out1 = nullptr;
  QEN_RenderTarget* out2 = nullptr;
  float power = 1.0f;
  float range = 1.2f;
  float grow = 1.7f;
};

class QEN_SceneDeferredEffect_SHADOW : public QEN_SceneDeferredEffect {
 public:
  static constexpr int32_t kDefaultMapSize = 5120;
  explicit QEN_SceneDeferredEffect_SHADOW(QEN_Scene* scene);
  ~QEN_SceneDeferredEffect_SHADOW() override { Destroy(); }
  void Apply() override;
  void Destroy() override;
  bool SetFilter(int32_t n);
  bool SetShadowMapSize(int32_t size);
  // The light's view fitted to the scene camera's frustum (with the main light).
  void UpdateView();
  void FitLight(const QEN_SceneLight& light, const QEN_Camera& camera, float near_distance, float far_distance,
                float depth_factor);

  QEN_VertexShader* occlusion_vs = nullptr;
  QEN_PixelShader* occlusion_ps = nullptr;
  QEN_VertexShader* caster_vs = nullptr;
  QEN_PixelShader* caster_ps = nullptr;
  QEN_VertexDeclaration* occlusion_decl = nullptr;
  int32_t map_size = 0;
  int32_t filter = 1;
  uint32_t colour = 0x80000000u;
  float distance = 15000.0f;
  Vec3 frustum_corners[4];
  Matrix light_projection = Matrix::Identity();
  Matrix light_view = Matrix::Identity();
  QEN_RenderTarget* map_color = nullptr;
  QEN_RenderTarget* map_depth = nullptr;

 private:
  void DrawCasters();
};
