// The vertex half of the pipeline: fetches vertices through a layout and turns
// them into clip-space positions plus the values the rasterizer interpolates
// (diffuse, specular, texture coordinates). Pre-transformed vertices pass
// through in screen space. Lighting, fog and generated texture coordinates
// of the fixed-function pipeline belong in Process, after the transform.
#pragma once
#include <cstdint>

#include "platform/gfx/render_states.h"
#include "platform/gfx/vertex_decl.h"

namespace gfx {

struct VertexProgram;

// Interpolated values, by slot: diffuse r, g, b, a; specular r, g, b, a;
// then four components per texture coordinate set.
constexpr int kVarDiffuse = 0;
constexpr int kVarSpecular = 4;
constexpr int kVarTex = 8;
constexpr int kVarTexStride = 4;
constexpr int kVaryings = kVarTex + kVarTexStride * kMaxTexCoordSets;

// A processed vertex: pos is clip space (x, y, z, w) until projected, then
// screen x, y, z and 1/w.
struct PVertex {
  float pos[4];
  float var[kVaryings];
};

struct VertexSource {
  VertexLayout layout;
  const uint8_t* data[kMaxStreams] = {};
  uint32_t stride[kMaxStreams] = {};
};

struct TransformSet {
  float world[16];
  float view[16];
  float projection[16];
};

// What the fixed-function vertex stage reads beyond the transforms: the
// states (lighting, fog, colour sources, texture coordinate index and
// transform flags), the material, the enabled lights and the texture
// matrices of the eight stages.
struct FixedFunctionState {
  const StateBlock* states = nullptr;
  Material material;
  const Light* lights = nullptr;
  int lightCount = 0;
  float texture[kMaxStages][16];
};

// Fog factor of one eye depth (or distance) by a fog mode: 1 linear, 2 exp,
// 3 exp squared; 1 means no fog. The vertex and pixel stages share it.
enum FogMode : uint32_t { kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3 };
float FogFactor(uint32_t mode, float depth, float start, float end, float density);

// Texture coordinate index flags that generate coordinates from eye space.
constexpr uint32_t kTciCameraSpaceNormal = 0x10000;
constexpr uint32_t kTciCameraSpacePosition = 0x20000;
constexpr uint32_t kTciCameraSpaceReflection = 0x30000;
constexpr uint32_t kTciSphereMap = 0x40000;
// Projected coordinates: the vertex stage puts the last used component in
// the set's fourth slot, and the pixel stage divides u and v by it.
constexpr uint32_t kTtfProjected = 0x100;

// Row-vector convention of the platform: v' = v * M, translation in m[12..14].
void MatrixMultiply(const float a[16], const float b[16], float out[16]);
void MatrixIdentity(float m[16]);

class VertexProcessor {
 public:
  void Prepare(const VertexSource* source, const TransformSet& transforms);
  // With the fixed-function stage: lighting, vertex fog (or the eye depth
  // table fog needs, in the specular alpha slot) and each stage's texture
  // coordinates in texture set slot of the stage's own number. Without it
  // the coordinate sets pass through by their own numbers.
  void Prepare(const VertexSource* source, const TransformSet& transforms, const FixedFunctionState* ff);
  // The caller has checked that every stream read of that index stays inside.
  // Writes every field of out, so a record may be reused without clearing.
  void Process(uint32_t index, PVertex* out) const;
  // Tests turn the plain pre-transformed path off (before Prepare) to compare
  // it with the full one.
  void UsePlainPath(bool on) { plainAllowed_ = on; }
  // After Prepare: a built-in vertex program (shader_program.h) replaces the
  // fixed-function work, reading the vertex shader constants. Null goes back.
  void UseProgram(const VertexProgram* program, const float* constants) {
    program_ = program;
    constants_ = constants;
  }

 private:
  void Light(const float eye[3], const float normal[3], const float vertexDiffuse[4], bool hasDiffuse,
             const float vertexSpecular[4], bool hasSpecular, float* outDiffuse, float* outSpecular) const;
  void StageCoordinates(const float* sets, const float eye[3], const float normal[3], const uint8_t* counts,
                        float* out) const;

  void RunProgram(uint32_t index, PVertex* out) const;

  const VertexSource* source_ = nullptr;
  const FixedFunctionState* ff_ = nullptr;
  const VertexProgram* program_ = nullptr;
  const float* constants_ = nullptr;
  float wvp_[16];
  float wv_[16];
  float view_[16];  // lights are placed in world space
  float normalMatrix_[9];  // inverse transpose of the world-view 3 x 3
  bool lighting_ = false, normalize_ = false, localViewer_ = false, specular_ = false;
  bool needEye_ = false;
  uint32_t fogTable_ = 0, fogVertex_ = 0;
  bool fog_ = false, rangeFog_ = false;
  float fogStart_ = 0, fogEnd_ = 1, fogDensity_ = 1;
  int stages_ = 0;  // stages before the first disabled one
  uint8_t setCounts_[kMaxTexCoordSets] = {};
  // Pre-transformed vertices whose stages take their coordinate sets as they
  // stand: position, colour and each stage's set copied, nothing computed.
  bool plain_ = false, plainAllowed_ = true;
  int8_t stageSet_[kMaxStages] = {};  // the set each stage copies
  void ProcessPlain(uint32_t index, PVertex* out) const;
};

}  // namespace gfx
