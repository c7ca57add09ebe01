#include "platform/gfx/vertex_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/shader_program.h"

namespace gfx {

namespace {

const uint8_t* ElementPointer(const VertexSource& src, const AttributeSource& a, uint32_t index) {
  return src.data[a.stream] + static_cast<size_t>(index) * src.stride[a.stream] + a.offset;
}

// Components an element carries, for the fill of a texture transform's input.
uint8_t ComponentCount(uint8_t type) {
  switch (type) {
    case kDeclFloat1: return 1;
    case kDeclFloat2: return 2;
    case kDeclFloat3: return 3;
    default: return 4;
  }
}

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalize3(float v[3]) {
  float len = std::sqrt(Dot3(v, v));
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

float Saturate(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Colour source states: 0 the material, 1 the vertex diffuse, 2 the vertex specular.
const float* Source(uint32_t state, const float* material, const float* vd, bool hasD, const float* vs, bool hasS,
                    bool colorVertex) {
  if (colorVertex && state == 1 && hasD) return vd;
  if (colorVertex && state == 2 && hasS) return vs;
  return material;
}

// Inverse transpose of the upper 3 x 3 (rows are the basis vectors, as the
// row-vector convention has them). A singular matrix leaves the normals as
// the matrix itself moves them.
void NormalMatrix(const float m[16], float out[9]) {
  float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  float co[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,  //
                 -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                 b * f - c * e, -(a * f - c * d), a * e - b * d};
  float det = a * co[0] + b * co[1] + c * co[2];
  if (det == 0.0f || !std::isfinite(det)) {
    float plain[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k) out[k] = plain[k];
    return;
  }
  // The inverse transpose is the cofactor matrix over the determinant.
  for (int k = 0; k < 9; ++k) out[k] = co[k] / det;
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

float FogFactor(uint32_t mode, float depth, float start, float end, float density) {
  float f;
  switch (mode) {
    case kFogLinear:
      if (end == start) f = depth < end ? 1.0f : 0.0f;
      else f = (end - depth) / (end - start);
      break;
    case kFogExp: f = std::exp(-(density * depth)); break;
    case kFogExp2: {
      float dd = density * depth;
      f = std::exp(-(dd * dd));
      break;
    }
    default: return 1.0f;
  }
  return f != f ? 0.0f : Saturate(f);
}

void VertexProcessor::Prepare(const VertexSource* source, const TransformSet& t) { Prepare(source, t, nullptr); }

void VertexProcessor::Prepare(const VertexSource* source, const TransformSet& t, const FixedFunctionState* ff) {
  source_ = source;
  ff_ = ff;
  program_ = nullptr;
  for (int i = 0; i < 16; ++i) view_[i] = t.view[i];
  MatrixMultiply(t.world, t.view, wv_);
  MatrixMultiply(wv_, t.projection, wvp_);
  lighting_ = fog_ = needEye_ = plain_ = false;
  fogTable_ = fogVertex_ = 0;
  stages_ = 0;
  if (!ff) return;
  const uint32_t* rs = ff->states->render;
  const VertexLayout& layout = source->layout;
  bool transformed = !layout.preTransformed;
  lighting_ = transformed && rs[kRsLighting] != 0;
  normalize_ = rs[kRsNormalizeNormals] != 0;
  localViewer_ = rs[kRsLocalViewer] != 0;
  specular_ = rs[kRsSpecularEnable] != 0;
  fog_ = rs[kRsFogEnable] != 0;
  fogTable_ = fog_ ? rs[kRsFogTableMode] : 0;
  fogVertex_ = fog_ && transformed ? rs[kRsFogVertexMode] : 0;
  rangeFog_ = rs[kRsRangeFogEnable] != 0;
  fogStart_ = StateFloat(rs[kRsFogStart]);
  fogEnd_ = StateFloat(rs[kRsFogEnd]);
  fogDensity_ = StateFloat(rs[kRsFogDensity]);
  NormalMatrix(wv_, normalMatrix_);
  for (int s = 0; s < kMaxStages; ++s) {
    const uint32_t* st = ff->states->stage[s];
    if (st[kTssColorOp] == kTopDisable) break;
    stages_ = s + 1;
    if (transformed && (st[kTssTexCoordIndex] & 0xffff0000u)) needEye_ = true;
  }
  if (transformed && (lighting_ || fogTable_ || fogVertex_)) needEye_ = true;
  for (int i = 0; i < kMaxTexCoordSets; ++i)
    setCounts_[i] = layout.tex[i].present() ? ComponentCount(layout.tex[i].type) : 2;
  // Without stages every set passes through by its own number instead.
  plain_ = plainAllowed_ && layout.preTransformed && stages_ > 0 && !fogTable_ && !layout.specular.present();
  for (int s = 0; s < stages_ && plain_; ++s) {
    const uint32_t* st = ff->states->stage[s];
    plain_ = (st[kTssTexCoordIndex] & 0xffff0000u) == 0 && st[kTssTextureTransformFlags] == 0;
    stageSet_[s] = static_cast<int8_t>(st[kTssTexCoordIndex] & 7);
  }
}

void VertexProcessor::Light(const float eye[3], const float normal[3], const float vd[4], bool hasD,
                            const float vs[4], bool hasS, float* outDiffuse, float* outSpecular) const {
  const uint32_t* rs = ff_->states->render;
  const Material& m = ff_->material;
  const float md[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
  const float ma[4] = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
  const float ms[4] = {m.specular.r, m.specular.g, m.specular.b, m.specular.a};
  const float me[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
  bool cv = rs[kRsColorVertex] != 0;
  const float* diffuse = Source(rs[kRsDiffuseMaterialSource], md, vd, hasD, vs, hasS, cv);
  const float* ambient = Source(rs[kRsAmbientMaterialSource], ma, vd, hasD, vs, hasS, cv);
  const float* specular = Source(rs[kRsSpecularMaterialSource], ms, vd, hasD, vs, hasS, cv);
  const float* emissive = Source(rs[kRsEmissiveMaterialSource], me, vd, hasD, vs, hasS, cv);

  uint32_t g = rs[kRsAmbient];
  float ambientSum[3] = {static_cast<float>((g >> 16) & 0xff) / 255.0f, static_cast<float>((g >> 8) & 0xff) / 255.0f,
                         static_cast<float>(g & 0xff) / 255.0f};
  float diffuseSum[3] = {0, 0, 0}, specularSum[3] = {0, 0, 0};
  float toViewer[3] = {0.0f, 0.0f, -1.0f};  // the camera looks down +z
  if (localViewer_) {
    toViewer[0] = -eye[0];
    toViewer[1] = -eye[1];
    toViewer[2] = -eye[2];
    Normalize3(toViewer);
  }
  for (int i = 0; i < ff_->lightCount; ++i) {
    const gfx::Light& L = ff_->lights[i];
    float dir[3];  // from the vertex to the light
    float atten = 1.0f, spot = 1.0f;
    if (L.type == 3) {
      float d[3] = {-L.direction[0], -L.direction[1], -L.direction[2]};
      // Light positions and directions are in world space.
      for (int k = 0; k < 3; ++k) dir[k] = d[0] * view_[k] + d[1] * view_[4 + k] + d[2] * view_[8 + k];
      Normalize3(dir);
    } else {
      float lp[3];
      for (int k = 0; k < 3; ++k)
        lp[k] = L.position[0] * view_[k] + L.position[1] * view_[4 + k] + L.position[2] * view_[8 + k] +
                view_[12 + k];
      for (int k = 0; k < 3; ++k) dir[k] = lp[k] - eye[k];
      float dist = std::sqrt(Dot3(dir, dir));
      if (dist > L.range) continue;
      if (dist > 0.0f)
        for (int k = 0; k < 3; ++k) dir[k] /= dist;
      float denom = L.attenuation0 + L.attenuation1 * dist + L.attenuation2 * dist * dist;
      atten = denom > 0.0f ? 1.0f / denom : 1.0f;
      if (L.type == 2) {
        float sd[3];
        for (int k = 0; k < 3; ++k)
          sd[k] = -(L.direction[0] * view_[k] + L.direction[1] * view_[4 + k] + L.direction[2] * view_[8 + k]);
        Normalize3(sd);
        float rho = Dot3(sd, dir);
        float cosTheta = std::cos(L.theta * 0.5f), cosPhi = std::cos(L.phi * 0.5f);
        if (rho > cosTheta) spot = 1.0f;
        else if (rho <= cosPhi) spot = 0.0f;
        else spot = std::pow((rho - cosPhi) / (cosTheta - cosPhi), L.falloff);
      }
    }
    float scale = atten * spot;
    ambientSum[0] += L.ambient.r * scale;
    ambientSum[1] += L.ambient.g * scale;
    ambientSum[2] += L.ambient.b * scale;
    float nl = Dot3(normal, dir);
    if (nl <= 0.0f) continue;
    diffuseSum[0] += L.diffuse.r * nl * scale;
    diffuseSum[1] += L.diffuse.g * nl * scale;
    diffuseSum[2] += L.diffuse.b * nl * scale;
    if (!specular_) continue;
    float h[3] = {dir[0] + toViewer[0], dir[1] + toViewer[1], dir[2] + toViewer[2]};
    Normalize3(h);
    float nh = Dot3(normal, h);
    if (nh <= 0.0f) continue;
    float p = std::pow(nh, m.power);
    specularSum[0] += L.specular.r * p * scale;
    specularSum[1] += L.specular.g * p * scale;
    specularSum[2] += L.specular.b * p * scale;
  }
  for (int k = 0; k < 3; ++k) {
    outDiffuse[k] = Saturate(emissive[k] + ambient[k] * ambientSum[k] + diffuse[k] * diffuseSum[k]);
    outSpecular[k] = Saturate(specular[k] * specularSum[k]);
  }
  outDiffuse[3] = Saturate(diffuse[3]);
  outSpecular[3] = Saturate(specular[3]);
}

void VertexProcessor::StageCoordinates(const float* sets, const float eye[3], const float normal[3],
                                       const uint8_t* counts, float* out) const {
  for (int s = 0; s < stages_; ++s) {
    const uint32_t* st = ff_->states->stage[s];
    uint32_t tci = st[kTssTexCoordIndex];
    float in[4] = {0, 0, 0, 0};
    int count = 2;
    switch (tci & 0xffff0000u) {
      case kTciCameraSpaceNormal:
        in[0] = normal[0];
        in[1] = normal[1];
        in[2] = normal[2];
        count = 3;
        break;
      case kTciCameraSpacePosition:
        in[0] = eye[0];
        in[1] = eye[1];
        in[2] = eye[2];
        count = 3;
        break;
      case kTciCameraSpaceReflection:
      case kTciSphereMap: {
        // The view ray mirrored about the normal.
        float u[3] = {0.0f, 0.0f, 1.0f};
        if (localViewer_) {
          u[0] = eye[0];
          u[1] = eye[1];
          u[2] = eye[2];
          Normalize3(u);
        }
        float un = Dot3(u, normal);
        for (int k = 0; k < 3; ++k) in[k] = u[k] - 2.0f * un * normal[k];
        count = 3;
        if ((tci & 0xffff0000u) == kTciCameraSpaceReflection) break;
        // Where the reflection meets a mirror ball seen from the front: the
        // ball's centre reflects straight back (0, 0, -1), its rim straight
        // ahead. Up is the top of the picture, v = 0.
        float m = 2.0f * std::sqrt(in[0] * in[0] + in[1] * in[1] + (in[2] - 1.0f) * (in[2] - 1.0f));
        float su = m > 0.0f ? in[0] / m + 0.5f : 0.5f, sv = m > 0.0f ? 0.5f - in[1] / m : 0.5f;
        in[0] = su;
        in[1] = sv;
        in[2] = in[3] = 0.0f;
        count = 2;
        break;
      }
      default: {
        int set = static_cast<int>(tci & 7);
        for (int k = 0; k < 4; ++k) in[k] = sets[set * kVarTexStride + k];
        count = counts[set];
        break;
      }
    }
    float* t = out + s * kVarTexStride;
    const uint32_t ttf = st[kTssTextureTransformFlags];
    const uint32_t flags = ttf & 0xff;
    if (flags == 0) {
      for (int k = 0; k < 4; ++k) t[k] = in[k];
    } else {
      // The first component the coordinate lacks reads 1, so a 2-D coordinate
      // takes its translation from the third row.
      if (count < 4) {
        in[count] = 1.0f;
        for (int k = count + 1; k < 4; ++k) in[k] = 0.0f;
      }
      const float* m = ff_->texture[s];
      for (int j = 0; j < 4; ++j) t[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + in[3] * m[12 + j];
    }
    if (ttf & kTtfProjected) {
      // The divisor is the last component the transform gives, or without
      // one the last the coordinate has.
      const int used = flags ? std::min<int>(static_cast<int>(flags), 4) : count;
      t[3] = t[used - 1];
    }
  }
}

void VertexProcessor::RunProgram(uint32_t index, PVertex* out) const {
  const VertexSource& src = *source_;
  const VertexLayout& layout = src.layout;
  VertexInput in;
  auto fetch = [&](const AttributeSource& a, float* v) {
    if (a.present()) {
      FetchElement(ElementPointer(src, a, index), a.type, v);
    } else {
      v[0] = v[1] = v[2] = 0.0f;
      v[3] = 1.0f;
    }
  };
  fetch(layout.position, in.position);
  fetch(layout.normal, in.normal);
  fetch(layout.diffuse, in.diffuse);
  fetch(layout.specular, in.specular);
  for (int set = 0; set < kMaxTexCoordSets; ++set) fetch(layout.tex[set], in.tex[set]);
  fetch(layout.blendWeight, in.blendWeight);
  fetch(layout.blendIndices, in.blendIndices);
  fetch(layout.tangent, in.tangent);
  fetch(layout.binormal, in.binormal);
  // What the program leaves unwritten reads zero, however the caller's
  // record was used before.
  *out = PVertex{};
  program_->run(in, constants_, out);
}

// Process's result for a plain vertex, without the passes that would leave
// it unchanged.
void VertexProcessor::ProcessPlain(uint32_t index, PVertex* out) const {
  const VertexSource& src = *source_;
  const VertexLayout& layout = src.layout;
  FetchElement(ElementPointer(src, layout.position, index), layout.position.type, out->pos);
  if (!(out->pos[3] > 0.0f) || !std::isfinite(out->pos[3])) out->pos[3] = 1.0f;
  float* diffuse = out->var + kVarDiffuse;
  if (layout.diffuse.present()) {
    FetchElement(ElementPointer(src, layout.diffuse, index), layout.diffuse.type, diffuse);
  } else {
    diffuse[0] = diffuse[1] = diffuse[2] = diffuse[3] = 1.0f;
  }
  float* specular = out->var + kVarSpecular;
  specular[0] = specular[1] = specular[2] = 0.0f;
  specular[3] = 1.0f;
  float* tex = out->var + kVarTex;
  // Every set cleared at once, a fixed size the compiler writes in place:
  // clearing only the sets past the stages took a library call a vertex.
  std::memset(tex, 0, sizeof(float) * kMaxTexCoordSets * kVarTexStride);
  for (int s = 0; s < stages_; ++s) {
    const AttributeSource& set = layout.tex[stageSet_[s]];
    float* t = tex + s * kVarTexStride;
    if (set.present())
      FetchElement(ElementPointer(src, set, index), set.type, t);
    else
      t[3] = 1.0f;
  }
}

void VertexProcessor::Process(uint32_t index, PVertex* out) const {
  if (program_) {
    RunProgram(index, out);
    return;
  }
  if (plain_) {
    ProcessPlain(index, out);
    return;
  }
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
  bool hasDiffuse = layout.diffuse.present(), hasSpecular = layout.specular.present();
  if (hasDiffuse) {
    FetchElement(ElementPointer(src, layout.diffuse, index), layout.diffuse.type, c);
  } else {
    c[0] = c[1] = c[2] = c[3] = 1.0f;
  }
  for (int i = 0; i < 4; ++i) out->var[kVarDiffuse + i] = c[i];
  if (hasSpecular) {
    FetchElement(ElementPointer(src, layout.specular, index), layout.specular.type, c);
  } else {
    // Without a specular colour the fog factor (its alpha) says "no fog".
    c[0] = c[1] = c[2] = 0.0f;
    c[3] = 1.0f;
  }
  for (int i = 0; i < 4; ++i) out->var[kVarSpecular + i] = c[i];
  float sets[kMaxTexCoordSets * kVarTexStride];
  float* direct = ff_ && stages_ > 0 ? sets : out->var + kVarTex;
  for (int set = 0; set < kMaxTexCoordSets; ++set) {
    float* t = direct + set * kVarTexStride;
    if (layout.tex[set].present()) {
      FetchElement(ElementPointer(src, layout.tex[set], index), layout.tex[set].type, t);
    } else {
      t[0] = t[1] = t[2] = 0.0f;
      t[3] = 1.0f;
    }
  }
  if (!ff_) return;

  float eye[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  if (needEye_) {
    const float* m = wv_;
    for (int j = 0; j < 3; ++j) eye[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
    if (layout.normal.present()) {
      float n[4];
      FetchElement(ElementPointer(src, layout.normal, index), layout.normal.type, n);
      const float* q = normalMatrix_;
      for (int j = 0; j < 3; ++j) normal[j] = n[0] * q[j] + n[1] * q[3 + j] + n[2] * q[6 + j];
      if (normalize_) Normalize3(normal);
    }
  }
  if (lighting_) {
    float vd[4], vs[4];
    for (int i = 0; i < 4; ++i) {
      vd[i] = out->var[kVarDiffuse + i];
      vs[i] = out->var[kVarSpecular + i];
    }
    Light(eye, normal, vd, hasDiffuse, vs, hasSpecular, out->var + kVarDiffuse, out->var + kVarSpecular);
    out->var[kVarSpecular + 3] = 1.0f;
  }
  if (fogTable_) {
    // The pixel stage turns the interpolated eye depth into the factor.
    out->var[kVarSpecular + 3] = layout.preTransformed ? 1.0f / out->pos[3] : eye[2];
  } else if (fogVertex_) {
    float d = rangeFog_ ? std::sqrt(Dot3(eye, eye)) : eye[2];
    out->var[kVarSpecular + 3] = FogFactor(fogVertex_, d, fogStart_, fogEnd_, fogDensity_);
  }
  if (stages_ > 0) {
    StageCoordinates(sets, eye, normal, setCounts_, out->var + kVarTex);
    for (int i = stages_ * kVarTexStride; i < kMaxTexCoordSets * kVarTexStride; ++i) out->var[kVarTex + i] = 0.0f;
  }
}

}  // namespace gfx
