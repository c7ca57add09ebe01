// Triangle walks of a mesh (rays, screen picks, the scene's collision tests)
// and the changes that move or recolour every vertex of a mesh.
#include <algorithm>
#include <cstring>

#include "foundation/maths/geometry.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"

namespace {

// A face group's buffers locked for one walk, unlocked when it ends.
class LockedGroup {
 public:
  explicit LockedGroup(const QEN_FaceGroup& g) : group_(g) {
    if (!g.vertexBuffer || !g.indexBuffer || g.vertexCount == 0) return;
    vertices_ = static_cast<uint8_t*>(g.vertexBuffer->Lock(0, 0));
    indices_ = g.indexBuffer->Lock(0, 0);
  }
  ~LockedGroup() {
    if (indices_) group_.indexBuffer->Unlock();
    if (vertices_) group_.vertexBuffer->Unlock();
  }
  LockedGroup(const LockedGroup&) = delete;
  LockedGroup& operator=(const LockedGroup&) = delete;

  bool ok() const { return vertices_ && indices_; }
  uint32_t triangles() const { return ok() ? group_.indexCount / 3 : 0; }
  // False when an index names no vertex of the group (the reader refuses
  // such files; buffers edited since must still not be read past).
  bool Corners(uint32_t t, Vec3 out[3]) const {
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t at = t * 3 + k;
      const uint32_t i = group_.indexBuffer->indexSize == 4 ? static_cast<const uint32_t*>(indices_)[at]
                                                            : static_cast<const uint16_t*>(indices_)[at];
      if (i >= group_.vertexCount) return false;
      std::memcpy(&out[k].x, vertices_ + static_cast<size_t>(i) * group_.vertexBuffer->vertexSize, 12);
    }
    return true;
  }

 private:
  const QEN_FaceGroup& group_;
  uint8_t* vertices_ = nullptr;
  const void* indices_ = nullptr;
};

bool MeshRayTriangleCallback(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& from, const Vec3& to,
                             void* user) {
  return RayTriangleHit(p0, p1, p2, from, to, &static_cast<QEN_Mesh*>(user)->lastRayHit);
}

uint32_t ClipBits(const Vec4& v) {
  return (v.x < -v.w ? 1u : 0u) | (v.x > v.w ? 2u : 0u) | (v.y < -v.w ? 4u : 0u) | (v.y > v.w ? 8u : 0u) |
         (v.z < -v.w ? 16u : 0u) | (v.z > v.w ? 32u : 0u);
}

// Every buffer vertex of every group, locked group by group.
template <typename Visit>
void ForEachVertex(std::vector<QEN_FaceGroup>& groups, Visit visit) {
  for (uint32_t g = 0; g < groups.size(); ++g) {
    QEN_VertexBuffer* vb = groups[g].vertexBuffer;
    auto* bytes = vb && groups[g].vertexCount ? static_cast<uint8_t*>(vb->Lock(0, 0)) : nullptr;
    if (!bytes) continue;
    for (uint32_t j = 0; j < groups[g].vertexCount; ++j) visit(g, bytes + static_cast<size_t>(j) * vb->vertexSize);
    vb->Unlock();
  }
}

}  // namespace

bool QEN_Mesh::ForEachTriangle(const Matrix& m, const Vec3& a, const Vec3& b, TriangleTest test, void* user) {
  // Read while the loader fills the groups would race with it.
  if (!test || !IsLoaded()) return false;
  bool any = false;
  for (const QEN_FaceGroup& group : groups) {
    LockedGroup locked(group);
    for (uint32_t t = 0; t < locked.triangles(); ++t) {
      Vec3 c[3];
      if (!locked.Corners(t, c)) continue;
      Vec3 p[3];
      for (int k = 0; k < 3; ++k) m.TransformPoint(&p[k], c[k]);
      if (test(p[0], p[1], p[2], a, b, user)) {
        any = true;
        break;
      }
    }
  }
  return any;
}

bool QEN_Mesh::IntersectRay(const Matrix& m, const Vec3& from, const Vec3& to, Vec3* hit) {
  const bool any = ForEachTriangle(m, from, to, MeshRayTriangleCallback, this);
  if (hit) *hit = lastRayHit;
  return any;
}

bool QEN_Mesh::IntersectRayFaces(const Vec3& from, const Vec3& to, Vec3* hit, Vec3* centre) {
  if (!IsLoaded()) return false;
  for (const QEN_FaceGroup& group : groups) {
    LockedGroup locked(group);
    for (uint32_t t = 0; t < locked.triangles(); ++t) {
      Vec3 c[3], point;
      if (!locked.Corners(t, c) || !RayTriangleHit(c[0], c[1], c[2], from, to, &point)) continue;
      if (hit) *hit = point;
      if (centre) Centroid(c[0], c[1], c[2], centre);
      return true;
    }
  }
  return false;
}

bool QEN_Mesh::PickFace(const Vec3& screen, Vec3* worldCentre, Vec3* modelCentre) {
  if (!IsLoaded() || !render_) return false;
  const Matrix wvp = render_->GetWorldViewProjMatrix();
  const Vec3 p(screen.x, screen.y, 1.0f);
  for (const QEN_FaceGroup& group : groups) {
    LockedGroup locked(group);
    for (uint32_t t = 0; t < locked.triangles(); ++t) {
      Vec3 c[3];
      if (!locked.Corners(t, c)) continue;
      uint32_t outside = ~0u;
      for (const Vec3& corner : c) {
        Vec4 clip;
        wvp.TransformToVec4(&clip, corner);
        outside &= ClipBits(clip);
      }
      if (outside) continue;  // wholly beyond one plane
      // Screen points on the z = 1 plane, so the test weighs x and y alone.
      Vec3 s[3];
      for (int k = 0; k < 3; ++k) {
        render_->ProjectToScreen(&s[k], c[k], nullptr);
        s[k].z = 1.0f;
      }
      if (!IsPointInTriangle(p, s[0], s[1], s[2])) continue;
      if (worldCentre) {
        Vec3 w[3];
        for (int k = 0; k < 3; ++k) render_->GetWorldMatrix().TransformPoint(&w[k], c[k]);
        Centroid(w[0], w[1], w[2], worldCentre);
      }
      if (modelCentre) Centroid(c[0], c[1], c[2], modelCentre);
      return true;
    }
  }
  return false;
}

// The whole-mesh changes wait for the mesh to be loaded too: a script may
// reach a mesh whose groups the loader thread is still filling.
void QEN_Mesh::ApplyTransform(const Matrix& m) {
  if (!IsLoaded()) return;
  ForEachVertex(groups, [&](uint32_t, uint8_t* v) {
    Vec3 p, moved;
    std::memcpy(&p.x, v, 12);
    m.TransformCoord(&moved, p);
    std::memcpy(v, &moved.x, 12);
  });
  boxValid = false;
}

bool QEN_Mesh::CopyPositions(const QEN_Mesh& source) {
  if (!IsLoaded() || !source.IsLoaded()) return false;
  if (vertexCount != source.vertexCount || faces.size() != source.faces.size() || groups.size() != source.groups.size())
    return false;
  for (size_t g = 0; g < groups.size(); ++g) {
    QEN_VertexBuffer* to = groups[g].vertexBuffer;
    QEN_VertexBuffer* from = source.groups[g].vertexBuffer;
    if (!to || !from || to == from) continue;
    // Equal mesh counts do not make equal groups: copy what both hold.
    const uint32_t n = std::min(groups[g].vertexCount, source.groups[g].vertexCount);
    auto* dst = static_cast<uint8_t*>(to->Lock(0, 0));
    auto* src = static_cast<const uint8_t*>(from->Lock(0, 0));
    if (dst && src)
      for (uint32_t j = 0; j < n; ++j)
        std::memcpy(dst + static_cast<size_t>(j) * to->vertexSize, src + static_cast<size_t>(j) * from->vertexSize, 12);
    if (src) from->Unlock();
    if (dst) to->Unlock();
  }
  boxValid = false;
  return true;
}

void QEN_Mesh::ModulateVertexColors(uint32_t argb) {
  if (!IsLoaded()) return;
  auto fixed = [](uint32_t fvf) { return fvf == 0x152 || fvf == 0x252 || fvf == 0x352 || fvf == 0x452; };
  ForEachVertex(groups, [&](uint32_t g, uint8_t* v) {
    if (!fixed(groups[g].vertexBuffer->vertexFormat)) return;
    uint32_t c;
    std::memcpy(&c, v + 24, 4);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= (((c >> shift) & 255) * ((argb >> shift) & 255) / 255) << shift;
    std::memcpy(v + 24, &out, 4);
  });
  boxValid = false;
}
