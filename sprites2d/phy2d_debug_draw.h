// The sink Box2D draws a world through for debugging: every primitive becomes
// red line segments in engine screen coordinates, handed to one line
// callback that the sprite side chooses.
#pragma once
#include <box2d/b2_collision.h>
#include <box2d/b2_draw.h>

// (x1, y1, x2, y2) in screen units and the colour as three floats r, g, b.
using Phy2DLineCallback = void (*)(float x1, float y1, float x2, float y2, const float* rgb);

class Phy2DDebugDraw : public b2Draw {
 public:
  static constexpr int kCircleSegments = 20;

  Phy2DDebugDraw() { m_drawFlags = 0; }
  void SetLineCallback(Phy2DLineCallback callback) { callback_ = callback; }

  // The camera stays in engine units when either scale changes.
  void SetCamera(float x, float y);
  void SetRenderScale(float rs);
  void SetPhysicsScale(float ps);

  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override;
  void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
  void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
  // Draws nothing: the centre-of-mass flag shows nothing.
  void DrawTransform(const b2Transform& xf) override;
  // The four edges of the square of half size trunc(size) around p.
  void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

  // Physics units.
  void DrawLine(float x1, float y1, float x2, float y2);
  void DrawAABB(const b2AABB& box);
  void DrawString(int x, int y, const char* text);

  // Where a physics point lands on screen.
  b2Vec2 ToScreen(const b2Vec2& p) const;
  Phy2DLineCallback LineCallback() const { return callback_; }
  float PhysicsScale() const { return physics_scale_; }
  float RenderScale() const { return render_scale_; }
  b2Vec2 Camera() const { return camera_; }
  b2Vec2 Offset() const { return offset_; }

 private:
  void Line(const b2Vec2& a, const b2Vec2& b) const;
  void UpdateOffset();

  Phy2DLineCallback callback_ = nullptr;
  float physics_scale_ = 1.0f;
  float render_scale_ = 1.0f;
  b2Vec2 offset_{0.0f, 0.0f};
  b2Vec2 camera_{0.0f, 0.0f};
};
