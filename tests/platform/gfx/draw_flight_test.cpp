// Sprite draws the raster threads finish after the call returned: whatever
// the caller does next (refilling vertex memory, changing states, releasing
// or rewriting a texture, reading the target by any path, destroying the
// device) must leave the bytes a device drawing on one thread leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/gfx/gfx_test_util.h"

// Named, not anonymous: the unity batches share other tests' helper names.
namespace draw_flight_test {

using namespace gfx;
using gfxt::TLVertex;

constexpr uint32_t kW = 256, kH = 192;
constexpr int kSprites = 400;  // enough for a draw to go to the threads

// Sprites as a triangle list: 16 x 16 to 40 x 40, anywhere on the target and
// a little beyond, each its own colour.
std::vector<TLVertex> Sprites(uint32_t seed) {
  std::mt19937 engine(seed);
  auto below = [&](uint32_t n) { return static_cast<float>(engine() % n); };
  std::vector<TLVertex> list;
  for (int i = 0; i < kSprites; ++i) {
    const float x = below(kW + 32) - 16, y = below(kH + 32) - 16, side = 16 + below(25);
    const uint32_t colour = static_cast<uint32_t>(engine()) | 0x40000000u;
    std::vector<TLVertex> q = gfxt::Quad(x, y, x + side, y + side, colour);
    for (int k : {0, 1, 2, 2, 1, 3}) list.push_back(q[static_cast<size_t>(k)]);
  }
  return list;
}

std::vector<uint32_t> Texels(uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<uint32_t> texels(16 * 16);
  for (uint32_t& t : texels) t = static_cast<uint32_t>(engine());
  return texels;
}

// One device and what its test holds: the texture and vertex memory it
// draws from.
struct Side {
  std::unique_ptr<gfxt::Fixture> fixture;
  Ref<Texture> texture;
  Ref<VertexBuffer> buffer;
  std::vector<TLVertex> memory;
  Device& D() { return *fixture->device; }
};

// What the test does right after a sprite draw returned, before anything
// else reaches the device.
struct After {
  const char* name;
  std::function<void(Side&)> act;
};

void FillBuffer(Side& s, const std::vector<TLVertex>& vertices) {
  void* bits = nullptr;
  ASSERT_EQ(s.buffer->Lock(0, 0, &bits, 0), Result::Ok);
  std::memcpy(bits, vertices.data(), vertices.size() * sizeof(TLVertex));
  s.buffer->Unlock();
}

void DrawFromMemory(Side& s) {
  ASSERT_EQ(s.D().DrawPrimitiveUP(kPrimTriangleList, kSprites * 2, s.memory.data(), sizeof(TLVertex)), Result::Ok);
}

void DrawFromBuffer(Side& s) {
  s.D().SetStreamSource(0, s.buffer.get(), 0, sizeof(TLVertex));
  ASSERT_EQ(s.D().DrawPrimitive(kPrimTriangleList, 0, kSprites * 2), Result::Ok);
}

const After kAfters[] = {
    {"vertex memory overwritten",
     [](Side& s) {
       std::fill(s.memory.begin(), s.memory.end(), TLVertex{NAN, NAN, 0, 1, 0, 0, 0});
     }},
    {"vertex buffer refilled and drawn",
     [](Side& s) {
       FillBuffer(s, Sprites(99));
       DrawFromBuffer(s);
     }},
    {"states changed and drawn again",
     [](Side& s) {
       s.D().SetRenderState(kRsSrcBlend, kBlendOne);
       s.D().SetRenderState(kRsDestBlend, kBlendOne);
       s.D().SetTextureStageState(0, kTssColorOp, kTopAdd);
       s.D().SetSamplerState(0, kSampMagFilter, kTexfPoint);
       s.memory = Sprites(7);
       DrawFromMemory(s);
     }},
    {"texture released",
     [](Side& s) {
       s.D().SetTexture(0, nullptr);
       s.texture.reset();  // the last reference the test holds
     }},
    {"texture rewritten",
     [](Side& s) {
       LockedRect locked;
       ASSERT_EQ(s.texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
       for (int y = 0; y < 16; ++y) std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0x5a, 64);
       s.texture->UnlockRect(0);
     }},
    {"another texture drawn",
     [](Side& s) {
       Ref<Texture> other = gfxt::MakeTexture(s.D(), 16, 16, Texels(5));
       s.D().SetTexture(0, other.get());
       s.memory = Sprites(8);
       DrawFromMemory(s);
     }},
    {"target written through its bits",
     [](Side& s) {
       Ref<Surface> back;
       ASSERT_EQ(s.D().GetBackBuffer(&back), Result::Ok);
       std::memset(back->Bits() + 10 * back->Pitch(), 0x33, 4 * kW);
     }},
    {"thread count changed and drawn",
     [](Side& s) {
       s.D().SetRasterThreads(3);
       s.memory = Sprites(9);
       DrawFromMemory(s);
     }},
};

Side MakeSide(int threads) {
  Side s;
  s.fixture = gfxt::MakeDevice(kW, kH, true);
  s.D().SetRasterThreads(threads);
  s.texture = gfxt::MakeTexture(s.D(), 16, 16, Texels(3));
  EXPECT_EQ(s.D().CreateVertexBuffer(kSprites * 6 * sizeof(TLVertex), 0, kFvfPreTransformed, kPoolManaged, &s.buffer),
            Result::Ok);
  gfxt::SpriteStates(s.D(), kTexfLinear);
  s.D().SetRenderState(kRsZEnable, 1);
  s.D().SetRenderState(kRsZFunc, kCmpLessEqual);
  s.D().SetTexture(0, s.texture.get());
  s.D().Clear(kClearTarget | kClearZBuffer, 0xff204060u, 1.0f, 0);
  return s;
}

TEST(GfxDrawFlight, WhatTheCallerDoesNextLeavesTheOneThreadFrame) {
  for (const After& after : kAfters) {
    for (bool fromBuffer : {false, true}) {
      SCOPED_TRACE(std::string(after.name) + (fromBuffer ? ", drawn from a buffer" : ", drawn from memory"));
      Side sides[2] = {MakeSide(1), MakeSide(8)};
      for (Side& s : sides) {
        s.memory = Sprites(1);
        FillBuffer(s, s.memory);
        if (fromBuffer)
          DrawFromBuffer(s);
        else
          DrawFromMemory(s);
        after.act(s);
        // A second draw after the change, with whatever is bound now.
        s.D().SetTexture(0, s.texture.get());
        s.memory = Sprites(2);
        DrawFromMemory(s);
      }
      ASSERT_EQ(gfxt::ReadBackBuffer(sides[1].D()), gfxt::ReadBackBuffer(sides[0].D()));
      EXPECT_EQ(sides[1].D().Stats().pixels, sides[0].D().Stats().pixels);
      Ref<Surface> depth[2];
      for (int i = 0; i < 2; ++i) ASSERT_EQ(sides[i].D().GetDepthStencilSurface(&depth[i]), Result::Ok);
      EXPECT_TRUE(std::equal(depth[0]->Depth(), depth[0]->Depth() + kW * kH, depth[1]->Depth()));
    }
  }
}

// Each way of reading the frame, taken straight after the draw.
TEST(GfxDrawFlight, EveryReaderSeesTheFinishedFrame) {
  struct Reader {
    const char* name;
    std::function<std::vector<uint32_t>(Side&)> read;
  };
  auto backBuffer = [](Side& s) {
    Ref<Surface> back;
    EXPECT_EQ(s.D().GetBackBuffer(&back), Result::Ok);
    return back;
  };
  const Reader readers[] = {
      {"bits",
       [&](Side& s) {
         Ref<Surface> back = backBuffer(s);
         const uint8_t* bits = back->Bits();
         std::vector<uint32_t> out(kW * kH);
         for (uint32_t y = 0; y < kH; ++y) std::memcpy(&out[y * kW], bits + y * back->Pitch(), kW * 4);
         return out;
       }},
      {"lock",
       [&](Side& s) {
         Ref<Surface> back = backBuffer(s);
         LockedRect locked;
         EXPECT_EQ(back->LockRect(&locked, nullptr, 0), Result::Ok);
         std::vector<uint32_t> out(kW * kH);
         for (uint32_t y = 0; y < kH; ++y)
           std::memcpy(&out[y * kW], static_cast<uint8_t*>(locked.bits) + y * locked.pitch, kW * 4);
         back->UnlockRect();
         return out;
       }},
      {"pixel by pixel",
       [&](Side& s) {
         Ref<Surface> back = backBuffer(s);
         std::vector<uint32_t> out;
         for (uint32_t y = 0; y < kH; ++y)
           for (uint32_t x = 0; x < kW; ++x) out.push_back(back->ReadArgb(x, y));
         return out;
       }},
      {"depth",
       [&](Side& s) {
         Ref<Surface> depth;
         EXPECT_EQ(s.D().GetDepthStencilSurface(&depth), Result::Ok);
         return std::vector<uint32_t>(depth->Depth(), depth->Depth() + kW * kH);
       }},
      {"copy to system memory",
       [&](Side& s) {
         Ref<Surface> back = backBuffer(s), copy;
         EXPECT_EQ(s.D().CreateOffscreenPlainSurface(kW, kH, kFmtA8R8G8B8, kPoolSystemMem, &copy), Result::Ok);
         EXPECT_EQ(s.D().GetRenderTargetData(back.get(), copy.get()), Result::Ok);
         std::vector<uint32_t> out(kW * kH);
         for (uint32_t y = 0; y < kH; ++y) std::memcpy(&out[y * kW], copy->Bits() + y * copy->Pitch(), kW * 4);
         return out;
       }},
      {"pixel count", [&](Side& s) { return std::vector<uint32_t>{static_cast<uint32_t>(s.D().Stats().pixels)}; }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    Side sides[2] = {MakeSide(1), MakeSide(8)};
    std::vector<uint32_t> seen[2];
    for (int i = 0; i < 2; ++i) {
      sides[i].memory = Sprites(11);
      DrawFromMemory(sides[i]);
      seen[i] = reader.read(sides[i]);
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
}

// Clears between sprite draws, as frames make them: whole, scissored,
// colour alone, depth and stencil alone (whole rows or a part of them),
// each after, before and between draws big and small. Colour, depth,
// stencil and pixel counts as one thread leaves them.
TEST(GfxDrawFlight, ClearsBetweenDrawsLeaveTheOneThreadFrame) {
  std::mt19937 engine(77);
  auto below = [&](uint32_t n) { return static_cast<int>(engine() % n); };
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Side sides[2] = {MakeSide(1), MakeSide(2 + trial % 7)};
    for (int step = 0; step < 8; ++step) {
      const int kind = below(4);
      const Rect scissor = {below(kW / 2), below(kH / 2), static_cast<int>(kW / 2) + below(kW / 2 + 1),
                            static_cast<int>(kH / 2) + below(kH / 2 + 1)};
      const bool scissored = below(3) == 0, wholeWidth = below(2) == 0;
      const uint32_t flags = kind == 0   ? kClearTarget
                             : kind == 1 ? kClearZBuffer | kClearStencil
                             : kind == 2 ? kClearTarget | kClearZBuffer
                                         : 0u;
      const uint32_t colour = static_cast<uint32_t>(engine()), stencil = engine() % 256;
      const float z = static_cast<float>(below(5)) / 4;
      const uint32_t seed = static_cast<uint32_t>(engine());
      const int sprites = below(2) ? kSprites : 1 + below(12);
      for (Side& s : sides) {
        if (flags) {
          // Whole rows, or rows cut at the sides, which depth cannot keep short.
          Rect cut = scissor;
          if (wholeWidth) cut.left = 0, cut.right = kW;
          s.D().SetRenderState(kRsScissorTestEnable, scissored ? 1 : 0);
          s.D().SetScissorRect(cut);
          ASSERT_EQ(s.D().Clear(flags, colour, z, stencil), Result::Ok);
          s.D().SetRenderState(kRsScissorTestEnable, 0);
        } else {
          s.memory = Sprites(seed);
          ASSERT_EQ(s.D().DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(sprites) * 2, s.memory.data(),
                                          sizeof(TLVertex)),
                    Result::Ok);
        }
      }
    }
    ASSERT_EQ(gfxt::ReadBackBuffer(sides[1].D()), gfxt::ReadBackBuffer(sides[0].D()));
    EXPECT_EQ(sides[1].D().Stats().pixels, sides[0].D().Stats().pixels);
    Ref<Surface> depth[2];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(sides[i].D().GetDepthStencilSurface(&depth[i]), Result::Ok);
    EXPECT_TRUE(std::equal(depth[0]->Depth(), depth[0]->Depth() + kW * kH, depth[1]->Depth()));
    EXPECT_TRUE(std::equal(depth[0]->Stencil(), depth[0]->Stencil() + kW * kH, depth[1]->Stencil()));
  }
}

// A texture the caller released is no longer counted, though a draw still
// in flight holds it: the memory held and the room under a budget are what
// a device drawing on one thread reports.
TEST(GfxDrawFlight, AReleasedTextureLeavesItsMemoryFree) {
  for (bool askFirst : {false, true}) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(std::string(askFirst ? "memory asked first" : "texture made at once") + ", threads " +
                   std::to_string(threads));
      Side s = MakeSide(threads);
      const uint64_t held = s.D().VideoMemoryHeld();
      s.memory = Sprites(1);
      DrawFromMemory(s);
      s.D().SetTexture(0, nullptr);
      s.texture.reset();
      if (askFirst) {
        EXPECT_LT(s.D().VideoMemoryHeld(), held);
      }
      // Room for the texture let go, no more.
      s.D().SetMemoryBudget(held);
      Ref<Texture> again;
      EXPECT_EQ(s.D().CreateTexture(16, 16, 1, 0, kFmtA8R8G8B8, kPoolManaged, &again), Result::Ok);
      EXPECT_EQ(s.D().VideoMemoryHeld(), held);
    }
  }
}

// A device may go while its threads still draw: they finish first, and the
// resources it leaves behind stay usable.
TEST(GfxDrawFlight, ADeviceGoesWithDrawsInFlight) {
  Side sides[2] = {MakeSide(1), MakeSide(8)};
  Ref<Surface> back[2];
  for (int i = 0; i < 2; ++i) {
    for (uint32_t seed : {12u, 13u}) {
      sides[i].memory = Sprites(seed);
      DrawFromMemory(sides[i]);
    }
    ASSERT_EQ(sides[i].D().GetBackBuffer(&back[i]), Result::Ok);
    sides[i].fixture->device.reset();
  }
  LockedRect locked;
  ASSERT_EQ(sides[1].texture->LockRect(0, &locked, nullptr, 0), Result::Ok);
  sides[1].texture->UnlockRect(0);
  for (uint32_t y = 0; y < kH; ++y)
    ASSERT_EQ(std::memcmp(back[0]->Bits() + y * back[0]->Pitch(), back[1]->Bits() + y * back[1]->Pitch(), kW * 4), 0)
        << "row " << y;
}

}  // namespace draw_flight_test
