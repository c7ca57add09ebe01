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

}  // namespace phy2d
