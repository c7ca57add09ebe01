#include "app/services/game_timers.h"

#include <algorithm>

#include "app/services/game_service.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

double GameTimers::ClockOf(const GameTimer* t) const {
  return t->high_resolution ? links_.hires_seconds() : static_cast<double>(links_.game_millis());
}

void GameTimers::Free(GameTimer* t) {
  if (t->context)
    if (GameService* s = links_.service_of(t->context)) s->RemoveLinkedObject(t);
  links_.freed(t);
  HandleUnregister(HandleOf(t));
  delete t;
}

GameTimer* GameTimers::New(const QEN_String& name, GameTimerCallback callback, double period, bool high_resolution) {
  auto* t = new GameTimer();
  t->level_id = links_.level_id();
  t->name = name;
  t->remaining = t->period = period;
  t->high_resolution = high_resolution ? 1 : 0;
  t->callback = callback;
  HandleRegister(t, kTimerTypeMask);
  timers_.push_back(t);
  return t;
}

GameTimer* GameTimers::NewScript(const QEN_String& name, const QEN_String& function, double period,
                                 bool high_resolution, QEN_ScriptContext* context) {
  if (!context) return nullptr;
  QEN_ScriptObjectFunction* f = context->FindFunction(function, 1);
  if (!f) {
    QEN_String text = QEN_String("Event function: ") + function + " not found with 1 parameter";
    ReportScriptError(context, text.CStr());
    return nullptr;
  }
  GameTimer* t = New(name, nullptr, period, high_resolution);
  t->context = context;
  t->function = f;
  if (GameService* s = links_.service_of(context)) s->AddLinkedObject(t);
  return t;
}

GameTimer* GameTimers::Find(const QEN_String& name) {
  for (GameTimer* t : timers_)
    if (t->name.CompareNoCase(name) == 0) return t;
  return nullptr;
}

bool GameTimers::Delete(GameTimer* t, bool free) {
  auto it = std::find(timers_.begin(), timers_.end(), t);
  if (it == timers_.end()) return false;
  t->stopped = 1;
  t->deleted = 1;
  if (t->context) {
    if (GameService* s = links_.service_of(t->context)) s->RemoveLinkedObject(t);
    t->context = nullptr;
  }
  t->user_context = nullptr;
  if (free) {
    timers_.erase(it);
    Free(t);
  }
  return true;
}

void GameTimers::Start(GameTimer* t) {
  if (t->deleted || !t->stopped) return;
  t->stopped = 0;
  t->start = ClockOf(t);
}

void GameTimers::Stop(GameTimer* t) {
  if (t->deleted || t->stopped) return;
  t->stopped = 1;
  double elapsed = ClockOf(t) - t->start;
  t->remaining = elapsed >= t->remaining ? 0.0 : t->remaining - elapsed;
}

void GameTimers::Reset(GameTimer* t) {
  if (t->deleted) return;
  t->remaining = t->period;
  t->start = ClockOf(t);
}

void GameTimers::SetPeriod(GameTimer* t, double period) { t->remaining = t->period = period; }

void GameTimers::DeleteAll() {
  if (running_) {
    // The run walks this list: it frees them all once it has ended.
    for (GameTimer* t : timers_) Delete(t, false);
    free_all_after_run_ = true;
    return;
  }
  std::vector<GameTimer*> list;
  list.swap(timers_);
  for (GameTimer* t : list) Free(t);
}

void GameTimers::Update() {
  if (timers_.empty()) return;
  const double hires = links_.hires_seconds();
  const double game_ms = static_cast<double>(links_.game_millis());
  running_ = true;
  // A timer's function may create or delete timers: indexes, re-checked.
  for (size_t i = timers_.size(); i-- > 0;) {
    if (i >= timers_.size()) continue;
    GameTimer* t = timers_[i];
    if (t->stopped) continue;
    double now = t->high_resolution ? hires : game_ms;
    if (now - t->start < t->remaining) continue;
    t->start = now;
    t->remaining = t->period;
    if (t->context && t->function) {
      QEN_ScriptContext* c = t->context;
      QEN_ScriptList arguments;
      c->AddPointerArgument(&arguments, nullptr, HandleOf(t), false);
      c->CallFunction(t->function, &arguments, nullptr, c);
      for (uint32_t k = 0; k < arguments.GetCount(); ++k) ReleaseScriptValue(arguments.GetValue(k));
    } else if (t->callback) {
      t->callback(t);
    }
  }
  running_ = false;
  if (free_all_after_run_) {
    free_all_after_run_ = false;
    DeleteAll();
    return;
  }
  ReleaseDeleted();
}

void GameTimers::ReleaseDeleted() {
  for (size_t i = timers_.size(); i-- > 0;) {
    GameTimer* t = timers_[i];
    if (!t->deleted || t->level_id != links_.level_id()) continue;
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
    Free(t);
  }
}

void GameTimers::StopServiceTimers(GameService* service) {
  if (!service) return;
  service->ClearStoppedTimers();
  QEN_ScriptContext* context = service->GetContext();
  if (context) {
    // A copy: stopping changes nothing in the list, but a timer's owner may.
    const std::vector<GameTimer*> timers = List();
    for (GameTimer* timer : timers) {
      if (timer->context != context || timer->stopped || timer->deleted) continue;
      service->AddStoppedTimer(timer);
      Stop(timer);
    }
  }
  for (GameService* child : service->Children()) StopServiceTimers(child);
}

void GameTimers::StartServiceTimers(GameService* service) {
  if (!service) return;
  const std::vector<GameTimer*>& live = List();
  for (void* entry : service->StoppedTimers()) {
    auto* timer = static_cast<GameTimer*>(entry);
    // A timer deleted while the service slept is no longer the game's.
    if (std::find(live.begin(), live.end(), timer) != live.end() && !timer->deleted) Start(timer);
  }
  service->ClearStoppedTimers();
  for (GameService* child : service->Children()) StartServiceTimers(child);
}
