// The machine screen: with no screen installed nothing is made or drawn;
// with one, the machine takes its area from it, Draw fills the border box
// before each device draws, and a frame buffer hands its rows to a picture.
#include "machines/framework/machine_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "machines/framework/zk_device.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace {

using fwtest::TestMachine;
using fwtest::TestVideo;

// Keeps pictures as plain pixel arrays and writes down every drawing call.
class RecordingScreen : public MachineScreen {
 public:
  struct Picture {
    std::string name;
    uint32_t width, height;
    MachinePictureKind kind;
    std::vector<uint32_t> pixels;
    bool open = false;
  };

  RecordingScreen() : previous_(&GetMachineScreen()) { SetMachineScreen(this); }
  ~RecordingScreen() override { SetMachineScreen(previous_); }

  const void* Current() override { return this; }
  bool GetArea(float* width, float* height) override {
    *width = 320.0f;
    *height = 200.0f;
    return true;
  }
  QEN_Texture* NewPicture(const char* name, uint32_t width, uint32_t height, MachinePictureKind kind) override {
    pictures.push_back(std::make_unique<Picture>(Picture{name, width, height, kind, {}}));
    pictures.back()->pixels.assign(size_t(width) * height, 0);
    return reinterpret_cast<QEN_Texture*>(pictures.back().get());
  }
  void DeletePicture(QEN_Texture* picture, const void* owner) override { calls.push_back("delete"); }
  uint32_t PictureWidth(const QEN_Texture* picture) override { return Of(picture)->width; }
  uint32_t PictureHeight(const QEN_Texture* picture) override { return Of(picture)->height; }
  bool BeginRows(QEN_Texture* picture) override {
    if (refuse_rows) return false;
    Of(picture)->open = true;
    return true;
  }
  void WriteRow(QEN_Texture* picture, int32_t row, const uint32_t* pixels, uint32_t count) override {
    Picture* p = Of(picture);
    EXPECT_TRUE(p->open) << "a row outside BeginRows and EndRows";
    rows.push_back(row);
    for (uint32_t i = 0; i < count && i < p->width; ++i) p->pixels[size_t(row) * p->width + i] = pixels[i];
  }
  void EndRows(QEN_Texture* picture) override { Of(picture)->open = false; }
  void RemakeLevels(QEN_Texture*) override {}
  void CopyRect(QEN_Texture*, int32_t, int32_t, int32_t, int32_t, QEN_Texture*) override {}
  void DrawPicture(QEN_Texture*, const MachinePictureQuad&) override { calls.push_back("picture"); }
  void DrawBox(float width, float height, uint32_t colour) override {
    char text[64];
    std::snprintf(text, sizeof text, "box %gx%g %08x", double(width), double(height), colour);
    calls.push_back(text);
  }

  static Picture* Of(const QEN_Texture* picture) {
    return reinterpret_cast<Picture*>(const_cast<QEN_Texture*>(picture));
  }

  std::vector<std::unique_ptr<Picture>> pictures;
  std::vector<std::string> calls;
  std::vector<int32_t> rows;
  bool refuse_rows = false;

 private:
  MachineScreen* previous_;
};

// A video device that tells the screen when it draws.
class DrawingVideo : public TestVideo {
 public:
  DrawingVideo(ZK_Machine* machine, const char* name, std::vector<std::string>* calls)
      : TestVideo(machine, name), calls_(calls) {}
  void DrawFrame() override { calls_->push_back(std::string("frame ") + GetName().CStr()); }

 private:
  std::vector<std::string>* calls_;
};

TEST(MachineScreen, HeadlessMakesNoPicturesAndLeavesTheAreaEmpty) {
  MachineScreen& screen = GetMachineScreen();
  EXPECT_EQ(screen.Current(), nullptr);
  EXPECT_EQ(screen.NewPicture("bg_tex", 16, 16, MachinePictureKind::kFrame), nullptr);
  float w = -1.0f, h = -1.0f;
  EXPECT_FALSE(screen.GetArea(&w, &h));
  EXPECT_EQ(w, -1.0f);
  TestMachine m;
  EXPECT_EQ(m.render_width_, 0.0f);
  EXPECT_EQ(m.render_height_, 0.0f);
}

TEST(MachineScreen, DrawFillsTheBorderBeforeTheDevicesDraw) {
  RecordingScreen screen;
  TestMachine m;
  EXPECT_EQ(m.render_width_, 320.0f) << "the area of the screen installed when the machine was made";
  EXPECT_EQ(m.render_height_, 200.0f);
  m.Pause();
  DrawingVideo first(&m, "first", &screen.calls), second(&m, "second", &screen.calls);
  first.border_color_ = 0xFFFF0000u;
  second.border_color_ = 0xFF0000FFu;
  m.SelectVideoDevice(1);
  const struct {
    bool show_all;
    std::vector<std::string> calls;
  } cases[] = {
      {false, {"box 320x200 ff0000ff", "frame second"}},
      {true, {"box 320x200 ffff0000", "frame first", "frame second"}},
  };
  for (const auto& c : cases) {
    screen.calls.clear();
    m.SetShowAllVideoDevices(c.show_all);
    m.Draw();
    EXPECT_EQ(screen.calls, c.calls) << "show all " << c.show_all;
  }
}

TEST(MachineScreen, FrameBufferHandsItsRowsToThePicture) {
  RecordingScreen screen;
  QEN_Texture* picture = screen.NewPicture("bg_tex", 4, 6, MachinePictureKind::kFrame);
  MachineFrameBuffer frame;
  ASSERT_TRUE(frame.Allocate(4, 3));
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t i = 0; i < 8; ++i) frame.pixels[r * 8 + i] = 0xFF000000u | (r << 8) | i;

  // Every second row to the picture's last, from pixel 2 of each buffer row.
  frame.CopyToTexture(picture, 0, -1, 2, 2);
  EXPECT_EQ(screen.rows, (std::vector<int32_t>{0, 2, 4}));
  EXPECT_EQ(RecordingScreen::Of(picture)->pixels[4 * 4 + 0], 0xFF000202u);
  EXPECT_EQ(RecordingScreen::Of(picture)->pixels[4 * 4 + 3], 0xFF000205u);
  EXPECT_FALSE(RecordingScreen::Of(picture)->open);

  // A picture that cannot take rows now gets none.
  screen.rows.clear();
  screen.refuse_rows = true;
  frame.CopyToTexture(picture, 0, -1, 1, 0);
  EXPECT_TRUE(screen.rows.empty());
}

}  // namespace
