// The game's web views on the display's browser: placed by the game window,
// pumped once per update, their pages' loading fired as system events.
#include "api/services/web_view_display.h"
#include "app/core/game_app.h"
#include "platform/window.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

void GameApp::InstallWebHost() {
  auto game_window = [this](WebPoint* origin, uint64_t* id) {
    plat::Window* window = GetWindow();
    if (!window || window->Headless()) return false;
    *id = window->SystemId();
    if (!*id) return false;
    window->GetPosition(&origin->x, &origin->y);
    return true;
  };
  // The address is outside text: a ready value, never parsed as fields.
  auto sink = [this](int32_t event, const QEN_String& address) {
    QEN_ScriptList list;
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      v->SetString(address);
      list.Push(v);
    }
    Events().FireList(event, &list, false, 0);
    for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
  };
  web_host_ = std::make_unique<DisplayBrowserHost>(game_window, sink);
  media_.WebViews().SetHost(web_host_.get());
}

void GameApp::UninstallWebHost() {
  if (media_.WebViews().Host() == web_host_.get()) media_.WebViews().SetHost(nullptr);
  web_host_.reset();
}

void GameApp::PumpWebViews() {
  if (web_host_) web_host_->Pump();
}
