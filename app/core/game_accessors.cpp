// The timers a paused service tree stops and takes up again.
#include <algorithm>

#include "app/core/game_app.h"
#include "app/services/game_timers.h"

void Game::StopServiceTimers(GameService* service) {
  if (!service) return;
  Game& app = *this;
  service->stopped_timers.clear();
  QEN_ScriptContext* context = service->GetContext();
  if (context) {
    // A copy: stopping changes nothing in the list, but a timer's owner may.
    const std::vector<GameTimer*> timers = app.Timers().List();
    for (GameTimer* timer : timers) {
      if (timer->context != context || timer->stopped || timer->deleted) continue;
      service->stopped_timers.push_back(timer);
      app.Timers().Stop(timer);
    }
  }
  for (GameService* child : service->children) StopServiceTimers(child);
}

void Game::StartServiceTimers(GameService* service) {
  if (!service) return;
  Game& app = *this;
  const std::vector<GameTimer*>& live = app.Timers().List();
  for (void* entry : service->stopped_timers) {
    auto* timer = static_cast<GameTimer*>(entry);
    // A timer deleted while the service slept is no longer the game's.
    if (std::find(live.begin(), live.end(), timer) != live.end() && !timer->deleted) app.Timers().Start(timer);
  }
  service->stopped_timers.clear();
  for (GameService* child : service->children) StartServiceTimers(child);
}

void GameApp::PauseService(GameService* service, float time) {
  Game::PauseService(service, time);
  StopServiceTimers(service);
}

void GameApp::ResumeService(GameService* service) {
  Game::ResumeService(service);
  StartServiceTimers(service);
}
