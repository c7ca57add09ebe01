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

// Row-vector convention of the platform: v' = v * M, translation in m[12..14].
void MatrixMultiply(const float a[16], const float b[16], float out[16]);
void MatrixIdentity(float m[16]);

class VertexProcessor {
 public:
  void Prepare(const VertexSource* source, const TransformSet& transforms);
  // The caller has checked that every stream read of that index stays inside.
  void Process(uint32_t index, PVertex* out) const;
  bool PreTransformed() const { return source_->layout.preTransformed; }

 private:
  const VertexSource* source_ = nullptr;
  float wvp_[16];
};

}  // namespace gfx
