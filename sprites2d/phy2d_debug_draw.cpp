#include "sprites2d/phy2d_debug_draw.h"

#include <cmath>

namespace {
// Whatever colour the library asks for.
constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};
constexpr float kCircleStep = 0.31415927f;
}  // namespace

void Phy2DDebugDraw::UpdateOffset() {
  const float k = render_scale_ * physics_scale_;
  // A zero scale would divide by zero; the offset then stays.
  if (k == 0.0f || !std::isfinite(k)) return;
  offset_.Set(camera_.x / k, camera_.y / k);
}

void Phy2DDebugDraw::SetCamera(float x, float y) {
  camera_.Set(x, y);
  UpdateOffset();
}

void Phy2DDebugDraw::SetRenderScale(float rs) {
  render_scale_ = rs;
  UpdateOffset();
}

void Phy2DDebugDraw::SetPhysicsScale(float ps) {
  physics_scale_ = ps;
  UpdateOffset();
}

b2Vec2 Phy2DDebugDraw::ToScreen(const b2Vec2& p) const {
  const float k = physics_scale_ * render_scale_;
  return b2Vec2((p.x + offset_.x) * k, (p.y + offset_.y) * k);
}

void Phy2DDebugDraw::Line(const b2Vec2& a, const b2Vec2& b) const {
  if (callback_ == nullptr) return;
  const b2Vec2 sa = ToScreen(a), sb = ToScreen(b);
  callback_(sa.x, sa.y, sb.x, sb.y, kRed);
}

void Phy2DDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color&) {
  if (vertices == nullptr || count <= 0) return;
  for (int32 i = 0; i + 1 < count; ++i) Line(vertices[i], vertices[i + 1]);
  Line(vertices[count - 1], vertices[0]);
}

void Phy2DDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) {
  DrawPolygon(vertices, count, color);
}

void Phy2DDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color&) {
  float angle = 0.0f;
  b2Vec2 from = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
  for (int i = 0; i < kCircleSegments; ++i) {
    angle += kCircleStep;
    const b2Vec2 to = center + radius * b2Vec2(std::cos(angle), std::sin(angle));
    Line(from, to);
    from = to;
  }
}

void Phy2DDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color) {
  DrawCircle(center, radius, color);
}

void Phy2DDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color&) { Line(p1, p2); }

void Phy2DDebugDraw::DrawTransform(const b2Transform&) {}

void Phy2DDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color&) {
  if (!std::isfinite(size)) return;
  const float h = std::trunc(size);
  const b2Vec2 a(p.x - h, p.y - h), b(p.x + h, p.y - h), c(p.x + h, p.y + h), d(p.x - h, p.y + h);
  Line(a, b);
  Line(b, c);
  Line(c, d);
  Line(d, a);
}

void Phy2DDebugDraw::DrawLine(float x1, float y1, float x2, float y2) { Line(b2Vec2(x1, y1), b2Vec2(x2, y2)); }

void Phy2DDebugDraw::DrawAABB(const b2AABB& box) {
  const b2Vec2& lo = box.lowerBound;
  const b2Vec2& hi = box.upperBound;
  const b2Vec2 a(lo.x, lo.y), b(hi.x, lo.y), c(hi.x, hi.y), d(lo.x, hi.y);
  Line(a, b);
  Line(b, c);
  Line(c, d);
  Line(d, a);
}

void Phy2DDebugDraw::DrawString(int, int, const char*) {}
