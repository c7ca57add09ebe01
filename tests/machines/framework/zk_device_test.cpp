// Devices and video output: the property protocol of sound and video
// devices, the video list with its current device, the viewport fit, and the
// joystick and mouse port devices.
#include "machines/framework/zk_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machines/framework/machine_host.h"
#include "machines/framework/zk_port_device.h"
#include "script/runtime/qen_script_value.h"
#include "tests/machines/framework/framework_test_machine.h"

namespace {

using fwtest::TestMachine;
using fwtest::TestVideo;

// ---- Properties ----

class Voices : public ZK_AudioDevice_Interface {
 public:
  explicit Voices(ZK_Machine* machine) : ZK_AudioDevice_Interface(machine, "PSG") {}
  uint8_t NumChannels() override { return 3; }
  void SetChannelVolume(uint32_t channel, uint8_t volume) override { calls.push_back({0, channel, volume}); }
  void SetChannelPan(uint32_t channel, uint8_t pan) override { calls.push_back({1, channel, pan}); }
  void SetChannelMute(uint32_t channel, bool mute) override { calls.push_back({2, channel, mute ? 1u : 0u}); }
  uint8_t GetChannelVolume(uint32_t channel) override { return uint8_t(10 + channel); }
  uint8_t GetChannelPan(uint32_t channel) override { return uint8_t(20 + channel); }
  bool GetChannelMute(uint32_t channel) override { return channel == 1; }
  void Render(uint32_t) override {}
  std::vector<std::vector<uint32_t>> calls;
};

struct Value {
  Value() : value(NewScriptValueFor(nullptr)) {}
  ~Value() { ReleaseScriptValue(value); }
  QEN_ScriptValue* value;
};

TEST(DeviceProperties, NamesToIds) {
  TestMachine m;
  Voices voices(&m);
  TestVideo video(&m, "VDP");
  ZK_Device_Interface plain(&m, "plain");
  const struct {
    ZK_Device_Interface* device;
    const char* name;
    int32_t id;
  } cases[] = {
      {&voices, "channelvol2", 103},
      {&voices, "channelvol", 101},
      {&voices, "ChannelVol", -1},
      {&voices, "channelpan7", 364},
      {&voices, "channelmute0", 613},
      {&voices, "channelmute255", 868},
      {&voices, "channelvol256", -1},
      {&voices, "NumChannels", 100},
      {&voices, "NAME", 0},
      {&voices, "visible", -1},
      {&video, "Visible", 869},
      {&video, "hz", 870},
      {&video, "ADJUST", 871},
      {&video, "framerate_mode", 872},
      {&video, "Category", 1},
      {&video, "channelvol2", -1},
      {&plain, "name", 0},
      {&plain, "hz", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.device->GetPropertyId(c.name), c.id) << c.name;
}

TEST(DeviceProperties, SetAndGetByRange) {
  TestMachine m;
  Voices voices(&m);
  Value in, out;
  in.value->SetInt(0x1C8);  // the low byte reaches the chip
  voices.SetProperty(103, in.value);
  voices.SetProperty(357 + 1, in.value);
  voices.SetProperty(613 + 2, in.value);
  voices.SetProperty(869, in.value);
  EXPECT_EQ(voices.calls, (std::vector<std::vector<uint32_t>>{{0, 2, 0xC8}, {1, 1, 0xC8}, {2, 2, 1}}));

  const struct {
    int32_t id;
    int32_t expected;
  } gets[] = {{103, 12}, {358, 21}, {614, 1}, {615, 0}, {100, 3}, {1, ZK_DEVICE_CATEGORY_AUDIO}};
  for (const auto& g : gets) {
    voices.GetProperty(g.id, out.value);
    EXPECT_EQ(out.value->GetInt(), g.expected) << g.id;
  }
  voices.GetProperty(0, out.value);
  QEN_String name;
  EXPECT_STREQ(out.value->GetString(name).CStr(), "PSG");

  TestVideo video(&m, "VDP");
  in.value->SetInt(60);
  video.SetProperty(870, in.value);
  EXPECT_EQ(video.hz_, 60);
  in.value->SetBool(1);
  video.SetProperty(869, in.value);
  video.GetProperty(869, out.value);
  EXPECT_TRUE(out.value->GetBool());
  video.GetProperty(1, out.value);
  EXPECT_EQ(out.value->GetInt(), int32_t(ZK_DEVICE_CATEGORY_VIDEO));
}

// ---- The video list ----

TEST(VideoList, NewDevicesTakeTheCurrentAdjust) {
  TestMachine m;
  TestVideo first(&m, "first");
  EXPECT_EQ(first.adjust_, 3);
  EXPECT_EQ(first.align_, 4);
  EXPECT_EQ(first.hz_, 50);
  EXPECT_EQ(m.GetCurrentVideoDevice(), nullptr) << "adding makes nothing current";
  m.SelectVideoDevice(0);
  first.adjust_ = 1;
  TestVideo second(&m, "second");
  EXPECT_EQ(second.adjust_, 1);
}

TEST(VideoList, RemovingTheCurrentMakesTheLastCurrentButNotVisible) {
  TestMachine m;
  auto a = std::make_unique<TestVideo>(&m, "a");
  TestVideo b(&m, "b"), c(&m, "c");
  m.SelectVideoDevice(0);
  EXPECT_TRUE(a->visible_);
  a.reset();
  EXPECT_EQ(m.GetCurrentVideoDevice(), &c);
  EXPECT_EQ(m.GetCurrentVideoIndex(), 1);
  EXPECT_FALSE(c.visible_);

  m.SelectVideoDevice(0);
  EXPECT_TRUE(b.visible_);
  m.SelectVideoDevice(5);
  EXPECT_EQ(m.GetCurrentVideoDevice(), &b) << "out of range changes nothing";
  {
    TestVideo d(&m, "d");  // after the current one: the current stays
  }
  EXPECT_EQ(m.GetCurrentVideoDevice(), &b);

  m.SetShowAllVideoDevices(true);
  EXPECT_TRUE(c.visible_);
  m.SetShowAllVideoDevices(false);
  EXPECT_FALSE(c.visible_);
  EXPECT_TRUE(b.visible_);
}

TEST(VideoList, FitViewport) {
  const struct {
    float area_w, area_h;
    uint32_t source_w, source_h;
    int32_t mode, align;
    float scale, offset;
    int32_t x, y;
    uint32_t w, h;
  } cases[] = {
      {1920, 1080, 272, 240, 3, 4, 1.0f, 0, 416, 60, 1088, 960},  // integer fit, centred
      {1920, 1080, 272, 240, 1, 0, 0.5f, 0, 0, 0, 544, 480},      // mode 1 ignores the scales
      {1920, 1080, 256, 192, 2, 8, 1.0f, 0, 1152, 504, 768, 576},
      {1920, 1080, 256, 192, 0, 4, 1.0f, 0, 832, 444, 256, 192},
      {1920, 1080, 256, 192, 4, 4, 0.5f, 0, 480, 270, 960, 540},  // stretched, scaled
      {600, 1000, 256, 192, 3, 4, 1.0f, 0, 0, 116, 600, 768},     // an area higher than wide
      {1920, 1080, 256, 192, 0, 0, 1.0f, 10, 10, 10, 256, 192},   // offset
      {1920, 1080, 256, 192, 0, 9, 1.0f, 10, 0, 0, 256, 192},     // no such alignment: no place
      {1920, 1080, 0, 192, 3, 4, 1.0f, 0, 0, 0, 0, 0},            // nothing to fit
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.render_width_ = c.area_w;
    m.render_height_ = c.area_h;
    m.render_scale_x_ = m.render_scale_y_ = c.scale;
    m.render_x_ = m.render_y_ = c.offset;
    ZK_Viewport v = m.FitViewport(c.source_w, c.source_h, c.mode, c.align);
    EXPECT_EQ(v.x, c.x) << c.mode << "/" << c.align;
    EXPECT_EQ(v.y, c.y) << c.mode << "/" << c.align;
    EXPECT_EQ(v.width, c.w) << c.mode << "/" << c.align;
    EXPECT_EQ(v.height, c.h) << c.mode << "/" << c.align;
  }
}

// ---- Port devices ----

class InputHost : public HeadlessMachineHost {
 public:
  bool IsJoyUp(int pad, bool) override { return pads[pad & 1] & 1; }
  bool IsJoyDown(int pad, bool) override { return pads[pad & 1] & 2; }
  bool IsJoyLeft(int pad, bool) override { return pads[pad & 1] & 4; }
  bool IsJoyRight(int pad, bool) override { return pads[pad & 1] & 8; }
  bool IsJoyButton(int pad, int button) override { return pads[pad & 1] & (0x10 << button); }
  void GetMouseMove(int32_t* x, int32_t* y, bool* l, bool* r) override { *x = dx, *y = dy, *l = left, *r = right; }
  int pads[2] = {};
  int32_t dx = 0, dy = 0;
  bool left = false, right = false;
};

class PortDevices : public ::testing::Test {
 protected:
  void SetUp() override { SetMachineHost(&host); }
  void TearDown() override { SetMachineHost(nullptr); }
  InputHost host;
  TestMachine m;
};

TEST_F(PortDevices, BothJoysticksFollowGamepadZero) {
  ZK_PortDevice* one = m.PlugPortDevice(0, "joystick");
  ZK_PortDevice* two = m.PlugPortDevice(1, "joystick");
  const struct {
    int pad0, pad1;
    uint8_t lines;
  } cases[] = {{0, 0, 0x3F}, {1, 0, 0x3E}, {8 | 0x10, 0, 0x27}, {0x20, 0, 0x1F}, {2 | 4, 0, 0x39}, {0, 0x3F, 0x3F}};
  for (const auto& c : cases) {
    host.pads[0] = c.pad0;
    host.pads[1] = c.pad1;
    EXPECT_EQ(one->Read(), c.lines) << c.pad0 << "/" << c.pad1;
    EXPECT_EQ(two->Read(), c.lines) << c.pad0 << "/" << c.pad1;
  }
}

TEST_F(PortDevices, MouseReadsOutFourNibblesPerSample) {
  ZK_PortDevice* mouse = m.PlugPortDevice(1, "mouse");
  host.dx = -400;  // x offset 100: 6, 4
  host.dy = 80;    // y offset -20: E, C
  host.left = true;
  EXPECT_EQ(mouse->Read(), 0x20) << "no sample yet; left held clears bit 4";
  m.cpu().AddTime(200000);
  EXPECT_EQ(mouse->Read(), 0x26);
  mouse->Write(0x10);
  EXPECT_EQ(mouse->Read(), 0x24);
  mouse->Write(0x10);
  EXPECT_EQ(mouse->Read(), 0x24) << "no edge, no step";
  mouse->Write(0x00);
  EXPECT_EQ(mouse->Read(), 0x2E);
  mouse->Write(0x13);
  host.left = false;
  host.right = true;
  EXPECT_EQ(mouse->Read(), 0x1C);

  // After a pause the read-out starts again, from the same sample.
  m.cpu().AddTime(10000);
  host.dx = -8;
  mouse->Write(0x00);
  EXPECT_EQ(mouse->Read() & 0x0F, 0x6) << "right after an edge nothing is resampled";

  host.dx = 1000;  // clamped to -127: 8, 1
  m.cpu().AddTime(200000);
  EXPECT_EQ(mouse->Read() & 0x0F, 0x8);
  mouse->Write(0x10);
  mouse->Write(0x00);
  EXPECT_EQ(mouse->Read() & 0x0F, 0xE) << "high y";
  mouse->Reset();
  EXPECT_EQ(mouse->Read() & 0x0F, 0x8) << "the phase starts again at high x";
}

}  // namespace
