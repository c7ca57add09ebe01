// The game's system services: the display mode nearest to an asked one, the
// engine's message box (layout, answers, pause and resume), the USB events'
// pending table and pump, the single-instance test and the product id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/core/display_modes.h"
#include "app/core/game.h"
#include "app/services/game_system_host.h"
#include "app/services/game_system_services.h"
#include "app/loop/game_message_box.h"
#include "app/loop/message_box_dialog.h"
#include "app/services/game_usb.h"
#include "foundation/core/handle_table.h"
#include "platform/identity.h"
#include "platform/process.h"
#include "platform/window_messages.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "tests/support/test_support.h"

namespace {

// ---- Display modes

bool FromTable(const std::vector<DisplayModeRecord>& modes, int32_t i, DisplayModeRecord* out) {
  if (i < 0 || static_cast<size_t>(i) >= modes.size()) return false;
  *out = modes[static_cast<size_t>(i)];
  return true;
}

TEST(ClosestDisplayMode, SmallestSumOfDifferencesFirstOnATie) {
  struct Case {
    std::vector<DisplayModeRecord> modes;  // bits, width, height, frequency
    int32_t width, height, bits, hz;
    bool found;
    int32_t want_width, want_height, want_hz;
  } cases[] = {
      // 280 against 392.
      {{{32, 640, 480, 60}, {32, 1024, 768, 60}}, 800, 600, 32, 60, true, 640, 480, 60},
      {{{32, 1024, 768, 60}, {32, 640, 480, 60}}, 800, 600, 32, 60, true, 640, 480, 60},
      // Equal distances: the earlier mode stays.
      {{{32, 800, 600, 50}, {32, 800, 600, 70}}, 800, 600, 32, 60, true, 800, 600, 50},
      // Bits and frequency count as much as the size.
      {{{16, 800, 600, 60}, {32, 800, 601, 70}}, 800, 600, 32, 60, true, 800, 601, 70},
      {{}, 800, 600, 32, 60, false, 0, 0, 0},
      // A request far off every mode still gets the nearest one.
      {{{32, 640, 480, 60}}, INT32_MIN, INT32_MIN, 32, 60, true, 640, 480, 60},
  };
  for (const Case& c : cases) {
    DisplayModeRecord out;
    const bool found = ClosestDisplayMode([&](int32_t i, DisplayModeRecord* m) { return FromTable(c.modes, i, m); },
                                          c.width, c.height, c.bits, c.hz, &out);
    EXPECT_EQ(found, c.found);
    if (!found) continue;
    EXPECT_EQ(out.width, c.want_width);
    EXPECT_EQ(out.height, c.want_height);
    EXPECT_EQ(out.frequency, c.want_hz);
  }
}

// ---- Message box layout

TEST(MessageBoxDialog, ButtonsOfEachKindTopToBottom) {
  struct Case {
    int32_t kind;
    std::vector<QEN_String> user;
    std::vector<std::string> texts;
    std::vector<int32_t> ids;
  } cases[] = {
      {MB_OK, {}, {"Ok"}, {1}},
      {MB_OKCANCEL, {}, {"Ok", "Cancel"}, {1, 2}},
      {MB_ABORTRETRYIGNORE, {}, {"Abort", "Retry", "Ignore"}, {3, 4, 5}},
      {MB_YESNOCANCEL, {}, {"Yes", "No", "Cancel"}, {6, 7, 2}},
      {MB_YESNO, {QEN_String("ignored")}, {"Yes", "No"}, {6, 7}},
      {MB_RETRYCANCEL, {}, {"Retry", "Cancel"}, {4, 2}},
      {MB_CANCELTRYCONTINUE, {}, {"Cancel", "Try Again", "Continue"}, {2, 8, 9}},
      {MB_USER, {QEN_String("One"), QEN_String("Two"), QEN_String("Three")}, {"One", "Two", "Three"}, {10, 11, 12}},
      // Any other kind is a user box; without texts it has no buttons.
      {42, {QEN_String("Save"), QEN_String("Quit")}, {"Save", "Quit"}, {10, 11}},
      {-1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    MessageBoxDialog box(QEN_String("t"), QEN_String("x"), c.kind, c.user, 1024, 768);
    ASSERT_EQ(box.Buttons().size(), c.ids.size()) << c.kind;
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const MessageBoxDialog::Button& b = box.Buttons()[i];
      EXPECT_EQ(std::string(b.text.CStr()), c.texts[i]) << c.kind;
      EXPECT_EQ(b.id, c.ids[i]) << c.kind;
      EXPECT_EQ(b.y, 150 + 24 * static_cast<int32_t>(i)) << c.kind;
      EXPECT_EQ(b.x, (box.OuterWidth() - 200) / 2) << c.kind;
    }
  }
}

TEST(MessageBoxDialog, CentredAndHitTestedOnScreen) {
  MessageBoxDialog box(QEN_String("t"), QEN_String("x"), MB_USER,
                       {QEN_String("One"), QEN_String("Two"), QEN_String("Three")}, 1024, 768);
  EXPECT_EQ(box.Left(), (1024 - box.OuterWidth()) / 2);
  EXPECT_EQ(box.Top(), (768 - box.OuterHeight()) / 2);
  // A screen smaller than the box keeps its caption on the screen.
  MessageBoxDialog small(QEN_String("t"), QEN_String("x"), MB_OK, {}, 200, 120);
  EXPECT_EQ(small.Left(), 0);
  EXPECT_EQ(small.Top(), 0);
  const int32_t x = box.ClientLeft() + box.Buttons()[0].x;
  const int32_t top = box.ClientTop();
  struct Probe {
    int32_t x, y, id;
  } probes[] = {
      {x, top + 150, 10},      {x + 199, top + 173, 10}, {x + 100, top + 174, 11}, {x + 100, top + 221, 12},
      {x + 100, top + 222, 0}, {x - 1, top + 160, 0},    {x + 200, top + 160, 0},  {x + 100, top + 149, 0},
  };
  for (const Probe& p : probes) EXPECT_EQ(box.ButtonAt(p.x, p.y), p.id) << p.x << "," << p.y;
  int32_t cx, cy, size;
  box.CloseBox(&cx, &cy, &size);
  EXPECT_TRUE(box.OnCloseBox(cx + size / 2, cy + size / 2));
  EXPECT_LT(cx + size, box.Left() + box.OuterWidth());
  EXPECT_LT(cy + size, box.ClientTop());
  EXPECT_FALSE(box.OnCloseBox(x + 100, top + 160));
}

// ---- Message box on a game

class BoxGame : public Game {
 public:
  void FireSystemEvent(int32_t id, const QEN_String& text) override {
    fired.push_back(std::to_string(id) + " " + text.CStr());
  }
  void PauseSound() override { ++sound_paused; }
  void ResumeSound() override { ++sound_resumed; }
  void ApplyCursor() override {}
  // Clicks the open box's point x, y (no renderer: window and box pixels agree).
  void Click(int32_t x, int32_t y) { WindowProc(WM_LBUTTONUP, 0, SizeParam(x, y)); }
  std::vector<std::string> fired;
  int sound_paused = 0, sound_resumed = 0;
};

TEST(GameMessageBox, WithoutAContextItPausesReportsNothingAndBlocksNothing) {
  BoxGame game;
  game.Config().cursor_visible = 0;
  game.mouse_over_frame = false;
  const QEN_String none;
  ASSERT_EQ(game.MessageBoxes().Open(QEN_String("A"), QEN_String("first"), MB_YESNO, nullptr, none, {}), 1);
  EXPECT_EQ(game.pause_flags & 0x0FFFFFFFu, 0x0FFFFFFFu);
  EXPECT_EQ(game.sound_paused, 1);
  EXPECT_EQ(game.Config().cursor_visible, 1);
  EXPECT_TRUE(game.mouse_over_frame);
  // The main window's keys and clicks go to the box.
  EXPECT_EQ(game.WindowProc(WM_KEYDOWN, 0x41, 0), 0);
  ASSERT_EQ(game.MessageBoxes().Open(QEN_String("B"), QEN_String("second"), MB_OK, nullptr, none, {}), 1);
  ASSERT_EQ(game.MessageBoxes().Boxes().size(), 2u);

  // "Ok" of the top box: no event, the box goes, the game resumes.
  const MessageBoxDialog* top = game.MessageBoxes().Boxes().back();
  game.Click(top->ClientLeft() + top->Buttons()[0].x + 5, top->ClientTop() + 155);
  EXPECT_TRUE(game.fired.empty());
  ASSERT_EQ(game.MessageBoxes().Boxes().size(), 1u);
  EXPECT_EQ(game.pause_flags & 0x0FFFFFFFu, 0u);

  // A click beside the buttons does nothing; "No" closes the first box.
  const MessageBoxDialog* first = game.MessageBoxes().Boxes().back();
  game.Click(first->ClientLeft() + 2, first->ClientTop() + 2);
  ASSERT_EQ(game.MessageBoxes().Boxes().size(), 1u);
  game.Click(first->ClientLeft() + first->Buttons()[1].x + 5, first->ClientTop() + 180);
  EXPECT_TRUE(game.fired.empty());
  EXPECT_TRUE(game.MessageBoxes().Boxes().empty());
  EXPECT_EQ(game.Config().cursor_visible, 0);
  EXPECT_FALSE(game.mouse_over_frame);
  EXPECT_EQ(game.WindowProc(WM_KEYDOWN, 0x41, 0), 1) << "the window takes its keys again";
}

TEST(GameMessageBox, FrameCloseAnswersCancelAndALockedPauseStays) {
  BoxGame game;
  const QEN_String none;
  game.pause_flags = PAUSE_LOCKED;
  ASSERT_EQ(game.MessageBoxes().Open(QEN_String("A"), QEN_String("text"), MB_OKCANCEL, nullptr, none, {}), 1);
  const MessageBoxDialog* box = game.MessageBoxes().Boxes().back();
  int32_t cx, cy, size;
  box->CloseBox(&cx, &cy, &size);
  game.Click(cx + 2, cy + 2);
  ASSERT_EQ(game.fired.size(), 1u);
  EXPECT_EQ(game.fired[0], "6 @I2");
  EXPECT_TRUE(game.MessageBoxes().Boxes().empty());
  // Bit 31 set: the close leaves the pause alone.
  EXPECT_EQ(game.pause_flags & 0x0FFFFFFFu, 0x0FFFFFFFu);
  EXPECT_EQ(game.sound_resumed, 0);
}

// ---- USB events

struct UsbCapture {
  std::vector<std::vector<std::string>> events;
};

void CaptureUsb(QEN_ScriptList* arguments, void* user) {
  std::vector<std::string> fields;
  for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i) {
    QEN_String text;
    arguments->GetValue(i)->GetString(text);
    fields.push_back(text.CStr());
  }
  static_cast<UsbCapture*>(user)->events.push_back(fields);
}

plat::UsbDeviceReport Report(int event, const void* device, int vendor, const char* maker, const char* product) {
  plat::UsbDeviceReport r;
  r.event = event;
  r.device = device;
  r.vendor = vendor;
  r.product = 0x5678;
  r.device_class = 3;
  r.subclass = 1;
  r.manufacturer = maker;
  r.product_name = product;
  r.serial = "SERIAL";
  return r;
}

class GameUsb : public testing::Test {
 protected:
  void SetUp() override {
    game_.Events().Init(kSystemEventCount);
    kt::LogCapture log;
    game_.Usb().Register();
    if (!game_.Usb().Watching()) {
      EXPECT_TRUE(log.Contains("REGISTER_USB_EVENTS No Hot plug") ||
                  log.Contains("REGISTER_USB_EVENTS ERROR - can't init"));
      GTEST_SKIP() << "libusb cannot watch here";
    }
    EXPECT_TRUE(log.Contains("REGISTER_USB_EVENTS OK!"));
    game_.Usb().Register();
    EXPECT_EQ(log.lines().size(), 1u) << "a second subscriber starts nothing";
    game_.Usb().Pump();  // devices present at the start
    game_.Events().AddNativeEvent(23, CaptureUsb, &capture_);
  }
  void TearDown() override { game_.Usb().Unregister(); }
  Game game_;
  UsbCapture capture_;
  int device_a_ = 0, device_b_ = 0;
};

TEST_F(GameUsb, PendingRecordsFireInArrivalOrderWithStableHandles) {
  ASSERT_TRUE(game_.Usb().Feed(Report(plat::kUsbArrived, &device_a_, 0x1234, "Acme", "Pad")));
  // Outside text with the field separator: it stays one field.
  ASSERT_TRUE(game_.Usb().Feed(Report(plat::kUsbArrived, &device_b_, 0x4321, "Evil|@I99", "Stick")));
  ASSERT_TRUE(game_.Usb().Feed(Report(plat::kUsbLeft, &device_a_, 0x1234, "", "")));
  game_.Usb().Pump();
  ASSERT_EQ(capture_.events.size(), 3u);
  const auto& a = capture_.events[0];
  const auto& b = capture_.events[1];
  const auto& gone = capture_.events[2];
  ASSERT_EQ(a.size(), 7u);
  ASSERT_EQ(b.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.end()),
            (std::vector<std::string>{"1", std::to_string(0x1234), std::to_string(0x5678), "3", "1", "Acme,Pad"}));
  EXPECT_EQ(b[6], "Evil|@I99,Stick");
  EXPECT_EQ(gone[1], "0");
  // The device is an engine handle, the same from arrival to departure.
  EXPECT_NE(a[0], "0");
  EXPECT_EQ(gone[0], a[0]);
  EXPECT_NE(b[0], a[0]);
  EXPECT_EQ(HandleLookup(static_cast<EngineHandle>(std::stoul(a[0])), 0), nullptr) << "departed handle still live";
  EXPECT_NE(HandleLookup(static_cast<EngineHandle>(std::stoul(b[0])), 0), nullptr);

  capture_.events.clear();
  game_.Usb().Pump();
  EXPECT_TRUE(capture_.events.empty()) << "the pump empties the table";
}

TEST_F(GameUsb, TheTableHoldsSixteenAndDropsTheRest) {
  kt::LogCapture log;
  std::vector<int> devices(UsbEventTable::kCapacity + 2);
  for (size_t i = 0; i < devices.size(); ++i)
    EXPECT_EQ(game_.Usb().Feed(Report(plat::kUsbArrived, &devices[i], static_cast<int>(i), "", "")),
              i < UsbEventTable::kCapacity);
  game_.Usb().Pump();
  ASSERT_EQ(capture_.events.size(), UsbEventTable::kCapacity);
  for (size_t i = 0; i < capture_.events.size(); ++i) EXPECT_EQ(capture_.events[i][2], std::to_string(i));
  EXPECT_TRUE(log.Contains("USB :: 2 device events dropped, the table was full"));
}

// ---- Single instance and product id

TEST(GameIdentity, IsAlreadyRunningNeedsTwoProcessesOfTheName) {
  kt::TempDir dir;
  const std::string name = "KolvenSolo" + std::to_string(getpid());
  const std::string program = dir.File(name);
  ASSERT_EQ(kt::RunCommand("cp /bin/sleep '" + program + "'"), 0);
  plat::SpawnResult first = plat::SpawnProgram(program, {"60"}, false);
  ASSERT_TRUE(first.started);
  EXPECT_FALSE(Game::IsAlreadyRunning(QEN_String(name.c_str())));
  plat::SpawnResult second = plat::SpawnProgram(program, {"60"}, false);
  ASSERT_TRUE(second.started);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(Game::IsAlreadyRunning(QEN_String(upper.c_str())));
  EXPECT_FALSE(Game::IsAlreadyRunning(QEN_String()));
  kill(first.pid, SIGKILL);
  kill(second.pid, SIGKILL);
}

TEST(GameIdentity, ProductIdIsAnApplicationHashNotTheMachineId) {
  const std::string machine = plat::MachineId();
  if (machine.empty()) GTEST_SKIP() << "no machine id here";
  Game game;
  game.Config().title = QEN_String("First Game");
  const std::string first = game.GetProductId().CStr();
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find(machine), std::string::npos);
  EXPECT_EQ(std::string(game.GetProductId().CStr()), first) << "stable for one game";
  game.Config().title = QEN_String("Second Game");
  EXPECT_NE(std::string(game.GetProductId().CStr()), first) << "another game gets another id";
}

}  // namespace

namespace {

// ---- Program start through the game

TEST(GameExec, RefusesTooManyArgumentsAndLogsFailedStarts) {
  Game game;
  kt::LogCapture log;
  std::vector<QEN_String> args(plat::kMaxSpawnArguments, QEN_String("a"));
  EXPECT_TRUE(game.SystemServices().Exec(1, QEN_String("/bin/true"), args.data(), static_cast<int32_t>(args.size())));
  args.push_back(QEN_String("b"));
  EXPECT_FALSE(game.SystemServices().Exec(1, QEN_String("/bin/true"), args.data(), static_cast<int32_t>(args.size())));
  EXPECT_TRUE(log.Contains("WARNING:Argument list exceeds 1024 bytes"));
  EXPECT_FALSE(game.SystemServices().Exec(0, QEN_String("/no/such/program"), nullptr, 0));
  EXPECT_TRUE(log.Contains("WARNING:File or path is not found"));
  // Quotes around the program are the caller's, not the name's.
  EXPECT_TRUE(game.SystemServices().Exec(1, QEN_String("\"/bin/true\""), nullptr, 0));
  EXPECT_FALSE(game.SystemServices().Exec(1, QEN_String(), nullptr, 0));
}

// The mail address goes to the desktop's opener as one argument, every part
// URL-encoded: a recipient cannot add fields (a second "to", a "cc") to it.
TEST(GameSendEmail, EveryPartOfTheAddressIsEncoded) {
  kt::TempDir dir;
  // A stand-in opener that writes its arguments, one per line, then renames the file.
  kt::WriteFileText(dir.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
  ASSERT_EQ(chmod(dir.File("xdg-open").c_str(), 0755), 0);
  kt::EnvSetting path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
  Game game;
  ASSERT_TRUE(game.SystemServices().SendEmail(QEN_String("ann@x.org?cc=eve@y.org&body=spam"), QEN_String("Hi & bye"),
                             QEN_String("a=b?")));
  const std::string args = dir.File("xdg-open.args");
  for (int i = 0; i < 1000 && access(args.c_str(), F_OK) != 0; ++i) usleep(10000);
  ASSERT_EQ(access(args.c_str(), F_OK), 0) << "the opener was not started";
  EXPECT_EQ(kt::ReadFileText(args),
            "1\nmailto:ann%40x.org%3Fcc%3Deve%40y.org%26body%3Dspam?to=ann%40x.org%3Fcc%3Deve%40y.org%26body%3Dspam"
            "&subject=Hi%20%26%20bye&body=a%3Db%3F\n");
}

// Only web addresses reach the desktop's opener; the result is always false.
TEST(GameOpenUrl, RefusesAddressesThatAreNotWebAddresses) {
  Game game;
  kt::LogCapture log;
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "--help", "javascript:alert(1)"}) {
    log.Clear();
    EXPECT_FALSE(game.SystemServices().OpenUrl(QEN_String(address)));
    EXPECT_TRUE(log.Contains("OpenUrl :: not a web address")) << address;
  }
}

// Under a display (the CTest entry runs RealWindow.* under xvfb-run) the
// clipboard is the display's.
TEST(RealWindow, ClipboardRoundTripOnTheDisplay) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  kt::EnvSetting clock("KOLVEN_TEST_CLOCK", nullptr);
  Game game;
  game.OwnConfig().width = 320;
  game.OwnConfig().height = 240;
  ASSERT_TRUE(game.InitSystem());
  ASSERT_FALSE(game.headless);
  QEN_String latin("caf\xE9 |x");
  EXPECT_TRUE(game.SystemServices().SetClipboardText(latin));
  EXPECT_STREQ(game.SystemServices().GetClipboardText().CStr(), latin.CStr());
  EXPECT_TRUE(game.SystemServices().SetClipboardText(QEN_String("second")));
  EXPECT_STREQ(game.SystemServices().GetClipboardText().CStr(), "second");
  game.Shutdown();
}

}  // namespace
