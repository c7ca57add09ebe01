// The game's platform service objects and hooks on a headless running game:
// where the start and end hooks run against the main service and the USB
// manager, and how long a deleted advertising or social object lives.
#include "app/services/game_platform_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/services/platform_services_host.h"
#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "events/advertising.h"
#include "events/social.h"
#include "foundation/core/handle_table.h"
#include "foundation/net/usb_midi.h"
#include "platform/service_hooks.h"
#include "tests/app/headless_folder.h"
#include "tests/support/test_support.h"

namespace {

// What the game had made when each hook ran.
struct PlaceRecorder : plat::ServiceHooks {
  std::vector<std::string> calls;
  bool Init() override {
    auto* game = dynamic_cast<GameApp*>(Game::Current());
    calls.push_back(std::string("init main:") + (game && game->MainContext() ? "yes" : "no") +
                    " usb:" + (GetUsbManager() ? "yes" : "no"));
    return false;
  }
  void Final() override {
    usb_at_final = GetUsbManager();
    calls.push_back("final");
  }
  UsbManager* usb_at_final = nullptr;
};

class PlatformServicesGameTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("main.pi"), "class Main {\n  state \"Initial\" { }\n}\n");
    plat::SetServiceHooks(&recorder_);
  }
  void TearDown() override {
    if (Engine_GetGame()) Engine_End();
    plat::SetServiceHooks(nullptr);
    kt::LeaveHeadlessFolder(saved_);
  }
  GameApp* Start() {
    VUDOduzoz_Init();
    const char* args[] = {"kolven", "-run", "main.pi", "-noSound", "-extUpdate"};
    Engine_Start(nullptr, 5, args);
    return dynamic_cast<GameApp*>(Engine_GetGame());
  }

  kt::TempDir dir_;
  std::string saved_;
  PlaceRecorder recorder_;
};

TEST_F(PlatformServicesGameTest, StartHookRunsAfterTheMainServiceAndBeforeUsbEndHookBeforeItGoes) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  // Its false answer did not stop the start.
  EXPECT_EQ(recorder_.calls, (std::vector<std::string>{"init main:yes usb:no"}));
  UsbManager* usb = GetUsbManager();
  game->Final();
  EXPECT_EQ(recorder_.calls.back(), "final");
  EXPECT_EQ(recorder_.usb_at_final, usb);
  EXPECT_EQ(GetUsbManager(), nullptr);
}

TEST_F(PlatformServicesGameTest, DeletedAdvertisingWaitsForTheReleasePassSocialForTheFinalStep) {
  GameApp* game = Start();
  ASSERT_NE(game, nullptr);
  PlatformServicesHost* host = GetPlatformServicesHost();
  ASSERT_NE(host, nullptr);
  Advertising* advertising = host->NewAdvertising(0, nullptr);
  Social* social = host->NewSocial(1, nullptr);
  ASSERT_TRUE(advertising && social);
  const EngineHandle ad_handle = advertising->GetHandle(), social_handle = social->GetHandle();
  EXPECT_EQ(CountAdvertising(false), 1u);
  EXPECT_EQ(CountSocial(false), 1u);

  host->DeleteAdvertising(advertising);
  host->DeleteAdvertising(advertising);  // not in the list any more: nothing
  host->DeleteSocial(social);
  EXPECT_EQ(CountAdvertising(true), 1u);
  EXPECT_EQ(CountSocial(true), 1u);
  EXPECT_NE(HandleLookup(ad_handle, Advertising::kTypeMask), nullptr);

  game->ReleasePendingObjects();
  EXPECT_EQ(HandleLookup(ad_handle, Advertising::kTypeMask), nullptr);
  EXPECT_EQ(CountAdvertising(true), 0u);
  EXPECT_EQ(HandleLookup(social_handle, Social::kTypeMask), social);
  EXPECT_EQ(CountSocial(true), 1u);

  // The final step takes the queued social object and the listed ones.
  Advertising* kept = host->NewAdvertising(2, nullptr);
  const EngineHandle kept_handle = kept->GetHandle();
  game->Final();
  EXPECT_EQ(HandleLookup(social_handle, Social::kTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(kept_handle, Advertising::kTypeMask), nullptr);
  EXPECT_EQ(CountSocial(true) + CountSocial(false) + CountAdvertising(false), 0u);
}

}  // namespace
