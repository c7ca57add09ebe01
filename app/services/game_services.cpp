// The service tree as a whole: the top-level list, masters and the current
// configuration.
#include <algorithm>

#include "app/config/game_config.h"
#include "app/services/game_service.h"
#include "events/event_manager.h"
#include "script/runtime/qen_script_context.h"

namespace {

bool Listed(const std::vector<GameService*>& list, const GameService* s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

void Unlist(std::vector<GameService*>& list, const GameService* s) {
  auto it = std::find(list.begin(), list.end(), s);
  if (it != list.end()) list.erase(it);
}

bool InTree(const std::vector<GameService*>& list, const GameService* s) {
  for (const GameService* t : list)
    if (t == s || InTree(t->Children(), s)) return true;
  return false;
}

}  // namespace

int32_t GameServices::Add(GameService* s) {
  Pause(s, 0.0f);
  Insert(s);
  return 1;
}

int32_t GameServices::Start(GameService* s) {
  Resume(s);
  s->Start();
  Insert(s);
  return 1;
}

void GameServices::Insert(GameService* s) {
  if (s->flags & SERVICE_MASTER) {
    // A master goes where it already is; unplaced, it becomes top-level.
    if (!s->Parent() && !Listed(services_, s)) services_.push_back(s), resort_ = true;
    return;
  }
  if (s->master) {
    Unlist(services_, s);
    s->master->AddChild(s);
    return;
  }
  if (Listed(services_, s)) return;
  if (!services_.empty() && s->priority < services_.back()->priority) resort_ = true;
  services_.push_back(s);
}

bool GameServices::Stop(GameService* s) {
  if (!(s->flags & SERVICE_MASTER) && !s->master && !(s->flags & SERVICE_DISABLED) && !Listed(services_, s))
    return false;
  Pause(s, 0.0f);
  s->Stop();
  return true;
}

bool GameServices::StopAndDetach(GameService* s) {
  if (!Stop(s)) return false;
  Unlist(services_, s);
  return true;
}

void GameServices::Detach(GameService* s) { Unlist(services_, s); }

void GameServices::SetPriority(GameService* s, int32_t priority) {
  if (!s || s->priority == static_cast<uint8_t>(priority)) return;
  s->priority = static_cast<uint8_t>(priority);
  if (s->Parent() && s->Parent()->IndexOfChild(s) >= 0) s->Parent()->ResortChildren();
  else if (Listed(services_, s))
    resort_ = true;
}

GameService* GameServices::Find(const QEN_String& name) {
  if (current_master_) return current_master_->FindChild(name);
  for (GameService* s : services_)
    if (!(s->flags & SERVICE_ENDED) && s->name == name) return s;
  return nullptr;
}

namespace {

template <typename F>
void ForScriptedServices(const std::vector<GameService*>& list, F f) {
  for (GameService* s : list)
    if (s->GetContext() && !(s->flags & SERVICE_ENDED)) f(s);
}

}  // namespace

GameService* GameServices::Get(int32_t n) {
  GameService* found = nullptr;
  int32_t i = 0;
  ForScriptedServices(current_master_ ? current_master_->Children() : services_, [&](GameService* s) {
    if (i++ == n) found = s;
  });
  return found;
}

int32_t GameServices::Count() {
  int32_t n = 0;
  ForScriptedServices(current_master_ ? current_master_->Children() : services_, [&](GameService*) { ++n; });
  return n;
}

int32_t GameServices::CountAwake() {
  int32_t n = 0;
  for (GameService* s : current_master_ ? current_master_->Children() : services_)
    if (s->GetContext() && !(s->flags & SERVICE_SLEEPING) && s->sleep_time == 0.0f) ++n;
  return n;
}

void GameServices::CallFunctionInAll(const QEN_String& name) {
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

void GameServices::SetCurrent(GameService* s) {
  if (s == current_master_) return;
  current_master_ = s;
  links_.set_configuration(s && s->ConfigCopy() ? s->ConfigCopy() : &links_.own_config());
}

void GameServices::MakeMaster(GameService* s) {
  if (s->flags & SERVICE_MASTER) return;
  auto* copy = new GameConfig(links_.config());
  copy->main_service = nullptr;
  copy->script_tables.script_globals.SetCaseSensitive(false);
  copy->script_tables.package_files.SetCaseSensitive(false);
  copy->script_tables.package_folders.SetCaseSensitive(false);
  s->SetConfigCopy(copy);
  s->flags |= SERVICE_MASTER;
}

void GameServices::Sleep(GameService* s, float time) {
  s->flags |= SERVICE_SLEEPING;
  s->sleep_time = time;
  if (s->flags & SERVICE_MASTER) {
    std::vector<GameService*> stack{s};
    while (!stack.empty()) {
      GameService* t = stack.back();
      stack.pop_back();
      if (QEN_ScriptContext* c = t->GetContext())
        for (uint32_t i = 0; i < EventManager::GetManagerCount(); ++i) EventManager::GetManager(i)->SetPaused(c, true);
      stack.insert(stack.end(), t->Children().begin(), t->Children().end());
    }
  }
}

void GameServices::Wake(GameService* s) {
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
      stack.insert(stack.end(), t->Children().begin(), t->Children().end());
    }
  }
}

void GameServices::Remove(GameService* s) {
  if (current_master_ == s) SetCurrent(nullptr);
  s->Destroy();
  Unlist(services_, s);
  delete s;
}

GameService* GameServices::OfContext(QEN_ScriptContext* context) {
  if (!context) return nullptr;
  std::vector<GameService*> stack(services_.begin(), services_.end());
  while (!stack.empty()) {
    GameService* s = stack.back();
    stack.pop_back();
    if (s->GetContext() == context) return s;
    stack.insert(stack.end(), s->Children().begin(), s->Children().end());
  }
  return nullptr;
}

bool GameServices::Contains(const GameService* service) const { return service && InTree(services_, service); }

float GameServices::FrameTime() const { return links_.config().ftime; }

void GameServices::MoveAll(float ftime) {
  size_t count = services_.size();
  for (size_t i = 0; i < count && i < services_.size(); ++i) {
    GameService* s = services_[i];
    if (s->flags & SERVICE_DISABLED) continue;
    if (!(s->flags & SERVICE_SLEEPING) && !s->InBlockingRun()) s->Move();
    s->CountDownSleep(ftime);
  }
  if (resort_) {
    std::stable_sort(services_.begin(), services_.end(),
                     [](const GameService* a, const GameService* b) { return a->priority < b->priority; });
    resort_ = false;
  }
}

void GameServices::DrawAll() {
  for (size_t i = 0; i < services_.size(); ++i) {
    GameService* s = services_[i];
    if ((s->flags & SERVICE_VISIBLE) && !(s->flags & (SERVICE_DISABLED | SERVICE_ENDED))) s->Draw();
  }
}

// Depth first, last to first.
void GameServices::SweepEnded(std::vector<GameService*>& list, bool top) {
  for (size_t i = list.size(); i-- > 0;) {
    if (i >= list.size()) continue;
    GameService* s = list[i];
    if (!s->Children().empty()) SweepEnded(s->ChildList(), false);
    if (!(s->flags & SERVICE_ENDED) || (s->flags & SERVICE_DISABLED) || s->level_id != LevelId()) continue;
    if (s->IsBusy()) {
      s->StopExecution();
      continue;
    }
    if (i < list.size() && list[i] == s) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (!top) s->SetParent(nullptr);
    Destroy(s);
  }
}

void GameServices::SweepEnded() { SweepEnded(services_, true); }

void GameServices::DestroyTopLevel() {
  for (size_t i = services_.size(); i-- > 0;) {
    if (i < services_.size()) Destroy(services_[i]);
  }
}

void GameServices::DestroyTopLevelAtShutdown() {
  for (size_t i = services_.size(); i-- > 0;) {
    if (i >= services_.size()) continue;
    GameService* s = services_[i];
    if (s->flags & SERVICE_DISABLED) continue;
    if (auto* ss = dynamic_cast<ScriptGameService*>(s)) ss->DropFunction(ScriptServiceFunctions::kFinal);
    Destroy(s);
  }
  services_.clear();
}
