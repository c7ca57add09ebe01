#include "platform/gfx/pixel_pipeline.h"

#include <algorithm>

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
    if (st[kTssTexCoordIndex] > 0xffff) ignored(user, "generated texture coordinates", st[kTssTexCoordIndex]);
    if (st[kTssTextureTransformFlags] != 0) ignored(user, "texture transform", st[kTssTextureTransformFlags]);
    stage.texture = textures[s];
    stage.sampler = states.sampler[s];
    stage.texSlot = kVarTex + static_cast<int>(st[kTssTexCoordIndex] & 7) * kVarTexStride;
    stage.samples = stage.texture && (UsesTexture(stage.colorOp, stage.colorArg) || UsesTexture(stage.alphaOp, stage.alphaArg));
    stage.gradients = stage.samples && SamplerNeedsGradients(*stage.texture, stage.sampler);
    if (stage.samples) need[stage.texSlot] = need[stage.texSlot + 1] = true;
    if (stage.gradients) grad[stage.texSlot] = grad[stage.texSlot + 1] = true;
  }
  specular_ = rs[kRsSpecularEnable] != 0;
  if (specular_)
    for (int i = 0; i < 4; ++i) need[kVarSpecular + i] = true;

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
  colorBytes_ = BytesPerPixel(targets_.color->Format());

  if (rs[kRsFogEnable]) ignored(user, "fog", rs[kRsFogEnable]);
  if (rs[kRsStencilEnable]) ignored(user, "stencil test", rs[kRsStencilEnable]);
  if (rs[kRsFillMode] != kFillSolid) ignored(user, "fill mode", rs[kRsFillMode]);
  if (rs[kRsDepthBias] != 0 || rs[kRsSlopeScaleDepthBias] != 0) ignored(user, "depth bias", rs[kRsDepthBias]);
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
      if (st.gradients) {
        SampleGradients g{varDx[st.texSlot] - u, varDx[st.texSlot + 1] - v, varDy[st.texSlot] - u,
                          varDy[st.texSlot + 1] - v};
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
  return r.current;
}

bool PixelPipeline::DepthPasses(uint32_t* cell, uint32_t z) const {
  if (!Compare(depthFunc_, z, *cell)) return false;
  if (depthWrite_) *cell = z;
  return true;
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
  Color4 color = RunStages(var, varDx, varDy);
  if (alphaTest_ && !Compare(alphaFunc_, ToUnorm(color.a, 255), alphaRef_)) return;
  if (depthTest_) {
    Surface* depth = targets_.depth;
    uint32_t* cell = depth->Depth() + static_cast<size_t>(y) * depth->Width() + x;
    if (!DepthPasses(cell, ToUnorm(z, depthSteps_))) return;
  }
  if (writeMask_ == 0) return;
  Surface* target = targets_.color;
  uint8_t* p = target->Bits() + static_cast<size_t>(y) * target->Pitch() + static_cast<size_t>(x) * colorBytes_;
  if (blend_ || writeMask_ != 0xf) {
    Color4 dst = DecodePixel(target->Format(), p);
    if (blend_) color = Blend(color, dst);
    if (!(writeMask_ & 1)) color.r = dst.r;
    if (!(writeMask_ & 2)) color.g = dst.g;
    if (!(writeMask_ & 4)) color.b = dst.b;
    if (!(writeMask_ & 8)) color.a = dst.a;
  }
  EncodePixel(target->Format(), color, p);
}

}  // namespace gfx
