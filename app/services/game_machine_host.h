// The application's side of the emulated machines: their event managers are
// the game's (deleted after the handlers that may be running), their sound
// goes to a PCM stream of the game's sound device, their input is the
// engine's, and a machine going away leaves every service that draws it.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/qen_string.h"

class EventManager;
class GameServices;
class GameTimers;
class Input;
class Music;
class QEN_Font;
struct GameConfig;

// What the host reaches of the game: the service tree a machine leaves, the
// timers machine timers run as, the event managers of the game's lists, the
// sound device and the input object (either may be missing), the
// configuration whose pace a video chip sets, the draw period of the frame
// scheduler, whether the window is active, the render size, the game's fonts
// (loaded from the font folder given), and the machine's MAC address.
struct MachineHostLinks {
  GameServices* services = nullptr;
  GameTimers* timers = nullptr;
  std::function<EventManager*(uint32_t count)> new_event_manager;
  std::function<void(EventManager*)> delete_event_manager;
  std::function<Music*()> music;
  std::function<Input*()> input;
  std::function<GameConfig&()> config;
  std::function<double()> draw_period;
  std::function<void(double)> set_draw_period;
  std::function<bool()> active;
  std::function<void(int32_t* width, int32_t* height)> render_size;
  std::function<QEN_Font*(const QEN_String& folder, const QEN_String& name, float size)> load_font;
  std::function<void(QEN_Font*, float x, float y, const QEN_String& text, uint32_t colour, uint32_t flags)> print_text;
  std::function<void(QEN_Font*)> release_font;
  std::function<QEN_String()> mac_address;
};

// The application object installs it while it lives.
void InstallGameMachineHost(MachineHostLinks links);
void UninstallGameMachineHost();
