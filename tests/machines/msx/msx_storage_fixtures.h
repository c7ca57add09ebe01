// Disk images for the storage tests, made by the real tools: floppies by
// mformat with a file put on by mcopy, hard disks by mkfs.fat. A file's
// bytes are found again in the image to learn which sectors hold them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/machines/framework/byte_files.h"
#include "tests/support/test_support.h"

namespace msxtest {

// Bytes no FAT structure repeats: the file is found by its first 64.
inline std::vector<uint8_t> FileContent(uint32_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return bytes;
}

// A floppy made by "mformat -f <kb>" holding FILE.BIN of the given size.
inline std::string MakeFloppy(const kt::TempDir& dir, const char* name, int kb, uint32_t file_size) {
  const std::string image = dir.File(name);
  const std::string file = dir.File("file.bin");
  fwtest::WriteBytes(file, FileContent(file_size));
  const std::string make = "mformat -C -i '" + image + "' -f " + std::to_string(kb) + " :: && mcopy -i '" + image +
                           "' '" + file + "' ::FILE.BIN";
  EXPECT_EQ(kt::RunCommand(make + " >/dev/null 2>&1"), 0) << make;
  return image;
}

// The same floppy, made once per test program and copied for each caller
// (the tools take far longer than a copy).
inline std::string CopyOfFloppy(const kt::TempDir& dir, const char* name, int kb, uint32_t file_size) {
  static kt::TempDir originals;
  const std::string original = originals.path() + "/" + std::to_string(kb) + "_" + std::to_string(file_size) + ".dsk";
  if (!std::filesystem::exists(original)) {
    const std::string made = MakeFloppy(originals, "made.dsk", kb, file_size);
    EXPECT_EQ(std::rename(made.c_str(), original.c_str()), 0);
  }
  const std::string copy = dir.File(name);
  std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

// A FAT hard disk of the size in KB, made by mkfs.fat.
inline std::string MakeHardDisk(const kt::TempDir& dir, const char* name, int kb) {
  const std::string image = dir.File(name);
  const std::string make = "mkfs.fat -C '" + image + "' " + std::to_string(kb);
  EXPECT_EQ(kt::RunCommand(make + " >/dev/null 2>&1"), 0) << make;
  return image;
}

// The whole file, read in one go (a byte iterator is slow under the sanitizers).
inline std::vector<uint8_t> ReadImage(const std::string& path) {
  const std::string text = kt::ReadFileText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Where FILE.BIN's bytes start in the image; -1 when not found.
inline int64_t FindFile(const std::vector<uint8_t>& image, uint32_t file_size) {
  const std::vector<uint8_t> content = FileContent(file_size);
  auto it = std::search(image.begin(), image.end(), content.begin(), content.begin() + 64);
  return it == image.end() ? -1 : int64_t(it - image.begin());
}

// A floppy sector address of a standard 9-sector, two-sided layout.
struct Chs {
  int track, side, sector;
};
inline Chs ChsOf(uint32_t logical) { return {int(logical / 18), int(logical / 9 % 2), int(logical % 9 + 1)}; }

}  // namespace msxtest
