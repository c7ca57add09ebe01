#include "platform/gfx/pixel_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/pixel_format.h"

namespace gfx {

namespace {

float Sat(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

struct Registers {
  Color4 diffuse, current, texture, tfactor, specular, temp;
};

Color4 Argument(uint32_t arg, const Registers& r) {
  Color4 c;
  switch (arg & kTaSelectMask) {
    case kTaDiffuse: c = r.diffuse; break;
    case kTaCurrent: c = r.current; break;
    case kTaTexture: c = r.texture; break;
    case kTaTFactor: c = r.tfactor; break;
    case kTaSpecular: c = r.specular; break;
    case kTaTemp: c = r.temp; break;
    default: c = r.current; break;
  }
  if (arg & kTaAlphaReplicate) c = {c.a, c.a, c.a, c.a};
  if (arg & kTaComplement) c = {1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 1.0f - c.a};
  return c;
}

// One channel of a stage operation. f is the blend fraction for the BLEND*
// operations, already chosen from the registers.
float Operate(uint32_t op, float a0, float a1, float a2, float f) {
  switch (op) {
    case kTopSelectArg1: return a1;
    case kTopSelectArg2: return a2;
    case kTopModulate: return a1 * a2;
    case kTopModulate2x: return Sat(a1 * a2 * 2.0f);
    case kTopModulate4x: return Sat(a1 * a2 * 4.0f);
    case kTopAdd: return Sat(a1 + a2);
    case kTopAddSigned: return Sat(a1 + a2 - 0.5f);
    case kTopAddSigned2x: return Sat((a1 + a2 - 0.5f) * 2.0f);
    case kTopSubtract: return Sat(a1 - a2);
    case kTopAddSmooth: return Sat(a1 + a2 - a1 * a2);
    case kTopBlendDiffuseAlpha:
    case kTopBlendTextureAlpha:
    case kTopBlendFactorAlpha:
    case kTopBlendCurrentAlpha: return Sat(a1 * f + a2 * (1.0f - f));
    case kTopLerp: return Sat(a0 * a1 + (1.0f - a0) * a2);
    default: return a1;
  }
}

bool KnownOp(uint32_t op) {
  return (op >= kTopDisable && op <= kTopBlendFactorAlpha) || op == kTopBlendCurrentAlpha || op == kTopLerp;
}

float BlendFraction(uint32_t op, const Registers& r) {
  switch (op) {
    case kTopBlendDiffuseAlpha: return r.diffuse.a;
    case kTopBlendTextureAlpha: return r.texture.a;
    case kTopBlendFactorAlpha: return r.tfactor.a;
    case kTopBlendCurrentAlpha: return r.current.a;
    default: return 0.0f;
  }
}

bool UsesTexture(uint32_t op, const uint32_t args[3]) {
  if (op == kTopDisable) return false;
  if (op == kTopBlendTextureAlpha) return true;
  for (int i = 0; i < 3; ++i) {
    if (i == 0 && op != kTopLerp) continue;
    if ((args[i] & kTaSelectMask) == kTaTexture) return true;
  }
  return false;
}

Color4 Factor(uint32_t f, const Color4& s, const Color4& d, const Color4& k) {
  switch (f) {
    case kBlendZero: return {0, 0, 0, 0};
    case kBlendOne: return {1, 1, 1, 1};
    case kBlendSrcColor: return s;
    case kBlendInvSrcColor: return {1 - s.r, 1 - s.g, 1 - s.b, 1 - s.a};
    case kBlendSrcAlpha: return {s.a, s.a, s.a, s.a};
    case kBlendInvSrcAlpha: return {1 - s.a, 1 - s.a, 1 - s.a, 1 - s.a};
    case kBlendDestAlpha: return {d.a, d.a, d.a, d.a};
    case kBlendInvDestAlpha: return {1 - d.a, 1 - d.a, 1 - d.a, 1 - d.a};
    case kBlendDestColor: return d;
    case kBlendInvDestColor: return {1 - d.r, 1 - d.g, 1 - d.b, 1 - d.a};
    case kBlendSrcAlphaSat: {
      float m = std::min(s.a, 1 - d.a);
      return {m, m, m, 1};
    }
    case kBlendBlendFactor: return k;
    case kBlendInvBlendFactor: return {1 - k.r, 1 - k.g, 1 - k.b, 1 - k.a};
    default: return {1, 1, 1, 1};
  }
}

float Combine(uint32_t op, float s, float sf, float d, float df) {
  switch (op) {
    case kBlendOpSubtract: return s * sf - d * df;
    case kBlendOpRevSubtract: return d * df - s * sf;
    case kBlendOpMin: return std::min(s, d);
    case kBlendOpMax: return std::max(s, d);
    case kBlendOpAdd:
    default: return s * sf + d * df;
  }
}

// The both-alpha factors set the destination factor too.
void ResolveBothFactors(uint32_t* src, uint32_t* dest) {
  if (*src == kBlendBothSrcAlpha) {
    *src = kBlendSrcAlpha;
    *dest = kBlendInvSrcAlpha;
  } else if (*src == kBlendBothInvSrcAlpha) {
    *src = kBlendInvSrcAlpha;
    *dest = kBlendSrcAlpha;
  }
}

// The span path's forms of the helpers above: the same operations lane by
// lane, so each channel comes out bit for bit as the scalar code has it.

uint8_t RegisterOf(uint32_t arg) {
  uint32_t select = arg & kTaSelectMask;
  return static_cast<uint8_t>(select <= kTaTemp ? select : kTaCurrent);
}

uint8_t ModifiersOf(uint32_t arg) {
  return static_cast<uint8_t>(((arg & kTaAlphaReplicate) ? 1 : 0) | ((arg & kTaComplement) ? 2 : 0));
}

int8_t FractionRegister(uint32_t op) {
  switch (op) {
    case kTopBlendDiffuseAlpha: return kTaDiffuse;
    case kTopBlendTextureAlpha: return kTaTexture;
    case kTopBlendFactorAlpha: return kTaTFactor;
    case kTopBlendCurrentAlpha: return kTaCurrent;
    default: return -1;
  }
}

F4 Argument4(const F4* regs, uint8_t reg, uint8_t mod) {
  F4 c = regs[reg];
  if (mod & 1) c = Splat(c[3]);
  if (mod & 2) c = Splat(1.0f) - c;
  return c;
}

F4 Operate4(uint32_t op, F4 a0, F4 a1, F4 a2, F4 f) {
  const F4 one = Splat(1.0f);
  switch (op) {
    case kTopSelectArg1: return a1;
    case kTopSelectArg2: return a2;
    case kTopModulate: return a1 * a2;
    case kTopModulate2x: return Saturate4(a1 * a2 * Splat(2.0f));
    case kTopModulate4x: return Saturate4(a1 * a2 * Splat(4.0f));
    case kTopAdd: return Saturate4(a1 + a2);
    case kTopAddSigned: return Saturate4(a1 + a2 - Splat(0.5f));
    case kTopAddSigned2x: return Saturate4((a1 + a2 - Splat(0.5f)) * Splat(2.0f));
    case kTopSubtract: return Saturate4(a1 - a2);
    case kTopAddSmooth: return Saturate4(a1 + a2 - a1 * a2);
    case kTopBlendDiffuseAlpha:
    case kTopBlendTextureAlpha:
    case kTopBlendFactorAlpha:
    case kTopBlendCurrentAlpha: return Saturate4(a1 * f + a2 * (one - f));
    case kTopLerp: return Saturate4(a0 * a1 + (one - a0) * a2);
    default: return a1;
  }
}

F4 Factor4(uint32_t f, F4 s, F4 d, F4 k) {
  const F4 one = Splat(1.0f);
  switch (f) {
    case kBlendZero: return Splat(0.0f);
    case kBlendOne: return one;
    case kBlendSrcColor: return s;
    case kBlendInvSrcColor: return one - s;
    case kBlendSrcAlpha: return Splat(s[3]);
    case kBlendInvSrcAlpha: return Splat(1.0f - s[3]);
    case kBlendDestAlpha: return Splat(d[3]);
    case kBlendInvDestAlpha: return Splat(1.0f - d[3]);
    case kBlendDestColor: return d;
    case kBlendInvDestColor: return one - d;
    case kBlendSrcAlphaSat: {
      float m = std::min(s[3], 1.0f - d[3]);
      return F4{m, m, m, 1.0f};
    }
    case kBlendBlendFactor: return k;
    case kBlendInvBlendFactor: return one - k;
    default: return one;
  }
}

F4 Combine4(uint32_t op, F4 s, F4 sf, F4 d, F4 df) {
  switch (op) {
    case kBlendOpSubtract: return s * sf - d * df;
    case kBlendOpRevSubtract: return d * df - s * sf;
    case kBlendOpMin: return Min4(s, d);
    case kBlendOpMax: return Max4(s, d);
    case kBlendOpAdd:
    default: return s * sf + d * df;
  }
}

// ToUnorm(v, 255), inlined for the write of every pixel.
uint32_t Unorm255(float v) {
  return static_cast<uint32_t>(Sat(v) * 255.0f + 0.5f);
}

// ArgbFromColor on four lanes at once. A NaN channel takes the scalar
// conversion, so even that case converts as ArgbFromColor does.
inline __attribute__((always_inline)) uint32_t PackArgb(F4 c) {
  F4 v = Saturate4(c) * Splat(255.0f) + Splat(0.5f);
  // v lies in 0.5 .. 255.5 unless a lane is NaN, and then so is the sum.
  float probe = (v[0] + v[1]) + (v[2] + v[3]);
  if (probe != probe)
    return Unorm255(c[3]) << 24 | Unorm255(c[0]) << 16 | Unorm255(c[1]) << 8 | Unorm255(c[2]);
  I4 i = __builtin_convertvector(v, I4);  // every lane lies in 0.5 .. 255.5: truncation as the scalar cast
  return static_cast<uint32_t>(i[3]) << 24 | static_cast<uint32_t>(i[0]) << 16 | static_cast<uint32_t>(i[1]) << 8 |
         static_cast<uint32_t>(i[2]);
}

// What a first-stage operation reads for the special spans: bit 0 the
// texture, bit 1 diffuse (current is diffuse before any stage); -1 when the
// operation is not a plain select or product of the two.
int PlainInput(uint32_t arg) {
  if (arg & ~static_cast<uint32_t>(kTaSelectMask)) return -1;
  if (arg == kTaTexture) return 1;
  if (arg == kTaDiffuse || arg == kTaCurrent) return 2;
  return -1;
}

int StageInputs(uint32_t op, uint32_t arg1, uint32_t arg2) {
  int a = PlainInput(arg1), b = PlainInput(arg2);
  switch (op) {
    case kTopSelectArg1: return a;
    case kTopSelectArg2: return b;
    case kTopModulate: return (a < 0 || b < 0 || (a & b)) ? -1 : a | b;
    default: return -1;
  }
}

I4 Lanes(int colorBit, int alphaBit) {
  int32_t c = colorBit ? -1 : 0, a = alphaBit ? -1 : 0;
  return I4{c, c, c, a};
}

}  // namespace

bool Compare(uint32_t func, uint32_t value, uint32_t reference) {
  switch (func) {
    case kCmpNever: return false;
    case kCmpLess: return value < reference;
    case kCmpEqual: return value == reference;
    case kCmpLessEqual: return value <= reference;
    case kCmpGreater: return value > reference;
    case kCmpNotEqual: return value != reference;
    case kCmpGreaterEqual: return value >= reference;
    default: return true;
  }
}

void PixelPipeline::Prepare(const StateBlock& states, Texture* const textures[kMaxSamplers],
                            const DrawTargets& targets, IgnoredHook ignored, void* user) {
  states_ = &states;
  targets_ = targets;
  const uint32_t* rs = states.render;
  bool need[kVaryings] = {};
  bool grad[kVaryings] = {};
  for (int i = 0; i < 4; ++i) need[kVarDiffuse + i] = true;

  stageCount_ = 0;
  for (int s = 0; s < kMaxStages; ++s) {
    programTextures_[s] = textures[s];
    programSamplers_[s] = states.sampler[s];
  }
  if (program_) PrepareProgram(need, grad);
  for (int s = 0; s < kMaxStages && !program_; ++s) {
    const uint32_t* st = states.stage[s];
    if (st[kTssColorOp] == kTopDisable) break;
    Stage& stage = stages_[stageCount_++];
    stage.colorOp = st[kTssColorOp];
    stage.colorArg[0] = st[kTssColorArg0];
    stage.colorArg[1] = st[kTssColorArg1];
    stage.colorArg[2] = st[kTssColorArg2];
    stage.alphaOp = st[kTssAlphaOp];
    stage.alphaArg[0] = st[kTssAlphaArg0];
    stage.alphaArg[1] = st[kTssAlphaArg1];
    stage.alphaArg[2] = st[kTssAlphaArg2];
    stage.resultArg = st[kTssResultArg];
    if (!KnownOp(stage.colorOp)) ignored(user, "texture colour operation", stage.colorOp);
    if (!KnownOp(stage.alphaOp)) ignored(user, "texture alpha operation", stage.alphaOp);
    uint32_t tci = st[kTssTexCoordIndex] & 0xffff0000u;
    if (tci > kTciSphereMap) ignored(user, "generated texture coordinates", st[kTssTexCoordIndex]);
    stage.texture = textures[s];
    stage.sampler = states.sampler[s];
    // The vertex stage has put this stage's coordinates in the set of its number.
    stage.texSlot = kVarTex + s * kVarTexStride;
    stage.samples = stage.texture && (UsesTexture(stage.colorOp, stage.colorArg) || UsesTexture(stage.alphaOp, stage.alphaArg));
    stage.gradients = stage.samples && SamplerNeedsGradients(*stage.texture, stage.sampler);
    stage.projected = stage.samples && (st[kTssTextureTransformFlags] & kTtfProjected) != 0;
    if (stage.samples) need[stage.texSlot] = need[stage.texSlot + 1] = true;
    if (stage.gradients) grad[stage.texSlot] = grad[stage.texSlot + 1] = true;
    if (stage.projected) need[stage.texSlot + 3] = true;
    if (stage.projected && stage.gradients) grad[stage.texSlot + 3] = true;
  }
  specular_ = !program_ && rs[kRsSpecularEnable] != 0;
  if (specular_)
    for (int i = 0; i < 4; ++i) need[kVarSpecular + i] = true;
  // Fog reads the specular alpha: the vertex fog factor, or the eye depth in table mode.
  fog_ = !program_ && rs[kRsFogEnable] != 0;
  fogTable_ = fog_ ? rs[kRsFogTableMode] : 0;
  if (fogTable_ > kFogLinear) {
    ignored(user, "fog table mode", fogTable_);
    fogTable_ = 0;
  }
  fogStart_ = StateFloat(rs[kRsFogStart]);
  fogEnd_ = StateFloat(rs[kRsFogEnd]);
  fogDensity_ = StateFloat(rs[kRsFogDensity]);
  fogColor_ = ColorFromArgb(rs[kRsFogColor]);
  if (fog_) need[kVarSpecular + 3] = true;

  varyingCount_ = gradientCount_ = 0;
  for (int i = 0; i < kVaryings; ++i) {
    if (need[i]) varyings_[varyingCount_++] = static_cast<uint8_t>(i);
    if (grad[i]) gradientVaryings_[gradientCount_++] = static_cast<uint8_t>(i);
  }

  tfactor_ = ColorFromArgb(rs[kRsTextureFactor]);
  blendFactor_ = ColorFromArgb(rs[kRsBlendFactor]);
  alphaTest_ = rs[kRsAlphaTestEnable] != 0;
  alphaFunc_ = rs[kRsAlphaFunc];
  alphaRef_ = rs[kRsAlphaRef] & 0xff;
  depthTest_ = targets_.depth && rs[kRsZEnable] != 0;
  depthWrite_ = depthTest_ && rs[kRsZWriteEnable] != 0;
  depthFunc_ = rs[kRsZFunc];
  depthSteps_ = targets_.depth ? DepthSteps(targets_.depth->Format()) : 0;
  blend_ = rs[kRsAlphaBlendEnable] != 0;
  separateAlpha_ = rs[kRsSeparateAlphaBlendEnable] != 0;
  srcBlend_ = rs[kRsSrcBlend];
  destBlend_ = rs[kRsDestBlend];
  blendOp_ = rs[kRsBlendOp];
  ResolveBothFactors(&srcBlend_, &destBlend_);
  srcBlendAlpha_ = separateAlpha_ ? rs[kRsSrcBlendAlpha] : srcBlend_;
  destBlendAlpha_ = separateAlpha_ ? rs[kRsDestBlendAlpha] : destBlend_;
  blendOpAlpha_ = separateAlpha_ ? rs[kRsBlendOpAlpha] : blendOp_;
  ResolveBothFactors(&srcBlendAlpha_, &destBlendAlpha_);
  writeMask_ = rs[kRsColorWriteEnable] & 0xf;
  moreMasks_[0] = rs[kRsColorWriteEnable1] & 0xf;
  moreMasks_[1] = rs[kRsColorWriteEnable2] & 0xf;
  moreMasks_[2] = rs[kRsColorWriteEnable3] & 0xf;
  colorBytes_ = BytesPerPixel(targets_.color->Format());

  // Without a stencil plane the test passes and nothing is written, as on
  // the platform with a depth format without stencil bits.
  stencil_ = targets_.depth && targets_.depth->HasStencil() && rs[kRsStencilEnable] != 0;
  stencilRef_ = rs[kRsStencilRef] & 0xff;
  stencilMask_ = rs[kRsStencilMask] & 0xff;
  stencilWriteMask_ = rs[kRsStencilWriteMask] & 0xff;
  stencilFaces_[0] = {rs[kRsStencilFunc], rs[kRsStencilFail], rs[kRsStencilZFail], rs[kRsStencilPass]};
  twoSided_ = stencil_ && rs[kRsTwoSidedStencilMode] != 0;
  stencilFaces_[1] = twoSided_ ? StencilFace{rs[kRsCcwStencilFunc], rs[kRsCcwStencilFail], rs[kRsCcwStencilZFail],
                                             rs[kRsCcwStencilPass]}
                               : stencilFaces_[0];
  face_ = 0;
  PrepareSpans();
  PrepareAffine();
}

void PixelPipeline::PrepareProgram(bool* need, bool* grad) const {
  bool gradients = false;
  for (int s = 0; s < kMaxStages; ++s)
    if ((program_->stages >> s & 1) && programTextures_[s] &&
        SamplerNeedsGradients(*programTextures_[s], programSamplers_[s]))
      gradients = true;
  for (int i = 0; i < kVaryings; ++i) {
    if (!(program_->reads >> i & 1)) continue;
    need[i] = true;
    if (gradients && i >= kVarTex) grad[i] = true;
  }
}

Color4 PixelPipeline::RunStages(const float* var, const float* varDx, const float* varDy) const {
  Registers r;
  r.diffuse = {var[kVarDiffuse], var[kVarDiffuse + 1], var[kVarDiffuse + 2], var[kVarDiffuse + 3]};
  r.specular = {var[kVarSpecular], var[kVarSpecular + 1], var[kVarSpecular + 2], var[kVarSpecular + 3]};
  r.tfactor = tfactor_;
  r.current = r.diffuse;
  for (int s = 0; s < stageCount_; ++s) {
    const Stage& st = stages_[s];
    r.texture = {1, 1, 1, 1};  // a stage without a texture reads opaque white
    if (st.samples) {
      float u = var[st.texSlot], v = var[st.texSlot + 1];
      if (st.projected) u = u / var[st.texSlot + 3], v = v / var[st.texSlot + 3];
      if (st.gradients) {
        float ux = varDx[st.texSlot], vx = varDx[st.texSlot + 1], uy = varDy[st.texSlot], vy = varDy[st.texSlot + 1];
        if (st.projected) {
          ux = ux / varDx[st.texSlot + 3], vx = vx / varDx[st.texSlot + 3];
          uy = uy / varDy[st.texSlot + 3], vy = vy / varDy[st.texSlot + 3];
        }
        SampleGradients g{ux - u, vx - v, uy - u, vy - v};
        r.texture = SampleTexture(*st.texture, st.sampler, u, v, &g);
      } else {
        r.texture = SampleTexture(*st.texture, st.sampler, u, v, nullptr);
      }
    }
    Color4 c0 = Argument(st.colorArg[0], r), c1 = Argument(st.colorArg[1], r), c2 = Argument(st.colorArg[2], r);
    float f = BlendFraction(st.colorOp, r);
    Color4 out;
    out.r = Operate(st.colorOp, c0.r, c1.r, c2.r, f);
    out.g = Operate(st.colorOp, c0.g, c1.g, c2.g, f);
    out.b = Operate(st.colorOp, c0.b, c1.b, c2.b, f);
    if (st.alphaOp == kTopDisable) {
      out.a = r.current.a;
    } else {
      float a0 = Argument(st.alphaArg[0], r).a, a1 = Argument(st.alphaArg[1], r).a, a2 = Argument(st.alphaArg[2], r).a;
      out.a = Operate(st.alphaOp, a0, a1, a2, BlendFraction(st.alphaOp, r));
    }
    if ((st.resultArg & kTaSelectMask) == kTaTemp) r.temp = out;
    else r.current = out;
  }
  if (specular_) {
    r.current.r = Sat(r.current.r + r.specular.r);
    r.current.g = Sat(r.current.g + r.specular.g);
    r.current.b = Sat(r.current.b + r.specular.b);
  }
  if (fog_) {
    float f = PixelFog(var[kVarSpecular + 3]);
    float g = 1.0f - f;
    r.current.r = r.current.r * f + fogColor_.r * g;
    r.current.g = r.current.g * f + fogColor_.g * g;
    r.current.b = r.current.b * f + fogColor_.b * g;
  }
  return r.current;
}

float PixelPipeline::PixelFog(float slot) const {
  if (fogTable_) return FogFactor(fogTable_, slot, fogStart_, fogEnd_, fogDensity_);
  return slot != slot ? 0.0f : Sat(slot);
}

bool PixelPipeline::DepthPasses(uint32_t* cell, uint32_t z) const {
  if (!Compare(depthFunc_, z, *cell)) return false;
  if (depthWrite_) *cell = z;
  return true;
}

namespace {

uint32_t StencilResult(uint32_t op, uint32_t value, uint32_t ref) {
  switch (op) {
    case kStencilZero: return 0;
    case kStencilReplace: return ref;
    case kStencilIncrSat: return value < 0xff ? value + 1 : value;
    case kStencilDecrSat: return value > 0 ? value - 1 : value;
    case kStencilInvert: return ~value & 0xff;
    case kStencilIncr: return (value + 1) & 0xff;
    case kStencilDecr: return (value - 1) & 0xff;
    case kStencilKeep:
    default: return value;
  }
}

}  // namespace

bool PixelPipeline::StencilDepthPasses(uint8_t* stencilCell, uint32_t* depthCell, uint32_t z, int face) const {
  const StencilFace& f = stencilFaces_[face];
  const uint32_t old = *stencilCell;
  uint32_t op = f.pass;
  bool pass = true;
  // The reference stands on the left: LESS passes while ref < stencil.
  if (!Compare(f.func, stencilRef_ & stencilMask_, old & stencilMask_)) {
    op = f.fail;
    pass = false;
  } else if (depthCell && !DepthPasses(depthCell, z)) {
    op = f.depthFail;
    pass = false;
  }
  const uint32_t result = StencilResult(op, old, stencilRef_);
  *stencilCell = static_cast<uint8_t>((old & ~stencilWriteMask_) | (result & stencilWriteMask_));
  return pass;
}

Color4 PixelPipeline::Blend(const Color4& s, const Color4& d) const {
  Color4 sf = Factor(srcBlend_, s, d, blendFactor_), df = Factor(destBlend_, s, d, blendFactor_);
  Color4 out;
  out.r = Combine(blendOp_, s.r, sf.r, d.r, df.r);
  out.g = Combine(blendOp_, s.g, sf.g, d.g, df.g);
  out.b = Combine(blendOp_, s.b, sf.b, d.b, df.b);
  Color4 saf = Factor(srcBlendAlpha_, s, d, blendFactor_), daf = Factor(destBlendAlpha_, s, d, blendFactor_);
  out.a = Combine(blendOpAlpha_, s.a, saf.a, d.a, daf.a);
  return out;
}

void PixelPipeline::Shade(int x, int y, float z, const float* var, const float* varDx, const float* varDy) {
  Color4 out[kMaxRenderTargets];
  if (program_) {
    PixelProgramContext context(var, varDx, varDy, programConstants_, programTextures_, programSamplers_);
    if (!program_->run(context, out)) return;
  } else {
    out[0] = RunStages(var, varDx, varDy);
  }
  // Alpha test reads the first output, as on the platform.
  if (alphaTest_ && !Compare(alphaFunc_, ToUnorm(out[0].a, 255), alphaRef_)) return;
  if (stencil_) {
    Surface* depth = targets_.depth;
    uint32_t* cell = depthTest_ ? depth->DepthRow(static_cast<uint32_t>(y)) + x : nullptr;
    if (!StencilDepthPasses(depth->StencilRow(static_cast<uint32_t>(y)) + x, cell, cell ? ToUnorm(z, depthSteps_) : 0,
                            face_))
      return;
  } else if (depthTest_) {
    Surface* depth = targets_.depth;
    uint32_t* cell = depth->DepthRow(static_cast<uint32_t>(y)) + x;
    if (!DepthPasses(cell, ToUnorm(z, depthSteps_))) return;
  }
  WritePixel(targets_.color, x, y, out[0], writeMask_);
  if (!program_) return;
  for (int t = 1; t < kMaxRenderTargets; ++t)
    if ((program_->outputs >> t & 1) && targets_.more[t - 1])
      WritePixel(targets_.more[t - 1], x, y, out[t], moreMasks_[t - 1]);
}

void PixelPipeline::WritePixel(Surface* target, int x, int y, Color4 color, uint32_t mask) const {
  if (mask == 0) return;
  uint8_t* p = target->Bits() + static_cast<size_t>(y) * target->Pitch() +
               static_cast<size_t>(x) * BytesPerPixel(target->Format());
  if (blend_ || mask != 0xf) {
    Color4 dst = DecodePixel(target->Format(), p);
    if (blend_) color = Blend(color, dst);
    if (!(mask & 1)) color.r = dst.r;
    if (!(mask & 2)) color.g = dst.g;
    if (!(mask & 4)) color.b = dst.b;
    if (!(mask & 8)) color.a = dst.a;
  }
  EncodePixel(target->Format(), color, p);
}

void PixelPipeline::PrepareSpans() {
  uint32_t format = targets_.color->Format();
  special_ = nullptr;
  spanFast_ = !reference_ && !program_ && gradientCount_ == 0 && (format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8);
  if (!spanFast_) return;
  opaqueTarget_ = format == kFmtX8R8G8B8;
  unorm_ = Unorm8Table();
  tfactor4_ = FromColor(tfactor_);
  fogColor4_ = FromColor(fogColor_);
  blendFactor4_ = FromColor(blendFactor_);
  blendSame_ = srcBlendAlpha_ == srcBlend_ && destBlendAlpha_ == destBlend_ && blendOpAlpha_ == blendOp_;
  keepMask_ = I4{(writeMask_ & 1) ? 1 : 0, (writeMask_ & 2) ? 1 : 0, (writeMask_ & 4) ? 1 : 0, (writeMask_ & 8) ? 1 : 0};
  for (int i = 0; i < stageCount_; ++i) {
    const Stage& st = stages_[i];
    SpanStage& sp = spanStages_[i];
    for (int k = 0; k < 3; ++k) {
      sp.colorReg[k] = RegisterOf(st.colorArg[k]);
      sp.colorMod[k] = ModifiersOf(st.colorArg[k]);
      sp.alphaReg[k] = RegisterOf(st.alphaArg[k]);
      sp.alphaMod[k] = ModifiersOf(st.alphaArg[k]);
    }
    sp.colorOp = st.colorOp;
    sp.alphaOp = st.alphaOp;
    sp.colorFraction = FractionRegister(st.colorOp);
    sp.alphaFraction = FractionRegister(st.alphaOp);
    sp.sameOp = st.colorOp == st.alphaOp;
    sp.toTemp = (st.resultArg & kTaSelectMask) == kTaTemp;
    sp.samples = st.samples;
    sp.projected = st.projected;
    sp.texSlot = st.texSlot;
    if (st.samples) sp.sampler.Prepare(*st.texture, st.sampler, targets_.color);
  }
  ChooseSpecialSpan();
}

void PixelPipeline::ChooseSpecialSpan() {
  special_ = nullptr;
  if (stageCount_ > 1 || specular_ || fog_ || stencil_ || writeMask_ != 0xf) return;
  if (stageCount_ && stages_[0].projected) return;
  if (blend_ && !(blendSame_ && srcBlend_ == kBlendSrcAlpha && destBlend_ == kBlendInvSrcAlpha &&
                  blendOp_ == kBlendOpAdd))
    return;
  int color = 2, alpha = 2;  // no stage: the diffuse colour
  const SpanStage* st = stageCount_ ? &spanStages_[0] : nullptr;
  if (st) {
    if (st->toTemp) return;
    const Stage& raw = stages_[0];
    color = StageInputs(raw.colorOp, raw.colorArg[1], raw.colorArg[2]);
    alpha = raw.alphaOp == kTopDisable ? 2 : StageInputs(raw.alphaOp, raw.alphaArg[1], raw.alphaArg[2]);
    if (color < 0 || alpha < 0) return;
    if (!st->samples) {  // the texture register reads 1, and x * 1 is x
      color &= 2;
      alpha &= 2;
    }
  }
  texLanes_ = Lanes(color & 1, alpha & 1);
  diffuseLanes_ = Lanes(color & 2, alpha & 2);
  if (!((color | alpha) & 1)) {
    special_ = blend_ ? &PixelPipeline::SpecialSpan<0, kTaddClamp, true> : &PixelPipeline::SpecialSpan<0, kTaddClamp, false>;
    return;
  }
  const SpanSampler& sm = st->sampler;
  if (!sm.direct_ || !sm.reuse_ || sm.addressU_ != sm.addressV_) return;
  using Fn = void (PixelPipeline::*)(const PixelSpan&);
  static const Fn kTable[2][2][2] = {
      {{&PixelPipeline::SpecialSpan<1, kTaddClamp, false>, &PixelPipeline::SpecialSpan<1, kTaddClamp, true>},
       {&PixelPipeline::SpecialSpan<1, kTaddWrap, false>, &PixelPipeline::SpecialSpan<1, kTaddWrap, true>}},
      {{&PixelPipeline::SpecialSpan<2, kTaddClamp, false>, &PixelPipeline::SpecialSpan<2, kTaddClamp, true>},
       {&PixelPipeline::SpecialSpan<2, kTaddWrap, false>, &PixelPipeline::SpecialSpan<2, kTaddWrap, true>}},
  };
  int address;
  if (sm.addressU_ == kTaddClamp) address = 0;
  else if (sm.addressU_ == kTaddWrap) address = 1;
  else return;
  special_ = kTable[sm.linear_ ? 1 : 0][address][blend_ ? 1 : 0];
}

// ShadeSpan's loop with the choices above fixed: the registers stay in
// locals, and every value is computed by the same operations in the same
// order as SpanStages, SpanSampler and SpanBlend do.
template <int kFilter, uint32_t kAddress, bool kBlend>
void PixelPipeline::SpecialSpan(const PixelSpan& span) {
  const F4 one = Splat(1.0f);
  Surface* target = targets_.color;
  uint8_t* row = target->Bits() + static_cast<size_t>(span.y) * target->Pitch();
  uint32_t* depthRow = nullptr;
  if (depthTest_) depthRow = targets_.depth->DepthRow(static_cast<uint32_t>(span.y));
  const float* unorm = unorm_;
  const bool opaqueTarget = opaqueTarget_;
  const I4 texLanes = texLanes_, diffuseLanes = diffuseLanes_;

  const SpanSampler* sm = kFilter ? &spanStages_[0].sampler : nullptr;
  const uint8_t* bits = sm ? sm->bits_ : nullptr;
  const size_t pitch = sm ? sm->pitch_ : 0;
  const int w = sm ? sm->w_ : 1, h = sm ? sm->h_ : 1;
  const float width = sm ? sm->width_ : 1.0f, height = sm ? sm->height_ : 1.0f;
  const bool opaqueTexture = sm && sm->opaque_;
  const int texSlot = kFilter ? spanStages_[0].texSlot : 0;
  auto texel = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4, 4);
    return F4{unorm[(p >> 16) & 0xff], unorm[(p >> 8) & 0xff], unorm[p & 0xff], opaqueTexture ? 1.0f : unorm[p >> 24]};
  };
  // The four texels of the last linear sample, by addressed coordinates.
  int cx0 = -2, cx1 = -2, cy0 = -2, cy1 = -2;
  F4 ca = one, cb = one, cc = one, cd = one;

  for (int i = 0; i < span.count; ++i) {
    const int x = span.x + i;
    const float* var = span.var + static_cast<size_t>(i) * kVaryings;
    F4 color = Select(diffuseLanes, Load4(var + kVarDiffuse), one);
    if constexpr (kFilter == 1) {
      F4 tex = texel(TexelAddress(TexelFloor(var[texSlot] * width), w, kAddress),
                     TexelAddress(TexelFloor(var[texSlot + 1] * height), h, kAddress));
      color = Select(texLanes, tex, one) * color;
    } else if constexpr (kFilter == 2) {
      float fx = var[texSlot] * width - 0.5f;
      float fy = var[texSlot + 1] * height - 0.5f;
      int x0 = TexelFloor(fx), y0 = TexelFloor(fy);
      float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
      if (!(ax >= 0.0f && ax <= 1.0f)) ax = 0.0f;
      if (!(ay >= 0.0f && ay <= 1.0f)) ay = 0.0f;
      int xa = TexelAddress(x0, w, kAddress), xb = TexelAddress(x0 + 1, w, kAddress);
      int ya = TexelAddress(y0, h, kAddress), yb = TexelAddress(y0 + 1, h, kAddress);
      if (ya != cy0 || yb != cy1) {
        ca = texel(xa, ya);
        cb = texel(xb, ya);
        cc = texel(xa, yb);
        cd = texel(xb, yb);
      } else if (xa != cx0 || xb != cx1) {
        if (xa == cx1) {
          ca = cb;
          cc = cd;
        } else {
          ca = texel(xa, ya);
          cc = texel(xa, yb);
        }
        if (xb == xa) {
          cb = ca;
          cd = cc;
        } else {
          cb = texel(xb, ya);
          cd = texel(xb, yb);
        }
      }
      cx0 = xa;
      cx1 = xb;
      cy0 = ya;
      cy1 = yb;
      F4 sx = Splat(ax);
      F4 top = ca + (cb - ca) * sx;
      F4 bottom = cc + (cd - cc) * sx;
      F4 tex = top + (bottom - top) * Splat(ay);
      color = Select(texLanes, tex, one) * color;
    }
    if (alphaTest_ && !Compare(alphaFunc_, Unorm255(color[3]), alphaRef_)) continue;
    if (depthRow && !DepthPasses(depthRow + x, ToUnorm(span.z[i], depthSteps_))) continue;
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    if constexpr (kBlend) {
      uint32_t old;
      std::memcpy(&old, p, 4);
      F4 dst{unorm[(old >> 16) & 0xff], unorm[(old >> 8) & 0xff], unorm[old & 0xff],
             opaqueTarget ? 1.0f : unorm[old >> 24]};
      color = color * Splat(color[3]) + dst * Splat(1.0f - color[3]);
    }
    uint32_t argb = PackArgb(color);
    if (opaqueTarget) argb |= 0xff000000u;
    std::memcpy(p, &argb, 4);
  }
}

// RunStages on four lanes; the registers are indexed by their argument numbers.
F4 PixelPipeline::SpanStages(const float* var) const {
  F4 regs[kTaTemp + 1];
  regs[kTaDiffuse] = Load4(var + kVarDiffuse);
  regs[kTaCurrent] = regs[kTaDiffuse];
  regs[kTaTexture] = Splat(1.0f);
  regs[kTaTFactor] = tfactor4_;
  regs[kTaSpecular] = Load4(var + kVarSpecular);
  regs[kTaTemp] = Splat(0.0f);
  for (int s = 0; s < stageCount_; ++s) {
    const SpanStage& st = spanStages_[s];
    if (!st.samples) {
      regs[kTaTexture] = Splat(1.0f);
    } else if (st.projected) {
      const float q = var[st.texSlot + 3];
      regs[kTaTexture] = st.sampler.Sample(var[st.texSlot] / q, var[st.texSlot + 1] / q);
    } else {
      regs[kTaTexture] = st.sampler.Sample(var[st.texSlot], var[st.texSlot + 1]);
    }
    F4 c0 = Argument4(regs, st.colorReg[0], st.colorMod[0]);
    F4 c1 = Argument4(regs, st.colorReg[1], st.colorMod[1]);
    F4 c2 = Argument4(regs, st.colorReg[2], st.colorMod[2]);
    F4 fc = Splat(st.colorFraction >= 0 ? regs[st.colorFraction][3] : 0.0f);
    F4 out;
    if (st.alphaOp == kTopDisable) {
      out = WithAlpha(Operate4(st.colorOp, c0, c1, c2, fc), regs[kTaCurrent]);
    } else {
      F4 a0 = Argument4(regs, st.alphaReg[0], st.alphaMod[0]);
      F4 a1 = Argument4(regs, st.alphaReg[1], st.alphaMod[1]);
      F4 a2 = Argument4(regs, st.alphaReg[2], st.alphaMod[2]);
      if (st.sameOp) {
        out = Operate4(st.colorOp, WithAlpha(c0, a0), WithAlpha(c1, a1), WithAlpha(c2, a2), fc);
      } else {
        F4 fa = Splat(st.alphaFraction >= 0 ? regs[st.alphaFraction][3] : 0.0f);
        out = WithAlpha(Operate4(st.colorOp, c0, c1, c2, fc), Operate4(st.alphaOp, a0, a1, a2, fa));
      }
    }
    regs[st.toTemp ? kTaTemp : kTaCurrent] = out;
  }
  if (specular_) regs[kTaCurrent] = WithAlpha(Saturate4(regs[kTaCurrent] + regs[kTaSpecular]), regs[kTaCurrent]);
  if (fog_) {
    float f = PixelFog(var[kVarSpecular + 3]);
    F4 mixed = regs[kTaCurrent] * Splat(f) + fogColor4_ * Splat(1.0f - f);
    regs[kTaCurrent] = WithAlpha(mixed, regs[kTaCurrent]);
  }
  return regs[kTaCurrent];
}

F4 PixelPipeline::SpanBlend(F4 s, F4 d) const {
  F4 out = Combine4(blendOp_, s, Factor4(srcBlend_, s, d, blendFactor4_), d, Factor4(destBlend_, s, d, blendFactor4_));
  if (blendSame_) return out;
  F4 alpha = Combine4(blendOpAlpha_, s, Factor4(srcBlendAlpha_, s, d, blendFactor4_), d,
                      Factor4(destBlendAlpha_, s, d, blendFactor4_));
  return WithAlpha(out, alpha);
}

void PixelPipeline::ShadeSpan(const PixelSpan& span) {
  if (!spanFast_) {
    for (int i = 0; i < span.count; ++i) {
      const float* var = span.var + static_cast<size_t>(i) * kVaryings;
      Shade(span.x + i, span.y, span.z[i], var, var, var);
    }
    return;
  }
  if (special_) {
    (this->*special_)(span);
    return;
  }
  Surface* target = targets_.color;
  uint8_t* row = target->Bits() + static_cast<size_t>(span.y) * target->Pitch();
  uint32_t* depthRow = nullptr;
  if (depthTest_) depthRow = targets_.depth->DepthRow(static_cast<uint32_t>(span.y));
  uint8_t* stencilRow = stencil_ ? targets_.depth->StencilRow(static_cast<uint32_t>(span.y)) : nullptr;
  const bool readBack = blend_ || writeMask_ != 0xf;
  for (int i = 0; i < span.count; ++i) {
    const int x = span.x + i;
    F4 color = SpanStages(span.var + static_cast<size_t>(i) * kVaryings);
    if (alphaTest_ && !Compare(alphaFunc_, Unorm255(color[3]), alphaRef_)) continue;
    if (stencilRow) {
      if (!StencilDepthPasses(stencilRow + x, depthRow ? depthRow + x : nullptr,
                              depthRow ? ToUnorm(span.z[i], depthSteps_) : 0, face_))
        continue;
    } else if (depthRow && !DepthPasses(depthRow + x, ToUnorm(span.z[i], depthSteps_))) {
      continue;
    }
    if (writeMask_ == 0) continue;
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    if (readBack) {
      uint32_t old;
      std::memcpy(&old, p, 4);
      F4 dst{unorm_[(old >> 16) & 0xff], unorm_[(old >> 8) & 0xff], unorm_[old & 0xff],
             opaqueTarget_ ? 1.0f : unorm_[old >> 24]};
      if (blend_) color = SpanBlend(color, dst);
      color = Select(keepMask_, color, dst);
    }
    uint32_t argb = PackArgb(color);
    if (opaqueTarget_) argb |= 0xff000000u;
    std::memcpy(p, &argb, 4);
  }
}

// ---- the 8-bit path for flat 2-D primitives --------------------------------

namespace {

// 1 the texture, 2 diffuse (current is diffuse in the first stage), 0 neither.
int AffineInput(uint32_t arg) {
  if (arg == kTaTexture) return 1;
  if (arg == kTaDiffuse || arg == kTaCurrent) return 2;
  return 0;
}

// What a first-stage operation takes: 1 the texture, 2 diffuse, 3 their
// product; -1 for anything else.
int AffineInputs(uint32_t op, uint32_t arg1, uint32_t arg2) {
  int a = AffineInput(arg1), b = AffineInput(arg2);
  switch (op) {
    case kTopSelectArg1: return a ? a : -1;
    case kTopSelectArg2: return b ? b : -1;
    case kTopModulate: return a && b && a != b ? 3 : -1;
    default: return -1;
  }
}

bool AffineFactor(uint32_t f) {
  return f >= kBlendZero && f <= kBlendInvDestAlpha && f != kBlendSrcColor && f != kBlendInvSrcColor;
}

uint32_t Factor8(uint32_t f, uint32_t sa, uint32_t da) {
  switch (f) {
    case kBlendZero: return 0;
    case kBlendSrcAlpha: return sa;
    case kBlendInvSrcAlpha: return 255 - sa;
    case kBlendDestAlpha: return da;
    case kBlendInvDestAlpha: return 255 - da;
    default: return 255;
  }
}

uint32_t Mix8(uint32_t s, uint32_t fs, uint32_t d, uint32_t fd) {
  uint32_t v = (s * fs + d * fd + 127u) / 255u;
  return v > 255 ? 255 : v;
}

uint32_t Take8(int in, uint32_t t, uint32_t d) { return in == 1 ? t : (in == 2 ? d : Mul255(t, d)); }

}  // namespace

void PixelPipeline::PrepareAffine() {
  affine_ = false;
  uint32_t format = targets_.color->Format();
  if (program_ || specular_ || fog_ || writeMask_ != 0xf || stageCount_ > 1) return;
  if (stageCount_ == 1 && stages_[0].projected) return;
  if (format != kFmtA8R8G8B8 && format != kFmtX8R8G8B8) return;
  opaqueTarget_ = format == kFmtX8R8G8B8;
  affineBlend_ = 0;
  if (blend_) {
    if (blendOp_ != kBlendOpAdd || !AffineFactor(srcBlend_) || !AffineFactor(destBlend_)) return;
    // An opaque target keeps no alpha, so its alpha blend does not matter.
    if (!opaqueTarget_ &&
        (blendOpAlpha_ != kBlendOpAdd || !AffineFactor(srcBlendAlpha_) || !AffineFactor(destBlendAlpha_)))
      return;
    bool over = srcBlend_ == kBlendSrcAlpha && destBlend_ == kBlendInvSrcAlpha;
    affineBlend_ =
        over && (opaqueTarget_ || (srcBlendAlpha_ == kBlendSrcAlpha && destBlendAlpha_ == kBlendInvSrcAlpha)) ? 1 : 2;
  }
  affineColorIn_ = affineAlphaIn_ = 2;
  affineTexture_ = nullptr;
  affineSampler_ = nullptr;
  bool samples = false;
  if (stageCount_ == 1) {
    const Stage& st = stages_[0];
    if ((st.resultArg & kTaSelectMask) == kTaTemp) return;
    int color = AffineInputs(st.colorOp, st.colorArg[1], st.colorArg[2]);
    int alpha = st.alphaOp == kTopDisable ? 2 : AffineInputs(st.alphaOp, st.alphaArg[1], st.alphaArg[2]);
    if (color < 0 || alpha < 0) return;
    affineColorIn_ = static_cast<uint8_t>(color);
    affineAlphaIn_ = static_cast<uint8_t>(alpha);
    if (st.samples) {
      // Float texels would lose their precision in 8 bits.
      uint32_t texFormat = st.texture->Level(0)->Format();
      if (texFormat == kFmtR32F || texFormat == kFmtA32B32G32R32F) return;
      samples = true;
      affineTexture_ = st.texture;
      affineSampler_ = st.sampler;
      affineTexSlot_ = st.texSlot;
      affineGradients_ = SamplerNeedsGradients(*st.texture, st.sampler);
    }
  }
  using Fn = void (PixelPipeline::*)(int, int, int, const AffineTriangle&);
  static const Fn kSpans[2][2][3] = {
      {{&PixelPipeline::AffineSpanT<false, false, 0>, &PixelPipeline::AffineSpanT<false, false, 1>,
        &PixelPipeline::AffineSpanT<false, false, 2>},
       {&PixelPipeline::AffineSpanT<false, false, 0>, &PixelPipeline::AffineSpanT<false, false, 1>,
        &PixelPipeline::AffineSpanT<false, false, 2>}},
      {{&PixelPipeline::AffineSpanT<true, false, 0>, &PixelPipeline::AffineSpanT<true, false, 1>,
        &PixelPipeline::AffineSpanT<true, false, 2>},
       {&PixelPipeline::AffineSpanT<true, true, 0>, &PixelPipeline::AffineSpanT<true, true, 1>,
        &PixelPipeline::AffineSpanT<true, true, 2>}},
  };
  // The filter is known per triangle only; the span checks it.
  affineSpan_ = kSpans[samples ? 1 : 0][0][affineBlend_];
  affineSprite_ =
      samples && affineBlend_ == 1 && affineColorIn_ == 3 && affineAlphaIn_ == 3 && !alphaTest_ && !stencil_;
  affine_ = true;
}

void PixelPipeline::AffineRect(int x, int y, int count, int rows, const AffineTriangle& t, const RectAhead* next) {
  // A flat-coloured sprite goes to the vector form whole, its set-up paid
  // once rather than per row.
  const AffineTexture& tex = t.texture;
  bool flat = true;
  for (int k = 0; k < 4; ++k) flat = flat && t.color[k].dx == 0 && t.color[k].dy == 0;
  if (affineSprite_ && flat && tex.words && tex.addressU == tex.addressV &&
      (tex.addressU == kTaddClamp || tex.addressU == kTaddWrap)) {
    Surface* target = targets_.color;
    SpriteRow row;
    row.pixel = reinterpret_cast<uint32_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch()) + x;
    row.pixelPitch = target->Pitch() / 4;
    if (depthTest_) {
      Surface* depth = targets_.depth;
      // Depth 0 that passes everywhere and is written: rows still in their
      // short form take marks; only the others need their cells.
      const bool marks = depthWrite_ && t.z == 0 && (depthFunc_ == kCmpAlways || depthFunc_ == kCmpLessEqual);
      if (marks && depth->ShortDepthRows()) {
        row.shortRows = depth->ShortDepthRows() + y;
        row.marks = depth->ZeroMarks(static_cast<uint32_t>(y));
        row.markPitch = depth->MarkWords();
        row.x = x;
      } else {
        for (int r = 0; r < rows; ++r) depth->DepthRow(static_cast<uint32_t>(y + r));
      }
      row.cell = depth->DepthCells() + static_cast<size_t>(y) * depth->Width() + x;
      row.cellPitch = depth->Width();
    }
    row.count = count;
    row.rows = rows;
    row.u = t.u.At(x, y, t.ox, t.oy), row.v = t.v.At(x, y, t.ox, t.oy);
    row.du = t.u.dx, row.dv = t.v.dx, row.uRow = t.u.dy, row.vRow = t.v.dy;
    uint32_t diffuse = 0;
    for (int k = 0; k < 4; ++k) diffuse |= ColorByte(t.color[k].at) << (8 * k);
    row.diffuse = diffuse;
    row.texture = &tex;
    row.address = tex.addressU;
    row.z = t.z, row.depthFunc = depthFunc_, row.depthWrite = depthWrite_;
    row.linear = tex.linear, row.opaqueTarget = opaqueTarget_;
    row.bottom = targets_.clip.bottom - y;
    if (next) {
      row.nextPixel =
          reinterpret_cast<uint32_t*>(target->Bits() + static_cast<size_t>(next->y) * target->Pitch()) + next->x;
      row.nextCount = next->count;
      row.nextRows = next->rows;
      // Its cells only when it will write them rather than marks.
      const uint8_t* shortRows = depthTest_ ? targets_.depth->ShortDepthRows() : nullptr;
      if (depthTest_ && !(row.shortRows && next->z == 0 && shortRows && shortRows[next->y]))
        row.nextCell = targets_.depth->DepthCells() + static_cast<size_t>(next->y) * targets_.depth->Width() + next->x;
    }
    if (SpriteRowVector(row) == count) return;
  }
  for (int r = 0; r < rows; ++r) AffineSpan(x, y + r, count, t);
}

void PixelPipeline::AffineSpan(int x, int y, int count, const AffineTriangle& t) {
  if (y + 2 < targets_.clip.bottom) {
    Surface* target = targets_.color;
    PrefetchSpanRow(
        reinterpret_cast<const uint32_t*>(target->Bits() + static_cast<size_t>(y + 2) * target->Pitch()) + x,
        depthTest_ ? targets_.depth->DepthCells() + static_cast<size_t>(y + 2) * targets_.depth->Width() + x : nullptr,
        count);
  }
  const AffineTexture& tex = t.texture;
  if (affineSprite_ && tex.words && tex.addressU == tex.addressV &&
      (tex.addressU == kTaddClamp || tex.addressU == kTaddWrap)) {
    const bool wrap = tex.addressU == kTaddWrap;
    if (tex.linear) {
      if (opaqueTarget_) {
        if (wrap)
          AffineSpriteSpan<true, true, kTaddWrap>(x, y, count, t);
        else
          AffineSpriteSpan<true, true, kTaddClamp>(x, y, count, t);
      } else {
        if (wrap)
          AffineSpriteSpan<true, false, kTaddWrap>(x, y, count, t);
        else
          AffineSpriteSpan<true, false, kTaddClamp>(x, y, count, t);
      }
    } else {
      if (opaqueTarget_) {
        if (wrap)
          AffineSpriteSpan<false, true, kTaddWrap>(x, y, count, t);
        else
          AffineSpriteSpan<false, true, kTaddClamp>(x, y, count, t);
      } else {
        if (wrap)
          AffineSpriteSpan<false, false, kTaddWrap>(x, y, count, t);
        else
          AffineSpriteSpan<false, false, kTaddClamp>(x, y, count, t);
      }
    }
    return;
  }
  (this->*affineSpan_)(x, y, count, t);
}

void PixelPipeline::ChooseAffineLevel(float dudx, float dvdx, float dudy, float dvdy, AffineTexture* out) const {
  const Texture& texture = *affineTexture_;
  const uint32_t* s = affineSampler_;
  uint32_t levels = texture.LevelCount();
  uint32_t base = s[kSampMaxMipLevel] < levels ? s[kSampMaxMipLevel] : levels - 1;
  uint32_t level = base, filter = s[kSampMagFilter];
  if (affineGradients_) {
    // The level of detail as the per-pixel sampler finds it, once for the triangle.
    float w = static_cast<float>(texture.Level(0)->Width()), h = static_cast<float>(texture.Level(0)->Height());
    float x = std::sqrt(dudx * w * dudx * w + dvdx * h * dvdx * h);
    float y = std::sqrt(dudy * w * dudy * w + dvdy * h * dvdy * h);
    float rho = x > y ? x : y;
    float lod = rho > 0.0f ? std::log2(rho) + StateFloat(s[kSampMipMapLodBias]) : -100.0f;
    if (lod <= 0.0f || s[kSampMipFilter] == kTexfNone || levels == 1) {
      filter = lod <= 0.0f ? s[kSampMagFilter] : s[kSampMinFilter];
    } else {
      float top = static_cast<float>(levels - 1);
      if (lod > top) lod = top;
      filter = s[kSampMinFilter];
      level = static_cast<uint32_t>(lod + 0.5f);
      if (level < base) level = base;
    }
  }
  const Surface* l = texture.Level(level);
  out->level = l;
  out->words = l->Format() == kFmtA8R8G8B8 || l->Format() == kFmtX8R8G8B8;
  out->bits = l->Bits();
  out->pitch = static_cast<size_t>(l->Pitch());
  out->w = static_cast<int>(l->Width());
  out->h = static_cast<int>(l->Height());
  out->linear = !(filter == kTexfNone || filter == kTexfPoint);
  out->opaque = l->Format() == kFmtX8R8G8B8;
  out->addressU = s[kSampAddressU];
  out->addressV = s[kSampAddressV];
  out->border = s[kSampBorderColor];
}

uint32_t PixelPipeline::AffineSource(uint32_t texel, uint32_t diffuse) const {
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) out |= Take8(affineColorIn_, (texel >> s) & 0xff, (diffuse >> s) & 0xff) << s;
  return out | Take8(affineAlphaIn_, texel >> 24, diffuse >> 24) << 24;
}

bool PixelPipeline::AffineWrite(uint32_t source, uint32_t* pixel, uint32_t* depthCell, uint8_t* stencilCell, uint32_t z,
                                int face) const {
  uint32_t sa = source >> 24;
  if (alphaTest_ && !Compare(alphaFunc_, sa, alphaRef_)) return false;
  if (stencilCell) {
    if (!StencilDepthPasses(stencilCell, depthCell, z, face)) return false;
  } else if (depthCell && !DepthPasses(depthCell, z)) {
    return false;
  }
  uint32_t out = source;
  if (affineBlend_) {
    uint32_t d;
    std::memcpy(&d, pixel, 4);
    if (opaqueTarget_) d |= 0xff000000u;
    uint32_t da = d >> 24;
    uint32_t fs = Factor8(srcBlend_, sa, da), fd = Factor8(destBlend_, sa, da);
    out = 0;
    for (int s = 0; s < 24; s += 8) out |= Mix8((source >> s) & 0xff, fs, (d >> s) & 0xff, fd) << s;
    out |= Mix8(sa, Factor8(srcBlendAlpha_, sa, da), da, Factor8(destBlendAlpha_, sa, da)) << 24;
  }
  if (opaqueTarget_) out |= 0xff000000u;
  std::memcpy(pixel, &out, 4);
  return true;
}

void PixelPipeline::ShadeAffine(int x, int y, const AffineTriangle& t) {
  uint32_t texel = 0xffffffffu;
  if (affineTexture_) texel = SampleAffine(t.texture, t.u.At(x, y, t.ox, t.oy), t.v.At(x, y, t.ox, t.oy));
  uint32_t diffuse = 0;
  for (int k = 0; k < 4; ++k) diffuse |= ColorByte(t.color[k].At(x, y, t.ox, t.oy)) << (8 * k);
  Surface* target = targets_.color;
  uint32_t* pixel = reinterpret_cast<uint32_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch()) + x;
  uint32_t* cell = depthTest_ ? targets_.depth->DepthRow(static_cast<uint32_t>(y)) + x : nullptr;
  uint8_t* stencil = stencil_ ? targets_.depth->StencilRow(static_cast<uint32_t>(y)) + x : nullptr;
  AffineWrite(AffineSource(texel, diffuse), pixel, cell, stencil, t.z, t.face);
}

// The renderer's sprite case: texture times diffuse, blended by source
// alpha, no alpha test, 32-bit texels. Computes what AffineSpanT does with
// packed channel arithmetic; a white diffuse leaves the texel as it is.
template <bool kLinear, bool kOpaque, uint32_t kAddress>
void PixelPipeline::AffineSpriteSpan(int x, int y, int count, const AffineTriangle& t) {
  Surface* target = targets_.color;
  uint32_t* pixel = reinterpret_cast<uint32_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch()) + x;
  uint32_t* cell = depthTest_ ? targets_.depth->DepthRow(static_cast<uint32_t>(y)) + x : nullptr;
  const AffineTexture& tex = t.texture;
  const uint8_t* bits = tex.bits;
  const size_t pitch = tex.pitch;
  const int w = tex.w, h = tex.h;
  const uint32_t opaqueTexel = tex.opaque ? 0xff000000u : 0;
  auto texel = [&](int tx, int ty) {
    uint32_t p;
    std::memcpy(&p, bits + static_cast<size_t>(ty) * pitch + static_cast<size_t>(tx) * 4, 4);
    return p | opaqueTexel;
  };
  int64_t u = t.u.At(x, y, t.ox, t.oy), v = t.v.At(x, y, t.ox, t.oy);
  const int64_t du = t.u.dx, dv = t.v.dx;
  int64_t c[4], dc[4];
  bool flat = true;
  for (int k = 0; k < 4; ++k) {
    c[k] = t.color[k].At(x, y, t.ox, t.oy);
    dc[k] = t.color[k].dx;
    flat = flat && dc[k] == 0;
  }
  uint32_t diffuse = 0;
  for (int k = 0; k < 4; ++k) diffuse |= ColorByte(c[k]) << (8 * k);
  const uint32_t z = t.z, depthFunc = depthFunc_;
  const bool depthWrite = depthWrite_;
  auto passes = [&](uint32_t* at) {
    uint32_t old = *at;
    bool pass;
    switch (depthFunc) {
      case kCmpNever: pass = false; break;
      case kCmpLess: pass = z < old; break;
      case kCmpEqual: pass = z == old; break;
      case kCmpLessEqual: pass = z <= old; break;
      case kCmpGreater: pass = z > old; break;
      case kCmpNotEqual: pass = z != old; break;
      case kCmpGreaterEqual: pass = z >= old; break;
      default: pass = true; break;
    }
    if (pass && depthWrite) *at = z;
    return pass;
  };
  // Whole blocks of eight by the vector form where the processor has one;
  // the scalar code finishes the row.
  int done = 0;
  if (flat) {
    SpriteRow row;
    row.pixel = pixel;
    row.cell = cell;
    row.count = count;
    row.u = u, row.v = v, row.du = du, row.dv = dv;
    row.diffuse = diffuse;
    row.texture = &tex;
    row.address = kAddress;
    row.z = z, row.depthFunc = depthFunc, row.depthWrite = depthWrite;
    row.linear = kLinear, row.opaqueTarget = kOpaque;
    done = SpriteRowVector(row);
    if (done == count) return;
  }
  // A sprite drawn at its own size: one texel a pixel across, none down, so
  // both weights hold along the row and each column is mixed down once.
  const int64_t one = int64_t{1} << kAffineFraction;
  if (kLinear && du == one && dv == 0 && flat) {
    const int64_t half = one >> 1;
    int64_t fu = u - half, fv = v - half;
    int x0 = static_cast<int>(fu >> kAffineFraction), y0 = static_cast<int>(fv >> kAffineFraction);
    const uint32_t wx = static_cast<uint32_t>(fu >> (kAffineFraction - 8)) & 0xff;
    const uint32_t wy = static_cast<uint32_t>(fv >> (kAffineFraction - 8)) & 0xff;
    const int ya = TexelAddress(y0, h, kAddress), yb = TexelAddress(y0 + 1, h, kAddress);
    auto column = [&](int tx) {
      int xa = TexelAddress(tx, w, kAddress);
      return MixColumn(texel(xa, ya), texel(xa, yb), wy);
    };
    PackedColumn left = column(x0 + done);
    for (int i = done; i < count; ++i) {
      PackedColumn right = column(x0 + i + 1);
      uint32_t s = MixColumns(left, right, wx);
      left = right;
      if (diffuse != 0xffffffffu) {
        uint32_t m = 0;
        for (int b = 0; b < 32; b += 8) m |= Mul255((s >> b) & 0xff, (diffuse >> b) & 0xff) << b;
        s = m;
      }
      if (cell && !passes(cell + i)) continue;
      uint32_t a = s >> 24, d = pixel[i];
      if (kOpaque) d |= 0xff000000u;
      uint32_t out = a == 255 ? s : (a == 0 ? d : OverPacked(s, d));
      pixel[i] = kOpaque ? out | 0xff000000u : out;
    }
    return;
  }
  u += du * done;
  v += dv * done;
  for (int i = done; i < count; ++i) {
    uint32_t s;
    if constexpr (kLinear) {
      const int64_t half = int64_t{1} << (kAffineFraction - 1);
      int64_t fu = u - half, fv = v - half;
      int x0 = static_cast<int>(fu >> kAffineFraction), y0 = static_cast<int>(fv >> kAffineFraction);
      uint32_t wx = static_cast<uint32_t>(fu >> (kAffineFraction - 8)) & 0xff;
      uint32_t wy = static_cast<uint32_t>(fv >> (kAffineFraction - 8)) & 0xff;
      int xa = TexelAddress(x0, w, kAddress), xb = TexelAddress(x0 + 1, w, kAddress);
      int ya = TexelAddress(y0, h, kAddress), yb = TexelAddress(y0 + 1, h, kAddress);
      s = BilinearPacked(texel(xa, ya), texel(xb, ya), texel(xa, yb), texel(xb, yb), wx, wy);
    } else {
      s = texel(TexelAddress(static_cast<int>(u >> kAffineFraction), w, kAddress),
                TexelAddress(static_cast<int>(v >> kAffineFraction), h, kAddress));
    }
    u += du;
    v += dv;
    if (!flat) {
      diffuse = 0;
      for (int k = 0; k < 4; ++k) {
        diffuse |= ColorByte(c[k]) << (8 * k);
        c[k] += dc[k];
      }
    }
    if (diffuse != 0xffffffffu) {
      uint32_t m = 0;
      for (int b = 0; b < 32; b += 8) m |= Mul255((s >> b) & 0xff, (diffuse >> b) & 0xff) << b;
      s = m;
    }
    if (cell && !passes(cell + i)) continue;
    uint32_t a = s >> 24, d = pixel[i];
    if (kOpaque) d |= 0xff000000u;
    uint32_t out = a == 255 ? s : (a == 0 ? d : OverPacked(s, d));
    pixel[i] = kOpaque ? out | 0xff000000u : out;
  }
}

template <bool kSamples, bool kLinear, int kBlend>
void PixelPipeline::AffineSpanT(int x, int y, int count, const AffineTriangle& t) {
  (void)kLinear;
  Surface* target = targets_.color;
  uint32_t* pixel = reinterpret_cast<uint32_t*>(target->Bits() + static_cast<size_t>(y) * target->Pitch()) + x;
  uint32_t* cell = depthTest_ ? targets_.depth->DepthRow(static_cast<uint32_t>(y)) + x : nullptr;
  uint8_t* stencil = stencil_ ? targets_.depth->StencilRow(static_cast<uint32_t>(y)) + x : nullptr;
  int64_t u = 0, v = 0, du = 0, dv = 0;
  if constexpr (kSamples) {
    u = t.u.At(x, y, t.ox, t.oy);
    v = t.v.At(x, y, t.ox, t.oy);
    du = t.u.dx;
    dv = t.v.dx;
  }
  int64_t c[4], dc[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = t.color[k].At(x, y, t.ox, t.oy);
    dc[k] = t.color[k].dx;
  }
  for (int i = 0; i < count; ++i) {
    uint32_t texel = 0xffffffffu;
    if constexpr (kSamples) {
      texel = SampleAffine(t.texture, u, v);
      u += du;
      v += dv;
    }
    uint32_t diffuse = 0;
    for (int k = 0; k < 4; ++k) {
      diffuse |= ColorByte(c[k]) << (8 * k);
      c[k] += dc[k];
    }
    AffineWrite(AffineSource(texel, diffuse), pixel + i, cell ? cell + i : nullptr, stencil ? stencil + i : nullptr,
                t.z, t.face);
  }
}

}  // namespace gfx
