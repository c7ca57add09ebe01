// One entry of a listing, filled alike from the disk and from a pack's table.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

struct FileInfo {
  QEN_String name;         // without folder
  uint32_t flags = 0;      // FILE_INFO_* below
  uint64_t creationTime = 0;  // milliseconds (disk) or the DOS time and date word (packs)
  uint64_t writeTime = 0;
  uint64_t size = 0;
  uint64_t packedSize = 0;  // 0 on disk
};

enum FileInfoFlags : uint32_t {
  FILE_INFO_FILE = 1,  // normal or archive
  FILE_INFO_DIRECTORY = 2,
  FILE_INFO_SYSTEM = 4,  // never set here: the host has no such attribute
  FILE_INFO_HIDDEN = 8,  // a name that starts with '.'
  FILE_INFO_READONLY = 0x10,
};
