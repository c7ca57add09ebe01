#include "platform/gfx/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace gfx {

struct RasterEdge {
  int64_t a, b, c;  // E(px, py) = a * px + b * py + c, in sub-pixel units
  int64_t bias;     // 0 on top and left edges, -1 elsewhere: the fill rule
};

namespace {

using Edge = RasterEdge;

constexpr float kSubPixel = 256.0f;  // vertices snap to 1/256 pixel
constexpr int64_t kSubPixelSteps = 256;
constexpr float kGuardBand = 8.0f;   // clip x and y at eight times w: far outside any viewport
constexpr float kScreenLimit = 1.0e6f;
constexpr float kMinW = 1.0e-6f;
constexpr int kClipPlanes = 7;
constexpr int kMaxClipVertices = 3 + kClipPlanes;

bool ScreenOk(const PVertex& v) {
  return std::fabs(v.pos[0]) < kScreenLimit && std::fabs(v.pos[1]) < kScreenLimit && std::isfinite(v.pos[2]) &&
         std::isfinite(v.pos[3]);
}

float PlaneDistance(const float* p, int plane) {
  switch (plane) {
    case 0: return p[2];                          // near: z >= 0
    case 1: return p[3] - p[2];                   // far: z <= w
    case 2: return p[0] + kGuardBand * p[3];
    case 3: return kGuardBand * p[3] - p[0];
    case 4: return p[1] + kGuardBand * p[3];
    case 5: return kGuardBand * p[3] - p[1];
    default: return p[3] - kMinW;                 // in front of the eye
  }
}

// A NaN distance counts as outside, so broken vertices are dropped.
bool Inside(float d) { return d >= 0.0f; }

void LerpVertex(const PVertex& a, const PVertex& b, float t, PVertex* out) {
  for (int i = 0; i < 4; ++i) out->pos[i] = a.pos[i] + (b.pos[i] - a.pos[i]) * t;
  for (int i = 0; i < kVaryings; ++i) out->var[i] = a.var[i] + (b.var[i] - a.var[i]) * t;
}

// Clips the polygon in place against every plane; returns the vertex count.
// The new vertex of an edge is always interpolated from its inside end, so two
// triangles sharing the edge get the same point.
int ClipPolygon(PVertex* poly, int count) {
  PVertex scratch[kMaxClipVertices];
  for (int plane = 0; plane < kClipPlanes && count > 0; ++plane) {
    int out = 0;
    for (int i = 0; i < count; ++i) {
      const PVertex& cur = poly[i];
      const PVertex& next = poly[(i + 1) % count];
      float dc = PlaneDistance(cur.pos, plane), dn = PlaneDistance(next.pos, plane);
      if (Inside(dc)) scratch[out++] = cur;
      if (Inside(dc) != Inside(dn) && std::isfinite(dc) && std::isfinite(dn)) {
        if (Inside(dc)) LerpVertex(cur, next, dc / (dc - dn), &scratch[out++]);
        else LerpVertex(next, cur, dn / (dn - dc), &scratch[out++]);
      }
    }
    count = out;
    std::copy(scratch, scratch + count, poly);
  }
  return count;
}

uint32_t OutCode(const PVertex& v) {
  uint32_t code = 0;
  for (int plane = 0; plane < kClipPlanes; ++plane)
    if (!Inside(PlaneDistance(v.pos, plane))) code |= 1u << plane;
  return code;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

Edge MakeEdge(int64_t px, int64_t py, int64_t qx, int64_t qy) {
  int64_t dx = qx - px, dy = qy - py;
  Edge e;
  e.a = -dy;
  e.b = dx;
  e.c = dy * px - dx * py;
  bool topLeft = (dy == 0 && dx > 0) || dy < 0;
  e.bias = topLeft ? 0 : -1;
  return e;
}

int RoundToPixel(float f) { return static_cast<int>(std::floor(f + 0.5f)); }

// The covered run [lo, hi] of row y within [minX, maxX]; empty when lo > hi.
void RowCover(const Edge e[3], int64_t minX, int64_t maxX, int64_t y, int64_t* lo, int64_t* hi) {
  int64_t py = y * kSubPixelSteps, px = minX * kSubPixelSteps;
  *lo = minX;
  *hi = maxX;
  for (int i = 0; i < 3; ++i) {
    // Pixel minX + k is inside this edge when w + bias + step * k >= 0.
    int64_t start = e[i].a * px + e[i].b * py + e[i].c + e[i].bias, step = e[i].a * kSubPixelSteps;
    if (step > 0)
      *lo = std::max(*lo, minX + CeilDiv(-start, step));
    else if (step < 0)
      *hi = std::min(*hi, minX + FloorDiv(start, -step));
    else if (start < 0)
      *hi = *lo - 1;
  }
}

// Vertices of the 8-bit path stay within this many pixels of the origin, so
// the plane products keep to 64 bits.
constexpr float kAffineReach = 32768.0f;
constexpr double kAffineLimit = 1048576.0;  // plane values and steps, in units

// A sloped plane's sums before they are scaled into fixed point. Scaling
// the values by a power of two scales every product, sum and quotient of
// them by the same power exactly, so sums made once serve each such scale
// and give what a fit with that scale gives, bit for bit.
struct PlaneSums {
  double at, dx, dy;
};

PlaneSums SlopedSums(const int64_t X[3], const int64_t Y[3], int64_t area, const double value[3], double scale, int ox,
                     int oy) {
  double x1 = static_cast<double>(X[1] - X[0]), y1 = static_cast<double>(Y[1] - Y[0]);
  double x2 = static_cast<double>(X[2] - X[0]), y2 = static_cast<double>(Y[2] - Y[0]);
  double d1 = (value[1] - value[0]) * scale, d2 = (value[2] - value[0]) * scale, det = static_cast<double>(area);
  double gx = (d1 * y2 - d2 * y1) / det, gy = (x1 * d2 - x2 * d1) / det;  // per sub-pixel step
  double at = value[0] * scale + gx * static_cast<double>(int64_t{ox} * kSubPixelSteps - X[0]) +
              gy * static_cast<double>(int64_t{oy} * kSubPixelSteps - Y[0]);
  return {at, gx * kSubPixelSteps, gy * kSubPixelSteps};
}

bool PlaneFromSums(const PlaneSums& sums, double scale, AffinePlane* out) {
  const double one = static_cast<double>(int64_t{1} << kAffineFraction);
  const double at = sums.at * scale, dx = sums.dx * scale, dy = sums.dy * scale;
  if (!(std::fabs(at) < kAffineLimit && std::fabs(dx) < kAffineLimit && std::fabs(dy) < kAffineLimit)) return false;
  out->at = RoundHalfAway(at * one);
  out->dx = RoundHalfAway(dx * one);
  out->dy = RoundHalfAway(dy * one);
  return true;
}

// FitPlane's sloped planes.
bool FitSlopedPlane(const int64_t X[3], const int64_t Y[3], int64_t area, const double value[3], double scale, int ox,
                    int oy, AffinePlane* out) {
  return PlaneFromSums(SlopedSums(X, Y, area, value, scale, ox, oy), 1.0, out);
}

// The plane through the three vertex values, in fixed point, relative to
// pixel (ox, oy); scale multiplies the values. False when out of range.
// Level planes (every sprite's colour) inline: the sloped sums reduce to
// this exactly, zero gradients adding only zeros.
inline bool FitPlane(const int64_t X[3], const int64_t Y[3], int64_t area, const double value[3], double scale, int ox,
                     int oy, AffinePlane* out) {
  if (!(value[0] == value[1] && value[1] == value[2])) return FitSlopedPlane(X, Y, area, value, scale, ox, oy, out);
  const double at = value[0] * scale;
  if (!(std::fabs(at) < kAffineLimit)) return false;
  *out = {RoundHalfAway(at * static_cast<double>(int64_t{1} << kAffineFraction)), 0, 0};
  return true;
}

}  // namespace

bool Rasterizer::SetupAffine(const PVertex* const v[3], const int64_t X[3], const int64_t Y[3], int64_t area,
                             const PVertex& provoking, float bias, AffineTriangle* t) const {
  if (!(v[0]->pos[3] == v[1]->pos[3] && v[1]->pos[3] == v[2]->pos[3])) return false;
  if (!(v[0]->pos[2] == v[1]->pos[2] && v[1]->pos[2] == v[2]->pos[2])) return false;
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]->pos[0]) < kAffineReach && std::fabs(v[i]->pos[1]) < kAffineReach)) return false;
  t->z = pixels_->AffineDepth(std::clamp(v[0]->pos[2] + bias, 0.0f, 1.0f));
  t->ox = static_cast<int>(FloorDiv(X[0], kSubPixelSteps));
  t->oy = static_cast<int>(FloorDiv(Y[0], kSubPixelSteps));
  // Diffuse channels in packed order: blue, green, red, alpha.
  static const int kChannel[4] = {2, 1, 0, 3};
  for (int k = 0; k < 4; ++k) {
    double value[3];
    for (int i = 0; i < 3; ++i) value[i] = (flat_ ? provoking : *v[i]).var[kVarDiffuse + kChannel[k]];
    if (!FitPlane(X, Y, area, value, 255.0, t->ox, t->oy, &t->color[k])) return false;
  }
  if (!pixels_->AffineSamples()) return true;
  const int slot = pixels_->AffineTexSlot();
  double u[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = v[i]->var[slot];
    w[i] = v[i]->var[slot + 1];
  }
  // The level-0 gradients only where the choice reads them; their sums
  // then serve the chosen level's planes too, when its sizes are powers of two.
  AffinePlane pu, pv;
  const bool gradients = pixels_->AffineLevelGradients();
  const bool slopedU = !(u[0] == u[1] && u[1] == u[2]), slopedV = !(w[0] == w[1] && w[1] == w[2]);
  PlaneSums su{}, sv{};
  if (gradients) {
    if (slopedU) su = SlopedSums(X, Y, area, u, 1.0, t->ox, t->oy);
    if (slopedV) sv = SlopedSums(X, Y, area, w, 1.0, t->ox, t->oy);
    if (!(slopedU ? PlaneFromSums(su, 1.0, &pu) : FitPlane(X, Y, area, u, 1.0, t->ox, t->oy, &pu)) ||
        !(slopedV ? PlaneFromSums(sv, 1.0, &pv) : FitPlane(X, Y, area, w, 1.0, t->ox, t->oy, &pv)))
      return false;
  }
  const double one = static_cast<double>(int64_t{1} << kAffineFraction);
  auto perPixel = [&](int64_t d) { return static_cast<float>(static_cast<double>(d) / one); };
  pixels_->ChooseAffineLevel(perPixel(pu.dx), perPixel(pv.dx), perPixel(pu.dy), perPixel(pv.dy), &t->texture);
  auto texels = [&](const double value[3], bool sloped, const PlaneSums& sums, int size, AffinePlane* out) {
    if (gradients && sloped && size > 0 && (size & (size - 1)) == 0) return PlaneFromSums(sums, size, out);
    return FitPlane(X, Y, area, value, size, t->ox, t->oy, out);
  };
  return texels(u, slopedU, su, t->texture.w, &t->u) && texels(w, slopedV, sv, t->texture.h, &t->v);
}

void Rasterizer::AffineTriangleSpans(const RasterEdge e[3], int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                                     const AffineTriangle& t) {
  if (pixels_->ReferencePath()) {
    for (int64_t y = minY; y <= maxY; ++y) {
      int64_t py = y * kSubPixelSteps;
      for (int64_t x = minX; x <= maxX; ++x) {
        int64_t px = x * kSubPixelSteps;
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && e[i].a * px + e[i].b * py + e[i].c + e[i].bias >= 0;
        if (!inside) continue;
        pixels_->ShadeAffine(static_cast<int>(x), static_cast<int>(y), t);
        ++pixelsShaded_;
      }
    }
    return;
  }
  for (int64_t y = minY; y <= maxY; ++y) {
    int64_t lo, hi;
    RowCover(e, minX, maxX, y, &lo, &hi);
    if (lo > hi) continue;
    pixels_->AffineSpan(static_cast<int>(lo), static_cast<int>(y), static_cast<int>(hi - lo + 1), t);
    pixelsShaded_ += static_cast<uint64_t>(hi - lo + 1);
  }
}

struct Rasterizer::AffineSetup {
  Edge e[3];
  int64_t minX, maxX, minY, maxY;
  int64_t X[3], Y[3];  // snapped vertices
  AffineTriangle t;
};

// ScreenTriangle's steps up to the 8-bit path, for a pre-transformed triangle.
Rasterizer::Prepared Rasterizer::PrepareAffine(const PVertex& a, const PVertex& b, const PVertex& c,
                                               AffineSetup* out) const {
  const Rect& clip = pixels_->Clip();
  float top = static_cast<float>(clip.top) - 1.0f, bottom = static_cast<float>(clip.bottom) + 1.0f;
  if ((a.pos[1] < top && b.pos[1] < top && c.pos[1] < top) ||
      (a.pos[1] > bottom && b.pos[1] > bottom && c.pos[1] > bottom))
    return Prepared::kNothing;
  if (!ScreenOk(a) || !ScreenOk(b) || !ScreenOk(c)) return Prepared::kNothing;
  const PVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = RoundHalfAway(v[i]->pos[0] * kSubPixel);
    Y[i] = RoundHalfAway(v[i]->pos[1] * kSubPixel);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return Prepared::kNothing;
  bool clockwise = area > 0;
  if ((cull_ == kCullCw && clockwise) || (cull_ == kCullCcw && !clockwise)) return Prepared::kNothing;
  const float z[3] = {a.pos[2], b.pos[2], c.pos[2]};
  const float bias = TriangleBias(X, Y, z, area);
  out->t.face = !clockwise && pixels_->FaceMatters() ? 1 : 0;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  out->minX = std::max<int64_t>(CeilDiv(std::min({X[0], X[1], X[2]}), kSubPixelSteps), clip.left);
  out->maxX = std::min<int64_t>(FloorDiv(std::max({X[0], X[1], X[2]}), kSubPixelSteps), clip.right - 1);
  out->minY = std::max<int64_t>(CeilDiv(std::min({Y[0], Y[1], Y[2]}), kSubPixelSteps), clip.top);
  out->maxY = std::min<int64_t>(FloorDiv(std::max({Y[0], Y[1], Y[2]}), kSubPixelSteps), clip.bottom - 1);
  if (out->minX > out->maxX || out->minY > out->maxY) return Prepared::kNothing;
  out->e[0] = MakeEdge(X[1], Y[1], X[2], Y[2]);
  out->e[1] = MakeEdge(X[2], Y[2], X[0], Y[0]);
  out->e[2] = MakeEdge(X[0], Y[0], X[1], Y[1]);
  std::copy(X, X + 3, out->X);
  std::copy(Y, Y + 3, out->Y);
  return SetupAffine(v, X, Y, area, a, bias, &out->t) ? Prepared::kAffine : Prepared::kOther;
}

namespace {

// Whether two planes give every pixel the same value.
bool SamePlane(const AffinePlane& p, int pox, int poy, const AffinePlane& q, int qox, int qoy) {
  return p.dx == q.dx && p.dy == q.dy && p.At(qox, qoy, pox, poy) == q.at;
}

bool SameAffine(const AffineTriangle& s, const AffineTriangle& t) {
  if (s.z != t.z || s.face != t.face || !SamePlane(s.u, s.ox, s.oy, t.u, t.ox, t.oy) ||
      !SamePlane(s.v, s.ox, s.oy, t.v, t.ox, t.oy))
    return false;
  for (int k = 0; k < 4; ++k)
    if (!SamePlane(s.color[k], s.ox, s.oy, t.color[k], t.ox, t.oy)) return false;
  const AffineTexture &a = s.texture, &b = t.texture;
  return a.level == b.level && a.linear == b.linear && a.addressU == b.addressU && a.addressV == b.addressV &&
         a.border == b.border;
}

}  // namespace

bool Rasterizer::SplitRectangle(const AffineSetup& p, const AffineSetup& q, int64_t* x0, int64_t* y0, int64_t* x1,
                                int64_t* y1) {
  *x0 = std::min({p.X[0], p.X[1], p.X[2]}), *x1 = std::max({p.X[0], p.X[1], p.X[2]});
  *y0 = std::min({p.Y[0], p.Y[1], p.Y[2]}), *y1 = std::max({p.Y[0], p.Y[1], p.Y[2]});
  // Each triangle (not degenerate) takes three of the four corners; the
  // halves of a diagonal leave out opposite ones.
  int missing[2];
  for (int i = 0; i < 2; ++i) {
    const AffineSetup& s = i == 0 ? p : q;
    int corners = 0;
    for (int k = 0; k < 3; ++k) {
      bool right = s.X[k] == *x1, below = s.Y[k] == *y1;
      if ((!right && s.X[k] != *x0) || (!below && s.Y[k] != *y0)) return false;
      corners += (right ? 1 : 0) + (below ? 2 : 0);
    }
    missing[i] = 6 - corners;
  }
  return (missing[0] ^ missing[1]) == 3;
}

void Rasterizer::TrianglePair(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& d,
                              const PVertex& e, const PVertex& f) {
  if (!preTransformed_ || fill_ != kFillSolid || !pixels_->Affine() || pixels_->ReferencePath()) {
    Triangle(a, b, c);
    Triangle(d, e, f);
    return;
  }
  AffineSetup s[2];
  Prepared p0 = PrepareAffine(a, b, c, &s[0]);
  Prepared p1 = PrepareAffine(d, e, f, &s[1]);
  if (p0 != Prepared::kAffine || p1 != Prepared::kAffine || !SameAffine(s[0].t, s[1].t)) {
    FlushRect();
    if (p0 == Prepared::kAffine) AffineTriangleSpans(s[0].e, s[0].minX, s[0].maxX, s[0].minY, s[0].maxY, s[0].t);
    else if (p0 == Prepared::kOther) Triangle(a, b, c);
    if (p1 == Prepared::kAffine) AffineTriangleSpans(s[1].e, s[1].minX, s[1].maxX, s[1].minY, s[1].maxY, s[1].t);
    else if (p1 == Prepared::kOther) Triangle(d, e, f);
    return;
  }
  // Every pixel takes the same value from either triangle and sees one
  // write, so the rows may be drawn in any order and two touching pieces of
  // a row as one span.
  const AffineTriangle& t = s[0].t;
  PairRect rect;
  if (SplitRectangle(s[0], s[1], &rect.x0, &rect.y0, &rect.x1, &rect.y1)) {
    rect.t = t;
    DrawPairRect(rect);
    return;
  }
  FlushRect();
  for (int64_t y = std::min(s[0].minY, s[1].minY); y <= std::max(s[0].maxY, s[1].maxY); ++y) {
    int64_t lo[2] = {0, 0}, hi[2] = {-1, -1};
    for (int i = 0; i < 2; ++i)
      if (y >= s[i].minY && y <= s[i].maxY) RowCover(s[i].e, s[i].minX, s[i].maxX, y, &lo[i], &hi[i]);
    bool has0 = lo[0] <= hi[0], has1 = lo[1] <= hi[1];
    if (has0 && has1 && (hi[0] + 1 == lo[1] || hi[1] + 1 == lo[0])) {
      lo[0] = std::min(lo[0], lo[1]);
      hi[0] = std::max(hi[0], hi[1]);
      has1 = false;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(i == 0 ? has0 : has1)) continue;
      pixels_->AffineSpan(static_cast<int>(lo[i]), static_cast<int>(y), static_cast<int>(hi[i] - lo[i] + 1), t);
      pixelsShaded_ += static_cast<uint64_t>(hi[i] - lo[i] + 1);
    }
  }
}

bool Rasterizer::FindPairRect(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& d, const PVertex& e,
                              const PVertex& f, PairRect* out) const {
  if (!preTransformed_ || fill_ != kFillSolid || !pixels_->Affine() || pixels_->ReferencePath()) return false;
  AffineSetup s[2];
  if (PrepareAffine(a, b, c, &s[0]) != Prepared::kAffine || PrepareAffine(d, e, f, &s[1]) != Prepared::kAffine ||
      !SameAffine(s[0].t, s[1].t) || !SplitRectangle(s[0], s[1], &out->x0, &out->y0, &out->x1, &out->y1))
    return false;
  out->t = s[0].t;
  return true;
}

void Rasterizer::DrawPairRect(const PairRect& r) {
  // The fill rule takes the left and top edges and leaves the right and
  // bottom ones: the pixels whose centres are in [x0, x1) x [y0, y1).
  const Rect& clip = pixels_->Clip();
  int64_t left = std::max<int64_t>(CeilDiv(r.x0, kSubPixelSteps), clip.left);
  int64_t right = std::min<int64_t>(CeilDiv(r.x1, kSubPixelSteps), clip.right);
  int64_t top = std::max<int64_t>(CeilDiv(r.y0, kSubPixelSteps), clip.top);
  int64_t bottom = std::min<int64_t>(CeilDiv(r.y1, kSubPixelSteps), clip.bottom);
  if (left < right && top < bottom)
    QueueRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top), r.t);
}

void Rasterizer::QueueRect(int x, int y, int count, int rows, const AffineTriangle& t) {
  if (heldRect_.held) {
    const PixelPipeline::RectAhead next = {x, y, count, rows, t.z};
    pixels_->AffineRect(heldRect_.x, heldRect_.y, heldRect_.count, heldRect_.rows, heldRect_.t, &next);
  }
  heldRect_ = {true, x, y, count, rows, t};
  pixelsShaded_ += static_cast<uint64_t>(count) * static_cast<uint64_t>(rows);
}

void Rasterizer::FlushRect() {
  if (!heldRect_.held) return;
  heldRect_.held = false;
  pixels_->AffineRect(heldRect_.x, heldRect_.y, heldRect_.count, heldRect_.rows, heldRect_.t);
}

void Rasterizer::Begin(PixelPipeline* pixels, const StateBlock& states, const Viewport& viewport,
                       bool preTransformed) {
  // Sprites never touch the span rows: they are zeroed only after a draw
  // that wrote them, not for every band of every draw.
  if (spanUsed_) {
    std::fill(std::begin(spanVar_), std::end(spanVar_), 0.0f);
    std::fill(std::begin(spanZ_), std::end(spanZ_), 0.0f);
    spanUsed_ = false;
  }
  heldRect_.held = false;
  pixelsShaded_ = 0;
  pixels_ = pixels;
  viewport_ = viewport;
  cull_ = states.render[kRsCullMode];
  const uint32_t fill = states.render[kRsFillMode];
  fill_ = fill == kFillPoint || fill == kFillWireframe ? fill : static_cast<uint32_t>(kFillSolid);
  // Broken biases count as none rather than poison every depth.
  depthBias_ = StateFloat(states.render[kRsDepthBias]);
  slopeScale_ = StateFloat(states.render[kRsSlopeScaleDepthBias]);
  if (!std::isfinite(depthBias_)) depthBias_ = 0.0f;
  if (!std::isfinite(slopeScale_)) slopeScale_ = 0.0f;
  bias_ = depthBias_;
  flat_ = states.render[kRsShadeMode] == kShadeFlat;
  lastPixel_ = states.render[kRsLastPixel] != 0;
  preTransformed_ = preTransformed;
}

void Rasterizer::Project(PVertex* v) const {
  float rhw = 1.0f / v->pos[3];
  float halfW = static_cast<float>(viewport_.width) * 0.5f, halfH = static_cast<float>(viewport_.height) * 0.5f;
  v->pos[0] = static_cast<float>(viewport_.x) + (1.0f + v->pos[0] * rhw) * halfW;
  v->pos[1] = static_cast<float>(viewport_.y) + (1.0f - v->pos[1] * rhw) * halfH;
  v->pos[2] = viewport_.minZ + v->pos[2] * rhw * (viewport_.maxZ - viewport_.minZ);
  v->pos[3] = rhw;
}

void Rasterizer::Triangle(const PVertex& a, const PVertex& b, const PVertex& c) {
  FlushRect();
  if (preTransformed_) {
    // Wholly above or below the clip rows (a band of a threaded draw, mostly):
    // no pixel centre to cover.
    const Rect& clip = pixels_->Clip();
    float top = static_cast<float>(clip.top) - 1.0f, bottom = static_cast<float>(clip.bottom) + 1.0f;
    if ((a.pos[1] < top && b.pos[1] < top && c.pos[1] < top) ||
        (a.pos[1] > bottom && b.pos[1] > bottom && c.pos[1] > bottom))
      return;
    if (fill_ != kFillSolid) {
      const PVertex corners[3] = {a, b, c};
      Outline(corners, 3, corners, 3);
      return;
    }
    ScreenTriangle(a, b, c, a);
    return;
  }
  uint32_t ca = OutCode(a), cb = OutCode(b), cc = OutCode(c);
  if (ca & cb & cc) return;
  PVertex poly[kMaxClipVertices] = {a, b, c};
  int count = 3;
  if (ca | cb | cc) count = ClipPolygon(poly, count);
  for (int i = 0; i < count; ++i) Project(&poly[i]);
  if (fill_ != kFillSolid) {
    PVertex corners[3];
    int inside = 0;
    for (const PVertex* v : {&a, &b, &c}) {
      if (OutCode(*v)) continue;
      corners[inside] = *v;
      Project(&corners[inside++]);
    }
    Outline(poly, count, corners, inside);
    return;
  }
  for (int i = 1; i + 1 < count; ++i) ScreenTriangle(poly[0], poly[i], poly[i + 1], poly[0]);
}

float Rasterizer::TriangleBias(const int64_t X[3], const int64_t Y[3], const float z[3], int64_t area) const {
  if (slopeScale_ == 0.0f) return depthBias_;
  const double dz1 = static_cast<double>(z[1]) - z[0], dz2 = static_cast<double>(z[2]) - z[0];
  const double dx1 = static_cast<double>(X[1] - X[0]), dy1 = static_cast<double>(Y[1] - Y[0]);
  const double dx2 = static_cast<double>(X[2] - X[0]), dy2 = static_cast<double>(Y[2] - Y[0]);
  const double perPixel = static_cast<double>(kSubPixelSteps) / static_cast<double>(area);
  const double dzdx = (dz1 * dy2 - dz2 * dy1) * perPixel, dzdy = (dx1 * dz2 - dx2 * dz1) * perPixel;
  const double slope = std::max(std::fabs(dzdx), std::fabs(dzdy));
  return static_cast<float>(static_cast<double>(depthBias_) + static_cast<double>(slopeScale_) * slope);
}

void Rasterizer::Outline(const PVertex* poly, int count, const PVertex* points, int pointCount) {
  if (count < 3) return;
  for (int i = 0; i < count; ++i)
    if (!ScreenOk(poly[i])) return;
  int64_t X[kMaxClipVertices], Y[kMaxClipVertices];
  for (int i = 0; i < count; ++i) {
    X[i] = RoundHalfAway(poly[i].pos[0] * kSubPixel);
    Y[i] = RoundHalfAway(poly[i].pos[1] * kSubPixel);
  }
  // The winding of the whole outline decides the cull, as it would for the
  // fan of triangles a solid fill draws; the first fan triangle with an
  // area gives the depth slope, the same over the whole plane.
  int64_t area = 0, fanArea = 0;
  int fan = 0;
  for (int i = 1; i + 1 < count; ++i) {
    int64_t part = (X[i] - X[0]) * (Y[i + 1] - Y[0]) - (Y[i] - Y[0]) * (X[i + 1] - X[0]);
    area += part;
    if (part != 0 && fan == 0) fan = i, fanArea = part;
  }
  if (area == 0 || fan == 0) return;
  const bool clockwise = area > 0;
  if ((cull_ == kCullCw && clockwise) || (cull_ == kCullCcw && !clockwise)) return;
  const int64_t tx[3] = {X[0], X[fan], X[fan + 1]}, ty[3] = {Y[0], Y[fan], Y[fan + 1]};
  const float tz[3] = {poly[0].pos[2], poly[fan].pos[2], poly[fan + 1].pos[2]};
  bias_ = TriangleBias(tx, ty, tz, fanArea);
  pixels_->SetFace(!clockwise);
  // Flat shading colours every pixel from the first vertex.
  auto shaded = [&](const PVertex& v) {
    PVertex out = v;
    if (flat_)
      for (int k = kVarDiffuse; k < kVarTex; ++k) out.var[k] = poly[0].var[k];
    return out;
  };
  if (fill_ == kFillWireframe) {
    for (int i = 0; i < count; ++i) ScreenLine(shaded(poly[i]), shaded(poly[(i + 1) % count]));
  } else {
    for (int i = 0; i < pointCount; ++i) ScreenPoint(shaded(points[i]));
  }
}

void Rasterizer::ScreenTriangle(const PVertex& a, const PVertex& b, const PVertex& c, const PVertex& provoking) {
  if (!ScreenOk(a) || !ScreenOk(b) || !ScreenOk(c)) return;
  const PVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = RoundHalfAway(v[i]->pos[0] * kSubPixel);
    Y[i] = RoundHalfAway(v[i]->pos[1] * kSubPixel);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  bool clockwise = area > 0;  // y grows downwards
  if ((cull_ == kCullCw && clockwise) || (cull_ == kCullCcw && !clockwise)) return;
  const float zs[3] = {a.pos[2], b.pos[2], c.pos[2]};
  bias_ = TriangleBias(X, Y, zs, area);
  pixels_->SetFace(!clockwise);
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }

  const Rect& clip = pixels_->Clip();
  int64_t minX = std::max<int64_t>(CeilDiv(std::min({X[0], X[1], X[2]}), kSubPixelSteps), clip.left);
  int64_t maxX = std::min<int64_t>(FloorDiv(std::max({X[0], X[1], X[2]}), kSubPixelSteps), clip.right - 1);
  int64_t minY = std::max<int64_t>(CeilDiv(std::min({Y[0], Y[1], Y[2]}), kSubPixelSteps), clip.top);
  int64_t maxY = std::min<int64_t>(FloorDiv(std::max({Y[0], Y[1], Y[2]}), kSubPixelSteps), clip.bottom - 1);
  if (minX > maxX || minY > maxY) return;

  // Edge i is opposite vertex i, so its value weighs vertex i.
  Edge e[3] = {MakeEdge(X[1], Y[1], X[2], Y[2]), MakeEdge(X[2], Y[2], X[0], Y[0]), MakeEdge(X[0], Y[0], X[1], Y[1])};

  if (preTransformed_ && pixels_->Affine()) {
    AffineTriangle t;
    t.face = !clockwise && pixels_->FaceMatters() ? 1 : 0;
    if (SetupAffine(v, X, Y, area, provoking, bias_, &t)) {
      AffineTriangleSpans(e, minX, maxX, minY, maxY, t);
      return;
    }
  }

  const int count = pixels_->VaryingCount();
  const uint8_t* slots = pixels_->Varyings();
  const int gradCount = pixels_->GradientCount();
  const uint8_t* gradSlots = pixels_->GradientVaryings();
  float pre[3][kVaryings] = {};
  float rhw[3], z[3];
  for (int i = 0; i < 3; ++i) {
    rhw[i] = v[i]->pos[3];
    z[i] = v[i]->pos[2];
    for (int k = 0; k < count; ++k) pre[i][slots[k]] = v[i]->var[slots[k]] * rhw[i];
  }
  const float invArea = 1.0f / static_cast<float>(area);

  auto interpolate = [&](int64_t w0, int64_t w1, int64_t w2, const uint8_t* which, int n, float* out) {
    float l0 = static_cast<float>(w0) * invArea, l1 = static_cast<float>(w1) * invArea,
          l2 = static_cast<float>(w2) * invArea;
    float iq = 1.0f / (l0 * rhw[0] + l1 * rhw[1] + l2 * rhw[2]);
    for (int k = 0; k < n; ++k) {
      int s = which[k];
      out[s] = (l0 * pre[0][s] + l1 * pre[1][s] + l2 * pre[2][s]) * iq;
    }
    return l0 * z[0] + l1 * z[1] + l2 * z[2];
  };

  if (gradCount == 0 && !pixels_->ReferencePath()) {
    SpanTriangle(e, minX, maxX, minY, maxY, pre, rhw, z, invArea, provoking);
    return;
  }

  float var[kVaryings] = {}, varDx[kVaryings] = {}, varDy[kVaryings] = {};
  for (int64_t y = minY; y <= maxY; ++y) {
    int64_t py = y * kSubPixelSteps, px = minX * kSubPixelSteps;
    int64_t w[3];
    for (int i = 0; i < 3; ++i) w[i] = e[i].a * px + e[i].b * py + e[i].c;
    for (int64_t x = minX; x <= maxX; ++x) {
      if (((w[0] + e[0].bias) | (w[1] + e[1].bias) | (w[2] + e[2].bias)) >= 0) {
        float depth = interpolate(w[0], w[1], w[2], slots, count, var);
        if (gradCount) {
          int64_t sx = kSubPixelSteps;
          interpolate(w[0] + e[0].a * sx, w[1] + e[1].a * sx, w[2] + e[2].a * sx, gradSlots, gradCount, varDx);
          interpolate(w[0] + e[0].b * sx, w[1] + e[1].b * sx, w[2] + e[2].b * sx, gradSlots, gradCount, varDy);
        }
        if (flat_)
          for (int k = kVarDiffuse; k < kVarTex; ++k) var[k] = provoking.var[k];
        depth = std::clamp(depth + bias_, 0.0f, 1.0f);
        pixels_->Shade(static_cast<int>(x), static_cast<int>(y), depth, var, varDx, varDy);
        ++pixelsShaded_;
      }
      for (int i = 0; i < 3; ++i) w[i] += e[i].a * kSubPixelSteps;
    }
  }
}

// The loop above without gradients, a row at a time: the covered run of each
// row comes from the edge functions directly, and the pixels go to the
// pipeline in spans. Every value is computed as the loop above computes it.
void Rasterizer::SpanTriangle(const RasterEdge e[3], int64_t minX, int64_t maxX, int64_t minY, int64_t maxY,
                              const float pre[3][kVaryings], const float rhw[3], const float z[3], float invArea,
                              const PVertex& provoking) {
  spanUsed_ = true;
  // Interpolate whole groups of four slots; the slots in a group that the
  // draw does not read are zero in pre and stay unread.
  bool used[kVaryings / 4] = {};
  const int count = pixels_->VaryingCount();
  const uint8_t* slots = pixels_->Varyings();
  for (int k = 0; k < count; ++k) used[slots[k] / 4] = true;
  int groups[kVaryings / 4];
  F4 pre4[kVaryings / 4][3];
  int groupCount = 0;
  for (int g = 0; g < kVaryings / 4; ++g) {
    if (!used[g]) continue;
    for (int i = 0; i < 3; ++i) pre4[groupCount][i] = Load4(&pre[i][g * 4]);
    groups[groupCount++] = g * 4;
  }
  F4 flatDiffuse = Load4(provoking.var + kVarDiffuse), flatSpecular = Load4(provoking.var + kVarSpecular);

  const int64_t step0 = e[0].a * kSubPixelSteps, step1 = e[1].a * kSubPixelSteps, step2 = e[2].a * kSubPixelSteps;
  const float rhw0 = rhw[0], rhw1 = rhw[1], rhw2 = rhw[2], z0 = z[0], z1 = z[1], z2 = z[2], bias = bias_;
  const bool flat = flat_;
  PixelSpan span;
  span.z = spanZ_;
  span.var = spanVar_;
  for (int64_t y = minY; y <= maxY; ++y) {
    int64_t lo, hi;
    RowCover(e, minX, maxX, y, &lo, &hi);
    if (lo > hi) continue;
    int64_t py = y * kSubPixelSteps, px = lo * kSubPixelSteps;
    int64_t w[3];
    for (int i = 0; i < 3; ++i) w[i] = e[i].a * px + e[i].b * py + e[i].c;
    span.y = static_cast<int>(y);
    span.x = static_cast<int>(lo);
    // Locals rather than arrays and span fields, so the loop keeps them in registers.
    int64_t w0 = w[0], w1 = w[1], w2 = w[2];
    int count = 0;
    for (int64_t x = lo; x <= hi; ++x) {
      float l0 = static_cast<float>(w0) * invArea, l1 = static_cast<float>(w1) * invArea,
            l2 = static_cast<float>(w2) * invArea;
      float iq = 1.0f / (l0 * rhw0 + l1 * rhw1 + l2 * rhw2);
      float* var = spanVar_ + static_cast<size_t>(count) * kVaryings;
      F4 v0 = Splat(l0), v1 = Splat(l1), v2 = Splat(l2), vq = Splat(iq);
      for (int g = 0; g < groupCount; ++g)
        Store4(var + groups[g], (v0 * pre4[g][0] + v1 * pre4[g][1] + v2 * pre4[g][2]) * vq);
      if (flat) {
        Store4(var + kVarDiffuse, flatDiffuse);
        Store4(var + kVarSpecular, flatSpecular);
      }
      spanZ_[count] = std::clamp(l0 * z0 + l1 * z1 + l2 * z2 + bias, 0.0f, 1.0f);
      w0 += step0;
      w1 += step1;
      w2 += step2;
      if (++count == kSpanPixels) {
        span.count = count;
        pixels_->ShadeSpan(span);
        pixelsShaded_ += static_cast<uint64_t>(count);
        span.x += count;
        count = 0;
      }
    }
    if (count > 0) {
      span.count = count;
      pixels_->ShadeSpan(span);
      pixelsShaded_ += static_cast<uint64_t>(count);
    }
  }
}

void Rasterizer::Line(const PVertex& a, const PVertex& b) {
  FlushRect();
  bias_ = depthBias_;
  pixels_->SetFace(false);
  if (preTransformed_) {
    ScreenLine(a, b);
    return;
  }
  float t0 = 0.0f, t1 = 1.0f;
  for (int plane = 0; plane < kClipPlanes; ++plane) {
    float da = PlaneDistance(a.pos, plane), db = PlaneDistance(b.pos, plane);
    if (!Inside(da) && !Inside(db)) return;
    if (!std::isfinite(da) || !std::isfinite(db)) return;
    if (!Inside(da)) t0 = std::max(t0, da / (da - db));
    else if (!Inside(db)) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return;
  PVertex p, q;
  LerpVertex(a, b, t0, &p);
  LerpVertex(a, b, t1, &q);
  Project(&p);
  Project(&q);
  ScreenLine(p, q);
}

void Rasterizer::ScreenLine(const PVertex& a, const PVertex& b) {
  if (!ScreenOk(a) || !ScreenOk(b)) return;
  float dx = b.pos[0] - a.pos[0], dy = b.pos[1] - a.pos[1];
  if (dx == 0.0f && dy == 0.0f) return;
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  int major = xMajor ? 0 : 1, minor = xMajor ? 1 : 0;
  float a0 = a.pos[major], a1 = b.pos[major], m0 = a.pos[minor], m1 = b.pos[minor];
  int s0 = RoundToPixel(a0), s1 = RoundToPixel(a1);
  int step = s1 >= s0 ? 1 : -1;
  int end = lastPixel_ ? s1 + step : s1;

  const int count = pixels_->VaryingCount();
  const uint8_t* slots = pixels_->Varyings();
  const Rect& clip = pixels_->Clip();
  float var[kVaryings] = {};
  for (int m = s0; m != end; m += step) {
    float t = a1 != a0 ? (static_cast<float>(m) - a0) / (a1 - a0) : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    int pm = RoundToPixel(m0 + t * (m1 - m0));
    int x = xMajor ? m : pm, y = xMajor ? pm : m;
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    float l0 = (1.0f - t) * a.pos[3], l1 = t * b.pos[3];
    float iq = 1.0f / (l0 + l1);
    for (int k = 0; k < count; ++k) {
      int s = slots[k];
      var[s] = (l0 * a.var[s] + l1 * b.var[s]) * iq;
    }
    float depth = std::clamp(a.pos[2] + t * (b.pos[2] - a.pos[2]) + bias_, 0.0f, 1.0f);
    pixels_->Shade(x, y, depth, var, var, var);  // no gradient along a line: magnify
    ++pixelsShaded_;
  }
}

void Rasterizer::Point(const PVertex& a) {
  FlushRect();
  bias_ = depthBias_;
  pixels_->SetFace(false);
  PVertex p = a;
  if (!preTransformed_) {
    if (OutCode(p)) return;
    Project(&p);
  }
  ScreenPoint(p);
}

void Rasterizer::ScreenPoint(const PVertex& p) {
  if (!ScreenOk(p)) return;
  int x = RoundToPixel(p.pos[0]), y = RoundToPixel(p.pos[1]);
  const Rect& clip = pixels_->Clip();
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  pixels_->Shade(x, y, std::clamp(p.pos[2] + bias_, 0.0f, 1.0f), p.var, p.var, p.var);
  ++pixelsShaded_;
}

}  // namespace gfx
