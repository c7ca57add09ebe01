// Fuzz target for the pack reader: the input is a ZIP or gzip file, plain or
// scrambled (the first byte is the key tried). Every entry is listed, opened
// and read through, with a seek and a byte put back on the way.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_info.h"
#include "foundation/files/inner_unzip.h"

namespace {

constexpr int kMaxEntries = 64;
constexpr uint32_t kMaxEntryBytes = 1 << 20;

std::vector<uint8_t> g_pack;

File* OpenFuzzPack(const char*) {
  auto* file = new File();
  if (!file->OpenMemory(g_pack.data(), static_cast<uint32_t>(g_pack.size()), 0, false)) {
    delete file;
    return nullptr;
  }
  return file;
}

void ReadEntry(CInnerUnzip& pack, const char* name) {
  int handle = -1;
  if (pack.OpenEntry(name, &handle) != UNZIP_OK) return;
  int64_t size = 0;
  pack.GetSize(handle, &size);
  uint8_t byte = 0;
  if (pack.ReadByte(handle, &byte) == UNZIP_OK) pack.UngetByte(handle, byte);
  uint8_t chunk[4096];
  uint32_t total = 0, count = 0;
  while (total < kMaxEntryBytes && pack.Read(handle, chunk, sizeof chunk, &count) == UNZIP_OK && count > 0)
    total += count;
  pack.Seek(handle, size / 2, 0);
  pack.Read(handle, chunk, sizeof chunk, &count);
  int64_t position = 0;
  pack.Tell(handle, &position);
  pack.IsEOF(handle);
  pack.CloseEntry(handle);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MemInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  g_pack.assign(data + 1, data + size);
  CInnerUnzip pack(OpenFuzzPack);
  if (pack.Open("fuzz.zip", data[0]) != UNZIP_OK) return 0;
  char name[256];
  std::vector<std::vector<char>> names;
  for (bool more = pack.FindFirst(name, sizeof name, "", true); more && names.size() < kMaxEntries;
       more = pack.FindNext(name, sizeof name, "", true)) {
    FileInfo info;
    pack.GetFindInfo(&info);
    names.emplace_back(name, name + sizeof name);
  }
  for (const auto& entry : names) {
    pack.FindEntry(entry.data(), nullptr);
    ReadEntry(pack, entry.data());
  }
  pack.Close();
  return 0;
}
