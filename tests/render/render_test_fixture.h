// A renderer on the reference device for the renderer tests: a small back
// buffer whose 2-D resolution equals its size (2-D coordinates are pixels),
// helpers to make textures, read pixels back and queue records.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "render/render.h"

namespace rtest {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kBackground = 0xff000000u;

// The renderer set up on the reference device at kWidth x kHeight, cleared.
inline void InitRender(Render& render) {
  static const bool registryReady = (ResourceSystem::Init(), true);
  (void)registryReady;
  render.SetVirtualSize(kWidth, kHeight);
  ASSERT_TRUE(render.InitDefaults(kWidth, kHeight, 32, 0, nullptr, 0, false, false));
  ASSERT_TRUE(render.ClearViewport());
}

// A back buffer pixel as RGB (alpha dropped: the back buffer has none).
inline uint32_t Pixel(Render& render, int x, int y) {
  std::vector<uint32_t> argb;
  EXPECT_EQ(render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb), gfx::Result::Ok);
  return argb.at(static_cast<size_t>(y) * kWidth + x) & 0xffffffu;
}

// A managed A8R8G8B8 texture filled row by row from texels, point sampled.
inline void MakeTexture(Render& render, QEN_Texture* t, uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
  t->width = w;
  t->height = h;
  t->format = gfx::kFmtA8R8G8B8;
  t->filter = gfx::kTexfPoint;
  ASSERT_TRUE(render.Platform_NewTexture(t, 0, gfx::kPoolManaged, nullptr, 0));
  gfx::LockedRect locked;
  ASSERT_EQ(t->device->LockRect(0, &locked, nullptr, 0), gfx::Result::Ok);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, &texels[y * w], w * 4);
  t->device->UnlockRect(0);
}

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override { InitRender(render); }

  gfx::Device& device() { return *render.Device(); }
  uint64_t Calls(gfx::Call c) { return device().Stats().Of(c); }

  // The back buffer's pixels as RGB (alpha dropped: the back buffer has none).
  uint32_t Pixel(int x, int y) { return rtest::Pixel(render, x, y); }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> argb;
    device().ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p &= 0xffffffu;
    return argb;
  }

  void MakeTexture(QEN_Texture* t, uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    rtest::MakeTexture(render, t, w, h, texels);
  }

  template <typename T>
  T* Queue(uint32_t type, bool transparent = false) {
    return static_cast<T*>(render.NewRenderOp(type, transparent));
  }
  template <typename T>
  T* QueueIn(int buffer, uint32_t type) {
    auto* op = static_cast<T*>(render.NewBufferRP(buffer, sizeof(T)));
    if (op) op->type = type;
    return op;
  }

  // Clip space equals the screen: identity view and projection for 3-D records.
  void IdentityCamera() {
    render.SetViewMatrix(Matrix::Identity(), true);
    render.SetProjectionMatrix(Matrix::Identity(), true, false);
  }

  Render render;
};

}  // namespace rtest
