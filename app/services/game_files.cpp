// Packs mounted by name, a game run from a pack, file queries and packed
// files.
#include "app/services/game_files.h"

#include <cstring>
#include <string>

#include "foundation/codecs/cbb.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "script/runtime/script_host.h"

namespace {

// The largest file an unpack may produce: the header's length is outside input.
constexpr uint32_t kMaxUnpackedFile = 256u << 20;

bool IsPakName(const QEN_String& path) {
  FilePath split(path);
  return TextCompareNoCase(split.GetExtension().CStr(), ".pak") == 0;
}

void ClearTable(QEN_HashTable* table) {
  if (table) table->Free(FreeStringEntryCallback);
}

}  // namespace

bool GameFiles::AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner,
                           const QEN_String& tag, int32_t position) {
  if (IsPakName(path)) return AddEncryptedZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), position);
  return AddZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), 0, position);
}

bool GameFiles::RunPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner,
                           const QEN_String& tag, int32_t position) {
  ClearTable(GetPackageFileTable());
  ClearTable(GetPackageFolderTable());
  RemoveAllZIP(0);
  if (!AddEncryptedZIP(path.CStr(), mount.CStr(), inner.CStr(), tag.CStr(), position)) return false;
  Log("-run_pak %s", path.CStr());
  FilePath split(path);
  const QEN_String folder = split.GetFolder();
  if (!folder.IsEmpty()) FileSystemChangeDir(folder.CStr());
  links_.restart();
  return true;
}

bool GameFiles::FileExists(const QEN_String& path) {
  FilePath split(path);
  const QEN_String name = split.GetFileName();
  if (name.IsEmpty()) return false;
  return FileSystemExists(split.GetFolder().CStr(), name.CStr());
}

bool GameFiles::FileIsOpened(const QEN_String& path) {
  FilePath split(path);
  const QEN_String name = split.GetFileName();
  if (name.IsEmpty()) return false;
  // No share modes here: a file that cannot be read, or that a holder has
  // locked, counts as opened; so does a missing one.
  return FileSystemIsFileLocked(split.GetFolder().CStr(), name.CStr());
}

uint32_t GameFiles::FileGetAttributes(const QEN_String& path) { return FileSystemGetAttributes(path.CStr()); }

bool GameFiles::FileSetAttributes(const QEN_String& path, uint32_t flags) {
  return FileSystemSetAttributes(path.CStr(), flags);
}

int32_t GameFiles::CompressFile(const QEN_String& path, uint32_t method) {
  if (method != 0) return 0;
  return CbbPackFile(path.CStr());
}

int32_t GameFiles::UnCompressFile(const QEN_String& path, uint32_t method) {
  if (method != 0 || path.IsEmpty()) return 0;
  File source;
  if (!source.Open(path.CStr(), "rb")) return 0;
  const int64_t size = source.GetSize();
  if (size < static_cast<int64_t>(kCbbHeaderSize) || size > static_cast<int64_t>(kMaxUnpackedFile)) return 0;
  const auto packed_size = static_cast<uint32_t>(size);
  auto* packed = static_cast<uint8_t*>(MemAlloc(packed_size));
  if (!packed) return 0;
  const bool read = source.ReadBytes(packed, packed_size) == packed_size;
  source.Close();
  uint32_t magic = 0, length = 0;
  std::memcpy(&magic, packed, 4);
  std::memcpy(&length, packed + 4, 4);
  if (!read || magic != kCbbMagic || length > kMaxUnpackedFile) {
    MemFree(packed);
    return 0;
  }
  auto* unpacked = static_cast<uint8_t*>(MemAlloc(length ? length : 1));
  const bool whole = unpacked && (length == 0 || CbbDepack(unpacked, length, packed, packed_size, true) == length);
  MemFree(packed);
  if (!whole) {
    MemFree(unpacked);
    return 0;
  }
  // Written beside the file and moved over it, so a failed write leaves it as it was.
  const std::string staging = std::string(path.CStr()) + ".unpack";
  File target;
  const bool written = target.Open(staging.c_str(), "wb") && target.WriteBytes(unpacked, length) == length;
  target.Close();
  MemFree(unpacked);
  if (!written || !FileSystemRenameFile(staging.c_str(), path.CStr())) {
    FileSystemDeleteFile(staging.c_str());
    return 0;
  }
  return 1;
}
