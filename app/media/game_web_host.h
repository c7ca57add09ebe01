// The game's web views on the display's browser: placed by the game window,
// pumped once per update, their pages' loading fired as system events. It
// reaches the game only through its links.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class DisplayBrowserHost;
class EventManager;
class GameWebViews;
namespace plat {
class Window;
}

struct WebHostLinks {
  // The game window, null while there is none.
  std::function<plat::Window*()> window;
  // The game's system events.
  std::function<EventManager&()> events;
};

class GameWebHost {
 public:
  GameWebHost(GameWebViews& views, WebHostLinks links);
  ~GameWebHost();
  GameWebHost(const GameWebHost&) = delete;
  GameWebHost& operator=(const GameWebHost&) = delete;

  // The browser's pages run while the game pumps them, once per update.
  void Install();
  void Uninstall();
  void Pump();

 private:
  GameWebViews& views_;
  WebHostLinks links_;
  std::unique_ptr<DisplayBrowserHost> host_;
};
