// Folders, whole-file operations, attributes, temporary files and extraction.
// Deleting a folder never follows a symbolic link out of it.
#include <cstring>

#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/file_system_state.h"
#include "foundation/core/log.h"
#include "platform/fs.h"

using namespace file_system_detail;

namespace {

constexpr size_t kTempFolderLimit = 260;
constexpr uint32_t kExtractBlock = 1024;

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
  return path;
}

bool IsLink(const std::string& path) {
  plat::FileStat stat;
  return plat::StatPath(WithoutTrailingSeparator(path), &stat) && stat.is_link;
}

std::string LastElement(const std::string& path) {
  std::string trimmed = WithoutTrailingSeparator(path);
  size_t at = trimmed.find_last_of("/\\");
  return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// Entry names from a pack must stay inside the target folder.
bool IsUnsafeEntryName(const std::string& name) {
  if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string::npos) return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void DeleteListed(const std::string& folder, const char* pattern) {
  FileInfo info;
  FileFindHandle* handle = FileSystemFindFirst(folder.c_str(), pattern, &info, false);
  if (!handle) return;
  do {
    std::string name = Text(info.name);
    if (name.empty() || name == "." || name == "..") continue;
    std::string path = DiskPath(folder + name);
    if (!(info.flags & FILE_INFO_DIRECTORY) || IsLink(path))
      plat::DeleteFile(path);
    else
      FileSystemDeleteFolder((folder + name + "/").c_str());
  } while (FileSystemFindNext(handle, &info));
  FileSystemFindClose(handle);
}

}  // namespace

bool FileSystemMakeDir(const char* path) {
  if (!path || !*path) return false;
  return plat::MakeDir(DiskPath(path));
}

bool FileSystemRemoveDir(const char* path) {
  if (!path || !*path) return false;
  return plat::RemoveDir(DiskPath(path));
}

bool FileSystemMakePath(const char* path) {
  if (!path || !*path) return false;
  std::string text = path;
  std::string prefix = IsSeparator(text[0]) ? "/" : "";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      prefix += text.substr(start, end - start) + "/";
      FileSystemMakeDir(prefix.c_str());
    }
    start = end + 1;
  }
  return FileSystemIsDirectory(DiskPath(text).c_str());
}

bool FileSystemDeleteFolder(const char* folder_text) {
  // An empty name would list, and empty, the working folder.
  if (!folder_text || !*folder_text) return false;
  std::string folder = folder_text;
  if (!IsSeparator(folder.back())) folder += '/';
  if (IsLink(DiskPath(folder))) return false;
  DeleteListed(folder, "*.*");
  DeleteListed(folder, "*");
  return FileSystemRemoveDir(folder.c_str());
}

bool FileSystemChangeDir(const char* path) {
  if (!path) return false;
  if (FileSystemIsWebName(path)) {
    GetState().base_folder = path;
  } else if (*path && !plat::ChangeDir(path)) {
    return false;
  }
  Log("CHDIR: %s", path);
  return true;
}

bool FileSystemGetCurrentDir(QEN_String& out) {
  std::string folder = plat::CurrentDir();
  if (folder.empty()) return false;
  if (!IsSeparator(folder.back())) folder += '/';
  out = folder.c_str();
  return true;
}

bool FileSystemDeleteFile(const char* path) { return path && plat::DeleteFile(path); }
bool FileSystemCopyFile(const char* from, const char* to) { return from && to && plat::CopyFile(from, to); }
bool FileSystemMoveFile(const char* from, const char* to) { return from && to && plat::MoveFile(from, to); }
bool FileSystemRenameFile(const char* from, const char* to) { return from && to && plat::RenameFile(from, to); }

uint32_t FileSystemGetAttributes(const char* path) {
  plat::FileStat stat;
  if (!path || !*path || !plat::StatPath(path, &stat)) return 0;
  uint32_t flags = stat.is_dir ? FILE_INFO_DIRECTORY : FILE_INFO_FILE;
  std::string name = LastElement(path);
  if (name.size() > 1 && name[0] == '.' && name != "..") flags |= FILE_INFO_HIDDEN;
  if (stat.read_only) flags |= FILE_INFO_READONLY;
  return flags;
}

// Only read-only has a meaning here; normal, archive, system and hidden do not.
bool FileSystemSetAttributes(const char* path, uint32_t flags) {
  if (!path || !*path) return false;
  return plat::SetReadOnly(path, (flags & FILE_INFO_READONLY) != 0);
}

bool FileSystemGetFileDate(const char* path, DateRecord* date) {
  plat::FileStat stat;
  if (!path || !date || !plat::StatPath(path, &stat)) return false;
  return DateFromUtcNanos(date, stat.write_time_ns);
}

bool FileSystemGetTempFolder(QEN_String& out) {
  std::string folder = plat::TempFolder();
  if (folder.size() > kTempFolderLimit) return false;
  out = folder.c_str();
  // The folder normally exists already: that is success too.
  return FileSystemMakeDir(folder.c_str()) || FileSystemIsDirectory(folder.c_str());
}

bool FileSystemGetTempFileName(QEN_String& out) {
  std::string name = plat::MakeTempFile(plat::TempFolder(), "tmp");
  out = name.c_str();
  return !name.empty();
}

File* FileSystemCreateTempFile() {
  QEN_String name;
  if (!FileSystemGetTempFileName(name)) return nullptr;
  return FileSystemOpenPath(name.CStr(), "wb", false, FILE_ENCODING_ANSI);
}

namespace FileSystem {

bool Extract(const char* folder_text, const char* name_text, const char* target_text) {
  std::string folder = Text(folder_text);
  std::string name = Text(name_text);
  std::string target = Text(target_text);
  std::string request = folder + name;
  if (IsUnsafeEntryName(name)) {
    Log("FileSystem::Extract refused entry name <%s>", request.c_str());
    return false;
  }
  File* source = FileSystemOpen(folder.c_str(), name.c_str(), true, FILE_ENCODING_ANSI);
  if (!source) {
    Log("FileSystem::Extract file not found <%s>", request.c_str());
    return false;
  }
  if (FileSystemGetLastPackIndex() < 0) {
    Log("FileSystem::Extract no file <%s> inside the package", request.c_str());
    FileSystemClose(source);
    return false;
  }
  FilePath parsed(target.c_str());
  std::string file_name = Text(parsed.GetFileName());
  std::string output = Text(parsed.GetFolder()) + (file_name.empty() ? name : file_name);
  if (parsed.drive[0] || parsed.directory[0]) FileSystemMakePath(Text(parsed.GetFolder()).c_str());
  int64_t left = source->GetSize();
  File* out = FileSystemOpenPath(output.c_str(), "wb", false, FILE_ENCODING_ANSI);
  if (!out) {
    Log("FileSystem::Extract error writting to file <%s>", target.c_str());
    FileSystemClose(source);
    return false;
  }
  uint8_t block[kExtractBlock];
  // Stops at the entry's size, or sooner when the entry delivers nothing more.
  while (left > 0) {
    uint32_t want = left < kExtractBlock ? static_cast<uint32_t>(left) : kExtractBlock;
    uint32_t got = source->ReadBytes(block, want);
    if (got == 0) break;
    out->WriteBytes(block, got);
    left -= got;
  }
  FileSystemClose(out);
  FileSystemClose(source);
  Log("FileSystem::Extract ok to file <%s>", target.c_str());
  return true;
}

}  // namespace FileSystem

bool FileSystemExtractFolder(const char* folder, const char* pattern, const char* target) {
  FileInfo info;
  FileFindHandle* handle = FileSystemFindFirst(folder, pattern, &info, true);
  if (!handle) return false;
  do {
    std::string name = Text(info.name);
    if ((info.flags & FILE_INFO_DIRECTORY) || name.empty() || name[0] == '.') continue;
    FileSystem::Extract(folder, name.c_str(), target);
  } while (FileSystemFindNext(handle, &info));
  FileSystemFindClose(handle);
  return true;
}
