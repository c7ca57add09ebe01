// Start and end of the file system, the open search, aliases and search folders.
#include "foundation/files/file_system.h"

#include <cstring>

#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system_state.h"
#include "foundation/files/inner_unzip.h"
#include "foundation/files/pack_entry_source.h"
#include "platform/fs.h"

namespace file_system_detail {

// Built on first use and never destroyed, so late users at exit find it.
State& GetState() {
  static State* state = new State();
  return *state;
}

std::string DiskPath(const std::string& path) {
  State& s = GetState();
  if (!path.empty() && IsSeparator(path[0])) return Text(s.root_prefix) + path;
  return Text(s.root_prefix) + Text(s.base_folder) + path;
}

bool PackTagAllows(const PackMount& mount) {
  return mount.tag.IsEmpty() || mount.tag == GetState().exclusion_tag;
}

}  // namespace file_system_detail

using namespace file_system_detail;

namespace {

bool BeginsAbsolute(const char* directory) {
  return directory[0] == '.' || IsSeparator(directory[0]);
}

// The downloaded copy is removed as soon as it is open: the open stream keeps
// its data and nothing is left behind in the temporary folder.
File* OpenFromWeb(const std::string& url, bool cache, int encoding) {
  State& s = GetState();
  if (!s.web_fetch) return nullptr;
  QEN_String temp;
  if (!FileSystemGetTempFileName(temp)) return nullptr;
  File* file = nullptr;
  if (s.web_fetch(url.c_str(), temp.CStr())) file = FileSystemOpenDiskFile("", temp.CStr(), cache, encoding);
  plat::DeleteFile(temp.CStr());
  return file;
}

std::string PackEntryName(const PackMount& mount, const std::string& folder, const std::string& name) {
  std::string entry = (mount.innerFolder.IsEmpty() ? folder : Text(mount.innerFolder)) + name;
  std::string cut = Text(mount.mountFolder);
  if (!cut.empty())
    for (size_t at = entry.find(cut); at != std::string::npos; at = entry.find(cut, at)) entry.erase(at, cut.size());
  if (!entry.empty() && IsSeparator(entry[0])) entry.erase(0, 1);
  for (size_t at = entry.find("//"); at != std::string::npos; at = entry.find("//", at)) entry.erase(at, 1);
  return entry;
}

bool PackServes(const PackMount& mount, const FilePath& request) {
  if (!mount.mountFolder.IsEmpty()) {
    FilePath folder(mount.mountFolder);
    if (folder.drive[0] && !(QEN_String(folder.drive) == request.drive)) return false;
    if (folder.directory[0] && !(QEN_String(folder.directory) == request.directory)) return false;
  }
  return PackTagAllows(mount);
}

// Step 3 of the search: true when a pack answered (file then holds the entry,
// or null when the entry could not be set up).
bool OpenFromPacks(const FilePath& request, const std::string& folder, const std::string& name, int encoding,
                   File** file) {
  State& s = GetState();
  for (size_t i = 0; i < s.packs.mounts.size() && i < s.packs.readers.size(); ++i) {
    const PackMount& mount = *s.packs.mounts[i];
    CUnzip* reader = s.packs.readers[i];
    if (!reader || !PackServes(mount, request)) continue;
    std::string entry = PackEntryName(mount, folder, name);
    int handle = -1;
    if (reader->OpenEntry(entry.c_str(), &handle) != UNZIP_OK || handle < 0) continue;
    File* opened = new File();
    if (!OpenPackEntryFile(*opened, reader, handle, encoding)) {
      reader->CloseEntry(handle);
      delete opened;
      opened = nullptr;
    } else {
      s.last_pack = static_cast<int>(i);
    }
    *file = opened;
    return true;
  }
  return false;
}

}  // namespace

MountedPacks& FileSystemGetMountedPacks() { return GetState().packs; }

void FileSystemUnmountPack(size_t position) {
  MountedPacks& packs = GetState().packs;
  if (position >= packs.mounts.size() || position >= packs.readers.size()) return;
  CUnzip* reader = packs.readers[position];
  delete packs.mounts[position];
  packs.readers.erase(packs.readers.begin() + static_cast<std::ptrdiff_t>(position));
  packs.mounts.erase(packs.mounts.begin() + static_cast<std::ptrdiff_t>(position));
  if (reader) reader->Discard();
}

int FileSystemGetLastPackIndex() { return GetState().last_pack; }
void FileSystemSetWebFetch(FileSystemWebFetch fetch) { GetState().web_fetch = fetch; }

bool FileSystemIsWebName(const char* name) {
  return name && (TextStartsWithNoCase(name, "http://") || TextStartsWithNoCase(name, "https://"));
}

// ---------------------------------------------------------------------------
// Start and end

int FileSystemInit() {
  State& s = GetState();
  if (s.initialized) FileSystemExit();
  QEN_StringInitCaseTables();
  s.initialized = true;
  s.base_step_on = true;
  s.aliases_on = true;
  s.base_folder.Clear();
  s.last_pack = -1;
  LogInit();
  LogSetCallback(nullptr);
  LogSetMode(LOG_MODE_FILE);
  LogSetErrorMode(LOG_MODE_FILE);
  LogSetNewLine(true);
  return 1;
}

void FileSystemExit() {
  State& s = GetState();
  if (!s.initialized) return;
  // Every pack, last first, as pack mounting's RemoveAllZIP(1) does.
  for (size_t i = s.packs.mounts.size(); i-- > 0;) FileSystemUnmountPack(i);
  s.aliases.clear();
  s.search_folders.clear();
  s.exclusion_tag.Clear();
  LogSetCallback(nullptr);
  s.base_folder.Clear();
  s.root_prefix.Clear();
  s.last_pack = -1;
  LogExit();
  s.initialized = false;
}

bool FileSystemIsInitialized() { return GetState().initialized; }

// ---------------------------------------------------------------------------
// Opening

File* FileSystemOpen(const char* folder_text, const char* name_text, bool cache, int encoding) {
  if (!name_text || !*name_text) return nullptr;
  State& s = GetState();
  std::string folder = Text(folder_text);
  std::string request = folder + name_text;
  if (FileSystemIsWebName(request.c_str())) return OpenFromWeb(request, cache, encoding);

  FilePath parsed(request.c_str());
  std::string name = name_text;
  std::string disk_folder = Text(s.base_folder) + folder;
  if (s.aliases_on) {
    if (parsed.directory[0] && (parsed.drive[0] || BeginsAbsolute(parsed.directory))) {
      disk_folder = Text(parsed.GetFolder());
      name = Text(FileSystemResolveAlias(Text(parsed.GetFileName()).c_str()));
    } else {
      name = Text(FileSystemResolveAlias(name_text));
    }
  }

  File* file = nullptr;
  if (OpenFromPacks(parsed, folder, name, encoding, &file)) return file;

  s.last_pack = -1;
  for (const QEN_String& search : s.search_folders)
    if ((file = FileSystemOpenPath((Text(search) + name).c_str(), "rb", cache, encoding))) return file;

  if (!s.base_step_on) return nullptr;
  FilePath local(name.c_str());
  std::string path = Text(s.root_prefix) + disk_folder + local.directory + Text(local.GetFileName());
  return FileSystemOpenPath(path.c_str(), "rb", cache, encoding);
}

File* FileSystemOpen(const QEN_String& folder, const QEN_String& name, bool cache, int encoding) {
  return FileSystemOpen(Text(folder).c_str(), Text(name).c_str(), cache, encoding);
}

File* FileSystemOpenDiskFile(const char* folder, const char* name, bool cache, int encoding) {
  return FileSystemOpenPath((Text(folder) + Text(name)).c_str(), "rb", cache, encoding);
}

File* FileSystemOpenPath(const char* path, const char* mode, bool cache, int encoding) {
  File* file = new File();
  if (file->Open(path, mode, cache, encoding)) return file;
  delete file;
  return nullptr;
}

namespace {

File* OpenForWriting(const char* folder, const char* name, const char* mode) {
  std::string path = Text(folder) + Text(name);
  FilePath parsed(path.c_str());
  if (!parsed.drive[0] && !BeginsAbsolute(parsed.directory)) path = DiskPath(path);
  return FileSystemOpenPath(path.c_str(), mode, false, FILE_ENCODING_ANSI);
}

}  // namespace

File* FileSystemCreate(const char* folder, const char* name) { return OpenForWriting(folder, name, "wb"); }

File* FileSystemOpenUpdate(const char* folder, const char* name) { return OpenForWriting(folder, name, "rb+"); }

File* FileSystemOpenMemory(void* block, uint32_t size) {
  File* file = new File();
  if (file->OpenMemory(block, size, FILE_ENCODING_ANSI, false)) return file;
  delete file;
  return nullptr;
}

void FileSystemClose(File* file) {
  if (!file) return;
  file->Close();
  delete file;
}

bool FileSystemExists(const char* folder, const char* name) {
  File* file = FileSystemOpen(folder, name, true, FILE_ENCODING_ANSI);
  FileSystemClose(file);
  return file != nullptr;
}

bool FileSystemIsFileLocked(const char* folder, const char* name) {
  return plat::IsFileLocked(Text(folder) + Text(name));
}

bool FileSystemIsDirectory(const char* path) {
  plat::FileStat stat;
  return path && *path && plat::StatPath(path, &stat) && stat.is_dir;
}

// ---------------------------------------------------------------------------
// Aliases and search folders

void FileSystemEnableAliases(bool on) { GetState().aliases_on = on; }
void FileSystemEnableBaseFolder(bool on) { GetState().base_step_on = on; }

void FileSystemAddAlias(const char* requested, const char* replacement) {
  State& s = GetState();
  for (AliasPair& pair : s.aliases) {
    if (pair.requested == QEN_String(requested)) {
      pair.replacement = replacement;
      return;
    }
  }
  s.aliases.push_back({QEN_String(requested), QEN_String(replacement)});
}

void FileSystemRemoveAlias(const char* requested, const char* replacement) {
  std::vector<AliasPair>& aliases = GetState().aliases;
  for (auto it = aliases.begin(); it != aliases.end(); ++it) {
    if (it->requested == QEN_String(requested) && it->replacement == QEN_String(replacement)) {
      aliases.erase(it);
      return;
    }
  }
}

QEN_String FileSystemResolveAlias(const char* name) {
  State& s = GetState();
  if (s.aliases.empty() || !name) return QEN_String(name);
  FilePath wanted(name);
  for (const AliasPair& pair : s.aliases) {
    FilePath requested(pair.requested);
    if (!(QEN_String(requested.extension) == wanted.extension)) continue;
    if (requested.name[0] && !(QEN_String(requested.name) == wanted.name)) continue;
    FilePath replacement(pair.replacement);
    const char* base = (replacement.name[0] && requested.name[0]) ? replacement.name : wanted.name;
    // The name keeps its folder, so sub/a.png becomes sub/a.dds and not a.dds.
    std::string result = std::string(wanted.drive) + wanted.directory + base + replacement.extension;
    return QEN_String(result.c_str());
  }
  return QEN_String(name);
}

bool FileSystemAddSearchFolder(const char* folder) {
  if (!FileSystemHasSearchFolder(folder)) GetState().search_folders.emplace_back(folder);
  return true;
}

bool FileSystemRemoveSearchFolder(const char* folder) {
  std::vector<QEN_String>& folders = GetState().search_folders;
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (*it == QEN_String(folder)) {
      folders.erase(it);
      return true;
    }
  }
  return false;
}

bool FileSystemHasSearchFolder(const char* folder) {
  for (const QEN_String& listed : GetState().search_folders)
    if (listed == QEN_String(folder)) return true;
  return false;
}

void SetZIPExclusionTag(const char* tag) { GetState().exclusion_tag = tag ? tag : ""; }
QEN_String GetZIPExclusionTag() { return GetState().exclusion_tag; }
QEN_String FileSystemGetBaseFolder() { return GetState().base_folder; }
