// The script profiler: calls and time per script function between its start
// and its end, which prints the table.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEN_Script;
class QEN_String;

// A profile record of one script function.
struct ProfileRecord {
  std::string name;  // the function, or class::function
  int32_t calls = 0;
  double start = 0.0, total = 0.0;
};

// What the profiler reaches of the game: the script engine it turns the
// profiling of on and off, and the clock in seconds.
struct ProfilerLinks {
  std::function<QEN_Script*()> script;
  std::function<double()> seconds;
};

class GameProfiler {
 public:
  explicit GameProfiler(ProfilerLinks links);
  ~GameProfiler();
  GameProfiler(const GameProfiler&) = delete;
  GameProfiler& operator=(const GameProfiler&) = delete;

  // A profile already running ends (and prints) first.
  void Start();
  // Prints the table when anything was recorded, and forgets it.
  void End();
  void Print();
  // The record of the function, its call counted and its clock started; null while off.
  ProfileRecord* BeginRecord(const QEN_String& class_name, const QEN_String& function, bool global);
  bool On() const { return on_; }

 private:
  ProfilerLinks links_;
  bool on_ = false;
  std::vector<ProfileRecord*> records_;
};
