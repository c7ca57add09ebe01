// Constrained Delaunay triangulation of a simple outline: the outline is
// checked (no repeated points, no crossing or touching edges), cut into
// triangles by ear clipping, and brought to the Delaunay form by Lawson edge
// flips that never flip an outline edge. Orientation tests are exact for the
// float coordinates the engine passes, so a degenerate outline is refused
// rather than triangulated into overlapping pieces.
#include "foundation/maths/polygon_triangulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/core/memory.h"

namespace {

struct Point {
  double x, y;
};

// ---- exact predicates ----

void TwoSum(double a, double b, double* sum, double* error) {
  double s = a + b;
  double bv = s - a;
  double av = s - bv;
  *sum = s;
  *error = (a - av) + (b - bv);
}

// Sign of the exact sum of up to six doubles, by growing a non-overlapping
// expansion whose largest component carries the sign.
int SignOfExactSum(const double* terms, int count) {
  double h[8];
  int length = 0;
  for (int t = 0; t < count; ++t) {
    double q = terms[t];
    int k = 0;
    for (int i = 0; i < length; ++i) {
      double error;
      TwoSum(q, h[i], &q, &error);
      if (error != 0.0) h[k++] = error;
    }
    h[k++] = q;
    length = k;
  }
  for (int i = length - 1; i >= 0; --i) {
    if (h[i] != 0.0) return h[i] > 0.0 ? 1 : -1;
  }
  return 0;
}

// 1 when c lies left of a → b, −1 right of it, 0 on the line. The products of
// float coordinates are exact in double, so the slow path is exact.
int Orient(const Point& a, const Point& b, const Point& c) {
  double left = (a.x - c.x) * (b.y - c.y);
  double right = (a.y - c.y) * (b.x - c.x);
  double det = left - right;
  double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  const double terms[6] = {a.x * b.y, -a.y * b.x, b.x * c.y, -b.y * c.x, c.x * a.y, -c.y * a.x};
  return SignOfExactSum(terms, 6);
}

int Compare(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool InBox(const Point& a, const Point& b, const Point& p) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

// Closed segments a–b and c–d share at least one point.
bool SegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d) {
  int o1 = Orient(a, b, c), o2 = Orient(a, b, d);
  int o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && InBox(a, b, c)) || (o2 == 0 && InBox(a, b, d)) ||
         (o3 == 0 && InBox(c, d, a)) || (o4 == 0 && InBox(c, d, b));
}

// p inside or on the counterclockwise triangle a, b, c.
bool InTriangle(const Point& a, const Point& b, const Point& c, const Point& p) {
  if (p.x < std::min({a.x, b.x, c.x}) || p.x > std::max({a.x, b.x, c.x}) ||
      p.y < std::min({a.y, b.y, c.y}) || p.y > std::max({a.y, b.y, c.y})) {
    return false;
  }
  return Orient(a, b, p) >= 0 && Orient(b, c, p) >= 0 && Orient(c, a, p) >= 0;
}

// d strictly inside the circumcircle of the counterclockwise triangle a, b, c,
// by a margin above rounding noise: nearly cocircular points are left alone, so
// flips cannot cycle on them.
bool InCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
  double adx = a.x - d.x, ady = a.y - d.y;
  double bdx = b.x - d.x, bdy = b.y - d.y;
  double cdx = c.x - d.x, cdy = c.y - d.y;
  double alift = adx * adx + ady * ady;
  double blift = bdx * bdx + bdy * bdy;
  double clift = cdx * cdx + cdy * cdy;
  double bc = bdx * cdy - cdx * bdy;
  double ca = cdx * ady - adx * cdy;
  double ab = adx * bdy - bdx * ady;
  double det = alift * bc + blift * ca + clift * ab;
  double permanent = alift * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                     blift * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                     clift * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
  return det > 1e-12 * permanent;
}

// ---- outline checks ----

bool HasRepeatedPoint(const std::vector<Point>& p) {
  std::vector<int32_t> order(p.size());
  for (size_t i = 0; i < p.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return p[a].x < p[b].x || (p[a].x == p[b].x && p[a].y < p[b].y);
  });
  for (size_t i = 1; i < order.size(); ++i) {
    if (p[order[i]].x == p[order[i - 1]].x && p[order[i]].y == p[order[i - 1]].y) return true;
  }
  return false;
}

// Two consecutive edges that run back over each other.
bool FoldsBack(const std::vector<Point>& p) {
  const size_t n = p.size();
  for (size_t i = 0; i < n; ++i) {
    const Point& prev = p[(i + n - 1) % n];
    const Point& cur = p[i];
    const Point& next = p[(i + 1) % n];
    if (Orient(prev, cur, next) != 0) continue;
    if (Compare(prev.x, cur.x) == Compare(next.x, cur.x) &&
        Compare(prev.y, cur.y) == Compare(next.y, cur.y)) {
      return true;
    }
  }
  return false;
}

// Any two edges that are not neighbours along the outline meet. Edges are
// swept in order of their left end, so only edges whose x ranges overlap are
// compared.
bool EdgesMeet(const std::vector<Point>& p) {
  const int32_t n = static_cast<int32_t>(p.size());
  struct Edge {
    double min_x, max_x, min_y, max_y;
    int32_t index;
  };
  std::vector<Edge> edges(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % n];
    edges[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.min_x < b.min_x; });
  for (int32_t i = 0; i < n; ++i) {
    const Edge& e = edges[i];
    for (int32_t j = i + 1; j < n && edges[j].min_x <= e.max_x; ++j) {
      const Edge& f = edges[j];
      if (f.min_y > e.max_y || f.max_y < e.min_y) continue;
      int32_t gap = std::abs(e.index - f.index);
      if (gap == 1 || gap == n - 1) continue;
      if (SegmentsMeet(p[e.index], p[(e.index + 1) % n], p[f.index], p[(f.index + 1) % n])) {
        return true;
      }
    }
  }
  return false;
}

// +1 counterclockwise, −1 clockwise, 0 degenerate; read at the lowest-left
// vertex, which is convex in any simple outline.
int Winding(const std::vector<Point>& p) {
  const size_t n = p.size();
  size_t m = 0;
  for (size_t i = 1; i < n; ++i) {
    if (p[i].x < p[m].x || (p[i].x == p[m].x && p[i].y < p[m].y)) m = i;
  }
  return Orient(p[(m + n - 1) % n], p[m], p[(m + 1) % n]);
}

// ---- ear clipping ----

using TriangleIndices = std::array<int32_t, 3>;

// The corners that may block an ear (those that are not strictly convex),
// bucketed in a uniform grid over the outline's bounds so an ear test looks only
// at corners near its triangle. Corners never turn from convex to blocking, so
// the grid is built once and stale entries are skipped.
class BlockerGrid {
 public:
  BlockerGrid(const std::vector<Point>& q, const std::vector<uint8_t>& convex) {
    std::vector<int32_t> blockers;
    for (int32_t k = 0; k < static_cast<int32_t>(q.size()); ++k) {
      if (!convex[k]) blockers.push_back(k);
    }
    min_x_ = max_x_ = q[0].x;
    min_y_ = max_y_ = q[0].y;
    for (const Point& p : q) {
      min_x_ = std::min(min_x_, p.x);
      max_x_ = std::max(max_x_, p.x);
      min_y_ = std::min(min_y_, p.y);
      max_y_ = std::max(max_y_, p.y);
    }
    side_ = std::max<int32_t>(1, static_cast<int32_t>(std::sqrt(double(blockers.size()))));
    cell_w_ = (max_x_ - min_x_) / side_;
    cell_h_ = (max_y_ - min_y_) / side_;
    starts_.assign(static_cast<size_t>(side_) * side_ + 1, 0);
    for (int32_t k : blockers) ++starts_[Cell(q[k]) + 1];
    for (size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
    items_.resize(blockers.size());
    std::vector<int32_t> fill(starts_.begin(), starts_.end() - 1);
    for (int32_t k : blockers) items_[fill[Cell(q[k])]++] = k;
  }

  // Calls visit(k) for the blockers in the cells the box touches until it
  // returns true; true when it did.
  template <typename Visit>
  bool Any(double x0, double y0, double x1, double y1, Visit visit) const {
    int32_t cx0 = Column(x0), cx1 = Column(x1), cy0 = Row(y0), cy1 = Row(y1);
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
      for (int32_t cx = cx0; cx <= cx1; ++cx) {
        size_t cell = static_cast<size_t>(cy) * side_ + cx;
        for (int32_t i = starts_[cell]; i < starts_[cell + 1]; ++i) {
          if (visit(items_[i])) return true;
        }
      }
    }
    return false;
  }

 private:
  static int32_t Index(double v, double lo, double size, int32_t side) {
    if (!(size > 0.0)) return 0;
    double i = (v - lo) / size;
    if (!(i >= 0.0)) return 0;
    return i >= side - 1 ? side - 1 : static_cast<int32_t>(i);
  }
  int32_t Column(double x) const { return Index(x, min_x_, cell_w_, side_); }
  int32_t Row(double y) const { return Index(y, min_y_, cell_h_, side_); }
  size_t Cell(const Point& p) const { return static_cast<size_t>(Row(p.y)) * side_ + Column(p.x); }

  double min_x_, max_x_, min_y_, max_y_, cell_w_, cell_h_;
  int32_t side_;
  std::vector<int32_t> starts_;
  std::vector<int32_t> items_;
};

class EarClipper {
 public:
  explicit EarClipper(const std::vector<Point>& q) : q_(q) {
    const int32_t n = static_cast<int32_t>(q.size());
    prev_.resize(q.size());
    next_.resize(q.size());
    convex_.assign(q.size(), 0);
    removed_.assign(q.size(), 0);
    for (int32_t k = 0; k < n; ++k) {
      prev_[k] = (k + n - 1) % n;
      next_[k] = (k + 1) % n;
    }
    for (int32_t k = 0; k < n; ++k) UpdateConvex(k);
  }

  // After each cut the search goes on alternately on the far and the near
  // side of it, so the triangles form a strip rather than a fan around one
  // corner; strips need far fewer flips to become Delaunay.
  bool Run(std::vector<TriangleIndices>* out) {
    BlockerGrid grid(q_, convex_);
    int32_t remaining = static_cast<int32_t>(q_.size());
    int32_t k = 0;
    int32_t misses = 0;
    bool forward = true;
    while (remaining > 3) {
      if (IsEar(grid, k)) {
        out->push_back({prev_[k], k, next_[k]});
        int32_t before = prev_[k], after = next_[k];
        Remove(k);
        --remaining;
        misses = 0;
        k = forward ? after : before;
        forward = !forward;
      } else {
        k = next_[k];
        if (++misses > remaining) return false;  // no ear left: not a simple outline
      }
    }
    if (Orient(q_[prev_[k]], q_[k], q_[next_[k]]) <= 0) return false;
    out->push_back({prev_[k], k, next_[k]});
    return true;
  }

 private:
  void UpdateConvex(int32_t k) { convex_[k] = Orient(q_[prev_[k]], q_[k], q_[next_[k]]) > 0; }

  void Remove(int32_t k) {
    int32_t p = prev_[k], n = next_[k];
    next_[p] = n;
    prev_[n] = p;
    removed_[k] = 1;
    UpdateConvex(p);
    UpdateConvex(n);
  }

  // A convex corner whose triangle holds no remaining corner that is not
  // convex (inside or on its sides).
  bool IsEar(const BlockerGrid& grid, int32_t k) const {
    if (!convex_[k]) return false;
    int32_t p = prev_[k], n = next_[k];
    const Point& a = q_[p];
    const Point& b = q_[k];
    const Point& c = q_[n];
    bool blocked = grid.Any(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                            std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), [&](int32_t r) {
                              if (removed_[r] || convex_[r] || r == p || r == n) return false;
                              return InTriangle(a, b, c, q_[r]);
                            });
    return !blocked;
  }

  const std::vector<Point>& q_;
  std::vector<int32_t> prev_, next_;
  std::vector<uint8_t> convex_, removed_;
};

// ---- Lawson flips ----

class DelaunayFlipper {
 public:
  DelaunayFlipper(const std::vector<Point>& q, std::vector<TriangleIndices>* tris) : q_(q), tris_(*tris) {
    const uint64_t n = q.size();
    neighbours_.assign(tris_.size(), {-1, -1, -1});
    std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> edges;
    edges.reserve(tris_.size() * 3);
    for (int32_t t = 0; t < static_cast<int32_t>(tris_.size()); ++t) {
      for (int32_t i = 0; i < 3; ++i) {
        uint64_t u = static_cast<uint64_t>(tris_[t][i]);
        uint64_t v = static_cast<uint64_t>(tris_[t][(i + 1) % 3]);
        auto twin = edges.find(v * n + u);
        if (twin != edges.end()) {
          neighbours_[t][i] = twin->second.first;
          neighbours_[twin->second.first][twin->second.second] = t;
          stack_.push_back({t, i});
        } else {
          edges.emplace(u * n + v, std::make_pair(t, i));
        }
      }
    }
  }

  // Outline edges have no neighbour, so they are never flipped. The flip bound
  // only guards against rounding; real outlines settle far below it.
  void Run() {
    int64_t budget = int64_t{256} * static_cast<int64_t>(q_.size()) + 4096;
    while (!stack_.empty() && budget > 0) {
      auto [t, i] = stack_.back();
      stack_.pop_back();
      if (Flip(t, i)) --budget;
    }
  }

 private:
  int32_t EdgeIndex(int32_t t, int32_t from, int32_t to) const {
    for (int32_t i = 0; i < 3; ++i) {
      if (tris_[t][i] == from && tris_[t][(i + 1) % 3] == to) return i;
    }
    return -1;
  }

  void Relink(int32_t t, int32_t from, int32_t to, int32_t neighbour) {
    if (t < 0) return;
    int32_t i = EdgeIndex(t, from, to);
    if (i >= 0) neighbours_[t][i] = neighbour;
  }

  // Triangle t = (a, b, c) and its neighbour u = (b, a, d) across a → b become
  // (c, a, d) and (d, b, c) when d lies inside the circle through a, b, c.
  bool Flip(int32_t t, int32_t i) {
    int32_t u = neighbours_[t][i];
    if (u < 0) return false;
    int32_t a = tris_[t][i], b = tris_[t][(i + 1) % 3], c = tris_[t][(i + 2) % 3];
    int32_t j = EdgeIndex(u, b, a);
    if (j < 0) return false;
    int32_t d = tris_[u][(j + 2) % 3];
    if (!InCircle(q_[a], q_[b], q_[c], q_[d])) return false;
    if (Orient(q_[a], q_[d], q_[c]) <= 0 || Orient(q_[d], q_[b], q_[c]) <= 0) return false;
    int32_t n_bc = neighbours_[t][(i + 1) % 3];
    int32_t n_ca = neighbours_[t][(i + 2) % 3];
    int32_t n_ad = neighbours_[u][(j + 1) % 3];
    int32_t n_db = neighbours_[u][(j + 2) % 3];
    tris_[t] = {c, a, d};
    neighbours_[t] = {n_ca, n_ad, u};
    tris_[u] = {d, b, c};
    neighbours_[u] = {n_db, n_bc, t};
    Relink(n_ad, d, a, t);
    Relink(n_bc, c, b, u);
    stack_.push_back({t, 0});
    stack_.push_back({t, 1});
    stack_.push_back({u, 0});
    stack_.push_back({u, 1});
    return true;
  }

  const std::vector<Point>& q_;
  std::vector<TriangleIndices>& tris_;
  std::vector<std::array<int32_t, 3>> neighbours_;
  std::vector<std::pair<int32_t, int32_t>> stack_;
};

bool ReadOutline(const Vec2* points, int32_t count, std::vector<Point>* out) {
  out->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    (*out)[i] = {points[i].x, points[i].y};
  }
  return true;
}

}  // namespace

Vec2* TriangulatePolygon(const Vec2* points, int32_t count, int32_t* triangle_count) {
  if (triangle_count != nullptr) *triangle_count = 0;
  if (points == nullptr || count < 3 || count > kTriangulateMaxPoints) return nullptr;
  std::vector<Point> outline;
  if (!ReadOutline(points, count, &outline)) return nullptr;
  if (HasRepeatedPoint(outline) || FoldsBack(outline) || EdgesMeet(outline)) return nullptr;
  int winding = Winding(outline);
  if (winding == 0) return nullptr;

  // Work counterclockwise; order maps working positions back to the input.
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::vector<Point> ccw(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    order[k] = winding > 0 ? k : count - 1 - k;
    ccw[k] = outline[order[k]];
  }
  std::vector<TriangleIndices> tris;
  tris.reserve(static_cast<size_t>(count) - 2);
  if (!EarClipper(ccw).Run(&tris)) return nullptr;
  DelaunayFlipper(ccw, &tris).Run();

  size_t corners = tris.size() * 3;
  auto* out = static_cast<Vec2*>(MemAlloc(corners * sizeof(Vec2)));
  if (out == nullptr) return nullptr;
  std::memset(static_cast<void*>(out), 0, corners * sizeof(Vec2));
  for (size_t t = 0; t < tris.size(); ++t) {
    for (int i = 0; i < 3; ++i) out[t * 3 + i] = points[order[tris[t][i]]];
  }
  if (triangle_count != nullptr) *triangle_count = static_cast<int32_t>(tris.size());
  return out;
}
