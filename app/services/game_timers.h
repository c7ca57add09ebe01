// The game's timers, on the game clock (milliseconds, standing still while
// the game is paused) or the high-resolution clock (seconds). A timer made for
// a script context is linked to that context's service; freeing one tells
// the game first.
#pragma once
#include <vector>

#include "app/services/game_timer.h"

class Game;

class GameTimers {
 public:
  explicit GameTimers(Game& game) : game_(game) {}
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

 private:
  void Free(GameTimer* timer);

  Game& game_;
  std::vector<GameTimer*> timers_;
  bool running_ = false;             // inside Update
  bool free_all_after_run_ = false;  // DeleteAll came from a timer function
};
