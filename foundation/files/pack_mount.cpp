// Mounted packs live in the file system's two parallel lists (records and
// readers, in search order); this file fills them and, through the file
// system's FileSystemUnmountPack, empties them.
#include "foundation/files/pack_mount.h"

#include <algorithm>
#include <new>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/inner_unzip.h"
#include "foundation/files/pack_entry_source.h"

namespace {

constexpr const char* kGamePackName = "data.pak";

QEN_String TextOrEmpty(const char* text) { return QEN_String(text ? text : ""); }

// The pack reader's opener: the pack file as FileSystemOpen finds it (empty
// folder, no cache, encoding 0).
File* OpenPackThroughFileSystem(const char* path) {
  return FileSystemOpen("", path, false, FILE_ENCODING_ANSI);
}

bool InRange(int position) {
  return position >= 0 && static_cast<size_t>(position) < FileSystemGetMountedPacks().mounts.size();
}

}  // namespace

int GetZIPCount() { return static_cast<int>(FileSystemGetMountedPacks().mounts.size()); }

int FindZIP(const char* pack_path) {
  const MountedPacks& packs = FileSystemGetMountedPacks();
  QEN_String wanted = TextOrEmpty(pack_path);
  for (size_t i = 0; i < packs.mounts.size(); ++i)
    if (packs.mounts[i]->packPath == wanted) return static_cast<int>(i);
  return -1;
}

PackMount* GetZIP(int position) { return InRange(position) ? FileSystemGetMountedPacks().mounts[position] : nullptr; }

bool AddZIP(const char* pack_path, const char* mount_folder, const char* inner_folder, const char* tag,
            uint8_t key, int position) {
  if (PackMount* mounted = GetZIP(FindZIP(pack_path))) {
    mounted->mountFolder = TextOrEmpty(mount_folder);
    mounted->innerFolder = TextOrEmpty(inner_folder);
    mounted->tag = TextOrEmpty(tag);
    ++mounted->refCount;
    return true;
  }
  auto* reader = new (std::nothrow) CInnerUnzip(OpenPackThroughFileSystem);
  auto* mount = new (std::nothrow) PackMount;
  if (!reader || !mount || reader->Open(pack_path, key) != UNZIP_OK) {
    Log("AddZIP warning :: can't open %s", pack_path ? pack_path : "");
    delete reader;
    delete mount;
    return false;
  }
  mount->refCount = 1;
  mount->packPath = TextOrEmpty(pack_path);
  mount->mountFolder = TextOrEmpty(mount_folder);
  mount->innerFolder = TextOrEmpty(inner_folder);
  mount->tag = TextOrEmpty(tag);
  MountedPacks& packs = FileSystemGetMountedPacks();
  // A position past the end appends, like a negative one.
  size_t at = position < 0 ? packs.mounts.size() : std::min<size_t>(position, packs.mounts.size());
  packs.mounts.insert(packs.mounts.begin() + static_cast<std::ptrdiff_t>(at), mount);
  packs.readers.insert(packs.readers.begin() + static_cast<std::ptrdiff_t>(at), reader);
  return true;
}

bool AddEncryptedZIP(const char* pack_path, const char* mount_folder, const char* inner_folder, const char* tag,
                     int position) {
  return AddZIP(pack_path, mount_folder, inner_folder, tag, EncryptFileGetKey(pack_path), position);
}

uint8_t EncryptFileGetKey(const char* pack_path) {
  File* file = FileSystemOpen("", pack_path ? pack_path : "", true, FILE_ENCODING_ANSI);
  if (!file) {
    Log("EncryptFileGetKey can't open file %s", pack_path ? pack_path : "");
    return 0;
  }
  uint8_t key = 0;
  int64_t size = file->GetSize();
  if (size > 0 && file->SeekTo(size - 1) == 0) key = file->ReadByte();
  FileSystemClose(file);
  return key;
}

bool RemoveZIP(int position) {
  PackMount* mount = GetZIP(position);
  if (!mount) return false;
  if (--mount->refCount <= 0) FileSystemUnmountPack(static_cast<size_t>(position));
  return true;
}

bool RemoveZIPByName(const char* pack_path) { return RemoveZIP(FindZIP(pack_path)); }

bool SetZIPMountFolderAny(int position) {
  PackMount* mount = GetZIP(position);
  if (!mount) return false;
  mount->mountFolder = "%";
  return true;
}

void RemoveAllZIP(int keep_flag) {
  MountedPacks& packs = FileSystemGetMountedPacks();
  for (size_t i = packs.mounts.size(); i-- > 0;) {
    if (i == 0 && keep_flag == 0 && packs.mounts[0]->packPath == kGamePackName) return;
    FileSystemUnmountPack(i);
  }
}

// ---------------------------------------------------------------------------
// Readers for the ZIP natives

CInnerUnzip* OpenZIP(const char* path, uint8_t key) {
  auto* reader = new (std::nothrow) CInnerUnzip(OpenPackThroughFileSystem);
  if (!reader) return nullptr;
  if (reader->Open(path, key) != UNZIP_OK) {
    delete reader;
    return nullptr;
  }
  return reader;
}

void CloseZIP(CInnerUnzip* reader) {
  if (reader) reader->Discard();
}

File* OpenZIPEntry(CInnerUnzip* reader, const char* name, int encoding) {
  if (!reader) return nullptr;
  int handle = -1;
  if (reader->OpenEntry(name, &handle) != UNZIP_OK) return nullptr;
  auto* file = new (std::nothrow) File;
  if (!file || !OpenPackEntryFile(*file, reader, handle, encoding)) {
    reader->CloseEntry(handle);
    delete file;
    return nullptr;
  }
  return file;
}
