// The game's side of the ResourceLoader natives: the application class's
// loader, reached while a game exists.
#include "api/core/resource_loader_host.h"
#include "app/core/game_app.h"
#include "app/loader/resource_loader.h"

namespace {

class GameLoaderHost final : public ResourceLoaderHost {
 public:
  void Start() override {
    if (GameApp* app = App()) app->StartResourceLoader();
  }
  void Stop() override {
    if (GameApp* app = App()) app->StopResourceLoader();
  }
  bool IsRunning() override {
    GameApp* app = App();
    return app && app->Loader().IsStarted();
  }
  ResourcePack* CreatePack(QEN_ScriptContext* context, QEN_Actor* owner) override {
    GameApp* app = App();
    return app ? app->CreateResourcePack(context, owner) : nullptr;
  }
  int32_t AddToPack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments) override {
    GameApp* app = App();
    return app ? app->AddToResourcePack(pack, name, arguments) : -1;
  }
  bool StartPack(ResourcePack* pack) override {
    GameApp* app = App();
    return app && app->StartResourcePack(pack);
  }
  int32_t CheckPack(ResourcePack* pack) override {
    GameApp* app = App();
    return app ? app->CheckResourcePack(pack) : 0;
  }
  void DestroyPack(ResourcePack* pack) override {
    if (GameApp* app = App()) app->DestroyResourcePack(pack);
  }
  uint32_t CountItems(ResourcePack* pack) override {
    GameApp* app = App();
    return app ? app->Loader().CountItems(pack) : 0;
  }
  uint32_t CountLoadedItems(ResourcePack* pack) override {
    GameApp* app = App();
    return app ? app->Loader().GetProgress(pack) : 0;
  }
  bool GetItem(ResourcePack* pack, int32_t index, QEN_String* name, uint32_t* result) override {
    GameApp* app = App();
    return app && app->Loader().GetItem(pack, index, name, result);
  }
  EventManager* Events() override {
    GameApp* app = App();
    return app ? &app->Loader().Events() : nullptr;
  }

 private:
  static GameApp* App() { return dynamic_cast<GameApp*>(Game::Current()); }
};

GameLoaderHost g_loader_host;

}  // namespace

void InstallGameLoaderHost() { SetResourceLoaderHost(&g_loader_host); }
void UninstallGameLoaderHost() {
  if (GetResourceLoaderHost() == &g_loader_host) SetResourceLoaderHost(nullptr);
}
