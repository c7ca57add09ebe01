// Writes MSH and KIN files for the tests straight from the format tables, so
// the readers are checked against the layout and not against themselves.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace s3files {

using Bytes = std::vector<uint8_t>;

inline void I32(Bytes& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void F32(Bytes& b, float v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
inline void U16(Bytes& b, uint16_t v) { b.push_back(v & 255), b.push_back(v >> 8); }
inline void Str(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

struct MapEntry {
  int32_t flags = 0, set = 1, texture = -1;
};
struct MapChunk {
  int32_t tag = 2;  // stage + 1
  std::vector<MapEntry> entries;
};
struct MshMaterial {
  std::string name = "mat";
  int32_t mode = 0;
  std::vector<MapChunk> maps;
  bool colours = true;
  float ambient[4] = {0.1f, 0.2f, 0.3f, 1}, diffuse[4] = {1, 0.5f, 0.25f, 1}, emissive[4] = {0, 0, 0, 1},
        specular[4] = {1, 1, 1, 1};
  float shininess = 4;
  float alpha = 0;
  int32_t layerBlend = 2, twoSided = 1, second = 0;
  std::string name1 = "n1", shader = "", name3 = "n3";
  std::vector<int32_t> strayTags;  // tags that carry nothing, written before the end
};
struct MshVertex {
  float pos[3] = {}, normal[3] = {0, 0, 1}, rgba[4] = {1, 1, 1, 1};
  std::vector<float> uv;  // S pairs
  std::vector<std::pair<int32_t, float>> weights;
};
struct MshGroup {
  int32_t material = 1;
  std::vector<int32_t> vertices, indices;
};
struct MshDummy {
  std::string name;
  float pos[3] = {}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1}, min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
};
struct MshBone {
  std::string name;
  float pos[3] = {}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
  std::vector<MshDummy> dummies;
};
struct MshModel {
  int32_t zero = 0, version = 52;
  std::vector<std::string> textures;
  std::vector<MshMaterial> materials;
  uint16_t vertexFlags = 0;
  uint8_t sets = 1;
  std::vector<MshVertex> vertices;
  std::vector<std::array<int32_t, 4>> faces;  // a, b, c, material number
  std::vector<MshGroup> groups;
  std::vector<MshDummy> dummies;
  std::vector<MshBone> bones;
  int32_t boneCountOverride = -1;
};

inline void Dummy(Bytes& b, const MshDummy& d) {
  Str(b, d.name);
  Str(b, "");
  for (float v : d.pos) F32(b, v);
  for (float v : d.rot) F32(b, v);
  for (float v : d.scale) F32(b, v);
  for (float v : d.min) F32(b, v);
  for (float v : d.max) F32(b, v);
}

inline Bytes WriteMsh(const MshModel& m) {
  Bytes b;
  I32(b, m.zero);
  I32(b, m.version);
  I32(b, static_cast<int32_t>(m.textures.size()));
  for (const auto& t : m.textures) Str(b, t);
  I32(b, static_cast<int32_t>(m.materials.size()));
  for (const MshMaterial& mat : m.materials) {
    Str(b, mat.name);
    I32(b, mat.mode);
    for (const MapChunk& c : mat.maps) {
      I32(b, c.tag);
      I32(b, static_cast<int32_t>(c.entries.size()));
      for (const MapEntry& e : c.entries) I32(b, e.flags), I32(b, e.set), I32(b, e.texture);
    }
    for (int32_t t : mat.strayTags) I32(b, t);
    if (mat.colours) {
      I32(b, 100);
      for (const float* c : {mat.ambient, mat.diffuse, mat.emissive, mat.specular})
        for (int i = 0; i < 4; ++i) F32(b, c[i]);
      F32(b, mat.shininess);
      F32(b, mat.alpha);
      I32(b, mat.layerBlend);
      I32(b, mat.twoSided);
      I32(b, mat.second);
      Str(b, mat.name1);
      Str(b, mat.shader);
      Str(b, mat.name3);
    }
    I32(b, 0);
  }
  const int32_t bones = m.boneCountOverride >= 0 ? m.boneCountOverride : static_cast<int32_t>(m.bones.size());
  U16(b, static_cast<uint16_t>(bones));
  U16(b, m.vertexFlags);
  b.push_back(m.sets);
  b.push_back(0), b.push_back(0), b.push_back(0);
  I32(b, static_cast<int32_t>(m.vertices.size()));
  for (const MshVertex& v : m.vertices) {
    for (float f : v.pos) F32(b, f);
    for (float f : v.normal) F32(b, f);
    for (int c = 0; c < ((m.vertexFlags & 1) ? 4 : 3); ++c) F32(b, v.rgba[c]);
    for (size_t i = 0; i < static_cast<size_t>(m.sets) * 2; ++i) F32(b, i < v.uv.size() ? v.uv[i] : 0.0f);
    if (bones) {
      I32(b, static_cast<int32_t>(v.weights.size()));
      for (const auto& [bone, w] : v.weights) I32(b, bone), F32(b, w);
    }
  }
  I32(b, static_cast<int32_t>(m.faces.size()));
  for (const auto& f : m.faces)
    for (int32_t v : f) I32(b, v);
  I32(b, static_cast<int32_t>(m.groups.size()));
  for (const MshGroup& g : m.groups) {
    I32(b, g.material);
    I32(b, static_cast<int32_t>(g.vertices.size()));
    for (int32_t v : g.vertices) I32(b, v);
    I32(b, static_cast<int32_t>(g.indices.size()));
    for (int32_t v : g.indices) I32(b, v);
  }
  I32(b, static_cast<int32_t>(m.dummies.size()));
  for (const MshDummy& d : m.dummies) Dummy(b, d);
  for (const MshBone& bone : m.bones) {
    I32(b, static_cast<int32_t>(bone.dummies.size()));
    for (const MshDummy& d : bone.dummies) Dummy(b, d);
  }
  for (const MshBone& bone : m.bones) {
    Str(b, bone.name);
    for (float v : bone.pos) F32(b, v);
    for (float v : bone.rot) F32(b, v);
    for (float v : bone.scale) F32(b, v);
  }
  return b;
}

struct KinKey {
  float pos[3] = {}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
};
struct KinBone {
  std::string name;
  int32_t parent = -1;
  std::vector<KinKey> keys;
  int32_t keyCountOverride = -1;  // -1: the real count
};
struct KinModel {
  int32_t zero = 0, version = 52, loop = 0, first = 0, last = 0;
  std::vector<KinBone> bones;
  int32_t boneCountOverride = -1;
  std::vector<std::pair<int32_t, std::string>> events;
};

inline Bytes WriteKin(const KinModel& k) {
  Bytes b;
  I32(b, k.zero);
  I32(b, k.version);
  I32(b, k.loop);
  I32(b, k.first);
  I32(b, k.last);
  I32(b, k.boneCountOverride >= 0 ? k.boneCountOverride : static_cast<int32_t>(k.bones.size()));
  for (const KinBone& bone : k.bones) {
    Str(b, bone.name);
    I32(b, bone.parent);
    I32(b, bone.keyCountOverride != -1 ? bone.keyCountOverride : static_cast<int32_t>(bone.keys.size()));
    int32_t frame = k.first;
    for (const KinKey& key : bone.keys) {
      I32(b, frame++);
      for (float v : key.pos) F32(b, v);
      for (float v : key.rot) F32(b, v);
      for (float v : key.scale) F32(b, v);
    }
  }
  I32(b, static_cast<int32_t>(k.events.size()));
  for (const auto& [frame, name] : k.events) I32(b, frame), Str(b, name);
  return b;
}

}  // namespace s3files
