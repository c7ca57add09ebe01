// The pixel half of the pipeline: the texture-stage cascade, alpha test,
// depth test and write, blending and the colour write mask, for one draw.
// Prepare reads the device state once; Shade then runs per covered pixel.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/gfx/affine_span.h"
#include "platform/gfx/render_states.h"
#include "platform/gfx/sampler.h"
#include "platform/gfx/shader_program.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"
#include "platform/gfx/vertex_pipeline.h"

namespace gfx {

// Reports a state value the pipeline stores but does not act on yet; the
// device logs each one once.
using IgnoredHook = void (*)(void* user, const char* what, uint32_t value);

constexpr int kMaxRenderTargets = 4;

struct DrawTargets {
  Surface* color = nullptr;
  // Targets 1 to 3 (null when unbound). Only a pixel program writes them: the
  // fixed-function pipeline has one colour output, which goes to target 0.
  Surface* more[kMaxRenderTargets - 1] = {};
  Surface* depth = nullptr;  // null: no depth test or write
  Rect clip;                 // pixels the draw may touch: viewport, scissor, targets
};

// A run of covered pixels on one row, left to right, as the rasterizer
// interpolated them: count depths and count blocks of kVaryings slots.
struct PixelSpan {
  int x = 0, y = 0, count = 0;
  const float* z = nullptr;
  const float* var = nullptr;
};

class PixelPipeline {
 public:
  // On: every pixel goes through Shade one at a time and the rasterizer uses
  // its plain per-pixel loop. That is the reference the span paths must match
  // byte for byte. Set before Prepare.
  void UseReferencePath(bool on) { reference_ = on; }
  bool ReferencePath() const { return reference_; }
  // A built-in pixel program replaces the texture stages, specular and fog;
  // it reads the pixel shader constants. Null: the fixed-function stages. Set
  // before Prepare.
  void UseProgram(const PixelProgram* program, const float* constants) {
    program_ = program;
    programConstants_ = constants;
  }

  void Prepare(const StateBlock& states, Texture* const textures[kMaxSamplers], const DrawTargets& targets,
               IgnoredHook ignored, void* user);

  // Slots of PVertex::var the cascade reads, in order, and those that need
  // their change to the next pixel (mip selection).
  int VaryingCount() const { return varyingCount_; }
  const uint8_t* Varyings() const { return varyings_; }
  int GradientCount() const { return gradientCount_; }
  const uint8_t* GradientVaryings() const { return gradientVaryings_; }
  const Rect& Clip() const { return targets_.clip; }
  // Narrows the clip to rows [top, bottom): a prepared pipeline copied for
  // each band of a threaded draw.
  void ClipRows(int top, int bottom) {
    targets_.clip.top = std::max(targets_.clip.top, top);
    targets_.clip.bottom = std::max(targets_.clip.top, std::min(targets_.clip.bottom, bottom));
  }

  // The face of the primitive Shade and ShadeSpan draw next: counter-clockwise
  // triangles take the second set of stencil operations in two-sided mode.
  // Lines and points are clockwise.
  void SetFace(bool counterClockwise) { face_ = counterClockwise ? 1 : 0; }
  // Whether the face changes anything: else the two triangles of a quad
  // may differ in winding and still draw as one rectangle.
  bool FaceMatters() const { return twoSided_; }

  // var holds the interpolated slots; varDx and varDy the same slots one pixel
  // right and one pixel down (only the gradient slots are read).
  void Shade(int x, int y, float z, const float* var, const float* varDx, const float* varDy);
  // The same for a span; only for draws without gradient slots.
  void ShadeSpan(const PixelSpan& span);

  // The 8-bit path (affine_span.h): on when the draw's states fit it; the
  // rasterizer then sends it the triangles with equal rhw and depth.
  bool Affine() const { return affine_; }
  // The sampled texture, for the triangle's gradients in level-0 texels per
  // pixel: chooses the level and filter once. False when nothing is sampled.
  void ChooseAffineLevel(float dudx, float dvdx, float dudy, float dvdy, AffineTexture* out) const;
  uint32_t AffineDepth(float z) const { return depthSteps_ ? ToUnorm(z, depthSteps_) : 0; }
  bool AffineSamples() const { return affineTexture_ != nullptr; }
  // Whether ChooseAffineLevel reads the gradients (mip levels to choose
  // from, or filters that differ by magnification).
  bool AffineLevelGradients() const { return affineGradients_; }
  int AffineTexSlot() const { return affineTexSlot_; }
  // The reference: one pixel, its values evaluated from the planes.
  void ShadeAffine(int x, int y, const AffineTriangle& t);
  // count pixels of row y from x, the planes stepped along the row; equal
  // to ShadeAffine on each pixel.
  void AffineSpan(int x, int y, int count, const AffineTriangle& t);
  // Rows y .. y + rows - 1, count pixels each from x: AffineSpan on each row.
  // next, when known, is the rectangle drawn after it: its memory is asked
  // for while this one draws.
  struct RectAhead {
    int x, y, count, rows;
    uint32_t z;
  };
  void AffineRect(int x, int y, int count, int rows, const AffineTriangle& t, const RectAhead* next = nullptr);

 private:
  // A stage with its choices resolved for the span path. Argument modifiers:
  // bit 0 replicates alpha, bit 1 complements.
  struct SpanStage {
    uint8_t colorReg[3], colorMod[3], alphaReg[3], alphaMod[3];
    int8_t colorFraction, alphaFraction;  // register whose alpha weighs BLEND* ops; -1 none
    uint32_t colorOp, alphaOp;
    bool sameOp, toTemp, samples, projected;
    int texSlot;
    SpanSampler sampler;
  };

  struct Stage {
    uint32_t colorOp, colorArg[3], alphaOp, alphaArg[3], resultArg;
    const Texture* texture;
    const uint32_t* sampler;
    int texSlot;  // first var slot of its coordinate set
    bool samples;
    bool gradients;
    bool projected;  // u and v divided by the set's fourth slot
  };

  Color4 RunStages(const float* var, const float* varDx, const float* varDy) const;
  bool DepthPasses(uint32_t* depthCell, uint32_t z) const;
  // The stencil test, the depth test when depthCell is given, and the
  // stencil write their outcome chooses: false when the pixel is dropped.
  bool StencilDepthPasses(uint8_t* stencilCell, uint32_t* depthCell, uint32_t z, int face) const;
  Color4 Blend(const Color4& src, const Color4& dst) const;
  // Blends (when on) and writes one target's pixel under its write mask.
  void WritePixel(Surface* target, int x, int y, Color4 color, uint32_t mask) const;
  void PrepareSpans();
  // Marks the slots a pixel program reads, and their gradients when a
  // sampled stage selects mip levels.
  void PrepareProgram(bool* need, bool* grad) const;
  void ChooseSpecialSpan();
  void PrepareAffine();
  // Source colour from sampled texel and diffuse bytes; blend and write.
  uint32_t AffineSource(uint32_t texel, uint32_t diffuse) const;
  bool AffineWrite(uint32_t source, uint32_t* pixel, uint32_t* depthCell, uint8_t* stencilCell, uint32_t z,
                   int face) const;
  template <bool kSamples, bool kLinear, int kBlend>
  void AffineSpanT(int x, int y, int count, const AffineTriangle& t);
  template <bool kLinear, bool kOpaque, uint32_t kAddress>
  void AffineSpriteSpan(int x, int y, int count, const AffineTriangle& t);
  // ShadeSpan for one texture stage that selects or multiplies texture and
  // diffuse, no specular, all channels written and either no blend or
  // source-alpha blending: kFilter 0 samples nothing, 1 point, 2 linear.
  template <int kFilter, uint32_t kAddress, bool kBlend>
  void SpecialSpan(const PixelSpan& span);
  F4 SpanStages(const float* var) const;
  F4 SpanBlend(F4 src, F4 dst) const;

  const StateBlock* states_ = nullptr;
  DrawTargets targets_;
  Stage stages_[kMaxStages];
  int stageCount_ = 0;
  Color4 tfactor_, blendFactor_;
  bool specular_ = false;
  // Fog: table mode computes the factor from the interpolated eye depth,
  // otherwise the interpolated factor comes from the vertex stage.
  float PixelFog(float slot) const;
  bool fog_ = false;
  uint32_t fogTable_ = 0;
  float fogStart_ = 0, fogEnd_ = 1, fogDensity_ = 1;
  Color4 fogColor_;
  F4 fogColor4_ = {};
  bool alphaTest_ = false;
  uint32_t alphaFunc_ = kCmpAlways, alphaRef_ = 0;
  bool depthTest_ = false, depthWrite_ = false;
  uint32_t depthFunc_ = kCmpLessEqual, depthSteps_ = 0;
  // Stencil: per face (0 clockwise, 1 counter-clockwise; the same unless
  // two-sided) the comparison and the operations on failing the stencil
  // test, failing the depth test, and passing both.
  struct StencilFace {
    uint32_t func, fail, depthFail, pass;
  };
  bool stencil_ = false, twoSided_ = false;
  StencilFace stencilFaces_[2] = {};
  uint32_t stencilRef_ = 0, stencilMask_ = 0, stencilWriteMask_ = 0;
  int face_ = 0;
  bool blend_ = false, separateAlpha_ = false;
  uint32_t srcBlend_ = kBlendOne, destBlend_ = kBlendZero, blendOp_ = kBlendOpAdd;
  uint32_t srcBlendAlpha_ = kBlendOne, destBlendAlpha_ = kBlendZero, blendOpAlpha_ = kBlendOpAdd;
  uint32_t writeMask_ = 0xf;
  uint32_t moreMasks_[kMaxRenderTargets - 1] = {0xf, 0xf, 0xf};  // targets 1 to 3
  uint32_t colorBytes_ = 0;
  uint8_t varyings_[kVaryings] = {};
  int varyingCount_ = 0;
  uint8_t gradientVaryings_[kVaryings] = {};
  int gradientCount_ = 0;

  bool reference_ = false;
  const PixelProgram* program_ = nullptr;
  const float* programConstants_ = nullptr;
  const Texture* programTextures_[kMaxStages] = {};
  const uint32_t* programSamplers_[kMaxStages] = {};
  bool spanFast_ = false;  // 32-bit target: ShadeSpan runs the resolved path
  bool opaqueTarget_ = false;
  bool blendSame_ = true;  // alpha blends by the colour's factors and operation
  I4 keepMask_ = {1, 1, 1, 1};
  F4 tfactor4_ = {}, blendFactor4_ = {};
  SpanStage spanStages_[kMaxStages];
  const float* unorm_ = nullptr;
  void (PixelPipeline::*special_)(const PixelSpan&) = nullptr;
  I4 texLanes_ = {}, diffuseLanes_ = {};  // lanes the special span takes from each; others are 1

  bool affine_ = false;
  uint8_t affineColorIn_ = 2, affineAlphaIn_ = 2;  // bit 0 the texture, bit 1 diffuse
  int affineBlend_ = 0;                            // 0 none, 1 source alpha over (colour), 2 by the factors
  bool affineSprite_ = false;                      // AffineSpriteSpan applies when the texture allows
  int affineTexSlot_ = kVarTex;
  const Texture* affineTexture_ = nullptr;
  const uint32_t* affineSampler_ = nullptr;
  bool affineGradients_ = false;
  void (PixelPipeline::*affineSpan_)(int, int, int, const AffineTriangle&) = nullptr;
};

// Compares by the platform's comparison functions (1 never to 8 always).
bool Compare(uint32_t func, uint32_t value, uint32_t reference);

}  // namespace gfx
