// The game's side of the Service and Timer natives: the service tree and the
// timer list behind the ServiceHost interface.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "api/core/service_host.h"

class GameService;
class GameServices;
class GameTimers;

// What the host reaches beyond the tree and the timers: making a scripted
// service (run or only loaded), the game's pause and resume of a service
// (which stop and start its timers), ending one, the configuration's
// automatic pause and resume calls, and the leak trace of new timers.
struct ServiceHostLinks {
  GameServices* services = nullptr;
  GameTimers* timers = nullptr;
  std::function<GameService*(const QEN_String& name, const QEN_String& file, QEN_ScriptList* parameters,
                             GameService* parent, QEN_ScriptContext* context, bool run)>
      load;
  std::function<void(GameService*, float)> pause;
  std::function<void(GameService*)> resume;
  std::function<void(GameService*, bool cascade)> end;
  std::function<bool()> autocall;
  std::function<void(QEN_ScriptContext* context, const QEN_String& label, void* object)> trace;
};

std::unique_ptr<ServiceHost> MakeGameServiceHost(ServiceHostLinks links);
