// The game's timers, on the game clock (milliseconds, standing still while
// the game is paused) or the high-resolution clock (seconds). A timer made for
// a script context is linked to that context's service; freeing one tells
// the game first.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/services/game_timer.h"

class GameService;
class QEN_ScriptContext;

// What the timers reach of the game: the service a context belongs to (or
// null), the word that a timer is about to be freed, the current
// garbage-collection level, and its two clocks.
struct TimerLinks {
  std::function<GameService*(QEN_ScriptContext*)> service_of;
  std::function<void(GameTimer*)> freed;
  std::function<int32_t()> level_id;
  std::function<int64_t()> game_millis;
  std::function<double()> hires_seconds;
};

class GameTimers {
 public:
  explicit GameTimers(TimerLinks links) : links_(std::move(links)) {}
  GameTimers(const GameTimers&) = delete;
  GameTimers& operator=(const GameTimers&) = delete;

  GameTimer* New(const QEN_String& name, GameTimerCallback callback, double period, bool high_resolution);
  // Null, with a script error, when the context has no such one-argument function.
  GameTimer* NewScript(const QEN_String& name, const QEN_String& function, double period, bool high_resolution,
                       QEN_ScriptContext* context);
  // By name, case ignored.
  GameTimer* Find(const QEN_String& name);
  // False for a timer not in the list; without free it stays listed, deleted.
  bool Delete(GameTimer* timer, bool free);
  void Start(GameTimer* timer);
  void Stop(GameTimer* timer);
  void Reset(GameTimer* timer);
  void SetPeriod(GameTimer* timer, double period);
  void DeleteAll();
  // Fires the timers that are due.
  void Update();
  // Frees the deleted timers of the game's current garbage-collection level.
  void ReleaseDeleted();
  const std::vector<GameTimer*>& List() const { return timers_; }
  // A paused service's running timers stop and are remembered; resuming
  // starts those again. Children too, depth first.
  void StopServiceTimers(GameService* service);
  void StartServiceTimers(GameService* service);

 private:
  void Free(GameTimer* timer);
  double ClockOf(const GameTimer* timer) const;

  TimerLinks links_;
  std::vector<GameTimer*> timers_;
  bool running_ = false;             // inside Update
  bool free_all_after_run_ = false;  // DeleteAll came from a timer function
};
