#include "platform/volumes.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {

namespace {

// The mount table escapes blanks, tabs, newlines and backslashes as \ooo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool IsRemovableDisk(const std::string& device) {
  // /dev/sdb1 -> /sys/class/block/sdb1/../removable, or the disk's own flag.
  std::string base = device.substr(device.rfind('/') + 1);
  std::error_code ec;
  std::filesystem::path block = std::filesystem::canonical("/sys/class/block/" + base, ec);
  if (ec) return false;
  for (const auto& candidate : {block / "removable", block.parent_path() / "removable"}) {
    std::ifstream flag(candidate);
    char c = 0;
    if (flag.get(c)) return c == '1';
  }
  return false;
}

uint32_t DriveType(const std::string& device, const std::string& type) {
  static const char* const kRemote[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "ceph"};
  static const char* const kRam[] = {"tmpfs", "ramfs"};
  for (const char* t : kRemote)
    if (type == t) return kDriveRemote;
  for (const char* t : kRam)
    if (type == t) return kDriveRamdisk;
  if (device.rfind("/dev/sr", 0) == 0 || type == "iso9660" || type == "udf") return kDriveCdrom;
  if (device.rfind("/dev/", 0) == 0) return IsRemovableDisk(device) ? kDriveRemovable : kDriveFixed;
  if (type == "overlay" || type == "zfs" || type == "btrfs") return kDriveFixed;
  return kDriveUnknown;
}

// The name under /dev/disk/<by> whose link resolves to the device.
std::string DiskLinkName(const char* by, const std::string& device) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(device, ec);
  if (ec) return std::string();
  for (std::filesystem::directory_iterator it(std::string("/dev/disk/") + by, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code link_ec;
    if (std::filesystem::canonical(it->path(), link_ec) == target && !link_ec)
      return UnescapeMountField(it->path().filename().string());
  }
  return std::string();
}

}  // namespace

std::vector<Volume> ParseMountTable(std::string_view table) {
  std::vector<Volume> volumes;
  std::istringstream lines{std::string(table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    Volume v;
    v.device = UnescapeMountField(device);
    v.mount = UnescapeMountField(mount);
    v.type = DriveType(v.device, type);
    if (v.type == kDriveUnknown) continue;
    bool seen = false;
    for (const Volume& other : volumes) seen = seen || other.mount == v.mount;
    if (!seen) volumes.push_back(std::move(v));
  }
  return volumes;
}

std::vector<Volume> ListVolumes() {
  std::ifstream file("/proc/self/mounts");
  std::stringstream text;
  text << file.rdbuf();
  std::vector<Volume> out;
  for (Volume& v : ParseMountTable(text.str())) {
    uint64_t free_bytes = 0, total = 0;
    // A volume that cannot be queried (an empty reader, a dead share) is left out.
    if (!VolumeSpace(v.mount.c_str(), &free_bytes, &total)) continue;
    if (v.device.rfind("/dev/", 0) == 0) {
      v.label = DiskLinkName("by-label", v.device);
      v.identifier = DiskLinkName("by-uuid", v.device);
    }
    out.push_back(std::move(v));
  }
  return out;
}

bool VolumeSpace(const char* path, uint64_t* free_bytes, uint64_t* total_bytes) {
  struct statvfs st {};
  if (!path || ::statvfs(path, &st) != 0) return false;
  *free_bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  *total_bytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  return true;
}

std::string UserFolder(std::string_view key) {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env ? home_env : "";
  const char* config_env = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  std::string config = config_env && config_env[0] == '/' ? config_env : (home.empty() ? "" : home + "/.config");
  const std::string wanted = "XDG_" + std::string(key) + "_DIR";
  if (!config.empty()) {
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
      // XDG_PICTURES_DIR="$HOME/Pictures"
      size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos || line.compare(0, eq, wanted) != 0 ||
          eq != wanted.size())
        continue;
      std::string value = line.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.rfind("$HOME", 0) == 0) {
        if (home.empty()) return std::string();
        value = home + value.substr(5);
      }
      if (value.empty() || value[0] != '/') continue;  // only absolute folders count
      while (value.size() > 1 && value.back() == '/') value.pop_back();
      return value;
    }
  }
  if (home.empty()) return std::string();
  // xdg-user-dirs' own defaults.
  static const struct {
    const char* key;
    const char* folder;
  } kDefaults[] = {{"DESKTOP", "Desktop"},    {"DOWNLOAD", "Downloads"},  {"TEMPLATES", "Templates"},
                   {"PUBLICSHARE", "Public"}, {"DOCUMENTS", "Documents"}, {"MUSIC", "Music"},
                   {"PICTURES", "Pictures"},  {"VIDEOS", "Videos"}};
  for (const auto& d : kDefaults)
    if (key == d.key) return home + "/" + d.folder;
  return std::string();
}

}  // namespace plat
