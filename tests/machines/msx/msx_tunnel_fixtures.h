// A host folder for the tunnel tests, made in a temporary directory: files of
// known names and sizes, a subfolder, a floppy image made by mformat and
// mcopy, and two symbolic links that point out of the folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/file_system.h"
#include "tests/machines/framework/byte_files.h"
#include "tests/machines/msx/msx_storage_fixtures.h"
#include "tests/support/test_support.h"

namespace tunneltest {

constexpr uint32_t kImageFileSize = 3000;

struct HostFolder {
  kt::TempDir dir;
  std::string root = dir.File("root");

  HostFolder() {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/GAMES");
    fs::create_directories(dir.File("outside"));
    fwtest::WriteBytes(root + "/ABCDEFGH.TXT", std::vector<uint8_t>(10, 'a'));
    fwtest::WriteBytes(root + "/ABCDEFGHI.TXT", std::vector<uint8_t>(20, 'b'));
    fwtest::WriteBytes(root + "/DATA.BIN", msxtest::FileContent(50));
    fwtest::WriteBytes(root + "/GAMES/GAME.BIN", std::vector<uint8_t>(7, 'g'));
    fwtest::WriteBytes(dir.File("secret.txt"), std::vector<uint8_t>(5, 's'));
    fwtest::WriteBytes(dir.File("outside/inner.txt"), std::vector<uint8_t>(5, 'i'));
    fs::create_symlink("../secret.txt", root + "/LINK.TXT");
    fs::create_directory_symlink("../outside", root + "/LINKDIR");
    const std::string made = msxtest::CopyOfFloppy(dir, "made.dsk", 720, kImageFileSize);
    fs::rename(made, root + "/IMAGE.DSK");
  }
};

// FAT time and date of an entry as the host listing reports its creation time.
inline void HostStamp(const std::string& folder, const char* name, uint16_t* time, uint16_t* date) {
  FileInfo info;
  FileFindHandle* handle = FileSystemFindFirst((folder + "/").c_str(), name, &info, false);
  ASSERT_NE(handle, nullptr) << name;
  FileSystemFindClose(handle);
  DateRecord when;
  MillisecondsToDate(&when, info.creationTime);
  *time = uint16_t((when.hour << 11) | (when.minute << 5) | (when.second >> 1));
  *date = uint16_t(((when.year - 1980) << 9) | (when.month << 5) | when.day);
}

}  // namespace tunneltest
