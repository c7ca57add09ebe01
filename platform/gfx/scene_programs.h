// The 3-D scene's shader programs: the model shaders that draw into the
// G-buffer, the post effects and the shadow shaders, written in C++ because
// no shader compiler exists here. Each has a container (name, program id,
// constant table) that a build step writes out as "<name>.fx"; the scene
// loads those files like any shader. Register numbers are fixed here so that
// tests can read back what the binders sent.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/shader.h"
#include "platform/gfx/shader_program.h"

namespace gfx {

enum SceneProgramId : uint32_t {
  kProgramModelVS = kFirstUserProgram,
  kProgramModelPS,
  kProgramBlurPS,
  kProgramDofPS,
  kProgramGlowPS,
  kProgramHdrPS,
  kProgramModulatePS,
  kProgramScalePS,
  kProgramSsaoPS,
  kProgramShadowMapVS,
  kProgramShadowMapPS,
  kProgramOcclusionVS,
  kProgramOcclusionPS0,  // filters 0 to 3 follow
};

// "vs_model" registers.
namespace model_vs {
constexpr uint32_t kWorldViewProj = 0, kWorld = 4, kWorldView = 8, kUseTex = 12, kTex = 13, kUseBone = 17,
                   kBone = 18;
constexpr uint32_t kMaxBones = 58;
}  // namespace model_vs

// "ps_model" registers; each light record takes seven registers (27 words).
namespace model_ps {
constexpr uint32_t kAmbient = 0, kFarClip = 1, kEye = 2, kFogStart = 3, kFogEnd = 4, kFogColor = 5, kNumLights = 6,
                   kMatAmbient = 7, kMatDiffuse = 8, kMatSpecular = 9, kTransparency = 10, kEnableFog = 11,
                   kEnableLighting = 12, kEnableSpecular = 13, kGeomId = 14, kLights = 16;
constexpr uint32_t kLightRegisters = 7, kMaxLights = 8;
}  // namespace model_ps

// One shader file the scene loads: its file name without ".fx".
struct SceneShader {
  const char* name;
  ShaderKind kind;
  uint32_t program;
  std::vector<ShaderConstant> constants;
};

const std::vector<SceneShader>& SceneShaders();
// Null when no scene shader has that name.
const SceneShader* FindSceneShader(const char* name);
// The container bytes of the shader's file.
std::vector<uint8_t> SceneShaderCode(const SceneShader& shader);

// The programs behind the containers, for the device's registry.
void AddScenePrograms(std::vector<VertexProgram>* vertex, std::vector<PixelProgram>* pixel);

}  // namespace gfx
