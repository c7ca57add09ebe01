// Pre-flight check for Box2D's polygon set-up; see phy2d_box2d.h.
#include "sprites2d/phy2d_box2d.h"

namespace phy2d {

bool PolygonAccepted(const b2Vec2* points, int count) {
  if (points == nullptr || count < 3 || count > b2_maxPolygonVertices) return false;
  for (int i = 0; i < count; ++i)
    if (!Usable(points[i])) return false;

  // Welding, as the library does it: keep a point only when no kept point lies
  // within half the linear slop.
  b2Vec2 ps[b2_maxPolygonVertices];
  int n = 0;
  const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
  for (int i = 0; i < count; ++i) {
    bool unique = true;
    for (int j = 0; j < n; ++j) {
      if (b2DistanceSquared(points[i], ps[j]) < weld) {
        unique = false;
        break;
      }
    }
    if (unique) ps[n++] = points[i];
  }
  if (n < 3) return false;

  // Gift wrapping from the right-most (then lowest) point.
  int i0 = 0;
  float x0 = ps[0].x;
  for (int i = 1; i < n; ++i) {
    float x = ps[i].x;
    if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
      i0 = i;
      x0 = x;
    }
  }
  int hull[b2_maxPolygonVertices];
  int m = 0;
  int ih = i0;
  for (;;) {
    if (m >= n) return false;  // would not close: the library would loop or assert
    hull[m] = ih;
    int ie = 0;
    for (int j = 1; j < n; ++j) {
      if (ie == ih) {
        ie = j;
        continue;
      }
      b2Vec2 r = ps[ie] - ps[hull[m]];
      b2Vec2 v = ps[j] - ps[hull[m]];
      float c = b2Cross(r, v);
      if (c < 0.0f) ie = j;
      if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
    }
    ++m;
    ih = ie;
    if (ie == i0) break;
  }
  if (m < 3) return false;

  b2Vec2 vs[b2_maxPolygonVertices];
  for (int i = 0; i < m; ++i) vs[i] = ps[hull[i]];
  for (int i = 0; i < m; ++i) {
    b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
    if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
  }

  // Area about the first vertex, as the centroid and mass computations take it.
  b2Vec2 s = vs[0];
  float area = 0.0f;
  for (int i = 0; i < m; ++i) {
    b2Vec2 e1 = vs[i] - s;
    b2Vec2 e2 = (i + 1 < m ? vs[i + 1] : vs[0]) - s;
    area += 0.5f * b2Cross(e1, e2);
  }
  return area > b2_epsilon;
}

bool MassAccepted(const b2Shape& shape) {
  // Well above float epsilon: the library's sums round several times.
  constexpr double kMargin = 1.0e-5;
  if (shape.GetType() == b2Shape::e_circle) {
    const auto& c = static_cast<const b2CircleShape&>(shape);
    const double r = c.m_radius, x = c.m_p.x, y = c.m_p.y;
    return 0.5 * r * r >= kMargin * (x * x + y * y);
  }
  if (shape.GetType() != b2Shape::e_polygon) return true;  // edges have no mass
  // Area, centroid and second moment about the origin, in doubles.
  const auto& p = static_cast<const b2PolygonShape&>(shape);
  double area = 0, cx = 0, cy = 0, j0 = 0;
  for (int i = 0; i < p.m_count; ++i) {
    const b2Vec2& a = p.m_vertices[i];
    const b2Vec2& b = p.m_vertices[i + 1 < p.m_count ? i + 1 : 0];
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const double cross = ax * by - bx * ay;
    area += cross / 2;
    cx += (ax + bx) * cross / 6;
    cy += (ay + by) * cross / 6;
    j0 += cross * (ax * ax + ax * bx + bx * bx + ay * ay + ay * by + by * by) / 12;
  }
  if (!(area > 0)) return false;
  cx /= area;
  cy /= area;
  const double d2 = cx * cx + cy * cy;
  const double centred = j0 - area * d2;
  return centred >= kMargin * area * d2 && centred > 0;
}

}  // namespace phy2d
