// Fuzz target for the Commodore disk images. The input after its first byte
// is written as an image file and read as a D64 (first byte 0), a G64 (1) or
// a NIB (2); what reads is laid out on the drive's half-tracks as an insert
// does, and every track's bits are walked through the GCR decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "machines/c64/c64_disk_image.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_path;

// Every five-bit group of every entry up to its length (in bits), as the
// drive reads them; a group is taken from a 16-bit window at once (walking
// bit by bit made one input cost tens of milliseconds).
void WalkTracks(const C64_DiskTracks& tracks) {
  for (uint32_t e = 0; e < C64_DiskTracks::kEntries; ++e) {
    const uint32_t bits = tracks.GetLength(e);
    if (bits > C64_DiskTracks::kEntryBits) std::abort();
    const uint8_t* entry = tracks.Entry(e);
    for (uint32_t b = 0; b + 5 <= bits; b += 5) {
      const uint32_t at = b >> 3;
      const uint32_t next = at + 1 < C64_DiskTracks::kEntryBits / 8 ? entry[at + 1] : 0;
      const uint32_t window = uint32_t(entry[at]) << 8 | next;
      C64_DiskTracks::Decode((window >> (11 - (b & 7))) & 0x1F);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz::MakeFuzzFolder("c64_disk_fuzzer");
  if (folder.empty()) std::abort();
  g_path = folder + "in.img";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  if (!fuzz::WriteFuzzFile(g_path, data + 1, size - 1)) return 0;
  const QEN_String path(g_path.c_str());
  C64_DiskTracks tracks;
  switch (data[0] % 3) {
    case 0:
      if (auto image = C64_D64Image::Read(path)) tracks.BuildFromD64(*image);
      break;
    case 1:
      if (auto image = C64_G64Image::Read(path)) tracks.LoadG64(*image);
      break;
    default:
      if (auto image = C64_NIBImage::Read(path)) tracks.LoadNIB(*image);
      break;
  }
  WalkTracks(tracks);
  return 0;
}
