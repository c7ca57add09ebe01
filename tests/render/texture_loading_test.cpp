// The texture factory on the reference device: files made at test time by
// ImageMagick, cjpeg and netpbm load by extension or by their first bytes, are
// reused by name, follow the size rules of their kind, and leave nothing
// behind when they fail.
#include <gtest/gtest.h>

#include <string>

#include "foundation/files/file_system.h"
#include "render/render.h"
#include "render/drawables.h"
#include "tests/image/support/image_test_util.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

const std::string kConvert = "/usr/bin/convert";

// 4 x 2: red, green, blue, white over black, grey, yellow, cyan.
const uint32_t kColors[8] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff,
                             0xff000000, 0xff808080, 0xffffff00, 0xff00ffff};

Bytes SmallPpm() {
  Bytes b;
  PutText(b, "P6\n4 2\n255\n");
  for (uint32_t c : kColors) Put8(b, (c >> 16) & 255), Put8(b, (c >> 8) & 255), Put8(b, c & 255);
  return b;
}

class TextureLoadTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    folder = dir.path() + "/";
    WriteAll(dir.File("src.ppm"), SmallPpm());
    render.SetTexturePath(QEN_String(folder.c_str()));
    render.Options().pow2Textures = false;
  }
  void TearDown() override { render.ReleaseAllResources(); }

  // Converts the source picture into a file of the name with ImageMagick.
  std::string Convert(const std::string& name, const std::string& options = "") {
    const std::string out = dir.File(name);
    EXPECT_EQ(kt::RunCommand(kConvert + " " + dir.File("src.ppm") + " " + options + " " + out + " 2>/dev/null"), 0);
    return out;
  }
  QEN_Texture* Load(const std::string& name, uint32_t kind = 0, bool reuse = false) {
    return render.LoadTexture(QEN_String(name.c_str()), kind, reuse);
  }
  // Level 0 read through the texture's own lock.
  uint32_t Texel(QEN_Texture* t, int x, int y) {
    t->Lock(TEXTURE_LOCK_READ);
    uint32_t c = t->GetPixel(x, y);
    t->Unlock();
    return c;
  }
  void ExpectColors(QEN_Texture* t) {
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, 4u);
    ASSERT_EQ(t->height, 2u);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(Texel(t, i % 4, i / 4) | 0xff000000u, kColors[i]) << t->name.CStr() << " " << i;
  }

  kt::TempDir dir;
  std::string folder;
};

TEST_F(TextureLoadTest, EveryLosslessFormatLoadsByExtensionIgnoringCase) {
  struct Case {
    const char* made;   // ImageMagick picks the writer by this name
    const char* named;  // the name the engine loads
    const char* options;
  };
  // ImageMagick stores TGA rows top first while leaving the descriptor's
  // top-left bit clear, so its source is flipped to come out upright.
  const Case cases[] = {{"a.png", "a.png", ""},
                        {"b.png", "B.PNG", ""},
                        {"c.bmp", "c.bmp", "-define bmp:format=bmp3"},
                        {"d.tga", "d.Tga", "-flip"},
                        {"e.pcx", "e.pcx", "-type Palette"},
                        {"f.gif", "f.gif", ""},
                        {"g.tga", "g.dxt", "-flip"}};
  for (const Case& c : cases) {
    std::string made = Convert(c.made, c.options);
    if (std::string(c.made) != c.named) std::rename(made.c_str(), dir.File(c.named).c_str());
    kt::LogCapture log;
    QEN_Texture* t = Load(c.named);
    ExpectColors(t);
    if (!t) {
      ADD_FAILURE() << c.named;
      for (const std::string& line : log.lines()) ADD_FAILURE() << line;
      continue;
    }
    EXPECT_STREQ(t->name.CStr(), (folder + c.named).c_str()) << "the name is the path it was loaded from";
  }
  EXPECT_EQ(render.ResourceList().TexturesLoaded(), 7);
  EXPECT_GE(render.ResourceList().TextureLoadTime(), 0.0);
}

TEST_F(TextureLoadTest, LossyAndWaveletFormatsLoad) {
  ASSERT_EQ(kt::RunCommand("/usr/bin/cjpeg -quality 100 " + dir.File("src.ppm") + " > " + dir.File("a.jpg")), 0);
  ASSERT_EQ(kt::RunCommand("/usr/bin/opj_compress -i " + dir.File("src.ppm") + " -n 1 -o " + dir.File("a.jp2") +
                           " >/dev/null 2>&1"),
            0);
  std::rename(dir.File("a.jp2").c_str(), dir.File("b.J2K").c_str());
  ASSERT_EQ(kt::RunCommand("/usr/bin/opj_compress -i " + dir.File("src.ppm") + " -n 1 -o " + dir.File("a.jp2") +
                           " >/dev/null 2>&1"),
            0);
  for (const char* name : {"a.jpg", "a.jp2"}) {
    QEN_Texture* t = Load(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->width, 4u);
    EXPECT_EQ(t->height, 2u);
  }
  // A .J2K name holding a JP2 file still goes to the JPEG 2000 reader.
  EXPECT_NE(Load("b.J2K"), nullptr);
}

TEST_F(TextureLoadTest, UnknownExtensionsAreSniffed) {
  Convert("p.png");
  std::rename(dir.File("p.png").c_str(), dir.File("picture").c_str());
  ExpectColors(Load("picture"));

  // An Exif JPEG starts FF D8 FF E1; the JFIF one cjpeg writes starts FF D8 FF E0.
  ASSERT_EQ(kt::RunCommand("/usr/bin/cjpeg " + dir.File("src.ppm") + " > " + dir.File("jfif.dat")), 0);
  Bytes jpeg = ReadAll(dir.File("jfif.dat"));
  ASSERT_EQ(jpeg[3], 0xE0);
  EXPECT_EQ(Load("jfif.dat"), nullptr);
  jpeg[3] = 0xE1;
  WriteAll(dir.File("exif.dat"), jpeg);
  QEN_Texture* exif = Load("exif.dat");
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(exif->width, 4u);

  kt::LogCapture log;
  EXPECT_EQ(Load("jfif.dat"), nullptr);
  EXPECT_TRUE(log.Contains("LoadTexture :: Unknown texture extension! <" + folder + "jfif.dat>"));
}

TEST_F(TextureLoadTest, SniffingKeepsTheFilePosition) {
  Convert("p.png");
  File* f = FileSystemOpen(folder.c_str(), "p.png");
  ASSERT_NE(f, nullptr);
  f->SeekTo(0);
  EXPECT_EQ(Render::SniffImageType(f), 1);
  EXPECT_EQ(f->Tell(), 0);
  f->SeekTo(1);
  EXPECT_EQ(Render::SniffImageType(f), 0);
  EXPECT_EQ(f->Tell(), 1);
  FileSystemClose(f);
}

TEST_F(TextureLoadTest, NamedFormatsNeverFallBackToSniffing) {
  Convert("p.png");
  for (const char* name : {"p.tif", "p.TIF", "p.max", "p.mag"}) {
    std::rename(dir.File("p.png").c_str(), dir.File(name).c_str());
    EXPECT_EQ(Load(name), nullptr) << name;
    std::rename(dir.File(name).c_str(), dir.File("p.png").c_str());
  }
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 0u);
}

TEST_F(TextureLoadTest, MissingFilesGiveNullWithoutALogLine) {
  kt::LogCapture log;
  EXPECT_EQ(Load("nothing.png"), nullptr);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(render.ResourceList().TexturesLoaded(), 0);
}

TEST_F(TextureLoadTest, ReuseAddsAReferenceAndWithoutReuseTwoExist) {
  Convert("a.png");
  QEN_Texture* first = Load("a.png", 0, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Load("a.png", 0, true), first);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(render.ResourceList().TexturesLoaded(), 1) << "a reused texture is neither timed nor counted";
  QEN_Texture* second = Load("a.png", 0, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 2u);

  const uint64_t memory = render.ResourceList().TextureMemory();
  EXPECT_GT(memory, 0u);
  render.ReleaseResource(second);
  EXPECT_LT(render.ResourceList().TextureMemory(), memory);
  render.ReleaseResource(first);
  EXPECT_TRUE(ResourceSystem::IsResource(first));
  render.ReleaseResource(first);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 0u);
  EXPECT_EQ(render.ResourceList().TextureMemory(), 0u);
}

TEST_F(TextureLoadTest, TexturesAreInTheHandleTableForTheirWholeLife) {
  Convert("a.png");
  QEN_Texture* t = Load("a.png");
  ASSERT_NE(t, nullptr);
  const EngineHandle h = t->handle;
  ASSERT_NE(h, 0u);
  EXPECT_EQ(HandleLookup(h, QEN_Texture::kTypeMask), t);
  render.ReleaseResource(t);
  EXPECT_EQ(HandleLookup(h, 0), nullptr);
}

TEST_F(TextureLoadTest, PowerOfTwoSidesRoundToTheNearestAndThePictureIsStretched) {
  render.Options().pow2Textures = true;
  Convert("a.png");
  QEN_Texture* t = Load("a.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 4u);
  struct Case {
    int w, h;
    uint32_t wantW, wantH;
  };
  for (const Case& c : {Case{100, 20, 128, 16}, Case{96, 48, 128, 64}, Case{24, 1, 32, 1}, Case{3, 5, 4, 4}}) {
    QEN_Texture* made = render.NewTexture(QEN_String("p2"), c.w, c.h, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, c.wantW) << c.w;
    EXPECT_EQ(made->height, c.wantH) << c.h;
    EXPECT_EQ(made->askedWidth, c.w);
  }
  // An 8 x 2 picture into 8 x 2 stays; a 12 x 2 picture stretches into 16 x 2.
  ASSERT_EQ(kt::RunCommand(kConvert + " " + dir.File("src.ppm") + " -scale 300%x100% " + dir.File("wide.png")), 0);
  QEN_Texture* wide = Load("wide.png");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->width, 16u);
  EXPECT_EQ(Texel(wide, 0, 0) | 0xff000000u, kColors[0]);
  EXPECT_EQ(Texel(wide, 15, 1) | 0xff000000u, kColors[7]);
}

TEST_F(TextureLoadTest, KindsPickFormatsFlagsAndSizeLimits) {
  render.Options().maxTextureWidth = 2048;
  QEN_Texture* clamped = render.NewTexture(QEN_String("k1"), 4000, 100, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->width, 2048u);
  EXPECT_EQ(clamped->askedWidth, 4000);
  EXPECT_EQ(clamped->flags & 0xff, TEXTURE_FLAG_ALPHA | TEXTURE_FLAG_MANAGED);
  EXPECT_EQ(clamped->format, render.DeviceSetup().textureARGBFormat);
  QEN_Texture* kept = render.NewTexture(QEN_String("k1b"), 4000, 100, 1 | Render::kTextureOptionKeepSize, 0, nullptr, 0,
                                        0, 0, nullptr, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->width, 4000u);
  QEN_Texture* target = render.NewTexture(QEN_String("k4"), 4000, 100, 4, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 4000u);
  EXPECT_EQ(target->flags & 0xff, TEXTURE_FLAG_RENDERTARGET);
  EXPECT_EQ(target->device->Usage(), uint32_t{gfx::kUsageRenderTarget});

  QEN_Texture* depth = render.NewTexture(QEN_String("k12"), 16, 16, 12, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->format, render.DeviceSetup().depthStencilFormat);
  EXPECT_EQ(depth->flags, 0x440u);
  EXPECT_EQ(depth->device->Usage(), uint32_t{gfx::kUsageDepthStencil});
  for (uint32_t kind : {11u, 15u}) {
    QEN_Texture* r32 = render.NewTexture(QEN_String("r32"), 8, 8, kind, 0, nullptr, 0, 0, 0, nullptr, 0);
    ASSERT_NE(r32, nullptr);
    EXPECT_EQ(r32->format, uint32_t{gfx::kFmtR32F});
  }
  QEN_Texture* wrapped =
      render.NewTexture(QEN_String("wrap"), 8, 8, 0 | Render::kTextureOptionWrapU | Render::kTextureOptionClampV, 1,
                        nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->addressU, 1u);
  EXPECT_EQ(wrapped->addressV, 3u);
  EXPECT_TRUE(wrapped->flags & TEXTURE_FLAG_MIPMAPS);
  EXPECT_GT(wrapped->device->LevelCount(), 1u);

  kt::LogCapture log;
  EXPECT_EQ(render.NewTexture(QEN_String("none"), 0, 8, 1, 0, nullptr, 0, 0, 0, nullptr, 0), nullptr);
  EXPECT_EQ(render.NewTexture(QEN_String("none"), 8, 0, 1, 0, nullptr, 0, 0, 0, nullptr, 0), nullptr);
  EXPECT_TRUE(log.lines().empty());
  render.Options().textureQuality = 3;
  EXPECT_EQ(render.NewTexture(QEN_String("q3"), 8, 8, 0, 0, nullptr, 0, 0, 0, nullptr, 0), nullptr);
  EXPECT_TRUE(
      log.Contains("[Render::NewTexture]-> Error when created texture <q3> size:<8x8> format:<0> levels:<0> size:<0>"));
  render.Options().textureQuality = 2;
  QEN_Texture* low = render.NewTexture(QEN_String("q2"), 8, 8, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->format, render.DeviceSetup().textureARGBFormatLow);
}

TEST_F(TextureLoadTest, ReleasingClearsEveryStageAndATargetTextureIsOnlyUnbound) {
  QEN_Texture* t = render.NewTexture(QEN_String("bound"), 8, 8, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  render.SetTexture(0, t);
  render.SetTexture(3, t);
  render.ReleaseResource(t);
  gfx::Ref<gfx::Texture> bound;
  device().GetTexture(0, &bound);
  EXPECT_EQ(bound.get(), nullptr);
  device().GetTexture(3, &bound);
  EXPECT_EQ(bound.get(), nullptr);

  QEN_Texture* rt = render.NewTexture(QEN_String("rt"), 8, 8, 5, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(rt, nullptr);
  render.SetTexture(1, rt);
  render.UnbindAndRelease(rt);
  EXPECT_TRUE(ResourceSystem::IsResource(rt)) << "its target owns it";
  device().GetTexture(1, &bound);
  EXPECT_EQ(bound.get(), nullptr);
}

TEST_F(TextureLoadTest, AFailedConversionReleasesTheNewTexture) {
  // A 16-bit source has no converter: the texture made for it goes again.
  TextureIOImage image{};
  uint8_t pixels[8] = {};
  image.width = 2, image.height = 2, image.pitch = 4, image.dataSize = 8;
  image.pixels = pixels;
  image.sourceBits = 24;  // picks kind 2
  image.pixelFormat = 16;
  kt::LogCapture log;
  EXPECT_EQ(render.NewTextureFromImage(QEN_String("sixteen"), &image, 0), nullptr);
  EXPECT_TRUE(log.Contains("pp_16_32 not supported!"));
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 0u);
  EXPECT_EQ(render.ResourceList().TextureMemory(), 0u);
}

TEST_F(TextureLoadTest, RawImagesNeverReadPastTheirBuffer) {
  // An explicit-format image whose buffer is shorter than the texture it asks for.
  TextureIOImage image{};
  uint8_t pixels[16] = {1, 2, 3, 4};
  image.width = 4, image.height = 4, image.pitch = 16, image.dataSize = sizeof pixels;
  image.pixels = pixels;
  image.sourceBits = 16;
  image.pixelFormat = gfx::kFmtA8R8G8B8;  // 64 bytes asked, 16 there
  QEN_Texture* t = render.NewTextureFromImage(QEN_String("raw"), &image, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags & TEXTURE_FLAG_EXPLICIT, TEXTURE_FLAG_EXPLICIT);
  EXPECT_EQ(Texel(t, 0, 0), 0x04030201u);
  EXPECT_EQ(Texel(t, 0, 1), 0u);
}

TEST_F(TextureLoadTest, ReloadingPutsTheFileBackIntoTheSameObject) {
  Convert("a.png");
  QEN_Texture* t = Load("a.png");
  ASSERT_NE(t, nullptr);
  t->Lock(TEXTURE_LOCK_WRITE);
  t->SetPixel(0, 0, 0xff123456);
  t->Unlock();
  render.ReloadTextures();
  ExpectColors(t);
  EXPECT_EQ(ResourceSystem::Count(RENDER_RESOURCE_TEXTURE), 1u);
  EXPECT_STREQ(render.GetTexturePath().CStr(), folder.c_str());
}

TEST_F(TextureLoadTest, AResetRemakesPlainTexturesThroughTheFactory) {
  QEN_Texture* t = render.NewTexture(QEN_String("plain"), 8, 8, 1, 0, nullptr, 0, 0, 0, nullptr, 0);
  ASSERT_NE(t, nullptr);
  const uint64_t memory = render.ResourceList().TextureMemory();
  EXPECT_TRUE(render.RemakeTexture(t, 16, 8));
  EXPECT_EQ(t->width, 16u);
  EXPECT_EQ(t->format, render.DeviceSetup().textureARGBFormat);
  EXPECT_EQ(t->refCount, 1) << "a remade texture is not filed again";
  EXPECT_EQ(render.ResourceList().TextureMemory(), memory * 2);
}

TEST_F(TextureLoadTest, MaterialsStartWhiteAndAreFound) {
  const uint32_t before = render.CountResources(RENDER_RESOURCE_MATERIAL);
  QEN_Material* m = render.NewMaterial("mat");
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->colors.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(m->colors.emissive.r, 0.0f);
  EXPECT_FLOAT_EQ(m->colors.emissive.a, 1.0f);
  EXPECT_FLOAT_EQ(m->factor, 1.0f);
  EXPECT_EQ(render.FindMaterial("MAT"), m);
  EXPECT_EQ(m->refCount, 2);
  EXPECT_EQ(render.CountResources(RENDER_RESOURCE_MATERIAL), before + 1);
}

}  // namespace
