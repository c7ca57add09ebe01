// The advertising object behind the Advertising natives: one ad system's key,
// id and visibility, its banners by name, and seven events for what the ad
// system reports. No ad system exists here: the object keeps its settings,
// makes no banner, and its handler slots are there for a provider to call.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "events/event_manager.h"
#include "events/service_object.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"

class Advertising;
class QEN_ScriptList;
class QEN_ScriptValue;

enum AdvertisingEvent : int32_t {
  ADVERTISING_EVENT_ADBANNER_RECEIVED = 0,
  ADVERTISING_EVENT_ADBANNER_CLICKED = 1,
  ADVERTISING_EVENT_ADBANNER_CLOSED = 2,
  ADVERTISING_EVENT_ENTER_FULLSCREEN = 3,
  ADVERTISING_EVENT_LEAVE_FULLSCREEN = 4,
  ADVERTISING_EVENT_EARNED_CURRENCY = 5,
  ADVERTISING_EVENT_CLICK_FULLSCREEN = 6,  // raised by name only; scripts have no constant
};

enum AdvertisingProperty : int32_t {
  ADVERTISING_KEY = 0,
  ADVERTISING_ID = 1,
  ADVERTISING_VISIBLE = 2,
};

enum AdBannerProperty : int32_t {
  ADBANNER_X = 0,
  ADBANNER_Y = 1,
  ADBANNER_W = 2,
  ADBANNER_H = 3,
  ADBANNER_TYPE = 4,
  ADBANNER_ALIGN = 5,
  ADBANNER_NAME = 6,
};

struct AdBanner {
  static constexpr uint64_t kTypeMask = kPlatformServiceKindBit | (1ull << 5);

  AdBanner(Advertising* owner, const QEN_String& name);
  ~AdBanner();
  AdBanner(const AdBanner&) = delete;
  AdBanner& operator=(const AdBanner&) = delete;

  // Properties 0-5 take ints, 6 the name; others are ignored.
  void SetProperty(int32_t property, const QEN_ScriptValue& value);
  // Other properties give int 0.
  void GetProperty(int32_t property, QEN_ScriptValue* result) const;

  Advertising* owner;
  QEN_String name;
  int32_t type = 0, align = 0, x = 0, y = 0, width = 0, height = 0;
  int32_t id = 0;
  EngineHandle handle = 0;
};

// What the ad system calls to report; each fires its event, then the
// platform's hook.
class AdvertisingEventHandler {
 public:
  virtual ~AdvertisingEventHandler() = default;
  virtual void OnBannerReceived(AdBanner* banner, int32_t code) = 0;
  virtual void OnBannerClicked(AdBanner* banner) = 0;
  virtual void OnBannerClosed(AdBanner* banner) = 0;
  virtual void OnEnterFullScreen() = 0;
  virtual void OnLeaveFullScreen() = 0;
};

class Advertising final : public AdvertisingEventHandler, public QEN_IUnknown {
 public:
  static constexpr uint64_t kTypeMask = kPlatformServiceKindBit | (1ull << 1);
  static constexpr uint32_t kEventCount = 7;

  explicit Advertising(int32_t system);
  ~Advertising() override;

  int32_t System() const { return system_; }
  bool IsInitialised() const { return initialised_; }
  EngineHandle GetHandle() const { return handle_; }
  EventManager& Events() { return events_; }
  uint32_t CountBanners() const { return static_cast<uint32_t>(banners_.size()); }

  // No ad system to start: false.
  bool Init();
  // With nothing to show it, the banner is filed and taken out again: null.
  AdBanner* NewAdBanner(const QEN_String& name, int32_t type, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t align);
  bool DeleteAdBanner(AdBanner* banner);
  AdBanner* FindAdBanner(const QEN_String& name) const;
  AdBanner* FindAdBannerById(int32_t id) const;
  void SetProperty(int32_t property, const QEN_ScriptValue& value);
  // Other properties leave the result as it is.
  void GetProperty(int32_t property, QEN_ScriptValue* result) const;
  void DoAction(const QEN_String& action, const QEN_ScriptList* arguments) {}
  // A started object frees its banners, newest first.
  void ClearBanners();
  // An event by its name (letter case ignored) with the ad system's text;
  // other names do nothing.
  void DoEvent(const char* name, const QEN_String& text);

  void OnBannerReceived(AdBanner* banner, int32_t code) override;
  void OnBannerClicked(AdBanner* banner) override;
  void OnBannerClosed(AdBanner* banner) override;
  void OnEnterFullScreen() override;
  void OnLeaveFullScreen() override;

 private:
  void FireBanner(int32_t event, const AdBanner* banner, const int32_t* code);

  int32_t system_;
  bool initialised_ = false;
  EventManager events_;
  std::vector<std::unique_ptr<AdBanner>> banners_;
  QEN_String key_;
  QEN_String id_;
  bool visible_ = false;
  EngineHandle handle_ = 0;
};
