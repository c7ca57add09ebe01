// Screen geometry, buffers and the cursor: back-buffer size and orientation
// with the resolution event, virtual resolution and 2-D scale, projection to
// the screen and back, format names, index sizes, point buffers and cursors
// taken from textures of several formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"

namespace {

struct Events : RenderEventSink {
  void Init(int) override {}
  void Fire(int event, const char* argument) override { fired.emplace_back(event, argument ? argument : "-"); }
  std::vector<std::pair<int, std::string>> fired;
};

class GeometryTest : public rtest::RenderFixture {
 protected:
  void TearDown() override {
    render.SetEventSink(nullptr);
    render.ReleaseAllResources();
  }
};

TEST_F(GeometryTest, ScreenSizeSwapsSidesForRotatedScreensAndNotifies) {
  Events events;
  render.SetEventSink(&events);
  render.SetScreenSize(rtest::kHeight, rtest::kWidth, 1, true);
  EXPECT_EQ(render.Screen().width, rtest::kWidth);
  EXPECT_EQ(render.Screen().height, rtest::kHeight);
  EXPECT_EQ(render.Screen().orientation, 1);
  ASSERT_EQ(events.fired.size(), 1u);  // only the orientation changed
  EXPECT_EQ(events.fired[0].first, RENDER_EVENT_SCREEN_RESOLUTION);
  EXPECT_EQ(events.fired[0].second, "");
  render.SetScreenSize(rtest::kHeight, rtest::kWidth, 1, true);
  EXPECT_EQ(events.fired.size(), 1u);  // nothing changed
  EXPECT_EQ(render.GetScissor().width, rtest::kWidth);
  EXPECT_FALSE(render.IsOrthographic());
}

TEST_F(GeometryTest, VirtualResolutionAndScales) {
  render.SetVirtualResolution(128, 96);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleX, 0.5f);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleY, 0.5f);
  render.SetVirtualResolution(-1, rtest::kHeight);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleX, 0.5f);
  EXPECT_FLOAT_EQ(render.Screen().screenScaleY, 1.0f);
  render.Set2DScale(2.0f, 3.0f);
  EXPECT_FLOAT_EQ(render.Screen().scale2DX, 1.0f);
  EXPECT_FLOAT_EQ(render.Screen().scale2DY, 3.0f);
  render.Set2DScaleX(0.25f);
  EXPECT_FLOAT_EQ(render.Screen().scale2DX, 0.5f);
  render.Set2DOffset(3, 4);
  EXPECT_FLOAT_EQ(render.Screen().offsetHalfX, 2.5f);
  EXPECT_FLOAT_EQ(render.Screen().offsetHalfY, 3.5f);
}

TEST_F(GeometryTest, ProjectionToTheScreenAndBack) {
  IdentityCamera();
  render.SetWorldIdentity();
  render.SetDeviceViewport(0, 0, rtest::kWidth, rtest::kHeight);
  Vec3 s;
  float w = -1.0f;
  render.ProjectToScreen(&s, Vec3(0.5f, 0.5f, 0.5f), &w);
  EXPECT_FLOAT_EQ(s.x, 48.0f);
  EXPECT_FLOAT_EQ(s.y, 12.0f);
  EXPECT_FLOAT_EQ(s.z, 0.75f);
  EXPECT_FLOAT_EQ(w, 1.0f);
  Vec3 back;
  render.UnprojectFromScreen(&back, Vec3(48.0f, 12.0f, 0.5f));
  EXPECT_FLOAT_EQ(back.x, 0.5f);
  EXPECT_FLOAT_EQ(back.y, 0.5f);

  // Under a perspective projection a point in the eye plane has w = 0.
  Matrix perspective;
  Matrix::SetPerspective(0.785398f, 1.0f, 1.0f, 100.0f, &perspective, false);
  render.SetProjectionMatrix(perspective, true, false);
  w = 7.0f;
  render.ProjectToScreen(&s, Vec3(1.0f, 1.0f, 0.0f), &w);
  EXPECT_FLOAT_EQ(s.x, 0.0f);
  EXPECT_FLOAT_EQ(s.z, 0.0f);
  EXPECT_FLOAT_EQ(w, 7.0f);
}

TEST_F(GeometryTest, FormatNamesAndAdapterText) {
  struct Case {
    uint32_t format;
    const char* name;
  };
  const uint32_t dxt5 = 'D' | 'X' << 8 | 'T' << 16 | '5' << 24;
  for (Case c : {Case{21, "A8R8G8B8"}, Case{28, "A8"}, Case{120, ""}, Case{0, "UNKNOWN"}, Case{117, "CXV8U8"},
                 Case{42, "P8A"}, Case{119, "PVRTC4"}, Case{dxt5, "DXT5"}, Case{99, ""}}) {
    QEN_String out("x");
    EXPECT_STREQ(Render::GetFormatName(out, c.format).CStr(), c.name) << c.format;
  }
  QEN_String text;
  render.GetAdapterDescription(text);
  EXPECT_EQ(std::string(text.CStr()).rfind("Name: ", 0), 0u);
  EXPECT_NE(std::string(text.CStr()).find(" Desc: "), std::string::npos);
  EXPECT_NE(std::string(text.CStr()).find(" Ver: "), std::string::npos);
}

TEST_F(GeometryTest, BufferNamesAndIndexSizes) {
  const int first = render.ResourceList().VertexBufferCount();
  QEN_VertexBuffer* a = render.NewVertexBuffer(4, 28, 0x144, true);
  QEN_VertexBuffer* b = render.NewVertexBuffer(4, 28, 0x144, true);
  QEN_VertexBuffer* c = render.NewVertexBuffer(4, 28, 0x144, true);
  ASSERT_TRUE(a && b && c);
  std::string na = a->name.CStr(), nc = c->name.CStr();
  EXPECT_EQ(na.rfind("VertexBuffer", 0), 0u);
  EXPECT_EQ(std::stoi(nc.substr(12)), std::stoi(na.substr(12)) + 2);
  EXPECT_EQ(render.ResourceList().VertexBufferCount(), first + 3);

  struct Case {
    uint32_t count, format, size;
  };
  for (Case k : {Case{100, 0, 0}, Case{300, 0, 2}, Case{70000, 0, 4}, Case{100, 101, 2}, Case{100, 102, 4},
                 Case{1000, 103, 0}}) {
    QEN_IndexBuffer* ib = render.NewIndexBuffer(k.count, k.format);
    if (k.size == 0) {
      EXPECT_EQ(ib, nullptr) << k.count << " " << k.format;
      continue;
    }
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->indexSize, k.size);
    EXPECT_EQ(std::string(ib->name.CStr()).rfind("IndexBuffer", 0), 0u);
  }

  render.SetVertexBuffer(b);
  EXPECT_EQ(render.GetVertexBuffer(), b);
  EXPECT_EQ(render.CurrentVertexFormat(), 0x144u);
  render.SetVertexBuffer(nullptr);
  EXPECT_EQ(render.GetVertexBuffer(), nullptr);
}

TEST_F(GeometryTest, PointBuffersHoldPreTransformedWhiteVertices) {
  const float points[4] = {1.5f, 2.5f, 10.0f, 20.0f};
  QEN_VertexBuffer* buffer = render.NewPointVertexBuffer(2, points, false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->vertexSize, 32u);
  EXPECT_EQ(buffer->vertexFormat, 0x144u);
  EXPECT_EQ(buffer->locked, nullptr);
  auto* v = static_cast<const uint8_t*>(buffer->Lock(0, 0));
  ASSERT_NE(v, nullptr);
  float f[4];
  uint32_t color;
  std::memcpy(f, v + 32, sizeof f);
  std::memcpy(&color, v + 32 + 16, sizeof color);
  EXPECT_FLOAT_EQ(f[0], 10.0f);
  EXPECT_FLOAT_EQ(f[1], 20.0f);
  EXPECT_FLOAT_EQ(f[3], 1.0f);
  EXPECT_EQ(color, 0xffffffffu);
  buffer->Unlock();
}

// Cursors copy what the texture holds, converted to ARGB, whatever its format
// and width.
TEST_F(GeometryTest, CursorsConvertWhatTheTextureHolds) {
  struct Case {
    uint32_t format;
    uint32_t width;
    std::vector<uint8_t> texel;  // the first texel's bytes
    uint32_t argb;
  };
  const Case cases[] = {
      {gfx::kFmtA8R8G8B8, 3, {0x30, 0x20, 0x10, 0x80}, 0x80102030u},
      {gfx::kFmtR5G6B5, 5, {0x00, 0xf8}, 0xfff80000u},
      {gfx::kFmtX8R8G8B8, 1, {0x01, 0x02, 0x03, 0x00}, 0xff030201u},
  };
  for (const Case& c : cases) {
    auto* texture = new QEN_Texture();
    texture->width = c.width;
    texture->height = 2;
    texture->format = c.format;
    ASSERT_TRUE(render.Platform_NewTexture(texture, 0, gfx::kPoolManaged, nullptr, 0));
    render.RegisterResource("cursor_source", texture, RENDER_RESOURCE_TEXTURE);
    gfx::LockedRect locked;
    ASSERT_EQ(texture->device->LockRect(0, &locked, nullptr, 0), gfx::Result::Ok);
    std::memcpy(locked.bits, c.texel.data(), c.texel.size());
    texture->device->UnlockRect(0);

    QEN_RenderCursor* cursor = render.NewCursor(texture);
    ASSERT_NE(cursor, nullptr) << c.format;
    EXPECT_STREQ(cursor->name.CStr(), "cursor");
    EXPECT_EQ(cursor->width, static_cast<int32_t>(c.width));
    EXPECT_EQ(cursor->pixels.at(0), c.argb) << c.format;
    std::vector<uint32_t> shown;
    ASSERT_EQ(device().ReadBack(cursor->surface.get(), &shown), gfx::Result::Ok);
    EXPECT_EQ(shown.at(0), c.argb);
    EXPECT_FALSE(texture->IsLocked());
    render.SetCursor(0, 1, cursor);
    render.ShowCursor(true);
    gfx::Device::CursorState state = device().Cursor();
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.hotY, 1u);
    EXPECT_EQ(state.width, c.width);
    EXPECT_EQ(state.argb.at(0), c.argb);
    render.ShowCursor(false);
    render.ReleaseResource(cursor);
    render.ReleaseResource(texture);
  }
}

}  // namespace
