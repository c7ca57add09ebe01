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

struct RasterEdge;

class Rasterizer {
 public:
  // pixels shades what is covered; the states give cull, shade and last-pixel modes.
  // Starts a draw as a fresh rasterizer would: one kept from draw to draw
  // (a raster thread's band) need not be made anew.
  void Begin(PixelPipeline* pixels, const StateBlock& states, const Viewport& viewport, bool preTransformed);

  // Vertices in clip space (transformed) or screen space (pre-transformed).
  void Triangle(const PVertex& a, const PVertex& b, const PVertex& c);
  // Two triangles in order, drawn as Triangle(a, b, c) then Triangle(d, e, f)
  // would draw them; when both take the 8-bit path with the same planes and
  // meet along each row (a sprite quad), each row is one span.
  void TrianglePair(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& d, const PVertex& e,
                    const PVertex& f);
  // A pair that TrianglePair draws as one sprite rectangle, found once and
  // drawn by every band it reaches: the corners in sub-pixels, fill rule
  // still to apply, and the values of either half.
  struct PairRect {
    int64_t x0, y0, x1, y1;
    AffineTriangle t;
  };
  // Whether TrianglePair would draw the pair as a rectangle with this
  // rasterizer's states and clip; if so what to draw. Reads only: threads may
  // share one rasterizer for it.
  bool FindPairRect(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& d, const PVertex& e,
                    const PVertex& f, PairRect* out) const;
  // Draws a rectangle found for a clip holding this one's, cut to this one.
  void DrawPairRect(const PairRect& r);
  void Line(const PVertex& a, const PVertex& b);
  void Point(const PVertex& a);
  // Draws what is still held back; after the draw's last primitive.
  void Finish() { FlushRect(); }

  uint64_t PixelsShaded() const { return pixelsShaded_; }

 private:
  void Project(PVertex* v) const;
  void ScreenTriangle(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& provoking);
  // Lines and points in screen space, at depth bias_.
  void ScreenLine(const PVertex& a, const PVertex& b);
  void ScreenPoint(const PVertex& p);
  // Point and wireframe fill: poly is the triangle on the screen (or what
  // clipping left of it), points its own vertices that lie inside.
  void Outline(const PVertex* poly, int count, const PVertex* points, int pointCount);
  // The depth bias of a triangle: the constant one plus the slope-scaled
  // one times its steepest depth change per pixel (snapped positions in
  // sub-pixels, area their cross product).
  float TriangleBias(const int64_t X[3], const int64_t Y[3], const float z[3], int64_t area) const;
  void SpanTriangle(const RasterEdge e[3], int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                    const float pre[3][kVaryings], const float rhw[3], const float z[3], float invArea,
                    const PVertex& provoking);
  // The 8-bit path: fits the planes (false when the triangle does not
  // qualify) and draws the rows.
  bool SetupAffine(const PVertex* const v[3], const int64_t X[3], const int64_t Y[3], int64_t area,
                   const PVertex& provoking, float bias, AffineTriangle* t) const;
  struct AffineSetup;
  // Whether the two triangles are the halves of one axis-aligned rectangle
  // split along a diagonal; if so its corners, in sub-pixels.
  static bool SplitRectangle(const AffineSetup& p, const AffineSetup& q, int64_t* x0, int64_t* y0, int64_t* x1,
                             int64_t* y1);
  enum class Prepared { kNothing, kAffine, kOther };
  Prepared PrepareAffine(const PVertex& a, const PVertex& b, const PVertex& c, AffineSetup* out) const;
  void AffineTriangleSpans(const RasterEdge e[3], int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                           const AffineTriangle& t);

  // A sprite rectangle is held back until the next primitive comes, so that
  // it can ask for the next one's memory while it draws. Anything else
  // draws it first: the order of the pixels' writes stays the same.
  void QueueRect(int x, int y, int count, int rows, const AffineTriangle& t);
  void FlushRect();
  struct HeldRect {
    bool held = false;
    int x = 0, y = 0, count = 0, rows = 0;
    AffineTriangle t;
  } heldRect_;

  PixelPipeline* pixels_ = nullptr;
  Viewport viewport_;
  uint32_t cull_ = kCullNone;
  uint32_t fill_ = kFillSolid;
  float depthBias_ = 0.0f, slopeScale_ = 0.0f;
  float bias_ = 0.0f;  // of the primitive being drawn
  bool flat_ = false;
  bool lastPixel_ = true;
  bool preTransformed_ = false;
  uint64_t pixelsShaded_ = 0;

  // Interpolated pixels waiting for the pixel pipeline, one row at a time.
  // Slots no draw reads stay zero, as the per-pixel loop leaves them.
  static constexpr int kSpanPixels = 64;
  alignas(16) float spanVar_[kSpanPixels * kVaryings] = {};
  float spanZ_[kSpanPixels] = {};
  bool spanUsed_ = false;  // since the last Begin, which then zeroes them
};

}  // namespace gfx
