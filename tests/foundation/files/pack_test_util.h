// Pack fixtures made at test time by real tools (zip, gzip, Python's zipfile)
// in a temporary folder, plus byte helpers to damage or scramble them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/test_support.h"

namespace packtest {

inline std::string ReadBytes(const std::string& path) { return kt::ReadFileText(path); }
inline void WriteBytes(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  kt::WriteFileText(path, data);
}

// Deterministic content: text that deflates well, or noise that does not.
inline std::string MakeData(size_t size, uint32_t seed, bool text) {
  std::string out(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 214013u + 2531011u;
    out[i] = text ? static_cast<char>("the quick brown fox jumps\n"[(state >> 16) % 26])
                  : static_cast<char>(state >> 16);
  }
  return out;
}

inline uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
inline uint32_t Le32(const std::string& s, size_t at) {
  return Le16(s, at) | static_cast<uint32_t>(Le16(s, at + 2)) << 16;
}
inline void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
inline size_t EndRecordOffset(const std::string& zip) { return zip.rfind("PK\x05\x06"); }
// Offset of the central header of the entry with this name.
inline size_t CentralHeaderOffset(const std::string& zip, const std::string& name) {
  size_t at = zip.find("PK\x01\x02");
  while (at != std::string::npos) {
    if (zip.compare(at + 46, name.size(), name) == 0 && Le16(zip, at + 28) == name.size()) return at;
    at = zip.find("PK\x01\x02", at + 4);
  }
  return std::string::npos;
}

// A .pak: every byte XORed with the key, then the key in plain.
inline std::string Scramble(const std::string& zip, uint8_t key) {
  std::string out = zip;
  for (char& c : out) c = static_cast<char>(static_cast<uint8_t>(c) ^ key);
  out.push_back(static_cast<char>(key));
  return out;
}

// The usual fixture: stored and deflated entries, one larger than the
// reader's 128 KB windows, in a subfolder too. Names map to contents.
struct ZipFixture {
  std::map<std::string, std::string> files;
  std::string path;
};

inline ZipFixture MakeZip(const kt::TempDir& dir, const std::string& zip_name = "pack.zip") {
  ZipFixture fixture;
  fixture.files = {
      {"readme.txt", "hello from the pack\r\nsecond line\r\n"},
      {"stored.bin", MakeData(5000, 1, false)},
      {"big.txt", MakeData(400000, 2, true)},
      {"textures/wall.raw", MakeData(70000, 3, false)},
      {"textures/sub/deep.txt", MakeData(3000, 4, true)},
      {"empty.txt", ""},
  };
  std::string src = dir.File("src_" + zip_name);
  for (const auto& [name, data] : fixture.files) WriteBytes(src + "/" + name, data);
  fixture.path = dir.File(zip_name);
  // Noise and the empty file are stored; the text entries are deflated.
  std::string cd = "cd '" + src + "' && ";
  EXPECT_EQ(kt::RunCommand(cd + "zip -q -0 '" + fixture.path + "' stored.bin textures/wall.raw empty.txt"), 0);
  EXPECT_EQ(kt::RunCommand(cd + "zip -q -9 '" + fixture.path + "' readme.txt big.txt textures/sub/deep.txt"), 0);
  return fixture;
}

// A ZIP written by Python to a stream it cannot seek, so every entry carries
// a data descriptor (flag bit 3) and zero sizes in its local header.
inline ZipFixture MakeDescriptorZip(const kt::TempDir& dir) {
  ZipFixture fixture;
  fixture.files = {
      {"dd/deflated.txt", MakeData(300000, 7, true)},
      {"dd/stored.bin", MakeData(4000, 8, false)},
  };
  std::string src = dir.File("src_dd");
  for (const auto& [name, data] : fixture.files) WriteBytes(src + "/" + name, data);
  fixture.path = dir.File("descriptor.zip");
  std::string script = dir.File("make_dd.py");
  kt::WriteFileText(script,
                    "import sys, zipfile\n"
                    "class Unseekable:\n"
                    "    def __init__(self, f): self.f = f\n"
                    "    def write(self, b): return self.f.write(b)\n"
                    "    def flush(self): self.f.flush()\n"
                    "src, out = sys.argv[1], sys.argv[2]\n"
                    "with open(out, 'wb') as f, zipfile.ZipFile(Unseekable(f), 'w') as z:\n"
                    "    z.write(src + '/dd/deflated.txt', 'dd/deflated.txt', zipfile.ZIP_DEFLATED)\n"
                    "    z.write(src + '/dd/stored.bin', 'dd/stored.bin', zipfile.ZIP_STORED)\n");
  EXPECT_EQ(kt::RunCommand("python3 '" + script + "' '" + src + "' '" + fixture.path + "'"), 0);
  return fixture;
}

inline std::string MakeGzip(const kt::TempDir& dir, const std::string& name, const std::string& data) {
  WriteBytes(dir.File(name), data);
  EXPECT_EQ(kt::RunCommand("gzip -f -9 '" + dir.File(name) + "'"), 0);
  return dir.File(name + ".gz");
}

}  // namespace packtest
