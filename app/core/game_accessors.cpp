// Small accessors of the game: configuration texts, folder texts and the
// paths made of the game folder and one of them, and the timers a paused
// service tree stops and takes up again.
#include <algorithm>

#include "app/core/game_app.h"
#include "app/services/game_timers.h"

namespace {

QEN_String Folder(Game& app, int32_t slot) { return app.Config().folders[slot]; }

QEN_String GamePath(Game& app, int32_t slot) { return Folder(app, FOLDER_GAME) + Folder(app, slot); }

}  // namespace

QEN_String Game::GetLanguage() { return Config().language; }
QEN_String Game::GetMusicPath() { return GamePath(*this, FOLDER_MUSIC); }
QEN_String Game::GetScenePath() { return GamePath(*this, FOLDER_SCENE); }
QEN_String Game::GetScriptPath() { return GamePath(*this, FOLDER_SCRIPT); }
QEN_String Game::GetShaderPath() { return GamePath(*this, FOLDER_SHADER); }
QEN_String Game::GetVideoPath() { return GamePath(*this, FOLDER_VIDEO); }
QEN_String Game::GetFontPath() { return GamePath(*this, FOLDER_FONT); }
QEN_String Game::GetMessagePath() { return GamePath(*this, FOLDER_MESSAGE); }
QEN_String Game::GetMusicFolder() { return Folder(*this, FOLDER_MUSIC); }
QEN_String Game::GetSceneFolder() { return Folder(*this, FOLDER_SCENE); }
QEN_String Game::GetShaderFolder() { return Folder(*this, FOLDER_SHADER); }
QEN_String Game::GetVideoFolder() { return Folder(*this, FOLDER_VIDEO); }
QEN_String Game::GetMainScriptName() { return Config().main_script; }
QEN_String Game::GetNamespace() { return Config().name_space; }
QEN_String Game::GetUser() { return Config().user; }
QEN_String Game::GetPassword() { return Config().password; }
QEN_String Game::GetPushSenderId() { return Config().push_sender_id; }
QEN_String Game::GetRelativePackageFolder() { return Config().relative_package_folder; }

void Game::StopServiceTimers(GameService* service) {
  if (!service) return;
  Game& app = *this;
  service->ClearStoppedTimers();
  QEN_ScriptContext* context = service->GetContext();
  if (context) {
    // A copy: stopping changes nothing in the list, but a timer's owner may.
    const std::vector<GameTimer*> timers = app.Timers().List();
    for (GameTimer* timer : timers) {
      if (timer->context != context || timer->stopped || timer->deleted) continue;
      service->AddStoppedTimer(timer);
      app.Timers().Stop(timer);
    }
  }
  for (GameService* child : service->children) StopServiceTimers(child);
}

void Game::StartServiceTimers(GameService* service) {
  if (!service) return;
  Game& app = *this;
  const std::vector<GameTimer*>& live = app.Timers().List();
  for (void* entry : service->StoppedTimers()) {
    auto* timer = static_cast<GameTimer*>(entry);
    // A timer deleted while the service slept is no longer the game's.
    if (std::find(live.begin(), live.end(), timer) != live.end() && !timer->deleted) app.Timers().Start(timer);
  }
  service->ClearStoppedTimers();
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
