// The ZIP family: archives a script opens itself, listed and read entry by
// entry without mounting them. Readers and listings reach scripts as handles;
// an entry is handed to the File natives, which read and close it.
#include "api/core/zip_natives.h"

#include <algorithm>
#include <vector>

#include "api/core/file_natives.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/files/file_info.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

using native_args::NullableObject;
using native_args::ReturnHandle;
using native_args::ReturnList;

constexpr uint64_t kZipKindBit = 1ull << 28;
constexpr uint64_t kZipReaderTypeMask = kZipKindBit | (1ull << 1);
constexpr uint64_t kZipListingTypeMask = kZipKindBit | (1ull << 2);
constexpr int32_t kModeMask = 0x7FFF;

// What scripts hold, with the handle each was registered under.
struct Held {
  void* object;
  EngineHandle handle;
};
std::vector<Held> g_readers, g_listings;

EngineHandle Hold(std::vector<Held>& list, void* object, uint64_t mask) {
  const EngineHandle handle = HandleRegister(object, mask);
  list.push_back({object, handle});
  return handle;
}

// Out of the list and the handle table; false when it was not held.
bool Drop(std::vector<Held>& list, void* object) {
  auto at = std::find_if(list.begin(), list.end(), [object](const Held& h) { return h.object == object; });
  if (at == list.end()) return false;
  HandleUnregister(at->handle);
  list.erase(at);
  return true;
}

CInnerUnzip* ReaderArg(QEN_Array* a, QEN_ScriptContext* c) {
  return NullableObject<CInnerUnzip>(a, 0, c, kZipReaderTypeMask, "ZIP");
}
FileFindHandle* ListingArg(QEN_Array* a, QEN_ScriptContext* c) {
  return NullableObject<FileFindHandle>(a, 0, c, kZipListingTypeMask, "ZIP listing");
}

// The File natives' text encoding of a FILE_MODE value.
int EncodingOfMode(int32_t mode) {
  const int32_t masked = mode & kModeMask;
  if (masked >= 6 && masked <= 8) return FILE_ENCODING_UTF8;
  if (masked >= 9 && masked <= 11) return FILE_ENCODING_UTF16;
  return FILE_ENCODING_ANSI;
}

// [head, name, 1 file or 2 folder, size, packed size, time, time].
void AddEntry(const FileInfo& info, QEN_ScriptList* list, QEN_ScriptContext* c) {
  ScriptList_AddString(info.name, list, c);
  ScriptList_AddUInt(info.flags & FILE_INFO_DIRECTORY ? 2u : 1u, list, c);
  for (uint64_t n : {info.size, info.packedSize, info.creationTime, info.writeTime})
    ScriptList_AddULong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32), list, c);
}

QEN_ScriptValue* ZIP_Open(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String path = native_args::Text(a, 0);
  if (path.IsWide()) path.ToNarrow();
  const auto key = static_cast<uint8_t>(native_args::UInt(a, 1));
  CInnerUnzip* reader = OpenZIP(path.CStr(), key);
  return ReturnHandle(c, reader ? Hold(g_readers, reader, kZipReaderTypeMask) : 0);
}

// Files and listings still reading it keep the reader until they end.
QEN_ScriptValue* ZIP_Close(QEN_Array* a, QEN_ScriptContext* c) {
  if (CInnerUnzip* reader = ReaderArg(a, c); reader && Drop(g_readers, reader)) CloseZIP(reader);
  return nullptr;
}

QEN_ScriptValue* ZIP_GetFile(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String name = native_args::Text(a, 1);
  if (name.IsWide()) name.ToNarrow();
  const int encoding = EncodingOfMode(native_args::Int(a, 2));
  CInnerUnzip* reader = ReaderArg(a, c);
  File* file = reader ? OpenZIPEntry(reader, name.CStr(), encoding) : nullptr;
  return ReturnScriptFile(c, file, QEN_String("ZIP::") + name);
}

QEN_ScriptValue* ZIP_FindFirstFile(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String folder = native_args::Text(a, 1), pattern = native_args::Text(a, 2);
  if (folder.IsWide()) folder.ToNarrow();
  if (pattern.IsWide()) pattern.ToNarrow();
  CInnerUnzip* reader = ReaderArg(a, c);
  FileInfo info;
  FileFindHandle* listing = reader ? FindFirstZIPFile(reader, folder.CStr(), pattern.CStr(), &info) : nullptr;
  QEN_ScriptList* list;
  QEN_ScriptValue* result = ReturnList(c, &list);
  ScriptList_AddPointer(nullptr, listing ? Hold(g_listings, listing, kZipListingTypeMask) : 0, list, c);
  if (listing) AddEntry(info, list, c);
  return result;
}

QEN_ScriptValue* ZIP_FindNextFile(QEN_Array* a, QEN_ScriptContext* c) {
  FileFindHandle* listing = ListingArg(a, c);
  FileInfo info;
  const bool found = listing && FileSystemFindNext(listing, &info);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = ReturnList(c, &list);
  ScriptList_AddBool(found, list, c);
  if (found) AddEntry(info, list, c);
  return result;
}

QEN_ScriptValue* ZIP_FindCloseFile(QEN_Array* a, QEN_ScriptContext* c) {
  if (FileFindHandle* listing = ListingArg(a, c); listing && Drop(g_listings, listing)) FileSystemFindClose(listing);
  return nullptr;
}

}  // namespace

uint32_t ScriptZIPObjectCount() { return static_cast<uint32_t>(g_readers.size() + g_listings.size()); }

void CloseScriptZIPs() {
  while (!g_listings.empty()) {
    auto* listing = static_cast<FileFindHandle*>(g_listings.back().object);
    Drop(g_listings, listing);
    FileSystemFindClose(listing);
  }
  while (!g_readers.empty()) {
    auto* reader = static_cast<CInnerUnzip*>(g_readers.back().object);
    Drop(g_readers, reader);
    CloseZIP(reader);
  }
}

void RegisterZIPNatives(NativeLibrary* library) {
  static const native_args::NativeRow kRows[] = {
      {"ZIP_Open", ZIP_Open, 1, 2, TYPE_POINTER},
      {"ZIP_Close", ZIP_Close, 1, 1, TYPE_VOID},
      {"ZIP_GetFile", ZIP_GetFile, 3, 3, TYPE_POINTER},
      {"ZIP_FindFirstFile", ZIP_FindFirstFile, 3, 3, TYPE_LIST_VALUES},
      {"ZIP_FindNextFile", ZIP_FindNextFile, 1, 1, TYPE_LIST_VALUES},
      {"ZIP_FindCloseFile", ZIP_FindCloseFile, 1, 1, TYPE_VOID},
  };
  native_args::RegisterRows(library, kRows);
}
