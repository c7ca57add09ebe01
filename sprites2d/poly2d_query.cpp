// Questions asked of an outline (inside, nearest point, line crossing,
// nearest points of two outlines), the cursor that walks it by distance
// across its pieces, and drawing it as polylines or as triangle edges.
#include <algorithm>
#include <cmath>

#include "foundation/core/memory.h"
#include "foundation/maths/geometry.h"
#include "foundation/maths/polygon_triangulation.h"
#include "foundation/maths/shapes_2d.h"
#include "render/render.h"
#include "sprites2d/poly2d.h"

namespace {

float DistSq(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

Vec2 Unit(const Vec2& from, const Vec2& to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  return len > 0.0f ? Vec2(dx / len, dy / len) : Vec2();
}

// The perpendicular (−y, x) of the unit vector from Q to P.
Vec2 Normal(const Vec2& p, const Vec2& q) {
  const Vec2 u = Unit(q, p);
  return Vec2(-u.y, u.x);
}

}  // namespace

bool PointInPolygon(const Vec2& p, const std::vector<Vec2>& ring) {
  if (ring.size() < 2) return false;
  bool inside = false;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const Vec2& a = ring[i];
    const Vec2& b = ring[i + 1];
    const bool spans = (p.y >= a.y && p.y < b.y) || (p.y >= b.y && p.y < a.y);
    if (spans && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
  }
  return inside;
}

bool Poly2D::IsPointInside(const Vec2& p) const {
  std::vector<Vec2> ring = Sample(kPoly2DDefaultStep);
  if (ring.empty()) return false;
  ring.push_back(ring.front());
  return PointInPolygon(p, ring);
}

bool Poly2D::IntersectLine(const Vec2& a, const Vec2& b, Vec2* out) const {
  if (points_.empty()) {
    for (const auto& c : children_)
      if (c->IntersectLine(a, b, out)) return true;
    return false;
  }
  bool found = false;
  float best = 0;
  for (size_t j = 0; j + 1 < points_.size(); ++j) {
    Vec2 hit;
    if (IntersectSegments2D(a, b, World(j), World(j + 1), &hit) != 1) continue;
    const float d = DistSq(a, hit);
    if (!found || d < best) {
      found = true;
      best = d;
      *out = hit;
    }
  }
  return found;
}

bool Poly2D::FindNearestPoint(const Vec2& p, Vec2* out, Vec2* normal) const {
  if (points_.empty()) {
    bool found = false;
    float best = 0;
    for (const auto& c : children_) {
      Vec2 q, n;
      if (!c->FindNearestPoint(p, &q, normal ? &n : nullptr)) continue;
      const float d = DistSq(p, q);
      if (!found || d < best) {
        found = true;
        best = d;
        *out = q;
        if (normal) *normal = n;
      }
    }
    return found;
  }
  if (points_.size() == 1) {
    *out = World(0);
    if (normal) *normal = Vec2(888.0f, 888.0f);
    return true;
  }
  float best = 0;
  for (size_t j = 0; j + 1 < points_.size(); ++j) {
    const Vec2 a = World(j), b = World(j + 1);
    Vec2 q;
    ClosestPointOnSegment2D(a, b, p, &q);
    const float d = DistSq(p, q);
    if (j == 0 || d < best) {
      best = d;
      *out = q;
      if (normal) *normal = Normal(a, b);
    }
  }
  return true;
}

void Poly2D::FindNearestPolyPoints(const Poly2D* other, Vec2* a, Vec2* b, float step) const {
  if (other == this) {
    Vec2 first;
    if (FirstWorldPoint(&first)) *a = *b = first;
    return;
  }
  const std::vector<Vec2> mine = Sample(step), theirs = other->Sample(step);
  if (mine.empty() || theirs.empty()) return;
  float best = 0;
  bool found = false;
  for (const Vec2& p : mine)
    for (const Vec2& q : theirs) {
      const float d = DistSq(p, q);
      if (!found || d < best) {
        found = true;
        best = d;
        *a = p;
        *b = q;
      }
    }
}

// ---- Stepping ----

namespace {

size_t SegmentCount(const Poly2D* o) { return o->GetNumPoints() > 1 ? o->GetNumPoints() - 1 : 1; }

// Segment j's ends in world coordinates; a one-point outline is one segment of length 0.
void Segment(const Poly2D* o, int32_t j, Vec2* p, Vec2* q) {
  const uint32_t n = o->GetNumPoints();
  const uint32_t i = std::min<uint32_t>(static_cast<uint32_t>(std::max(j, 0)), n > 0 ? n - 1 : 0);
  *p = o->GetPoint(i);
  *q = n > i + 1 ? o->GetPoint(i + 1) : *p;
}

float SegmentLength(const Poly2D* o, int32_t j) {
  Vec2 p, q;
  Segment(o, j, &p, &q);
  return std::sqrt(DistSq(p, q));
}

void PlaceCursor(Poly2DStep* cursor, const Poly2D* o) {
  Vec2 p, q;
  Segment(o, cursor->segment, &p, &q);
  const Vec2 u = Unit(p, q);
  cursor->point = Vec2(p.x + u.x * cursor->distance, p.y + u.y * cursor->distance);
  cursor->normal = Normal(p, q);
}

}  // namespace

Poly2DStep* Poly2D::StartStep() {
  if (!points_.empty()) {
    auto* cursor = new Poly2DStep();
    cursor->SetOutlines(this, nullptr);
    cursor->point = World(0);
    return cursor;
  }
  for (auto& c : children_)
    if (Poly2DStep* cursor = c->StartStep()) {
      cursor->SetOutlines(c.get(), this);
      return cursor;
    }
  return nullptr;
}

Poly2DStep* Poly2D::StartStepAt(const Vec2& p) {
  if (points_.empty()) {
    for (auto& c : children_)
      if (Poly2DStep* cursor = c->StartStepAt(p)) {
        cursor->SetOutlines(c.get(), this);
        return cursor;
      }
    return nullptr;
  }
  int32_t best_segment = -1;
  float best = 0, best_t = 0;
  for (size_t j = 0; j + 1 < points_.size(); ++j) {
    Vec2 q;
    float t = 0;
    if (!ClosestPointOnSegment2D(World(j), World(j + 1), p, &q, &t)) continue;
    const float d = DistSq(p, q);
    if (best_segment < 0 || d < best) {
      best_segment = static_cast<int32_t>(j);
      best = d;
      best_t = t;
    }
  }
  if (best_segment < 0) return nullptr;
  auto* cursor = new Poly2DStep();
  cursor->SetOutlines(this, nullptr);
  cursor->segment = best_segment;
  cursor->distance = best_t;
  PlaceCursor(cursor, this);
  return cursor;
}

int32_t Poly2D::NextStep(Poly2DStep* cursor, float d, bool loop) {
  Poly2D* o = cursor ? cursor->Current() : nullptr;
  if (!o) return POLY2D_STEP_END;
  Poly2D* parent = cursor->Parent();
  // The pieces walked: the parent's children, or the outline alone.
  auto sibling = [&](int32_t index) -> Poly2D* {
    if (!parent || index < 0 || static_cast<size_t>(index) >= parent->children_.size()) return nullptr;
    return parent->children_[static_cast<size_t>(index)].get();
  };
  const int32_t pieces = parent ? static_cast<int32_t>(parent->children_.size()) : 1;
  int32_t status = POLY2D_STEP_ON_SEGMENT;
  float s = cursor->distance + d;
  float length = SegmentLength(o, cursor->segment);
  if (s < 0) {
    if (cursor->segment > 0) {
      --cursor->segment;
      status = POLY2D_STEP_NEXT_SEGMENT;
    } else {
      if (parent) {
        Poly2D* previous = sibling(o->index_ - 1);
        o = previous ? previous : sibling(pieces - 1);
        if (!o) o = cursor->Current();
      }
      cursor->segment = static_cast<int32_t>(SegmentCount(o)) - 1;
      status = POLY2D_STEP_WRAPPED_BACK;
    }
    s = SegmentLength(o, cursor->segment);
  } else if (s > length) {
    const int32_t last = static_cast<int32_t>(SegmentCount(o)) - 1;
    while (s > length && cursor->segment < last) {
      s -= length;
      ++cursor->segment;
      length = SegmentLength(o, cursor->segment);
    }
    status = POLY2D_STEP_NEXT_SEGMENT;
    if (s > length) {
      Poly2D* next = parent ? sibling(o->index_ + 1) : nullptr;
      if (next) {
        o = next;
        cursor->segment = 0;
        s = 0;
      } else {
        status = POLY2D_STEP_END;
        if (loop) {
          if (parent && sibling(0)) o = sibling(0);
          cursor->segment = 0;
          s = 0;
        } else {
          s = length;  // stands at the last point
        }
      }
    }
  }
  cursor->SetOutlines(o, parent);
  cursor->distance = s;
  PlaceCursor(cursor, o);
  return status;
}

std::vector<Vec2> Poly2D::Sample(float step) const {
  std::vector<Vec2> out;
  if (!(step > 0.0f)) step = kPoly2DDefaultStep;
  // Sampling starts a cursor without changing the outline.
  std::unique_ptr<Poly2DStep> cursor(const_cast<Poly2D*>(this)->StartStep());
  if (!cursor) return out;
  out.push_back(cursor->point);
  while (out.size() < kPoly2DMaxSamples) {
    if (NextStep(cursor.get(), step, false) == POLY2D_STEP_END) break;
    out.push_back(cursor->point);
  }
  return out;
}

// ---- Drawing ----

void Poly2D::Draw(Render* render, float x, float y, float sx, float sy, uint32_t colour) const {
  if (!render) return;
  if (!points_.empty())
    render->Draw().PolylineCopy(&points_[0].x, static_cast<uint32_t>(points_.size()), x + position_.x * sx,
                                y + position_.y * sy, sx, sy, colour);
  for (const auto& c : children_) c->Draw(render, x, y, sx, sy, colour);
}

bool Poly2D::Triangulate() {
  triangles_.clear();
  int32_t count = 0;
  Vec2* corners = TriangulatePolygon(points_.data(), static_cast<int32_t>(points_.size()), &count);
  if (!corners) return false;
  triangles_.resize(static_cast<size_t>(count) * 6);
  for (size_t i = 0; i < static_cast<size_t>(count) * 3; ++i) {
    triangles_[i * 2] = corners[i].x;
    triangles_[i * 2 + 1] = corners[i].y;
  }
  MemFree(corners);
  return true;
}

void Poly2D::DrawTriangles(Render* render, float x, float y, float sx, float sy, uint32_t colour) {
  if (!render) return;
  if (triangles_.empty() && !Triangulate()) {
    Clear();
    return;
  }
  auto at = [&](size_t corner, float* px, float* py) {
    *px = (triangles_[corner * 2] + position_.x) * sx + x;
    *py = (triangles_[corner * 2 + 1] + position_.y) * sy + y;
  };
  for (size_t t = 0; t < triangles_.size() / 6; ++t) {
    float v[3][2];
    for (int k = 0; k < 3; ++k) at(t * 3 + size_t(k), &v[k][0], &v[k][1]);
    render->Draw().Line(v[0][0], v[0][1], v[1][0], v[1][1], colour);
    render->Draw().Line(v[1][0], v[1][1], v[2][0], v[2][1], colour);
    render->Draw().Line(v[2][0], v[2][1], v[0][0], v[0][1], colour);
  }
}

bool Poly2D::IsPointInsideTriangles(const Vec2& p) {
  if (triangles_.empty() && !Triangulate()) return false;
  const Vec3 q(p.x, p.y, 1.0f);
  for (size_t t = 0; t + 6 <= triangles_.size(); t += 6) {
    const Vec3 a(triangles_[t] + position_.x, triangles_[t + 1] + position_.y, 1.0f);
    const Vec3 b(triangles_[t + 2] + position_.x, triangles_[t + 3] + position_.y, 1.0f);
    const Vec3 c(triangles_[t + 4] + position_.x, triangles_[t + 5] + position_.y, 1.0f);
    if (IsPointInTriangle(q, a, b, c)) return true;
  }
  return false;
}
