#include "tests/scene3d/scene_golden.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace s3golden {

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGRA;  // ARGB words in little-endian memory
  return png_image_write_to_file(&image, path.c_str(), 0, argb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, uint32_t* w, uint32_t* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  *w = image.width;
  *h = image.height;
  argb->assign(static_cast<size_t>(image.width) * image.height, 0);
  const bool ok = png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<uint32_t>& argb, uint32_t width,
                                         uint32_t height, Tolerance tolerance) {
  const std::string base = std::string(KOLVEN_TEST_DATA) + "/scene3d/" + name;
  const char* update = std::getenv("KOLVEN_UPDATE_GOLDENS");
  if (update && std::strcmp(update, "1") == 0) {
    if (!WritePng(base + ".png", argb, width, height))
      return ::testing::AssertionFailure() << "cannot write " << base << ".png";
    return ::testing::AssertionSuccess();
  }
  std::vector<uint32_t> golden;
  uint32_t gw = 0, gh = 0;
  auto fail = [&]() {
    WritePng(base + ".actual.png", argb, width, height);
    return ::testing::AssertionFailure();
  };
  if (!ReadPng(base + ".png", &golden, &gw, &gh)) return fail() << "cannot read " << base << ".png";
  if (gw != width || gh != height) return fail() << "golden size differs";
  size_t beyond = 0, first = 0;
  for (size_t i = 0; i < golden.size(); ++i) {
    uint32_t worst = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((argb[i] >> shift) & 255), b = static_cast<int>((golden[i] >> shift) & 255);
      worst = std::max(worst, static_cast<uint32_t>(std::abs(a - b)));
    }
    if (worst > tolerance.channel && beyond++ == 0) first = i;
  }
  if (beyond <= tolerance.pixels) return ::testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels beyond tolerance; first at (%zu, %zu): %08x, golden %08x", beyond,
                first % width, first / width, argb[first], golden[first]);
  return fail() << text << " (wrote " << name << ".actual.png)";
}

}  // namespace s3golden
