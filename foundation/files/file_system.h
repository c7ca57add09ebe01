// The file system: global functions over one global state. FileSystemOpen is the
// one way the engine opens data: it looks for a name on the web, through the name
// aliases, in the mounted packs, in the search folders and finally under the base
// folder, and hands back a File whatever the source. Around it: files for
// writing, listings over packs and disk, folders, temporary files and dates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/files/file_info.h"

class CUnzip;

struct FileFindHandle;

// A calendar date; the type mask lets natives check script handles to it.
struct DateRecord {
  static constexpr uint64_t kTypeMask = 1ull << 54;
  uint64_t typeMask = kTypeMask;
  uint16_t year = 0;
  uint16_t month = 0;      // 1..12
  uint16_t dayOfWeek = 0;  // 0 = Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t millisecond = 0;
};

// One mounted pack: which requests it serves.
struct PackMount {
  int32_t refCount = 1;
  QEN_String packPath;     // identifies the mount (compared ignoring ASCII case)
  QEN_String mountFolder;  // serves only requests in this drive and directory; cut from entry names
  QEN_String innerFolder;  // put in front of the requested name instead of the requested folder
  QEN_String tag;          // searched only while the exclusion tag equals it
};

// The mounted packs in search order; position i of one list belongs to position
// i of the other. Pack mounting (pack_mount.h) fills them; FileSystemExit empties them.
struct MountedPacks {
  std::vector<PackMount*> mounts;
  std::vector<CUnzip*> readers;
};
MountedPacks& FileSystemGetMountedPacks();
// Takes the pack at the position out of both lists at once; its reader lives on
// while entry Files, packs read through it or listings still use it.
void FileSystemUnmountPack(size_t position);
// Position of the pack that served the latest FileSystemOpen; -1 for disk.
int FileSystemGetLastPackIndex();

// Web step: downloads url into the file local_path; true on success. The
// application installs the HTTP client's (InternetFetchToFile, foundation/net)
// where the engine starts; FileSystemInit and FileSystemExit leave it as it is.
// Without one, web names are not found.
using FileSystemWebFetch = bool (*)(const char* url, const char* local_path);
void FileSystemSetWebFetch(FileSystemWebFetch fetch);
// True for names that start "http://" or "https://" (ASCII case ignored).
bool FileSystemIsWebName(const char* name);

// --- Start and end
int FileSystemInit();
void FileSystemExit();
bool FileSystemIsInitialized();

// --- Opening
File* FileSystemOpen(const char* folder, const char* name, bool cache = true, int encoding = 0);
File* FileSystemOpen(const QEN_String& folder, const QEN_String& name, bool cache = true, int encoding = 0);
File* FileSystemOpenDiskFile(const char* folder, const char* name, bool cache, int encoding);
File* FileSystemOpenPath(const char* path, const char* mode, bool cache, int encoding);
File* FileSystemCreate(const char* folder, const char* name);
File* FileSystemOpenUpdate(const char* folder, const char* name);
File* FileSystemOpenMemory(void* block, uint32_t size);
void FileSystemClose(File* file);
bool FileSystemExists(const char* folder, const char* name);
bool FileSystemIsFileLocked(const char* folder, const char* name);
bool FileSystemIsDirectory(const char* path);

// --- Aliases and search folders
void FileSystemEnableAliases(bool on);
void FileSystemEnableBaseFolder(bool on);
void FileSystemAddAlias(const char* requested, const char* replacement);
void FileSystemRemoveAlias(const char* requested, const char* replacement);
QEN_String FileSystemResolveAlias(const char* name);
bool FileSystemAddSearchFolder(const char* folder);
bool FileSystemRemoveSearchFolder(const char* folder);
bool FileSystemHasSearchFolder(const char* folder);
void SetZIPExclusionTag(const char* tag);
QEN_String GetZIPExclusionTag();
QEN_String FileSystemGetBaseFolder();

// --- Listing
FileFindHandle* FileSystemFindFirst(const char* folder, const char* pattern, FileInfo* info, bool search_packs);
bool FileSystemFindNext(FileFindHandle* handle, FileInfo* info);
void FileSystemFindClose(FileFindHandle* handle);
bool MatchFileSpec(const char* name, const char* pattern);

// --- Folders and files
bool FileSystemMakeDir(const char* path);
bool FileSystemRemoveDir(const char* path);
bool FileSystemMakePath(const char* path);
bool FileSystemDeleteFolder(const char* folder);
bool FileSystemChangeDir(const char* path);
bool FileSystemGetCurrentDir(QEN_String& out);
bool FileSystemDeleteFile(const char* path);
bool FileSystemCopyFile(const char* from, const char* to);
bool FileSystemMoveFile(const char* from, const char* to);
bool FileSystemRenameFile(const char* from, const char* to);
uint32_t FileSystemGetAttributes(const char* path);
bool FileSystemSetAttributes(const char* path, uint32_t flags);
bool FileSystemGetFileDate(const char* path, DateRecord* date);
bool FileSystemGetTempFolder(QEN_String& out);
bool FileSystemGetTempFileName(QEN_String& out);
File* FileSystemCreateTempFile();
bool FileSystemExtractFolder(const char* folder, const char* pattern, const char* target);

namespace FileSystem {
bool Extract(const char* folder, const char* name, const char* target);
}

// --- Dates
uint64_t GetTimeMilliseconds();
void GetCurrentDate(DateRecord* date);
void MillisecondsToDate(DateRecord* date, uint64_t milliseconds);
uint64_t DateToMilliseconds(const DateRecord* date);
int CompareDates(const DateRecord* a, const DateRecord* b);
