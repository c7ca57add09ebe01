// Fuzz target for the tunnel's disk-image drive: the boot sector's layout
// checks and the walk of the root directory and the FAT. The first 12 bytes
// name the file to open (NUL-padded), the rest is the image, written to a
// file and opened as an image drive opens it. The file found is read whole in
// steps of a few sizes, with seeks from each origin on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machines/msx/storage/msx_tunnel_drives.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("tunnel_disk_fuzzer");
  if (g_folder.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kName = 12;
  if (size < kName || size > DriveFileDSK::kMaxImageBytes + kName) return 0;
  if (!fuzz::WriteFuzzFile(g_folder + "in.dsk", data + kName, size - kName)) return 0;
  DriveFileFolder image(nullptr);
  if (!image.Open(g_folder + "in.dsk", "in.dsk")) std::abort();  // just written
  DriveFileDSK disk(nullptr, &image);
  const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), kName));
  if (!disk.IsUsable() || !disk.Open(std::string(), name)) return 0;
  static uint8_t buffer[4096];
  uint32_t total = 0;
  for (uint32_t step = 1; !disk.IsEOF() && total < DriveFileDSK::kMaxImageBytes; step = step * 7 % 4093 + 1) {
    const uint32_t got = disk.Read(buffer, step);
    if (got > step) std::abort();
    if (got == 0) break;
    total += got;
  }
  disk.Seek(-3, 2);
  disk.Read(buffer, sizeof buffer);
  disk.Seek(-100, 1);
  disk.Read(buffer, 10);
  disk.Seek(int64_t(1) << 40, 0);
  disk.Read(buffer, sizeof buffer);
  disk.Close();
  return 0;
}
