#include "scene3d/qen_kinematic.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_mesh.h"

namespace {

std::vector<std::pair<QEN_String, int32_t>>& EventNames() {
  static std::vector<std::pair<QEN_String, int32_t>> names;
  return names;
}

constexpr size_t kKeyBytes = 44;

Vec3 Lerp(const Vec3& a, const Vec3& b, float s) {
  return Vec3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

}  // namespace

void AddKinEventName(const char* name, int32_t id) { EventNames().emplace_back(QEN_String(name ? name : ""), id); }

int32_t FindKinEventName(const char* name) {
  for (const auto& [key, id] : EventNames())
    if (key == name) return id;
  return 0;
}

void ClearKinEventNames() { EventNames().clear(); }
void FreeKinEventNames() {
  EventNames().clear();
  EventNames().shrink_to_fit();
}

bool QEN_Kinematic::Load(const QEN_String& folder, const QEN_String& file, int unused) {
  File* f = FileSystemOpen(folder, file);
  if (!f) return false;
  const bool ok = LoadKIN(f, unused);
  FileSystemClose(f);
  return ok;
}

bool QEN_Kinematic::LoadKIN(File* file, int) {
  if (!file) return false;
  std::vector<uint8_t> image;
  return ReadModelFile(file, &image) && LoadKINImage(image.data(), image.size());
}

bool QEN_Kinematic::LoadKINImage(const uint8_t* data, size_t size) {
  ModelFileCursor in(data, size);
  const int32_t zero = in.Int();
  const int32_t version = in.Int();
  if (zero != 0 || version != 52) {
    Log("LoadKIN -> KIN file format version (%d) not supported", version);
    return false;
  }
  auto corrupted = [&] {
    Log("LoadKIN -> KIN file corrupted (%s)", name.CStr());
    return false;
  };
  in.Int();
  const int32_t first = in.Int();
  const int32_t last = in.Int();
  const int32_t count = in.Int();
  if (!in.ok()) return corrupted();
  if (count < 0 || count >= 256) {
    Log("LoadKIN -> Numbones overloads %d", 256);
    return false;
  }
  // Every track must cover the frame range, so the range bounds the keys.
  if (first < 0 || last < first) return corrupted();
  const uint32_t frames = static_cast<uint32_t>(last - first) + 1;
  firstFrame = static_cast<uint32_t>(first);
  lastFrame = static_cast<uint32_t>(last);
  loopStart = firstFrame;
  try {
    bones.assign(static_cast<size_t>(count), QEN_KinBone{});
  } catch (const std::bad_alloc&) {
    Log("LoadKIN -> Not enough memory to reserve bones");
    return false;
  }
  try {
    boneMatrices.assign(static_cast<size_t>(count), Matrix::Identity());
  } catch (const std::bad_alloc&) {
    Log("LoadKIN -> Not enough memory to reserve matrices");
    return false;
  }
  numBones = static_cast<uint32_t>(count);
  std::vector<int32_t> parents(bones.size(), -1);
  for (size_t b = 0; b < bones.size(); ++b) {
    QEN_KinBone& bone = bones[b];
    bone.index = static_cast<int32_t>(b);
    bone.name = in.Text();
    parents[b] = in.Int();
    const int32_t keys = in.Int();
    if (!in.ok() || keys < 0 || static_cast<size_t>(keys) > in.left() / kKeyBytes) return corrupted();
    if (static_cast<uint32_t>(keys) < frames) {
      Log("LoadKIN -> bone %s has %d keys for %u frames (%s)", bone.name.CStr(), keys, frames, name.CStr());
      return false;
    }
    if (parents[b] >= count) {
      Log("LoadKIN -> bone %s parent %d out of range (%s)", bone.name.CStr(), parents[b], name.CStr());
      return false;
    }
    bone.keyFlags = 7;
    bone.keys.resize(static_cast<size_t>(keys));
    for (QEN_KinKey& key : bone.keys) {
      in.Int();
      key.position.x = in.Float(), key.position.y = in.Float(), key.position.z = in.Float();
      key.rotation.x = in.Float(), key.rotation.y = in.Float(), key.rotation.z = in.Float();
      key.rotation.w = in.Float();
      key.scale.x = in.Float(), key.scale.y = in.Float(), key.scale.z = in.Float();
    }
  }
  // A parent chain that comes back to itself would make hierarchy walks endless.
  for (size_t b = 0; b < bones.size(); ++b) {
    int32_t p = parents[b];
    for (size_t steps = 0; p >= 0; ++steps, p = parents[static_cast<size_t>(p)]) {
      if (steps > bones.size()) {
        Log("LoadKIN -> bone parents form a cycle (%s)", name.CStr());
        return false;
      }
    }
    bones[b].parent = parents[b] >= 0 ? &bones[static_cast<size_t>(parents[b])] : nullptr;
  }
  const int32_t eventCount = in.Int();
  if (!in.ok() || eventCount < 0 || static_cast<size_t>(eventCount) > in.left() / 5) return corrupted();
  events.assign(static_cast<size_t>(eventCount), QEN_KinEvent{});
  for (QEN_KinEvent& e : events) {
    const int32_t frame = in.Int();
    QEN_String eventName = in.Text();
    if (!in.ok()) return corrupted();
    if (eventName.CStr()[0] == '@') {
      e = QEN_KinEvent{};
      if (eventName == "@loopstart") loopStart = static_cast<uint32_t>(frame);
      continue;
    }
    const int32_t id = FindKinEventName(eventName.CStr());
    if ((id & 255) == 0) {
      e = QEN_KinEvent{};
      Log("Error GetEvent -> name=%s kin=%s", eventName.CStr(), name.CStr());
      continue;
    }
    e.frame = static_cast<uint16_t>(frame);
    e.id = static_cast<uint8_t>(id);
  }
  return true;
}

void QEN_Kinematic::InterpolateKey(uint32_t index, float frame, Vec3* position, Quaternion* rotation,
                                   Vec3* scale) const {
  if (index >= bones.size() || bones[index].keys.empty()) return;
  const QEN_KinBone& bone = bones[index];
  float t = frame;
  if (!(t >= static_cast<float>(firstFrame))) t = static_cast<float>(firstFrame);
  if (t > static_cast<float>(lastFrame)) t = static_cast<float>(lastFrame);
  const uint32_t k0 = static_cast<uint32_t>(t);
  const uint32_t k1 = std::min(k0 + 1, lastFrame);
  const float s = t - static_cast<float>(k0);
  const size_t last = bone.keys.size() - 1;
  const QEN_KinKey& a = bone.keys[std::min<size_t>(k0 - firstFrame, last)];
  const QEN_KinKey& b = bone.keys[std::min<size_t>(k1 - firstFrame, last)];
  if (rotation) {
    if (bone.keyFlags & 2)
      Quaternion::Slerp(rotation, s, a.rotation, b.rotation);
    else
      *rotation = Quaternion(1, 0, 0, 0);
  }
  if (position) *position = bone.keyFlags & 1 ? Lerp(a.position, b.position, s) : Vec3(0, 0, 0);
  if (scale) *scale = bone.keyFlags & 4 ? Lerp(a.scale, b.scale, s) : Vec3(1, 1, 1);
}

void QEN_Kinematic::ComputeBoneLocal(uint32_t bone, float frame, Matrix* out) const {
  Vec3 p(0, 0, 0), s(1, 1, 1);
  Quaternion r(1, 0, 0, 0);
  InterpolateKey(bone, frame, &p, &r, &s);
  *out = ScaleRotateTranslate(s, r, p);
}

void QEN_Kinematic::ComputeBoneMatrices(float frame, const QEN_Mesh* mesh) {
  if (!mesh || mesh->GetNumBones() != numBones || boneMatrices.size() < numBones) return;
  for (uint32_t i = 0; i < numBones; ++i) {
    Matrix local;
    ComputeBoneLocal(i, frame, &local);
    Matrix::Multiply(&boneMatrices[i], mesh->boneOffsets[i], local);
  }
}

bool QEN_Kinematic::BlendKinematics(const QEN_Kinematic* a, float frameA, const QEN_Kinematic* b, float frameB,
                                    float weight) {
  if (!a || !b || a->numBones != b->numBones) {
    Log("Kinematic::BlendKinematics -> Kins have not the same number of bones");
    return false;
  }
  const float w = std::clamp(weight, 0.0f, 1.0f);
  const uint32_t n = std::min({numBones, a->numBones, static_cast<uint32_t>(boneMatrices.size())});
  for (uint32_t i = 0; i < n; ++i) {
    Vec3 pa(0, 0, 0), sa(1, 1, 1), pb(0, 0, 0), sb(1, 1, 1);
    Quaternion ra(1, 0, 0, 0), rb(1, 0, 0, 0), r;
    a->InterpolateKey(i, frameA, &pa, &ra, &sa);
    b->InterpolateKey(i, frameB, &pb, &rb, &sb);
    Quaternion::Slerp(&r, w, ra, rb);
    boneMatrices[i] = ScaleRotateTranslate(Lerp(sa, sb, w), r, Lerp(pa, pb, w));
  }
  return true;
}

void QEN_Kinematic::ComputeHierarchy(QEN_SkinNode* node, float frame, bool withParent) {
  if (!node || !node->bone) return;
  const uint32_t i = static_cast<uint32_t>(node->bone->index);
  if (i >= boneMatrices.size()) return;
  Matrix local;
  ComputeBoneLocal(i, frame, &local);
  if (withParent && node->bone->parent) {
    Matrix::Multiply(&boneMatrices[i], local, boneMatrices[static_cast<size_t>(node->bone->parent->index)]);
  } else {
    boneMatrices[i] = local;
  }
  for (auto& child : node->children) ComputeHierarchy(child.get(), frame, withParent);
}

QEN_KinBone* QEN_Kinematic::FindBone(const char* text) {
  for (QEN_KinBone& bone : bones)
    if (bone.name == text) return &bone;
  return nullptr;
}

int32_t QEN_Kinematic::FindBoneIndex(const char* text) {
  QEN_KinBone* bone = FindBone(text);
  return bone ? bone->index : -1;
}

void QEN_Kinematic::BuildSkinTree() {
  QEN_KinBone* root = nullptr;
  for (QEN_KinBone& bone : bones)
    if (!bone.parent) {
      root = &bone;
      break;
    }
  if (!root) return;
  skinTree_ = std::make_unique<QEN_SkinNode>();
  skinTree_->bone = root;
  // Parents are acyclic (checked at load), so this ends.
  std::vector<QEN_SkinNode*> todo{skinTree_.get()};
  while (!todo.empty()) {
    QEN_SkinNode* node = todo.back();
    todo.pop_back();
    for (QEN_KinBone& bone : bones) {
      if (bone.parent != node->bone) continue;
      node->children.push_back(std::make_unique<QEN_SkinNode>());
      node->children.back()->bone = &bone;
    }
    for (auto& child : node->children) todo.push_back(child.get());
  }
}

namespace {
QEN_SkinNode* SearchSkin(QEN_SkinNode* node, const char* text) {
  if (!node) return nullptr;
  if (node->bone && node->bone->name == text) return node;
  for (auto& child : node->children)
    if (QEN_SkinNode* found = SearchSkin(child.get(), text)) return found;
  return nullptr;
}

template <typename F>
void ForSubtree(QEN_SkinNode* node, bool recursive, F&& f) {
  if (!node || !node->bone) return;
  f(*node->bone);
  if (recursive)
    for (auto& child : node->children) ForSubtree(child.get(), true, f);
}

void DumpNode(std::FILE* out, const QEN_SkinNode* node, int depth) {
  if (!node || !node->bone) return;
  for (int i = 0; i < depth; ++i) std::fputc('\t', out);
  std::fprintf(out, "%s\n\r", node->bone->name.CStr());
  for (const auto& child : node->children) DumpNode(out, child.get(), depth + 1);
}
}  // namespace

QEN_SkinNode* QEN_Kinematic::FindSkin(const char* text) {
  if (!skinTree_) BuildSkinTree();
  return SearchSkin(skinTree_.get(), text);
}

bool QEN_Kinematic::HasSkin(const QEN_SkinNode* node) const {
  if (!node || !skinTree_) return false;
  std::vector<const QEN_SkinNode*> todo{skinTree_.get()};
  while (!todo.empty()) {
    const QEN_SkinNode* at = todo.back();
    todo.pop_back();
    if (at == node) return true;
    for (const auto& child : at->children) todo.push_back(child.get());
  }
  return false;
}

bool QEN_Kinematic::SetSkinMatrix(QEN_SkinNode* node, const Matrix& m, bool recursive) {
  ForSubtree(node, recursive, [&](QEN_KinBone& bone) {
    if (static_cast<size_t>(bone.index) < boneMatrices.size()) boneMatrices[static_cast<size_t>(bone.index)] = m;
  });
  return true;
}

bool QEN_Kinematic::MultiplySkinMatrix(QEN_SkinNode* node, const Matrix& m, bool recursive) {
  ForSubtree(node, recursive, [&](QEN_KinBone& bone) {
    if (static_cast<size_t>(bone.index) >= boneMatrices.size()) return;
    Matrix& target = boneMatrices[static_cast<size_t>(bone.index)];
    const Matrix old = target;
    Matrix::Multiply(&target, m, old);
  });
  return true;
}

bool QEN_Kinematic::SetSkinFlags(QEN_SkinNode* node, int32_t flags, bool recursive) {
  ForSubtree(node, recursive, [&](QEN_KinBone& bone) { bone.keyFlags = static_cast<uint8_t>(flags); });
  return true;
}

bool QEN_Kinematic::SetBoneFlags(const char* text, int32_t flags) {
  if (QEN_KinBone* bone = FindBone(text)) bone->keyFlags = static_cast<uint8_t>(flags);
  return true;
}

void QEN_Kinematic::DumpSkinTree(std::FILE* out) {
  if (!skinTree_) BuildSkinTree();
  if (out) DumpNode(out, skinTree_.get(), 0);
}

bool QEN_Kinematic::CreateEvents(int32_t count) {
  if (count > kMaxEvents) {
    Log("Kinematic::CreateEvents -> Not enough memory to reserve %d events", count);
    return false;
  }
  events.assign(count > 0 ? static_cast<size_t>(count) : 0, QEN_KinEvent{});
  return true;
}

void QEN_Kinematic::SetEvent(int32_t index, int32_t frame, int32_t id) {
  if (QEN_KinEvent* e = GetEvent(index)) {
    e->frame = static_cast<uint16_t>(frame);
    e->id = static_cast<uint8_t>(id);
  }
}

QEN_KinEvent* QEN_Kinematic::GetEvent(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < events.size() ? &events[static_cast<size_t>(index)] : nullptr;
}
