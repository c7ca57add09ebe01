// The System natives against a game object: the master-service rule of the
// parameter natives, the pause mask steps, and the event managers scripts own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "app/core/game.h"
#include "app/config/game_params.h"
#include "app/services/game_system_host.h"
#include "app/config/system_params.h"
#include "events/event_manager.h"
#include "foundation/containers/qen_array.h"
#include "platform/clock.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "tests/support/test_support.h"

namespace {

class NativeGame : public Game {
 public:
  void SetTitle(const QEN_String& title) override { applied.push_back(std::string("title ") + title.CStr()); }
  void SetResolution(int32_t w, int32_t h) override {
    applied.push_back("res " + std::to_string(w) + "x" + std::to_string(h));
  }
  bool HasRenderer() const override { return true; }
  void ApplyRenderOffset(int32_t x, int32_t y) override {
    applied.push_back("offset " + std::to_string(x) + "," + std::to_string(y));
  }
  void SetWindowX(int32_t x) override { applied.push_back("window x " + std::to_string(x)); }
  void ClearInputKeys() override { ++keys_cleared; }
  void PauseSound() override { ++sound_paused; }
  void ResumeSound() override { ++sound_resumed; }
  std::vector<std::string> applied;
  int keys_cleared = 0, sound_paused = 0, sound_resumed = 0;
};

class Master : public GameService {
 public:
  explicit Master(Game* g) : GameService(&g->ServiceTree(), nullptr) { name = QEN_String("master"); }
};

class SystemNativesTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KOLVEN_TEST_CLOCK", "2024-05-17 12:30:00", 1);
    plat::ReloadTestClock();
    game_.headless = true;
    RegisterSystemNatives(&library_);
  }
  void TearDown() override {
    unsetenv("KOLVEN_TEST_CLOCK");
    plat::ReloadTestClock();
  }
  // Calls a native with the values given; no calling context.
  void Call(const char* name, std::vector<QEN_ScriptValue*> values) {
    NativeFunction* f = library_.FindFunction(QEN_String(name), static_cast<int32_t>(values.size()));
    ASSERT_NE(f, nullptr) << name;
    QEN_Array arguments;
    for (QEN_ScriptValue* v : values) arguments.Push(v);
    reinterpret_cast<NativeCallback>(f->target)(&arguments, nullptr);
  }
  void SetParam(int32_t id, QEN_ScriptValue& value) {
    QEN_ScriptValue number;
    number.SetInt(id);
    Call("System_SetParam", {&number, &value});
  }

  NativeGame game_;
  NativeLibrary library_{game_.GetScript()};
};

struct IntValue : QEN_ScriptValue {
  explicit IntValue(int32_t n) { SetInt(n); }
};

}  // namespace

TEST_F(SystemNativesTest, MasterServiceTakesTheWritesAndNothingIsApplied) {
  auto* master = new Master(&game_);
  game_.StartService(master);
  game_.MakeMaster(master);
  game_.SetCurrentService(master);
  const int32_t own_width = game_.OwnConfig().width;
  IntValue width(800), offset(12), window_x(40);
  QEN_ScriptValue title;
  title.SetString(QEN_String("Master"));
  SetParam(SP_RESX, width);
  SetParam(SP_OFFX, offset);
  SetParam(SP_WINDOW_X, window_x);
  SetParam(SP_TITLE, title);
  EXPECT_TRUE(game_.applied.empty());
  EXPECT_EQ(master->ConfigCopy()->width, 800);
  EXPECT_EQ(master->ConfigCopy()->offset_x, 12);
  EXPECT_EQ(master->ConfigCopy()->window_x, 40);
  EXPECT_STREQ(master->ConfigCopy()->title.CStr(), "Master");
  EXPECT_EQ(game_.OwnConfig().width, own_width);
  EXPECT_TRUE(game_.OwnConfig().title.IsEmpty());
  QEN_ScriptValue read;
  game_.Params().GetParam(SP_RESX, read);
  EXPECT_EQ(read.GetInt(), 800);

  // Without a master the same writes go to the game's record and are applied.
  game_.SetCurrentService(nullptr);
  game_.applied.clear();
  SetParam(SP_RESX, width);
  SetParam(SP_OFFX, offset);
  SetParam(SP_WINDOW_X, window_x);
  EXPECT_EQ(game_.OwnConfig().width, 800);
  EXPECT_EQ(game_.applied, (std::vector<std::string>{"res 800x" + std::to_string(game_.OwnConfig().height),
                                                      "offset 12," + std::to_string(game_.OwnConfig().offset_y),
                                                      "window x 40"}));
}

TEST_F(SystemNativesTest, PauseIsAMaskAndTheLockedBitHoldsTheResume) {
  Call("System_Pause", {});
  Call("System_Pause", {});
  EXPECT_EQ(game_.pause_flags, 0x0FFFFFFFu);
  EXPECT_EQ(game_.keys_cleared, 2);
  EXPECT_EQ(game_.sound_paused, 2);
  const int64_t paused_before = game_.paused_total;
  plat::AdvanceTestClock(250ull * 1000000ull);
  Call("System_Resume", {});
  EXPECT_EQ(game_.pause_flags, 0u);
  EXPECT_EQ(game_.paused_total - paused_before, 250);
  EXPECT_EQ(game_.sound_resumed, 1);

  // A pause only the engine may end: the script's resume changes nothing.
  game_.Pause(static_cast<int32_t>(PAUSE_LOCKED | PAUSE_CLOCK));
  Call("System_Resume", {});
  EXPECT_EQ(game_.pause_flags, PAUSE_LOCKED | PAUSE_CLOCK);
}

TEST_F(SystemNativesTest, EventManagersNeedTheApplicationClass) {
  // A bare game object keeps no object lists: nothing is made.
  SystemHost* host = GetSystemHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->NewEventManager(3, nullptr), nullptr);
  EXPECT_FALSE(host->IsEventManagerDeleted(nullptr));
}
