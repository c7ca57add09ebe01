// Shape descriptions that a physics body builds its fixtures from. They are
// plain geometry in physics units; the body turns them into Box2D shapes.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

enum Phy2DShapeKind : int32_t {
  PHY2D_SHAPE_NONE = 0,
  PHY2D_SHAPE_CIRCLE = 1,
  PHY2D_SHAPE_POLYGON = 2,
  PHY2D_SHAPE_EDGE = 3,
  PHY2D_SHAPE_RECT = 5,
};

class Phy2DShape {
 public:
  explicit Phy2DShape(int32_t kind) : kind_(kind) {}
  virtual ~Phy2DShape() = default;
  Phy2DShape(const Phy2DShape&) = delete;
  Phy2DShape& operator=(const Phy2DShape&) = delete;

  int32_t Kind() const { return kind_; }
  // When first, min and max become the shape's bounds; otherwise they widen
  // to take the shape in.
  virtual void GetBounds(Vec2* min, Vec2* max, bool first) const = 0;
  // Multiplies every coordinate and length by factor.
  virtual void Scale(float factor) = 0;

 private:
  int32_t kind_;
};

class Phy2DShapeCircle : public Phy2DShape {
 public:
  Phy2DShapeCircle() : Phy2DShape(PHY2D_SHAPE_CIRCLE) {}
  void Set(float x, float y, float r);
  void GetBounds(Vec2* min, Vec2* max, bool first) const override;
  void Scale(float factor) override;

  float Radius() const { return radius_; }
  float X() const { return x_; }
  float Y() const { return y_; }

 private:
  float radius_ = 0, x_ = 0, y_ = 0;
};

// Shared by the three kinds made of points.
class Phy2DShapePoints : public Phy2DShape {
 public:
  using Phy2DShape::Phy2DShape;
  void GetBounds(Vec2* min, Vec2* max, bool first) const override;
  void Scale(float factor) override;

  const Vec2* Points() const { return points_.data(); }
  int32_t Count() const { return static_cast<int32_t>(points_.size()); }

 protected:
  void SetPoints(const Vec2* points, int n);
  std::vector<Vec2> points_;
};

class Phy2DShapePolygon : public Phy2DShapePoints {
 public:
  Phy2DShapePolygon() : Phy2DShapePoints(PHY2D_SHAPE_POLYGON) {}
  void Set(const Vec2* points, int n) { SetPoints(points, n); }
};

// An open chain: one edge between each pair of neighbouring points.
class Phy2DShapeEdge : public Phy2DShapePoints {
 public:
  Phy2DShapeEdge() : Phy2DShapePoints(PHY2D_SHAPE_EDGE) {}
  void Set(const Vec2* points, int n) { SetPoints(points, n); }
};

class Phy2DShapeRect : public Phy2DShapePoints {
 public:
  Phy2DShapeRect() : Phy2DShapePoints(PHY2D_SHAPE_RECT) {}
  // Four corners, from (cx − w/2, cy − h/2) round through (cx + w/2, cy + h/2).
  void Set(float cx, float cy, float w, float h);
  void Scale(float factor) override;

  float CenterX() const { return cx_; }
  float CenterY() const { return cy_; }

 private:
  float cx_ = 0, cy_ = 0;
};
