// 2-D outlines built once from a description in one of nine modes (points,
// bulge arcs, arc, circle, ellipse, Bézier, spline, B-spline, line) and then
// queried: point inside, nearest point, line crossing, nearest points of two
// outlines, bounding box, and a cursor that walks the outline by distance.
// Curves are kept as their sampled points; composite outlines hold pieces.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/maths/vector.h"

class QEN_ScriptList;
class Render;
class Poly2D;

// High-word kind bits of outlines and of their step cursors.
constexpr uint64_t kPoly2DTypeMask = (1ull << 5) | (1ull << 14);
constexpr uint64_t kPoly2DStepTypeMask = (1ull << 1) | (1ull << 17);

enum Poly2DMode : int32_t {
  POLY2D_MODE_VERTEX = 0,
  POLY2D_MODE_VERTEX_BULGE,
  POLY2D_MODE_ARC,
  POLY2D_MODE_CIRCLE,
  POLY2D_MODE_ELLIPSE,
  POLY2D_MODE_BEZIER,
  POLY2D_MODE_SPLINE,
  POLY2D_MODE_BSPLINE,
  POLY2D_MODE_LINE,
};

// Statuses of Poly2D::NextStep.
enum Poly2DStepStatus : int32_t {
  POLY2D_STEP_ON_SEGMENT = 0,
  POLY2D_STEP_NEXT_SEGMENT = 1,
  POLY2D_STEP_END = 2,
  POLY2D_STEP_WRAPPED_BACK = 3,
};

// Samples one walk may collect: a tiny step on a long outline stops here.
constexpr size_t kPoly2DMaxSamples = 1 << 16;
// The sampling step used when a step of 0 or less is asked for.
constexpr float kPoly2DDefaultStep = 10.0f;

// A place on an outline. It names its outlines by handle: one whose outline
// is gone no longer moves.
class Poly2DStep {
 public:
  Poly2DStep();
  ~Poly2DStep();
  Poly2DStep(const Poly2DStep&) = delete;
  Poly2DStep& operator=(const Poly2DStep&) = delete;

  EngineHandle Handle() const { return handle_; }
  Poly2D* Current() const;
  Poly2D* Parent() const;
  void SetOutlines(Poly2D* current, Poly2D* parent);

  int32_t segment = 0;
  float distance = 0;
  Vec2 point, normal;

 private:
  EngineHandle handle_ = 0;
  EngineHandle current_ = 0, parent_ = 0;
};

class Poly2D {
 public:
  Poly2D();
  ~Poly2D();
  Poly2D(const Poly2D&) = delete;
  Poly2D& operator=(const Poly2D&) = delete;

  EngineHandle Handle() const { return handle_; }
  // Set on the outlines scripts hold (not their pieces, which their parent owns).
  bool script_owned = false;
  void Clear();
  void Build(const QEN_ScriptList* description, int32_t mode);
  void SetPos(float x, float y);
  const Vec2& Position() const { return position_; }

  uint32_t GetNumPoints() const { return static_cast<uint32_t>(points_.size()); }
  // World point i; (0, 0) past the count.
  Vec2 GetPoint(uint32_t i) const;
  const std::vector<Vec2>& Points() const { return points_; }
  const std::vector<std::unique_ptr<Poly2D>>& Children() const { return children_; }
  int32_t Index() const { return index_; }
  int32_t TriangleCount() const { return static_cast<int32_t>(triangles_.size() / 6); }

  void GetBBox(Vec2* min, Vec2* max) const;
  void GetBounds(Vec2* min, Vec2* max) const;
  bool IsPointInside(const Vec2& p) const;
  bool IntersectLine(const Vec2& a, const Vec2& b, Vec2* out) const;
  bool FindNearestPoint(const Vec2& p, Vec2* out, Vec2* normal) const;
  // Nothing is written when either outline yields no sample.
  void FindNearestPolyPoints(const Poly2D* other, Vec2* a, Vec2* b, float step) const;

  // New cursors (the caller deletes them), or null.
  Poly2DStep* StartStep();
  Poly2DStep* StartStepAt(const Vec2& p);
  static int32_t NextStep(Poly2DStep* cursor, float distance, bool loop);
  // The cursor's points from the start, every step units, until the end.
  std::vector<Vec2> Sample(float step) const;

  // Queues the points as polylines (copied into the queue), then the children.
  void Draw(Render* render, float x, float y, float sx, float sy, uint32_t colour) const;
  // Triangulates on first need; an outline that cannot be triangulated is cleared.
  void DrawTriangles(Render* render, float x, float y, float sx, float sy, uint32_t colour);
  std::unique_ptr<Poly2D> Clone() const;

  void SetPoints(const Vec2* points, uint32_t n);
  void Flatten();
  bool Triangulate();
  bool IsPointInsideTriangles(const Vec2& p);

 private:
  void BuildBulge(const QEN_ScriptList* description);
  void AddChild(std::vector<Vec2> points);
  Vec2 World(size_t i) const { return Vec2(points_[i].x + position_.x, points_[i].y + position_.y); }
  bool FirstWorldPoint(Vec2* out) const;

  EngineHandle handle_ = 0;
  Vec2 position_;
  std::vector<Vec2> points_;
  std::vector<float> triangles_;  // 6 per triangle
  std::vector<std::unique_ptr<Poly2D>> children_;
  int32_t index_ = 0;
};

// Even-odd test of p against a closed ring of points.
bool PointInPolygon(const Vec2& p, const std::vector<Vec2>& points);
