// The advertising, shop and social objects: what each handler slot fires and
// which platform hook follows it, events raised by name, the requests that
// fail with no provider, and the values that reach a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/advertising.h"
#include "events/shop.h"
#include "events/social.h"
#include "platform/service_hooks.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/runtime/script_sentence_builders.h"
#include "tests/support/test_support.h"

namespace {

// Every hook call and every event, in the order they came, as text.
struct ServiceTrail : plat::ServiceHooks {
  std::vector<std::string> lines;
  void AdShown(int32_t system, bool full) override { Hook("shown", system, full); }
  void AdHidden(int32_t system, bool full) override { Hook("hidden", system, full); }
  void AdClicked(int32_t system, bool full) override { Hook("clicked", system, full); }
  void ShopItemPurchased(const char* item) override { lines.push_back(std::string("purchased ") + item); }
  void Hook(const char* what, int32_t system, bool full) {
    lines.push_back(std::string(what) + " " + std::to_string(system) + (full ? " full" : " banner"));
  }
};

struct EventTap {
  ServiceTrail* trail;
  int32_t event;
};

void OnServiceEvent(QEN_ScriptList* arguments, void* user_data) {
  auto* tap = static_cast<EventTap*>(user_data);
  std::string line = "event " + std::to_string(tap->event);
  for (uint32_t i = 0; arguments && i < arguments->GetCount(); ++i) {
    QEN_String text;
    line += " [" + std::string(arguments->GetValue(i)->GetString(text).CStr()) + "]";
  }
  tap->trail->lines.push_back(line);
}

class PlatformServicesTest : public st::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    plat::SetServiceHooks(&trail_);
  }
  void TearDown() override {
    plat::SetServiceHooks(nullptr);
    RunTest::TearDown();
  }
  void Tap(EventManager& events, uint32_t count) {
    taps_.resize(count);
    for (uint32_t e = 0; e < count; ++e) {
      taps_[e] = {&trail_, static_cast<int32_t>(e)};
      events.AddNativeEvent(static_cast<int32_t>(e), OnServiceEvent, &taps_[e]);
    }
  }

  ServiceTrail trail_;
  std::vector<EventTap> taps_;
};

TEST_F(PlatformServicesTest, AdvertisingSlotsFireTheirEventThenTheHook) {
  struct Case {
    void (*call)(Advertising&, AdBanner*);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {[](Advertising& a, AdBanner* b) { a.OnBannerReceived(b, 1); }, {"event 0 [top|left] [1]", "shown 4 banner"}},
      // A banner that came with code 0 was not shown: no hook.
      {[](Advertising& a, AdBanner* b) { a.OnBannerReceived(b, 0); }, {"event 0 [top|left] [0]"}},
      {[](Advertising& a, AdBanner* b) { a.OnBannerClicked(b); }, {"event 1 [top|left]", "clicked 4 banner"}},
      {[](Advertising& a, AdBanner* b) { a.OnBannerClosed(b); }, {"event 2 [top|left]", "hidden 4 banner"}},
      {[](Advertising& a, AdBanner*) { a.OnEnterFullScreen(); }, {"event 3", "shown 4 full"}},
      {[](Advertising& a, AdBanner*) { a.OnLeaveFullScreen(); }, {"event 4", "hidden 4 full"}},
  };
  Advertising advertising(4);
  Tap(advertising.Events(), Advertising::kEventCount);
  // The name holds the field separator: it still arrives as one value.
  AdBanner banner(&advertising, QEN_String("top|left"));
  for (const Case& c : cases) {
    trail_.lines.clear();
    c.call(advertising, &banner);
    EXPECT_EQ(trail_.lines, c.lines);
  }
}

TEST_F(PlatformServicesTest, EventsRaisedByNameIgnoreLetterCase) {
  Advertising advertising(0);
  Shop shop;
  shop.Init();
  Social social(0);
  Tap(advertising.Events(), Advertising::kEventCount);
  std::vector<EventTap> advertising_taps = taps_;
  taps_.clear();
  kt::LogCapture log;
  advertising.DoEvent("click_fullscreen", QEN_String("x"));
  advertising.DoEvent("Earned_Currency", QEN_String("@I25"));
  advertising.DoEvent("NO_SUCH_EVENT", QEN_String("y"));
  EXPECT_EQ(trail_.lines, (std::vector<std::string>{"event 6 [x]", "event 5 [25]"}));
  trail_.lines.clear();
  Tap(shop.Events(), Shop::kEventCount);
  std::vector<EventTap> shop_taps = taps_;
  shop.DoEvent("restoreitem", QEN_String("gem|@I3"));
  shop.DoEvent("PurchaseItem", QEN_String("gem|@I0"));
  shop.DoEvent("OTHER", QEN_String("z"));
  // By name, no hook follows: the store's own slot does that.
  EXPECT_EQ(trail_.lines, (std::vector<std::string>{"event 2 [gem] [3]", "event 1 [gem] [0]"}));
  trail_.lines.clear();
  Tap(social.Events(), 1);
  social.DoEvent("success", QEN_String("@I1|@@done"));
  social.DoEvent("FAILURE", QEN_String("w"));
  EXPECT_EQ(trail_.lines, (std::vector<std::string>{"event 0 [1] [done]"}));
  EXPECT_TRUE(log.Contains("Social::DoEvent -> event <FAILURE> unknown"));
  // Only the social object logs an unknown name.
  EXPECT_FALSE(log.Contains("NO_SUCH_EVENT"));
  EXPECT_FALSE(log.Contains("OTHER"));
}

TEST_F(PlatformServicesTest, ShopSlotsCallThePurchaseHookOnlyOnSuccess) {
  Shop shop;
  shop.Init();
  Tap(shop.Events(), Shop::kEventCount);
  shop.OnPurchaseItem(QEN_String("gem"), 0);
  shop.OnPurchaseItem(QEN_String("sword"), 6);
  shop.OnItemInfo(2);
  shop.OnRestoreItem(QEN_String("gem"), 0);
  EXPECT_EQ(trail_.lines, (std::vector<std::string>{"event 1 [gem] [0]", "purchased gem", "event 1 [sword] [6]",
                                                    "event 0 [2]", "event 2 [gem] [0]"}));
}

TEST_F(PlatformServicesTest, ShopRequestsFailAndSaySo) {
  Shop shop;
  shop.Init();
  EXPECT_FALSE(shop.IsInitialised());
  EXPECT_EQ(shop.Events().GetEventCount(), 3u);
  kt::LogCapture log;
  std::vector<ShopItemInfo> items(2);
  const bool answers[] = {shop.PurchaseItem(QEN_String("a")),
                          shop.RestoreItem(QEN_String("a")),
                          shop.IsItemPurchased(QEN_String("a")),
                          shop.RequestItemInfo({QEN_String("a"), QEN_String("b")}),
                          shop.IsItemInfoReady(),
                          shop.GetItemInfoList(&items)};
  for (bool answer : answers) EXPECT_FALSE(answer);
  EXPECT_TRUE(items.empty());
  size_t said = 0;
  for (const std::string& line : log.lines()) said += line.find("Shop not initialized!") != std::string::npos;
  EXPECT_EQ(said, 6u);
}

TEST_F(PlatformServicesTest, AdvertisingKeepsNoBannerAndItsSettings) {
  Advertising advertising(0);
  const uint32_t live = HandleLiveCount();
  EXPECT_FALSE(advertising.Init());
  EXPECT_EQ(advertising.NewAdBanner(QEN_String("top"), 1, 0, 0, 320, 50, 2), nullptr);
  EXPECT_EQ(advertising.CountBanners(), 0u);
  EXPECT_EQ(advertising.FindAdBanner(QEN_String("top")), nullptr);
  EXPECT_EQ(HandleLiveCount(), live);  // the banner's handle went with it
  AdBanner stranger(&advertising, QEN_String("elsewhere"));
  EXPECT_FALSE(advertising.DeleteAdBanner(&stranger));
  EXPECT_FALSE(advertising.DeleteAdBanner(nullptr));

  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  value->SetInt(77);
  advertising.SetProperty(ADVERTISING_ID, *value);
  value->SetInt(5);
  advertising.SetProperty(9, *value);
  value->SetString(QEN_String("untouched"));
  advertising.GetProperty(9, value);
  QEN_String text;
  EXPECT_EQ(std::string(value->GetString(text).CStr()), "untouched");
  advertising.GetProperty(ADVERTISING_ID, value);
  EXPECT_EQ(std::string(value->GetString(text).CStr()), "77");
  ReleaseScriptValue(value);
}

TEST_F(PlatformServicesTest, SocialActionsFailAtOnceForTheKnownSystemsOnly) {
  struct Case {
    int32_t system;
    bool fires;
  };
  const Case cases[] = {{SOCIAL_SYSTEM_DEFAULT, true},
                        {SOCIAL_SYSTEM_FACEBOOK, true},
                        {SOCIAL_SYSTEM_TWITTER, true},
                        {3, false},
                        {-1, false}};
  for (const Case& c : cases) {
    Social social(c.system);
    trail_.lines.clear();
    Tap(social.Events(), 1);
    QEN_ScriptValue* result = NewScriptValueFor(nullptr);
    social.DoAction(QEN_String("post|now"), nullptr, result);
    if (c.fires) {
      EXPECT_EQ(trail_.lines, (std::vector<std::string>{"event 0 [2] [post|now]"})) << c.system;
      EXPECT_EQ(result->GetType(), TYPE_INT);
      EXPECT_EQ(result->GetInt(), 0);
    } else {
      EXPECT_TRUE(trail_.lines.empty()) << c.system;
      EXPECT_EQ(result->GetType(), TYPE_UNDEFINED);
    }
    ReleaseScriptValue(result);
  }
}

}  // namespace
