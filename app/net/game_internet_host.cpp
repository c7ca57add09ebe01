#include "app/net/game_internet_host.h"

#include "api/net/internet_host.h"
#include "app/objects/deferred_objects.h"
#include "app/core/game_app.h"
#include "events/ftp_service.h"
#include "foundation/net/internet.h"

namespace {

GameApp* App() { return dynamic_cast<GameApp*>(Game::Current()); }

class GameInternetHost final : public InternetHost {
 public:
  ~GameInternetHost() override { FreeAll(); }

  Internet* NewInternet(QEN_ScriptContext* context) override {
    GameApp* g = App();
    return g ? g->Objects().NewInternet(context) : nullptr;
  }
  void DeleteInternet(Internet* internet) override {
    if (GameApp* g = App()) g->Objects().DeleteInternet(internet);
  }
  FTP* NewFTP(int32_t system, QEN_ScriptContext* context) override { return ftps_.New(context, system); }
  void DeleteFTP(FTP* ftp) override { ftps_.Queue(ftp); }

  // Destroyed objects disconnect without an event.
  void ReleaseDeleted() { ftps_.ReleaseQueued(); }
  void FreeAll() { ftps_.FreeAll(); }

 private:
  DeferredObjects<FTP> ftps_{"FTP"};
};

GameInternetHost g_internet_host;

}  // namespace

void InstallGameInternetHost() { SetInternetHost(&g_internet_host); }

void UninstallGameInternetHost() {
  g_internet_host.FreeAll();
  if (GetInternetHost() == &g_internet_host) SetInternetHost(nullptr);
}

void ReleaseDeletedFTP() { g_internet_host.ReleaseDeleted(); }

void FreeInternetObjects() {
  g_internet_host.FreeAll();
  Internet::Shutdown(true);
}
