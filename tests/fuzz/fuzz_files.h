// For fuzz targets whose readers take a file path: a folder of the target's
// own for the input, and the write of the input into it.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A new folder under /tmp named after the target, removed with what it holds
// when the process exits; the path ends with '/'. Empty when none can be made.
inline std::string MakeFuzzFolder(const char* target) {
  static std::string folder;
  std::string pattern = std::string("/tmp/kolven_") + target + ".XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  folder = pattern + "/";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

// The bytes as the whole content of the file at path; false when the file
// cannot be written whole.
inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

}  // namespace fuzz
