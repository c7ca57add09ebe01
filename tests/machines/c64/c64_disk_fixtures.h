// Disk fixtures for the 1541 tests: D64 images made by cbmconvert from PRG
// files the test writes, G64 files written byte by byte, and the tests' own
// GCR decoder, which reads a byte stream the way a drive sees it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/machines/framework/byte_files.h"
#include "tests/support/test_support.h"

namespace c64disk {

// A D64 of three PRG files of pseudo-random bytes (about 30 KB together, so
// the files cover several tracks besides the directory), made in dir.
inline std::string MakeD64(const kt::TempDir& dir, const std::string& name = "disk.d64") {
  uint32_t seed = 12345;
  const uint32_t sizes[] = {9000, 14000, 7000};
  std::string names;
  for (int f = 0; f < 3; ++f) {
    std::vector<uint8_t> prg = {0x01, 0x08};
    for (uint32_t i = 0; i < sizes[f]; ++i) {
      seed = seed * 1103515245u + 12345u;
      prg.push_back(uint8_t(seed >> 16));
    }
    const std::string file = "file" + std::to_string(f) + ".prg";
    fwtest::WriteBytes(dir.File(file), prg);
    names += " " + file;
  }
  const int status =
      kt::RunCommand("cd " + dir.path() + " && cbmconvert -v0 -n -D4 " + name + names + " >/dev/null 2>&1");
  EXPECT_EQ(status, 0);
  return dir.File(name);
}

// Standard D64 layout, written here apart from the engine's.
inline uint32_t D64Sectors(uint32_t track) { return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17; }
inline uint32_t D64Offset(uint32_t track) {
  uint32_t offset = 0;
  for (uint32_t t = 1; t < track; ++t) offset += D64Sectors(t) * 256;
  return offset;
}

// GCR: four bytes in five; 0xFF marks a code that is not one of the sixteen.
inline uint8_t GcrNibble(uint32_t code) {
  static const uint8_t codes[16] = {0x0A, 0x0B, 0x12, 0x13, 0x0E, 0x0F, 0x16, 0x17,
                                    0x09, 0x19, 0x1A, 0x1B, 0x0D, 0x1D, 0x1E, 0x15};
  for (uint8_t n = 0; n < 16; ++n)
    if (codes[n] == code) return n;
  return 0xFF;
}

// Decodes groups of five bytes; false on a bad code.
inline bool DecodeGcr(const uint8_t* in, uint32_t groups, std::vector<uint8_t>& out) {
  for (uint32_t g = 0; g < groups; ++g, in += 5) {
    uint64_t bits = 0;
    for (int i = 0; i < 5; ++i) bits = bits << 8 | in[i];
    for (int i = 0; i < 4; ++i) {
      const uint8_t high = GcrNibble(uint32_t(bits >> (35 - 10 * i)) & 31);
      const uint8_t low = GcrNibble(uint32_t(bits >> (30 - 10 * i)) & 31);
      if (high == 0xFF || low == 0xFF) return false;
      out.push_back(uint8_t(high << 4 | low));
    }
  }
  return true;
}

struct Header {
  uint8_t mark, checksum, sector, track, id1, id2, pad1, pad2;
};

// What a pass over a track's bytes found: headers in the order met and the
// sector data that followed each header.
struct TrackScan {
  std::vector<Header> headers;
  std::map<uint32_t, std::vector<uint8_t>> sectors;
  std::vector<std::string> faults;
};

// Scans a byte stream in which each sync is one or more 0xFF bytes after a
// gap byte, followed by a block: a header (mark 08, ten GCR bytes) or data
// (mark 07, 325 bytes with the XOR of the 256 data bytes after them). Blocks
// cut off at the ends are skipped.
inline TrackScan ScanTrack(const std::vector<uint8_t>& bytes) {
  TrackScan scan;
  int32_t current = -1;
  size_t i = 0;
  while (i < bytes.size()) {
    // A sync follows gap bytes; an 0xFF inside GCR data follows other bytes.
    if (bytes[i] != 0xFF || i == 0 || bytes[i - 1] != 0x55) {
      ++i;
      continue;
    }
    while (i < bytes.size() && bytes[i] == 0xFF) ++i;
    if (i + 5 > bytes.size()) break;
    std::vector<uint8_t> first;
    if (!DecodeGcr(&bytes[i], 1, first)) {
      scan.faults.push_back("bad code after a sync at " + std::to_string(i));
      continue;
    }
    if (first[0] == 0x08 && i + 10 <= bytes.size()) {
      std::vector<uint8_t> h;
      DecodeGcr(&bytes[i], 2, h);
      const Header header{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]};
      if (header.checksum != uint8_t(header.sector ^ header.track ^ header.id1 ^ header.id2))
        scan.faults.push_back("header checksum of sector " + std::to_string(header.sector));
      scan.headers.push_back(header);
      current = header.sector;
      i += 10;
    } else if (first[0] == 0x07 && i + 325 <= bytes.size()) {
      std::vector<uint8_t> block;
      if (!DecodeGcr(&bytes[i], 65, block)) {
        scan.faults.push_back("bad code in a data block at " + std::to_string(i));
      } else {
        uint8_t sum = 0;
        for (int k = 1; k <= 256; ++k) sum ^= block[k];
        if (sum != block[257] || block[258] != 0 || block[259] != 0)
          scan.faults.push_back("data checksum after sector " + std::to_string(current));
        else if (current >= 0)
          scan.sectors[uint32_t(current)] = std::vector<uint8_t>(block.begin() + 1, block.begin() + 257);
      }
      current = -1;
      i += 325;
    } else {
      i += 1;
    }
  }
  return scan;
}

// A G64 file: the 12-byte header, 84 offsets and whatever the caller appends.
struct G64Writer {
  std::vector<uint8_t> bytes;
  G64Writer() {
    const char signature[] = "GCR-1541";
    bytes.assign(signature, signature + 8);
    bytes.insert(bytes.end(), {0x00, 84, 0xF8, 0x1E});
    bytes.resize(12 + 84 * 4, 0);
  }
  void SetOffset(uint32_t entry, uint32_t offset) {
    for (int i = 0; i < 4; ++i) bytes[12 + entry * 4 + i] = uint8_t(offset >> (8 * i));
  }
  // Appends a track (its 16-bit length, then the data) and points entry at it.
  uint32_t AddTrack(uint32_t entry, uint32_t length, const std::vector<uint8_t>& data) {
    const uint32_t at = uint32_t(bytes.size());
    SetOffset(entry, at);
    bytes.push_back(uint8_t(length));
    bytes.push_back(uint8_t(length >> 8));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
};

}  // namespace c64disk
