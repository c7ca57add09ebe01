// Resources in plain memory: textures and their levels, surfaces, buffers,
// declarations, locks and the memory account.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/pixel_format.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::MakeDevice;

TEST(GfxResources, FullMipChainHalvesEachLevel) {
  auto f = MakeDevice(4, 4);
  Ref<Texture> tex;
  ASSERT_EQ(f->device->CreateTexture(16, 4, 0, 0, kFmtA8R8G8B8, kPoolManaged, &tex), Result::Ok);
  ASSERT_EQ(tex->LevelCount(), 5u);
  const uint32_t widths[] = {16, 8, 4, 2, 1}, heights[] = {4, 2, 1, 1, 1};
  for (uint32_t i = 0; i < 5; ++i) {
    SurfaceDesc d;
    ASSERT_EQ(tex->GetLevelDesc(i, &d), Result::Ok);
    EXPECT_EQ(d.width, widths[i]);
    EXPECT_EQ(d.height, heights[i]);
    EXPECT_EQ(d.format, static_cast<uint32_t>(kFmtA8R8G8B8));
  }
  EXPECT_EQ(tex->Level(5), nullptr);
  Ref<Texture> tooMany;
  EXPECT_EQ(f->device->CreateTexture(16, 4, 6, 0, kFmtA8R8G8B8, kPoolManaged, &tooMany), Result::InvalidCall);
}

TEST(GfxResources, CreationRules) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  Ref<Texture> t;
  EXPECT_EQ(d.CreateTexture(64, 64, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolManaged, &t), Result::InvalidCall);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, kUsageRenderTarget, kFmtA8R8G8B8, kPoolDefault, &t), Result::Ok);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, kUsageRenderTarget, kFmtA32B32G32R32F, kPoolDefault, &t), Result::Ok);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, kUsageDepthStencil, kFmtD24S8, kPoolDefault, &t), Result::Ok);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, 0, kFmtD24S8, kPoolManaged, &t), Result::InvalidCall);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, 0, kFmtP8, kPoolManaged, &t), Result::InvalidCall);
  EXPECT_EQ(d.CreateTexture(64, 64, 1, 0, kFmtR8G8B8, kPoolManaged, &t), Result::Ok);  // PVR pictures use it
  EXPECT_EQ(d.CreateTexture(4097, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), Result::InvalidCall);
  EXPECT_EQ(d.CreateTexture(0, 4, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), Result::InvalidCall);
  EXPECT_EQ(d.CreateTexture(100, 60, 1, 0, kFmtR5G6B5, kPoolManaged, &t), Result::Ok);  // any size

  Ref<Surface> s;
  EXPECT_EQ(d.CreateRenderTarget(256, 256, kFmtX8R8G8B8, 0, 0, true, &s), Result::Ok);
  EXPECT_EQ(d.CreateRenderTarget(256, 256, kFmtX8R8G8B8, 4, 0, true, &s), Result::InvalidCall);
  EXPECT_EQ(d.CreateRenderTarget(256, 256, kFmtR5G6B5, 0, 0, true, &s), Result::InvalidCall);
  EXPECT_EQ(d.CreateDepthStencilSurface(256, 256, kFmtD16, 0, 0, false, &s), Result::Ok);
  EXPECT_EQ(d.CreateDepthStencilSurface(256, 256, kFmtA8R8G8B8, 0, 0, false, &s), Result::InvalidCall);
  EXPECT_EQ(d.CreateOffscreenPlainSurface(32, 32, kFmtA8R8G8B8, kPoolSystemMem, &s), Result::Ok);
  EXPECT_EQ(d.CreateOffscreenPlainSurface(32, 32, kFmtA8R8G8B8, kPoolManaged, &s), Result::InvalidCall);
}

TEST(GfxResources, LockGivesPitchAndRectangleAndRefusesTwice) {
  auto f = MakeDevice(4, 4);
  Ref<Texture> tex;
  ASSERT_EQ(f->device->CreateTexture(8, 4, 1, 0, kFmtR5G6B5, kPoolManaged, &tex), Result::Ok);
  LockedRect whole, part;
  ASSERT_EQ(tex->LockRect(0, &whole, nullptr, 0), Result::Ok);
  EXPECT_EQ(whole.pitch, 16);
  EXPECT_EQ(tex->LockRect(0, &part, nullptr, 0), Result::InvalidCall);
  ASSERT_EQ(tex->UnlockRect(0), Result::Ok);
  EXPECT_EQ(tex->UnlockRect(0), Result::InvalidCall);
  Rect r{2, 1, 5, 3};
  ASSERT_EQ(tex->LockRect(0, &part, &r, 0), Result::Ok);
  EXPECT_EQ(static_cast<uint8_t*>(part.bits) - static_cast<uint8_t*>(whole.bits), 1 * 16 + 2 * 2);
  ASSERT_EQ(tex->UnlockRect(0), Result::Ok);
  Rect outside{6, 0, 9, 1};
  EXPECT_EQ(tex->LockRect(0, &part, &outside, 0), Result::InvalidCall);
  EXPECT_EQ(tex->LockRect(1, &part, nullptr, 0), Result::InvalidCall);

  Ref<Surface> depth;
  ASSERT_EQ(f->device->CreateDepthStencilSurface(4, 4, kFmtD24S8, 0, 0, false, &depth), Result::Ok);
  EXPECT_EQ(depth->LockRect(&part, nullptr, 0), Result::InvalidCall);
}

// Storage freed dirty and taken again must still come back black: a small
// target reuses the heap block just freed, a large one fresh pages.
TEST(GfxResources, NewTargetsStartBlackAfterDirtyOnesAreFreed) {
  auto f = MakeDevice(4, 4);
  for (uint32_t side : {16u, 64u, 1024u}) {
    for (int round = 0; round < 2; ++round) {
      Ref<Surface> s;
      ASSERT_EQ(f->device->CreateRenderTarget(side, side, kFmtA8R8G8B8, 0, 0, true, &s), Result::Ok);
      LockedRect lr;
      ASSERT_EQ(s->LockRect(&lr, nullptr, 0), Result::Ok);
      for (uint32_t y = 0; y < side; ++y) {
        auto* row = static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch;
        for (uint32_t x = 0; x < side * 4; ++x) ASSERT_EQ(row[x], 0u) << side << " round " << round << " at " << x;
        std::memset(row, 0xA5, side * 4);
      }
      ASSERT_EQ(s->UnlockRect(), Result::Ok);
    }
    Ref<Texture> t;
    ASSERT_EQ(f->device->CreateTexture(side, side, 1, 0, kFmtA8R8G8B8, kPoolManaged, &t), Result::Ok);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), Result::Ok);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side * 4; ++x)
        ASSERT_EQ(static_cast<uint8_t*>(lr.bits)[static_cast<size_t>(y) * lr.pitch + x], 0u) << "texture " << side;
    ASSERT_EQ(t->UnlockRect(0), Result::Ok);
  }
}

TEST(GfxResources, NewDepthSurfaceHoldsTheFarPlaneAndNoStencil) {
  auto f = MakeDevice(4, 4);
  const uint32_t formats[] = {kFmtD16, kFmtD24S8};
  for (uint32_t format : formats) {
    // Read whole, and row by row as raster threads read it.
    for (bool byRow : {false, true}) {
      Ref<Surface> depth;
      ASSERT_EQ(f->device->CreateDepthStencilSurface(37, 5, format, 0, 0, false, &depth), Result::Ok);
      const uint32_t far = DepthSteps(format);
      ASSERT_NE(far, 0u);
      for (uint32_t y = 0; y < 5; ++y) {
        const uint32_t* row = byRow ? depth->DepthRow(y) : depth->Depth() + y * 37;
        for (uint32_t x = 0; x < 37; ++x) ASSERT_EQ(row[x], far) << format << " at " << x << "," << y;
      }
      if (depth->HasStencil()) {
        for (uint32_t i = 0; i < 37 * 5; ++i) ASSERT_EQ(depth->Stencil()[i], 0u) << format;
      }
    }
  }
}

TEST(GfxResources, HeldLevelKeepsItsTextureAlive) {
  auto f = MakeDevice(4, 4);
  Ref<Surface> level;
  {
    Ref<Texture> tex;
    ASSERT_EQ(f->device->CreateTexture(8, 8, 0, 0, kFmtA8R8G8B8, kPoolManaged, &tex), Result::Ok);
    level = tex->Level(2);
    EXPECT_EQ(tex->RefCount(), 2u);
  }
  LockedRect lr;  // the sanitizer reports it if the texture went with its last named holder
  ASSERT_EQ(level->LockRect(&lr, nullptr, 0), Result::Ok);
  std::memset(lr.bits, 0xab, 2 * 2 * 4);
  EXPECT_EQ(level->UnlockRect(), Result::Ok);
  EXPECT_EQ(level->Desc().width, 2u);
}

TEST(GfxResources, PixelFormatsRoundTrip) {
  struct Case {
    uint32_t format;
    Color4 in;
    uint32_t bits;
  } cases[] = {
      {kFmtA8R8G8B8, {1.0f, 0.5f, 0.0f, 0.25f}, 0x40ff8000u},
      {kFmtX8R8G8B8, {1.0f, 0.5f, 0.0f, 0.25f}, 0xffff8000u},
      {kFmtR5G6B5, {1.0f, 0.5f, 0.0f, 1.0f}, 0xfc00u},      // 31, 32 (31.5 rounds up), 0
      {kFmtA1R5G5B5, {0.0f, 1.0f, 0.0f, 0.6f}, 0x83e0u},
      {kFmtA4R4G4B4, {0.2f, 0.4f, 0.6f, 0.8f}, 0xc369u},    // 3, 6, 9, 12
  };
  for (const Case& c : cases) {
    uint8_t px[4] = {};
    EncodePixel(c.format, c.in, px);
    uint32_t bits = 0;
    std::memcpy(&bits, px, BytesPerPixel(c.format));
    EXPECT_EQ(bits, c.bits) << "format " << c.format;
  }
  uint8_t px[2];
  uint16_t v = 0xf81f;  // red and blue full, green none
  std::memcpy(px, &v, 2);
  Color4 c = DecodePixel(kFmtR5G6B5, px);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 1.0f);
  EXPECT_EQ(c.a, 1.0f);
  float fpx[4] = {0.25f, 2.0f, -1.0f, 0.5f};  // float targets keep values outside 0..1
  Color4 f = DecodePixel(kFmtA32B32G32R32F, reinterpret_cast<uint8_t*>(fpx));
  EXPECT_EQ(f.g, 2.0f);
  EXPECT_EQ(f.b, -1.0f);
  Color4 r = DecodePixel(kFmtR32F, reinterpret_cast<uint8_t*>(fpx));
  EXPECT_EQ(r.r, 0.25f);
  EXPECT_EQ(r.g, 1.0f);
}

TEST(GfxResources, FilterTextureBoxFiltersEachLevel) {
  auto f = MakeDevice(4, 4);
  // 4 x 2: left half 0x00 and 0xff alternating rows, right half solid 0x80.
  std::vector<uint32_t> px = {0xff000000, 0xff000000, 0xff808080, 0xff808080,
                              0xffffffff, 0xffffffff, 0xff808080, 0xff808080};
  auto tex = gfxt::MakeTexture(*f->device, 4, 2, px, kFmtA8R8G8B8, 0);
  ASSERT_TRUE(tex);
  ASSERT_EQ(tex->LevelCount(), 3u);
  ASSERT_EQ(FilterTexture(tex.get()), Result::Ok);
  EXPECT_EQ(tex->Level(1)->ReadArgb(0, 0), 0xff808080u);  // (0 + 0 + 255 + 255) / 4 = 127.5 -> 128
  EXPECT_EQ(tex->Level(1)->ReadArgb(1, 0), 0xff808080u);
  EXPECT_EQ(tex->Level(2)->ReadArgb(0, 0), 0xff808080u);
}

TEST(GfxResources, BuffersCheckLocksAndFormats) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  Ref<VertexBuffer> vb;
  ASSERT_EQ(d.CreateVertexBuffer(20000 * 28, kUsageWriteOnly | kUsageDynamic, kFvfPreTransformed, kPoolDefault, &vb),
            Result::Ok);
  EXPECT_EQ(vb->Fvf(), kFvfPreTransformed);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(19996 * 28, 0, &p, 0), Result::Ok);  // to the end
  ASSERT_EQ(vb->Lock(0, 28, &p, 0), Result::Ok);          // locks nest
  EXPECT_EQ(vb->Unlock(), Result::Ok);
  EXPECT_EQ(vb->Unlock(), Result::Ok);
  EXPECT_EQ(vb->Unlock(), Result::InvalidCall);
  EXPECT_EQ(vb->Lock(20000 * 28 - 10, 28, &p, 0), Result::InvalidCall);
  EXPECT_EQ(vb->Lock(20000 * 28 + 1, 0, &p, 0), Result::InvalidCall);

  Ref<IndexBuffer> ib;
  EXPECT_EQ(d.CreateIndexBuffer(40000, kUsageWriteOnly, kFmtIndex16, kPoolManaged, &ib), Result::Ok);
  EXPECT_EQ(ib->IndexSize(), 2u);
  EXPECT_EQ(d.CreateIndexBuffer(40000, kUsageWriteOnly, kFmtIndex32, kPoolManaged, &ib), Result::Ok);
  EXPECT_EQ(ib->IndexSize(), 4u);
  EXPECT_EQ(d.CreateIndexBuffer(40000, 0, 103, kPoolManaged, &ib), Result::InvalidCall);
  EXPECT_EQ(d.CreateIndexBuffer(0, 0, kFmtIndex16, kPoolManaged, &ib), Result::InvalidCall);
}

TEST(GfxResources, DeclarationsAreChecked) {
  auto f = MakeDevice(4, 4);
  // The renderer's 116-byte layout: position, normal, two vectors, colour, uv.
  const VertexElement full[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                {0, 44, kDeclFloat3, 0, kDeclUsageNormal, 0},
                                {0, 56, kDeclFloat3, 0, 6, 0},
                                {0, 68, kDeclFloat3, 0, 7, 0},
                                {0, 80, kDeclColor, 0, kDeclUsageColor, 0},
                                {0, 84, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                kDeclEnd};
  Ref<VertexDecl> decl;
  ASSERT_EQ(f->device->CreateVertexDeclaration(full, &decl), Result::Ok);
  EXPECT_EQ(decl->Elements().size(), 7u);
  EXPECT_EQ(decl->Layout().streamExtent[0], 92u);
  EXPECT_EQ(decl->Layout().diffuse.offset, 80u);

  const VertexElement badType[] = {{0, 0, 12, 0, kDeclUsagePosition, 0}, kDeclEnd};
  EXPECT_EQ(f->device->CreateVertexDeclaration(badType, &decl), Result::InvalidCall);
  const VertexElement badStream[] = {{16, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}, kDeclEnd};
  EXPECT_EQ(f->device->CreateVertexDeclaration(badStream, &decl), Result::InvalidCall);
  std::vector<VertexElement> endless(80, VertexElement{0, 0, kDeclFloat1, 0, kDeclUsageTexCoord, 7});
  endless.push_back(kDeclEnd);
  EXPECT_EQ(f->device->CreateVertexDeclaration(endless.data(), &decl), Result::InvalidCall);
}

// One ARGB word 0x80402010 in memory (bytes 10 20 40 80) read as each of the
// three four-byte types: a packed colour comes out red first and over 255,
// four bytes come out in memory order, as numbers or over 255.
TEST(GfxResources, FourByteElementTypesReadInTheirOwnOrder) {
  const uint32_t word = 0x80402010u;
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  struct Case {
    uint8_t type;
    float expect[4];
  };
  const Case cases[] = {
      {kDeclColor, {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f}},
      {kDeclUByte4, {0x10, 0x20, 0x40, 0x80}},
      {kDeclUByte4N, {0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    float out[4] = {-1, -1, -1, -1};
    FetchElement(bytes, c.type, out);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[k], c.expect[k]) << k;
  }
}

TEST(GfxResources, MemoryBudgetRefusesWithOutOfVideoMemory) {
  auto f = MakeDevice(4, 4);
  uint64_t before = f->device->VideoMemoryHeld();
  f->device->SetMemoryBudget(before + 64 * 64 * 4);
  Ref<Texture> a, b;
  EXPECT_EQ(f->device->CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &a), Result::Ok);
  EXPECT_EQ(f->device->CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &b), Result::OutOfVideoMemory);
  EXPECT_FALSE(b);
  a.reset();
  EXPECT_EQ(f->device->VideoMemoryHeld(), before);
  EXPECT_EQ(f->device->CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &b), Result::Ok);
  EXPECT_EQ(std::string(ErrorName(Result::OutOfVideoMemory)), "D3DERR_OUTOFVIDEOMEMORY");
}

TEST(GfxResources, ResourcesOutliveTheirDevice) {
  Ref<Texture> tex;
  {
    auto f = MakeDevice(4, 4);
    ASSERT_EQ(f->device->CreateTexture(8, 8, 1, 0, kFmtA8R8G8B8, kPoolManaged, &tex), Result::Ok);
    f->device->SetTexture(0, tex.get());
  }
  LockedRect lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), Result::Ok);
  EXPECT_EQ(tex->UnlockRect(0), Result::Ok);
}

// Pages of [begin, begin + bytes) the process holds in memory.
size_t ResidentPages(const uint8_t* begin, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page * page;
  const size_t pages = (reinterpret_cast<uintptr_t>(begin) + bytes - first + page - 1) / page;
  std::vector<unsigned char> held(pages);
  if (mincore(reinterpret_cast<void*>(first), pages * page, held.data()) != 0) return pages;
  size_t count = 0;
  for (unsigned char h : held) count += h & 1;
  return count;
}

// A large new surface is zero without its pages being written, even after
// another large one was freed (which makes the allocator reuse its heap):
// an unused back buffer costs no memory.
TEST(GfxResources, LargeSurfacesTakeNoMemoryUntilWritten) {
  auto f = MakeDevice(4, 4);
  constexpr uint32_t kW = 1024, kH = 768;
  {
    Ref<Surface> first;
    ASSERT_EQ(f->device->CreateOffscreenPlainSurface(kW, kH, kFmtA8R8G8B8, kPoolSystemMem, &first), Result::Ok);
  }
  Ref<Surface> plain;
  ASSERT_EQ(f->device->CreateOffscreenPlainSurface(kW, kH, kFmtA8R8G8B8, kPoolSystemMem, &plain), Result::Ok);
  const size_t bytes = static_cast<size_t>(plain->Pitch()) * kH;
  // A page or two at the ends may share with other blocks.
  EXPECT_LE(ResidentPages(plain->Bits(), bytes), 2u);
  // Written rows are there and read back; the rest still reads zero.
  std::memset(plain->Bits(), 0x5a, static_cast<size_t>(plain->Pitch()) * 2);
  EXPECT_EQ(plain->Bits()[0], 0x5a);
  EXPECT_EQ(plain->Bits()[bytes - 1], 0);
  EXPECT_LE(ResidentPages(plain->Bits(), bytes), 6u);
}

// The same for a large vertex buffer (the renderer makes one at start that
// an empty run never draws from): zero from end to end, made page by page as
// it is written, even where a freed one was before.
TEST(GfxResources, LargeBuffersTakeNoMemoryUntilWritten) {
  auto f = MakeDevice(4, 4);
  constexpr uint32_t kBytes = 20000 * 28;
  for (int round = 0; round < 2; ++round) {
    Ref<VertexBuffer> vb;  // the second round's comes after the first is freed
    ASSERT_EQ(f->device->CreateVertexBuffer(kBytes, kUsageWriteOnly | kUsageDynamic, kFvfPreTransformed,
                                            kPoolDefault, &vb),
              Result::Ok);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), Result::Ok);
    auto* bytes = static_cast<uint8_t*>(p);
    EXPECT_LE(ResidentPages(bytes, kBytes), 2u);
    std::memset(bytes, 0x5a, 28);
    EXPECT_EQ(vb->Data()[27], 0x5a);
    EXPECT_EQ(std::count(bytes + 28, bytes + kBytes, 0), kBytes - 28);
    EXPECT_EQ(vb->Unlock(), Result::Ok);
  }
}

}  // namespace
