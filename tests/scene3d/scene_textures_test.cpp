// Scene textures on the reference renderer, from files ImageMagick makes:
// loads go to the top master and every scene on the way lists them, deletes
// walk back up, the object keeps its own list and finds by name, and a
// damaged file leaves every list as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3test;

class SceneTextureTest : public rtest::RenderFixture {
 protected:
  // The pictures are made once for the suite: ImageMagick is slow to start.
  static void SetUpTestSuite() {
    files_ = new kt::TempDir();
    ASSERT_EQ(kt::RunCommand("/usr/bin/convert -size 4x4 xc:red " + files_->File("red.png") + " 2>/dev/null"), 0);
    ASSERT_EQ(kt::RunCommand("mkdir -p " + files_->File("alt") + " && /usr/bin/convert -size 2x2 xc:blue " +
                             files_->File("alt/red.png") + " 2>/dev/null"),
              0);
    kt::WriteFileText(files_->File("bad.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "not really a picture");
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    folder_ = files_->path() + "/";
    host_.textures = folder_;
    top_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    mid_ = new QEN_Scene(Vec3(100, 100, 100));
    low_ = new QEN_Scene(Vec3(100, 100, 100));
    for (QEN_Scene* s : {top_.get(), mid_, low_})
      s->Init(QEN_String("t"), QEN_String(), nullptr, &render, nullptr, &host_);
    top_->AddSubScene(mid_);
    mid_->AddSubScene(low_);
  }
  void TearDown() override {
    top_.reset();
    render.ReleaseAllResources();
  }
  std::vector<size_t> Counts(QEN_Texture* t) {
    return {top_->CountTextures(t), mid_->CountTextures(t), low_->CountTextures(t)};
  }
  using V = std::vector<size_t>;

  static kt::TempDir* files_;
  std::string folder_;
  TestHost host_;
  std::unique_ptr<QEN_Scene> top_;
  QEN_Scene *mid_ = nullptr, *low_ = nullptr;
};
kt::TempDir* SceneTextureTest::files_ = nullptr;

TEST_F(SceneTextureTest, LoadsInTheTopMasterAndListsInEveryScene) {
  QEN_Texture* t = low_->LoadTexture(QEN_String("red.png"), 1, nullptr);  // the game's texture path
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t->name.CStr()), folder_ + "red.png");
  EXPECT_EQ(Counts(t), (V{1, 1, 1}));
  EXPECT_TRUE(low_->DeleteTexture(t));
  EXPECT_EQ(Counts(t), (V{0, 0, 0}));
  EXPECT_FALSE(low_->DeleteTexture(t));

  // The scene's own folder wins over the game's; a given folder over both.
  top_->SetOwnFolder(SCENE_FOLDER_TEXTURE, QEN_String((folder_ + "alt/").c_str()));
  QEN_Texture* alt = mid_->LoadTexture(QEN_String("red.png"), 1, nullptr);
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->width, 2u);
  const QEN_String given(folder_.c_str());
  QEN_Texture* plain = mid_->LoadTexture(QEN_String("red.png"), 1, &given);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->width, 4u);
}

TEST_F(SceneTextureTest, ReusedTextureNeedsTwoDeletes) {
  QEN_Texture* a = top_->LoadTexture(QEN_String("red.png"), 1, nullptr);
  QEN_Texture* b = top_->LoadTexture(QEN_String("red.png"), 0x101, nullptr);  // only the low byte counts
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(top_->CountTextures(a), 2u);
  EXPECT_TRUE(top_->DeleteTexture(a));
  EXPECT_EQ(a->refCount, 1);
  EXPECT_TRUE(top_->DeleteTexture(a));
  EXPECT_FALSE(top_->DeleteTexture(a));
}

TEST_F(SceneTextureTest, DeletesWalkUpAndLeaveNoStaleEntriesBelow) {
  // Loaded by the master itself: a sub-scene cannot release it.
  QEN_Texture* t = top_->LoadTexture(QEN_String("red.png"), 1, nullptr);
  EXPECT_FALSE(low_->DeleteTexture(t));
  EXPECT_EQ(t->refCount, 1);

  // Loaded through the lowest scene, deleted through the master: the entries
  // below go too, so the lower scene's clear does not release it again.
  QEN_Texture* u = low_->LoadTexture(QEN_String("red.png"), 1, nullptr);
  ASSERT_EQ(u, t);
  EXPECT_EQ(Counts(t), (V{2, 1, 1}));
  EXPECT_TRUE(top_->DeleteTexture(t));
  EXPECT_EQ(Counts(t), (V{1, 1, 1}));  // still as many below as the master holds
  EXPECT_TRUE(top_->DeleteTexture(t));
  EXPECT_EQ(Counts(t), (V{0, 0, 0}));
  low_->ClearAll();
  EXPECT_EQ(top_->TextureCount(), 0u);
}

TEST_F(SceneTextureTest, AnObjectFindsByFileNameAndReleasesWithItself) {
  auto* object = new QEN_SceneObj(low_);
  QEN_Texture* red = object->LoadTexture(QEN_String("red.png"), 1, nullptr);
  const QEN_String alt_folder((folder_ + "alt/").c_str());
  QEN_Texture* alt = object->LoadTexture(QEN_String("red.png"), 1, &alt_folder);
  ASSERT_TRUE(red && alt && red != alt);
  // A bare name matches the first loaded, whatever its folder; a name with a
  // folder matches exactly that resource name.
  EXPECT_EQ(object->FindTexture(QEN_String("red.png")), red);
  EXPECT_EQ(object->FindTexture(QEN_String((folder_ + "alt/red.png").c_str())), alt);
  EXPECT_EQ(object->FindTexture(QEN_String("other/red.png")), nullptr);
  EXPECT_EQ(object->FindTexture(QEN_String("blue.png")), nullptr);
  EXPECT_EQ(Counts(red), (V{1, 1, 1}));
  delete object;
  EXPECT_EQ(Counts(red), (V{0, 0, 0}));
  EXPECT_EQ(top_->TextureCount(), 0u);
}

TEST_F(SceneTextureTest, DamagedTextureIsRefusedAndListedNowhere) {
  auto* object = new QEN_SceneObj(low_);
  EXPECT_EQ(object->LoadTexture(QEN_String("bad.png"), 1, nullptr), nullptr);
  EXPECT_EQ(object->LoadTexture(QEN_String("missing.png"), 1, nullptr), nullptr);
  EXPECT_TRUE(object->Textures().empty());
  EXPECT_EQ(top_->TextureCount() + mid_->TextureCount() + low_->TextureCount(), 0u);
  delete object;
}

// Init notes whether the renderer's shader folder holds the deferred model
// shader, so later set-up knows whether it can draw into the G-buffer.
class SceneShaderFolderTest : public rtest::RenderFixture {};

TEST_F(SceneShaderFolderTest, InitNotesTheDeferredModelShader) {
  kt::TempDir with, without;
  kt::WriteFileText(with.File("vs_model.fx"), "// model vertex shader\n");
  kt::WriteFileText(without.File("vs_model.fxo"), "");
  struct Case {
    std::string folder;
    uint8_t want;
  };
  const Case cases[] = {{with.path() + "/", 1}, {without.path() + "/", 0}};
  TestHost host;
  for (const Case& c : cases) {
    render.Options().shaderFolder = QEN_String(c.folder.c_str());
    QEN_Scene scene(Vec3(100, 100, 100));
    scene.deferred_shader_ = 1 - c.want;
    scene.Init(QEN_String("s"), QEN_String(), nullptr, &render, nullptr, &host);
    EXPECT_EQ(scene.deferred_shader_, c.want) << c.folder;
  }
  QEN_Scene bare(Vec3(100, 100, 100));
  bare.deferred_shader_ = 1;
  bare.Init(QEN_String("s"), QEN_String(), nullptr, nullptr, nullptr, &host);
  EXPECT_EQ(bare.deferred_shader_, 0);
}

}  // namespace
