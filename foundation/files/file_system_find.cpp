// Listings over the mounted packs and the disk. Pack listings apply the same
// pattern match as disk listings, to the first entry and to every later one.
#include <cstring>

#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/file_system_state.h"
#include "foundation/files/inner_unzip.h"
#include "foundation/files/pack_mount.h"
#include "platform/fs.h"

using namespace file_system_detail;

struct FileFindHandle {
  QEN_String folder;         // the folder being listed
  QEN_String listingFolder;  // inside a pack: no leading "./", no trailing slash
  QEN_String pattern;        // file-name pattern, for pack listings
  CUnzip* reader = nullptr;  // null for disk listings; a user of the reader while set
  plat::DirListing* disk = nullptr;

  FileFindHandle() = default;
  FileFindHandle(const FileFindHandle&) = delete;
  FileFindHandle& operator=(const FileFindHandle&) = delete;
  ~FileFindHandle() {
    if (reader) reader->RemoveUser();
  }
};

namespace {

constexpr int kEntryNameSize = 256;

// The file time's UTC calendar fields, read back as a local date.
uint64_t UtcNanosToMilliseconds(int64_t nanos) {
  DateRecord date;
  return DateFromUtcNanos(&date, nanos) ? DateToMilliseconds(&date) : 0;
}

bool IsHiddenName(const std::string& name) { return name.size() > 1 && name[0] == '.' && name != ".."; }

void FillFromDisk(FileInfo* info, const plat::DirEntry& entry) {
  if (!info) return;
  info->name = entry.name.c_str();
  info->flags = entry.stat.is_dir ? FILE_INFO_DIRECTORY : FILE_INFO_FILE;
  if (IsHiddenName(entry.name)) info->flags |= FILE_INFO_HIDDEN;
  if (entry.stat.read_only) info->flags |= FILE_INFO_READONLY;
  info->creationTime = UtcNanosToMilliseconds(entry.stat.create_time_ns);
  info->writeTime = UtcNanosToMilliseconds(entry.stat.write_time_ns);
  info->size = entry.stat.size;
  info->packedSize = 0;
}

std::string ListingFolder(const std::string& folder) {
  std::string out = folder;
  if (out.size() >= 2 && out[0] == '.' && IsSeparator(out[1])) out.erase(0, 2);
  if (!out.empty() && IsSeparator(out.back())) out.pop_back();
  return out;
}

// An entry of the pack listed as part of listing_folder: a file or a folder
// directly inside it whose name matches the pattern. Deeper entries and the
// folder's own entry are passed over.
bool PackEntryListed(std::string entry, const std::string& listing_folder, const std::string& pattern,
                     std::string* name, bool* is_folder) {
  for (char& c : entry)
    if (c == '\\') c = '/';
  if (!listing_folder.empty()) {
    std::string head = listing_folder + "/";
    if (!TextStartsWithNoCase(entry.c_str(), head.c_str())) return false;
    entry.erase(0, head.size());
  }
  *is_folder = !entry.empty() && entry.back() == '/';
  if (*is_folder) entry.pop_back();
  if (entry.empty() || entry.find('/') != std::string::npos) return false;
  if (!pattern.empty() && !plat::MatchSpec(entry, pattern)) return false;
  *name = entry;
  return true;
}

// The next listed entry from the reader's cursor on (first: from the start).
bool NextPackEntry(FileFindHandle* handle, bool first, FileInfo* info) {
  std::string folder = Text(handle->listingFolder);
  std::string pattern = Text(handle->pattern);
  char entry[kEntryNameSize];
  bool more = first ? handle->reader->FindFirst(entry, kEntryNameSize, folder.c_str(), false)
                    : handle->reader->FindNext(entry, kEntryNameSize, folder.c_str(), false);
  for (; more; more = handle->reader->FindNext(entry, kEntryNameSize, folder.c_str(), false)) {
    std::string name;
    bool is_folder = false;
    if (!PackEntryListed(entry, folder, pattern, &name, &is_folder)) continue;
    if (info) {
      FileInfo found;
      handle->reader->GetFindInfo(&found);
      *info = found;
      info->name = name.c_str();
      info->flags = is_folder ? FILE_INFO_DIRECTORY : FILE_INFO_FILE;
    }
    return true;
  }
  return false;
}

// A listing over one reader from its first matching entry; null (and the
// handle gone) when nothing matches.
FileFindHandle* FirstInReader(CUnzip* reader, const std::string& folder, const std::string& pattern, FileInfo* info) {
  auto* handle = new FileFindHandle();
  handle->folder = folder.c_str();
  handle->listingFolder = ListingFolder(folder).c_str();
  handle->pattern = pattern.c_str();
  handle->reader = reader;
  handle->reader->AddUser();  // the pack may be let go while the listing is open
  if (NextPackEntry(handle, true, info)) return handle;
  delete handle;
  return nullptr;
}

FileFindHandle* FindInPacks(const std::string& folder, const std::string& pattern, FileInfo* info) {
  MountedPacks& packs = GetState().packs;
  FilePath parsed(pattern.c_str());
  std::string file_pattern = Text(parsed.GetFileName());
  for (size_t i = 0; i < packs.mounts.size() && i < packs.readers.size(); ++i) {
    if (!packs.readers[i] || !PackTagAllows(*packs.mounts[i])) continue;
    if (FileFindHandle* handle = FirstInReader(packs.readers[i], folder, file_pattern, info)) return handle;
  }
  return nullptr;
}

}  // namespace

FileFindHandle* FileSystemFindFirst(const char* folder_text, const char* pattern_text, FileInfo* info,
                                    bool search_packs) {
  State& s = GetState();
  std::string folder = Text(folder_text);
  std::string pattern = Text(pattern_text);
  std::string probe = DiskPath(folder + pattern);
  FilePath parsed(probe.c_str());
  if (search_packs && !s.packs.mounts.empty() && !parsed.drive[0] && parsed.directory[0] != '.') {
    if (FileFindHandle* handle = FindInPacks(folder, pattern, info)) return handle;
  }
  auto* listing = new plat::DirListing();
  plat::DirEntry entry;
  if (!listing->Open(Text(parsed.GetFolder()), Text(parsed.GetFileName())) || !listing->Next(&entry)) {
    delete listing;
    return nullptr;
  }
  FillFromDisk(info, entry);
  auto* handle = new FileFindHandle();
  handle->folder = folder.c_str();
  handle->disk = listing;
  return handle;
}

FileFindHandle* FindFirstZIPFile(CInnerUnzip* reader, const char* folder, const char* pattern, FileInfo* info) {
  if (!reader) return nullptr;
  return FirstInReader(reader, Text(folder), Text(pattern), info);
}

bool FileSystemFindNext(FileFindHandle* handle, FileInfo* info) {
  if (!handle) return false;
  if (handle->reader) return NextPackEntry(handle, false, info);
  plat::DirEntry entry;
  if (!handle->disk || !handle->disk->Next(&entry)) return false;
  FillFromDisk(info, entry);
  return true;
}

void FileSystemFindClose(FileFindHandle* handle) {
  if (!handle) return;
  delete handle->disk;
  delete handle;
}

bool MatchFileSpec(const char* name, const char* pattern) {
  return plat::MatchSpec(Text(name), Text(pattern));
}
