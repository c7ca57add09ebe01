// The Advertising family: advertising objects with their key, id and
// visibility, banners with a place, size, kind and alignment, and the ad
// system's events. No ad system exists here: objects keep their settings,
// make no banner (the null handle) and nothing raises their events.
#include "api/core/native_registrars.h"
#include "api/services/platform_services_host.h"
#include "api/services/service_event_natives.h"
#include "events/advertising.h"

namespace {

using native_args::Int;
using native_args::Text;

Advertising* AdvertisingArg(QEN_Array* arguments, QEN_ScriptContext* context) {
  return Native_GetObjectAs<Advertising>(context, native_args::Handle(arguments, 0), Advertising::kTypeMask,
                                         "Advertising");
}

// The null handle (what this platform's banners are) reads as no banner, silently.
AdBanner* BannerArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return native_args::NullableObject<AdBanner>(arguments, i, context, AdBanner::kTypeMask, "AdBanner");
}

QEN_ScriptValue* Advertising_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  PlatformServicesHost* host = GetPlatformServicesHost();
  Advertising* advertising = host ? host->NewAdvertising(Int(arguments, 0), context) : nullptr;
  return native_args::ReturnHandle(context, advertising ? advertising->GetHandle() : 0);
}

QEN_ScriptValue* Advertising_Init(QEN_Array* arguments, QEN_ScriptContext* context) {
  Advertising* advertising = AdvertisingArg(arguments, context);
  return native_args::ReturnBool(context, advertising && advertising->Init());
}

QEN_ScriptValue* Advertising_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  PlatformServicesHost* host = GetPlatformServicesHost();
  if (Advertising* advertising = AdvertisingArg(arguments, context); advertising && host)
    host->DeleteAdvertising(advertising);
  return nullptr;
}

QEN_ScriptValue* Advertising_NewAdBanner(QEN_Array* arguments, QEN_ScriptContext* context) {
  Advertising* advertising = AdvertisingArg(arguments, context);
  AdBanner* banner =
      advertising ? advertising->NewAdBanner(Text(arguments, 1), Int(arguments, 2), Int(arguments, 3),
                                             Int(arguments, 4), Int(arguments, 5), Int(arguments, 6), Int(arguments, 7))
                  : nullptr;
  return native_args::ReturnHandle(context, banner ? banner->handle : 0);
}

QEN_ScriptValue* Advertising_DeleteAdBanner(QEN_Array* arguments, QEN_ScriptContext* context) {
  Advertising* advertising = AdvertisingArg(arguments, context);
  if (AdBanner* banner = advertising ? BannerArg(arguments, 1, context) : nullptr) advertising->DeleteAdBanner(banner);
  return nullptr;
}

QEN_ScriptValue* Advertising_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  Advertising* advertising = AdvertisingArg(arguments, context);
  QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (advertising && value) advertising->SetProperty(Int(arguments, 1), *value);
  return nullptr;
}

QEN_ScriptValue* Advertising_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  Advertising* advertising = AdvertisingArg(arguments, context);
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (advertising && result) advertising->GetProperty(Int(arguments, 1), result);
  return result;
}

QEN_ScriptValue* Advertising_DoAction(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* list = native_args::Value(arguments, 2);
  if (Advertising* advertising = AdvertisingArg(arguments, context))
    advertising->DoAction(Text(arguments, 1), list ? list->GetList() : nullptr);
  return nullptr;
}

QEN_ScriptValue* AdBanner_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AdBanner* banner = BannerArg(arguments, 0, context);
  QEN_ScriptValue* value = native_args::Value(arguments, 2);
  if (banner && value) banner->SetProperty(Int(arguments, 1), *value);
  return nullptr;
}

QEN_ScriptValue* AdBanner_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context) {
  AdBanner* banner = BannerArg(arguments, 0, context);
  QEN_ScriptValue* result = native_args::ReturnInt(context, 0);
  if (banner && result) banner->GetProperty(Int(arguments, 1), result);
  return result;
}

using service_natives::AddEventNative;
using service_natives::RemoveEventNative;

constexpr native_args::NativeRow kAdvertisingNatives[] = {
    {"Advertising_New", Advertising_New, 1, 1, TYPE_POINTER},
    {"Advertising_Init", Advertising_Init, 1, 1, TYPE_BOOL},
    {"Advertising_Delete", Advertising_Delete, 1, 1, TYPE_VOID},
    {"Advertising_AddEvent", AddEventNative<Advertising, AdvertisingArg>, 4, 4, TYPE_VOID},
    {"Advertising_RemoveEvent", RemoveEventNative<Advertising, AdvertisingArg>, 3, 3, TYPE_VOID},
    {"Advertising_NewAdBanner", Advertising_NewAdBanner, 8, 8, TYPE_POINTER},
    {"Advertising_DeleteAdBanner", Advertising_DeleteAdBanner, 2, 2, TYPE_VOID},
    {"Advertising_SetProperty", Advertising_SetProperty, 3, 3, TYPE_VOID},
    {"Advertising_GetProperty", Advertising_GetProperty, 2, 2, TYPE_VALUE},
    {"Advertising_DoAction", Advertising_DoAction, 3, 3, TYPE_VOID},
    {"AdBanner_SetProperty", AdBanner_SetProperty, 3, 3, TYPE_VOID},
    {"AdBanner_GetProperty", AdBanner_GetProperty, 2, 2, TYPE_VALUE},
};

// The left column of the table first, then the right one.
constexpr native_args::ConstantRow kAdvertisingConstants[] = {
    {"ADVERTISING_EVENT_ADBANNER_RECEIVED", ADVERTISING_EVENT_ADBANNER_RECEIVED},
    {"ADVERTISING_EVENT_ADBANNER_CLICKED", ADVERTISING_EVENT_ADBANNER_CLICKED},
    {"ADVERTISING_EVENT_ADBANNER_CLOSED", ADVERTISING_EVENT_ADBANNER_CLOSED},
    {"ADVERTISING_EVENT_ENTER_FULLSCREEN", ADVERTISING_EVENT_ENTER_FULLSCREEN},
    {"ADVERTISING_EVENT_LEAVE_FULLSCREEN", ADVERTISING_EVENT_LEAVE_FULLSCREEN},
    {"ADVERTISING_EVENT_EARNED_CURRENCY", ADVERTISING_EVENT_EARNED_CURRENCY},
    {"ADVERTISING_KEY", ADVERTISING_KEY},
    {"ADVERTISING_ID", ADVERTISING_ID},
    {"ADVERTISING_VISIBLE", ADVERTISING_VISIBLE},
    {"ADVERTISING_SYSTEM_DEFAULT", 0},
    {"ADVERTISING_SYSTEM_ADWHIRL", 1},
    {"ADVERTISING_SYSTEM_TAPJOY", 2},
    {"ADVERTISING_SYSTEM_ADMOB", 3},
    {"ADVERTISING_SYSTEM_CHARTBOOST", 4},
    {"ADVERTISING_SYSTEM_APPMEDIATION", 5},
    {"ADBANNER_X", ADBANNER_X},
    {"ADBANNER_Y", ADBANNER_Y},
    {"ADBANNER_W", ADBANNER_W},
    {"ADBANNER_H", ADBANNER_H},
    {"ADBANNER_TYPE", ADBANNER_TYPE},
    {"ADBANNER_ALIGN", ADBANNER_ALIGN},
    {"ADBANNER_TYPE_DEFAULT", 0},
    {"ADBANNER_TYPE_BANNER", 1},
    {"ADBANNER_TYPE_LEADERBOARD", 2},
    {"ADBANNER_TYPE_FULLSCREEN", 3},
    {"ADBANNER_ALIGN_LEFT", 1},
    {"ADBANNER_ALIGN_RIGHT", 4},
    {"ADBANNER_ALIGN_TOP", 2},
    {"ADBANNER_ALIGN_BOTTOM", 8},
    {"ADBANNER_ALIGN_HCENTER", 16},
    {"ADBANNER_ALIGN_VCENTER", 32},
};

}  // namespace

void RegisterAdvertisingNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kAdvertisingNatives);
  native_args::RegisterConstants(library, kAdvertisingConstants);
}
