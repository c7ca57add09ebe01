#include "platform/gfx/shader_program.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/gfx/sampler.h"
#include "platform/gfx/scene_programs.h"

namespace gfx {

namespace {

void CopyAttributes(const VertexInput& in, PVertex* out) {
  for (int k = 0; k < 4; ++k) {
    out->var[kVarDiffuse + k] = in.diffuse[k];
    out->var[kVarSpecular + k] = in.specular[k];
  }
  for (int set = 0; set < kMaxTexCoordSets; ++set)
    for (int k = 0; k < 4; ++k) out->var[kVarTex + set * kVarTexStride + k] = in.tex[set][k];
}

void PassThrough(const VertexInput& in, const float*, PVertex* out) {
  for (int k = 0; k < 4; ++k) out->pos[k] = in.position[k];
  CopyAttributes(in, out);
}

void Transform(const VertexInput& in, const float* c, PVertex* out) {
  const float* p = in.position;
  for (int j = 0; j < 4; ++j) out->pos[j] = p[0] * c[j] + p[1] * c[4 + j] + p[2] * c[8 + j] + p[3] * c[12 + j];
  CopyAttributes(in, out);
}

bool TextureTimesConstant(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  Color4 t = ctx.Sample(0, 0), k = ctx.Constant(0);
  out[0] = {t.r * k.r, t.g * k.g, t.b * k.b, t.a * k.a};
  return true;
}

struct Registry {
  std::mutex mutex;
  std::map<uint32_t, VertexProgram> vertex;
  std::map<uint32_t, PixelProgram> pixel;

  Registry() {
    vertex[kVertexProgramPassThrough] = {kVertexProgramPassThrough, "pass-through", &PassThrough};
    vertex[kVertexProgramTransform] = {kVertexProgramTransform, "transform by c0-c3", &Transform};
    PixelProgram p;
    p.id = kPixelProgramTextureTimesConstant;
    p.name = "texture times c0";
    p.reads = ReadsTexSet(0);
    p.stages = 1;
    p.outputs = 1;
    p.run = &TextureTimesConstant;
    pixel[p.id] = p;
    // The 3-D scene's programs are part of every device.
    std::vector<VertexProgram> vs;
    std::vector<PixelProgram> ps;
    AddScenePrograms(&vs, &ps);
    for (const VertexProgram& v : vs) vertex[v.id] = v;
    for (const PixelProgram& q : ps) pixel[q.id] = q;
  }
};

Registry& Programs() {
  static Registry registry;
  return registry;
}

}  // namespace

Color4 PixelProgramContext::Sample(int stage, int set) const {
  if (stage < 0 || stage >= kMaxStages || set < 0 || set >= kMaxTexCoordSets || !textures_[stage])
    return {1, 1, 1, 1};
  const Texture& texture = *textures_[stage];
  const uint32_t* s = samplers_[stage];
  int slot = kVarTex + set * kVarTexStride;
  float u = var_[slot], v = var_[slot + 1];
  if (!SamplerNeedsGradients(texture, s)) return SampleTexture(texture, s, u, v, nullptr);
  SampleGradients g{varDx_[slot] - u, varDx_[slot + 1] - v, varDy_[slot] - u, varDy_[slot + 1] - v};
  return SampleTexture(texture, s, u, v, &g);
}

Color4 PixelProgramContext::SampleAt(int stage, float u, float v) const {
  if (!HasTexture(stage)) return {1, 1, 1, 1};
  return SampleTexture(*textures_[stage], samplers_[stage], u, v, nullptr);
}

bool RegisterVertexProgram(const VertexProgram& program) {
  if (!program.run || !program.name) return false;
  Registry& r = Programs();
  std::lock_guard<std::mutex> hold(r.mutex);
  return r.vertex.emplace(program.id, program).second;
}

bool RegisterPixelProgram(const PixelProgram& program) {
  if (!program.run || !program.name || (program.outputs & ~0xfu) || !(program.outputs & 1)) return false;
  Registry& r = Programs();
  std::lock_guard<std::mutex> hold(r.mutex);
  return r.pixel.emplace(program.id, program).second;
}

const VertexProgram* FindVertexProgram(uint32_t id) {
  Registry& r = Programs();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.vertex.find(id);
  return it == r.vertex.end() ? nullptr : &it->second;
}

const PixelProgram* FindPixelProgram(uint32_t id) {
  Registry& r = Programs();
  std::lock_guard<std::mutex> hold(r.mutex);
  auto it = r.pixel.find(id);
  return it == r.pixel.end() ? nullptr : &it->second;
}

}  // namespace gfx
