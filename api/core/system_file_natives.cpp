// System natives over files, folders, drives and packs. Paths come from
// scripts: names read out of the packs are checked before extraction, and
// failures of the disk operations reach the script as warnings with the
// system's error text.
#include "api/core/system_file_natives.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/core/native_args.h"
#include "api/core/system_host.h"
#include "foundation/core/log.h"
#include "foundation/files/file_info.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "platform/volumes.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"

namespace system_files {

namespace {

constexpr int32_t kDirectoryHome = 0;
constexpr uint32_t kWantedFileBits = FILE_INFO_FILE | FILE_INFO_SYSTEM | FILE_INFO_HIDDEN | FILE_INFO_READONLY;
constexpr int kMaxErrorText = 240;

// Paths reach the disk as bytes: wide texts as UTF-8.
QEN_String PathArg(QEN_Array* a, int32_t i) {
  QEN_String text = native_args::Text(a, i);
  return text.IsWide() ? text.ToUTF8() : text;
}

bool BoolArg(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v && v->GetBool();
}

// The Windows error number of the last failed call, as scripts expect it.
uint32_t WindowsErrorCode(int error) {
  switch (error) {
    case ENOENT: return 2;   // ERROR_FILE_NOT_FOUND
    case ENOTDIR: return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case EISDIR: return 5;          // ERROR_ACCESS_DENIED
    case EXDEV: return 17;          // ERROR_NOT_SAME_DEVICE
    case EROFS: return 19;          // ERROR_WRITE_PROTECT
    case EBUSY: return 32;          // ERROR_SHARING_VIOLATION
    case EEXIST: return 80;         // ERROR_FILE_EXISTS
    case EINVAL: return 87;         // ERROR_INVALID_PARAMETER
    case ENOSPC: return 112;        // ERROR_DISK_FULL
    case ENOTEMPTY: return 145;     // ERROR_DIR_NOT_EMPTY
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    default: return 31;             // ERROR_GEN_FAILURE
  }
}

// "<text> (0x<code>)" of the error a failed call left.
std::string LastErrorText(int error) {
  if (error == 0) error = EIO;
  char text[kMaxErrorText + 32];
  const char* message = std::strerror(error);
  std::snprintf(text, sizeof text, "%.*s (0x%x)", kMaxErrorText, message, WindowsErrorCode(error));
  return text;
}

void WarnFailure(QEN_ScriptContext* c, const char* prefix, int error) {
  std::string text = prefix;
  text += LastErrorText(error);
  ReportScriptWarning(c, text.c_str());
}

void AddUInt64(QEN_ScriptList* list, uint64_t n, QEN_ScriptContext* c) {
  ScriptList_AddULong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32), list, c);
}

QEN_ScriptValue* FindEntries(QEN_Array* a, QEN_ScriptContext* c, bool folders) {
  const QEN_String pattern = PathArg(a, 0);
  const bool details = BoolArg(a, 1);
  FilePath split(pattern);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  FileInfo info;
  FileFindHandle* find = FileSystemFindFirst(split.GetFolder().CStr(), split.GetFileName().CStr(), &info, true);
  if (!find) return result;
  do {
    const uint32_t wanted = folders ? FILE_INFO_DIRECTORY : kWantedFileBits;
    const uint32_t refused = folders ? 0u : FILE_INFO_DIRECTORY;
    if (!(info.flags & wanted) || (info.flags & refused)) continue;
    if (folders && info.name.GetLength() > 0 && info.name[0] == '.') continue;
    if (!details) {
      ScriptList_AddString(info.name, list, c);
      continue;
    }
    QEN_ScriptList* item = ScriptList_AddList(list, c);
    ScriptList_AddString(info.name, item, c);
    ScriptList_AddUInt(info.flags, item, c);
    AddUInt64(item, info.size, c);
    AddUInt64(item, info.packedSize, c);
    AddUInt64(item, info.creationTime, c);
    AddUInt64(item, info.writeTime, c);
  } while (FileSystemFindNext(find, &info));
  FileSystemFindClose(find);
  return result;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < part.size() &&
           std::tolower(static_cast<unsigned char>(text[i + j])) == std::tolower(static_cast<unsigned char>(part[j])))
      ++j;
    if (j == part.size()) return true;
  }
  return false;
}

// A name read through the packs: relative, no drive, no ".." element.
bool IsSafePackName(const QEN_String& name) {
  const std::string text = name.CStr();
  if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

QEN_ScriptValue* FindFiles(QEN_Array* a, QEN_ScriptContext* c) { return FindEntries(a, c, false); }

QEN_ScriptValue* FindFolders(QEN_Array* a, QEN_ScriptContext* c) { return FindEntries(a, c, true); }

QEN_ScriptValue* DetectDrives(QEN_Array* a, QEN_ScriptContext* c) {
  const std::string filter = PathArg(a, 0).CStr();
  const uint32_t type = native_args::UInt(a, 1);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  for (const plat::Volume& v : plat::ListVolumes()) {
    if (type != 0 && v.type != type) continue;
    if (!ContainsNoCase(v.mount, filter)) continue;
    QEN_ScriptList* item = ScriptList_AddList(list, c);
    ScriptList_AddUInt(v.type, item, c);
    ScriptList_AddString(QEN_String(v.mount.c_str()), item, c);
    ScriptList_AddString(QEN_String((v.mount + "/").c_str()), item, c);
    ScriptList_AddString(QEN_String(v.label.c_str()), item, c);
    ScriptList_AddString(QEN_String(v.identifier.c_str()), item, c);
  }
  return result;
}

QEN_ScriptValue* GetDirInfo(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String path = PathArg(a, 0);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  uint64_t free_bytes = 0, total = 0;
  if (plat::VolumeSpace(path.CStr(), &free_bytes, &total)) {
    AddUInt64(list, free_bytes, c);
    AddUInt64(list, total, c);
  }
  return result;
}

QEN_ScriptValue* MatchFileName(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, MatchFileSpec(PathArg(a, 0).CStr(), PathArg(a, 1).CStr()));
}

QEN_ScriptValue* DeleteFile(QEN_Array* a, QEN_ScriptContext* c) {
  errno = 0;
  const bool done = FileSystemDeleteFile(PathArg(a, 0).CStr());
  if (!done) WarnFailure(c, "", errno);
  return native_args::ReturnBool(c, done);
}

QEN_ScriptValue* CopyFile(QEN_Array* a, QEN_ScriptContext* c) {
  errno = 0;
  const bool done = FileSystemCopyFile(PathArg(a, 0).CStr(), PathArg(a, 1).CStr());
  if (!done) WarnFailure(c, "System_CopyFile Error :: ", errno);
  return native_args::ReturnBool(c, done);
}

QEN_ScriptValue* RenameFile(QEN_Array* a, QEN_ScriptContext* c) {
  errno = 0;
  const bool done = FileSystemRenameFile(PathArg(a, 0).CStr(), PathArg(a, 1).CStr());
  if (!done) WarnFailure(c, "System_RenameFile Error :: ", errno);
  return native_args::ReturnBool(c, done);
}

QEN_ScriptValue* MakeDir(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String path = PathArg(a, 0);
  const bool whole = BoolArg(a, 1);
  return native_args::ReturnBool(c, whole ? FileSystemMakePath(path.CStr()) : FileSystemMakeDir(path.CStr()));
}

QEN_ScriptValue* RemoveDir(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String path = PathArg(a, 0);
  const bool recursive = BoolArg(a, 1);
  return native_args::ReturnBool(c, recursive ? FileSystemDeleteFolder(path.CStr()) : FileSystemRemoveDir(path.CStr()));
}

QEN_ScriptValue* ExistsDir(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, FileSystemIsDirectory(PathArg(a, 0).CStr()));
}

QEN_ScriptValue* ChangeDir(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, FileSystemChangeDir(PathArg(a, 0).CStr()));
}

QEN_ScriptValue* GetCurDir(QEN_Array*, QEN_ScriptContext* c) {
  QEN_String folder;
  FileSystemGetCurrentDir(folder);
  return native_args::ReturnText(c, folder);
}

QEN_ScriptValue* CreateTmpFileName(QEN_Array*, QEN_ScriptContext* c) {
  QEN_String name;
  FileSystemGetTempFileName(name);
  return native_args::ReturnText(c, name);
}

QEN_ScriptValue* CompressFile(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  const uint32_t method = native_args::UInt(a, 1);
  return native_args::ReturnInt(c, host ? host->CompressFile(PathArg(a, 0), method) : (method ? 0 : -1));
}

QEN_ScriptValue* UnCompressFile(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnInt(c, host ? host->UnCompressFile(PathArg(a, 0), native_args::UInt(a, 1)) : 0);
}

QEN_ScriptValue* ExtractFile(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String name = PathArg(a, 0);
  if (!IsSafePackName(name)) {
    Log("System_ExtractFile refused name <%s>", name.CStr());
    return native_args::ReturnBool(c, false);
  }
  QEN_String folder;
  GetFolderName(folder, name);
  return native_args::ReturnBool(c, FileSystem::Extract(folder.CStr(), name.CStr(), PathArg(a, 1).CStr()));
}

QEN_ScriptValue* ExtractFiles(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String folder = PathArg(a, 0);
  if (!folder.IsEmpty() && !IsSafePackName(folder)) {
    Log("System_ExtractFiles refused folder <%s>", folder.CStr());
    return native_args::ReturnBool(c, false);
  }
  QEN_String target = PathArg(a, 1);
  // Both name folders: the entries keep their own names below the destination.
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/' && folder[folder.GetLength() - 1] != '\\')
    folder += '/';
  if (!target.IsEmpty() && target[target.GetLength() - 1] != '/' && target[target.GetLength() - 1] != '\\')
    target += '/';
  return native_args::ReturnBool(c, FileSystemExtractFolder(folder.CStr(), "*", target.CStr()));
}

QEN_ScriptValue* AddRenameFileExt(QEN_Array* a, QEN_ScriptContext*) {
  FileSystemAddAlias(PathArg(a, 0).CStr(), PathArg(a, 1).CStr());
  return nullptr;
}

QEN_ScriptValue* RemoveRenameFileExt(QEN_Array* a, QEN_ScriptContext*) {
  FileSystemRemoveAlias(PathArg(a, 0).CStr(), PathArg(a, 1).CStr());
  return nullptr;
}

QEN_ScriptValue* SetDirectory(QEN_Array* a, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->SetDirectory(native_args::Int(a, 0), PathArg(a, 1));
  return nullptr;
}

QEN_ScriptValue* GetDirectory(QEN_Array* a, QEN_ScriptContext* c) {
  const int32_t id = native_args::Int(a, 0);
  QEN_String folder;
  if (id == kDirectoryHome) {
    FileSystemGetCurrentDir(folder);
  } else if (SystemHost* host = GetSystemHost()) {
    folder = host->GetDirectory(id);
  }
  return native_args::ReturnText(c, folder);
}

// The user's folders stand in for the public ones: the XDG user folder of
// each name the engine knows.
QEN_ScriptValue* GetPublicDirectory(QEN_Array* a, QEN_ScriptContext* c) {
  static const struct {
    const char* name;
    const char* key;
  } kPublicFolders[] = {
      {"PICTURES", "PICTURES"},  {"DCIM", "PICTURES"},       {"MUSIC", "MUSIC"},          {"DOWNLOADS", "DOWNLOAD"},
      {"DOCUMENT", "DOCUMENTS"}, {"DOCUMENTS", "DOCUMENTS"}, {"MYDOCUMENT", "DOCUMENTS"}, {"MYDOCUMENTS", "DOCUMENTS"},
      {"MOVIES", "VIDEOS"},      {"", "PUBLICSHARE"},
  };
  const QEN_String name = PathArg(a, 0);
  const char* key = nullptr;
  for (const auto& f : kPublicFolders)
    if (TextCompareNoCase(name.CStr(), f.name) == 0) key = f.key;
  if (!key) {
    Log("Error - Public Directory name unknown");
    return native_args::ReturnText(c, QEN_String());
  }
  const std::string folder = plat::UserFolder(key);
  if (folder.empty()) {
    Log("Error - SHGetKnownFolderPath");
    return native_args::ReturnText(c, QEN_String());
  }
  QEN_String text;
  text.FromUTF8(folder.c_str(), static_cast<int>(folder.size()));
  if (text.IsSingleByte()) text.ToNarrow();
  return native_args::ReturnText(c, text + "/");
}

QEN_ScriptValue* AddPackage(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_ScriptValue* position = native_args::Value(a, 4);
  const bool added = host && host->AddPackage(PathArg(a, 0), PathArg(a, 1), PathArg(a, 2), PathArg(a, 3),
                                              position ? position->GetInt() : -1);
  return native_args::ReturnBool(c, added);
}

QEN_ScriptValue* FindPackage(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnInt(c, FindZIP(PathArg(a, 0).CStr()));
}

QEN_ScriptValue* RemovePackage(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, RemoveZIPByName(PathArg(a, 0).CStr()));
}

QEN_ScriptValue* RunPackage(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return native_args::ReturnBool(c, host && host->RunPackage(PathArg(a, 0)));
}

}  // namespace system_files
