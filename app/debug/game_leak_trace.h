// The leak trace: objects scripts created, recorded with the script position
// that created them, until they are deleted; the report lists what is left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QEN_ScriptContext;
class QEN_String;

// A leak-trace record: where a script created an object, and what it is.
struct LeakRecord {
  int32_t line = 0;
  std::string folder, file;
  std::string label;
  void* object = nullptr;
};

// What the trace reaches of the game: the switch that keeps it recording
// (the -leaks option; starting and reporting turn it on and off), and
// whether the report shows each file's folder.
struct LeakTraceLinks {
  std::function<bool&()> enabled;
  std::function<bool()> full_path;
};

class GameLeakTrace {
 public:
  explicit GameLeakTrace(LeakTraceLinks links);
  GameLeakTrace(const GameLeakTrace&) = delete;
  GameLeakTrace& operator=(const GameLeakTrace&) = delete;

  // False while the trace is off, or without an object or a context.
  bool Add(QEN_ScriptContext* context, const QEN_String& label, void* object);
  bool Remove(void* object);
  // A trace already running reports first.
  void Start();
  // Writes what is still recorded (while on), turns the trace off and forgets it.
  void Report();
  size_t Count() const { return records_.size(); }

 private:
  LeakTraceLinks links_;
  std::vector<LeakRecord> records_;
};
