// The deferred pipeline: the model shaders with their binders and the four
// G-buffer targets, the scene's half of the draw around them (targets
// cleared and bound, the post chain), the building-block effects applied on
// demand and the shadow composed onto the picture.
#include <algorithm>

#include "foundation/core/log.h"
#include "render/render.h"
#include "scene3d/deferred_effects.h"
#include "scene3d/model_constants.h"
#include "scene3d/qen_scene.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"

namespace {

constexpr uint32_t kColourWithAlpha = 5, kFourFloats = 16;

template <typename T>
void ReleaseTo(Render* render, T*& object) {
  if (object && render) render->ReleaseResource(object);
  object = nullptr;
}

template <typename Effect>
void DeleteEffect(Effect*& effect) {
  delete effect;
  effect = nullptr;
}

// Made on first use; a failed one stays and does nothing.
template <typename Effect>
Effect* Ensure(QEN_Scene* scene, Effect*& effect) {
  if (!effect) effect = new Effect(scene);
  return effect;
}

}  // namespace

bool QEN_Scene::SetupDeferred() {
  if (GetMaster() || !initialised_ || !deferred_shader_ || !render_) return false;
  ReleaseDeferred();
  const int w = render_->Screen().width, h = render_->Screen().height;
  bool ok = (vd_model_ = render_->NewVertexDeclaration("vd_model")) != nullptr && DeclareModelLayout(vd_model_);
  if (ok) ok = (vs_model_ = render_->NewVertexShaderFile("vs_model.fx", true, nullptr, 0, vd_model_)) != nullptr;
  if (ok) {
    AttachModelVSConstants(vs_model_);
    ok = (ps_model_ = render_->NewPixelShaderFile("ps_model.fx", true, nullptr, 0)) != nullptr;
  }
  if (ok) {
    AttachModelPSConstants(ps_model_, this);
    ok = (color_rt_ = render_->NewColorTarget("colorRT", w, h, kColourWithAlpha)) != nullptr;
  }
  if (ok) ok = (depth_rt_ = render_->NewColorTarget("depthRT", w, h, kFourFloats)) != nullptr;
  if (ok) ok = (out_rt1_ = render_->NewColorTarget("outRT1", w, h, kColourWithAlpha)) != nullptr;
  if (ok) ok = (out_rt2_ = render_->NewColorTarget("outRT2", w, h, kColourWithAlpha)) != nullptr;
  if (!ok) ReleaseDeferred();
  return ok;
}

void QEN_Scene::ReleaseDeferred() {
  DestroyEffects();
  ReleaseTo(render_, vs_model_);
  ReleaseTo(render_, ps_model_);
  ReleaseTo(render_, vd_model_);
  ReleaseTo(render_, color_rt_);
  ReleaseTo(render_, depth_rt_);
  ReleaseTo(render_, spare_rt_);
  ReleaseTo(render_, out_rt1_);
  ReleaseTo(render_, out_rt2_);
}

void QEN_Scene::DestroyEffects() {
  DeleteEffect(effects_.ssao);
  DeleteEffect(effects_.glow);
  DeleteEffect(effects_.dof);
  DeleteEffect(effects_.shadow);
  DeleteEffect(effects_.scale);
  DeleteEffect(effects_.modulate);
  DeleteEffect(effects_.blur);
  DeleteEffect(effects_.hdr);
}

void QEN_Scene::ApplyScale(QEN_RenderTarget* output, QEN_RenderTarget* input) {
  QEN_SceneDeferredEffect_SCALE* e = Ensure(this, effects_.scale);
  e->output = output;
  e->input1 = input;
  e->Apply();
}

void QEN_Scene::ApplyModulate(QEN_RenderTarget* output, QEN_RenderTarget* input1, QEN_RenderTarget* input2) {
  QEN_SceneDeferredEffect_MODULATE* e = Ensure(this, effects_.modulate);
  e->output = output;
  e->input1 = input1;
  e->input2 = input2;
  e->Apply();
}

void QEN_Scene::ApplyBlur(QEN_RenderTarget* output, QEN_RenderTarget* input) {
  QEN_SceneDeferredEffect_BLUR* e = Ensure(this, effects_.blur);
  e->output = output;
  e->input1 = input;
  e->Apply();
}

// --- The draw

QEN_RenderTarget* QEN_Scene::BeginDeferredDraw() {
  QEN_RenderTarget* remembered = render_->CurrentColorTarget();
  const struct {
    int index;
    QEN_RenderTarget* target;
    uint32_t colour;
  } clears[4] = {{0, color_rt_, render_->Options().clearColor},
                 {1, depth_rt_, 0u},
                 {0, out_rt1_, 0xff000000u},
                 {0, out_rt2_, 0xff000000u}};
  for (const auto& c : clears) {
    render_->SetRenderTarget(c.index, c.target);
    render_->Clear(true, false, false, c.colour, 1.0f, 0);
    if (c.index == 1) render_->SetRenderTarget(1, nullptr);
  }
  render_->SetRenderTarget(0, remembered);
  render_->SetRenderTarget(1, nullptr);
  render_->State().Set3DVertexShader(vs_model_);
  render_->State().Set3DPixelShader(ps_model_);
  render_->State().SetVertexShader(vs_model_);
  render_->State().SetPixelShader(ps_model_);
  return remembered;
}

void QEN_Scene::BindDepthTarget() {
  if (!render_->SetRenderTarget(1, depth_rt_)) Log("Scene::Draw -> KAGARRUTA!!!");
}

void QEN_Scene::RunPostChain(QEN_RenderTarget* remembered) {
  render_->SetRenderTarget(1, nullptr);
  render_->SetRenderTarget(2, nullptr);
  if (!remembered)
    render_->CopyBackBufferToTexture(0, 0, render_->Screen().width, render_->Screen().height, false, color_rt_);
  render_->State().SetRenderState(gfx::kRsZWriteEnable, 0);
  render_->State().SetRenderState(gfx::kRsZEnable, 0);
  QEN_RenderTarget* source = color_rt_;
  QEN_RenderTarget* destination = out_rt1_;
  bool ran = false;
  const struct {
    QEN_SceneDeferredEffect* effect;
    bool runs;
    bool depth;
  } chain[4] = {{effects_.ssao, EffectRuns(effects_.ssao), true},
                {effects_.dof, EffectRuns(effects_.dof), true},
                {effects_.glow, EffectRuns(effects_.glow), false},
                {effects_.hdr, EffectRuns(effects_.hdr), true}};
  for (const auto& step : chain) {
    if (!step.runs) continue;
    step.effect->input1 = source;
    step.effect->input2 = step.depth ? depth_rt_ : nullptr;
    step.effect->output = destination;
    step.effect->Apply();
    source = destination;
    destination = destination == out_rt1_ ? out_rt2_ : out_rt1_;
    ran = true;
  }
  render_->SetRenderTarget(0, remembered);
  if (ran) {
    render_->Draw().Tex(source->texture, 0, 0, 0, static_cast<float>(source->GetScaledWidth()),
                        static_cast<float>(source->GetScaledHeight()), 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
    render_->Flush2D(false);
  }
  render_->State().SetSamplerState(0, gfx::kSampAddressU, 3);
  render_->State().SetSamplerState(0, gfx::kSampAddressV, 3);
  render_->State().SetSamplerState(0, gfx::kSampMagFilter, 2);
  render_->State().SetSamplerState(0, gfx::kSampMinFilter, 2);
  render_->State().SetSamplerState(0, gfx::kSampMipFilter, 2);
}

// --- The shadow onto the picture

void QEN_Scene::ComposeShadow(QEN_RenderTarget* target) {
  QEN_SceneDeferredEffect_SHADOW* shadow = effects_.shadow;
  if (!render_ || !GetMainLight() || !EffectRuns(shadow)) return;
  render_->SetRenderTarget(1, nullptr);
  render_->SetRenderTarget(2, nullptr);
  if (!target)
    render_->CopyBackBufferToTexture(0, 0, render_->Screen().width, render_->Screen().height, false, color_rt_);
  render_->State().Set3DVertexShader(nullptr);
  render_->State().Set3DPixelShader(nullptr);
  shadow->input1 = color_rt_;
  shadow->input2 = depth_rt_;
  shadow->output = out_rt1_;
  shadow->Apply();
  render_->SetRenderTarget(0, target);
  render_->SetRenderTarget(1, depth_rt_);
  render_->SetRenderTarget(2, nullptr);
  render_->State().SetRenderState(gfx::kRsZWriteEnable, 0);
  render_->Draw().Tex(out_rt1_->texture, 0, 0, 0, static_cast<float>(out_rt1_->GetScaledWidth()),
                      static_cast<float>(out_rt1_->GetScaledHeight()), 0xffffffffu, 0, 1, 0, 0, 1, 1, 0, 0, 0);
  render_->Flush2D(false);
  render_->State().Set3DVertexShader(vs_model_);
  render_->State().Set3DPixelShader(ps_model_);
  render_->State().SetVertexShader(vs_model_);
  render_->State().SetPixelShader(ps_model_);
  render_->SetLighting(lighting_on_ != 0);
  render_->EnableFog(fog_on_ != 0);
  render_->SetSpecular(specular_on_ != 0);
  render_->State().SetRenderState(gfx::kRsZWriteEnable, 1);
  render_->State().SetRenderState(gfx::kRsZEnable, 1);
  render_->State().SetRenderState(gfx::kRsAlphaTestEnable, 1);
  if (ps_model_ && ps_model_->constantCallback == &ModelPSConstants::Apply)
    static_cast<ModelPSConstants*>(ps_model_->constantUser)->Reset();
  render_->Flush3D(false);
}

// --- Objects with the shadow: each layer in four passes, the shadow
// composed between the casters and the rest.

void QEN_Scene::SwitchLightsForLayer(int32_t layer) {
  const int32_t bound = std::min<int32_t>(light_count_, static_cast<int32_t>(render_->GetMaxLights()));
  for (int32_t i = 0; i < bound; ++i) {
    auto* light = static_cast<QEN_SceneLight*>(light_table_[i].object);
    if (!light) continue;
    if (light->priority_ > layer)
      render_->DisableLight(i);
    else
      render_->EnableLight(i);
  }
}

bool QEN_Scene::DrawShadowLayers(QEN_RenderTarget* remembered) {
  QEN_SceneDeferredEffect_SHADOW* shadow = effects_.shadow;
  if (!render_ || !EffectRuns(shadow)) return false;
  if (GetMainLight()) shadow->UpdateView();
  for (int32_t i = 0; i < layer_count_ && i < kSceneDrawLayers; ++i) {
    pass_layer_ = i;
    SwitchLightsForLayer(i);
    pass_mask_ = 287;
    DrawLayer();
    render_->Flush3D(false);
    pass_mask_ = 311;
    if (CountPassObjects() > 0) {
      ComposeShadow(remembered);
      render_->Flush3D(false);
    }
    pass_mask_ = 303;
    DrawLayer();
    render_->Flush3D(false);
    pass_mask_ = 191;
    DrawLayer();
    DrawLayerServices(i);
    DrawFootPrints(i);
    GetParticleManager()->Draw(i);
    render_->Flush3D(false);
  }
  return true;
}
