// Built-in shader programs: the C++ code a shader container names by its
// program id. The device runs the vertex program in place of the
// fixed-function transform and the pixel program in place of the texture
// stages; an id nobody registered falls back to the fixed-function pipeline.
// The registry is process-wide, so the renderer registers its effects' programs
// once at start. Ids below kFirstUserProgram belong to the device.
#pragma once
#include <cstdint>

#include "platform/gfx/pixel_format.h"
#include "platform/gfx/vertex_pipeline.h"

namespace gfx {

class Texture;

constexpr uint32_t kFirstUserProgram = 0x100;
// Position as given (already in clip space); colours and every texture
// coordinate set copied through.
constexpr uint32_t kVertexProgramPassThrough = 1;
// Position times the matrix in c0..c3 (one row per register, row vector on
// the left); colours and texture coordinates copied through.
constexpr uint32_t kVertexProgramTransform = 2;
// Stage 0 sampled at texture coordinate set 0, times c0; written to oC0.
constexpr uint32_t kPixelProgramTextureTimesConstant = 1;

constexpr int kMaxColorOutputs = 4;

// A vertex as a program reads it. Elements the vertex lacks read 0, 0, 0, 1.
struct VertexInput {
  float position[4];
  float normal[4];
  float diffuse[4];
  float specular[4];
  float tex[kMaxTexCoordSets][4];
  float blendWeight[4];
  float blendIndices[4];
  float tangent[4];
  float binormal[4];
};

// out->pos is the clip-space position; out->var the interpolated outputs by
// their slots (diffuse, specular, whose alpha is the fog factor, and texture
// coordinate set n in kVarTex + n * kVarTexStride). Texture stage n samples
// set n, as the platform does while a vertex program runs.
using VertexProgramFn = void (*)(const VertexInput& in, const float* constants, PVertex* out);

struct VertexProgram {
  uint32_t id = 0;
  const char* name = "";
  VertexProgramFn run = nullptr;
};

// What a pixel program sees of one pixel.
class PixelProgramContext {
 public:
  PixelProgramContext(const float* var, const float* varDx, const float* varDy, const float* constants,
                      const Texture* const* textures, const uint32_t* const* samplers)
      : var_(var), varDx_(varDx), varDy_(varDy), constants_(constants), textures_(textures), samplers_(samplers) {}

  // Interpolated slot (see PVertex::var).
  float Var(int slot) const { return var_[slot]; }
  Color4 Diffuse() const { return {var_[kVarDiffuse], var_[kVarDiffuse + 1], var_[kVarDiffuse + 2], var_[kVarDiffuse + 3]}; }
  // Constant register c<reg>, 0 <= reg < 224.
  Color4 Constant(int reg) const {
    const float* c = constants_ + static_cast<size_t>(reg) * 4;
    return {c[0], c[1], c[2], c[3]};
  }
  // The texture of stage (0 to 7) by its sampler states at coordinate set
  // set's u and v; opaque white when the stage has no texture. Mip selection
  // uses the set's change between neighbouring pixels.
  Color4 Sample(int stage, int set) const;
  // The same at a coordinate of the program's choosing (taps around a
  // pixel), from the first mip level.
  Color4 SampleAt(int stage, float u, float v) const;
  // Whether the stage has a texture bound.
  bool HasTexture(int stage) const { return stage >= 0 && stage < kMaxStages && textures_[stage]; }

 private:
  const float* var_;
  const float* varDx_;
  const float* varDy_;
  const float* constants_;
  const Texture* const* textures_;
  const uint32_t* const* samplers_;
};

// Writes the outputs it declares in out[0..3]; false discards the pixel.
using PixelProgramFn = bool (*)(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]);

struct PixelProgram {
  uint32_t id = 0;
  const char* name = "";
  uint64_t reads = 0;       // PVertex::var slots it reads, bit per slot
  uint32_t stages = 0;      // stages it samples, bit per stage
  uint32_t outputs = 1;     // colour outputs it writes, bit per target (1: oC0 only)
  PixelProgramFn run = nullptr;
};

// Bits of PVertex::var for helpers declaring what a program reads.
constexpr uint64_t kReadsDiffuse = 0xfull << kVarDiffuse;
constexpr uint64_t kReadsSpecular = 0xfull << kVarSpecular;
constexpr uint64_t ReadsTexSet(int set) { return 0xfull << (kVarTex + set * kVarTexStride); }

// False when the id is taken (or the program is incomplete); the first
// registration stays.
bool RegisterVertexProgram(const VertexProgram& program);
bool RegisterPixelProgram(const PixelProgram& program);
// Null when no program has that id. The records live until the process ends.
const VertexProgram* FindVertexProgram(uint32_t id);
const PixelProgram* FindPixelProgram(uint32_t id);

}  // namespace gfx
