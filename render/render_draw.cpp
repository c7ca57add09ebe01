// The 2-D drawing calls and the queued state changes: each fills one record
// (or a few) in the 2-D buffer and returns; nothing reaches the device before
// the flush.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

// The four corners of a w × h rectangle turned by (c, s) about its pivot, in
// the order bottom-left, top-left, bottom-right, top-right.
void RotateRectAroundPivot(float x, float y, float w, float h, float c, float s, float pivotX, float pivotY,
                           float out[4][2]) {
  float cx = pivotX - w * 0.5f, cy = pivotY - h * 0.5f;
  const float corners[4][2] = {{cx, cy + h}, {cx, cy}, {cx + w, cy + h}, {cx + w, cy}};
  for (int i = 0; i < 4; ++i) {
    float px = corners[i][0], py = corners[i][1];
    out[i][0] = px * c - py * s + (x - cx);
    out[i][1] = py * c + px * s + (y - cy);
  }
}

void FillTexQuad(RenderOpTexQuad2D* r, float x, float y, float angle, float width, float height, uint32_t color,
                 float u, float v, float du, float dv, uint32_t flags, float pivotX, float pivotY) {
  r->x = x, r->y = y, r->angle = angle, r->width = width, r->height = height;
  r->color = color;
  r->u = u, r->v = v, r->du = du, r->dv = dv;
  r->flags = flags;
  r->pivotX = pivotX, r->pivotY = pivotY;
}

}  // namespace

void RenderDraw::Line(float x0, float y0, float x1, float y1, uint32_t color) {
  auto* r = static_cast<RenderOpLine2D*>(render_.NewRenderOp(RENDEROP_LINE2D, false));
  if (!r) return;
  r->x0 = x0, r->y0 = y0, r->z0 = 0.0f, r->rhw0 = 1.0f;
  r->x1 = x1, r->y1 = y1, r->z1 = 0.0f, r->rhw1 = 1.0f;
  r->color = color;
}

void RenderDraw::LineZ(const float p0[3], float rhw0, const float p1[3], float rhw1, uint32_t color) {
  if (!p0 || !p1) return;
  auto* r = static_cast<RenderOpLine2D*>(render_.NewRenderOp(RENDEROP_LINE2D, false));
  if (!r) return;
  r->x0 = p0[0], r->y0 = p0[1], r->z0 = p0[2], r->rhw0 = rhw0;
  r->x1 = p1[0], r->y1 = p1[1], r->z1 = p1[2], r->rhw1 = rhw1;
  r->color = color;
}

void RenderDraw::VLine(float x, float y, float h, uint32_t color) { Line(x, y, x, y + h - 1.0f, color); }

void RenderDraw::HLine(float x, float y, float w, uint32_t color) { Line(x, y, x + w - 1.0f, y, color); }

void RenderDraw::Rect(float x, float y, float w, float h, uint32_t color, float angle, float pivotX, float pivotY) {
  if (angle == 0.0f) {
    Line(x, y, x + w, y, color);
    Line(x, y, x, y + h, color);
    Line(x, y + h, x + w, y + h, color);
    Line(x + w, y, x + w, y + h, color);
    return;
  }
  float c[4][2];  // bottom-left, top-left, bottom-right, top-right
  RotateRectAroundPivot(x, y, w, h, std::cos(angle), std::sin(angle), pivotX, pivotY, c);
  Line(c[1][0], c[1][1], c[3][0], c[3][1], color);
  Line(c[1][0], c[1][1], c[0][0], c[0][1], color);
  Line(c[0][0], c[0][1], c[2][0], c[2][1], color);
  Line(c[3][0], c[3][1], c[2][0], c[2][1], color);
}

void RenderDraw::RectOutline(float x, float y, float w, float h, uint32_t color) {
  Line(x, y, x, y + h, color);
  Line(x, y, x + w, y, color);
  Line(x + w, y, x + w, y + h, color);
  Line(x, y + h, x + w, y + h, color);
}

void RenderDraw::QuadOutline(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                             uint32_t color) {
  Line(x0, y0, x1, y1, color);
  Line(x0, y0, x2, y2, color);
  Line(x1, y1, x3, y3, color);
  Line(x2, y2, x3, y3, color);
}

namespace {

void FillBox(RenderOpBox2D* r, float x, float y, float w, float h, uint32_t color1, uint32_t color2, float z,
             float rhw, bool vertical) {
  r->x = x, r->y = y, r->z = z, r->width = w, r->height = h;
  r->color1 = color1, r->color2 = color2;
  r->vertical = vertical ? 1 : 0;
  r->rhw = rhw;
}

}  // namespace

void RenderDraw::Box(float x, float y, float w, float h, uint32_t color, float z, float rhw, int kind) {
  if (kind < 0 || kind > 3) return;
  auto* r = static_cast<RenderOpBox2D*>(render_.NewRenderOp(RENDEROP_BOX2D + static_cast<uint32_t>(kind), false));
  if (r) FillBox(r, x, y, w, h, color, color, z, rhw, false);
}

void RenderDraw::GradientBox(float x, float y, float w, float h, uint32_t color1, uint32_t color2, float z, float rhw) {
  auto* r = static_cast<RenderOpBox2D*>(render_.NewRenderOp(RENDEROP_BOX2D, false));
  if (r) FillBox(r, x, y, w, h, color1, color2, z, rhw, false);
}

void RenderDraw::GradientBoxV(float x, float y, float w, float h, uint32_t color1, uint32_t color2, float z,
                              float rhw) {
  auto* r = static_cast<RenderOpBox2D*>(render_.NewRenderOp(RENDEROP_BOX2D, false));
  if (r) FillBox(r, x, y, w, h, color1, color2, z, rhw, true);
}

void RenderDraw::Tex(QEN_Texture* texture, float x, float y, float angle, float w, float h, uint32_t color, float z,
                     float rhw, float u, float v, float du, float dv, uint32_t flags, float pivotX, float pivotY) {
  auto* r = static_cast<RenderOpTexQuad2D*>(render_.NewRenderOp(RENDEROP_TEXQUAD2D, false));
  if (!r) return;
  r->textures[0] = texture;
  r->z = z, r->rhw = rhw;
  FillTexQuad(r, x, y, angle, w, h, color, u, v, du, dv, flags, pivotX, pivotY);
}

void RenderDraw::MultiTex(QEN_Texture* texture0, QEN_Texture* texture1, QEN_Texture* texture2, float x, float y,
                          float angle, float w, float h, uint32_t color, float z, float rhw, float u, float v, float du,
                          float dv, uint32_t flags, float pivotX, float pivotY) {
  if (!texture0 && !texture1 && !texture2) return;
  auto* r = static_cast<RenderOpTexQuad2D*>(render_.NewRenderOp(RENDEROP_MULTITEXQUAD2D, false));
  if (!r) return;
  r->textures[0] = texture0, r->textures[1] = texture1, r->textures[2] = texture2;
  r->z = z, r->rhw = rhw;
  FillTexQuad(r, x, y, angle, w, h, color, u, v, du, dv, flags, pivotX, pivotY);
}

void RenderDraw::TexQuad(QEN_Texture* texture, const float* c0, const float* c1, const float* c2, const float* c3,
                         uint32_t color0, uint32_t color1, uint32_t color2, uint32_t color3, float u, float v, float du,
                         float dv, uint32_t flags) {
  if (!c0 || !c1 || !c2 || !c3) return;
  auto* r = static_cast<RenderOpFreeQuad2D*>(render_.NewRenderOp(RENDEROP_FREEQUAD2D, false));
  if (!r) return;
  const float* corners[4] = {c0, c1, c2, c3};
  const uint32_t colors[4] = {color0, color1, color2, color3};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(r->corners[i], corners[i], sizeof r->corners[i]);
    r->colors[i] = colors[i];
  }
  r->texture = texture;
  r->rhw = 1.0f;
  r->u = u, r->v = v, r->du = du, r->dv = dv;
  r->flags = flags;
}

// The record owns the array; when none can be reserved the array is freed here.
void RenderDraw::Triangles2D(QEN_Texture* texture, RenderTriangleVertex2D* vertices, uint32_t triangleCount,
                             uint32_t user) {
  auto* r = static_cast<RenderOpTriangles2D*>(render_.NewRenderOp(RENDEROP_TRIANGLES2D, false));
  if (!r) {
    MemFree(vertices);
    return;
  }
  r->vertices = vertices;
  r->triangleCount = triangleCount;
  r->user = user;
  r->texture = texture;
  r->one = 1.0f;
}

void RenderDraw::Polyline(const float* points, uint32_t count, float originX, float originY, float scaleX, float scaleY,
                          uint32_t color) {
  auto* r = static_cast<RenderOpPolyline2D*>(render_.NewRenderOp(RENDEROP_POLYLINE2D, false));
  if (!r) return;
  r->vertexBuffer = nullptr;
  r->points = points;
  r->pointCount = count;
  r->ownsPoints = 0;
  r->color = color;
  r->originX = originX, r->originY = originY, r->scaleX = scaleX, r->scaleY = scaleY;
}

void RenderDraw::PolylineCopy(const float* points, uint32_t count, float originX, float originY, float scaleX,
                              float scaleY, uint32_t color) {
  if (!points || count == 0) return;
  const size_t bytes = size_t(count) * 2 * sizeof(float);
  auto* copy = static_cast<float*>(MemAlloc(bytes));
  if (!copy) return;
  std::memcpy(copy, points, bytes);
  auto* r = static_cast<RenderOpPolyline2D*>(render_.NewRenderOp(RENDEROP_POLYLINE2D, false));
  if (!r) {
    MemFree(copy);
    return;
  }
  r->vertexBuffer = nullptr;
  r->points = copy;
  r->pointCount = count;
  r->ownsPoints = 1;
  r->color = color;
  r->originX = originX, r->originY = originY, r->scaleX = scaleX, r->scaleY = scaleY;
}

void RenderDraw::PolylineBuffer(QEN_VertexBuffer* buffer, uint32_t count, float originX, float originY, float scaleX,
                                float scaleY, uint32_t color) {
  auto* r = static_cast<RenderOpPolyline2D*>(render_.NewRenderOp(RENDEROP_POLYLINE2D, false));
  if (!r) return;
  r->vertexBuffer = buffer;
  r->points = nullptr;
  r->ownsPoints = 0;
  // The buffer holds at most so many points.
  r->pointCount = buffer ? std::min(count, buffer->vertexCount) : count;
  r->color = color;
  r->originX = originX, r->originY = originY, r->scaleX = scaleX, r->scaleY = scaleY;
}

void RenderDraw::TexListBegin(QEN_Texture* texture, float z, float rhw, uint32_t flags) {
  auto* r = static_cast<RenderOpTexQuad2D*>(render_.NewRenderOp(RENDEROP_QUADLIST_BEGIN, false));
  if (!r) return;
  r->textures[0] = texture;
  r->z = z, r->rhw = rhw;
  r->flags = flags;
}

void RenderDraw::TexListAdd(float x, float y, float angle, float w, float h, float u, float v, float du, float dv,
                            uint32_t color, float pivotX, float pivotY) {
  auto* r = static_cast<RenderOpTexQuad2D*>(render_.NewRenderOp(RENDEROP_QUADLIST_ADD, false));
  if (r) FillTexQuad(r, x, y, angle, w, h, color, u, v, du, dv, 0, pivotX, pivotY);
}

void RenderDraw::TexListEnd() { render_.NewRenderOp(RENDEROP_QUADLIST_END, false); }

// The record's text field holds 256 bytes: at most 255 narrow characters, or
// 127 wide ones and their terminator. The copy stops at a zero character.
void RenderDraw::FontText(QEN_RenderFont* font, float x, float y, float w, float h, const QEN_String& text,
                          uint32_t color, uint32_t format) {
  auto* r = static_cast<RenderOpText2D*>(render_.NewRenderOp(RENDEROP_TEXT2D, false));
  if (!r) return;
  r->font = font;
  r->color = color;
  r->format = format;
  r->wide = text.IsWide() ? 1 : 0;
  uint32_t length = static_cast<uint32_t>(std::max(text.GetLength(), 0));
  if (text.IsWide()) {
    constexpr uint32_t kMaxWide = sizeof r->text / sizeof(char16_t) - 1;
    length = std::min(length, kMaxWide);
    const char16_t* units = text.GetWideText();
    uint32_t n = 0;
    while (units && n < length && units[n] != 0) ++n;
    std::memcpy(r->text, units, n * sizeof(char16_t));
  } else {
    length = std::min(length, 255u);
    const char* bytes = text.GetText();
    uint32_t n = 0;
    while (bytes && n < sizeof r->text && n < static_cast<uint32_t>(text.GetLength()) && bytes[n] != 0) ++n;
    std::memcpy(r->text, bytes, n);
  }
  r->length = length;
  r->left = static_cast<int32_t>(x);
  r->top = static_cast<int32_t>(y);
  r->right = static_cast<int32_t>(x + w);
  r->bottom = static_cast<int32_t>(y + h);
}

void RenderDraw::SceneObj2D(DrawableMesh* mesh, float x, float y, float w, float h, bool animate, float animationValue,
                            float look, float rotationX, float rotationY, float rotationZ, uint32_t unused,
                            uint32_t color, float distance, float heightOffset) {
  auto* r = static_cast<RenderOpMeshDraw2D*>(render_.NewRenderOp(RENDEROP_MESHDRAW2D, false));
  if (!r) return;
  r->mesh = mesh;
  r->x = x * render_.Screen().screenScaleX + static_cast<float>(render_.Screen().offset2DX);
  r->y = y * render_.Screen().screenScaleY + static_cast<float>(render_.Screen().offset2DY);
  r->width = w * render_.Screen().scale2DX;
  r->height = h * render_.Screen().scale2DY;
  r->animate = animate ? 1 : 0;
  r->animationValue = animationValue;
  r->look = look;
  r->rotation[0] = rotationX, r->rotation[1] = rotationY, r->rotation[2] = rotationZ;
  r->unused = unused;
  r->color = color;
  r->distance = distance;
  r->heightOffset = heightOffset;
}

void RenderDraw::SetClipping(float x, float y, float w, float h) {
  const int rect[4] = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
  if (clipQueued_ && std::equal(rect, rect + 4, lastClip_) && lastClipOffset_[0] == render_.Screen().offset2DX &&
      lastClipOffset_[1] == render_.Screen().offset2DY && lastClipScale_[0] == render_.Screen().screenScaleX &&
      lastClipScale_[1] == render_.Screen().screenScaleY)
    return;
  auto* r = static_cast<RenderOpRect*>(render_.NewRenderOp(RENDEROP_CLIP2D, false));
  if (!r) return;
  r->x = x, r->y = y, r->width = w, r->height = h;
  std::copy(rect, rect + 4, lastClip_);
  lastClipOffset_[0] = render_.Screen().offset2DX, lastClipOffset_[1] = render_.Screen().offset2DY;
  lastClipScale_[0] = render_.Screen().screenScaleX, lastClipScale_[1] = render_.Screen().screenScaleY;
  clipQueued_ = true;
}

void RenderDraw::SetTexFilter(bool linear) {
  render_.Options().texFilter = linear ? gfx::kTexfLinear : gfx::kTexfPoint;
  if (linear == render_.Options().filter2DLinear) return;
  render_.Options().filter2DLinear = linear;
  auto* r = static_cast<RenderOpTexFilter2D*>(render_.NewRenderOp(RENDEROP_TEXFILTER2D, false));
  if (r) r->filter = render_.Options().texFilter;
}

// --- Queued state changes

void RenderDraw::SetViewport(float x, float y, float w, float h) {
  auto* r = static_cast<RenderOpRect*>(render_.NewRenderOp(RENDEROP_VIEWPORT, false));
  if (!r) return;
  r->x = x, r->y = y, r->width = w, r->height = h;
}

void RenderDraw::SetDepthTest(bool enable, int selector) {
  uint32_t type = selector == 0   ? RENDEROP_DEPTHTEST_2D
                  : selector == 1 ? RENDEROP_DEPTHTEST_OPAQUE
                                  : RENDEROP_DEPTHTEST_TRANSPARENT;
  auto* r = static_cast<RenderOpDepthTest*>(render_.NewRenderOp(type, false));
  if (r) r->enable = enable ? 1 : 0;
}

void RenderDraw::SetBlendMode(uint32_t blendOp, uint32_t srcBlend, uint32_t destBlend, int selector) {
  uint32_t type = selector == 0   ? RENDEROP_BLENDMODE_2D
                  : selector == 1 ? RENDEROP_BLENDMODE_OPAQUE
                                  : RENDEROP_BLENDMODE_TRANSPARENT;
  auto* r = static_cast<RenderOpBlendMode*>(render_.NewRenderOp(type, false));
  if (!r) return;
  r->blendOp = blendOp, r->srcBlend = srcBlend, r->destBlend = destBlend;
}

void RenderDraw::ClearDepth() { render_.NewRenderOp(RENDEROP_CLEARDEPTH, false); }

void RenderDraw::EmptyOp() { render_.NewRenderOp(RENDEROP_EMPTY, false); }
