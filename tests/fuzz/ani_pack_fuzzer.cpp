// Fuzz target for the animation-pack reader. The input after its first byte
// is written as a pack file in the target's own folder and loaded; a loaded
// pack is then asked what scripts ask of it: values along each track, the
// nearest time to a point and the track's length. When bit 0 of the first
// byte is set the same file is also read back as a single track.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene3d/ani_pack.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("ani_pack_fuzzer");
  if (g_folder.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  if (!fuzz::WriteFuzzFile(g_folder + "in.ANI", data + 1, size - 1)) return 0;
  AniPack pack;
  if (!pack.Load(QEN_String(g_folder.c_str()), QEN_String("in"))) return 0;
  const float first = float(pack.GetFirstFrame()), last = float(pack.GetLastFrame());
  for (int32_t i = 0; i < pack.GetTrackCount() && i < 8; ++i) {
    AniTrack* track = pack.GetTrack(i);
    if (pack.FindTrack(track->name) == nullptr) std::abort();
    Vec3 position;
    Quaternion rotation;
    for (const float frame : {first - 1, first, (first + last) / 2 + 0.5f, last, last + 1})
      pack.GetValues(track, frame, &position, &rotation);
    pack.FindTime(track, position, 0.25f);
    pack.GetLength(track, 1.0f);
    pack.GetKey(track, &position, &rotation, 0);
    pack.SetKeyAndSpread(track, &position, &rotation, pack.GetKeysPerTrack() / 2);
  }
  if (data[0] & 1) {
    AniTrack track;
    pack.LoadTrack(QEN_String((g_folder + "in").c_str()), &track);
  }
  return 0;
}
