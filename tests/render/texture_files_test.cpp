// Pictures as the outside world writes them: one photo-like picture stored by
// ImageMagick in every form the readers meet, loaded by name through the
// texture factory and compared texel by texel with ImageMagick's own decoding
// of the same file; the forms the readers refuse are told in one log line
// naming the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render.h"
#include "tests/image/support/image_test_util.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

using namespace imgtest;

namespace {

const std::string kMagick = "/usr/bin/convert";

struct FileCase {
  const char* source;     // src.png, or alpha.png with alpha varying across it
  const char* name;       // the file made, loaded by this name
  const char* options;    // ImageMagick options between the source and the file
  const char* coder;      // ImageMagick's writer when the extension does not say it all ("BMP3:")
  const char* refusal;    // null: loads and equals the reference; else a part of the log line
  const char* reference;  // what ImageMagick decodes for the comparison: "" the file itself, a frame ("[0]"),
                          // or another file of the table
  bool flip;              // the reference upside down (kTgaTurned)
};

// ImageMagick 6 writes TGA rows top first while the descriptor says bottom
// first, and reads them back the same way; netpbm and the format's own rule
// put the first row at the bottom, as the engine does. So TGA pictures are
// compared with ImageMagick's decoding turned over.
constexpr bool kTgaTurned = true;

// Marks a 16-bit BMP as plain (BI_RGB) X1R5G5B5 data. ImageMagick writes its
// 5-5-5 pixels as bit fields without masks, which it then misreads; the
// same pixels marked plain are what it decodes correctly, and the reference.
void MarkPlain(const std::string& path) {
  Bytes b = ReadAll(path);
  ASSERT_GT(b.size(), 34u);
  b[30] = b[31] = b[32] = b[33] = 0;
  WriteAll(path, b);
}

class TextureFilesTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    render.SetTexturePath(QEN_String((dir.path() + "/").c_str()));
    render.Options().pow2Textures = false;
    // Odd sizes test the row padding of BMP and PCX; the plasma has the smooth
    // gradients and noise of a photo.
    ASSERT_EQ(Magick("-seed 35 -size 61x37 plasma:fractal -blur 0x1 -depth 8 " + dir.File("src.png")), 0);
    ASSERT_EQ(Magick(dir.File("src.png") + " \\( -size 37x61 gradient: -rotate 90 \\) -alpha off " +
                     "-compose CopyOpacity -composite -depth 8 " + dir.File("alpha.png")),
              0);
  }
  void TearDown() override { render.ReleaseAllResources(); }

  int Magick(const std::string& arguments) { return kt::RunCommand(kMagick + " " + arguments + " 2>/dev/null"); }

  // ImageMagick's decoding as red, green, blue, alpha bytes.
  Bytes Reference(const std::string& picture, bool flip) {
    const std::string out = dir.File("reference.rgba");
    EXPECT_EQ(Magick("'" + picture + "'" + (flip ? " -flip" : "") + " -depth 8 rgba:" + out), 0) << picture;
    return ReadAll(out);
  }

  // Texels of level 0 as ARGB words.
  std::vector<uint32_t> Texels(QEN_Texture* t) {
    std::vector<uint32_t> argb;
    EXPECT_EQ(device().ReadBack(t->device->Level(0), &argb), gfx::Result::Ok);
    return argb;
  }

  void ExpectSamePicture(QEN_Texture* t, const Bytes& reference, const std::string& name) {
    ASSERT_EQ(uint64_t{t->width} * t->height * 4, reference.size()) << name;
    const std::vector<uint32_t> texels = Texels(t);
    ASSERT_EQ(texels.size(), uint64_t{t->width} * t->height) << name;
    const bool alpha = (t->flags & TEXTURE_FLAG_ALPHA) != 0;
    int wrong = 0;
    for (size_t i = 0; i < texels.size() && wrong < 5; ++i) {
      const uint8_t* want = &reference[i * 4];
      const uint32_t argb = texels[i];
      const int got[4] = {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255),
                          static_cast<int>(argb & 255), static_cast<int>(argb >> 24)};
      const int channels = alpha ? 4 : 3;
      for (int c = 0; c < channels; ++c) {
        if (got[c] == want[c]) continue;
        ADD_FAILURE() << name << ": texel (" << i % t->width << ", " << i / t->width << ") channel " << c << " is "
                      << got[c] << ", ImageMagick says " << int{want[c]};
        ++wrong;
        break;
      }
    }
  }

  kt::TempDir dir;
};

TEST_F(TextureFilesTest, FilesMadeByImageMagickLoadAsItDecodesThemOrAreRefusedAloud) {
  const char* const kSource = "src.png";
  const char* const kAlpha = "alpha.png";
  const FileCase cases[] = {
      {kSource, "rgb.png", "", "", nullptr, "", false},
      {kSource, "palette.png", "-colors 50", "PNG8:", nullptr, "", false},
      {kAlpha, "alpha.png", "", "", nullptr, "", false},
      {kSource, "photo.jpg", "-quality 85", "", nullptr, "", false},
      {kSource, "grey.jpg", "-colorspace gray", "", nullptr, "", false},
      {kSource, "photo.jp2", "", "", nullptr, "", false},
      {kSource, "grey.jp2", "-colorspace gray", "", nullptr, "", false},
      {kSource, "photo.gif", "", "", nullptr, "", false},
      {kSource, "animated.gif", "\\( +clone -negate \\) \\( +clone -flop \\) -loop 0", "", nullptr, "[0]", false},
      {kSource, "true.bmp", "", "BMP3:", nullptr, "", false},
      {kSource, "palette.bmp", "-type palette -compress none", "BMP3:", nullptr, "", false},
      {kSource, "sixteen.bmp", "-colors 16", "BMP3:", nullptr, "", false},
      {kSource, "mono.bmp", "-monochrome", "BMP3:", nullptr, "", false},
      {kSource, "plain555.bmp", "-define bmp:subtype=RGB555", "BMP3:", nullptr, "", false},
      {kSource, "fields555.bmp", "-define bmp:subtype=RGB555", "BMP3:", nullptr, "plain555.bmp", false},
      {kSource, "true.tga", "", "", nullptr, "", kTgaTurned},
      {kAlpha, "alpha.tga", "", "", nullptr, "", kTgaTurned},
      {kSource, "palette.tga", "-type palette", "", nullptr, "", kTgaTurned},
      {kSource, "grey.tga", "-type grayscale", "", nullptr, "", kTgaTurned},
      {kSource, "true.pcx", "", "", nullptr, "", false},
      {kSource, "grey.pcx", "-colorspace gray", "", nullptr, "", false},
      {kAlpha, "alpha.pcx", "", "", nullptr, "", false},
      {kSource, "palette.pcx", "-type palette", "", nullptr, "", false},
      {kSource, "rle8.bmp", "-type palette", "BMP3:", nullptr, "", false},
      {kSource, "cmyk.jpg", "-colorspace cmyk", "", nullptr, "", false},
      // Refused forms: one log line names the file and the reason.
      {kSource, "v5.bmp", "", "BMP:", "info header of 124 bytes", "", false},
      {kSource, "rle.tga", "-compress RLE", "", "run-length encoded picture (image type 10)", "", false},
  };
  for (const FileCase& c : cases) {
    const std::string path = dir.File(c.name);
    ASSERT_EQ(Magick(dir.File(c.source) + " " + c.options + " " + c.coder + path), 0) << c.name;
    if (std::string(c.name) == "plain555.bmp") MarkPlain(path);
    kt::LogCapture log;
    QEN_Texture* t = render.LoadTexture(QEN_String(c.name), 0, false);
    if (c.refusal) {
      EXPECT_EQ(t, nullptr) << c.name;
      ASSERT_EQ(log.lines().size(), 1u) << c.name;
      const std::string& line = log.lines()[0];
      EXPECT_NE(line.find(path), std::string::npos) << line;
      EXPECT_NE(line.find(c.refusal), std::string::npos) << line;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.name;
    for (const std::string& line : log.lines()) ADD_FAILURE() << c.name << ": " << line;
    if (std::string(c.source) == kAlpha) {
      EXPECT_TRUE(t->flags & TEXTURE_FLAG_ALPHA) << c.name;
    }
    const bool other = c.reference[0] != '\0' && c.reference[0] != '[';
    ExpectSamePicture(t, Reference(other ? dir.File(c.reference) : path + c.reference, c.flip), c.name);
  }
}

}  // namespace
