// Animated textures from .IFL frame lists written at test time, with frames
// made by ImageMagick: playback, loops, events through the renderer's event
// sink, binding, and a failed list leaving nothing behind.
#include "render/texture/animated_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

class EventLog : public RenderEventSink {
 public:
  void Init(int) override {}
  void Fire(int event, const char* argument) override {
    if (event == RENDER_EVENT_IFL_FRAME) frames.push_back(argument);
  }
  std::vector<std::string> frames;
};

class AniTextureTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    render.SetTexturePath(QEN_String(folder.c_str()));
    render.SetEventSink(&events);
    // Three frames of different sizes, so the frame shown can be told apart.
    for (int i = 0; i < 3; ++i) {
      std::string name = dir.File(std::string(1, char('a' + i)) + ".png");
      ASSERT_EQ(kt::RunCommand("/usr/bin/convert -size " + std::to_string(i + 1) + "x1 xc:red " + name), 0);
    }
  }
  void TearDown() override {
    render.ReleaseAllResources();
    render.SetEventSink(nullptr);
  }
  QEN_AniTextureRef* LoadList(const std::string& text, const char* name = "anim.ifl") {
    kt::WriteFileText(dir.File(name), text);
    QEN_Texture* t = render.LoadTexture(QEN_String(name), 0, false);
    return static_cast<QEN_AniTextureRef*>(t);
  }
  // The frame a texture shows, from its width.
  static int Shown(const QEN_Texture* t) { return static_cast<int>(t->width) - 1; }
  // Ticks a reference once per clock value and records what it shows.
  std::vector<int> Play(QEN_AniTextureRef* ref, uint32_t until) {
    std::vector<int> shown;
    for (uint32_t now = 1; now <= until; ++now)
      if (ref->Tick(now)) shown.push_back(Shown(ref));
    return shown;
  }

  kt::TempDir dir;
  std::string folder;
  EventLog events;
};

TEST_F(AniTextureTest, LoopFrameAndLoopCount) {
  QEN_AniTextureRef* ref = LoadList("a.png 5\nb.png 5\n@loop 1\n");
  ASSERT_NE(ref, nullptr);
  EXPECT_TRUE(ref->IsAnimated());
  EXPECT_EQ(Shown(ref), 0);
  EXPECT_EQ(Play(ref, 20), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(ref->GetLoopCount(), 3u);
  EXPECT_EQ(ref->animation->loopFrame, 1u);
}

TEST_F(AniTextureTest, EndFixAndLoopsBeyondTheEndStayOnTheLastFrame) {
  for (const char* list : {"a.png 2\nb.png 2\nc.png 2\n@endfix\n", "a.png 2\nb.png 2\nc.png 2\n@loop 7\n",
                           "a.png 2\nb.png 2\nc.png 2\n@ENDFIX\n"}) {
    QEN_AniTextureRef* ref = LoadList(list);
    ASSERT_NE(ref, nullptr) << list;
    EXPECT_EQ(Play(ref, 12), (std::vector<int>{1, 2, 2, 2, 2, 2})) << list;
    EXPECT_EQ(ref->GetLoopCount(), 4u);
  }
  QEN_AniTextureRef* later = LoadList("a.png 2\nb.png 2\n@endfix\n@loop 0\n");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->animation->loopFrame, 0u) << "the later of @loop and @endfix counts";
}

TEST_F(AniTextureTest, EventsFireWithTheHandleEachTimeTheFrameIsShown) {
  QEN_AniTextureRef* ref = LoadList("@event 9\na.png 1\nb.png 1\n@event 4\n");
  ASSERT_NE(ref, nullptr);
  events.frames.clear();
  Play(ref, 4);  // b, a, b, a
  const std::string want = std::to_string(HandleOf(ref->animation)) + "|@I4";
  EXPECT_EQ(events.frames, (std::vector<std::string>{want, want}));
  EXPECT_NE(HandleOf(ref->animation), 0u);
}

TEST_F(AniTextureTest, ListsEndAtForeignLinesAndALastLineNeedsNoLineEnd) {
  struct Case {
    const char* text;
    uint32_t frames;
  };
  const Case cases[] = {{"a.png 1\n#b 1\nc.png 1\n", 1},
                        {"a.png 1\n b 1\n", 1},
                        {"a.png 1\n\nb.png 1\n", 1},
                        {"a.png 1\r\nb.png 1\r\n", 2},
                        {"a.png 1\nb.png 1", 2},
                        {"c.png 3", 1},
                        {"a.png\n", 1}};
  for (const Case& c : cases) {
    QEN_AniTextureRef* ref = LoadList(c.text);
    ASSERT_NE(ref, nullptr) << c.text;
    EXPECT_EQ(ref->animation->frameCount, c.frames) << c.text;
  }
  EXPECT_EQ(LoadList("c.png 3")->width, 3u);
  EXPECT_EQ(LoadList("a.png\n")->GetDuration(), 0u) << "a missing duration counts as 0";
}

TEST_F(AniTextureTest, ListsWithoutFramesAreRefused) {
  kt::LogCapture log;
  EXPECT_EQ(LoadList("@loop 1\n"), nullptr);
  EXPECT_EQ(LoadList("#nothing\n", "empty.IFL"), nullptr);
  EXPECT_TRUE(log.Contains("[Render::LoadIFLTexture]-> No frames in <" + folder + "empty.IFL>"));
  EXPECT_EQ(render.ResourceList().AniTextureCount(), 0);
}

TEST_F(AniTextureTest, AFrameThatFailsReleasesEverythingTheListMade) {
  const size_t listed = render.Resources().size();
  kt::LogCapture log;
  EXPECT_EQ(LoadList("a.png 1\nb.png 1\nmissing.png 1\n"), nullptr);
  EXPECT_TRUE(log.Contains("[Render::LoadIFLTexture]-> Error when loading missing.png"));
  EXPECT_EQ(render.Resources().size(), listed);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 0u);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_ANITEXTURE), 0u);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_ANITEXTURE_REF), 0u);
  EXPECT_EQ(render.ResourceList().AniTextureCount(), 0);
  EXPECT_EQ(render.ResourceList().TextureMemory(), 0u);
}

TEST_F(AniTextureTest, DurationsAndIndependentReferences) {
  QEN_AniTextureRef* ref = LoadList("a.png 5\nb.png 10\nc.png 20\n", "three.ifl");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetDuration(), 35u);
  EXPECT_EQ(ref->animation->GetDuration(), 35u);
  QEN_AniTextureRef* other = render.NewAniTextureRef((folder + "three.ifl").c_str());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->animation, ref->animation);
  EXPECT_EQ(ref->animation->refCount, 2);
  ref->Tick(5);
  ref->Tick(15);
  EXPECT_EQ(Shown(ref), 2);
  EXPECT_EQ(Shown(other), 0);
  other->Tick(5);
  EXPECT_EQ(Shown(other), 1);
  EXPECT_EQ(ref->currentFrame, 2u);
  render.ReleaseResource(other);
  EXPECT_EQ(ref->animation->refCount, 1);
  // Releasing the last reference releases the animation and its frames.
  render.ReleaseResource(ref);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 0u);
  EXPECT_EQ(render.ResourceList().AniTextureCount(), 0);
}

TEST_F(AniTextureTest, BindingAdvancesByPresentedFrames) {
  QEN_AniTextureRef* ref = LoadList("a.png 2\nb.png 2\n");
  ASSERT_NE(ref, nullptr);
  // Each binding ticks with the frame count saved at the binding before.
  std::vector<int> shown;
  for (int frame = 0; frame < 6; ++frame) {
    render.Frame().SetCount(frame);
    render.SetTexture(0, ref);
    shown.push_back(Shown(ref));
    gfx::Ref<gfx::Texture> bound;
    device().GetTexture(0, &bound);
    EXPECT_EQ(bound.get(), ref->device.get());
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 1, 1, 0}));
}

TEST_F(AniTextureTest, UpdateRestartsFromTheRenderClock) {
  QEN_AniTextureRef* ref = LoadList("a.png 2\nb.png 2\n");
  ASSERT_NE(ref, nullptr);
  Play(ref, 6);
  render.Frame().SetTotalTime(100.0);
  ref->Update();
  EXPECT_EQ(ref->GetLoopCount(), 0u);
  EXPECT_EQ(ref->frameStart, 100u);
  EXPECT_EQ(Shown(ref), 0);
  EXPECT_EQ(ref->Tick(101), 0);
  EXPECT_EQ(ref->Tick(102), 1);
  QEN_AniTexture* a = ref->animation;
  a->Step();
  a->Step();
  EXPECT_EQ(a->currentFrame, 0u);
  EXPECT_EQ(a->GetLoopCount(), 1u);
}

}  // namespace
