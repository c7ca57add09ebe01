#include "scene3d/deferred_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/model_constants.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"

namespace {

constexpr uint32_t kClamp = 3, kWrap = 1;
constexpr uint32_t kLinear = 2, kPoint = 1, kNone = 0;
constexpr uint32_t kColourWithAlpha = 5;

// The disc taps of the depth of field, in units of half the output.
constexpr float kDofTaps[12][2] = {
    {-0.326212f, -0.40581f},  {-0.840144f, -0.07358f}, {-0.840144f, 0.457137f}, {-0.203345f, 0.620716f},
    {0.96234f, -0.194983f},   {0.473434f, -0.480026f}, {0.519456f, 0.767022f},  {0.185461f, -0.893124f},
    {0.507431f, 0.064425f},   {0.89642f, 0.412458f},   {-0.32194f, -0.932615f}, {-0.791559f, -0.59771f},
};

void SetConstant(QEN_Shader* shader, const char* name, float value) {
  if (shader) shader->SetFloat(shader->GetConstant(name), value);
}

// The random texture's generator: the engine's script generator, seeded the
// same way every time so every run sees the same texture.
uint32_t NextRandomByte(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return (*state >> 16) & 255u;
}

Vec3 Scaled(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec3 Minus(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// --- Base

QEN_SceneDeferredEffect::QEN_SceneDeferredEffect(QEN_Scene* owner)
    : scene(owner), render(owner ? owner->GetRender() : nullptr) {}

QEN_PixelShader* QEN_SceneDeferredEffect::LoadPixelShader(const char* name) {
  if (!render) return nullptr;
  return render->NewPixelShaderFile((std::string(name) + ".fx").c_str(), true, nullptr, 0);
}

QEN_VertexShader* QEN_SceneDeferredEffect::LoadVertexShader(const char* name, QEN_VertexDeclaration* declaration) {
  if (!render) return nullptr;
  return render->NewVertexShaderFile((std::string(name) + ".fx").c_str(), true, nullptr, 0, declaration);
}

QEN_RenderTarget* QEN_SceneDeferredEffect::NewTarget(const char* name, int width, int height) {
  if (!render || width <= 0 || height <= 0) return nullptr;
  return render->NewColorTarget(name, width, height, kColourWithAlpha);
}

void QEN_SceneDeferredEffect::Begin(QEN_RenderTarget* target, bool clear, uint32_t colour, QEN_PixelShader* shader) {
  render->SetRenderTarget(0, target);
  if (clear) render->Clear(true, false, false, colour, 1.0f, 0);
  render->BeginScene();
  render->State().Set2DPixelShader(shader);
  render->State().SetPixelShader(shader);
}

void QEN_SceneDeferredEffect::Stage(int stage, QEN_RenderTarget* source, uint32_t address, uint32_t filter,
                                    uint32_t mip) {
  render->SetTexture(stage, source ? source->texture : nullptr);
  render->State().SetSamplerState(stage, gfx::kSampAddressU, address);
  render->State().SetSamplerState(stage, gfx::kSampAddressV, address);
  render->State().SetSamplerState(stage, gfx::kSampMagFilter, filter);
  render->State().SetSamplerState(stage, gfx::kSampMinFilter, filter);
  render->State().SetSamplerState(stage, gfx::kSampMipFilter, mip);
}

void QEN_SceneDeferredEffect::DrawOver(QEN_RenderTarget* source, QEN_RenderTarget* target, uint32_t colour) {
  if (!source || !target) return;
  render->Draw().Tex(source->texture, 0, 0, 0, static_cast<float>(target->GetScaledWidth()),
                     static_cast<float>(target->GetScaledHeight()), colour, 0, 1, 0, 0, 1, 1, 0, 0, 0);
}

void QEN_SceneDeferredEffect::End() {
  render->EndScene(true, true, true);
  render->State().Set2DPixelShader(nullptr);
  render->State().SetPixelShader(nullptr);
  render->SetRenderTarget(0, nullptr);
}

template <typename T>
void QEN_SceneDeferredEffect::Drop(T*& object) {
  if (object && render) render->ReleaseResource(object);
  object = nullptr;
}

// --- BLUR

QEN_SceneDeferredEffect_BLUR::QEN_SceneDeferredEffect_BLUR(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_blur");
  if (shader) out1 = NewTarget("out1", render->Screen().width, render->Screen().height);
  created = shader && out1;
  if (!created) Destroy();
}

void QEN_SceneDeferredEffect_BLUR::Destroy() {
  Drop(shader);
  Drop(out1);
}

void QEN_SceneDeferredEffect_BLUR::Apply() {
  if (!created || !output || !input1) return;
  Begin(output, true, 0x00FFFFFFu, shader);
  SetConstant(shader, "gInvTextureWidth", 1.0f / static_cast<float>(output->width));
  SetConstant(shader, "gInvTextureHeight", 1.0f / static_cast<float>(output->height));
  Stage(0, input1, kClamp, kLinear, kLinear);
  DrawOver(input1, output);
  End();
}

// --- DOF

QEN_SceneDeferredEffect_DOF::QEN_SceneDeferredEffect_DOF(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_dofdisc");
  created = shader != nullptr;
}

QEN_SceneDeferredEffect_DOF::~QEN_SceneDeferredEffect_DOF() { Drop(shader); }

void QEN_SceneDeferredEffect_DOF::Apply() {
  if (!created || !output || !input1) return;
  Begin(output, false, 0, shader);
  float taps[24];
  for (int k = 0; k < 12; ++k) {
    taps[2 * k] = kDofTaps[k][0] * 0.5f / static_cast<float>(output->width);
    taps[2 * k + 1] = kDofTaps[k][1] * 0.5f / static_cast<float>(output->height);
  }
  // One (x, y) pair per register.
  const uintptr_t handle = shader->GetConstant("g_vFilterTaps");
  for (uint32_t k = 0; k < 12; ++k) shader->SetFloatArray(shader->GetConstantElement(handle, k), taps + 2 * k, 2);
  SetConstant(shader, "g_fFocalDistance", focal_distance);
  SetConstant(shader, "g_fFocalWidth", focal_width * 0.5f);
  QEN_Camera* camera = scene ? scene->GetFrameCamera() : nullptr;
  SetConstant(shader, "g_fFarClip", camera ? camera->far_plane : 0.0f);
  Stage(0, input1, kClamp, kLinear, kPoint);
  Stage(1, input2, kClamp, kLinear, kPoint);
  DrawOver(input1, output);
  End();
  render->SetTexture(1, nullptr);
}

// --- GLOW

QEN_SceneDeferredEffect_GLOW::QEN_SceneDeferredEffect_GLOW(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_glow");
  static const char* const kNames[4] = {"grs1", "grs2", "grs3", "grs4"};
  for (int i = 0; i < 4 && shader && (i == 0 || grs[i - 1]); ++i)
    grs[i] = NewTarget(kNames[i], render->Screen().width >> i, render->Screen().height >> i);
  created = shader && grs[3];
  if (!created) Destroy();
}

void QEN_SceneDeferredEffect_GLOW::Destroy() {
  Drop(shader);
  for (QEN_RenderTarget*& target : grs) Drop(target);
}

void QEN_SceneDeferredEffect_GLOW::LayerAlphas(uint8_t out[4]) const {
  float a = base, f = gain;
  for (int i = 0; i < 4; ++i) {
    a *= f;
    f *= decay;
    out[i] = static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
  }
}

void QEN_SceneDeferredEffect_GLOW::Apply() {
  if (!created || !output || !input1) return;
  Begin(grs[0], true, 0x00FFFFFFu, shader);
  SetConstant(shader, "g_level", level);
  Stage(0, input1, kClamp, kLinear, kPoint);
  DrawOver(input1, grs[0]);
  End();
  for (int i = 1; i < 4; ++i) {
    render->SetRenderTarget(0, grs[i]);
    render->Clear(true, false, false, 0x00FFFFFFu, 1.0f, 0);
    if (scene) scene->ApplyBlur(grs[i], grs[0]);
  }
  Begin(output, false, 0, nullptr);
  render->State().SetSamplerState(0, gfx::kSampMagFilter, kLinear);
  render->State().SetSamplerState(0, gfx::kSampMinFilter, kLinear);
  render->State().SetSamplerState(0, gfx::kSampMipFilter, kPoint);
  const auto white = [](float alpha) {
    return (static_cast<uint32_t>(std::clamp(alpha, 0.0f, 255.0f)) << 24) | 0x00FFFFFFu;
  };
  DrawOver(input1, output, white(base));
  uint8_t alphas[4];
  LayerAlphas(alphas);
  for (int i = 0; i < 4; ++i) DrawOver(grs[i], output, white(alphas[i]));
  End();
}

// --- HDR

QEN_SceneDeferredEffect_HDR::QEN_SceneDeferredEffect_HDR(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_hdr");
  created = shader != nullptr;
}

QEN_SceneDeferredEffect_HDR::~QEN_SceneDeferredEffect_HDR() { Drop(shader); }

void QEN_SceneDeferredEffect_HDR::Apply() {
  if (!created || !output || !input1) return;
  Begin(output, true, 0xFF000000u, shader);
  SetConstant(shader, "g_contrast", contrast);
  SetConstant(shader, "g_hue", hue);
  SetConstant(shader, "g_saturation", saturation);
  SetConstant(shader, "g_lightness", lightness);
  Stage(0, input1, kClamp, kLinear, kLinear);
  DrawOver(input1, output);
  End();
}

// --- MODULATE

QEN_SceneDeferredEffect_MODULATE::QEN_SceneDeferredEffect_MODULATE(QEN_Scene* owner)
    : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_modulate");
  created = shader != nullptr;
}

QEN_SceneDeferredEffect_MODULATE::~QEN_SceneDeferredEffect_MODULATE() { Drop(shader); }

void QEN_SceneDeferredEffect_MODULATE::Apply() {
  if (!created || !output || !input1) return;
  Begin(output, false, 0, shader);
  Stage(0, input1, kClamp, kLinear, kPoint);
  Stage(1, input2, kClamp, kLinear, kPoint);
  DrawOver(input1, output);
  End();
  render->SetTexture(1, nullptr);
}

// --- SCALE

QEN_SceneDeferredEffect_SCALE::QEN_SceneDeferredEffect_SCALE(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_scale");
  created = shader != nullptr;
}

QEN_SceneDeferredEffect_SCALE::~QEN_SceneDeferredEffect_SCALE() { Drop(shader); }

void QEN_SceneDeferredEffect_SCALE::Apply() {
  if (!created || !output || !input1) return;
  Begin(output, false, 0, shader);
  Stage(0, input1, kClamp, kLinear, kLinear);
  DrawOver(input1, output);
  End();
}

// --- SSAO

QEN_SceneDeferredEffect_SSAO::QEN_SceneDeferredEffect_SSAO(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  shader = LoadPixelShader("ps_ssao");
  if (shader) random = render->NewTexture(QEN_String("rndTex"), 64, 64, 2, 1, nullptr, 0, 0, 0, nullptr, 0);
  if (random) {
    // Red, green and blue drawn apart, alpha opaque.
    uint32_t state = 1;
    if (auto* bits = static_cast<uint8_t*>(random->Lock(0))) {
      for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * random->pitch);
        for (int x = 0; x < 64; ++x) {
          const uint32_t r = NextRandomByte(&state), g = NextRandomByte(&state), b = NextRandomByte(&state);
          row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
      }
      random->Unlock();
    } else {
      Drop(random);
    }
  }
  if (random) out1 = NewTarget("out1", render->Screen().width, render->Screen().height);
  if (out1) out2 = NewTarget("out2", render->Screen().width, render->Screen().height);
  created = shader && random && out1 && out2;
  if (!created) Destroy();
}

void QEN_SceneDeferredEffect_SSAO::Destroy() {
  Drop(shader);
  Drop(random);
  Drop(out1);
  Drop(out2);
}

void QEN_SceneDeferredEffect_SSAO::Apply() {
  if (!created || !output || !input1 || !input2) return;
  Begin(out1, true, 0xFF000000u, shader);
  SetConstant(shader, "gInvTextureWidth", 1.0f / static_cast<float>(out1->width));
  SetConstant(shader, "gInvTextureHeight", 1.0f / static_cast<float>(out1->height));
  SetConstant(shader, "gRange", range);
  SetConstant(shader, "gGrow", grow);
  SetConstant(shader, "gPower", power);
  Stage(0, input2, kClamp, kLinear, kPoint);
  render->SetTexture(1, random);
  render->State().SetSamplerState(1, gfx::kSampAddressU, kWrap);
  render->State().SetSamplerState(1, gfx::kSampAddressV, kWrap);
  render->State().SetSamplerState(1, gfx::kSampMagFilter, kLinear);
  render->State().SetSamplerState(1, gfx::kSampMinFilter, kLinear);
  render->State().SetSamplerState(1, gfx::kSampMipFilter, kPoint);
  DrawOver(input2, out1);
  render->EndScene(true, true, true);
  render->SetTexture(1, nullptr);
  if (scene) {
    scene->ApplyBlur(out2, out1);
    scene->ApplyModulate(output, input1, out2);
  }
  render->State().Set2DPixelShader(nullptr);
  render->State().SetPixelShader(nullptr);
  render->SetRenderTarget(0, nullptr);
  render->SetTexture(1, nullptr);
  render->SetTexture(2, nullptr);
}

// --- SHADOW

QEN_SceneDeferredEffect_SHADOW::QEN_SceneDeferredEffect_SHADOW(QEN_Scene* owner) : QEN_SceneDeferredEffect(owner) {
  for (Vec3& corner : frustum_corners) corner = Vec3(0, 0, 0);
  if (!render) return;
  occlusion_decl = render->NewVertexDeclaration("vd_model_shadow_occ");
  if (occlusion_decl && !DeclareModelLayout(occlusion_decl)) Drop(occlusion_decl);
  if (occlusion_decl) occlusion_vs = LoadVertexShader("vs_shadow_occlusionmap", occlusion_decl);
  char name[40];
  std::snprintf(name, sizeof name, "ps_shadow_occlusionmap_f%d", static_cast<int>(filter));
  if (occlusion_vs) occlusion_ps = LoadPixelShader(name);
  if (occlusion_ps) caster_vs = LoadVertexShader("vs_shadow_shadowmap", scene->vd_model_);
  if (caster_vs) caster_ps = LoadPixelShader("ps_shadow_shadowmap");
  if (!caster_ps) {
    Destroy();
    return;
  }
  InstallShadowBinders(this);
  // A map the device cannot hold leaves the shaders in place: a smaller size
  // set later completes the effect.
  SetShadowMapSize(kDefaultMapSize);
}

void QEN_SceneDeferredEffect_SHADOW::Destroy() {
  Drop(occlusion_vs);
  Drop(occlusion_ps);
  Drop(caster_vs);
  Drop(caster_ps);
  Drop(occlusion_decl);
  Drop(map_color);
  Drop(map_depth);
  map_size = 0;
}

bool QEN_SceneDeferredEffect_SHADOW::SetFilter(int32_t n) {
  if (n == filter) return true;
  if (n < 0 || n > 3) return false;
  Drop(occlusion_ps);
  filter = n;
  char name[40];
  std::snprintf(name, sizeof name, "ps_shadow_occlusionmap_f%d", static_cast<int>(n));
  occlusion_ps = LoadPixelShader(name);
  if (!occlusion_ps) {
    created = false;
    return false;
  }
  InstallShadowBinders(this);
  return true;
}

bool QEN_SceneDeferredEffect_SHADOW::SetShadowMapSize(int32_t size) {
  if (size == map_size) return true;
  Drop(map_color);
  Drop(map_depth);
  map_size = 0;
  created = false;
  if (!render || size <= 0) return false;
  map_color = NewTarget("shadowMapRT", size, size);
  if (map_color) map_depth = render->NewDepthTarget("shadowMapDT", size, size);
  if (!map_color || !map_depth) {
    // A size the device cannot hold leaves the effect without a map.
    Drop(map_color);
    Drop(map_depth);
    return false;
  }
  map_size = size;
  created = occlusion_vs && occlusion_ps && caster_vs && caster_ps;
  return true;
}

void QEN_SceneDeferredEffect_SHADOW::UpdateView() {
  QEN_Camera* camera = scene ? scene->GetFrameCamera() : nullptr;
  QEN_SceneLight* light = scene ? scene->GetMainLight() : nullptr;
  if (!camera) return;
  camera->Update();
  Vec3 corners[8];
  camera->GetFrustumCorners(corners);
  for (int i = 0; i < 4; ++i) camera->GetViewMatrix().TransformPoint(&frustum_corners[i], corners[4 + i]);
  if (light)
    FitLight(*light, *camera, camera->near_plane, std::min(distance, camera->far_plane), 60.0f);
}

void QEN_SceneDeferredEffect_SHADOW::FitLight(const QEN_SceneLight& light, const QEN_Camera& camera,
                                              float near_distance, float far_distance, float depth_factor) {
  const float camera_far = camera.far_plane;
  if (!(camera_far > 0.0f)) return;
  Matrix inverse_view;
  camera.GetViewMatrix().Inverse(&inverse_view);
  Vec3 world[8], view_far[4];
  Vec3 centre(0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    const Vec3& c = frustum_corners[i];
    const Vec3 near_corner = Scaled(c, near_distance / camera_far);
    view_far[i] = Scaled(c, far_distance / camera_far);
    inverse_view.TransformPoint(&world[i], near_corner);
    inverse_view.TransformPoint(&world[4 + i], view_far[i]);
  }
  for (const Vec3& p : world) centre = Vec3(centre.x + p.x * 0.125f, centre.y + p.y * 0.125f, centre.z + p.z * 0.125f);
  const float w = Length(Minus(view_far[1], view_far[0]));
  Vec3 direction = Minus(light.target_, light.GetPosition());
  const float length = Length(direction);
  if (length > 0.0f) direction = Scaled(direction, 1.0f / length);
  const Vec3 eye = Minus(centre, Scaled(direction, std::max(far_distance - near_distance, w) + 50.0f));
  Matrix::SetLookAt(eye, centre, Vec3(0, 0, 1), &light_view, true);
  Vec3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (const Vec3& p : world) {
    Vec3 l;
    light_view.TransformPoint(&l, p);
    lo = Vec3(std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z));
    hi = Vec3(std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z));
  }
  Matrix::SetOrthoOffCenter(lo.x, lo.y, hi.x, hi.y, 0.0f, -lo.z * depth_factor, &light_projection, true);
}

void QEN_SceneDeferredEffect_SHADOW::DrawCasters() {
  std::vector<QEN_Scene*> scenes;
  for (SceneLink* link : scene->GetActiveLinks())
    if (link->scene) scenes.push_back(link->scene);
  if (scenes.empty()) scenes.push_back(scene);
  for (QEN_Scene* sub : scenes) {
    for (int layer = 0; layer < kSceneDrawLayers; ++layer) {
      for (QEN_SceneObj* object : sub->DrawLayer(layer)) {
        if (!object->GetShadow()) continue;
        const float range = object->GetShadowRange();
        const bool near = range == 0.0f || object->camera_distance_ <= range;
        object->SetInView(near);
        if (!near) continue;
        sub->SelectLod(object);
        object->Draw();
        ++scene->drawn_count_;
      }
    }
  }
}

void QEN_SceneDeferredEffect_SHADOW::Apply() {
  if (!created || !output || !input1) return;
  QEN_Camera* camera = scene->GetFrameCamera();
  render->SetTarget(map_color, map_depth);
  render->Clear(true, true, false, 0xFF000000u, 1.0f, 0);
  render->BeginScene();
  render->State().Set3DVertexShader(caster_vs);
  render->State().Set3DPixelShader(caster_ps);
  render->Options().cullMode = gfx::kCullCcw;
  const int32_t drawn_before = scene->drawn_count_;
  const Matrix saved_view = render->GetViewMatrix(), saved_projection = render->GetProjectionMatrix();
  if (camera) {
    camera->SetViewMatrix(light_view);
    camera->SetProjectionMatrix(light_projection);
  }
  render->SetViewMatrix(light_view, true);
  render->SetProjectionMatrix(light_projection, true, true);
  DrawCasters();
  render->State().SetRenderState(gfx::kRsZFunc, gfx::kCmpAlways);
  render->State().SetRenderState(gfx::kRsZEnable, 0);
  render->State().SetRenderState(gfx::kRsZWriteEnable, 0);
  render->State().SetRenderState(gfx::kRsAlphaTestEnable, 0);
  render->State().SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  for (int stage = 0; stage < 3; ++stage) {
    render->State().SetSamplerState(stage, gfx::kSampMipFilter, kNone);
    render->State().SetSamplerState(stage, gfx::kSampMinFilter, kNone);
    render->State().SetSamplerState(stage, gfx::kSampMagFilter, kNone);
  }
  render->Flush3D(false);
  render->Platform_EndScene();
  render->RestoreTarget();
  render->DiscardOperations(true, true, true);
  render->State().Set3DVertexShader(nullptr);
  render->State().Set3DPixelShader(nullptr);
  render->Options().cullMode = gfx::kCullCw;
  render->SetViewMatrix(saved_view, true);
  render->SetProjectionMatrix(saved_projection, true, false);
  if (camera) camera->Update();

  if (scene->drawn_count_ == drawn_before) {
    // Nothing cast a shadow: the picture goes through unchanged.
    Begin(output, false, 0, nullptr);
    Stage(0, input1, kClamp, kPoint, kNone);
    DrawOver(input1, output);
  } else {
    render->SetRenderTarget(0, output);
    render->BeginScene();
    render->State().Set2DVertexShader(occlusion_vs);
    render->State().Set2DPixelShader(occlusion_ps);
    render->State().Set3DVertexShader(occlusion_vs);
    render->State().Set3DPixelShader(occlusion_ps);
    occlusion_vs->CallConstants();
    occlusion_ps->CallConstants();
    Stage(0, input2, kWrap, kPoint, kNone);
    Stage(1, map_color, kWrap, kPoint, kNone);
    Stage(2, input1, kClamp, kLinear, kLinear);
    render->State().SetRenderState(gfx::kRsAlphaTestEnable, 0);
    render->State().SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    render->State().SetRenderState(gfx::kRsZEnable, 0);
    const float corners[4][3] = {{-1, -1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, 1}};
    const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    const float numbers[4][3] = {{0, 0, 3}, {0, 0, 0}, {0, 0, 2}, {0, 0, 1}};
    const float* points[4] = {corners[0], corners[1], corners[2], corners[3]};
    const float* normals[4] = {numbers[0], numbers[1], numbers[2], numbers[3]};
    const float* coords[4] = {uvs[0], uvs[1], uvs[2], uvs[3]};
    const uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    render->Draw().Quad3DColors(nullptr, points, normals, coords, colours, 0, 0);
  }
  render->EndScene(true, true, true);
  render->SetRenderTarget(0, nullptr);
  render->DiscardOperations(true, true, true);
  for (int stage = 0; stage < 2; ++stage) {
    render->State().SetSamplerState(stage, gfx::kSampMagFilter, kLinear);
    render->State().SetSamplerState(stage, gfx::kSampMinFilter, kLinear);
    render->State().SetSamplerState(stage, gfx::kSampMipFilter, kLinear);
  }
  render->State().SetRenderState(gfx::kRsZFunc, gfx::kCmpLessEqual);
  render->State().SetRenderState(gfx::kRsZWriteEnable, 1);
  render->State().SetRenderState(gfx::kRsZEnable, 1);
  render->State().SetRenderState(gfx::kRsAlphaTestEnable, 1);
  render->State().SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  render->State().Set2DVertexShader(nullptr);
  render->State().Set2DPixelShader(nullptr);
  render->State().Set3DVertexShader(nullptr);
  render->State().Set3DPixelShader(nullptr);
  render->State().SetVertexShader(nullptr);
  render->State().SetPixelShader(nullptr);
}
