// The disks the engine can list: mounted volumes with a Windows-style drive
// type, their free and total space, and the user's standard folders.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Drive types as scripts number them.
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
constexpr uint32_t kDriveCdrom = 5;
constexpr uint32_t kDriveRamdisk = 6;

struct Volume {
  uint32_t type = kDriveUnknown;
  std::string mount;  // the mount point, as the mount table spells it
  std::string device;
  std::string label;       // from /dev/disk/by-label, else empty
  std::string identifier;  // from /dev/disk/by-uuid, else empty
};

// The volumes of a mount table text (the format of /proc/self/mounts): one per
// mount point, first mount wins; pseudo file systems (proc, sysfs, cgroups,
// devpts...) are left out. Labels and identifiers are not filled here.
std::vector<Volume> ParseMountTable(std::string_view table);
// The mounted volumes that answer a space query, with labels and identifiers.
std::vector<Volume> ListVolumes();
// Free bytes the user may use and total bytes of the volume holding path.
bool VolumeSpace(const char* path, uint64_t* free_bytes, uint64_t* total_bytes);

// The XDG user folder of a user-dirs key ("PICTURES", "MUSIC", "DOWNLOAD",
// "DOCUMENTS", "VIDEOS", "PUBLICSHARE"...), from $XDG_CONFIG_HOME/user-dirs.dirs
// with xdg-user-dirs' defaults under $HOME; no trailing slash. Empty when
// neither the file nor $HOME gives one.
std::string UserFolder(std::string_view key);

}  // namespace plat
