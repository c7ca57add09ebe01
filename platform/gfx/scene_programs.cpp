#include "platform/gfx/scene_programs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

namespace {

constexpr uint32_t F = kRegisterFloat;

// Row vector times a matrix held one row per register.
void Mul(const float p[4], const float* m, float out[4]) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
  std::memcpy(out, r, sizeof r);
}

void Normalise3(float v[3]) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Reg(const float* c, uint32_t r) { return c[4 * r]; }
float* TexSlot(PVertex* out, int set) { return out->var + kVarTex + set * kVarTexStride; }

Color4 MixColour(Color4 a, Color4 b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Up to four bones per vertex; an index past the palette leaves that weight out.
void Skin(const VertexInput& in, const float* bones, float p[4], float n[4]) {
  float sp[4] = {0, 0, 0, 0}, sn[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const float w = in.blendWeight[k];
    const int bone = static_cast<int>(in.blendIndices[k]);
    if (w == 0.0f || bone < 0 || bone >= static_cast<int>(model_vs::kMaxBones)) continue;
    float tp[4], tn[4];
    Mul(p, bones + 16 * bone, tp);
    Mul(n, bones + 16 * bone, tn);
    for (int j = 0; j < 4; ++j) sp[j] += tp[j] * w, sn[j] += tn[j] * w;
  }
  std::memcpy(p, sp, sizeof sp);
  std::memcpy(n, sn, sizeof sn);
  p[3] = 1.0f, n[3] = 0.0f;
}

// vs_model: the mesh vertex (skinned by matBone when useMatBone is set)
// through matWorldViewProj. Outputs: the vertex colour as the declaration
// delivers it (red first, 0 to 1), set 0 the texture coordinate (through matTex when useMatTex is
// set), set 1 the world position, set 2 the world normal, set 3 the
// view-space position.
void ModelVS(const VertexInput& in, const float* c, PVertex* out) {
  using namespace model_vs;
  float p[4] = {in.position[0], in.position[1], in.position[2], 1.0f};
  float n[4] = {in.normal[0], in.normal[1], in.normal[2], 0.0f};
  if (Reg(c, kUseBone) != 0.0f) Skin(in, c + 4 * kBone, p, n);
  Mul(p, c + 4 * kWorldViewProj, out->pos);
  for (int k = 0; k < 4; ++k) out->var[kVarDiffuse + k] = in.diffuse[k];
  float uv[4] = {in.tex[0][0], in.tex[0][1], 1.0f, 0.0f};
  if (Reg(c, kUseTex) != 0.0f) Mul(uv, c + 4 * kTex, uv);
  TexSlot(out, 0)[0] = uv[0], TexSlot(out, 0)[1] = uv[1];
  Mul(p, c + 4 * kWorld, TexSlot(out, 1));
  Mul(n, c + 4 * kWorld, TexSlot(out, 2));
  Normalise3(TexSlot(out, 2));
  Mul(p, c + 4 * kWorldView, TexSlot(out, 3));
}

// One light of "lightInfo" as the binder packs it (27 words).
struct LightWords {
  const float* w;
  float type() const { return w[1]; }
  Color4 diffuse() const { return {w[2], w[3], w[4], w[5]}; }
  Color4 specular() const { return {w[6], w[7], w[8], w[9]}; }
  const float* position() const { return w + 14; }
  const float* direction() const { return w + 17; }
};

// How much of a light reaches a point, with the direction towards it.
float LightReach(const LightWords& l, const float* point, float toLight[3]) {
  if (l.type() == 3.0f) {  // directional
    for (int k = 0; k < 3; ++k) toLight[k] = -l.direction()[k];
    Normalise3(toLight);
    return 1.0f;
  }
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = l.position()[k] - point[k];
  const float dist = std::sqrt(Dot3(d, d));
  const float range = l.w[20];
  if (range > 0.0f && dist > range) return 0.0f;
  for (int k = 0; k < 3; ++k) toLight[k] = dist > 0.0f ? d[k] / dist : 0.0f;
  const float att = l.w[21] + l.w[22] * dist + l.w[23] * dist * dist;
  float reach = att > 0.0f ? 1.0f / att : 1.0f;
  if (l.type() == 2.0f) {  // spot: full inside the inner cone, none outside the outer one
    float dir[3] = {l.direction()[0], l.direction()[1], l.direction()[2]};
    Normalise3(dir);
    const float rho = -Dot3(toLight, dir), inner = l.w[24], outer = l.w[25];
    if (rho <= outer) return 0.0f;
    if (rho < inner && inner > outer) reach *= std::pow((rho - outer) / (inner - outer), std::max(l.w[26], 0.0f));
  }
  return reach;
}

// ps_model: texture (stage 0) times the vertex colour; with enableLighting,
// lit by ambientColor x matAmbient plus each packed light's diffuse x N.L
// x matDiffuse and, with enableSpecular, a Blinn highlight (power 16) x
// matSpecular; alpha times xParency; with enableFog, linear fog by the eye
// distance towards colorFog. Target 1 gets (view depth / farClip, world
// normal x, y, 1): its alpha stays 1 so that blending, which weighs every
// target by its own alpha, leaves the data whole.
bool ModelPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  using namespace model_ps;
  const Color4 texel = ctx.Sample(0, 0), vc = ctx.Diffuse();
  Color4 base{texel.r * vc.r, texel.g * vc.g, texel.b * vc.b, texel.a * vc.a};
  const float world[3] = {ctx.Var(kVarTex + 4), ctx.Var(kVarTex + 5), ctx.Var(kVarTex + 6)};
  float normal[3] = {ctx.Var(kVarTex + 8), ctx.Var(kVarTex + 9), ctx.Var(kVarTex + 10)};
  Normalise3(normal);
  const Color4 eye = ctx.Constant(kEye);
  float toEye[3] = {eye.r - world[0], eye.g - world[1], eye.b - world[2]};
  const float eyeDistance = std::sqrt(Dot3(toEye, toEye));
  Normalise3(toEye);
  Color4 colour = base;
  if (ctx.Constant(kEnableLighting).r != 0.0f) {
    const Color4 amb = ctx.Constant(kAmbient), ma = ctx.Constant(kMatAmbient), md = ctx.Constant(kMatDiffuse),
                 ms = ctx.Constant(kMatSpecular);
    float lit[3] = {amb.r * ma.r, amb.g * ma.g, amb.b * ma.b}, spec[3] = {0, 0, 0};
    const bool specular = ctx.Constant(kEnableSpecular).r != 0.0f;
    const int lights = std::clamp(static_cast<int>(ctx.Constant(kNumLights).r), 0, static_cast<int>(kMaxLights));
    for (int i = 0; i < lights; ++i) {
      float words[kLightRegisters * 4];
      for (uint32_t r = 0; r < kLightRegisters; ++r) {
        const Color4 v = ctx.Constant(static_cast<int>(kLights + i * kLightRegisters + r));
        words[4 * r] = v.r, words[4 * r + 1] = v.g, words[4 * r + 2] = v.b, words[4 * r + 3] = v.a;
      }
      const LightWords l{words};
      float toLight[3];
      const float reach = LightReach(l, world, toLight);
      const float ndl = std::max(0.0f, Dot3(normal, toLight)) * reach;
      const Color4 d = l.diffuse();
      lit[0] += d.r * ndl * md.r, lit[1] += d.g * ndl * md.g, lit[2] += d.b * ndl * md.b;
      if (specular && ndl > 0.0f) {
        float h[3] = {toLight[0] + toEye[0], toLight[1] + toEye[1], toLight[2] + toEye[2]};
        Normalise3(h);
        const float s = std::pow(std::max(0.0f, Dot3(normal, h)), 16.0f) * reach;
        const Color4 sc = l.specular();
        spec[0] += sc.r * s * ms.r, spec[1] += sc.g * s * ms.g, spec[2] += sc.b * s * ms.b;
      }
    }
    colour.r = Clamp01(base.r * Clamp01(lit[0]) + spec[0]);
    colour.g = Clamp01(base.g * Clamp01(lit[1]) + spec[1]);
    colour.b = Clamp01(base.b * Clamp01(lit[2]) + spec[2]);
  }
  colour.a = Clamp01(base.a * ctx.Constant(kTransparency).r);
  if (ctx.Constant(kEnableFog).r != 0.0f) {
    const float start = ctx.Constant(kFogStart).r, end = ctx.Constant(kFogEnd).r;
    const float f = end > start ? Clamp01((end - eyeDistance) / (end - start)) : 1.0f;
    const Color4 fog = ctx.Constant(kFogColor);
    colour = {fog.r + (colour.r - fog.r) * f, fog.g + (colour.g - fog.g) * f, fog.b + (colour.b - fog.b) * f,
              colour.a};
  }
  out[0] = colour;
  const float far = ctx.Constant(kFarClip).r;
  out[1] = {far > 0.0f ? std::fabs(ctx.Var(kVarTex + 14)) / far : 0.0f, normal[0], normal[1], 1.0f};
  return true;
}

float U(const PixelProgramContext& ctx) { return ctx.Var(kVarTex); }
float V(const PixelProgramContext& ctx) { return ctx.Var(kVarTex + 1); }

// ps_blur: a 3 x 3 tent (1 2 1) of stage 0 at one-texel steps
// (gInvTextureWidth, gInvTextureHeight), every channel alike.
bool BlurPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float dx = ctx.Constant(0).r, dy = ctx.Constant(1).r;
  Color4 sum;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) {
      const float w = static_cast<float>((2 - std::abs(i)) * (2 - std::abs(j))) / 16.0f;
      const Color4 t = ctx.SampleAt(0, U(ctx) + i * dx, V(ctx) + j * dy);
      sum.r += t.r * w, sum.g += t.g * w, sum.b += t.b * w, sum.a += t.a * w;
    }
  out[0] = sum;
  return true;
}

// ps_dofdisc: the picture (stage 0) averaged over the twelve disc taps
// (g_vFilterTaps, already in texels / 2) spread by up to eight times their
// length as the depth (stage 1, red x g_fFarClip) leaves the focal band
// (g_fFocalDistance +- g_fFocalWidth).
bool DofPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float focus = ctx.Constant(12).r, width = ctx.Constant(13).r, far = ctx.Constant(14).r;
  const float depth = ctx.SampleAt(1, U(ctx), V(ctx)).r * far;
  const float blur = width > 0.0f ? Clamp01(std::fabs(depth - focus) / width) : 1.0f;
  Color4 sum = ctx.SampleAt(0, U(ctx), V(ctx));
  for (int k = 0; k < 12; ++k) {
    const Color4 tap = ctx.Constant(k);
    const Color4 t = ctx.SampleAt(0, U(ctx) + tap.r * blur * 8.0f, V(ctx) + tap.g * blur * 8.0f);
    sum.r += t.r, sum.g += t.g, sum.b += t.b, sum.a += t.a;
  }
  out[0] = {sum.r / 13.0f, sum.g / 13.0f, sum.b / 13.0f, sum.a / 13.0f};
  return true;
}

float Luminance(const Color4& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// ps_glow: the bright pass. Colour as it is; alpha says how far the
// luminance rises above g_level (0 at the level, 1 at white), so the blurred
// layers blend in only where the picture is bright.
bool GlowPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float level = ctx.Constant(0).r;
  Color4 t = ctx.Sample(0, 0);
  const float l = Luminance(t);
  t.a = level < 1.0f ? Clamp01((l - level) / (1.0f - level)) : 0.0f;
  out[0] = t;
  return true;
}

// ps_hdr: colour grading. The hue turns round the grey axis by g_hue
// radians, saturation scales the distance from grey by 1 + g_saturation,
// contrast scales the distance from mid-grey by 1 + g_contrast, and
// g_lightness is added. All zero leaves the picture as it is; alpha is 1.
bool HdrPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float contrast = ctx.Constant(0).r, hue = ctx.Constant(1).r, saturation = ctx.Constant(2).r,
              lightness = ctx.Constant(3).r;
  const Color4 t = ctx.Sample(0, 0);
  float c[3] = {t.r, t.g, t.b};
  if (hue != 0.0f) {  // Rodrigues' rotation about (1, 1, 1) / sqrt(3)
    const float cs = std::cos(hue), sn = std::sin(hue), k = 1.0f / std::sqrt(3.0f);
    const float dot = (c[0] + c[1] + c[2]) * k;
    const float cross[3] = {k * (c[2] - c[1]), k * (c[0] - c[2]), k * (c[1] - c[0])};
    for (int i = 0; i < 3; ++i) c[i] = c[i] * cs + cross[i] * sn + k * dot * (1.0f - cs);
  }
  const float grey = (c[0] + c[1] + c[2]) / 3.0f;
  for (float& v : c) {
    v = grey + (v - grey) * (1.0f + saturation);
    v = 0.5f + (v - 0.5f) * (1.0f + contrast) + lightness;
  }
  out[0] = {Clamp01(c[0]), Clamp01(c[1]), Clamp01(c[2]), 1.0f};
  return true;
}

// ps_modulate: stage 0 times stage 1, channel by channel.
bool ModulatePS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const Color4 a = ctx.Sample(0, 0), b = ctx.SampleAt(1, U(ctx), V(ctx));
  out[0] = {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
  return true;
}

// ps_scale: stage 0 as its sampler filters it (the quad's size scales).
bool ScalePS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  out[0] = ctx.Sample(0, 0);
  return true;
}

// ps_ssao: ambient occlusion from the depth target (stage 0, red). Eight
// taps on a ring of gRange texels, turned by the random texture (stage 1,
// tiled 64 x 64), each occluding when it lies nearer than the pixel by up to
// gGrow percent of the pixel's depth; the occluded share times gPower darkens
// a white pixel (opaque grey).
bool SsaoPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float dx = ctx.Constant(0).r, dy = ctx.Constant(1).r, range = ctx.Constant(2).r, grow = ctx.Constant(3).r,
              power = ctx.Constant(4).r;
  const float u = U(ctx), v = V(ctx);
  const float depth = ctx.SampleAt(0, u, v).r;
  const float w = dx > 0.0f ? 1.0f / dx : 1.0f, h = dy > 0.0f ? 1.0f / dy : 1.0f;
  const Color4 rnd = ctx.SampleAt(1, u * w / 64.0f, v * h / 64.0f);
  const float turn = rnd.r * 6.2831853f;
  int occluded = 0;
  for (int k = 0; k < 8; ++k) {
    const float a = turn + k * 0.78539816f, r = range * (1.0f + k % 4);
    const float d = ctx.SampleAt(0, u + std::cos(a) * r * dx, v + std::sin(a) * r * dy).r;
    const float nearer = depth - d;
    if (nearer > 1e-4f && nearer < depth * grow * 0.01f) ++occluded;
  }
  const float ao = Clamp01(1.0f - power * static_cast<float>(occluded) / 8.0f);
  out[0] = {ao, ao, ao, 1.0f};
  return true;
}

// vs_shadow_shadowmap: the caster (skinned like vs_model) through
// g_matWorldViewProj; set 0 carries the light-space z and w.
void ShadowMapVS(const VertexInput& in, const float* c, PVertex* out) {
  float p[4] = {in.position[0], in.position[1], in.position[2], 1.0f};
  float n[4] = {0, 0, 0, 0};
  if (Reg(c, 4) != 0.0f) Skin(in, c + 4 * 5, p, n);
  Mul(p, c, out->pos);
  TexSlot(out, 0)[0] = out->pos[2];
  TexSlot(out, 0)[1] = out->pos[3];
}

// ps_shadow_shadowmap: the light-space depth z / w in [0, 1] spread over red,
// green and blue (24 bits); alpha is g_geomID / 255.
bool ShadowMapPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float w = ctx.Var(kVarTex + 1);
  const float z = Clamp01(w != 0.0f ? ctx.Var(kVarTex) / w : 0.0f);
  const uint32_t bits = static_cast<uint32_t>(z * 16777215.0f);
  out[0] = {static_cast<float>(bits >> 16) / 255.0f, static_cast<float>((bits >> 8) & 255) / 255.0f,
            static_cast<float>(bits & 255) / 255.0f, Clamp01(ctx.Constant(0).r / 255.0f)};
  return true;
}

// vs_shadow_occlusionmap: a full-screen quad given in clip space; set 0 the
// texture coordinate, set 1 the view-space far corner (g_vFrustumCornersVS,
// three floats each) numbered by the normal's z.
void OcclusionVS(const VertexInput& in, const float* c, PVertex* out) {
  out->pos[0] = in.position[0], out->pos[1] = in.position[1], out->pos[2] = 0.0f, out->pos[3] = 1.0f;
  TexSlot(out, 0)[0] = in.tex[0][0], TexSlot(out, 0)[1] = in.tex[0][1];
  const int corner = std::clamp(static_cast<int>(in.normal[2] + 0.5f), 0, 3);
  const float* corners = c + 4;
  for (int k = 0; k < 3; ++k) TexSlot(out, 1)[k] = corners[3 * corner + k];
}

float ShadowMapDepth(const PixelProgramContext& ctx, float u, float v) {
  const Color4 t = ctx.SampleAt(1, u, v);
  const uint32_t bits = (static_cast<uint32_t>(t.r * 255.0f + 0.5f) << 16) |
                        (static_cast<uint32_t>(t.g * 255.0f + 0.5f) << 8) | static_cast<uint32_t>(t.b * 255.0f + 0.5f);
  return static_cast<float>(bits) / 16777215.0f;
}

// ps_shadow_occlusionmap_f<n>: the pixel's view position (its far corner
// times the depth target's red) goes back to the world (g_matInvView) and
// into the light (g_matLightViewProj); where the shadow map holds something
// nearer, the picture (stage 2) leans towards g_shadowColor by g_mixFactor.
// Filter 0 and 1 take one tap, 2 a 2 x 2 and 3 a 3 x 3 block of taps one
// shadow-map texel apart (g_vShadowMapSize), averaged.
template <int kTaps>
bool OcclusionPS(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  const float u = U(ctx), v = V(ctx);
  const Color4 picture = ctx.SampleAt(2, u, v);
  const float depth = ctx.SampleAt(0, u, v).r;
  float view[4] = {ctx.Var(kVarTex + 4) * depth, ctx.Var(kVarTex + 5) * depth, ctx.Var(kVarTex + 6) * depth, 1.0f};
  float invView[16], lightViewProj[16];
  for (int r = 0; r < 4; ++r) {
    const Color4 a = ctx.Constant(r), b = ctx.Constant(4 + r);
    invView[4 * r] = a.r, invView[4 * r + 1] = a.g, invView[4 * r + 2] = a.b, invView[4 * r + 3] = a.a;
    lightViewProj[4 * r] = b.r, lightViewProj[4 * r + 1] = b.g, lightViewProj[4 * r + 2] = b.b,
                      lightViewProj[4 * r + 3] = b.a;
  }
  float world[4], light[4];
  Mul(view, invView, world);
  world[3] = 1.0f;
  Mul(world, lightViewProj, light);
  float shade = 0.0f;
  if (depth > 0.0f && light[3] != 0.0f) {
    const float lz = light[2] / light[3];
    const float su = light[0] / light[3] * 0.5f + 0.5f, sv = -light[1] / light[3] * 0.5f + 0.5f;
    const Color4 size = ctx.Constant(10);
    const float tu = size.r > 0.0f ? 1.0f / size.r : 0.0f, tv = size.g > 0.0f ? 1.0f / size.g : 0.0f;
    const int first = -(kTaps - 1) / 2;
    int hits = 0;
    for (int j = 0; j < kTaps; ++j)
      for (int i = 0; i < kTaps; ++i)
        if (ShadowMapDepth(ctx, su + (first + i) * tu, sv + (first + j) * tv) < lz - 0.002f) ++hits;
    shade = static_cast<float>(hits) / static_cast<float>(kTaps * kTaps);
  }
  const Color4 colour = ctx.Constant(9);
  const float mix = Clamp01(ctx.Constant(8).r) * shade;
  out[0] = MixColour(picture, {colour.r, colour.g, colour.b, picture.a}, mix);
  out[0].a = picture.a;
  return true;
}


std::vector<SceneShader> MakeShaders() {
  using namespace model_vs;
  std::vector<SceneShader> s;
  s.push_back({"vs_model", ShaderKind::Vertex, kProgramModelVS,
               {{"matWorldViewProj", F, kWorldViewProj, 4},
                {"matWorld", F, kWorld, 4},
                {"matWorldView", F, kWorldView, 4},
                {"useMatTex", F, kUseTex, 1},
                {"matTex", F, kTex, 4},
                {"useMatBone", F, kUseBone, 1},
                {"matBone", F, kBone, 4 * kMaxBones, kMaxBones}}});
  {
    using namespace model_ps;
    s.push_back({"ps_model", ShaderKind::Pixel, kProgramModelPS,
                 {{"ambientColor", F, kAmbient, 1},
                  {"farClip", F, kFarClip, 1},
                  {"vEyePos", F, kEye, 1},
                  {"startFog", F, kFogStart, 1},
                  {"endFog", F, kFogEnd, 1},
                  {"colorFog", F, kFogColor, 1},
                  {"numLights", F, kNumLights, 1},
                  {"matAmbient", F, kMatAmbient, 1},
                  {"matDiffuse", F, kMatDiffuse, 1},
                  {"matSpecular", F, kMatSpecular, 1},
                  {"xParency", F, kTransparency, 1},
                  {"enableFog", F, kEnableFog, 1},
                  {"enableLighting", F, kEnableLighting, 1},
                  {"enableSpecular", F, kEnableSpecular, 1},
                  {"g_geomID", F, kGeomId, 1},
                  {"lightInfo", F, kLights, kLightRegisters * kMaxLights, kMaxLights}}});
  }
  s.push_back({"ps_blur", ShaderKind::Pixel, kProgramBlurPS, {{"gInvTextureWidth", F, 0, 1}, {"gInvTextureHeight", F, 1, 1}}});
  s.push_back({"ps_dofdisc", ShaderKind::Pixel, kProgramDofPS,
               {{"g_vFilterTaps", F, 0, 12, 12},
                {"g_fFocalDistance", F, 12, 1},
                {"g_fFocalWidth", F, 13, 1},
                {"g_fFarClip", F, 14, 1}}});
  s.push_back({"ps_glow", ShaderKind::Pixel, kProgramGlowPS, {{"g_level", F, 0, 1}}});
  s.push_back({"ps_hdr", ShaderKind::Pixel, kProgramHdrPS,
               {{"g_contrast", F, 0, 1}, {"g_hue", F, 1, 1}, {"g_saturation", F, 2, 1}, {"g_lightness", F, 3, 1}}});
  s.push_back({"ps_modulate", ShaderKind::Pixel, kProgramModulatePS, {}});
  s.push_back({"ps_scale", ShaderKind::Pixel, kProgramScalePS, {}});
  s.push_back({"ps_ssao", ShaderKind::Pixel, kProgramSsaoPS,
               {{"gInvTextureWidth", F, 0, 1},
                {"gInvTextureHeight", F, 1, 1},
                {"gRange", F, 2, 1},
                {"gGrow", F, 3, 1},
                {"gPower", F, 4, 1}}});
  s.push_back({"vs_shadow_shadowmap", ShaderKind::Vertex, kProgramShadowMapVS,
               {{"g_matWorldViewProj", F, 0, 4}, {"useMatBone", F, 4, 1}, {"matBone", F, 5, 4 * kMaxBones, kMaxBones}}});
  s.push_back({"ps_shadow_shadowmap", ShaderKind::Pixel, kProgramShadowMapPS, {{"g_geomID", F, 0, 1}}});
  s.push_back({"vs_shadow_occlusionmap", ShaderKind::Vertex, kProgramOcclusionVS,
               {{"g_vOcclusionTextureSize", F, 0, 1}, {"g_vFrustumCornersVS", F, 1, 3}}});
  static const char* const kOcclusion[4] = {"ps_shadow_occlusionmap_f0", "ps_shadow_occlusionmap_f1",
                                            "ps_shadow_occlusionmap_f2", "ps_shadow_occlusionmap_f3"};
  for (uint32_t n = 0; n < 4; ++n)
    s.push_back({kOcclusion[n], ShaderKind::Pixel, kProgramOcclusionPS0 + n,
                 {{"g_matInvView", F, 0, 4},
                  {"g_matLightViewProj", F, 4, 4},
                  {"g_mixFactor", F, 8, 1},
                  {"g_shadowColor", F, 9, 1},
                  {"g_vShadowMapSize", F, 10, 1}}});
  return s;
}

PixelProgram Pixel(uint32_t id, const char* name, uint64_t reads, uint32_t stages, uint32_t outputs,
                   PixelProgramFn run) {
  PixelProgram p;
  p.id = id;
  p.name = name;
  p.reads = reads;
  p.stages = stages;
  p.outputs = outputs;
  p.run = run;
  return p;
}

}  // namespace

const std::vector<SceneShader>& SceneShaders() {
  static const std::vector<SceneShader> shaders = MakeShaders();
  return shaders;
}

const SceneShader* FindSceneShader(const char* name) {
  if (!name) return nullptr;
  for (const SceneShader& s : SceneShaders())
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

std::vector<uint8_t> SceneShaderCode(const SceneShader& shader) {
  ShaderCode code;
  code.kind = shader.kind;
  code.program = shader.program;
  code.constants = shader.constants;
  return BuildShaderCode(code);
}

void AddScenePrograms(std::vector<VertexProgram>* vertex, std::vector<PixelProgram>* pixel) {
  vertex->push_back({kProgramModelVS, "vs_model", &ModelVS});
  vertex->push_back({kProgramShadowMapVS, "vs_shadow_shadowmap", &ShadowMapVS});
  vertex->push_back({kProgramOcclusionVS, "vs_shadow_occlusionmap", &OcclusionVS});
  const uint64_t set0 = ReadsTexSet(0);
  pixel->push_back(Pixel(kProgramModelPS, "ps_model",
                         kReadsDiffuse | set0 | ReadsTexSet(1) | ReadsTexSet(2) | ReadsTexSet(3), 1, 3, &ModelPS));
  pixel->push_back(Pixel(kProgramBlurPS, "ps_blur", set0, 1, 1, &BlurPS));
  pixel->push_back(Pixel(kProgramDofPS, "ps_dofdisc", set0, 3, 1, &DofPS));
  pixel->push_back(Pixel(kProgramGlowPS, "ps_glow", set0, 1, 1, &GlowPS));
  pixel->push_back(Pixel(kProgramHdrPS, "ps_hdr", set0, 1, 1, &HdrPS));
  pixel->push_back(Pixel(kProgramModulatePS, "ps_modulate", set0, 3, 1, &ModulatePS));
  pixel->push_back(Pixel(kProgramScalePS, "ps_scale", set0, 1, 1, &ScalePS));
  pixel->push_back(Pixel(kProgramSsaoPS, "ps_ssao", set0, 3, 1, &SsaoPS));
  pixel->push_back(Pixel(kProgramShadowMapPS, "ps_shadow_shadowmap", set0, 0, 1, &ShadowMapPS));
  pixel->push_back(Pixel(kProgramOcclusionPS0, "ps_shadow_occlusionmap_f0", set0 | ReadsTexSet(1), 7, 1, &OcclusionPS<1>));
  pixel->push_back(Pixel(kProgramOcclusionPS0 + 1, "ps_shadow_occlusionmap_f1", set0 | ReadsTexSet(1), 7, 1,
                         &OcclusionPS<1>));
  pixel->push_back(Pixel(kProgramOcclusionPS0 + 2, "ps_shadow_occlusionmap_f2", set0 | ReadsTexSet(1), 7, 1,
                         &OcclusionPS<2>));
  pixel->push_back(Pixel(kProgramOcclusionPS0 + 3, "ps_shadow_occlusionmap_f3", set0 | ReadsTexSet(1), 7, 1,
                         &OcclusionPS<3>));
}

}  // namespace gfx
