// The drawing API: each call fills one record (or a few) in the operation
// queue of its renderer and returns; nothing reaches the device before the
// flush.
#pragma once
#include <cstdint>

#include "render/render_op.h"
#include "render/render_resources.h"

class Render;
class DrawableMesh;
class DrawableActor;
class DrawableWater;
class QEN_String;
struct Matrix;

class RenderDraw {
 public:
  explicit RenderDraw(Render& render) : render_(render) {}
  RenderDraw(const RenderDraw&) = delete;
  RenderDraw& operator=(const RenderDraw&) = delete;

  void Line(float x0, float y0, float x1, float y1, uint32_t color);
  void LineZ(const float p0[3], float rhw0, const float p1[3], float rhw1, uint32_t color);
  void VLine(float x, float y, float height, uint32_t color);
  void HLine(float x, float y, float width, uint32_t color);
  void Rect(float x, float y, float width, float height, uint32_t color, float angle, float pivotX, float pivotY);
  void RectOutline(float x, float y, float width, float height, uint32_t color);
  void QuadOutline(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, uint32_t color);
  void Box(float x, float y, float width, float height, uint32_t color, float z, float rhw, int kind);
  void GradientBox(float x, float y, float width, float height, uint32_t color1, uint32_t color2, float z, float rhw);
  void GradientBoxV(float x, float y, float width, float height, uint32_t color1, uint32_t color2, float z, float rhw);
  void Tex(QEN_Texture* texture, float x, float y, float angle, float width, float height, uint32_t color, float z,
           float rhw, float u, float v, float du, float dv, uint32_t flags, float pivotX, float pivotY);
  void MultiTex(QEN_Texture* texture0, QEN_Texture* texture1, QEN_Texture* texture2, float x, float y, float angle,
                float width, float height, uint32_t color, float z, float rhw, float u, float v, float du, float dv,
                uint32_t flags, float pivotX, float pivotY);
  void TexQuad(QEN_Texture* texture, const float* c0, const float* c1, const float* c2, const float* c3,
               uint32_t color0, uint32_t color1, uint32_t color2, uint32_t color3, float u, float v, float du, float dv,
               uint32_t flags);
  // The array must come from MemAlloc; the record owns it from here on.
  void Triangles2D(QEN_Texture* texture, RenderTriangleVertex2D* vertices, uint32_t triangleCount, uint32_t user);
  // The points stay the caller's and must live until the flush.
  void Polyline(const float* points, uint32_t count, float originX, float originY, float scaleX, float scaleY,
                uint32_t color);
  // The same with a copy of the points, so the caller may change or free
  // them before the flush.
  void PolylineCopy(const float* points, uint32_t count, float originX, float originY, float scaleX, float scaleY,
                    uint32_t color);
  void PolylineBuffer(QEN_VertexBuffer* buffer, uint32_t count, float originX, float originY, float scaleX,
                      float scaleY, uint32_t color);
  void TexListBegin(QEN_Texture* texture, float z, float rhw, uint32_t flags);
  void TexListAdd(float x, float y, float angle, float width, float height, float u, float v, float du, float dv,
                  uint32_t color, float pivotX, float pivotY);
  void TexListEnd();
  void FontText(QEN_RenderFont* font, float x, float y, float width, float height, const QEN_String& text,
                uint32_t color, uint32_t format);
  void SceneObj2D(DrawableMesh* mesh, float x, float y, float width, float height, bool animate, float animationValue,
                  float look, float rotationX, float rotationY, float rotationZ, uint32_t unused, uint32_t color,
                  float distance, float heightOffset);
  void SetClipping(float x, float y, float width, float height);
  void SetTexFilter(bool linear);

  void Line3D(const float* p0, const float* p1, uint32_t color);
  void Line3D2(const float* p0, const float* p1, uint32_t color0, uint32_t color1);
  void Box3D(const float* minimum, const float* maximum, uint32_t color);
  void Ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, uint32_t color, float segments);
  void EllipsoidV(const float* centre, const float* radii, uint32_t color, float segments);
  void Quad3D(QEN_Texture* texture, const float* c0, const float* c1, const float* c2, const float* c3, uint32_t color,
              float u, float v, float du, float dv, int32_t sortKey, uint32_t flags, const float* normal);
  void Plane(QEN_Texture* texture, const float* position, float width, float height, float angle, uint32_t color,
             float u, float v, float du, float dv, int32_t sortKey, uint32_t flags, float pivotX, float pivotY);
  void PlaneCentered(QEN_Texture* texture, const float* centre, float width, float height, uint32_t color,
                     int32_t sortKey, uint32_t flags);
  void PlaneRotated(QEN_Texture* texture, const float* centre, float width, float height, float angle, uint32_t color,
                    int32_t sortKey, uint32_t flags);
  void Quad3DColors(QEN_Texture* texture, const float* const corners[4], const float* const normals[4],
                    const float* const uvs[4], const uint32_t colors[4], int32_t sortKey, uint32_t flags);
  void Billboard(QEN_Texture* texture, float x, float y, float z, float roll, float size, uint32_t color,
                 int32_t sortKey, uint32_t flags);
  void Triangle(QEN_Texture* texture, const float* p0, const float* p1, const float* p2, uint32_t color,
                int32_t sortKey);
  void Triangle3C(QEN_Texture* texture, const float* p0, const float* p1, const float* p2, uint32_t color0,
                  uint32_t color1, uint32_t color2, int32_t sortKey);
  void SceneObj(DrawableMesh* mesh, uint32_t color, void* animationState, uint32_t flags);
  void Actor(DrawableMesh* mesh, DrawableActor* actor);
  void Water(DrawableWater* water, int32_t sortKey);
  void UserPrimitive(QEN_Texture* texture, const RenderVertexSimple* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint16_t value, uint32_t primitiveType, uint32_t primitiveCount,
                     int32_t sortKey, uint32_t flags);

  void SetViewport(float x, float y, float width, float height);
  void SetDepthTest(bool enable, int bufferSelector);
  void SetBlendMode(uint32_t blendOp, uint32_t srcBlend, uint32_t destBlend, int bufferSelector);
  void ClearDepth();
  void EmptyOp();

  // The rectangle of the last queued 2-D clip change (x, y, w, h).
  const int* LastClip() const { return lastClip_; }

 private:
  // Queues a 3-D record in the buffer its transparency picks, with the depth of
  // a point under a matrix for the transparent buffer.
  RenderOp* New3DOp(uint32_t type, bool transparent, int32_t sortKey, const float* point, const Matrix& m);
  float DepthOf(const float* point, const Matrix& m) const;

  Render& render_;
  // The last queued 2-D clip with the offset and scale it was queued under.
  bool clipQueued_ = false;
  int lastClip_[4] = {0, 0, 0, 0};
  int lastClipOffset_[2] = {0, 0};
  float lastClipScale_[2] = {0.0f, 0.0f};
};
