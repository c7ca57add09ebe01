// Debug watches and the per-sentence trace: what the Debug natives set on
// script contexts and the main context's sentence hook runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class GameService;
class QEN_ScriptContext;
class QEN_ScriptObjectFunction;
class QEN_ScriptSentence;

// A debug watch: while its condition (a function of the object's class,
// run in the object's context) is true, the text is logged at each sentence.
struct WatchRecord {
  QEN_ScriptContext* context = nullptr;
  QEN_ScriptObjectFunction* condition = nullptr;
  std::string text;
  bool once = false;
  EngineHandle handle = 0;  // what the script holds
  ~WatchRecord() {
    if (handle) HandleUnregister(handle);
  }
};

// What the watches reach of the game: its switch that traces every
// sentence, the top of its service tree, the folder prefix of a logged
// place, and the game's sentence hook, told whenever a watch or a traced
// context comes or goes.
struct WatchLinks {
  std::function<bool&()> trace;
  std::function<const std::vector<GameService*>&()> services;
  std::function<QEN_String(const QEN_String& folder)> folder_prefix;
  std::function<void()> listeners_changed;
};

class GameWatches {
 public:
  explicit GameWatches(WatchLinks links);
  ~GameWatches();
  GameWatches(const GameWatches&) = delete;
  GameWatches& operator=(const GameWatches&) = delete;

  // Null when the context's class has no such function.
  WatchRecord* Add(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text, bool once);
  bool Remove(WatchRecord* watch);
  size_t Count() const { return watches_.size(); }
  // A non-zero counter traces the context (that many sentences, or always when
  // negative) and lists it among the traced contexts; zero takes it out.
  void SetTrace(QEN_ScriptContext* context, int32_t counter);
  void SetTraceAll(int32_t counter);
  bool TraceSentence(QEN_ScriptContext* context);
  void Run(QEN_ScriptContext* at, QEN_ScriptSentence* sentence);
  // A watch or a traced context needs the sentence hook.
  bool WantsSentences() const { return !watches_.empty() || !traced_contexts_.empty(); }
  // The context is going: its watches go and it leaves the traced list.
  void ForgetContext(QEN_ScriptContext* context);
  void Clear();

 private:
  WatchLinks links_;
  std::vector<WatchRecord*> watches_;
  bool in_watch_ = false;
  std::vector<QEN_ScriptContext*> traced_contexts_;
};
