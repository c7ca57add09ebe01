// Small accessors of the game: configuration texts, folder texts and the
// paths made of the game folder and one of them, and the timers a paused
// service tree stops and takes up again.
#include <algorithm>

#include "app/core/game_app.h"
#include "app/objects/game_objects.h"
#include "app/services/game_timers.h"

namespace {

QEN_String Folder(GameApp& app, int32_t slot) { return app.Config().folders[slot]; }

QEN_String GamePath(GameApp& app, int32_t slot) { return Folder(app, FOLDER_GAME) + Folder(app, slot); }

}  // namespace

QEN_String GameObjects::GetLanguage() { return App().Config().language; }
QEN_String GameObjects::GetMusicPath() { return GamePath(App(), FOLDER_MUSIC); }
QEN_String GameObjects::GetScenePath() { return GamePath(App(), FOLDER_SCENE); }
QEN_String GameObjects::GetScriptPath() { return GamePath(App(), FOLDER_SCRIPT); }
QEN_String GameObjects::GetShaderPath() { return GamePath(App(), FOLDER_SHADER); }
QEN_String GameObjects::GetVideoPath() { return GamePath(App(), FOLDER_VIDEO); }
QEN_String GameObjects::GetFontPath() { return GamePath(App(), FOLDER_FONT); }
QEN_String GameObjects::GetMessagePath() { return GamePath(App(), FOLDER_MESSAGE); }
QEN_String GameObjects::GetMusicFolder() { return Folder(App(), FOLDER_MUSIC); }
QEN_String GameObjects::GetSceneFolder() { return Folder(App(), FOLDER_SCENE); }
QEN_String GameObjects::GetShaderFolder() { return Folder(App(), FOLDER_SHADER); }
QEN_String GameObjects::GetVideoFolder() { return Folder(App(), FOLDER_VIDEO); }
QEN_String GameObjects::GetMainScriptName() { return App().Config().main_script; }
QEN_String GameObjects::GetNamespace() { return App().Config().name_space; }
QEN_String GameObjects::GetUser() { return App().Config().user; }
QEN_String GameObjects::GetPassword() { return App().Config().password; }
QEN_String GameObjects::GetPushSenderId() { return App().Config().push_sender_id; }
QEN_String GameObjects::GetRelativePackageFolder() { return App().Config().relative_package_folder; }

void GameObjects::StopServiceTimers(GameService* service) {
  if (!service) return;
  GameApp& app = App();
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

void GameObjects::StartServiceTimers(GameService* service) {
  if (!service) return;
  GameApp& app = App();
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
