#include <gtest/gtest.h>

#include "tests/platform/gfx/gfx_test_util.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gfxt {

using namespace gfx;

std::unique_ptr<Fixture> MakeDevice(uint32_t width, uint32_t height, bool depth, uint32_t backFormat) {
  auto f = std::make_unique<Fixture>();
  f->params.backBufferWidth = width;
  f->params.backBufferHeight = height;
  f->params.backBufferFormat = backFormat;
  f->params.autoDepthStencil = depth;
  f->params.autoDepthStencilFormat = depth ? kFmtD24S8 : kFmtUnknown;
  Result r = f->system.CreateDevice(kDevHardware, kCreateHardwareVertexProcessing, &f->params, &f->device);
  EXPECT_EQ(r, Result::Ok);
  if (!f->device) return f;
  f->device->SetRenderState(kRsLighting, 0);
  f->device->SetRenderState(kRsCullMode, kCullNone);
  f->device->SetFVF(kFvfPreTransformed);
  return f;
}

void SpriteStates(Device& d, uint32_t filter) {
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  d.SetTextureStageState(0, kTssColorOp, kTopModulate);
  d.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  d.SetSamplerState(0, kSampMagFilter, filter);
  d.SetSamplerState(0, kSampMinFilter, filter);
}

std::vector<TLVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float z) {
  x0 -= 0.5f;
  y0 -= 0.5f;
  x1 -= 0.5f;
  y1 -= 0.5f;
  return {{x0, y1, z, 1, color, 0, 1}, {x0, y0, z, 1, color, 0, 0}, {x1, y1, z, 1, color, 1, 1},
          {x1, y0, z, 1, color, 1, 0}};
}

void DrawQuad(Device& device, float x0, float y0, float x1, float y1, uint32_t color, float z) {
  auto q = Quad(x0, y0, x1, y1, color, z);
  ASSERT_EQ(device.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(TLVertex)), Result::Ok);
}

std::vector<uint32_t> ReadBackBuffer(Device& device) {
  Ref<Surface> back;
  EXPECT_EQ(device.GetBackBuffer(&back), Result::Ok);
  std::vector<uint32_t> pixels;
  EXPECT_EQ(device.ReadBack(back.get(), &pixels), Result::Ok);
  return pixels;
}

uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  return pixels.at(static_cast<size_t>(y) * width + x);
}

Ref<Texture> MakeTexture(Device& device, uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                         uint32_t format, uint32_t levels) {
  Ref<Texture> tex;
  EXPECT_EQ(device.CreateTexture(width, height, levels, 0, format, kPoolManaged, &tex), Result::Ok);
  if (!tex) return tex;
  LockedRect lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), Result::Ok);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t c = argb[static_cast<size_t>(y) * width + x];
      if (format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8) {
        std::memcpy(row + x * 4, &c, 4);
      } else {
        ADD_FAILURE() << "MakeTexture fills 32-bit formats only";
      }
    }
  }
  EXPECT_EQ(tex->UnlockRect(0), Result::Ok);
  return tex;
}

namespace {

bool WritePng(const std::string& path, const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(w * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = argb[static_cast<size_t>(y) * w + x];
      row[x * 4 + 0] = (c >> 16) & 0xff;
      row[x * 4 + 1] = (c >> 8) & 0xff;
      row[x * 4 + 2] = c & 0xff;
      row[x * 4 + 3] = c >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, uint32_t* w, uint32_t* h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // little-endian words read back as ARGB
  *w = image.width;
  *h = image.height;
  argb->assign(static_cast<size_t>(image.width) * image.height, 0);
  bool ok = png_image_finish_read(&image, nullptr, argb->data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<uint32_t>& argb, uint32_t width,
                                         uint32_t height) {
  std::string path = std::string(KOLVEN_TEST_DATA) + "/gfx/" + name + ".png";
  const char* update = std::getenv("KOLVEN_UPDATE_GOLDENS");
  if (update && std::strcmp(update, "1") == 0) {
    if (!WritePng(path, argb, width, height)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  std::vector<uint32_t> golden;
  uint32_t gw = 0, gh = 0;
  if (!ReadPng(path, &golden, &gw, &gh)) return ::testing::AssertionFailure() << "cannot read " << path;
  if (gw != width || gh != height) return ::testing::AssertionFailure() << "golden size differs";
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < golden.size(); ++i)
    if (golden[i] != argb[i] && differing++ == 0) first = i;
  if (differing == 0) return ::testing::AssertionSuccess();
  char text[128];
  std::snprintf(text, sizeof text, "%zu pixels differ; first at (%zu, %zu): %08x, golden %08x", differing,
                first % width, first / width, argb[first], golden[first]);
  return ::testing::AssertionFailure() << text;
}

float Ch(uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xff) / 255.0f; }

uint32_t Argb(float a, float r, float g, float b) {
  auto q = [](float v) {  // clamp, then round to nearest
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint32_t>(v * 255.0f + 0.5f);
  };
  return q(a) << 24 | q(r) << 16 | q(g) << 8 | q(b);
}

}  // namespace gfxt
