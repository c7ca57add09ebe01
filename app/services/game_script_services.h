// Scripted services: finding or compiling their class, making the service and
// its context with the named arguments, placing it in the tree, and ending it
// with its children and the services it owns.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "foundation/core/qen_string.h"

class GameService;
class GameServices;
class QEN_Script;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObject;
class ScriptGameService;
struct GameConfig;

// What the scripted services reach of the game: the tree they go in, the
// script engine, the context class of the game's scripts, the compile of
// the game's scripts (quietly while a class is tried under its package name,
// with the debug level that silences it), the console's error and warning
// lines, the leak trace, the word that a context is ending, and the
// configuration (folders, the main service).
struct ScriptServiceLinks {
  GameServices* services = nullptr;
  std::function<QEN_Script*()> script;
  std::function<QEN_ScriptContext*()> new_context;
  std::function<QEN_ScriptObject*(const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* context)>
      compile;
  std::function<void(bool quiet)> quiet_compile;
  int32_t* debug_level = nullptr;
  std::function<void(const char* text)> console_error;
  std::function<void(const char* text)> console_warning;
  std::function<bool(QEN_ScriptContext* context, const QEN_String& label, void* object)> trace;
  std::function<void(QEN_ScriptContext* context)> context_ending;
  std::function<GameConfig&()> config;
};

class GameScriptServices {
 public:
  explicit GameScriptServices(ScriptServiceLinks links) : links_(std::move(links)) {}
  GameScriptServices(const GameScriptServices&) = delete;
  GameScriptServices& operator=(const GameScriptServices&) = delete;

  // A service named name running the class class_name, with (property,
  // value) pairs as arguments; null when none was made.
  ScriptGameService* Run(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                         GameService* owner, QEN_ScriptContext* context);
  // Made and initialised, asleep until started.
  ScriptGameService* Load(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                          GameService* owner, QEN_ScriptContext* context);
  void End(GameService* service, bool cascade);
  ScriptGameService* CreateObject(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                  bool add_to_tree, QEN_ScriptContext* context, const char* caller, GameService* owner);
  // The class by name: first inside the caller's class (when `inner_first`),
  // then quietly under the caller's package, then by the bare name; on
  // failure "<caller> :: Script Error" on the console. The caller gets a
  // reference.
  QEN_ScriptObject* FindClass(const QEN_String& class_name, QEN_ScriptContext* context, bool inner_first,
                              const char* caller);
  ScriptGameService* NewService(const QEN_String& name, QEN_ScriptObject* script_class, QEN_ScriptList* arguments,
                                bool add_to_tree, QEN_ScriptContext* context, const char* caller, GameService* owner);
  bool InTree(const GameService* service) const;
  // An object made outside the tree by the current master's own script (or a
  // direct child's) is linked to that master, so it goes when the master goes.
  void LinkToCallersMaster(GameService* made, QEN_ScriptContext* caller);

 private:
  ScriptGameService* Start(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                           GameService* owner, QEN_ScriptContext* context, bool run);

  ScriptServiceLinks links_;
};
