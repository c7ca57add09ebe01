#include "app/services/game_system_host.h"

#include <algorithm>
#include <new>
#include <vector>

#include "api/core/system_host.h"
#include "app/config/game_folders.h"
#include "app/config/game_params.h"
#include "app/core/game_app.h"
#include "app/loader/resource_loader.h"
#include "app/loop/game_frame_clock.h"
#include "app/loop/game_message_box.h"
#include "app/services/game_plugins.h"
#include "app/services/game_system_services.h"
#include "app/services/game_usb.h"
#include "events/event_manager.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "platform/window.h"

namespace {

class GameSystemHost final : public SystemHost {
 public:
  void SetParam(int32_t id, const QEN_ScriptValue& value) override {
    if (Game* g = Game::Current()) g->Params().SetParam(id, value);
  }
  void GetParam(int32_t id, QEN_ScriptValue& result) override {
    if (Game* g = Game::Current()) g->Params().GetParam(id, result);
  }
  QEN_String GetDirectory(int32_t number) override {
    QEN_String out;
    if (Game* g = Game::Current()) g->Folders().GetDirectory(out, number);
    return out;
  }
  void SetDirectory(int32_t number, const QEN_String& path) override {
    if (Game* g = Game::Current()) g->Folders().SetDirectory(number, path);
  }
  bool AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner, const QEN_String& tag,
                  int32_t position) override {
    GameApp* app = App();
    return app && app->Files().AddPackage(path, mount, inner, tag, position);
  }
  bool RunPackage(const QEN_String& path) override {
    GameApp* app = App();
    const QEN_String none;
    return app && app->Files().RunPackage(path, none, none, none, -1);
  }
  int32_t CompressFile(const QEN_String& path, uint32_t method) override {
    GameApp* app = App();
    return app ? app->Files().CompressFile(path, method) : 0;
  }
  int32_t UnCompressFile(const QEN_String& path, uint32_t method) override {
    GameApp* app = App();
    return app ? app->Files().UnCompressFile(path, method) : 0;
  }
  void FlushGarbage() override {
    if (GameApp* app = App()) app->FlushGarbage();
  }
  void BroadcastCall(const QEN_String& name) override {
    if (GameApp* app = App()) app->BroadcastCall(name);
  }
  QEN_ScriptValue* RunScriptFunction(const QEN_String& name, QEN_Array* arguments,
                                     QEN_ScriptContext* context) override {
    GameApp* app = App();
    return app ? app->RunScriptFunction(name, arguments, context) : nullptr;
  }
  void PushGarbageCollection() override {
    if (Game* g = Game::Current()) g->PushGarbageCollection();
  }
  void PopGarbageCollection() override {
    if (Game* g = Game::Current()) g->PopGarbageCollection();
  }
  bool HasMasterService() override {
    Game* g = Game::Current();
    return g && g->HasMasterService();
  }
  void ConsoleError(const char* text) override {
    if (Game* g = Game::Current()) g->ConsoleError(text);
  }
  bool LoadPlugin(const QEN_String& name) override {
    Game* g = Game::Current();
    return g && g->Plugins().Load(name);
  }
  bool UnloadPlugin(const QEN_String& name) override {
    Game* g = Game::Current();
    return g && g->Plugins().Unload(name);
  }
  bool IsPluginLoaded(const QEN_String& name) override {
    Game* g = Game::Current();
    return g && g->Plugins().IsLoaded(name);
  }
  void Reset() override {
    Game* g = Game::Current();
    if (!g) return;
    g->Exit();
    g->reset_ = true;
  }
  void Pause(int32_t mask) override {
    if (Game* g = Game::Current()) g->Pause(mask);
  }
  void Resume(int32_t mask) override {
    if (Game* g = Game::Current()) g->Resume(mask);
  }
  bool IsForeground() override {
    Game* g = Game::Current();
    return g && g->active_ && g->GetWindow() && !g->GetWindow()->Headless();
  }
  void Activate(uint32_t flags) override {
    Game* g = Game::Current();
    if (!g || !g->GetWindow()) return;
    plat::Window* w = g->GetWindow();
    if (flags & 1) {
      w->Show();
      w->Raise();
    }
    if (flags & 2) w->Maximize();
    if (flags & 4) w->Minimize();
    if (flags & 8) w->Hide();
  }
  bool Idle(bool update, bool draw) override {
    Game* g = Game::Current();
    if (!g) return false;
    while (!g->quit_ && !g->PumpMessage()) {
    }
    const double draw_period = g->Frames().DrawPeriod();
    if (!update) g->Frames().SetDrawPeriod(0.0);
    g->FramePass(static_cast<int32_t>(FRAME_RELEASE | (update ? FRAME_UPDATE : 0) | (draw ? FRAME_DRAW : 0)));
    g->Frames().SetDrawPeriod(draw_period);
    return g->quit_;
  }
  bool AddSystemEvent(int32_t id, QEN_ScriptContext* context, const QEN_String& function) override {
    Game* g = Game::Current();
    return g && g->AddSystemEvent(id, context, function);
  }
  void RemoveSystemEvent(int32_t id, QEN_ScriptContext* context) override {
    if (Game* g = Game::Current()) g->RemoveSystemEvent(id, context);
  }
  void FireSystemEventList(int32_t id, QEN_ScriptList* arguments) override {
    if (Game* g = Game::Current()) g->Events().FireList(id, arguments, false, 0);
  }
  void FireSystemEvent(int32_t id, const QEN_String& text) override {
    if (Game* g = Game::Current()) g->FireSystemEvent(id, text);
  }
  void RegisterUsbEvents() override {
    if (Game* g = Game::Current()) g->Usb().Register();
  }
  void UnregisterUsbEvents() override {
    if (Game* g = Game::Current()) g->Usb().Unregister();
  }

  QEN_String GetClipboardText() override {
    Game* g = Game::Current();
    return g ? g->SystemServices().GetClipboardText() : QEN_String();
  }
  bool SetClipboardText(const QEN_String& text) override {
    Game* g = Game::Current();
    return g && g->SystemServices().SetClipboardText(text);
  }
  bool Exec(int32_t mode, const QEN_String& program, const std::vector<QEN_String>& arguments) override {
    Game* g = Game::Current();
    return g && g->SystemServices().Exec(mode, program, arguments.data(), static_cast<int32_t>(arguments.size()));
  }
  int32_t FileDialog(const QEN_String& title, QEN_String& path, const QEN_String& folder, const QEN_String& filter,
                     int32_t flags) override {
    Game* g = Game::Current();
    return g ? g->SystemServices().FileDialog(title, path, folder, filter, flags) : 0;
  }
  bool SendEmail(const QEN_String& address, const QEN_String& subject, const QEN_String& body) override {
    Game* g = Game::Current();
    return g && g->SystemServices().SendEmail(address, subject, body);
  }
  bool OpenUrl(const QEN_String& url) override {
    Game* g = Game::Current();
    return g && g->SystemServices().OpenUrl(url);
  }
  bool WebShow(const QEN_String& address, int32_t x, int32_t y, int32_t width, int32_t height) override {
    GameApp* app = App();
    return app && app->Media().WebShow(address, x, y, width, height);
  }
  bool WebShowHTML(const QEN_String& html, int32_t x, int32_t y, int32_t width, int32_t height) override {
    GameApp* app = App();
    return app && app->Media().WebShowHTML(html, x, y, width, height);
  }
  void WebHide() override {
    if (GameApp* app = App()) app->Media().WebHide();
  }
  WebView* NewWebView(QEN_ScriptContext* context) override {
    GameApp* app = App();
    return app ? app->Media().NewWebView(context) : nullptr;
  }
  void DeleteWebView(WebView* view) override {
    if (GameApp* app = App()) app->Media().DeleteWebView(view);
  }
  bool CameraDevStartCapture(int32_t device) override {
    GameApp* app = App();
    return app && app->Media().CameraDevStartCapture(device);
  }
  bool CameraDevUpdateTexture(uint32_t texture) override {
    GameApp* app = App();
    return app && app->Media().CameraDevUpdateTexture(texture);
  }
  bool CameraDevHasNewCapture() override {
    GameApp* app = App();
    return app && app->Media().CameraDevHasNewCapture();
  }
  void CameraDevEndCapture() override {
    if (GameApp* app = App()) app->Media().CameraDevEndCapture();
  }
  void SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) override {
    if (GameApp* app = App()) app->Media().SetVideoRect(x, y, width, height);
  }
  bool PlayMedia(const QEN_String& name) override {
    GameApp* app = App();
    return app && app->Media().PlayMedia(name);
  }
  bool IsMediaPlaying() override {
    GameApp* app = App();
    return app && app->Media().IsMediaPlaying();
  }
  void StopMedia() override {
    if (GameApp* app = App()) app->Media().StopMedia();
  }
  QEN_String GetPreferredLanguage() override {
    Game* g = Game::Current();
    return g ? g->SystemServices().GetPreferredLanguage() : QEN_String();
  }
  QEN_String GetCountryCode() override {
    Game* g = Game::Current();
    return g ? g->SystemServices().GetCountryCode() : QEN_String();
  }
  int32_t MessageBox(const QEN_String& title, const QEN_String& text, int32_t kind, QEN_ScriptContext* context,
                     const QEN_String& function, const std::vector<QEN_String>& button_texts) override {
    Game* g = Game::Current();
    return g ? g->MessageBoxes().Open(title, text, kind, context, function, button_texts) : 0;
  }
  int32_t AddFont(const QEN_String& name) override {
    Game* g = Game::Current();
    return g && g->SystemServices().AddFont(name) ? 1 : 0;
  }
  int32_t RemoveFont(const QEN_String& name) override {
    Game* g = Game::Current();
    return g && g->SystemServices().RemoveFont(name) ? 1 : 0;
  }
  void CaptureScreenshot(const QEN_String& name) override {
    if (Game* g = Game::Current()) g->SaveScreenshot(name);
  }
  bool EnumDisplayMode(int32_t index, int32_t* bits, int32_t* width, int32_t* height, int32_t* frequency) override {
    Game* g = Game::Current();
    return g && g->EnumDisplayMode(index, bits, width, height, frequency);
  }

  // Event managers are filed in the application class's lists.
  EventManager* NewEventManager(uint32_t count, QEN_ScriptContext* context) override {
    GameApp* app = App();
    return app ? app->Objects().NewEventManager(count, context) : nullptr;
  }
  void DeleteEventManager(EventManager* manager) override {
    if (GameApp* app = App()) app->Objects().DeleteEventManager(manager);
  }
  bool IsEventManagerDeleted(EventManager* manager) override {
    GameApp* app = App();
    return app && app->Objects().IsEventManagerPending(manager);
  }

 private:
  static GameApp* App() { return dynamic_cast<GameApp*>(Game::Current()); }
};

GameSystemHost g_host;

}  // namespace

void InstallGameSystemHost() {
  SetSystemHost(&g_host);
  InstallGameLoaderHost();
}

void UninstallGameSystemHost() {
  if (GetSystemHost() == &g_host) SetSystemHost(nullptr);
  UninstallGameLoaderHost();
}
