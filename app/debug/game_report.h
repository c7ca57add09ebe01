// The debug report: a snapshot of memory by kind, script statistics, frame
// rates, services, timers, sprites, scenes, named resources, live contexts
// and render objects, written to the log in one go.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

class GameScriptObjects;
class GameService;
class GameTimers;
class QEN_Array;
class QEN_Script;
class Render;
class SpriteGame;

// The frame rates of the last whole second.
struct ReportFrameRates {
  int32_t draws = 0, updates = 0, passes = 0;
};

// What the report reads of the game: the renderer (null before the system
// starts), the script engine, the script objects, the service tree's top,
// the timers, the frame rates, the sprite managers and the listed scenes.
struct ReportLinks {
  std::function<Render*()> render;
  std::function<QEN_Script*()> script;
  std::function<GameScriptObjects&()> script_objects;
  std::function<const std::vector<GameService*>&()> services;
  std::function<GameTimers&()> timers;
  std::function<ReportFrameRates()> frame_rates;
  std::function<SpriteGame&()> sprites;
  std::function<QEN_Array&()> scenes;
};

class GameReport {
 public:
  explicit GameReport(ReportLinks links);
  GameReport(const GameReport&) = delete;
  GameReport& operator=(const GameReport&) = delete;

  void Write();

 private:
  ReportLinks links_;
};
