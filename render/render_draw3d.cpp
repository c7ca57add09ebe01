// The 3-D drawing calls: each queues its record in the opaque buffer, or in
// the transparent one with the depth the back-to-front sort reads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/maths/bounding_box.h"
#include "render/render.h"
#include "render/drawables.h"

namespace {

// Segments per ring are capped: the lines grow with the square of the count.
constexpr int kMaxEllipsoidSegments = 256;

bool HasAlpha(uint32_t argb) { return (argb >> 24) != 0xff; }
bool HasAlpha(const QEN_Texture* texture) { return texture && (texture->flags & TEXTURE_FLAG_ALPHA); }

// The full layout stores the colour red first.
uint32_t RedFirst(uint32_t argb) { return (argb & 0xff00ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16); }

// The corners of a w × h rectangle at (x, y), turned about the origin:
// (x, y), (x + w, y), (x + w, y + h), (x, y + h).
void GetRotatedRectCorners(float x, float y, float w, float h, float angle, float out[4][2]) {
  const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; ++i) {
    float px = corners[i][0], py = corners[i][1];
    out[i][0] = angle == 0.0f ? px : px * c - py * s;
    out[i][1] = angle == 0.0f ? py : py * c + px * s;
  }
}

void MatrixInto(float out[16], const Matrix& m) { std::memcpy(out, m.m, 16 * sizeof(float)); }

Matrix ViewProjection(const Matrix& view, const Matrix& projection) {
  Matrix vp;
  Matrix::Multiply(&vp, view, projection);
  return vp;
}

Matrix WorldViewProjection(const Matrix& world, const Matrix& view, const Matrix& projection) {
  Matrix wv, wvp;
  Matrix::Multiply(&wv, world, view);
  Matrix::Multiply(&wvp, wv, projection);
  return wvp;
}

// One quad's per-corner data before it goes into a record in strip order.
struct QuadCorner {
  float position[3];
  float normal[3];
  float u, v;
  uint32_t color;
};

}  // namespace

float RenderDraw::DepthOf(const float* point, const Matrix& m) const {
  Vec3 out;
  float w = 1.0f;
  m.TransformPointW(&out, Vec3(point[0], point[1], point[2]), &w);
  return out.z / w;
}

RenderOp* RenderDraw::New3DOp(uint32_t type, bool transparent, int32_t sortKey, const float* point, const Matrix& m) {
  RenderOp* op = render_.NewRenderOp(type, transparent);
  if (!op) return nullptr;
  RenderOp3DPrefix* prefix = RenderOpPrefix(op);
  prefix->sortKey = sortKey;
  prefix->alphaRef = render_.Options().alphaRef;
  // Only the transparent buffer is sorted; opaque records keep no depth.
  if (transparent && point) prefix->depth = DepthOf(point, m);
  return op;
}

// --- Lines

void RenderDraw::Line3D2(const float* p0, const float* p1, uint32_t color0, uint32_t color1) {
  if (!p0 || !p1) return;
  auto* r = static_cast<RenderOpLine3D*>(New3DOp(RENDEROP_LINE3D, false, 0, nullptr, render_.GetWorldMatrix()));
  if (!r) return;
  MatrixInto(r->world, render_.GetWorldMatrix());
  std::memcpy(r->p0, p0, sizeof r->p0);
  std::memcpy(r->p1, p1, sizeof r->p1);
  r->color0 = color0, r->color1 = color1;
}

void RenderDraw::Line3D(const float* p0, const float* p1, uint32_t color) { Line3D2(p0, p1, color, color); }

void RenderDraw::Box3D(const float* minimum, const float* maximum, uint32_t color) {
  if (!minimum || !maximum) return;
  Vec3 corners[8];
  GetBoxCorners(Vec3(minimum[0], minimum[1], minimum[2]), Vec3(maximum[0], maximum[1], maximum[2]), corners);
  static const int kEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                    {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
  for (const auto& e : kEdges) {
    const Vec3& a = corners[e[0]];
    const Vec3& b = corners[e[1]];
    const float p0[3] = {a.x, a.y, a.z}, p1[3] = {b.x, b.y, b.z};
    Line3D(p0, p1, color);
  }
}

// Parallels first (one ring per latitude a, joined along the longitude b),
// then meridians (one ring per longitude, joined along the latitude). A
// fractional segment count keeps its step; its last angle stays below 2 pi.
void RenderDraw::Ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, uint32_t color, float segments) {
  if (!(segments > 0.0f)) return;
  const float n = std::min(segments, static_cast<float>(kMaxEllipsoidSegments));
  const float step = 6.2831855f / n;
  const int count = static_cast<int>(std::ceil(n));
  auto point = [&](float a, float b, float out[3]) {
    out[0] = cx + rx * std::cos(b) * std::sin(a);
    out[1] = cy + ry * std::sin(b) * std::sin(a);
    out[2] = cz + rz * std::cos(a);
  };
  float p0[3], p1[3];
  for (int i = 0; i < count; ++i) {
    const float a = step * static_cast<float>(i);
    for (int j = 0; j < count; ++j) {
      const float b = step * static_cast<float>(j);
      point(a, b, p0);
      point(a, b + step, p1);
      Line3D(p0, p1, color);
    }
  }
  for (int j = 0; j < count; ++j) {
    const float b = step * static_cast<float>(j);
    for (int i = 0; i < count; ++i) {
      const float a = step * static_cast<float>(i);
      point(a, b, p0);
      point(a + step, b, p1);
      Line3D(p0, p1, color);
    }
  }
}

void RenderDraw::EllipsoidV(const float* centre, const float* radii, uint32_t color, float segments) {
  if (centre && radii) Ellipsoid(centre[0], centre[1], centre[2], radii[0], radii[1], radii[2], color, segments);
}

// --- Quads

namespace {

// Fills an op-2 record: the corners go in strip order 3, 0, 2, 1.
void FillQuad3D(RenderOpQuad3D* r, QEN_Texture* texture, const QuadCorner corners[4], uint32_t flags) {
  static const int kStrip[4] = {3, 0, 2, 1};
  r->texture = texture;
  r->flags = flags;
  for (int i = 0; i < 4; ++i) {
    const QuadCorner& c = corners[kStrip[i]];
    if (flags & RENDEROP_FLAG_SIMPLE) {
      RenderVertexSimple& v = r->simple[i];
      v = {c.position[0], c.position[1], c.position[2], c.normal[0], c.normal[1], c.normal[2], c.color, c.u, c.v};
    } else {
      RenderVertexFull& v = r->full[i];
      std::memcpy(v.position, c.position, sizeof v.position);
      std::memcpy(v.normal, c.normal, sizeof v.normal);
      v.color = RedFirst(c.color);
      v.u = c.u, v.v = c.v;
    }
  }
}

// Texture coordinates of corners 0 to 3 so that the strip 3, 0, 2, 1 reads
// (u, v), (u, v + dv), (u + du, v), (u + du, v + dv).
void QuadCornerUV(float u, float v, float du, float dv, uint32_t flags, QuadCorner corners[4]) {
  float u0 = u, u1 = u + du, v0 = v, v1 = v + dv;
  if (flags & RENDEROP_FLAG_MIRROR_U) std::swap(u0, u1);
  if (flags & RENDEROP_FLAG_MIRROR_V) std::swap(v0, v1);
  const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
  for (int i = 0; i < 4; ++i) corners[i].u = uv[i][0], corners[i].v = uv[i][1];
}

}  // namespace

void RenderDraw::Quad3D(QEN_Texture* texture, const float* c0, const float* c1, const float* c2, const float* c3,
                        uint32_t color, float u, float v, float du, float dv, int32_t sortKey, uint32_t flags,
                        const float* normal) {
  if (!c0 || !c1 || !c2 || !c3) return;
  const float* points[4] = {c0, c1, c2, c3};
  QuadCorner corners[4];
  float centre[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    std::memcpy(corners[i].position, points[i], sizeof corners[i].position);
    for (int k = 0; k < 3; ++k) {
      corners[i].normal[k] = normal ? normal[k] : 0.0f;
      centre[k] += points[i][k] * 0.25f;
    }
    corners[i].color = color;
  }
  QuadCornerUV(u, v, du, dv, flags, corners);
  bool transparent = HasAlpha(color) || HasAlpha(texture);
  auto* r = static_cast<RenderOpQuad3D*>(
      New3DOp(RENDEROP_QUAD3D, transparent, sortKey, centre, ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (r) FillQuad3D(r, texture, corners, flags);
}

// Without an orientation flag the plane lies in x and y, as with 0x40.
void RenderDraw::Plane(QEN_Texture* texture, const float* position, float w, float h, float angle, uint32_t color,
                       float u, float v, float du, float dv, int32_t sortKey, uint32_t flags, float pivotX,
                       float pivotY) {
  if (!position) return;
  const float x = position[0], y = position[1], z = position[2];
  float rc[4][2];
  GetRotatedRectCorners(pivotX - w * 0.5f, pivotY - h * 0.5f, w, h, angle, rc);
  float corners[4][3];
  float normal[3] = {0.0f, 0.0f, 1.0f};
  // Precedence 0x40, 0x80, 0x100, 0x800; none of them lies in x and y like 0x40.
  const uint32_t orientation = (flags & 0x40) ? 0x40 : (flags & 0x80) ? 0x80 : (flags & 0x100) ? 0x100
                               : (flags & 0x800) ? 0x800 : 0x40;
  if (orientation == 0x40) {
    for (int i = 0; i < 4; ++i) corners[i][0] = x + rc[i][0], corners[i][1] = y + rc[i][1], corners[i][2] = z;
  } else if (orientation == 0x80) {
    for (int i = 0; i < 4; ++i) corners[i][0] = x + rc[i][0], corners[i][1] = y, corners[i][2] = z + rc[i][1];
  } else if (orientation == 0x100) {
    for (int i = 0; i < 4; ++i) corners[i][0] = x, corners[i][1] = y + rc[i][0], corners[i][2] = z + rc[i][1];
    normal[0] = 1.0f, normal[2] = 0.0f;
  } else {
    Matrix rotation = Matrix::Identity();
    if (render_.Context().camera) {
      Matrix view = render_.Context().camera->view;
      view.ClearTranslation();
      view.Inverse(&rotation);
      if (angle != 0.0f) {
        Vec3 dir(render_.Context().camera->target.x - render_.Context().camera->eye.x,
                 render_.Context().camera->target.y - render_.Context().camera->eye.y,
                 render_.Context().camera->target.z - render_.Context().camera->eye.z);
        float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        if (len > 0.0f) {
          Matrix roll;
          Matrix::SetRotationAxis(angle, dir.x / len, dir.y / len, dir.z / len, &roll);
          rotation.MultiplyInPlace(roll);
        }
      }
    }
    const float left = pivotX - w * 0.5f, top = pivotY - h * 0.5f;
    const float offsets[4][2] = {{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}};
    for (int i = 0; i < 4; ++i) {
      Vec3 turned;
      rotation.TransformNormal(&turned, Vec3(offsets[i][0], offsets[i][1], 0.0f));
      corners[i][0] = x + turned.x, corners[i][1] = y + turned.y, corners[i][2] = z + turned.z;
    }
    normal[1] = -1.0f, normal[2] = 0.0f;
  }
  Quad3D(texture, corners[0], corners[1], corners[2], corners[3], color, u, v, du, dv, sortKey, flags, normal);
}

void RenderDraw::PlaneCentered(QEN_Texture* texture, const float* centre, float w, float h, uint32_t color,
                               int32_t sortKey, uint32_t flags) {
  if (!centre) return;
  const float hw = w * 0.5f, hh = h * 0.5f;
  const float offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  QuadCorner corners[4];
  for (int i = 0; i < 4; ++i) {
    corners[i] = {{centre[0] + offsets[i][0], centre[1] + offsets[i][1], centre[2]}, {0, 0, 1}, 0, 0, color};
  }
  QuadCornerUV(0, 0, 1, 1, flags, corners);
  bool transparent = HasAlpha(color) || HasAlpha(texture);
  auto* r = static_cast<RenderOpQuad3D*>(
      New3DOp(RENDEROP_QUAD3D, transparent, sortKey, centre, ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (r) FillQuad3D(r, texture, corners, flags);
}

void RenderDraw::PlaneRotated(QEN_Texture* texture, const float* centre, float w, float h, float angle, uint32_t color,
                              int32_t sortKey, uint32_t flags) {
  if (!centre) return;
  float rc[4][2];
  GetRotatedRectCorners(-w * 0.5f, -h * 0.5f, w, h, angle, rc);
  QuadCorner corners[4];
  for (int i = 0; i < 4; ++i)
    corners[i] = {{centre[0] + rc[i][0], centre[1] + rc[i][1], centre[2]}, {0, 0, 1}, 0, 0, color};
  QuadCornerUV(0, 0, 1, 1, flags, corners);
  bool transparent = HasAlpha(color) || HasAlpha(texture);
  auto* r = static_cast<RenderOpQuad3D*>(
      New3DOp(RENDEROP_QUAD3D, transparent, sortKey, centre, ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (r) FillQuad3D(r, texture, corners, flags);
}

void RenderDraw::Quad3DColors(QEN_Texture* texture, const float* const points[4], const float* const normals[4],
                              const float* const uvs[4], const uint32_t colors[4], int32_t sortKey, uint32_t flags) {
  if (!points || !normals || !uvs || !colors) return;
  QuadCorner corners[4];
  float centre[3] = {0, 0, 0};
  bool transparent = HasAlpha(texture);
  for (int i = 0; i < 4; ++i) {
    if (!points[i] || !normals[i] || !uvs[i]) return;
    std::memcpy(corners[i].position, points[i], sizeof corners[i].position);
    std::memcpy(corners[i].normal, normals[i], sizeof corners[i].normal);
    corners[i].u = uvs[i][0], corners[i].v = uvs[i][1];
    corners[i].color = colors[i];
    transparent = transparent || HasAlpha(colors[i]);
    for (int k = 0; k < 3; ++k) centre[k] += points[i][k] * 0.25f;
  }
  auto* r = static_cast<RenderOpQuad3D*>(
      New3DOp(RENDEROP_QUAD3D, transparent, sortKey, centre, ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (r) FillQuad3D(r, texture, corners, flags);
}

void RenderDraw::Billboard(QEN_Texture* texture, float x, float y, float z, float roll, float size, uint32_t color,
                           int32_t sortKey, uint32_t flags) {
  if (!texture) return;
  const float position[3] = {x, y, z};
  bool transparent = HasAlpha(color) || HasAlpha(texture);
  auto* r = static_cast<RenderOpBillboard*>(
      New3DOp(RENDEROP_BILLBOARD, transparent, sortKey, position, ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (!r) return;
  r->texture = texture;
  std::memcpy(r->position, position, sizeof r->position);
  r->size = size;
  r->roll = roll;
  r->color = color;
  r->flags = flags;
  r->lighting = (flags & RENDEROP_FLAG_LIGHTING) ? 1 : 0;
  r->fog = (flags & RENDEROP_FLAG_FOG) ? 1 : 0;
}

void RenderDraw::Triangle3C(QEN_Texture* texture, const float* p0, const float* p1, const float* p2, uint32_t color0,
                            uint32_t color1, uint32_t color2, int32_t sortKey) {
  if (!p0 || !p1 || !p2) return;
  bool transparent = HasAlpha(color0) || HasAlpha(color1) || HasAlpha(color2) || HasAlpha(texture);
  auto* r =
      static_cast<RenderOpTriangle3D*>(New3DOp(RENDEROP_TRIANGLE3D, transparent, sortKey, nullptr, render_.GetViewMatrix()));
  if (!r) return;
  if (transparent) r->prefix.depth = 1.0f;
  const float* points[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) std::memcpy(r->points[i], points[i], sizeof r->points[i]);
  r->colors[0] = color0, r->colors[1] = color1, r->colors[2] = color2;
  r->texture = texture;
}

void RenderDraw::Triangle(QEN_Texture* texture, const float* p0, const float* p1, const float* p2, uint32_t color,
                          int32_t sortKey) {
  Triangle3C(texture, p0, p1, p2, color, color, color, sortKey);
}

// --- Meshes, water, user primitives

void RenderDraw::SceneObj(DrawableMesh* mesh, uint32_t color, void* animationState, uint32_t flags) {
  if (!mesh || !mesh->IsLoaded()) return;
  const float origin[3] = {0, 0, 0};
  bool transparent = mesh->HasTransparentMaterial() || HasAlpha(color);
  auto* r =
      static_cast<RenderOpMeshDraw*>(New3DOp(RENDEROP_MESHDRAW, transparent, 0, origin,
                                             WorldViewProjection(render_.GetWorldMatrix(), render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (!r) return;
  r->actor = nullptr;
  r->mesh = mesh;
  r->colorOverride = HasAlpha(color) ? 1 : 0;
  r->colorOp = (color & 0x00ffffffu) != 0x00ffffffu ? uint32_t{gfx::kTopModulate} : 0u;
  r->color = color;
  r->lighting = (flags & RENDEROP_FLAG_LIGHTING) ? 1 : 0;
  r->fog = (flags & RENDEROP_FLAG_FOG) ? 1 : 0;
  r->animationState = animationState;
  MatrixInto(r->world, render_.GetWorldMatrix());
  MatrixInto(r->view, render_.GetViewMatrix());
  r->ownView = 0;
  r->fade = 0.0f;
}

void RenderDraw::Actor(DrawableMesh* mesh, DrawableActor* actor) {
  if (!mesh || !mesh->IsLoaded()) return;
  const float origin[3] = {0, 0, 0};
  const bool ownView = actor && (actor->flags & 0x8000);
  const Matrix& world = actor ? actor->world : render_.GetWorldMatrix();
  const Matrix& view = ownView ? actor->view : render_.GetViewMatrix();
  bool transparent = actor && (mesh->HasTransparentMaterial() || (actor->flags & 0x800));
  auto* r = static_cast<RenderOpMeshDraw*>(New3DOp(RENDEROP_MESHDRAW, transparent, actor ? actor->drawLayer : 0, origin,
                                                   WorldViewProjection(world, view, render_.GetProjectionMatrix())));
  if (!r) return;
  r->actor = actor;
  r->mesh = mesh;
  MatrixInto(r->world, world);
  MatrixInto(r->view, view);
  if (!actor) {
    r->lighting = r->fog = 1;
    return;
  }
  r->prefix.alphaRef = actor->alphaRef;
  r->colorOverride = (actor->flags & 0x800) ? 1 : 0;
  r->colorOp = (actor->flags & 0x2000)   ? uint32_t{gfx::kTopModulate}
               : (actor->flags & 0x4000) ? uint32_t{gfx::kTopAdd}
                                         : 0u;
  r->color = actor->color;
  r->lighting = actor->GetLighting() ? 1 : 0;
  r->fog = actor->GetFogging() ? 1 : 0;
  r->ownView = ownView ? 1 : 0;
  r->fade = actor->fade;
}

void RenderDraw::Water(DrawableWater* water, int32_t sortKey) {
  const float origin[3] = {0, 0, 0};
  auto* r =
      static_cast<RenderOpWaterDraw*>(New3DOp(RENDEROP_WATERDRAW, true, sortKey, origin,
                                              WorldViewProjection(render_.GetWorldMatrix(), render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (!r) return;
  MatrixInto(r->world, render_.GetWorldMatrix());
  MatrixInto(r->view, render_.GetViewMatrix());
  MatrixInto(r->projection, render_.GetProjectionMatrix());
  r->water = water;
}

void RenderDraw::UserPrimitive(QEN_Texture* texture, const RenderVertexSimple* vertices, uint32_t vertexCount,
                               const uint16_t* indices, uint16_t value, uint32_t primitiveType, uint32_t primitiveCount,
                               int32_t sortKey, uint32_t flags) {
  if (!vertices || vertexCount == 0) return;
  const float first[3] = {vertices[0].x, vertices[0].y, vertices[0].z};
  auto* r = static_cast<RenderOpUserPrimitive*>(New3DOp(RENDEROP_USERPRIMITIVE, HasAlpha(texture), sortKey, first,
                                                        ViewProjection(render_.GetViewMatrix(), render_.GetProjectionMatrix())));
  if (!r) return;
  r->vertices = vertices;
  r->indices = indices;
  r->value = value;
  r->primitiveType = primitiveType;
  r->primitiveCount = primitiveCount;
  r->vertexCount = vertexCount;
  r->texture = texture;
  r->flags = flags;
}
