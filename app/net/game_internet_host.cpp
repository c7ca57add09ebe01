#include "app/net/game_internet_host.h"

#include "api/net/internet_host.h"
#include "app/services/deferred_objects.h"
#include "app/objects/game_objects.h"
#include "events/ftp_service.h"
#include "foundation/net/internet.h"

namespace {

// The object lists Internet objects are filed in, set while the application
// that installed the host lives.
GameObjects* g_objects = nullptr;

class GameInternetHost final : public InternetHost {
 public:
  ~GameInternetHost() override { FreeAll(); }

  Internet* NewInternet(QEN_ScriptContext* context) override {
    return g_objects ? g_objects->NewInternet(context) : nullptr;
  }
  void DeleteInternet(Internet* internet) override {
    if (g_objects) g_objects->DeleteInternet(internet);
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

void InstallGameInternetHost(GameObjects& objects) {
  g_objects = &objects;
  SetInternetHost(&g_internet_host);
}

void UninstallGameInternetHost() {
  g_internet_host.FreeAll();
  if (GetInternetHost() == &g_internet_host) SetInternetHost(nullptr);
  g_objects = nullptr;
}

void ReleaseDeletedFTP() { g_internet_host.ReleaseDeleted(); }

void FreeInternetObjects() {
  g_internet_host.FreeAll();
  Internet::Shutdown(true);
}
