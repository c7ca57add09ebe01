#include "app/services/game_platform_services.h"

#include <utility>

#include "api/services/platform_services_host.h"
#include "app/services/deferred_objects.h"
#include "events/advertising.h"
#include "events/social.h"

namespace {

class GamePlatformServices final : public PlatformServicesHost {
 public:
  Advertising* NewAdvertising(int32_t system, QEN_ScriptContext* context) override {
    return advertising_.New(context, system);
  }
  void DeleteAdvertising(Advertising* advertising) override { advertising_.Queue(advertising); }
  Social* NewSocial(int32_t system, QEN_ScriptContext* context) override { return social_.New(context, system); }
  void DeleteSocial(Social* social) override { social_.Queue(social); }
  QEN_String GetUserName() override { return user_name_ ? user_name_() : QEN_String(); }

  std::function<QEN_String()> user_name_;

  DeferredObjects<Advertising> advertising_{"Advertising"};
  DeferredObjects<Social> social_{"Social"};
};

GamePlatformServices g_platform_services;

}  // namespace

void InstallGamePlatformServices(std::function<QEN_String()> user_name) {
  g_platform_services.user_name_ = std::move(user_name);
  SetPlatformServicesHost(&g_platform_services);
}

void UninstallGamePlatformServices() {
  FreePlatformServiceObjects();
  if (GetPlatformServicesHost() == &g_platform_services) {
    SetPlatformServicesHost(nullptr);
    g_platform_services.user_name_ = nullptr;
  }
}

void ReleaseDeletedAdvertising() { g_platform_services.advertising_.ReleaseQueued(); }

void FreePlatformServiceObjects() {
  g_platform_services.advertising_.FreeAll();
  g_platform_services.social_.FreeAll();
}

size_t CountAdvertising(bool queued) {
  return queued ? g_platform_services.advertising_.CountQueued() : g_platform_services.advertising_.CountLive();
}

size_t CountSocial(bool queued) {
  return queued ? g_platform_services.social_.CountQueued() : g_platform_services.social_.CountLive();
}
