// The game's side of the ResourceLoader natives: the application class's
// loader, reached while the application that set it lives.
#include "api/core/resource_loader_host.h"
#include "app/loader/resource_loader.h"

namespace {

ResourceLoader* g_loader = nullptr;

class GameLoaderHost final : public ResourceLoaderHost {
 public:
  void Start() override {
    if (ResourceLoader* loader = Loader()) loader->Start();
  }
  void Stop() override {
    if (ResourceLoader* loader = Loader()) loader->Stop();
  }
  bool IsRunning() override {
    ResourceLoader* loader = Loader();
    return loader && loader->IsStarted();
  }
  ResourcePack* CreatePack(QEN_ScriptContext* context, QEN_Actor* owner) override {
    ResourceLoader* loader = Loader();
    return loader ? loader->CreatePack(context, owner) : nullptr;
  }
  int32_t AddToPack(ResourcePack* pack, const QEN_String& name, const QEN_ScriptList* arguments) override {
    ResourceLoader* loader = Loader();
    return loader ? loader->AddToPack(pack, name, arguments) : -1;
  }
  bool StartPack(ResourcePack* pack) override {
    ResourceLoader* loader = Loader();
    return loader && loader->StartPack(pack);
  }
  int32_t CheckPack(ResourcePack* pack) override {
    ResourceLoader* loader = Loader();
    return loader ? loader->CheckPack(pack) : 0;
  }
  void DestroyPack(ResourcePack* pack) override {
    if (ResourceLoader* loader = Loader()) loader->DestroyPack(pack);
  }
  uint32_t CountItems(ResourcePack* pack) override {
    ResourceLoader* loader = Loader();
    return loader ? loader->CountItems(pack) : 0;
  }
  uint32_t CountLoadedItems(ResourcePack* pack) override {
    ResourceLoader* loader = Loader();
    return loader ? loader->GetProgress(pack) : 0;
  }
  bool GetItem(ResourcePack* pack, int32_t index, QEN_String* name, uint32_t* result) override {
    ResourceLoader* loader = Loader();
    return loader && loader->GetItem(pack, index, name, result);
  }
  EventManager* Events() override {
    ResourceLoader* loader = Loader();
    return loader ? &loader->Events() : nullptr;
  }

 private:
  static ResourceLoader* Loader() { return g_loader; }
};

GameLoaderHost g_loader_host;

}  // namespace

void InstallGameLoaderHost() { SetResourceLoaderHost(&g_loader_host); }
void UninstallGameLoaderHost() {
  if (GetResourceLoaderHost() == &g_loader_host) SetResourceLoaderHost(nullptr);
}

void SetGameLoader(ResourceLoader* loader) { g_loader = loader; }
ResourceLoader* GetGameLoader() { return g_loader; }
