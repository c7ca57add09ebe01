// Z80 source assembled with pasmo at test time (test binaries that use it
// define KOLVEN_PASMO).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/machines/framework/byte_files.h"
#include "tests/support/test_support.h"

namespace fwtest {

// The source as a flat binary; a failed assembly fails the calling test.
inline std::vector<uint8_t> AssembleZ80(const std::string& source) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("code.asm"), source);
  std::string command = std::string(KOLVEN_PASMO) + " --bin " + dir.File("code.asm") + " " + dir.File("code.bin");
  EXPECT_EQ(kt::RunCommand(command + " >/dev/null 2>&1"), 0) << source;
  return ReadBytes(dir.File("code.bin"));
}

}  // namespace fwtest
