// Writes scene.obj and .ANI files for the tests straight from the format
// tables, so the readers are checked against the layout and not against
// themselves.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/scene3d/model_file_writer.h"

namespace s3files {

struct AniKeyRow {
  int32_t frame = 0;
  float pos[3] = {}, rot[4] = {0, 0, 0, 1};
};
struct AniTrackRows {
  std::string name;
  std::vector<AniKeyRow> keys;
};
struct AniModel {
  int32_t zero = 0, version = 51, first = 0, last = 0;
  int32_t keysOverride = -1, tracksOverride = -1;  // -1: the real counts
  std::vector<AniTrackRows> tracks;
};

inline void AniKeys(Bytes& b, const AniTrackRows& t) {
  Str(b, t.name);
  for (const AniKeyRow& k : t.keys) {
    I32(b, k.frame);
    for (float v : k.pos) F32(b, v);
    for (float v : k.rot) F32(b, v);
  }
}

inline int32_t AniKeyCount(const AniModel& m) {
  if (m.keysOverride >= 0 || m.keysOverride < -1) return m.keysOverride;
  return m.tracks.empty() ? 0 : static_cast<int32_t>(m.tracks[0].keys.size());
}

inline Bytes WriteAniPack(const AniModel& m) {
  Bytes b;
  I32(b, m.zero), I32(b, m.version), I32(b, m.first), I32(b, m.last);
  I32(b, AniKeyCount(m));
  I32(b, m.tracksOverride != -1 ? m.tracksOverride : static_cast<int32_t>(m.tracks.size()));
  for (const AniTrackRows& t : m.tracks) AniKeys(b, t);
  return b;
}

// One track without a track count.
inline Bytes WriteAniTrack(const AniModel& m) {
  Bytes b;
  I32(b, m.zero), I32(b, m.version), I32(b, m.first), I32(b, m.last);
  I32(b, AniKeyCount(m));
  AniKeys(b, m.tracks.at(0));
  return b;
}

struct ObjRecord {
  int32_t group = 0;
  std::string name, script;
  float pos[3] = {}, rot[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1}, min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
};
struct SceneObjModel {
  int32_t head0 = 7, head1 = 9, groups = 0;
  std::vector<ObjRecord> records;
  std::vector<std::pair<int32_t, int32_t>> links;
  int32_t recordsOverride = -1, linksOverride = -1;
};

inline Bytes WriteSceneObj(const SceneObjModel& m) {
  Bytes b;
  I32(b, m.head0), I32(b, m.head1), I32(b, m.groups);
  I32(b, m.recordsOverride != -1 ? m.recordsOverride : static_cast<int32_t>(m.records.size()));
  for (const ObjRecord& r : m.records) {
    I32(b, r.group);
    Str(b, r.name);
    Str(b, r.script);
    for (float v : r.pos) F32(b, v);
    for (float v : r.rot) F32(b, v);
    for (float v : r.scale) F32(b, v);
    for (float v : r.min) F32(b, v);
    for (float v : r.max) F32(b, v);
  }
  I32(b, m.linksOverride != -1 ? m.linksOverride : static_cast<int32_t>(m.links.size()));
  for (const auto& [a, c] : m.links) I32(b, a), I32(b, c);
  return b;
}

}  // namespace s3files
