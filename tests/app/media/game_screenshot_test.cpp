// Screenshots of the back buffer, read back by other programs: ImageMagick
// for every format, djpeg for JPEG and pngcheck for PNG. The picture has a
// reddish top half and a bluish bottom half, so a flipped or channel-swapped
// file shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/game.h"
#include "app/input/input.h"
#include "foundation/files/file_system.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "render/render.h"
#include "tests/support/test_support.h"

namespace {

bool PathExists(const std::string& path) {
  plat::FileStat stat;
  return plat::StatPath(path, &stat);
}

constexpr int kWidth = 64, kHeight = 48;
constexpr uint8_t kTop[3] = {200, 40, 10}, kBottom[3] = {10, 40, 200};

struct Picture {
  int width = 0, height = 0;
  std::string rgb;
  const uint8_t* At(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
  }
};

// A binary PPM as djpeg and ImageMagick (its own convert, not a wrapper on
// the path) write it.
bool ParsePpm(const std::string& data, Picture* out) {
  int width = 0, height = 0, max = 0, used = 0;
  if (sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used) != 3 || max != 255) return false;
  const size_t start = static_cast<size_t>(used) + 1;
  if (data.size() < start + static_cast<size_t>(width) * height * 3) return false;
  out->width = width;
  out->height = height;
  out->rgb = data.substr(start, static_cast<size_t>(width) * height * 3);
  return true;
}

class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-03-05 07:08:09", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    plat::ReloadTestClock();
    saved_ = plat::CurrentDir();
    plat::ChangeDir(dir_.path());
    game_.headless = true;
    game_.no_sound = true;
    game_.OwnConfig().width = kWidth;
    game_.OwnConfig().height = kHeight;
    ASSERT_TRUE(game_.InitSystem());
    started_ = true;
    PaintBackBuffer();
  }
  void TearDown() override {
    if (started_) game_.Shutdown();
    plat::ChangeDir(saved_);
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  void PaintBackBuffer() {
    gfx::Ref<gfx::Surface> back;
    ASSERT_EQ(game_.GetRender()->Device()->GetBackBuffer(&back), gfx::Result::Ok);
    ASSERT_EQ(back->Width(), static_cast<uint32_t>(kWidth));
    gfx::LockedRect locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), gfx::Result::Ok);
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* c = y < kHeight / 2 ? kTop : kBottom;
      auto* row =
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
      for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
    }
    back->UnlockRect();
  }
  // The file as ImageMagick reads it.
  // ImageMagick here reads a TGA's bottom-left origin as the top (which hid
  // swapped colours behind this test's mirrored halves): netpbm reads TGA.
  Picture ReadWithImageMagick(const std::string& file) {
    const std::string ppm = dir_.File("magick.ppm");
    const bool tga = file.size() > 4 && file.compare(file.size() - 4, 4, ".tga") == 0;
    const std::string command = tga ? "tgatoppm '" + dir_.File(file) + "' > '" + ppm + "' 2>/dev/null"
                                    : "/usr/bin/convert '" + dir_.File(file) + "' -depth 8 'ppm:" + ppm + "'";
    EXPECT_EQ(kt::RunCommand(command), 0) << file;
    Picture p;
    EXPECT_TRUE(ParsePpm(kt::ReadFileText(ppm), &p)) << file;
    return p;
  }
  static void ExpectHalves(const Picture& p, int tolerance, const std::string& what) {
    ASSERT_EQ(p.width, kWidth) << what;
    ASSERT_EQ(p.height, kHeight) << what;
    for (int y : {2, kHeight / 2 - 3, kHeight / 2 + 3, kHeight - 2})
      for (int x : {2, kWidth / 2, kWidth - 2}) {
        const uint8_t* want = y < kHeight / 2 ? kTop : kBottom;
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(p.At(x, y)[i], want[i], tolerance) << what << " at " << x << "," << y << " channel " << i;
      }
  }

  kt::TempDir dir_;
  std::string saved_;
  Game game_;
  bool started_ = false;
};

}  // namespace

TEST_F(ScreenshotTest, EachFormatReadsBackWithTheBackBuffersSizeAndPixels) {
  const struct {
    const char* name;
    int tolerance;
  } cases[] = {{"shot.tga", 0}, {"shot.png", 0}, {"shot.JPG", 12}};
  for (const auto& c : cases) {
    ASSERT_TRUE(game_.SaveScreenshot(QEN_String(c.name))) << c.name;
    ExpectHalves(ReadWithImageMagick(c.name), c.tolerance, c.name);
  }
  EXPECT_EQ(kt::RunCommand("pngcheck -q '" + dir_.File("shot.png") + "' >/dev/null"), 0);
  const std::string ppm = dir_.File("djpeg.ppm");
  ASSERT_EQ(kt::RunCommand("djpeg -pnm -outfile '" + ppm + "' '" + dir_.File("shot.JPG") + "'"), 0);
  Picture p;
  ASSERT_TRUE(ParsePpm(kt::ReadFileText(ppm), &p));
  ExpectHalves(p, 12, "djpeg");
}

// The PCX form is the engine's own (one plane, pixels interleaved in the
// buffer's order, uncompressed), which outside readers take for planar data:
// its header and rows are checked byte by byte.
TEST_F(ScreenshotTest, PcxHoldsTheRawRowsRedFirst) {
  ASSERT_TRUE(game_.SaveScreenshot(QEN_String("shot.pcx")));
  const std::string file = kt::ReadFileText(dir_.File("shot.pcx"));
  ASSERT_EQ(file.size(), 128u + kWidth * kHeight * 3);
  auto byte = [&](size_t at) { return static_cast<uint8_t>(file[at]); };
  auto word = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  EXPECT_EQ(byte(0), 10);
  EXPECT_EQ(byte(2), 0);   // not run-length encoded
  EXPECT_EQ(byte(3), 24);  // bits per pixel
  EXPECT_EQ(word(8), kWidth - 1);
  EXPECT_EQ(word(10), kHeight - 1);
  EXPECT_EQ(byte(65), 3);
  Picture p;
  p.width = kWidth;
  p.height = kHeight;
  p.rgb = file.substr(128);
  ExpectHalves(p, 0, "pcx");
}

TEST_F(ScreenshotTest, DefaultNameIsStampedWithTheUtcTimeInsideTheScreenshotsFolder) {
  kt::LogCapture log;
  // Without the folder nothing is saved and nothing is made.
  EXPECT_FALSE(game_.SaveScreenshot(QEN_String()));
  EXPECT_FALSE(PathExists(dir_.File("screenshots")));
  const std::string rule(82, '=');
  ASSERT_GE(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], rule);
  EXPECT_EQ(log.lines()[1].rfind("SAVE SCREENSHOT - Filename:screenshots/screenshot_05032024_070809.jpg - "
                                 "Memory_Available:",
                                 0),
            0u)
      << log.lines()[1];
  EXPECT_EQ(log.lines()[2], rule);

  ASSERT_EQ(kt::RunCommand("mkdir '" + dir_.File("screenshots") + "'"), 0);
  ASSERT_TRUE(game_.SaveScreenshot(QEN_String()));
  ExpectHalves(ReadWithImageMagick("screenshots/screenshot_05032024_070809.jpg"), 12, "default");
}

TEST_F(ScreenshotTest, UnknownExtensionIsLoggedAndLeavesNoFile) {
  kt::LogCapture log;
  for (const char* name : {"shot.bmp", "shot", "dir.png/shot"}) {
    EXPECT_FALSE(game_.SaveScreenshot(QEN_String(name))) << name;
    EXPECT_FALSE(PathExists(dir_.File(name))) << name;
  }
  EXPECT_TRUE(log.Contains("SaveScreenshot :: File ext unknown .bmp"));
}

TEST_F(ScreenshotTest, F5SavesOnlyWithScreenshotsOn) {
  ASSERT_EQ(kt::RunCommand("mkdir '" + dir_.File("screenshots") + "'"), 0);
  kt::LogCapture log;
  auto saves = [&] {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.rfind("SAVE SCREENSHOT - ", 0) == 0;
    return n;
  };
  game_.Config().screenshots = 0;
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = SDLK_F5;
  down.key.keysym.scancode = SDL_SCANCODE_F5;
  SDL_PushEvent(&down);
  for (int i = 0; i < 64 && !game_.PumpMessage(); ++i) {
  }
  game_.Frame(FRAME_ALL);
  game_.Frame(FRAME_ALL);
  ASSERT_TRUE(game_.GetInput()->keys[0x3F]);
  EXPECT_EQ(saves(), 0);
  game_.Config().screenshots = 1;
  game_.Frame(FRAME_ALL);
  EXPECT_EQ(saves(), 1);
}
