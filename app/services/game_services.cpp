// The game's side of the service tree: the top-level list, masters and the
// current configuration.
#include <algorithm>

#include "app/core/game.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"

namespace {

bool Listed(const std::vector<GameService*>& list, const GameService* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

void Unlist(std::vector<GameService*>& list, const GameService* s) {
  auto it = std::find(list.begin(), list.end(), s);
  if (it != list.end()) list.erase(it);
}

}  // namespace

int32_t Game::AddService(GameService* s) {
  PauseService(s, 0.0f);
  InsertService(s);
  return 1;
}

int32_t Game::StartService(GameService* s) {
  ResumeService(s);
  s->Start();
  InsertService(s);
  return 1;
}

void Game::InsertService(GameService* s) {
  if (s->flags & SERVICE_MASTER) {
    // A master goes where it already is; unplaced, it becomes top-level.
    if (!s->parent && !Listed(services_, s)) services_.push_back(s), resort_services_ = true;
    return;
  }
  if (s->master) {
    Unlist(services_, s);
    s->master->AddChild(s);
    return;
  }
  if (Listed(services_, s)) return;
  if (!services_.empty() && s->priority < services_.back()->priority) resort_services_ = true;
  services_.push_back(s);
}

bool Game::StopService(GameService* s) {
  if (!(s->flags & SERVICE_MASTER) && !s->master && !(s->flags & SERVICE_DISABLED) && !Listed(services_, s))
    return false;
  PauseService(s, 0.0f);
  s->Stop();
  return true;
}

bool Game::StopAndDetachService(GameService* s) {
  if (!StopService(s)) return false;
  Unlist(services_, s);
  return true;
}

void Game::DetachService(GameService* s) { Unlist(services_, s); }

void Game::SetServicePriority(void* service, int32_t priority) {
  auto* s = static_cast<GameService*>(service);
  if (!s || s->priority == static_cast<uint8_t>(priority)) return;
  s->priority = static_cast<uint8_t>(priority);
  if (s->parent && s->parent->IndexOfChild(s) >= 0) s->parent->ResortChildren();
  else if (Listed(services_, s)) resort_services_ = true;
}

GameService* Game::FindService(const QEN_String& name) {
  if (current_master_) return current_master_->FindChild(name);
  for (GameService* s : services_)
    if (!(s->flags & SERVICE_ENDED) && s->name == name) return s;
  return nullptr;
}

QEN_ScriptContext* Game::GetServiceContext(void* service) {
  return service ? static_cast<GameService*>(service)->GetContext() : nullptr;
}

namespace {

template <typename F>
void ForScriptedServices(const std::vector<GameService*>& list, F f) {
  for (GameService* s : list)
    if (s->GetContext() && !(s->flags & SERVICE_ENDED)) f(s);
}

}  // namespace

GameService* Game::GetService(int32_t n) {
  GameService* found = nullptr;
  int32_t i = 0;
  ForScriptedServices(current_master_ ? current_master_->children : services_, [&](GameService* s) {
    if (i++ == n) found = s;
  });
  return found;
}

int32_t Game::CountServices() {
  int32_t n = 0;
  ForScriptedServices(current_master_ ? current_master_->children : services_, [&](GameService*) { ++n; });
  return n;
}

int32_t Game::CountAwakeServices() {
  int32_t n = 0;
  for (GameService* s : current_master_ ? current_master_->children : services_)
    if (s->GetContext() && !(s->flags & SERVICE_SLEEPING) && s->sleep_time == 0.0f) ++n;
  return n;
}

void Game::CallFunctionInServices(const QEN_String& name) {
  // A call may change the list: walk a copy.
  std::vector<GameService*> list = services_;
  for (GameService* s : list) {
    QEN_ScriptContext* c = s->GetContext();
    if (!c || (s->flags & SERVICE_ENDED)) continue;
    if (QEN_ScriptObjectFunction* f = c->FindFunction(name, 0)) {
      if (auto* ss = dynamic_cast<ScriptGameService*>(s)) ss->CallScriptFunction(f);
    }
  }
}

void Game::SetCurrentService(GameService* s) {
  if (s == current_master_) return;
  current_master_ = s;
  SetConfiguration(s && s->config_copy ? s->config_copy : &config_);
}

void Game::MakeMaster(GameService* s) {
  if (s->flags & SERVICE_MASTER) return;
  auto* copy = new GameConfig(*current_config_);
  copy->main_service = nullptr;
  copy->script_tables.script_globals.SetCaseSensitive(false);
  copy->script_tables.package_files.SetCaseSensitive(false);
  copy->script_tables.package_folders.SetCaseSensitive(false);
  s->config_copy = copy;
  s->flags |= SERVICE_MASTER;
}

void Game::SetConfiguration(GameConfig* record) {
  GameConfig& own = config_;
  if (own.play_frames) record->ftime = static_cast<float>(record->play_frames) * own.ftime / own.play_frames;
  current_config_ = record;
  if (!record->main_service) record->main_service = FindService(QEN_String("main"));
}

void Game::PauseService(GameService* s, float time) {
  s->flags |= SERVICE_SLEEPING;
  s->sleep_time = time;
  if (s->flags & SERVICE_MASTER) {
    std::vector<GameService*> stack{s};
    while (!stack.empty()) {
      GameService* t = stack.back();
      stack.pop_back();
      if (QEN_ScriptContext* c = t->GetContext())
        for (uint32_t i = 0; i < EventManager::GetManagerCount(); ++i) EventManager::GetManager(i)->SetPaused(c, true);
      stack.insert(stack.end(), t->children.begin(), t->children.end());
    }
  }
}

void Game::ResumeService(GameService* s) {
  s->flags &= ~SERVICE_SLEEPING;
  s->sleep_time = 0.0f;
  if (s->flags & SERVICE_MASTER) {
    std::vector<GameService*> stack{s};
    while (!stack.empty()) {
      GameService* t = stack.back();
      stack.pop_back();
      if (QEN_ScriptContext* c = t->GetContext())
        for (uint32_t i = 0; i < EventManager::GetManagerCount(); ++i)
          EventManager::GetManager(i)->SetPaused(c, false);
      stack.insert(stack.end(), t->children.begin(), t->children.end());
    }
  }
}

void Game::DestroyService(GameService* s) {
  if (current_master_ == s) SetCurrentService(nullptr);
  s->Destroy();
  Unlist(services_, s);
  delete s;
}

GameService* Game::ServiceOfContext(QEN_ScriptContext* context) {
  if (!context) return nullptr;
  std::vector<GameService*> stack(services_.begin(), services_.end());
  while (!stack.empty()) {
    GameService* s = stack.back();
    stack.pop_back();
    if (s->GetContext() == context) return s;
    stack.insert(stack.end(), s->children.begin(), s->children.end());
  }
  return nullptr;
}
