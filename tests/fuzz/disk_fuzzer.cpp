// Fuzz target for the disk-image manager: the input after a 16-byte prefix is
// a disk image, inserted as a memory copy and, when bit 0 of the first byte is
// set, also as an image file; the geometry is worked out on insertion. The
// prefix gives a few sector addresses (sector, side, track, density as signed
// bytes and words) that are read, written and written linearly; the written
// boot sector makes the file image work its geometry out again. Then every
// sector the worked-out geometry names is read as the controllers address it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/containers/buffer.h"
#include "machines/framework/disk/msx_disk_manager.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_audio_mixer.h"
#include "machines/framework/zk_machine.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_disk_path;

class DiskFuzzMachine : public ZK_Machine {
 public:
  DiskFuzzMachine() : ZK_Machine(nullptr, new ZK_AudioMixer(nullptr), 2) { cpu_ = new MSX_CPU(this); }
};

int16_t Signed16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void Exercise(MSX_DiskManager& disks, int32_t drive, const uint8_t* prefix) {
  static uint8_t sector[512];
  for (int i = 0; i < 3; ++i) {
    const uint8_t* a = prefix + 1 + i * 5;
    const int32_t number = Signed16(a), side = int8_t(a[2]) % 4, track = int8_t(a[3]);
    const int32_t density = a[4] & 1 ? 1 : (a[4] & 2 ? 0 : 512);
    int32_t size = 0;
    disks.ReadSector(drive, sector, number, side, track, density, &size);
    if (size < 0 || size > 512) std::abort();
    disks.WriteSector(drive, sector, number, side, track, density);
    disks.WriteLinearSector(drive, sector, number);
  }
  disks.ReadSector(drive, sector, -1, 0, 0, 0, nullptr);
  disks.WriteLinearSector(drive, sector, 0);
}

// Sectors from 1 on each side of each track, at both densities the
// controllers ask for; a hard disk's in order, up to a cap. Each one that
// starts inside the image is read.
void ReadEverySector(MSX_DiskManager& disks, int32_t drive) {
  static uint8_t sector[512];
  const MSX_DiskManager::Drive* d = disks.GetDrive(drive);
  if (!d || !d->HoldsImage()) return;
  auto read = [&](int32_t number, int32_t side, int32_t track, int32_t density) {
    // Addresses past the image fail alike; the prefix's addresses try those.
    if (disks.GetSectorOffset(drive, number, side, track, density) > d->image_size) return;
    int32_t size = 0;
    disks.ReadSector(drive, sector, number, side, track, density, &size);
    if (size < 0 || size > 512) std::abort();
  };
  if (d->kind == MSX_DiskManager::kHardDisk) {
    const int32_t count = std::min(d->sectors_per_track, 4096);
    for (int32_t s = 1; s <= count; ++s) read(s, 0, 0, 0);
    return;
  }
  const int32_t tracks = std::min(d->tracks, 100), sides = std::min(d->sides, 2);
  const int32_t per_track = std::min(d->sectors_per_track, 64);
  for (int32_t track = 0; track < tracks; ++track)
    for (int32_t side = 0; side < sides; ++side)
      for (int32_t s = 1; s <= per_track; ++s)
        for (int32_t density : {0, 1}) read(s, side, track, density);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string folder = fuzz::MakeFuzzFolder("disk_fuzzer");
  if (folder.empty()) std::abort();
  g_disk_path = folder + "in.dsk";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > (4 << 20)) return 0;
  DiskFuzzMachine machine;
  MSX_DiskManager disks(&machine);
  Buffer image(uint32_t(size - 16));
  if (size > 16) std::memcpy(image.GetData(), data + 16, size - 16);
  if (disks.InsertDiskBuffer(0, &image, data[0] & 2)) {
    Exercise(disks, 0, data);
    ReadEverySector(disks, 0);
  }
  if ((data[0] & 1) && fuzz::WriteFuzzFile(g_disk_path, data + 16, size - 16) &&
      disks.InsertDiskFile(1, g_disk_path.c_str(), data[0] & 4)) {
    Exercise(disks, 1, data);
    ReadEverySector(disks, 1);
  }
  return 0;
}
