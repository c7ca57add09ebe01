#include "events/advertising.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "platform/service_hooks.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr ServiceEventName kAdvertisingEventNames[] = {
    {"ADBANNER_RECEIVED", ADVERTISING_EVENT_ADBANNER_RECEIVED},
    {"ADBANNER_CLICKED", ADVERTISING_EVENT_ADBANNER_CLICKED},
    {"ADBANNER_CLOSED", ADVERTISING_EVENT_ADBANNER_CLOSED},
    {"ENTER_FULLSCREEN", ADVERTISING_EVENT_ENTER_FULLSCREEN},
    {"LEAVE_FULLSCREEN", ADVERTISING_EVENT_LEAVE_FULLSCREEN},
    {"EARNED_CURRENCY", ADVERTISING_EVENT_EARNED_CURRENCY},
    {"CLICK_FULLSCREEN", ADVERTISING_EVENT_CLICK_FULLSCREEN},
};

}  // namespace

// ---- Banners

AdBanner::AdBanner(Advertising* owner_object, const QEN_String& banner_name) : owner(owner_object), name(banner_name) {
  handle = HandleRegister(this, kTypeMask);
}

AdBanner::~AdBanner() { HandleUnregister(handle); }

void AdBanner::SetProperty(int32_t property, const QEN_ScriptValue& value) {
  int32_t* const fields[] = {&x, &y, &width, &height, &type, &align};
  if (property >= ADBANNER_X && property <= ADBANNER_ALIGN)
    *fields[property] = value.GetInt();
  else if (property == ADBANNER_NAME)
    value.GetString(name);
}

void AdBanner::GetProperty(int32_t property, QEN_ScriptValue* result) const {
  const int32_t fields[] = {x, y, width, height, type, align};
  if (property >= ADBANNER_X && property <= ADBANNER_ALIGN)
    result->SetInt(fields[property]);
  else if (property == ADBANNER_NAME)
    result->SetString(name);
  else
    result->SetInt(0);
}

// ---- The advertising object

Advertising::Advertising(int32_t system) : QEN_IUnknown(kTypeMask), system_(system) {
  events_.Init(kEventCount);
  handle_ = HandleRegister(this, kTypeMask);
}

Advertising::~Advertising() {
  ClearBanners();
  HandleUnregister(handle_);
}

bool Advertising::Init() {
  initialised_ = false;
  return false;
}

AdBanner* Advertising::NewAdBanner(const QEN_String& name, int32_t type, int32_t x, int32_t y, int32_t width,
                                   int32_t height, int32_t align) {
  auto banner = std::unique_ptr<AdBanner>(new (std::nothrow) AdBanner(this, name));
  if (!banner) return nullptr;
  banner->type = type;
  banner->x = x;
  banner->y = y;
  banner->width = width;
  banner->height = height;
  banner->align = align;
  banners_.push_back(std::move(banner));
  // No ad system shows it: it leaves the table and is freed again.
  DeleteAdBanner(banners_.back().get());
  return nullptr;
}

bool Advertising::DeleteAdBanner(AdBanner* banner) {
  auto at = std::find_if(banners_.begin(), banners_.end(), [&](const auto& b) { return b.get() == banner; });
  if (!banner || at == banners_.end()) return false;
  banners_.erase(at);
  return true;
}

AdBanner* Advertising::FindAdBanner(const QEN_String& name) const {
  for (const auto& banner : banners_)
    if (banner->name == name) return banner.get();
  return nullptr;
}

AdBanner* Advertising::FindAdBannerById(int32_t id) const {
  for (const auto& banner : banners_)
    if (banner->id == id) return banner.get();
  return nullptr;
}

void Advertising::SetProperty(int32_t property, const QEN_ScriptValue& value) {
  switch (property) {
    case ADVERTISING_KEY: value.GetString(key_); break;
    case ADVERTISING_ID: value.GetString(id_); break;
    case ADVERTISING_VISIBLE: visible_ = value.GetBool(); break;
    default: break;
  }
}

void Advertising::GetProperty(int32_t property, QEN_ScriptValue* result) const {
  switch (property) {
    case ADVERTISING_KEY: result->SetString(key_); break;
    case ADVERTISING_ID: result->SetString(id_); break;
    case ADVERTISING_VISIBLE: result->SetBool(visible_ ? 1 : 0); break;
    default: break;
  }
}

void Advertising::ClearBanners() {
  if (!initialised_) return;
  while (!banners_.empty()) banners_.pop_back();
  initialised_ = false;
}

void Advertising::DoEvent(const char* name, const QEN_String& text) {
  FireEventByName(events_, kAdvertisingEventNames, std::size(kAdvertisingEventNames), name, text);
}

void Advertising::FireBanner(int32_t event, const AdBanner* banner, const int32_t* code) {
  EventValues values;
  values.Text(banner ? banner->name : QEN_String());
  if (code) values.Int(*code);
  values.Fire(events_, event);
}

void Advertising::OnBannerReceived(AdBanner* banner, int32_t code) {
  FireBanner(ADVERTISING_EVENT_ADBANNER_RECEIVED, banner, &code);
  if (code != 0) Platform_AdShown(system_, false);
}

void Advertising::OnBannerClicked(AdBanner* banner) {
  FireBanner(ADVERTISING_EVENT_ADBANNER_CLICKED, banner, nullptr);
  Platform_AdClicked(system_, false);
}

void Advertising::OnBannerClosed(AdBanner* banner) {
  FireBanner(ADVERTISING_EVENT_ADBANNER_CLOSED, banner, nullptr);
  Platform_AdHidden(system_, false);
}

void Advertising::OnEnterFullScreen() {
  EventValues().Fire(events_, ADVERTISING_EVENT_ENTER_FULLSCREEN);
  Platform_AdShown(system_, true);
}

void Advertising::OnLeaveFullScreen() {
  EventValues().Fire(events_, ADVERTISING_EVENT_LEAVE_FULLSCREEN);
  Platform_AdHidden(system_, true);
}
