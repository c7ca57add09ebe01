// The game's web views on the display's browser: placed by the game window,
// pumped once per update, their pages' loading fired as system events.
#include "app/media/game_web_host.h"

#include "api/services/web_view_display.h"
#include "events/event_manager.h"
#include "platform/window.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

GameWebHost::GameWebHost(GameWebViews& views, WebHostLinks links) : views_(views), links_(std::move(links)) {}

GameWebHost::~GameWebHost() = default;

void GameWebHost::Install() {
  auto game_window = [this](WebPoint* origin, uint64_t* id) {
    plat::Window* window = links_.window();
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
    links_.events().FireList(event, &list, false, 0);
    for (uint32_t i = 0; i < list.GetCount(); ++i) ReleaseScriptValue(list.GetValue(i));
  };
  host_ = std::make_unique<DisplayBrowserHost>(game_window, sink);
  views_.SetHost(host_.get());
}

void GameWebHost::Uninstall() {
  if (views_.Host() == host_.get()) views_.SetHost(nullptr);
  host_.reset();
}

void GameWebHost::Pump() {
  if (host_) host_->Pump();
}
