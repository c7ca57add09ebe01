// The drives of the host-call tunnel: a host folder or a FAT disk image shown
// to the emulated DOS as a drive letter, and the files opened on them.
// Every path the emulated program names is resolved below the drive's root;
// a path that would leave it (".." past the root, a link pointing out) is
// treated as not found.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file_info.h"

class File;
class MSX_TunnelDrive;
struct FileFindHandle;

// An open file of a tunnel drive.
class DriveFile {
 public:
  explicit DriveFile(MSX_TunnelDrive* drive) : drive_(drive) {}
  virtual ~DriveFile() = default;
  DriveFile(const DriveFile&) = delete;
  DriveFile& operator=(const DriveFile&) = delete;

  // path is the checked host path of a folder drive; an image drive looks
  // only at the file name.
  virtual bool Open(const std::string& path, const std::string& name) = 0;
  virtual void Close() = 0;
  virtual void SetPosition(int64_t position) = 0;
  virtual int64_t GetPosition() = 0;
  // origin 0 start, 1 current, 2 end; returns the new position.
  virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
  virtual bool IsEOF() = 0;
  virtual uint32_t Read(uint8_t* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const uint8_t* buffer, uint32_t count) = 0;

  MSX_TunnelDrive* GetDrive() const { return drive_; }

 private:
  MSX_TunnelDrive* drive_;
};

// A host file, opened for reading only.
class DriveFileFolder final : public DriveFile {
 public:
  using DriveFile::DriveFile;
  ~DriveFileFolder() override { Close(); }
  bool Open(const std::string& path, const std::string& name) override;
  void Close() override;
  void SetPosition(int64_t position) override;
  int64_t GetPosition() override;
  int64_t Seek(int64_t offset, int32_t origin) override;
  bool IsEOF() override;
  uint32_t Read(uint8_t* buffer, uint32_t count) override;
  uint32_t Write(const uint8_t* buffer, uint32_t count) override;

 private:
  File* file_ = nullptr;
};

// A file in the root directory of a FAT12 image held in memory.
class DriveFileDSK final : public DriveFile {
 public:
  // Larger than any geometry of the media table; bigger images are not read.
  static constexpr uint32_t kMaxImageBytes = 4u << 20;

  // Copies the whole image out of the open image file.
  DriveFileDSK(MSX_TunnelDrive* drive, DriveFile* image);
  bool Open(const std::string& path, const std::string& name) override;
  void Close() override;
  void SetPosition(int64_t position) override { position_ = position; }
  int64_t GetPosition() override { return position_; }
  int64_t Seek(int64_t offset, int32_t origin) override;
  bool IsEOF() override;
  uint32_t Read(uint8_t* buffer, uint32_t count) override;
  uint32_t Write(const uint8_t*, uint32_t) override { return 0; }

  bool IsUsable() const { return usable_; }
  const char* GetFileSystemName() const { return fs_name_; }

 private:
  void Load(DriveFile* image);
  bool CheckLayout();
  uint32_t Word(uint32_t at) const { return image_[at] | (image_[at + 1] << 8); }
  uint32_t NextCluster(uint32_t cluster) const;
  uint32_t EntryOffset() const { return root_start_ + (entry_ - 1) * 32; }
  uint32_t FileSize() const;

  std::vector<uint8_t> image_;
  bool usable_ = false;
  uint32_t bytes_per_sector_ = 0, sectors_per_cluster_ = 0, reserved_ = 0, fats_ = 0, root_entries_ = 0;
  uint32_t media_ = 0, sectors_per_fat_ = 0, heads_ = 0, hidden_ = 0;
  uint32_t cluster_bytes_ = 0, clusters_ = 0;
  uint32_t fat_start_ = 0, root_start_ = 0, data_start_ = 0;
  const char* fs_name_ = "FAT12";
  uint32_t entry_ = 0;  // 1-based root entry, 0 none
  int64_t position_ = 0;
};

// The parts of a path as the emulated DOS writes it ('\' already turned into '/').
struct TunnelPath {
  std::string drive;      // "X:" or empty
  std::string directory;  // up to and including the last '/'
  std::string name;       // name and extension
};
TunnelPath SplitTunnelPath(const std::string& path);

class MSX_TunnelDrive {
 public:
  enum Kind : int32_t { kFolder = 0, kImage = 1 };
  static constexpr int32_t kMaxOpenFiles = 32;
  using FileTable = std::unique_ptr<DriveFile>[kMaxOpenFiles];

  // A folder drive; files is the tunnel's table of open files.
  MSX_TunnelDrive(int32_t number, const std::string& root, FileTable* files);
  // An image drive on an open file, which the drive takes over.
  MSX_TunnelDrive(int32_t number, std::unique_ptr<DriveFile> image, FileTable* files);
  ~MSX_TunnelDrive();
  MSX_TunnelDrive(const MSX_TunnelDrive&) = delete;
  MSX_TunnelDrive& operator=(const MSX_TunnelDrive&) = delete;

  // A slot 0-31, -1 when the file cannot be opened, -2 when every slot is taken.
  int32_t OpenFile(const std::string& path);
  bool CloseFile(int32_t slot);
  // A listing of the pattern's name in its folder; folder drives only.
  bool FindFirst(const std::string& pattern, FileInfo* entry);
  bool FindNext(FileInfo* entry);
  void EndFind();
  bool ChangeDirectory(const std::string& path);

  int32_t GetNumber() const { return number_; }
  Kind GetKind() const { return kind_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetRoot() const { return root_; }
  const std::string& GetCurrentDirectory() const { return current_; }
  void SetCurrentDirectory(const std::string& directory) { current_ = directory; }
  DriveFile* GetImageFile() const { return image_.get(); }

 private:
  // The host folder a path names, checked to lie under the root; false when
  // the path leaves it or names another drive.
  bool FolderOf(const TunnelPath& parts, std::string* folder) const;
  // Whether the host path, links followed, lies under the root (the root itself counts).
  bool InsideRoot(const std::string& host_path) const;
  bool NextVisible(bool first, FileInfo* entry);

  int32_t number_;
  Kind kind_;
  std::string name_;
  std::string root_;
  std::string current_;
  std::unique_ptr<DriveFile> image_;
  FileTable* files_;
  FileFindHandle* listing_ = nullptr;
  std::string listing_folder_;
  bool listing_at_root_ = false;
};
