// What the scene's shaders receive per draw: the binders the renderer calls
// for "vs_model" and "ps_model" (or a material's own pixel shader) once per
// face group, and those the SHADOW effect calls for its own shaders. Each
// binder looks its constants up once; a name the shader lacks is skipped.
#pragma once
#include <cstdint>

class QEN_Scene;
class QEN_Shader;
class QEN_SceneDeferredEffect_SHADOW;
class QEN_VertexDeclaration;

struct ModelVSConstants {
  explicit ModelVSConstants(QEN_Shader* shader);
  static void Apply(QEN_Shader* shader, void* set);
  static void Delete(QEN_Shader* shader, void* set);
  uintptr_t world, world_view_proj, world_view, use_tex, tex, use_bone, bone;
};

struct ModelPSConstants {
  ModelPSConstants(QEN_Shader* shader, QEN_Scene* scene);
  static void Apply(QEN_Shader* shader, void* set);
  static void Delete(QEN_Shader* shader, void* set);
  // Forgets what was sent, so the next draw sends everything again.
  void Reset() { frame = -1; }
  QEN_Scene* scene;
  int32_t frame = -1;
  uintptr_t ambient, far_clip, eye, fog_start, fog_end, fog_colour, lights, light_count, mat_ambient, mat_diffuse,
      mat_specular, transparency, enable_fog, enable_lighting, enable_specular, geom_id;
};

// Attaches a new binder to the shader; the shader's release frees it.
void AttachModelVSConstants(QEN_Shader* shader);
void AttachModelPSConstants(QEN_Shader* shader, QEN_Scene* scene);
// The scene's 116-byte model vertex layout: position, blend weights and
// indices, normal, tangent, binormal, colour bytes and four coordinate sets.
bool DeclareModelLayout(QEN_VertexDeclaration* declaration);

namespace ShadowConstants {
void ApplyCaster(QEN_Shader* shader, void* effect);
void ApplyGeomID(QEN_Shader* shader, void* effect);
void ApplyOcclusion(QEN_Shader* shader, void* effect);
void ApplyShadowMap(QEN_Shader* shader, void* effect);
}  // namespace ShadowConstants

// The four shadow binders on the effect's shaders (those it has).
void InstallShadowBinders(QEN_SceneDeferredEffect_SHADOW* effect);
