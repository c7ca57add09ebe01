#include "app/net/game_internet_host.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "api/net/internet_host.h"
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
    return g ? g->NewInternet(context) : nullptr;
  }
  void DeleteInternet(Internet* internet) override {
    if (GameApp* g = App()) g->DeleteInternet(internet);
  }
  FTP* NewFTP(int32_t system, QEN_ScriptContext*) override {
    auto* ftp = new (std::nothrow) FTP(system);
    if (ftp && !ftp->GetHandle()) {
      delete ftp;
      return nullptr;
    }
    if (ftp) live_.push_back(ftp);
    return ftp;
  }
  void DeleteFTP(FTP* ftp) override {
    auto it = std::find(live_.begin(), live_.end(), ftp);
    if (it == live_.end()) return;
    live_.erase(it);
    deleted_.push_back(ftp);
  }

  // Destroyed objects disconnect without an event.
  void ReleaseDeleted() {
    std::vector<FTP*> due;
    due.swap(deleted_);
    for (FTP* ftp : due) delete ftp;
  }
  void FreeAll() {
    ReleaseDeleted();
    std::vector<FTP*> live;
    live.swap(live_);
    for (FTP* ftp : live) delete ftp;
  }

 private:
  std::vector<FTP*> live_;
  std::vector<FTP*> deleted_;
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
