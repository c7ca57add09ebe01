// ROM page helpers.
#include "machines/framework/zk_rom_pages.h"

#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

// A new 8 KB page, or null.
Buffer* NewPage() {
  auto* page = new (std::nothrow) Buffer(kZKPageSize);
  if (page && page->GetSize() == kZKPageSize) return page;
  delete page;
  return nullptr;
}

bool PushPage(QEN_Array* pages, Buffer* page) {
  if (pages->Push(page) >= 0) return true;
  delete page;
  return false;
}

}  // namespace

void ZK_LogError(const QEN_String& text) { Log("ERROR :: %s", text.CStr()); }

bool ZK_LoadPagesFromBuffer(const Buffer* buffer, QEN_Array* pages) {
  if (!buffer || !pages) return false;
  uint32_t count = buffer->GetSize() / kZKPageSize;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* page = NewPage();
    if (!page) return false;
    std::memcpy(page->GetData(), buffer->GetData() + size_t(i) * kZKPageSize, kZKPageSize);
    if (!PushPage(pages, page)) return false;
  }
  return true;
}

bool ZK_ReadPagesFromStream(File* file, QEN_Array* pages) {
  if (!file || !pages) return false;
  int64_t size = file->GetSize();
  if (size > kZKMaxImageBytes) return false;
  uint32_t count = size > 0 ? uint32_t(uint64_t(size) / kZKPageSize) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* page = NewPage();
    if (!page) return false;
    uint32_t read = file->ReadBytes(page->GetData(), kZKPageSize);
    // A file that shrank under us: the rest of the page stays unmapped memory.
    if (read < kZKPageSize) std::memset(page->GetData() + read, 0xFF, kZKPageSize - read);
    if (!PushPage(pages, page)) return false;
  }
  return true;
}

bool ZK_LoadPagesFromFile(const QEN_String& file_name, QEN_Array* pages) {
  if (!pages) return false;
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) {
    ZK_LogError(QEN_String("Can't read: ") + file_name);
    return false;
  }
  if (file->GetSize() > kZKMaxImageBytes) {
    FileSystemClose(file);
    ZK_LogError(QEN_String("Can't read: ") + file_name);
    return false;
  }
  pages->Clear();
  ZK_ReadPagesFromStream(file, pages);
  // Closed also when a page could not be had.
  FileSystemClose(file);
  return true;
}

bool ZK_NewBlankPages(uint32_t bytes, QEN_Array* pages) {
  if (!pages) return false;
  for (uint32_t i = 0; i < bytes / kZKPageSize; ++i) {
    Buffer* page = NewPage();
    if (!page) return false;
    std::memset(page->GetData(), 0xFF, kZKPageSize);
    if (!PushPage(pages, page)) return false;
  }
  return true;
}

void ZK_FreePages(QEN_Array* pages) {
  if (!pages) return;
  for (uint32_t i = 0; i < pages->GetCount(); ++i) delete static_cast<Buffer*>(pages->Get(int32_t(i)));
  pages->Clear();
}

bool ZK_LoadFile(const QEN_String& file_name, Buffer* buffer, uint32_t offset) {
  if (!buffer) return false;
  File* file = FileSystemOpen("", file_name.CStr());
  if (!file) {
    ZK_LogError(QEN_String("Error Can't read: ") + file_name);
    return false;
  }
  int64_t size = file->GetSize();
  if (size > kZKMaxImageBytes) {
    FileSystemClose(file);
    ZK_LogError(QEN_String("Error Can't read: ") + file_name);
    return false;
  }
  uint32_t file_size = size > 0 ? uint32_t(size) : 0;
  if (buffer->GetSize() == 0) buffer->Allocate(file_size);
  uint32_t room = offset < buffer->GetSize() ? buffer->GetSize() - offset : 0;
  uint32_t count = file_size < room ? file_size : room;
  if (count) file->ReadBytes(buffer->GetData() + offset, count);
  FileSystemClose(file);
  return true;
}
