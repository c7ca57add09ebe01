// The frame cycle on the reference device: present, a scripted device loss,
// each reset failure's log line, recovery (results, reset event, resources
// rescaled to the new back buffer) and the device drawing again afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using rtest::RenderFixture;

struct RecordingSink : RenderEventSink {
  void Init(int) override {}
  void Fire(int event, const char* argument) override { events.push_back({event, argument}); }
  int Count(int event) const {
    int n = 0;
    for (const auto& e : events) n += e.first == event;
    return n;
  }
  std::vector<std::pair<int, std::string>> events;
};

class FrameTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetEventSink(&sink);
  }
  // Queues a white 2-D box and runs a whole frame pass up to the present.
  int Frame() {
    if (!render.ClearViewport()) return render.EndFrame();
    if (render.BeginScene()) {
      render.Draw().Box(4, 4, 8, 8, 0xffffffffu, 0.0f, 1.0f, 0);
      render.EndScene(true, true, true);
    }
    return render.EndFrame();
  }
  RecordingSink sink;
};

TEST_F(FrameTest, PresentCountsTheFrame) {
  render.Frame().SetFrameTime(0.25f);
  EXPECT_EQ(Frame(), Render::FRAME_PRESENTED);
  EXPECT_EQ(Frame(), Render::FRAME_PRESENTED);
  EXPECT_EQ(render.Frame().Count(), 2);
  EXPECT_DOUBLE_EQ(render.Frame().TotalTime(), 0.5);
  EXPECT_EQ(render.Frame().LastPrimitives(), 2);  // one box: two triangles
  EXPECT_EQ(Calls(gfx::Call::Present), 2u);
  EXPECT_EQ(Pixel(5, 5), 0xffffffu);
}

TEST_F(FrameTest, LossAndEveryResetFailureThenRecovery) {
  gfx::LossScript script;
  script.presentsBeforeLoss = 0;
  script.lostPolls = 1;
  script.resetResults = {gfx::Result::OutOfVideoMemory, gfx::Result::DriverInternalError, gfx::Result::InvalidCall,
                         gfx::Result::DeviceLost};
  device().ScriptLoss(script);
  kt::LogCapture log;

  render.Draw().Line(0, 0, 5, 5, 0xffffffffu);
  EXPECT_EQ(render.EndFrame(), Render::FRAME_LOST);  // the present fails
  EXPECT_TRUE(render.Frame().Lost());
  EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_2D).used, 0u) << "queued records are discarded";
  EXPECT_FALSE(render.ClearViewport());
  EXPECT_FALSE(render.BeginScene());
  EXPECT_EQ(render.EndFrame(), Render::FRAME_LOST);  // still lost

  const struct {
    const char* line;
  } kFailures[] = {{"Reset::OutOfVideMemory"}, {"Reset::DriverInternalError"}, {"Reset::Unknown!"},
                   {"Reset::DeviceLost"}};
  for (const auto& f : kFailures) {
    log.Clear();
    EXPECT_EQ(render.EndFrame(), Render::FRAME_RESET_FAILED) << f.line;
    ASSERT_EQ(log.lines().size(), 1u) << f.line;
    EXPECT_EQ(log.lines()[0], f.line);
    EXPECT_TRUE(render.Frame().Lost());
  }
  EXPECT_EQ(sink.Count(RENDER_EVENT_RESET), 0);
  EXPECT_EQ(render.EndFrame(), Render::FRAME_RESET);
  EXPECT_FALSE(render.Frame().Lost());
  // The owner fires the reset event after its own restoring.
  EXPECT_EQ(sink.Count(RENDER_EVENT_RESET), 0);

  // The re-synchronised cache draws correctly on the reset device.
  EXPECT_EQ(Frame(), Render::FRAME_PRESENTED);
  EXPECT_EQ(Pixel(5, 5), 0xffffffu);
  EXPECT_EQ(Pixel(20, 20), 0u);
}

TEST_F(FrameTest, PresentFailureWithUsableDeviceResetsOnTheNextFrame) {
  render.OnLostDevice();  // as after a failed present while the device stays usable
  EXPECT_TRUE(render.Frame().Lost());
  EXPECT_EQ(render.EndFrame(), Render::FRAME_RESET);
  EXPECT_EQ(Calls(gfx::Call::Reset), 1u);
  EXPECT_EQ(Frame(), Render::FRAME_PRESENTED);
  EXPECT_EQ(Pixel(5, 5), 0xffffffu);
}

TEST_F(FrameTest, TryResetDevicePollsWithoutLogging) {
  EXPECT_EQ(render.TryResetDevice(), Render::FRAME_PRESENTED);
  EXPECT_EQ(Calls(gfx::Call::Reset), 0u);

  gfx::LossScript script;
  script.lostPolls = 1;
  script.resetResults = {gfx::Result::OutOfVideoMemory};
  device().ScriptLoss(script);
  EXPECT_EQ(render.EndFrame(), Render::FRAME_LOST);
  kt::LogCapture log;
  EXPECT_EQ(render.TryResetDevice(), Render::FRAME_LOST);
  EXPECT_EQ(render.TryResetDevice(), Render::FRAME_RESET_FAILED);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(render.TryResetDevice(), Render::FRAME_RESET);
  EXPECT_EQ(sink.Count(RENDER_EVENT_RESET), 0);
  EXPECT_FALSE(render.Frame().Lost());
}

TEST_F(FrameTest, EndSceneWithOnlyTransparentRunsOpaqueButDiscardsOnlyTransparent) {
  ASSERT_TRUE(render.BeginScene());
  render.Draw().SetViewport(0, 0, 32, 32);  // an opaque-buffer record
  render.Draw().Water(nullptr, 0);          // a transparent-buffer record
  render.Draw().Line(0, 0, 1, 1, 0xffffffffu);
  render.EndScene(false, true, false);
  EXPECT_NE(render.OpBuffer(RENDER_BUFFER_OPAQUE).used, 0u);
  EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_TRANSPARENT).used, 0u);
  EXPECT_NE(render.OpBuffer(RENDER_BUFFER_2D).used, 0u);
  gfx::Viewport vp;
  device().GetViewport(&vp);
  EXPECT_EQ(vp.width, 32u) << "the opaque buffer ran";
  render.DiscardOperations(true, true, true);
}

// --- Resources across a reset

QEN_Texture* NewDeviceTexture(Render& render, const char* name, uint32_t w, uint32_t h, uint32_t flags) {
  auto* t = new QEN_Texture();
  t->width = w, t->height = h;
  t->format = gfx::kFmtA8R8G8B8;
  t->flags = flags;
  bool target = flags & TEXTURE_FLAG_RENDERTARGET;
  uint32_t pool = (flags & TEXTURE_FLAG_MANAGED) ? gfx::kPoolManaged : gfx::kPoolDefault;
  EXPECT_TRUE(render.Platform_NewTexture(t, target ? uint32_t{gfx::kUsageRenderTarget} : 0u, pool, nullptr, 0));
  render.RegisterResource(name, t, RENDER_RESOURCE_TEXTURE);
  return t;
}

class ResizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registryReady = (ResourceSystem::Init(), true);
    (void)registryReady;
    render.SetVirtualSize(800, 600);
    ASSERT_TRUE(render.InitDefaults(800, 600, 32, 0, nullptr, 0, false, false));
  }
  // Loses the device at the next present and resets it at the given size.
  void ResetTo(int w, int h) {
    gfx::LossScript script;
    script.lostPolls = 0;
    render.Device()->ScriptLoss(script);
    ASSERT_EQ(render.EndFrame(), Render::FRAME_LOST);
    render.SetBackBufferSize(w, h);
    ASSERT_EQ(render.EndFrame(), Render::FRAME_RESET);
  }
  Render render;
};

TEST_F(ResizeTest, TexturesComeBackScaledAndManagedOnesStay) {
  QEN_Texture* plain = NewDeviceTexture(render, "plain", 512, 256, 0);
  QEN_Texture* managed = NewDeviceTexture(render, "managed", 64, 64, TEXTURE_FLAG_MANAGED);
  gfx::Texture* managedDevice = managed->device.get();
  ResetTo(1024, 600);
  EXPECT_EQ(plain->width, 655u);  // 512 x 1.28 = 655.36
  EXPECT_EQ(plain->height, 256u);
  ASSERT_TRUE(plain->device);
  gfx::SurfaceDesc desc;
  plain->device->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.width, 655u);
  EXPECT_EQ(managed->device.get(), managedDevice);
  EXPECT_EQ(managed->width, 64u);
  EXPECT_EQ(render.Screen().createdWidth, 1024);
  EXPECT_EQ(render.Screen().createdHeight, 600);
  EXPECT_EQ(render.Platform().present.backBufferWidth, 1024u);
}

TEST_F(ResizeTest, RenderTargetsComeBackAtTheNewScale) {
  QEN_RenderTarget* color = render.NewRenderTarget("rt", 256, 256, 0);
  QEN_RenderTarget* depth = render.NewRenderTarget("rtd", 256, 256, 1);
  ASSERT_NE(color, nullptr);
  ASSERT_NE(depth, nullptr);
  QEN_Texture* texture = NewDeviceTexture(render, "target.tex", 256, 256, TEXTURE_FLAG_RENDERTARGET);
  auto* textured = new QEN_RenderTarget();
  textured->texture = texture;
  textured->width = textured->height = 256;
  textured->surface = texture->device->Level(0);
  render.RegisterResource("textured", textured, RENDER_RESOURCE_RENDERTARGET);

  kt::LogCapture log;
  ResetTo(1000, 480);
  for (QEN_RenderTarget* t : {color, depth, textured}) {
    EXPECT_EQ(t->width, 320u);
    EXPECT_EQ(t->height, 204u);
    ASSERT_TRUE(t->surface);
    EXPECT_EQ(t->surface->Desc().width, 320u);
    EXPECT_EQ(t->surface->Desc().height, 204u);
  }
  EXPECT_TRUE(log.Contains("WARNING New Size: 320 204"));
  EXPECT_TRUE(log.Contains("WARNING Reset Texture: target.tex with size 256 256"));
  EXPECT_EQ(texture->width, 320u);
  EXPECT_EQ(textured->surface.get(), texture->device->Level(0));
  EXPECT_EQ(textured->GetScaledWidth(), 320);  // the screen scale stays 1 here
}

class FailingFont : public RenderFontDrawer {
 public:
  int DrawText(const void*, int, bool, gfx::Rect*, uint32_t, uint32_t) override { return 0; }
  bool OnLostDevice() override { return ++lost, false; }
  bool OnResetDevice() override { return ++reset, false; }
  int lost = 0, reset = 0;
};

TEST_F(FrameTest, FontsAndCursorsFollowTheDevice) {
  FailingFont drawer;
  auto* font = new QEN_RenderFont();
  font->drawer = &drawer;
  render.RegisterResource("font", font, RENDER_RESOURCE_RENDERFONT);
  auto* cursor = new QEN_RenderCursor();
  cursor->width = 2, cursor->height = 2, cursor->pitch = 8;
  cursor->pixels = {0xff112233u, 0xff445566u, 0xff778899u, 0xffaabbccu};
  render.RegisterResource("cursor", cursor, RENDER_RESOURCE_CURSOR);
  ASSERT_TRUE(cursor->OnResetDevice(render.Device()));

  kt::LogCapture log;
  gfx::LossScript script;
  script.lostPolls = 0;
  device().ScriptLoss(script);
  EXPECT_EQ(render.EndFrame(), Render::FRAME_LOST);
  EXPECT_FALSE(cursor->surface);
  EXPECT_EQ(render.EndFrame(), Render::FRAME_RESET);
  EXPECT_EQ(drawer.lost, 1);
  EXPECT_EQ(drawer.reset, 1);
  EXPECT_TRUE(log.Contains("RenderFont OnLostDevice Error!"));
  EXPECT_TRUE(log.Contains("RenderFont OnResetDevice Error!"));
  ASSERT_TRUE(cursor->surface);
  gfx::LockedRect locked;
  ASSERT_EQ(cursor->surface->LockRect(&locked, nullptr, 0), gfx::Result::Ok);
  const auto* row1 = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + locked.pitch);
  EXPECT_EQ(row1[1], 0xffaabbccu);
  cursor->surface->UnlockRect();
  render.ReleaseResource(font);
  render.ReleaseResource(cursor);
}

}  // namespace
