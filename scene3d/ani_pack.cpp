// Animation packs: the .ANI readers and writers and the time lookups along a
// track. Files are outside input: every count is checked against the bytes
// left before anything is kept.
#include "scene3d/ani_pack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "scene3d/model_file_cursor.h"

namespace {

constexpr size_t kAniKeyBytes = 32;

QEN_String AniFileName(const QEN_String& name) { return QEN_String((std::string(name.CStr()) + ".ANI").c_str()); }

bool ReadWholeFile(File* file, std::vector<uint8_t>* image) {
  const bool ok = ReadModelFile(file, image);
  FileSystemClose(file);
  return ok;
}

AniKey ReadKey(ModelFileCursor& in) {
  AniKey key;
  key.frame = in.Int();
  key.position.x = in.Float(), key.position.y = in.Float(), key.position.z = in.Float();
  key.rotation.x = in.Float(), key.rotation.y = in.Float(), key.rotation.z = in.Float();
  key.rotation.w = in.Float();
  return key;
}

void PutInt(std::vector<uint8_t>& out, int32_t v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}
void PutFloat(std::vector<uint8_t>& out, float v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}

void PutTrack(std::vector<uint8_t>& out, const AniTrack& track, int32_t keys) {
  const char* name = track.name.CStr();
  out.insert(out.end(), name, name + std::char_traits<char>::length(name) + 1);
  for (int32_t k = 0; k < keys; ++k) {
    AniKey key;
    if (static_cast<size_t>(k) < track.keys.size()) key = track.keys[k];
    PutInt(out, key.frame);
    PutFloat(out, key.position.x), PutFloat(out, key.position.y), PutFloat(out, key.position.z);
    PutFloat(out, key.rotation.x), PutFloat(out, key.rotation.y), PutFloat(out, key.rotation.z);
    PutFloat(out, key.rotation.w);
  }
}

bool WriteDiskFile(const QEN_String& name, const std::vector<uint8_t>& bytes) {
  File* file = FileSystemOpenPath(AniFileName(name).CStr(), "wb", false, 0);
  if (!file) return false;
  const bool ok = file->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  FileSystemClose(file);
  return ok;
}

}  // namespace

bool AniPack::Load(const QEN_String& folder, const QEN_String& name) {
  File* file = FileSystemOpen(folder, AniFileName(name));
  if (!file) return false;
  std::vector<uint8_t> image;
  const bool read = ReadWholeFile(file, &image);
  ModelFileCursor in(image.data(), image.size());
  const int32_t zero = in.Int();
  const int32_t version = in.Int();
  if (!read || !in.ok() || zero != 0 || version != kAniFileVersion) return false;
  const uint32_t first = static_cast<uint32_t>(in.Int());
  const uint32_t last = static_cast<uint32_t>(in.Int());
  // Every key takes 32 bytes and every track at least its name's NUL.
  const uint32_t keys = in.Count(kAniKeyBytes);
  const uint32_t count = in.Count(1 + static_cast<size_t>(keys) * kAniKeyBytes);
  std::vector<std::unique_ptr<AniTrack>> tracks;
  for (uint32_t t = 0; in.ok() && t < count; ++t) {
    auto track = std::make_unique<AniTrack>();
    track->index = static_cast<int32_t>(t);
    track->name = in.Text();
    track->keys.reserve(keys);
    for (uint32_t k = 0; in.ok() && k < keys; ++k) track->keys.push_back(ReadKey(in));
    tracks.push_back(std::move(track));
  }
  if (!in.ok()) {
    Log("AniPack::Load damaged file <%s>", name.CStr());
    return false;
  }
  first_frame_ = first;
  last_frame_ = last;
  keys_per_track_ = static_cast<int32_t>(keys);
  tracks_ = std::move(tracks);
  return true;
}

void AniPack::Save(const QEN_String& name) const {
  std::vector<uint8_t> out;
  PutInt(out, 0), PutInt(out, kAniFileVersion);
  PutInt(out, static_cast<int32_t>(first_frame_)), PutInt(out, static_cast<int32_t>(last_frame_));
  PutInt(out, keys_per_track_), PutInt(out, GetTrackCount());
  for (const auto& track : tracks_) PutTrack(out, *track, keys_per_track_);
  WriteDiskFile(name, out);
}

bool AniPack::SaveTrack(const QEN_String& name, const AniTrack* track) const {
  if (!track) return false;
  std::vector<uint8_t> out;
  PutInt(out, 0), PutInt(out, kAniFileVersion);
  PutInt(out, static_cast<int32_t>(first_frame_)), PutInt(out, static_cast<int32_t>(last_frame_));
  PutInt(out, keys_per_track_);
  PutTrack(out, *track, keys_per_track_);
  return WriteDiskFile(name, out);
}

bool AniPack::LoadTrack(const QEN_String& name, AniTrack* track) {
  if (!track) return false;
  File* file = FileSystemOpenPath(AniFileName(name).CStr(), "rb", false, 0);
  if (!file) return false;
  std::vector<uint8_t> image;
  const bool read = ReadWholeFile(file, &image);
  ModelFileCursor in(image.data(), image.size());
  const int32_t zero = in.Int();
  const int32_t version = in.Int();
  if (!read || !in.ok() || zero != 0 || version != kAniFileVersion) return false;
  in.Int(), in.Int();
  const int32_t stored = in.Int();
  const int32_t n = std::max(0, std::min(stored, keys_per_track_));
  QEN_String track_name = in.Text();
  std::vector<AniKey> keys;
  if (in.ok() && static_cast<size_t>(n) > in.left() / kAniKeyBytes) in.Fail();
  for (int32_t k = 0; in.ok() && k < n; ++k) keys.push_back(ReadKey(in));
  if (!in.ok()) {
    Log("AniPack::LoadTrack damaged file <%s>", name.CStr());
    return false;
  }
  // A short track holds its last key to the end of the range.
  if (!keys.empty())
    keys.resize(static_cast<size_t>(keys_per_track_), keys.back());
  else
    keys.resize(static_cast<size_t>(keys_per_track_));
  track->name = track_name;
  track->keys = std::move(keys);
  return true;
}

AniTrack* AniPack::GetTrack(int32_t index) const {
  if (index < 0 || index >= GetTrackCount()) return nullptr;
  return tracks_[index].get();
}

AniTrack* AniPack::FindTrack(const QEN_String& name) const {
  for (const auto& track : tracks_)
    if (track->name.CompareNoCase(name) == 0) return track.get();
  return nullptr;
}

void AniPack::GetValues(const AniTrack* track, float frame, Vec3* position, Quaternion* rotation) const {
  if (!track) return;
  // In double: a last frame near 2^32 rounds up past it as a float.
  const double first = first_frame_, last = last_frame_;
  double t = frame;
  if (!(t >= first)) t = first;  // NaN lands on the first frame too
  if (t > last) t = last;
  const uint32_t k0 = static_cast<uint32_t>(t);
  const uint32_t k1 = std::min(k0 + 1, last_frame_);
  const float s = static_cast<float>(t - k0);
  int64_t i0 = int64_t{k0} - first_frame_, i1 = int64_t{k1} - first_frame_;
  const int64_t keys = static_cast<int64_t>(track->keys.size());
  if (i0 < 0 || i1 < 0 || i0 >= keys || i1 >= keys) {
    Log("AniPack::GetValues overflow!!");
    // Stay on the keys there are; a track without keys gives the rest pose.
    if (keys == 0) {
      if (position) *position = Vec3();
      if (rotation) *rotation = Quaternion(1, 0, 0, 0);
      return;
    }
    i0 = std::clamp<int64_t>(i0, 0, keys - 1);
    i1 = std::clamp<int64_t>(i1, 0, keys - 1);
  }
  const AniKey& a = track->keys[static_cast<size_t>(i0)];
  const AniKey& b = track->keys[static_cast<size_t>(i1)];
  if (rotation) Quaternion::Slerp(rotation, s, a.rotation, b.rotation);
  if (position) position->Lerp(a.position, b.position, s);
}

Vec3 AniPack::PositionAt(const AniTrack* track, float frame) const {
  Vec3 p;
  GetValues(track, frame, &p, nullptr);
  return p;
}

float AniPack::FindTime(const AniTrack* track, const Vec3& point, float step) const {
  // A step that does not move on would never end the fine pass.
  if (!track || !(step > 0.0f)) return 0.0f;
  const int64_t first = first_frame_, stop = int64_t{last_frame_} - 1;
  const int64_t keys = static_cast<int64_t>(track->keys.size());
  float best = FLT_MAX;
  int64_t coarse = 0;
  bool visited = false;
  for (int64_t i = first; i < stop && i - first < keys; ++i) {
    const float d = Distance(point, track->keys[static_cast<size_t>(i - first)].position);
    if (!visited || d < best) best = d, coarse = i, visited = true;
  }
  float t = visited ? static_cast<float>(coarse) : 0.0f;
  float result = t;
  const float end = static_cast<float>(coarse + 1) > static_cast<float>(stop) ? t : t + 1.0f;
  best = FLT_MAX;
  while (t < end) {
    const float d = Distance(point, PositionAt(track, t));
    if (d < best) best = d, result = t;
    const float next = t + step;
    if (next == t) break;  // too small a step for the frame's magnitude
    t = next;
  }
  return result;
}

float AniPack::GetLength(const AniTrack* track, float step) const {
  if (!track || !(step > 0.0f)) return 0.0f;
  const float last = static_cast<float>(last_frame_);
  // Past the last key the track stands still: a file's frame range far
  // beyond its keys adds nothing, so the walk ends there.
  const float still = static_cast<float>(int64_t{first_frame_} + static_cast<int64_t>(track->keys.size()) - 1);
  Vec3 previous = PositionAt(track, static_cast<float>(first_frame_));
  float length = 0.0f;
  for (float t = static_cast<float>(first_frame_) + step; t < last;) {
    const Vec3 p = PositionAt(track, t);
    length += Distance(p, previous);
    previous = p;
    if (t >= still) break;
    const float next = t + step;
    if (next == t) break;
    t = next;
  }
  return length;
}

void AniPack::SetKey(AniTrack* track, const Vec3* position, const Quaternion* rotation, int32_t index) {
  if (!track || index < 0 || static_cast<size_t>(index) >= track->keys.size()) return;
  if (position) track->keys[index].position = *position;
  if (rotation) track->keys[index].rotation = *rotation;
}

void AniPack::GetKey(const AniTrack* track, Vec3* position, Quaternion* rotation, int32_t index) const {
  if (!track || index < 0 || static_cast<size_t>(index) >= track->keys.size()) return;
  if (position) *position = track->keys[index].position;
  if (rotation) *rotation = track->keys[index].rotation;
}

void AniPack::SetKeyAndSpread(AniTrack* track, const Vec3* position, const Quaternion* rotation, int32_t index) {
  if (!track || index < 0 || static_cast<size_t>(index) >= track->keys.size()) return;
  SetKey(track, position, rotation, index);
  const int64_t size = static_cast<int64_t>(track->keys.size());
  // Keys strictly between a and b go evenly onto the line from a to b.
  auto spread = [&](int64_t a, int64_t b) {
    if (a < 0 || b < 0 || a >= size || b >= size || b - a < 2) return;
    const Vec3 from = track->keys[a].position, to = track->keys[b].position;
    for (int64_t k = a + 1; k < b; ++k)
      track->keys[k].position.Lerp(from, to, static_cast<float>(k - a) / static_cast<float>(b - a));
  };
  spread(first_frame_, index);
  spread(index, int64_t{last_frame_} - 1);
}

void AniPack::FreeTracks() { tracks_.clear(); }
