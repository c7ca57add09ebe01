// ROM images as lists of 8 KB page Buffers, and whole files read into
// Buffers. A partial last page is dropped. Failures are logged with the
// machines' "ERROR :: " prefix.
#pragma once
#include <cstdint>

class Buffer;
class File;
class QEN_Array;
class QEN_String;

constexpr uint32_t kZKPageSize = 8192;
// No machine image comes near this (the largest cartridges are a few
// megabytes); a bigger file is refused before anything is allocated.
constexpr int64_t kZKMaxImageBytes = 64ll << 20;

bool ZK_LoadPagesFromBuffer(const Buffer* buffer, QEN_Array* pages);
bool ZK_LoadPagesFromFile(const QEN_String& file_name, QEN_Array* pages);
bool ZK_ReadPagesFromStream(File* file, QEN_Array* pages);
bool ZK_NewBlankPages(uint32_t bytes, QEN_Array* pages);
void ZK_FreePages(QEN_Array* pages);
// Reads the file into the buffer at the offset; an empty buffer is first
// sized to the file. What does not fit behind the offset is left out.
// Files above kZKMaxImageBytes are refused, as are page images.
bool ZK_LoadFile(const QEN_String& file_name, Buffer* buffer, uint32_t offset);
void ZK_LogError(const QEN_String& text);
