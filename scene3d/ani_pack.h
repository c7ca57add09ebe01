// AniPack: named animation tracks over one shared frame range, one key
// (position and rotation) per frame. A scene loads one as its routes; objects
// follow the tracks and scripts ask them for points and times.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

// The packs' own low bits under a group bit, so their handles never resolve
// as another kind's.
constexpr uint64_t kAniKindBit = 1ull << 24;
constexpr uint64_t kAniKeyTypeMask = kAniKindBit | 0x2;
constexpr uint64_t kAniTrackTypeMask = kAniKindBit | 0x4;
constexpr uint64_t kAniPackTypeMask = kAniKindBit | 0x8;
constexpr int32_t kAniFileVersion = 51;

struct AniKey {
  uint64_t typeMask = kAniKeyTypeMask;
  int32_t frame = 0;  // as read; lookups go by position in the track
  Vec3 position;
  Quaternion rotation;
};

struct AniTrack {
  uint64_t typeMask = kAniTrackTypeMask;
  int32_t index = 0;
  QEN_String name;
  std::vector<AniKey> keys;  // the pack's keys per track
};

class AniPack {
 public:
  uint64_t typeMask = kAniPackTypeMask;

  // Reads folder/name.ANI through the file system. A file that does not open
  // or is not a pack gives false; a damaged one also logs, and either way the
  // pack keeps what it had.
  bool Load(const QEN_String& folder, const QEN_String& name);
  void Save(const QEN_String& name) const;
  bool SaveTrack(const QEN_String& name, const AniTrack* track) const;
  bool LoadTrack(const QEN_String& name, AniTrack* track);

  AniTrack* FindTrack(const QEN_String& name) const;
  void GetValues(const AniTrack* track, float frame, Vec3* position, Quaternion* rotation) const;
  float FindTime(const AniTrack* track, const Vec3& point, float step) const;
  float GetLength(const AniTrack* track, float step) const;
  void SetKey(AniTrack* track, const Vec3* position, const Quaternion* rotation, int32_t index);
  void GetKey(const AniTrack* track, Vec3* position, Quaternion* rotation, int32_t index) const;
  void SetKeyAndSpread(AniTrack* track, const Vec3* position, const Quaternion* rotation, int32_t index);
  void FreeTracks();

  uint32_t GetFirstFrame() const { return first_frame_; }
  uint32_t GetLastFrame() const { return last_frame_; }
  int32_t GetKeysPerTrack() const { return keys_per_track_; }
  int32_t GetTrackCount() const { return static_cast<int32_t>(tracks_.size()); }
  AniTrack* GetTrack(int32_t index) const;

 private:
  Vec3 PositionAt(const AniTrack* track, float frame) const;

  uint32_t first_frame_ = 0, last_frame_ = 0;
  int32_t keys_per_track_ = 0;
  std::vector<std::unique_ptr<AniTrack>> tracks_;
};
