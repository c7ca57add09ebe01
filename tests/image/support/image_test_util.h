// Helpers for the image tests: decode bytes or files through a reader, build
// little-endian byte strings, and run the real image tools.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "image/texture_io.h"

namespace imgtest {

// ImageMagick, which writes and reads the reference pictures.
inline const std::string kConvert = "/usr/bin/convert";

using Bytes = std::vector<uint8_t>;
using Reader = bool (*)(TextureIOImage*, File*);

// An image that is cleared before and freed after the reader, as the engine does.
struct Decoded {
  TextureIOImage image{};
  bool ok = false;
  Decoded() { TextureIO::ClearImage(&image); }
  ~Decoded() { TextureIO::FreeImage(&image); }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  // Red, green, blue (and alpha when 4 bytes per pixel) of pixel (x, y).
  std::vector<int> At(uint32_t x, uint32_t y) const;
};

void DecodeBytes(Decoded* out, Reader reader, const Bytes& data);
void DecodeFile(Decoded* out, Reader reader, const std::string& path);

void Put8(Bytes& b, uint32_t v);
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
void PutText(Bytes& b, const std::string& text);

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& data);
bool HaveTool(const std::string& name);
// Runs a command line and returns its standard output ("" on failure).
std::string Capture(const std::string& command);

// Writes an image with a writer into a disk file; false when the writer failed.
bool SaveToFile(bool (*writer)(const TextureIOImage*, File*), const TextureIOImage& image, const std::string& path);

// Reads a binary PPM or PAM (as netpbm writes it) into red, green, blue (alpha).
struct Pnm {
  uint32_t width = 0, height = 0, channels = 0;
  Bytes pixels;
};
bool ReadPnm(const std::string& path, Pnm* out);

}  // namespace imgtest
