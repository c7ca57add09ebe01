// Helpers for the reference-device tests: a device on a small back buffer,
// the two vertex layouts the renderer uses, pixel reads and golden pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/system.h"

namespace gfxt {

// Pre-transformed vertex, format 0x144 (28 bytes).
struct TLVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(TLVertex) == 28);

// Untransformed vertex, format 0x152 (36 bytes).
struct LVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(LVertex) == 36);

struct Fixture {
  gfx::System system;
  std::unique_ptr<gfx::Device> device;
  gfx::PresentParams params;
};

// A device with an ARGB back buffer of that size; depth 75 when asked.
// Lighting and culling are off so plain draws show their vertex colours.
std::unique_ptr<Fixture> MakeDevice(uint32_t width, uint32_t height, bool depth = false,
                                    uint32_t backFormat = gfx::kFmtA8R8G8B8);

// Four pre-transformed vertices of the pixel rectangle [x0, x1) x [y0, y1),
// with the engine's -0.5 offset, as a strip: bottom-left, top-left,
// bottom-right, top-right; u and v run from 0 to 1.
std::vector<TLVertex> Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.0f);
void DrawQuad(gfx::Device& device, float x0, float y0, float x1, float y1, uint32_t color, float z = 0.0f);

// The renderer's sprite states: texture times diffuse, blended by the
// source alpha, sampled by the filter.
void SpriteStates(gfx::Device& device, uint32_t filter);

// The back buffer's pixels as ARGB words.
std::vector<uint32_t> ReadBackBuffer(gfx::Device& device);
uint32_t Pixel(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y);

// A texture in the managed pool filled from ARGB words (row by row).
gfx::Ref<gfx::Texture> MakeTexture(gfx::Device& device, uint32_t width, uint32_t height,
                                   const std::vector<uint32_t>& argb, uint32_t format = gfx::kFmtA8R8G8B8,
                                   uint32_t levels = 1);

// Compares the picture with tests/data/gfx/<name>.png. With
// KOLVEN_UPDATE_GOLDENS=1 in the environment it writes the file instead.
::testing::AssertionResult MatchesGolden(const std::string& name, const std::vector<uint32_t>& argb,
                                         uint32_t width, uint32_t height);

// Channel helpers for expected values: 8-bit channel to 0..1 and back, as
// the device rounds (to nearest).
float Ch(uint32_t argb, int shift);
uint32_t Argb(float a, float r, float g, float b);

}  // namespace gfxt
