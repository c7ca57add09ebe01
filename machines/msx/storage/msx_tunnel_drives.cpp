// Folder and disk-image drives of the host-call tunnel.
#include "machines/msx/storage/msx_tunnel_drives.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/fs.h"

namespace {

bool SameNoCase(const std::string& a, const std::string& b) { return TextCompareNoCase(a.c_str(), b.c_str()) == 0; }

std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Appends the components of a '/'-separated path to parts; ".." takes one
// back and fails when none is left, so nothing climbs above the drive's root.
bool AddComponents(const std::string& path, std::vector<std::string>* parts) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts->empty()) {
        Log("ZKTunnel :: refused a path above the drive's root <%s>", path.c_str());
        return false;
      }
      parts->pop_back();
      continue;
    }
    parts->push_back(part);
  }
  return true;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(plat::ResolvePath(path), error);
  return error ? std::string() : resolved.string();
}

// Sectors per track, heads and tracks of the media byte; false when unknown.
bool MediaGeometry(uint32_t media, uint64_t image_size, uint32_t* sectors, uint32_t* heads, uint32_t* tracks) {
  switch (media) {
    case 0xE5: *sectors = 26, *heads = 1, *tracks = 77; return true;
    case 0xED:
    case 0xF9: *sectors = 9, *heads = 2, *tracks = 80; return true;
    case 0xEE:
    case 0xEF:
    case 0xF0: *sectors = image_size == 1474560 ? 18 : 32, *heads = 2, *tracks = 80; return true;
    case 0xF5: *sectors = 12, *heads = 4, *tracks = 80; return true;
    case 0xF8: *sectors = 9, *heads = 1, *tracks = 80; return true;
    case 0xFA: *sectors = 8, *heads = 1, *tracks = 80; return true;
    case 0xFB: *sectors = 8, *heads = 2, *tracks = 80; return true;
    case 0xFC: *sectors = 9, *heads = 1, *tracks = 40; return true;
    case 0xFD: *sectors = 9, *heads = 2, *tracks = 40; return true;
    case 0xFE: *sectors = 8, *heads = 1, *tracks = 40; return true;
    case 0xFF: *sectors = 8, *heads = 2, *tracks = 40; return true;
    default: return false;
  }
}

// The 11 characters of a root-directory name: name and extension padded, upper case.
std::string DirectoryName(const std::string& file_name) {
  const size_t dot = file_name.rfind('.');
  std::string name = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : file_name.substr(dot + 1);
  name.resize(8, ' ');
  ext.resize(3, ' ');
  std::string out = name + ext;
  for (char& c : out) c = ToUpperChar(c);
  return out;
}

}  // namespace

TunnelPath SplitTunnelPath(const std::string& path) {
  TunnelPath out;
  std::string rest = Slashed(path);
  if (rest.size() >= 2 && rest[1] == ':') {
    out.drive = rest.substr(0, 2);
    rest.erase(0, 2);
  }
  const size_t slash = rest.rfind('/');
  if (slash != std::string::npos) {
    out.directory = rest.substr(0, slash + 1);
    rest.erase(0, slash + 1);
  }
  out.name = rest;
  return out;
}

// ---- DriveFileFolder ----

bool DriveFileFolder::Open(const std::string& path, const std::string&) {
  Close();
  if (path.empty() || FileSystemIsDirectory(path.c_str())) return false;
  file_ = FileSystemOpenPath(path.c_str(), "rb", true, 0);
  return file_ != nullptr;
}

void DriveFileFolder::Close() {
  if (file_) FileSystemClose(file_);
  file_ = nullptr;
}

void DriveFileFolder::SetPosition(int64_t position) {
  if (file_) file_->SeekTo(std::max<int64_t>(position, 0));
}

int64_t DriveFileFolder::GetPosition() { return file_ ? file_->Tell() : 0; }

int64_t DriveFileFolder::Seek(int64_t offset, int32_t origin) {
  if (!file_) return 0;
  if (origin >= 0 && origin <= 2) file_->Seek(offset, origin);
  return file_->Tell();
}

bool DriveFileFolder::IsEOF() { return !file_ || file_->IsEOF(); }

uint32_t DriveFileFolder::Read(uint8_t* buffer, uint32_t count) { return file_ ? file_->ReadBytes(buffer, count) : 0; }

// Opened for reading: the host's write fails and reports 0.
uint32_t DriveFileFolder::Write(const uint8_t* buffer, uint32_t count) {
  return file_ ? file_->WriteBytes(buffer, count) : 0;
}

// ---- DriveFileDSK ----

DriveFileDSK::DriveFileDSK(MSX_TunnelDrive* drive, DriveFile* image) : DriveFile(drive) {
  Load(image);
  if (!usable_) Log("ZKTunnel :: disk image not usable (size, media byte or boot sector)");
}

void DriveFileDSK::Load(DriveFile* image) {
  if (!image) return;
  image->SetPosition(0);
  const int64_t size = image->Seek(0, 2);
  image->SetPosition(0);
  if (size < 512 || size > int64_t(kMaxImageBytes)) return;
  image_.resize(size_t(size));
  if (image->Read(image_.data(), uint32_t(size)) != uint32_t(size)) return;
  bytes_per_sector_ = Word(11);
  sectors_per_cluster_ = image_[13];
  reserved_ = image_[14];
  fats_ = image_[16];
  root_entries_ = Word(17);
  media_ = image_[21];
  sectors_per_fat_ = Word(22);
  heads_ = Word(26);
  hidden_ = Word(28);
  if (size == 368640 && media_ == 0xF9) media_ = 0xF8;
  uint32_t sectors = 0, heads = 0, tracks = 0;
  if (!MediaGeometry(media_, uint64_t(size), &sectors, &heads, &tracks)) return;
  const uint64_t total_sectors = uint64_t(sectors) * tracks * heads;
  if (uint64_t(size) != total_sectors * bytes_per_sector_) return;
  if (bytes_per_sector_ == 0 || sectors_per_cluster_ == 0) return;
  clusters_ = uint32_t(total_sectors / sectors_per_cluster_);
  fs_name_ = clusters_ <= 4084 ? "FAT12" : clusters_ <= 65524 ? "FAT16" : clusters_ > 268435444 ? "ExFAT" : "FAT32";
  cluster_bytes_ = sectors_per_cluster_ * bytes_per_sector_;
  usable_ = CheckLayout();
}

// The root directory takes as many whole sectors as its entries need; the
// FAT, the root and the start of the data must lie inside the image.
bool DriveFileDSK::CheckLayout() {
  const uint64_t bps = bytes_per_sector_;
  const uint64_t root_sectors = (uint64_t(root_entries_) * 32 + bps - 1) / bps;
  const uint64_t fat = uint64_t(reserved_ + hidden_) * bps;
  const uint64_t root = (uint64_t(sectors_per_fat_) * fats_ + reserved_ + hidden_) * bps;
  const uint64_t data = root + root_sectors * bps;
  const uint64_t size = image_.size();
  if (sectors_per_fat_ == 0 || fat + uint64_t(sectors_per_fat_) * bps > size) return false;
  if (root + uint64_t(root_entries_) * 32 > size || data >= size) return false;
  fat_start_ = uint32_t(fat);
  root_start_ = uint32_t(root);
  data_start_ = uint32_t(data);
  return true;
}

uint32_t DriveFileDSK::NextCluster(uint32_t cluster) const {
  const uint64_t at = fat_start_ + uint64_t(cluster / 2) * 3;
  if (at + 2 >= uint64_t(fat_start_) + uint64_t(sectors_per_fat_) * bytes_per_sector_) return 0xFFF;
  if (cluster & 1) return (image_[at + 1] >> 4) | (image_[at + 2] << 4);
  return Word(uint32_t(at)) & 0x0FFF;
}

uint32_t DriveFileDSK::FileSize() const {
  if (!entry_) return 0;
  const uint32_t at = EntryOffset() + 28;
  return Word(at) | (Word(at + 2) << 16);
}

bool DriveFileDSK::Open(const std::string&, const std::string& name) {
  position_ = 0;
  entry_ = 0;
  if (!usable_) return false;
  const std::string wanted = DirectoryName(name);
  for (uint32_t i = 1; i <= root_entries_; ++i) {
    const uint8_t* entry = &image_[root_start_ + (i - 1) * 32];
    if (entry[0] == 0 || entry[0] == 0xE5) continue;
    if (TextCompareNoCase(std::string(reinterpret_cast<const char*>(entry), 11).c_str(), wanted.c_str()) == 0) {
      entry_ = i;
      return true;
    }
  }
  return false;
}

void DriveFileDSK::Close() {
  entry_ = 0;
  position_ = 0;
}

int64_t DriveFileDSK::Seek(int64_t offset, int32_t origin) {
  if (origin == 0) position_ = offset;
  if (origin == 1) position_ += offset;
  if (origin == 2) position_ = int64_t(FileSize()) + offset;
  position_ = std::max<int64_t>(position_, 0);
  return position_;
}

bool DriveFileDSK::IsEOF() { return !entry_ || position_ >= int64_t(FileSize()); }

uint32_t DriveFileDSK::Read(uint8_t* buffer, uint32_t count) {
  const int64_t size = FileSize();
  if (!entry_ || position_ < 0 || position_ >= size) return 0;
  uint32_t cluster = Word(EntryOffset() + 26);
  // A chain never has more links than the disk has clusters: a looping FAT stops here.
  uint32_t steps_left = clusters_ + 2;
  for (int64_t skip = position_ / cluster_bytes_; skip > 0; --skip) {
    if (cluster < 2 || cluster > 4080 || steps_left-- == 0) return 0;
    cluster = NextCluster(cluster);
  }
  uint32_t offset = uint32_t(position_ % cluster_bytes_);
  uint32_t wanted = uint32_t(std::min<int64_t>(count, size - position_));
  uint32_t copied = 0;
  while (wanted > 0 && cluster >= 2 && cluster <= 4080 && steps_left-- > 0) {
    const uint64_t at = data_start_ + uint64_t(cluster - 2) * cluster_bytes_ + offset;
    const uint32_t n = std::min(cluster_bytes_ - offset, wanted);
    if (at + n > image_.size()) break;
    std::memcpy(buffer + copied, &image_[at], n);
    copied += n;
    wanted -= n;
    offset = 0;
    cluster = NextCluster(cluster);
  }
  position_ += copied;
  return copied;
}

// ---- MSX_TunnelDrive ----

MSX_TunnelDrive::MSX_TunnelDrive(int32_t number, const std::string& root, FileTable* files)
    : number_(number), kind_(kFolder), root_(root), files_(files) {
  if (!root_.empty() && root_.back() != '/' && root_.back() != '\\') root_ += '/';
  name_ = std::string(1, char('A' + number)) + ":";
}

MSX_TunnelDrive::MSX_TunnelDrive(int32_t number, std::unique_ptr<DriveFile> image, FileTable* files)
    : number_(number), kind_(kImage), image_(std::move(image)), files_(files) {
  name_ = std::string(1, char('A' + number)) + ":";
}

MSX_TunnelDrive::~MSX_TunnelDrive() { EndFind(); }

bool MSX_TunnelDrive::InsideRoot(const std::string& host_path) const {
  const std::string root = Canonical(Slashed(root_));
  const std::string path = Canonical(host_path);
  if (root.empty() || path.empty()) return false;
  if (path == root) return true;
  const std::string prefix = root.back() == '/' ? root : root + "/";
  if (path.compare(0, prefix.size(), prefix) == 0) return true;
  Log("ZKTunnel :: refused a path outside the root of %s <%s>", name_.c_str(), host_path.c_str());
  return false;
}

bool MSX_TunnelDrive::FolderOf(const TunnelPath& parts, std::string* folder) const {
  if (!parts.drive.empty() && !SameNoCase(parts.drive, name_)) return false;
  std::vector<std::string> components;
  if (!parts.drive.empty() || (!parts.directory.empty() && parts.directory[0] == '/')) {
    if (!AddComponents(parts.directory, &components)) return false;
  } else if (!AddComponents(current_, &components)) {
    return false;
  }
  const std::string below = Joined(components);
  *folder = Slashed(root_) + below + (below.empty() ? "" : "/");
  return kind_ == kImage || InsideRoot(*folder);
}

int32_t MSX_TunnelDrive::OpenFile(const std::string& path) {
  int32_t slot = 0;
  while (slot < kMaxOpenFiles && (*files_)[slot]) ++slot;
  if (slot == kMaxOpenFiles) return -2;
  const TunnelPath parts = SplitTunnelPath(path);
  std::string folder;
  if (parts.name.empty() || parts.name == "." || parts.name == ".." || !FolderOf(parts, &folder)) return -1;
  std::unique_ptr<DriveFile> file;
  std::string host;
  if (kind_ == kFolder) {
    if (!InsideRoot(folder + parts.name)) return -1;
    host = Canonical(folder + parts.name);
    file = std::make_unique<DriveFileFolder>(this);
  } else {
    file = std::make_unique<DriveFileDSK>(this, image_.get());
  }
  if (!file->Open(host, parts.name)) return -1;
  (*files_)[slot] = std::move(file);
  return slot;
}

bool MSX_TunnelDrive::CloseFile(int32_t slot) {
  if (slot < 0 || slot >= kMaxOpenFiles || !(*files_)[slot]) return false;
  (*files_)[slot]->Close();
  (*files_)[slot].reset();
  return true;
}

bool MSX_TunnelDrive::FindFirst(const std::string& pattern, FileInfo* entry) {
  EndFind();
  if (kind_ == kImage) return false;
  const TunnelPath parts = SplitTunnelPath(pattern);
  std::string folder;
  if (!FolderOf(parts, &folder)) return false;
  listing_folder_ = folder;
  listing_at_root_ = Canonical(folder) == Canonical(Slashed(root_));
  const std::string name = parts.name.empty() ? "*.*" : parts.name;
  listing_ = FileSystemFindFirst(folder.c_str(), name.c_str(), entry, false);
  if (!listing_) return false;
  if (!NextVisible(true, entry)) {
    EndFind();
    return false;
  }
  return true;
}

bool MSX_TunnelDrive::FindNext(FileInfo* entry) {
  if (kind_ == kImage || !listing_) return false;
  return NextVisible(false, entry);
}

// "." is never shown, nor ".." at the root; nor an entry whose link leads
// out of the root.
bool MSX_TunnelDrive::NextVisible(bool first, FileInfo* entry) {
  bool have = first;
  for (;;) {
    if (!have && !FileSystemFindNext(listing_, entry)) return false;
    have = false;
    const std::string name = entry->name.CStr();
    if (name == "." || (name == ".." && listing_at_root_)) continue;
    if (name != ".." && !InsideRoot(listing_folder_ + name)) continue;
    return true;
  }
}

void MSX_TunnelDrive::EndFind() {
  if (listing_) FileSystemFindClose(listing_);
  listing_ = nullptr;
}

bool MSX_TunnelDrive::ChangeDirectory(const std::string& path) {
  if (path == ".") return true;
  std::vector<std::string> components;
  AddComponents(current_, &components);
  if (path == "..") {
    if (!components.empty()) components.pop_back();
    current_ = Joined(components);
    return true;
  }
  const std::string slashed = Slashed(path);
  if (SameNoCase(slashed, current_)) return true;
  const std::string old = current_;
  const TunnelPath parts = SplitTunnelPath(slashed);
  if (!parts.drive.empty()) {
    if (!SameNoCase(parts.drive, name_)) return false;
    components.clear();
  }
  const size_t dot = parts.name.rfind('.');
  const bool dots = parts.name == "." || parts.name == "..";
  const std::string name = dots || dot == std::string::npos ? parts.name : parts.name.substr(0, dot);
  if (!AddComponents(parts.directory + "/" + name, &components)) return false;
  current_ = Joined(components);
  if (kind_ == kImage) {
    current_ = old;
    return false;
  }
  const std::string host = Slashed(root_) + current_;
  if (!current_.empty() && !(FileSystemIsDirectory(plat::ResolvePath(host).c_str()) && InsideRoot(host))) {
    current_ = old;
    return false;
  }
  return true;
}
