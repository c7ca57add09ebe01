// Geometry of a loaded mesh: box, CPU skinning, tangent frames, normals,
// vertex access by layout, pivot moves and dummy, bone and material lookups.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "render/render.h"
#include "scene3d/qen_mesh.h"

namespace {

Vec3 Sub3(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 Add3(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Scale3(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
float Dot3(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross3(const Vec3& a, const Vec3& b) {
  return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vec3 Unit3(const Vec3& a) {
  const float len = std::sqrt(Dot3(a, a));
  return len > 0 ? Scale3(a, 1.0f / len) : Vec3(0, 0, 0);
}
Vec3 AsPoint(const Matrix& m, const Vec3& p) {
  return Vec3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
              p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
              p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
// Normals turn with the bones but never move with their translation.
Vec3 AsDirection(const Matrix& m, const Vec3& p) {
  return Vec3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1],
              p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2]);
}
Vec3 Load3(const uint8_t* p) {
  Vec3 v;
  std::memcpy(&v.x, p, 4), std::memcpy(&v.y, p + 4, 4), std::memcpy(&v.z, p + 8, 4);
  return v;
}
void Store3(uint8_t* p, const Vec3& v) { std::memcpy(p, &v.x, 4), std::memcpy(p + 4, &v.y, 4), std::memcpy(p + 8, &v.z, 4); }

uint32_t IndexAt(const void* ib, uint32_t size, uint32_t i) {
  return size == 4 ? static_cast<const uint32_t*>(ib)[i] : static_cast<const uint16_t*>(ib)[i];
}

Matrix meshSkinMatrices[255];

}  // namespace

bool QEN_Mesh::IsModelGroup(uint32_t group) const {
  return group < groups.size() && groups[group].vertexBuffer && groups[group].vertexBuffer->vertexFormat == 0;
}

void QEN_Mesh::SetBBox(const Vec3& mn, const Vec3& mx) {
  for (int i = 0; i < 8; ++i) boxCorners[i] = Vec3(i & 1 ? mx.x : mn.x, i & 2 ? mx.y : mn.y, i & 4 ? mx.z : mn.z);
  boxMin = mn;
  boxMax = mx;
}

void QEN_Mesh::GetBBox(Vec3* mn, Vec3* mx) const {
  if (mn) *mn = boxCorners[0];
  if (mx) *mx = boxCorners[7];
}

void QEN_Mesh::CalculateBBox(const Matrix* pose) {
  if (!IsLoaded()) return;
  if (boneOffsets.empty()) {
    if (boxValid) return;
    boxValid = true;
  }
  ApplySkin(pose, true);
  Vec3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  auto take = [&](const Vec3& p) {
    mn = Vec3(std::fmin(mn.x, p.x), std::fmin(mn.y, p.y), std::fmin(mn.z, p.z));
    mx = Vec3(std::fmax(mx.x, p.x), std::fmax(mx.y, p.y), std::fmax(mx.z, p.z));
  };
  for (uint32_t g = 0; g < groups.size(); ++g) {
    const QEN_FaceGroup& group = groups[g];
    if (!boneOffsets.empty() && !blendVertices.empty()) {
      for (uint32_t j = 0; j < group.vertexCount; ++j) take(blendVertices[groupNumbers[g].Blend(j)].skinned);
      continue;
    }
    QEN_VertexBuffer* vb = group.vertexBuffer;
    auto* bytes = vb ? static_cast<const uint8_t*>(vb->Lock(0, 0)) : nullptr;
    if (!bytes) continue;
    for (uint32_t j = 0; j < group.vertexCount; ++j) take(Load3(bytes + static_cast<size_t>(j) * vb->vertexSize));
    vb->Unlock();
  }
  SetBBox(mn, mx);
}

void QEN_Mesh::TransformBBox(const Matrix& m) {
  if (!IsLoaded()) return;
  boxValid = false;
  CalculateBBox(nullptr);
  for (Vec3& c : boxCorners) {
    Vec3 moved;
    m.TransformPoint(&moved, c);  // homogeneous, w dropped
    c = moved;
  }
  boxMin = boxCorners[0];
  boxMax = boxCorners[7];
}

void QEN_Mesh::ApplySkin(const Matrix* pose, bool positionsOnly) {
  if (!IsLoaded() || boneOffsets.empty() || (modelLayout && !positionsOnly)) return;
  if (!pose) {
    // The rest pose goes through the shared array, so the array is its stamp;
    // the inverses are only worked out when a pass is due.
    if (SkinDone(meshSkinMatrices, positionsOnly)) return;
    const size_t n = std::min<size_t>(boneOffsets.size(), 255);
    for (size_t i = 0; i < n; ++i) Matrix::Inverse(&meshSkinMatrices[i], boneOffsets[i]);
    pose = meshSkinMatrices;
  }
  SkinVertices(pose, positionsOnly);
}

// A full skinning also leaves the positions; a positions-only pass (the box)
// must not stop the buffers being skinned for the draw that follows.
bool QEN_Mesh::SkinDone(const Matrix* matrices, bool positionsOnly) const {
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;
  if (matrices == lastSkin_ && frame == lastSkinFrame_) return true;
  return positionsOnly && matrices == lastPositions_ && frame == lastPositionsFrame_;
}

void QEN_Mesh::SkinVertices(const Matrix* matrices, bool positionsOnly) {
  if (SkinDone(matrices, positionsOnly)) return;
  const int32_t frame = render_ ? render_->GetFrameCount() : 0;
  if (positionsOnly) {
    lastPositions_ = matrices;
    lastPositionsFrame_ = frame;
  } else {
    lastSkin_ = matrices;
    lastSkinFrame_ = frame;
  }
  if (blendVertices.empty() || !matrices) return;
  ++skinPasses;
  if (render_)
    for (const QEN_FaceGroup& group : groups) render_->Frame().CountSkinned(static_cast<int>(group.vertexCount));
  const Matrix* m = matrices;
  // Each blend vertex once, however many buffer vertices (seams) share it.
  for (QEN_MeshBlendVertex& b : blendVertices) {
    Vec3 p(0, 0, 0);
    for (uint32_t w = 0; w < b.weightCount && w < 4; ++w)
      p = Add3(p, Scale3(AsPoint(m[b.bones[w]], b.position), b.weights[w]));
    b.skinned = p;
  }
  if (positionsOnly) return;
  auto skinnedNormal = [&](const QEN_MeshBlendVertex& b) {
    Vec3 normal(0, 0, 0);
    for (uint32_t w = 0; w < b.weightCount && w < 4; ++w)
      normal = Add3(normal, Scale3(AsDirection(m[b.bones[w]], b.normal), b.weights[w]));
    return normal;
  };
  for (uint32_t g = 0; g < groups.size(); ++g) {
    const QEN_FaceGroup& group = groups[g];
    QEN_VertexBuffer* vb = group.vertexBuffer;
    auto* bytes = vb ? static_cast<uint8_t*>(vb->Lock(0, 0)) : nullptr;
    if (!bytes) continue;
    const uint32_t normalOffset = IsModelGroup(g) ? 44 : 12;
    for (uint32_t j = 0; j < group.vertexCount; ++j) {
      const QEN_MeshBlendVertex& b = blendVertices[groupNumbers[g].Blend(j)];
      uint8_t* v = bytes + static_cast<size_t>(j) * vb->vertexSize;
      Store3(v, b.skinned);
      if (computeBlendNormals) Store3(v + normalOffset, skinnedNormal(b));
    }
    vb->Unlock();
  }
}

void QEN_Mesh::ComputeTangents(uint32_t g) {
  if (!IsModelGroup(g)) return;
  QEN_FaceGroup& group = groups[g];
  QEN_VertexBuffer* vb = group.vertexBuffer;
  QEN_IndexBuffer* ib = group.indexBuffer;
  if (!vb || !ib) return;
  auto* bytes = static_cast<uint8_t*>(vb->Lock(0, 0));
  const void* indices = ib->Lock(0, 0);
  if (bytes && indices) {
    const uint32_t n = group.vertexCount;
    std::vector<Vec3> tan(n, Vec3(0, 0, 0)), bin(n, Vec3(0, 0, 0));
    auto at = [&](uint32_t i) { return bytes + static_cast<size_t>(i) * vb->vertexSize; };
    for (uint32_t t = 0; t + 2 < group.indexCount; t += 3) {
      const uint32_t i0 = IndexAt(indices, ib->indexSize, t), i1 = IndexAt(indices, ib->indexSize, t + 1),
                     i2 = IndexAt(indices, ib->indexSize, t + 2);
      if (i0 >= n || i1 >= n || i2 >= n) continue;
      const Vec3 p0 = Load3(at(i0)), x1 = Sub3(Load3(at(i1)), p0), x2 = Sub3(Load3(at(i2)), p0);
      float w[3][2];
      for (int k = 0; k < 3; ++k) std::memcpy(w[k], at(k == 0 ? i0 : k == 1 ? i1 : i2) + 84, 8);
      const float s1 = w[1][0] - w[0][0], s2 = w[2][0] - w[0][0], t1 = w[1][1] - w[0][1], t2 = w[2][1] - w[0][1];
      const float d = s1 * t2 - s2 * t1;
      Vec3 sdir(0, 0, 0), tdir(0, 0, 0);
      if (d != 0.0f) {
        const float r = 1.0f / d;
        sdir = Scale3(Sub3(Scale3(x1, t2), Scale3(x2, t1)), r);
        tdir = Scale3(Sub3(Scale3(x2, s1), Scale3(x1, s2)), r);
      }
      for (uint32_t i : {i0, i1, i2}) tan[i] = Add3(tan[i], sdir), bin[i] = Add3(bin[i], tdir);
    }
    for (uint32_t i = 0; i < n && !IsCancelled(); ++i) {
      const Vec3 normal = Load3(at(i) + 44);
      const Vec3 tangent = Unit3(Sub3(tan[i], Scale3(normal, Dot3(normal, tan[i]))));
      const float hand = Dot3(Cross3(normal, tan[i]), bin[i]) < 0 ? -1.0f : 1.0f;
      Store3(at(i) + 56, tangent);
      Store3(at(i) + 68, Scale3(Cross3(normal, tangent), hand));
    }
  }
  if (indices) ib->Unlock();
  if (bytes) vb->Unlock();
}

// Corners are numbered by the mesh vertex their buffer vertex was built from,
// so buffer vertices sharing a mesh vertex (seams) share one normal; the
// accumulators are kept per number found in the group, so every read and
// write stays inside the group's buffer.
void QEN_Mesh::CalculateNormals(uint32_t g, uint32_t count, const uint32_t* list) {
  if (!IsLoaded() || g >= groups.size()) return;
  QEN_FaceGroup& group = groups[g];
  QEN_VertexBuffer* vb = group.vertexBuffer;
  QEN_IndexBuffer* ib = group.indexBuffer;
  if (!vb || !ib || group.vertexCount == 0) return;
  const uint32_t n = group.vertexCount;
  auto number = [&](uint32_t local) { return MeshVertexNumber(g, local); };
  // One accumulator per distinct number, found once per buffer vertex through
  // a sorted copy.
  std::vector<uint32_t> slotNumbers(n);
  for (uint32_t i = 0; i < n; ++i) slotNumbers[i] = number(i);
  std::sort(slotNumbers.begin(), slotNumbers.end());
  slotNumbers.erase(std::unique(slotNumbers.begin(), slotNumbers.end()), slotNumbers.end());
  std::vector<uint32_t> slotOf(n);
  for (uint32_t i = 0; i < n; ++i)
    slotOf[i] = static_cast<uint32_t>(std::lower_bound(slotNumbers.begin(), slotNumbers.end(), number(i)) -
                                      slotNumbers.begin());
  const bool all = !list || count == 0;
  std::vector<bool> affected(slotNumbers.size(), all);
  if (!all)
    for (uint32_t k = 0; k < count; ++k) {
      const auto it = std::lower_bound(slotNumbers.begin(), slotNumbers.end(), list[k]);
      if (it != slotNumbers.end() && *it == list[k]) affected[static_cast<size_t>(it - slotNumbers.begin())] = true;
    }
  auto* bytes = static_cast<uint8_t*>(vb->Lock(0, 0));
  const void* indices = ib->Lock(0, 0);
  if (bytes && indices) {
    auto at = [&](uint32_t i) { return bytes + static_cast<size_t>(i) * vb->vertexSize; };
    std::vector<Vec3> sum(slotNumbers.size(), Vec3(0, 0, 0));
    std::vector<uint32_t> hits(slotNumbers.size(), 0);
    for (uint32_t t = 0; t + 2 < group.indexCount; t += 3) {
      uint32_t local[3];
      for (int k = 0; k < 3; ++k) local[k] = IndexAt(indices, ib->indexSize, t + static_cast<uint32_t>(k));
      if (local[0] >= n || local[1] >= n || local[2] >= n) continue;
      const Vec3 p0 = Load3(at(local[0]));
      const Vec3 normal = Unit3(Cross3(Sub3(Load3(at(local[1])), p0), Sub3(Load3(at(local[2])), p0)));
      for (uint32_t corner : local) {
        const uint32_t slot = slotOf[corner];
        if (!affected[slot]) continue;
        sum[slot] = Add3(sum[slot], normal);
        ++hits[slot];
      }
    }
    const uint32_t offset = IsModelGroup(g) ? 44 : 12;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t slot = slotOf[i];
      if (hits[slot]) Store3(at(i) + offset, Scale3(sum[slot], 1.0f / static_cast<float>(hits[slot])));
    }
  }
  if (indices) ib->Unlock();
  if (bytes) vb->Unlock();
}

uint32_t QEN_Mesh::MeshVertexNumber(uint32_t g, uint32_t local) const {
  if (g >= groupNumbers.size() || g >= groups.size()) return local;
  const QEN_MeshGroupNumbers& numbers = groupNumbers[g];
  const size_t count = numbers.wide ? numbers.vertices32.size() : numbers.vertices16.size();
  return count == groups[g].vertexCount && local < count ? numbers.Vertex(local) : local;
}

void QEN_Mesh::CalculateAllNormals() {
  for (uint32_t g = 0; g < groups.size(); ++g) CalculateNormals(g, 0, nullptr);
}

void QEN_Mesh::CenterPivot(uint32_t flags) {
  if (!IsLoaded()) return;
  boxValid = false;
  CalculateBBox(nullptr);
  const Vec3 mn = boxCorners[0], mx = boxCorners[7];
  const Vec3 half = Scale3(Sub3(mx, mn), 0.5f);
  const Vec3 offset = Sub3(Scale3(mn, -1.0f), half);
  for (QEN_FaceGroup& group : groups) {
    QEN_VertexBuffer* vb = group.vertexBuffer;
    auto* bytes = vb ? static_cast<uint8_t*>(vb->Lock(0, 0)) : nullptr;
    if (!bytes) continue;
    for (uint32_t j = 0; j < group.vertexCount; ++j) {
      uint8_t* v = bytes + static_cast<size_t>(j) * vb->vertexSize;
      Vec3 p = Add3(Load3(v), offset);
      if (flags & 1) p.x += half.x;
      else if (flags & 2) p.x -= half.x;
      if (flags & 4) p.y += half.y;
      else if (flags & 8) p.y -= half.y;
      if (flags & 16) p.z -= half.z;
      else if (flags & 32) p.z += half.z;
      Store3(v, p);
    }
    vb->Unlock();
  }
  boxValid = false;
}

Vec3 QEN_Mesh::GetVertexPosition(uint32_t, const uint8_t* vertex) const { return Load3(vertex); }
void QEN_Mesh::SetVertexPosition(uint32_t, uint8_t* vertex, const Vec3& p) const { Store3(vertex, p); }
Vec3 QEN_Mesh::GetVertexNormal(uint32_t g, const uint8_t* vertex) const {
  return Load3(vertex + (IsModelGroup(g) ? 44 : 12));
}
void QEN_Mesh::SetVertexNormal(uint32_t g, uint8_t* vertex, const Vec3& n) const {
  Store3(vertex + (IsModelGroup(g) ? 44 : 12), n);
}
Vec3 QEN_Mesh::GetVertexTangent(uint32_t g, const uint8_t* vertex) const {
  return IsModelGroup(g) ? Load3(vertex + 56) : Vec3(0, 0, 0);
}
Vec3 QEN_Mesh::GetVertexBinormal(uint32_t g, const uint8_t* vertex) const {
  return IsModelGroup(g) ? Load3(vertex + 68) : Vec3(0, 0, 0);
}
void QEN_Mesh::GetVertexUV(uint32_t g, const uint8_t* vertex, uint32_t set, float* u, float* v) const {
  if (set > 3) return;
  const uint8_t* p = vertex + (IsModelGroup(g) ? 84 : 28) + 8 * set;
  if (u) std::memcpy(u, p, 4);
  if (v) std::memcpy(v, p + 4, 4);
}
void QEN_Mesh::SetVertexUV(uint32_t g, uint8_t* vertex, uint32_t set, float u, float v) const {
  if (set > 3) return;
  uint8_t* p = vertex + (IsModelGroup(g) ? 84 : 28) + 8 * set;
  std::memcpy(p, &u, 4);
  std::memcpy(p + 4, &v, 4);
}

uint32_t QEN_Mesh::GetVertexColor(uint32_t g, const uint8_t* vertex) const {
  uint32_t device;
  std::memcpy(&device, vertex + (IsModelGroup(g) ? 80 : 24), 4);
  uint32_t argb = 0;
  Render::GetDeviceColor(&argb, device);
  return argb;
}
void QEN_Mesh::SetVertexColor(uint32_t g, uint8_t* vertex, uint32_t argb) const {
  const uint32_t device = Render::ToDeviceColor(argb);
  std::memcpy(vertex + (IsModelGroup(g) ? 80 : 24), &device, 4);
}

QEN_MeshDummy* QEN_Mesh::GetDummy(int32_t index) const {
  if (index < 0) return nullptr;
  size_t i = static_cast<size_t>(index);
  if (i < dummies.size()) return dummies[i];
  i -= dummies.size();
  for (const auto& list : boneDummies) {
    if (i < list.size()) return list[i];
    i -= list.size();
  }
  return nullptr;
}

int32_t QEN_Mesh::GetDummyIndex(const QEN_MeshDummy* dummy) const {
  const uint32_t n = GetDummyCount();
  for (uint32_t i = 0; i < n; ++i)
    if (GetDummy(static_cast<int32_t>(i)) == dummy) return static_cast<int32_t>(i);
  return -1;
}

int32_t QEN_Mesh::FindDummy(const char* text) const {
  const uint32_t n = GetDummyCount();
  for (uint32_t i = 0; i < n; ++i)
    if (GetDummy(static_cast<int32_t>(i))->name == text) return static_cast<int32_t>(i);
  return -1;
}

QEN_MeshDummy* QEN_Mesh::FindBoneDummy(uint32_t bone, const char* text) const {
  if (bone >= boneDummies.size()) return nullptr;
  for (QEN_MeshDummy* d : boneDummies[bone])
    if (d->name == text) return d;
  return nullptr;
}

int32_t QEN_Mesh::FindBone(const char* text) const {
  if (!IsLoaded()) return -1;
  for (size_t i = 0; i < boneNames.size(); ++i)
    if (boneNames[i] == text) return static_cast<int32_t>(i);
  return -1;
}

uint32_t QEN_Mesh::GetDummyCount() const {
  size_t n = dummies.size();
  for (const auto& list : boneDummies) n += list.size();
  return static_cast<uint32_t>(n);
}

uint32_t QEN_Mesh::GetCollisionDummyCount() const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < GetDummyCount(); ++i) n += GetDummy(static_cast<int32_t>(i))->collision != 0;
  return n;
}

QEN_Material* QEN_Mesh::FindMaterial(const char* text) const {
  const int32_t i = FindMaterialIndex(text);
  return i < 0 ? nullptr : materials[static_cast<size_t>(i)];
}

int32_t QEN_Mesh::FindMaterialIndex(const char* text) const {
  if (!IsLoaded()) return -1;
  for (size_t i = 0; i < materials.size(); ++i)
    if (materials[i] && materials[i]->materialName == text) return static_cast<int32_t>(i);
  return -1;
}
