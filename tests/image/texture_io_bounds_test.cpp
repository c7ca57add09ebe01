// A few bytes that claim a huge picture: every reader turns them down with one
// log line naming the file, before it reserves a buffer the data cannot fill.
#include <gtest/gtest.h>

#include <string>

#include "foundation/core/memory.h"
#include "image/texture_io.h"
#include "tests/image/support/image_test_util.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

void PutBE32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) Put8(b, v >> shift);
}

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// One PNG chunk; `length` is the length field, which need not be the data's.
void PutChunk(Bytes& b, const char* type, const Bytes& data, uint32_t length) {
  PutBE32(b, length);
  const size_t start = b.size();
  PutText(b, type);
  b.insert(b.end(), data.begin(), data.end());
  PutBE32(b, Crc32(b.data() + start, b.size() - start));
}

Bytes PngClaiming(uint32_t width, uint32_t height, uint32_t textLength) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBE32(ihdr, width);
  PutBE32(ihdr, height);
  for (uint8_t v : {8, 6, 0, 0, 0}) Put8(ihdr, v);  // 8-bit RGBA, not interlaced
  PutChunk(b, "IHDR", ihdr, 13);
  if (textLength) PutChunk(b, "tEXt", {'k', 0, 'v'}, textLength);
  PutChunk(b, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 8);
  PutChunk(b, "IEND", {}, 0);
  return b;
}

Bytes BmpClaiming() {
  Bytes b;
  PutText(b, "BM");
  Put32(b, 54), Put32(b, 0), Put32(b, 54), Put32(b, 40);
  Put32(b, 4000), Put32(b, 4000);
  Put16(b, 1), Put16(b, 32);
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  return b;
}

Bytes TgaClaiming() {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, 4000), Put16(b, 4000), Put8(b, 32), Put8(b, 0x20);
  b.resize(b.size() + 16, 0x55);
  return b;
}

Bytes PcxClaiming(uint8_t bits, uint8_t planes) {
  Bytes b = {10, 5, 1, bits};
  Put16(b, 0), Put16(b, 0), Put16(b, 3999), Put16(b, 3999);
  b.resize(65, 0);
  Put8(b, planes), Put16(b, bits == 8 ? 4000 : 12000);
  b.resize(128, 0);
  for (int i = 0; i < 8; ++i) Put8(b, 0xFF), Put8(b, 0);  // runs of 63, the best the encoding does
  return b;
}

Bytes JpegClaiming() {
  // Start, a baseline frame of 4000 x 4000 in three components, a scan, end.
  Bytes b = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x0F, 0xA0, 0x0F, 0xA0, 0x03, 0x01,
             0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03,
             0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x12, 0x34, 0xFF, 0xD9};
  return b;
}

Bytes GifClaiming() {
  Bytes b;
  PutText(b, "GIF89a");
  Put16(b, 4000), Put16(b, 4000), Put8(b, 0), Put8(b, 0), Put8(b, 0);
  Put8(b, 0x3B);
  return b;
}

Bytes Jp2Claiming() {
  // A codestream of 60000 x 60000 grey samples in one tile, no wavelet levels.
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00};
  for (uint32_t v : {60000u, 60000u, 0u, 0u, 60000u, 60000u, 0u, 0u}) PutBE32(b, v);
  for (uint8_t v : {0x00, 0x01, 0x07, 0x01, 0x01}) Put8(b, v);
  for (uint8_t v : {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x04, 0x00, 0x01}) Put8(b, v);
  for (uint8_t v : {0xFF, 0x5C, 0x00, 0x04, 0x40, 0x40}) Put8(b, v);
  for (uint8_t v : {0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0x93}) Put8(b, v);
  for (uint8_t v : {0x00, 0x00, 0xFF, 0xD9}) Put8(b, v);
  return b;
}

// A codestream of `comps` 8-bit components, `width` x `height` in tiles of
// `tileW` x `tileH`, 64x64 code-blocks, no wavelet levels, `layers` quality
// layers, `comment` bytes of comment, and one tile-part with two bytes of data;
// `tileBlocks` gives that tile-part its own coding style with 4x4 code-blocks.
Bytes J2kClaiming(uint32_t width, uint32_t height, uint32_t tileW, uint32_t tileH, uint8_t comps, bool tileBlocks,
                  uint16_t comment = 0, uint16_t layers = 1) {
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
  Put8(b, 0), Put8(b, static_cast<uint8_t>(38 + 3 * comps)), Put16(b, 0);
  for (uint32_t v : {width, height, 0u, 0u, tileW, tileH, 0u, 0u}) PutBE32(b, v);
  Put8(b, 0), Put8(b, comps);
  for (int c = 0; c < comps; ++c) Put8(b, 7), Put8(b, 1), Put8(b, 1);
  const Bytes cod64 = {
      0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, static_cast<uint8_t>(layers >> 8), static_cast<uint8_t>(layers),
      0x00, 0x00, 0x04, 0x04, 0x00, 0x01};
  const Bytes cod4 = {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  b.insert(b.end(), cod64.begin(), cod64.end());
  for (uint8_t v : {0xFF, 0x5C, 0x00, 0x04, 0x40, 0x40}) Put8(b, v);
  if (comment) {
    Put8(b, 0xFF), Put8(b, 0x64), Put8(b, (comment + 4) >> 8), Put8(b, (comment + 4) & 0xFF), Put8(b, 0), Put8(b, 1);
    b.resize(b.size() + comment, 'x');
  }
  const uint32_t tilePart = 12 + (tileBlocks ? 14 : 0) + 2 + 2;
  for (uint8_t v : {0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00}) Put8(b, v);
  PutBE32(b, tilePart);
  Put8(b, 0), Put8(b, 1);
  if (tileBlocks) b.insert(b.end(), cod4.begin(), cod4.end());
  for (uint8_t v : {0xFF, 0x93, 0x00, 0x00, 0xFF, 0xD9}) Put8(b, v);
  return b;
}

void PutBox(Bytes& b, const char* type, const Bytes& body) {
  PutBE32(b, static_cast<uint32_t>(8 + body.size()));
  PutText(b, type);
  b.insert(b.end(), body.begin(), body.end());
}

// A JP2 file of one grey 2000x2000 component whose palette makes 255 of them.
Bytes Jp2WithWidePalette() {
  Bytes b = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  Bytes ftyp;
  PutText(ftyp, "jp2 "), PutBE32(ftyp, 0), PutText(ftyp, "jp2 ");
  PutBox(b, "ftyp", ftyp);
  Bytes header, ihdr, colr = {1, 0, 0, 0, 0, 0, 17}, pclr = {0, 1, 255};
  PutBE32(ihdr, 2000), PutBE32(ihdr, 2000), Put16(ihdr, 0x0100);
  for (uint8_t v : {7, 7, 0, 0}) Put8(ihdr, v);
  pclr.resize(pclr.size() + 2 * 255, 7);
  PutBox(header, "ihdr", ihdr);
  PutBox(header, "colr", colr);
  PutBox(header, "pclr", pclr);
  PutBox(b, "jp2h", header);
  PutBox(b, "jp2c", J2kClaiming(2000, 2000, 2000, 2000, 1, false));
  return b;
}

Bytes PvrClaiming() {
  Bytes b;
  for (uint32_t v : {52u, 4000u, 4000u, 0u, 5u, 16u, 32u, 0u, 0u, 0u, 0u, 0u, 1u}) Put32(b, v);
  b.resize(b.size() + 16, 0);
  return b;
}

Bytes MagClaiming() {
  Bytes b;
  PutText(b, "MAKI02  X68Kuser");
  Put8(b, 0x1A);
  Put8(b, 0), Put8(b, 0), Put8(b, 0), Put8(b, 0);  // 16 colours
  Put16(b, 0), Put16(b, 0), Put16(b, 1023), Put16(b, 1023);
  for (uint32_t v : {32u, 32u, 0u, 32u, 0u}) Put32(b, v);  // no palette; flag A, flag B, pixels at once
  b.resize(b.size() + 4, 0);
  return b;
}

}  // namespace

// The claims stay under the readers' absolute cap (except JPEG 2000's, whose
// format has no best ratio), so only the check against the data stops them.
TEST(TextureIOBounds, HugeClaimsFailWithALogLineBeforeAnyBigBuffer) {
  struct Case {
    const char* name;
    Reader reader;
    Bytes data;
    const char* reason;  // a part of the one log line
    bool named;          // the line is the reader's own and names the file
  };
  const Case cases[] = {
      {"huge.bmp", TextureIO::LoadBMP, BmpClaiming(), "4000x4000 pixels need", true},
      {"huge.tga", TextureIO::LoadTGA, TgaClaiming(), "4000x4000 pixels need", true},
      {"planes.pcx", TextureIO::LoadPCX, PcxClaiming(8, 3), "cannot come from", true},
      {"palette.pcx", TextureIO::LoadPCX, PcxClaiming(8, 1), "cannot come from", true},
      {"chunky.pcx", TextureIO::LoadPCX, PcxClaiming(24, 3), "cannot come from", true},
      {"huge.png", TextureIO::LoadPNG, PngClaiming(4000, 4000, 0), "larger than its data can hold", true},
      {"chunk.png", TextureIO::LoadPNG, PngClaiming(4, 4, 0x7FFFFFF0u), "libpng:", true},
      {"huge.jpg", [](TextureIOImage* i, File* f) { return TextureIO::LoadJPG(i, f, 0); }, JpegClaiming(),
       "4000x4000 pixels cannot come from", true},
      {"huge.gif", TextureIO::LoadGIF, GifClaiming(), "screen of 4000x4000 cannot come from", true},
      {"huge.j2k", TextureIO::LoadJP2, Jp2Claiming(), "exceed the memory of one picture", true},
      // A 19-pixel-wide strip cut into 59,579 tiles: the library makes a record per tile.
      {"tiles.j2k", TextureIO::LoadJP2, J2kClaiming(19, 655367, 19, 11, 3, false), "59579 tiles cannot come from",
       true},
      // One small tile in 65,280 layers: the decoder walks every (empty) packet.
      {"layers.j2k", TextureIO::LoadJP2, J2kClaiming(19, 11, 19, 11, 3, false, 0, 65280),
       "195840 packets cannot come from", true},
      {"padded.j2k", TextureIO::LoadJP2, J2kClaiming(64, 64, 1, 2, 1, false, 30000), "2048 tiles, more than", true},
      // 4000x4000 reads within bounds in 64x64 blocks; a tile-part asking for 4x4 does not.
      {"blocks.j2k", TextureIO::LoadJP2, J2kClaiming(4000, 4000, 4000, 4000, 1, true), "exceed the memory", true},
      {"palette.jp2", TextureIO::LoadJP2, Jp2WithWidePalette(), "255 components that cannot be shown", true},
      {"huge.pvr", TextureIO::LoadPVR, PvrClaiming(), "TextureIO::LoadPVR -> Wrong surface data", false},
      {"huge.mag", TextureIO::LoadMAG, MagClaiming(), "cannot come from", true},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    TextureIOSourceName named(c.name);
    const uint32_t before = MemGetUsed();
    Decoded d;
    DecodeBytes(&d, c.reader, c.data);
    // Measured while the image still holds whatever the reader left in it.
    const int64_t grown = int64_t{MemGetUsed()} - before;
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_LT(grown, 1 << 20) << c.name;
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    const std::string& line = log.lines()[0];
    EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
    if (c.named) {
      EXPECT_NE(line.find(std::string("<") + c.name + ">"), std::string::npos) << line;
    }
  }
}
