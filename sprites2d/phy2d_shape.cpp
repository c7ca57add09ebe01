#include "sprites2d/phy2d_shape.h"

#include <algorithm>

namespace {
void Widen(Vec2* min, Vec2* max, float x0, float y0, float x1, float y1, bool first) {
  if (first) {
    min->Set(x0, y0);
    max->Set(x1, y1);
    return;
  }
  min->Set(std::min(min->x, x0), std::min(min->y, y0));
  max->Set(std::max(max->x, x1), std::max(max->y, y1));
}
}  // namespace

void Phy2DShapeCircle::Set(float x, float y, float r) {
  x_ = x;
  y_ = y;
  radius_ = r;
}

void Phy2DShapeCircle::GetBounds(Vec2* min, Vec2* max, bool first) const {
  Widen(min, max, x_ - radius_, y_ - radius_, x_ + radius_, y_ + radius_, first);
}

void Phy2DShapeCircle::Scale(float factor) {
  radius_ *= factor;
  x_ *= factor;
  y_ *= factor;
}

void Phy2DShapePoints::SetPoints(const Vec2* points, int n) {
  if (points == nullptr || n <= 0) {
    points_.clear();
    return;
  }
  points_.assign(points, points + n);
}

void Phy2DShapePoints::GetBounds(Vec2* min, Vec2* max, bool first) const {
  // A shape without points has the origin as bounds and widens nothing.
  if (points_.empty()) {
    if (first) {
      min->Set(0, 0);
      max->Set(0, 0);
    }
    return;
  }
  float x0 = points_[0].x, y0 = points_[0].y, x1 = x0, y1 = y0;
  for (const Vec2& p : points_) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  Widen(min, max, x0, y0, x1, y1, first);
}

void Phy2DShapePoints::Scale(float factor) {
  for (Vec2& p : points_) {
    p.x *= factor;
    p.y *= factor;
  }
}

void Phy2DShapeRect::Set(float cx, float cy, float w, float h) {
  cx_ = cx;
  cy_ = cy;
  points_ = {Vec2(cx - w / 2, cy - h / 2), Vec2(cx + w / 2, cy - h / 2), Vec2(cx + w / 2, cy + h / 2),
             Vec2(cx - w / 2, cy + h / 2)};
}

void Phy2DShapeRect::Scale(float factor) {
  cx_ *= factor;
  cy_ *= factor;
  Phy2DShapePoints::Scale(factor);
}
