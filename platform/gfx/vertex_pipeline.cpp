#include "platform/gfx/vertex_pipeline.h"

#include <cmath>

namespace gfx {

namespace {

const uint8_t* ElementPointer(const VertexSource& src, const AttributeSource& a, uint32_t index) {
  return src.data[a.stream] + static_cast<size_t>(index) * src.stride[a.stream] + a.offset;
}

}  // namespace

void MatrixMultiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                     a[i * 4 + 3] * b[3 * 4 + j];
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void MatrixIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void VertexProcessor::Prepare(const VertexSource* source, const TransformSet& t) {
  source_ = source;
  float wv[16];
  MatrixMultiply(t.world, t.view, wv);
  MatrixMultiply(wv, t.projection, wvp_);
}

void VertexProcessor::Process(uint32_t index, PVertex* out) const {
  const VertexSource& src = *source_;
  const VertexLayout& layout = src.layout;
  float p[4];
  FetchElement(ElementPointer(src, layout.position, index), layout.position.type, p);
  if (layout.preTransformed) {
    for (int i = 0; i < 4; ++i) out->pos[i] = p[i];
    // A zero or broken 1/w would poison the interpolation; treat it as 1.
    if (!(out->pos[3] > 0.0f) || !std::isfinite(out->pos[3])) out->pos[3] = 1.0f;
  } else {
    const float* m = wvp_;
    for (int j = 0; j < 4; ++j) out->pos[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  }

  float c[4];
  if (layout.diffuse.present()) {
    FetchElement(ElementPointer(src, layout.diffuse, index), layout.diffuse.type, c);
  } else {
    c[0] = c[1] = c[2] = c[3] = 1.0f;
  }
  for (int i = 0; i < 4; ++i) out->var[kVarDiffuse + i] = c[i];
  if (layout.specular.present()) {
    FetchElement(ElementPointer(src, layout.specular, index), layout.specular.type, c);
  } else {
    c[0] = c[1] = c[2] = c[3] = 0.0f;
  }
  for (int i = 0; i < 4; ++i) out->var[kVarSpecular + i] = c[i];
  for (int set = 0; set < kMaxTexCoordSets; ++set) {
    float* t = out->var + kVarTex + set * kVarTexStride;
    if (layout.tex[set].present()) {
      FetchElement(ElementPointer(src, layout.tex[set], index), layout.tex[set].type, t);
    } else {
      t[0] = t[1] = t[2] = 0.0f;
      t[3] = 1.0f;
    }
  }
}

}  // namespace gfx
