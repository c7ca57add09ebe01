// 2-D segment, circle and rectangle tests. Arithmetic is single precision
// like the rest of the engine's 2-D code; the integer rectangle form works in
// 64 bits so script-sized corners cannot overflow.
#include "foundation/maths/shapes_2d.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/scalar_helpers.h"

namespace {

struct Rect {
  float x, y, w, h;
};

// A negative size extends the rectangle to the left of (above) its position.
Rect Normalised(float x, float y, float w, float h) {
  if (w < 0.0f) {
    x += w;
    w = -w;
  }
  if (h < 0.0f) {
    y += h;
    h = -h;
  }
  return {x, y, w, h};
}

bool Apart(const Rect& a, const Rect& b) {
  return b.x > a.x + a.w - 1.0f || b.y > a.y + a.h - 1.0f || a.x >= b.x + b.w || a.y >= b.y + b.h;
}

// The first rectangle cut to the part that lies inside the second.
Rect Overlap(Rect a, const Rect& b) {
  if (b.x > a.x) {
    a.w -= b.x - a.x;
    a.x = b.x;
  }
  if (b.y > a.y) {
    a.h -= b.y - a.y;
    a.y = b.y;
  }
  if (a.x + a.w - 1.0f >= b.x + b.w) a.w = b.x + b.w - a.x;
  if (a.y + a.h - 1.0f >= b.y + b.h) a.h = b.y + b.h - a.y;
  return a;
}

struct Span {
  int64_t start, size;
};

// Included corners in either order.
Span CornerSpan(int32_t a, int32_t b) {
  if (b < a) return {b, int64_t{a} - b + 1};
  return {a, int64_t{b} - a + 1};
}

}  // namespace

int IntersectSegments2D(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2, Vec2* out) {
  float denom = (a2.x - a1.x) * (b2.y - b1.y) - (b2.x - b1.x) * (a2.y - a1.y);
  float na = (a1.y - b1.y) * (b2.x - b1.x) - (a1.x - b1.x) * (b2.y - b1.y);
  float nb = (a1.y - b1.y) * (a2.x - a1.x) - (a1.x - b1.x) * (a2.y - a1.y);
  if (denom == 0.0f) return (na == 0.0f && nb == 0.0f) ? -1 : -2;
  float ua = na / denom;
  float ub = nb / denom;
  if (!(ua >= 0.0f && ua <= 1.0f && ub >= 0.0f && ub <= 1.0f)) return 0;
  if (out != nullptr) {
    out->x = a1.x + ua * (a2.x - a1.x);
    out->y = a1.y + ua * (a2.y - a1.y);
  }
  return 1;
}

bool SegmentCircle2D(const Vec2& p0, const Vec2& p1, const Vec2& centre, float radius, Vec2* out) {
  Vec2 d(p1.x - p0.x, p1.y - p0.y);
  Vec2 f(p0.x - centre.x, p0.y - centre.y);
  float a = d.Dot(d);
  float b = 2.0f * f.Dot(d);
  float c = f.Dot(f) - radius * radius;
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  float root = std::sqrt(disc);
  float t = (-b - root) / (2.0f * a);
  if (!(t >= 0.0f && t <= 1.0f)) {
    t = (root - b) / (2.0f * a);
    if (!(t >= 0.0f && t <= 1.0f)) return false;
  }
  if (out != nullptr) {
    out->x = p0.x + t * d.x;
    out->y = p0.y + t * d.y;
  }
  return true;
}

bool ClosestPointOnSegment2D(const Vec2& a, const Vec2& b, const Vec2& p, Vec2* out, float* t) {
  Vec2 dir(b.x - a.x, b.y - a.y);
  float length = dir.Length();
  dir.Normalize();
  float along = dir.x * (p.x - a.x) + dir.y * (p.y - a.y);
  if (t != nullptr) *t = along;
  Vec2 point;
  bool inside = true;
  if (along < 0.0f) {
    point = a;
    inside = false;
  } else if (along > length) {
    point = b;
    inside = false;
  } else {
    point = Vec2(a.x + dir.x * along, a.y + dir.y * along);
  }
  if (out != nullptr) *out = point;
  return inside;
}

bool IntersectRectsCore(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2, float* out_x,
                        float* out_y, float* out_w, float* out_h) {
  Rect a = Normalised(x1, y1, w1, h1);
  Rect b = Normalised(x2, y2, w2, h2);
  if (Apart(a, b)) return false;
  Rect o = Overlap(a, b);
  if (out_x != nullptr) *out_x = o.x;
  if (out_y != nullptr) *out_y = o.y;
  if (out_w != nullptr) *out_w = o.w;
  if (out_h != nullptr) *out_h = o.h;
  return true;
}

bool IntersectRects(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2, Vec2* position,
                    Vec2* far_corner) {
  float x, y, w, h;
  if (!IntersectRectsCore(x1, y1, w1, h1, x2, y2, w2, h2, &x, &y, &w, &h)) return false;
  if (position != nullptr) *position = Vec2(x, y);
  if (far_corner != nullptr) *far_corner = Vec2(x + w - 1.0f, y + h - 1.0f);
  return true;
}

bool IntersectRectCorners(const Vec2& tl1, const Vec2& br1, const Vec2& tl2, const Vec2& br2, Vec2* position,
                          Vec2* far_corner) {
  return IntersectRects(tl1.x, tl1.y, br1.x - tl1.x + 1.0f, br1.y - tl1.y + 1.0f, tl2.x, tl2.y, br2.x - tl2.x + 1.0f,
                        br2.y - tl2.y + 1.0f, position, far_corner);
}

bool IntersectRectsInt(int32_t x1, int32_t y1, int32_t x1b, int32_t y1b, int32_t x2, int32_t y2, int32_t x2b,
                       int32_t y2b, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  Span ax = CornerSpan(x1, x1b), ay = CornerSpan(y1, y1b);
  Span bx = CornerSpan(x2, x2b), by = CornerSpan(y2, y2b);
  if (bx.start >= ax.start + ax.size || by.start >= ay.start + ay.size || ax.start >= bx.start + bx.size ||
      ay.start >= by.start + by.size) {
    return false;
  }
  // Every result lies between two of the given corners, so it fits 32 bits.
  if (left != nullptr) *left = static_cast<int32_t>(ax.start > bx.start ? ax.start : bx.start);
  if (top != nullptr) *top = static_cast<int32_t>(ay.start > by.start ? ay.start : by.start);
  int64_t end_x = std::min(ax.start + ax.size, bx.start + bx.size);
  int64_t end_y = std::min(ay.start + ay.size, by.start + by.size);
  if (right != nullptr) *right = static_cast<int32_t>(end_x - 1);
  if (bottom != nullptr) *bottom = static_cast<int32_t>(end_y - 1);
  return true;
}

void UnionRects(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2, Vec2* min, Vec2* max) {
  if (min != nullptr) *min = Vec2(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2);
  if (max != nullptr) {
    max->x = x1 + w1 > x2 + w2 ? x1 + w1 - 1.0f : x2 + w2 - 1.0f;
    max->y = y1 + h1 > y2 + h2 ? y1 + h1 - 1.0f : y2 + h2 - 1.0f;
  }
}

// The second rectangle is turned to be axis-aligned around the first's centre;
// the first, turned by the difference of the angles, is then bounded by its
// leftmost vertex and by its vertical extent over the second's horizontal span.
bool OrientedRectsOverlap(const Vec2& c1, const Vec2& size1, float angle1, const Vec2& c2, const Vec2& size2,
                          float angle2) {
  Vec2 s1(size1.x / 2.0f, size1.y / 2.0f);
  Vec2 s2(size2.x / 2.0f, size2.y / 2.0f);
  float a = angle1 - angle2;
  float ca = Cos(a), sa = Sin(a);
  float c2a = Cos(angle2), s2a = Sin(angle2);
  Vec2 d(c2.x - c1.x, c2.y - c1.y);
  Vec2 c(d.x * c2a + d.y * s2a, d.y * c2a - d.x * s2a);
  Vec2 bl(c.x - s2.x, c.y - s2.y);
  Vec2 tr(c.x + s2.x, c.y + s2.y);

  Vec2 va(s1.x * ca - s1.y * sa, s1.y * ca + s1.x * sa);
  Vec2 vb(-s1.y * sa - s1.x * ca, s1.y * ca - s1.x * sa);
  float t = sa * ca;
  if (t < 0.0f) {
    Vec2 swap = va;
    va = vb;
    vb = swap;
  }
  if (sa < 0.0f) vb = Vec2(-vb.x, -vb.y);
  if (vb.x > tr.x || vb.x > -bl.x) return false;

  float e1, e2;
  if (t == 0.0f) {
    e1 = va.y;
    e2 = -va.y;
  } else {
    float x = bl.x - va.x, x2 = tr.x - va.x;
    e1 = va.y;
    if (x * x2 > 0.0f) {
      e1 = x < 0.0f ? x2 * (va.y - vb.y) / (va.x - vb.x) + va.y : x * (va.y + vb.y) / (va.x + vb.x) + va.y;
    }
    x = bl.x + va.x;
    x2 = tr.x + va.x;
    e2 = -va.y;
    if (x * x2 > 0.0f) {
      e2 = x < 0.0f ? x2 * (-va.y - vb.y) / (-va.x - vb.x) - va.y : x * (vb.y - va.y) / (vb.x - va.x) - va.y;
    }
  }
  return !((e1 < bl.y && e2 < bl.y) || (e1 > tr.y && e2 > tr.y));
}

void RotatedQuadCorners(float x, float y, float w, float h, float cos_a, float sin_a, float offset_x, float offset_y,
                        float corners[8]) {
  float left = offset_x - w / 2.0f;
  float top = offset_y - h / 2.0f;
  float right = left + w;
  float bottom = top + h;
  float shift_x = x - left;
  float shift_y = y - top;
  const float local[4][2] = {{left, bottom}, {left, top}, {right, bottom}, {right, top}};
  for (int i = 0; i < 4; ++i) {
    float px = local[i][0], py = local[i][1];
    corners[2 * i] = px * cos_a - py * sin_a + shift_x;
    corners[2 * i + 1] = px * sin_a + py * cos_a + shift_y;
  }
}

bool IntersectOrientedRects(float x1, float y1, float w1, float h1, float angle1, float px1, float py1, float x2,
                            float y2, float w2, float h2, float angle2, float px2, float py2) {
  auto normalise = [](float& position, float& size) {
    if (size < 0.0f) {
      size = -size;
      position -= size;
    }
  };
  normalise(x1, w1);
  normalise(y1, h1);
  normalise(x2, w2);
  normalise(y2, h2);
  if (angle1 == 0.0f && angle2 == 0.0f)
    return IntersectRectsCore(x1, y1, w1, h1, x2, y2, w2, h2, nullptr, nullptr, nullptr, nullptr);
  auto centre = [](float x, float y, float w, float h, float angle, float px, float py) {
    Vec2 c(x + w / 2.0f, y + h / 2.0f);
    if (angle != 0.0f) {
      Vec2 turned;
      RotateVec2(&turned, Vec2(px, py), angle);
      c = Vec2(c.x - px + turned.x, c.y - py + turned.y);
    }
    return c;
  };
  return OrientedRectsOverlap(centre(x1, y1, w1, h1, angle1, px1, py1), Vec2(w1, h1), angle1,
                              centre(x2, y2, w2, h2, angle2, px2, py2), Vec2(w2, h2), angle2);
}
