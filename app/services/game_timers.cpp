// Timers on the game clock (milliseconds, standing still while the game is
// paused) or the high-resolution clock (seconds).
#include <algorithm>

#include "app/core/game.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace {

double ClockOf(const Game* g, const GameTimer* t) {
  return t->high_resolution ? Game::GetHiResSeconds() : static_cast<double>(g->GetGameMillis());
}

}  // namespace

void Game::FreeTimer(GameTimer* t) {
  if (t->context)
    if (GameService* s = ServiceOfContext(t->context)) s->RemoveLinkedObject(t);
  TimerFreed(t);
  HandleUnregister(HandleOf(t));
  delete t;
}

GameTimer* Game::NewTimer(const QEN_String& name, GameTimerCallback callback, double period, bool high_resolution) {
  auto* t = new GameTimer();
  t->level_id = level_id;
  t->name = name;
  t->remaining = t->period = period;
  t->high_resolution = high_resolution ? 1 : 0;
  t->callback = callback;
  HandleRegister(t, kTimerTypeMask);
  timers_.push_back(t);
  return t;
}

GameTimer* Game::NewScriptTimer(const QEN_String& name, const QEN_String& function, double period,
                                bool high_resolution, QEN_ScriptContext* context) {
  if (!context) return nullptr;
  QEN_ScriptObjectFunction* f = context->FindFunction(function, 1);
  if (!f) {
    QEN_String text = QEN_String("Event function: ") + function + " not found with 1 parameter";
    ReportScriptError(context, text.CStr());
    return nullptr;
  }
  GameTimer* t = NewTimer(name, nullptr, period, high_resolution);
  t->context = context;
  t->function = f;
  if (GameService* s = ServiceOfContext(context)) s->AddLinkedObject(t);
  return t;
}

GameTimer* Game::FindTimer(const QEN_String& name) {
  for (GameTimer* t : timers_)
    if (t->name.CompareNoCase(name) == 0) return t;
  return nullptr;
}

bool Game::DeleteTimer(GameTimer* t, bool free) {
  auto it = std::find(timers_.begin(), timers_.end(), t);
  if (it == timers_.end()) return false;
  t->stopped = 1;
  t->deleted = 1;
  if (t->context) {
    if (GameService* s = ServiceOfContext(t->context)) s->RemoveLinkedObject(t);
    t->context = nullptr;
  }
  t->user_context = nullptr;
  if (free) {
    timers_.erase(it);
    FreeTimer(t);
  }
  return true;
}

void Game::StartTimer(GameTimer* t) {
  if (t->deleted || !t->stopped) return;
  t->stopped = 0;
  t->start = ClockOf(this, t);
}

void Game::StopTimer(GameTimer* t) {
  if (t->deleted || t->stopped) return;
  t->stopped = 1;
  double elapsed = ClockOf(this, t) - t->start;
  t->remaining = elapsed >= t->remaining ? 0.0 : t->remaining - elapsed;
}

void Game::ResetTimer(GameTimer* t) {
  if (t->deleted) return;
  t->remaining = t->period;
  t->start = ClockOf(this, t);
}

void Game::SetTimerPeriod(GameTimer* t, double period) { t->remaining = t->period = period; }

void Game::DeleteAllTimers() {
  if (running_timers_) {
    // The run walks this list: it frees them all once it has ended.
    for (GameTimer* t : timers_) DeleteTimer(t, false);
    free_all_after_run_ = true;
    return;
  }
  std::vector<GameTimer*> list;
  list.swap(timers_);
  for (GameTimer* t : list) FreeTimer(t);
}

void Game::UpdateTimers() {
  if (timers_.empty()) return;
  const double hires = GetHiResSeconds();
  const double game_ms = static_cast<double>(GetGameMillis());
  running_timers_ = true;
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
  running_timers_ = false;
  if (free_all_after_run_) {
    free_all_after_run_ = false;
    DeleteAllTimers();
    return;
  }
  ReleaseDeletedTimers();
}

void Game::ReleaseDeletedTimers() {
  for (size_t i = timers_.size(); i-- > 0;) {
    GameTimer* t = timers_[i];
    if (!t->deleted || t->level_id != level_id) continue;
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
    FreeTimer(t);
  }
}
