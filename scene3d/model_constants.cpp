#include "scene3d/model_constants.h"

#include <cmath>

#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/deferred_effects.h"
#include "scene3d/qen_scene.h"

namespace {

constexpr uint32_t kMaxPackedLights = 8;

void Vector(QEN_Shader* shader, uintptr_t handle, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  shader->SetFloatArray(handle, v, 4);
}

void Colour(QEN_Shader* shader, uintptr_t handle, const gfx::ColorValue& c) { Vector(shader, handle, c.r, c.g, c.b, c.a); }

// A 32-bit ARGB word as (red, green, blue, alpha), each byte / 255.
gfx::ColorValue Channels(uint32_t argb) {
  return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
          ((argb >> 24) & 255) / 255.0f};
}

// Bones of the draw, when it has them.
void SendBones(QEN_Shader* shader, Render* render, uintptr_t use, uintptr_t bones) {
  const bool skinned = render->Context().bones && render->Context().boneCount > 0;
  shader->SetInt(use, skinned ? 1 : 0);
  if (skinned) shader->SetMatrixArray(bones, &render->Context().bones[0].m[0][0], render->Context().boneCount);
}

// The light record of "lightInfo": 27 words, the cone angles halved and
// turned into cosines.
void LightRecord(const gfx::Light& light, float w[27]) {
  w[0] = 1.0f;
  w[1] = static_cast<float>(light.type);
  const gfx::ColorValue* colours[3] = {&light.diffuse, &light.specular, &light.ambient};
  for (int i = 0; i < 3; ++i) {
    w[2 + 4 * i] = colours[i]->r, w[3 + 4 * i] = colours[i]->g, w[4 + 4 * i] = colours[i]->b,
              w[5 + 4 * i] = colours[i]->a;
  }
  for (int k = 0; k < 3; ++k) w[14 + k] = light.position[k], w[17 + k] = light.direction[k];
  w[20] = light.range;
  w[21] = light.attenuation0, w[22] = light.attenuation1, w[23] = light.attenuation2;
  w[24] = std::cos(light.theta * 0.5f);
  w[25] = std::cos(light.phi * 0.5f);
  w[26] = light.falloff;
}

Render* RenderOf(QEN_Shader* shader) { return shader ? static_cast<Render*>(shader->owner) : nullptr; }

}  // namespace

// --- Vertex shader

ModelVSConstants::ModelVSConstants(QEN_Shader* s)
    : world(s->GetConstant("matWorld")),
      world_view_proj(s->GetConstant("matWorldViewProj")),
      world_view(s->GetConstant("matWorldView")),
      use_tex(s->GetConstant("useMatTex")),
      tex(s->GetConstant("matTex")),
      use_bone(s->GetConstant("useMatBone")),
      bone(s->GetConstant("matBone")) {}

void ModelVSConstants::Apply(QEN_Shader* shader, void* data) {
  auto* set = static_cast<ModelVSConstants*>(data);
  Render* render = RenderOf(shader);
  if (!set || !render) return;
  const Matrix& w = render->GetWorldMatrix();
  shader->SetMatrix(set->world, &w.m[0][0]);
  const Matrix wvp = render->GetWorldViewProjMatrix(), wv = render->GetWorldViewMatrix();
  shader->SetMatrix(set->world_view_proj, &wvp.m[0][0]);
  shader->SetMatrix(set->world_view, &wv.m[0][0]);
  const bool textured = render->Platform_GetTextureStageState(0, gfx::kTssTextureTransformFlags) != 0;
  shader->SetInt(set->use_tex, textured ? 1 : 0);
  if (textured) shader->SetMatrix(set->tex, &render->GetTextureMatrix(0).m[0][0]);
  SendBones(shader, render, set->use_bone, set->bone);
}

void ModelVSConstants::Delete(QEN_Shader*, void* data) { delete static_cast<ModelVSConstants*>(data); }

// --- Pixel shader

ModelPSConstants::ModelPSConstants(QEN_Shader* s, QEN_Scene* owner)
    : scene(owner),
      ambient(s->GetConstant("ambientColor")),
      far_clip(s->GetConstant("farClip")),
      eye(s->GetConstant("vEyePos")),
      fog_start(s->GetConstant("startFog")),
      fog_end(s->GetConstant("endFog")),
      fog_colour(s->GetConstant("colorFog")),
      lights(s->GetConstant("lightInfo")),
      light_count(s->GetConstant("numLights")),
      mat_ambient(s->GetConstant("matAmbient")),
      mat_diffuse(s->GetConstant("matDiffuse")),
      mat_specular(s->GetConstant("matSpecular")),
      transparency(s->GetConstant("xParency")),
      enable_fog(s->GetConstant("enableFog")),
      enable_lighting(s->GetConstant("enableLighting")),
      enable_specular(s->GetConstant("enableSpecular")),
      geom_id(s->GetConstant("g_geomID")) {}

void ModelPSConstants::Apply(QEN_Shader* shader, void* data) {
  auto* set = static_cast<ModelPSConstants*>(data);
  Render* render = RenderOf(shader);
  if (!set || !render) return;
  set->frame = render->GetFrameCount();
  Colour(shader, set->ambient, Channels(render->GetAmbientColor()));
  QEN_Camera* camera = set->scene ? set->scene->GetFrameCamera() : nullptr;
  if (camera) {
    shader->SetFloat(set->far_clip, camera->far_plane);
    Vector(shader, set->eye, camera->eye.x, camera->eye.y, camera->eye.z, 1.0f);
  } else if (render->Context().camera) {
    const Vec3& e = render->Context().camera->eye;
    Vector(shader, set->eye, e.x, e.y, e.z, 1.0f);
  }
  shader->SetFloat(set->fog_start, render->Fog().start);
  shader->SetFloat(set->fog_end, render->Fog().end);
  Colour(shader, set->fog_colour, Channels(render->Fog().color));

  uint32_t n = 0;
  const uint32_t slots = render->GetMaxLights();
  for (uint32_t i = 0; i < slots && n < kMaxPackedLights; ++i) {
    if (!render->GetLightEnabled(static_cast<int>(i))) continue;
    const uintptr_t element = shader->GetConstantElement(set->lights, n);
    gfx::Light light;
    if (!element || !render->GetLight(static_cast<int>(i), &light)) continue;
    float words[27];
    LightRecord(light, words);
    shader->SetValue(element, words, sizeof words);
    ++n;
  }
  shader->SetInt(set->light_count, static_cast<int32_t>(n));

  const QEN_Material* material = render->Context().material;
  gfx::ColorValue ambient, diffuse, specular;
  if (material) ambient = material->GetAmbient(), diffuse = material->GetDiffuse(), specular = material->GetSpecular();
  const uint32_t tint = render->State().GetRenderState(gfx::kRsTextureFactor);
  if (tint != 0) {
    const gfx::ColorValue t = Channels(tint);
    for (gfx::ColorValue* c : {&ambient, &diffuse, &specular}) c->r *= t.r, c->g *= t.g, c->b *= t.b;
  }
  Colour(shader, set->mat_ambient, ambient);
  Colour(shader, set->mat_diffuse, diffuse);
  Colour(shader, set->mat_specular, specular);
  shader->SetFloat(set->transparency, material ? material->alpha : 1.0f);
  shader->SetInt(set->enable_fog, static_cast<int32_t>(render->State().GetRenderState(gfx::kRsFogEnable)));
  shader->SetInt(set->enable_lighting, static_cast<int32_t>(render->State().GetRenderState(gfx::kRsLighting)));
  shader->SetInt(set->enable_specular, static_cast<int32_t>(render->State().GetRenderState(gfx::kRsSpecularEnable)));
  shader->SetFloat(set->geom_id, static_cast<float>(render->Context().geometryId));
}

void ModelPSConstants::Delete(QEN_Shader*, void* data) { delete static_cast<ModelPSConstants*>(data); }

void AttachModelVSConstants(QEN_Shader* shader) {
  if (!shader) return;
  shader->constantCallback = &ModelVSConstants::Apply;
  shader->releaseCallback = &ModelVSConstants::Delete;
  shader->constantUser = shader->releaseUser = new ModelVSConstants(shader);
}

void AttachModelPSConstants(QEN_Shader* shader, QEN_Scene* scene) {
  if (!shader) return;
  shader->constantCallback = &ModelPSConstants::Apply;
  shader->releaseCallback = &ModelPSConstants::Delete;
  shader->constantUser = shader->releaseUser = new ModelPSConstants(shader, scene);
}

bool DeclareModelLayout(QEN_VertexDeclaration* d) {
  if (!d) return false;
  d->Clear();
  // The colour is the packed ARGB word the mesh writes (its bytes B, G, R, A):
  // declared as a packed colour it reaches the shader red first, as four
  // bytes it would reach it blue first.
  constexpr uint32_t kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kPackedColour = 4;
  const uint32_t elements[11][3] = {
      {kFloat3, gfx::kDeclUsagePosition, 0},     {kFloat4, gfx::kDeclUsageBlendWeight, 0},
      {kFloat4, gfx::kDeclUsageBlendIndices, 0}, {kFloat3, gfx::kDeclUsageNormal, 0},
      {kFloat3, gfx::kDeclUsageTangent, 0},      {kFloat3, gfx::kDeclUsageBinormal, 0},
      {kPackedColour, gfx::kDeclUsageColor, 0},  {kFloat2, gfx::kDeclUsageTexCoord, 0},
      {kFloat2, gfx::kDeclUsageTexCoord, 1},     {kFloat2, gfx::kDeclUsageTexCoord, 2},
      {kFloat2, gfx::kDeclUsageTexCoord, 3},
  };
  for (const auto& e : elements)
    if (!d->AddElement(e[0], 0, e[1], e[2])) return false;
  return d->End();
}

// --- Shadow shaders

namespace ShadowConstants {

void ApplyCaster(QEN_Shader* shader, void*) {
  Render* render = RenderOf(shader);
  if (!render) return;
  const Matrix wvp = render->GetWorldViewProjMatrix();
  shader->SetMatrix(shader->GetConstant("g_matWorldViewProj"), &wvp.m[0][0]);
  SendBones(shader, render, shader->GetConstant("useMatBone"), shader->GetConstant("matBone"));
}

void ApplyGeomID(QEN_Shader* shader, void*) {
  Render* render = RenderOf(shader);
  if (render) shader->SetFloat(shader->GetConstant("g_geomID"), static_cast<float>(render->Context().geometryId));
}

void ApplyOcclusion(QEN_Shader* shader, void* data) {
  auto* effect = static_cast<QEN_SceneDeferredEffect_SHADOW*>(data);
  if (!effect || !effect->output) return;
  const float size[2] = {static_cast<float>(effect->output->width), static_cast<float>(effect->output->height)};
  shader->SetFloatArray(shader->GetConstant("g_vOcclusionTextureSize"), size, 2);
  float corners[12];
  for (int i = 0; i < 4; ++i)
    corners[3 * i] = effect->frustum_corners[i].x, corners[3 * i + 1] = effect->frustum_corners[i].y,
                corners[3 * i + 2] = effect->frustum_corners[i].z;
  shader->SetFloatArray(shader->GetConstant("g_vFrustumCornersVS"), corners, 12);
}

void ApplyShadowMap(QEN_Shader* shader, void* data) {
  auto* effect = static_cast<QEN_SceneDeferredEffect_SHADOW*>(data);
  if (!effect) return;
  QEN_Camera* camera = effect->scene ? effect->scene->GetFrameCamera() : nullptr;
  Matrix inverse_view = Matrix::Identity();
  if (camera) camera->GetViewMatrix().Inverse(&inverse_view);
  shader->SetMatrix(shader->GetConstant("g_matInvView"), &inverse_view.m[0][0]);
  Matrix light_view_proj;
  Matrix::Multiply(&light_view_proj, effect->light_view, effect->light_projection);
  shader->SetMatrix(shader->GetConstant("g_matLightViewProj"), &light_view_proj.m[0][0]);
  shader->SetFloat(shader->GetConstant("g_mixFactor"), static_cast<float>(effect->colour >> 24) / 255.0f);
  Colour(shader, shader->GetConstant("g_shadowColor"), Channels(effect->colour));
  const float size = effect->map_color ? static_cast<float>(effect->map_color->width) : 0.0f;
  const float map[2] = {size, effect->map_color ? static_cast<float>(effect->map_color->height) : 0.0f};
  shader->SetFloatArray(shader->GetConstant("g_vShadowMapSize"), map, 2);
}

}  // namespace ShadowConstants

void InstallShadowBinders(QEN_SceneDeferredEffect_SHADOW* effect) {
  const struct {
    QEN_Shader* shader;
    QEN_Shader::ConstantCallback apply;
  } list[4] = {{effect->caster_vs, &ShadowConstants::ApplyCaster},
               {effect->caster_ps, &ShadowConstants::ApplyGeomID},
               {effect->occlusion_vs, &ShadowConstants::ApplyOcclusion},
               {effect->occlusion_ps, &ShadowConstants::ApplyShadowMap}};
  for (const auto& entry : list) {
    if (!entry.shader) continue;
    entry.shader->constantCallback = entry.apply;
    entry.shader->constantUser = effect;
  }
}
