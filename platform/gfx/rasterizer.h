// Primitive assembly, clipping and scan conversion by the platform's raster
// rules: pixel centres at integer coordinates, a top-left fill rule on
// vertices snapped to 1/256 pixel, perspective-correct interpolation, and
// depth interpolated linearly in screen space. Transformed primitives are
// clipped against the near and far planes and a guard band, then mapped
// through the viewport; pre-transformed ones arrive in pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/pixel_pipeline.h"
#include "platform/gfx/vertex_pipeline.h"

namespace gfx {

class Rasterizer {
 public:
  // pixels shades what is covered; the states give cull, shade and last-pixel modes.
  void Begin(PixelPipeline* pixels, const StateBlock& states, const Viewport& viewport, bool preTransformed);

  // Vertices in clip space (transformed) or screen space (pre-transformed).
  void Triangle(const PVertex& a, const PVertex& b, const PVertex& c);
  void Line(const PVertex& a, const PVertex& b);
  void Point(const PVertex& a);

  uint64_t PixelsShaded() const { return pixelsShaded_; }

 private:
  void Project(PVertex* v) const;
  void ScreenTriangle(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& provoking);
  void ScreenLine(const PVertex& a, const PVertex& b);
  void ShadeSpan(const PVertex* const v[3], const float w[3], int x, int y, float* var) const;

  PixelPipeline* pixels_ = nullptr;
  Viewport viewport_;
  uint32_t cull_ = kCullNone;
  bool flat_ = false;
  bool lastPixel_ = true;
  bool preTransformed_ = false;
  uint64_t pixelsShaded_ = 0;
};

}  // namespace gfx
