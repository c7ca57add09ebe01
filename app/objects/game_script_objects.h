// The game's script objects and containers: objects of script classes that
// scripts make at run time (the Class natives) and bags of named values (the
// Container natives). Both are kept in the game's lists in order of creation
// and traced for leaks; script objects are scripted services outside the
// service tree, released through the deleted-class list.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "api/core/script_object_host.h"
#include "foundation/containers/qen_array.h"

struct GameConfig;
class GameService;
class GameServices;
class QEN_Script;
class QEN_ScriptObject;
class ScriptGameService;

// What the objects reach of the game: the service tree their objects are
// made for, the script engine, the context class of the game's scripts, the
// class lookup and the compile of the game's scripts (which take a
// reference), the link of a new object to its caller's master, the leak
// trace, the deleted-class list of the release pass, the word that a
// context is ending, the destroy of a service, the console's error line,
// the configuration (the save folder) and the debug switches a quiet
// compile or trial turns off.
struct ScriptObjectLinks {
  GameServices* services = nullptr;
  std::function<QEN_Script*()> script;
  std::function<QEN_ScriptContext*()> new_context;
  std::function<QEN_ScriptObject*(const QEN_String& path, QEN_ScriptContext* caller, const char* caller_name)>
      find_class;
  std::function<QEN_ScriptObject*(const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* caller)> compile;
  std::function<void(GameService* made, QEN_ScriptContext* caller)> link_to_callers_master;
  std::function<bool(QEN_ScriptContext* context, const QEN_String& label, void* object)> add_leak_trace;
  std::function<bool(void* object)> remove_leak_trace;
  std::function<void(GameService* object)> add_deleted_class;
  std::function<void(QEN_ScriptContext* context)> context_ending;
  std::function<void(GameService* service)> destroy_service;
  std::function<void(const char* text)> console_error;
  std::function<GameConfig&()> config;
  bool* debug_mode = nullptr;
  int32_t* debug_level = nullptr;
};

class GameScriptObjects : public ScriptObjectHost {
 public:
  explicit GameScriptObjects(ScriptObjectLinks links) : links_(std::move(links)) {}
  ~GameScriptObjects() override = default;
  GameScriptObjects(const GameScriptObjects&) = delete;
  GameScriptObjects& operator=(const GameScriptObjects&) = delete;

  // --- Script objects
  void* NewClassObject(const QEN_String& path, QEN_ScriptList* arguments, QEN_ScriptContext* caller) override;
  void* LoadClassObject(const QEN_String& path, QEN_ScriptContext* caller) override;
  void* CreateClassObject(const QEN_String& source, const QEN_String& name, QEN_ScriptList* arguments,
                          QEN_ScriptContext* caller) override;
  void* CloneClassObject(void* source, QEN_ScriptContext* caller) override;
  void CopyClassProperties(void* destination, void* source) override;
  bool DeleteClassObject(void* object, bool call_destructor) override;
  QEN_ScriptContext* ClassContext(void* object) override;
  QEN_String ClassObjectName(void* object) override;
  bool IsClassObjectDeleted(void* object) override;
  void MoveClassObject(void* object) override;
  bool ClassExists(const QEN_String& path, QEN_ScriptContext* caller) override;
  void ConsoleError(const char* text) override;

  // --- Containers
  Container* NewContainer(const QEN_String& name, QEN_ScriptContext* caller) override;
  Container* LoadContainer(const QEN_String& name, QEN_ScriptContext* caller) override;
  bool SaveContainer(Container* container, const QEN_String& file, QEN_ScriptContext* caller) override;
  void DeleteContainer(Container* container) override;
  Container* CloneContainer(Container* source, QEN_ScriptContext* caller) override;
  Container* ContainerFromString(const QEN_String& text, QEN_ScriptContext* caller) override;
  Container* ContainerFromXMLString(const QEN_String& text, QEN_ScriptContext* caller) override;

  // --- What the shell asks
  // A service is being destroyed: it leaves the class list and its handle
  // goes; a master is forgotten by every listed object.
  void ForgetService(GameService* service);
  // The final step: every listed object, last first; then the containers.
  void FreeClassObjects();
  void FreeContainers();
  uint32_t CountClassObjects() const { return class_list_.GetCount(); }
  ScriptGameService* ClassObjectAt(uint32_t i) const {
    return static_cast<ScriptGameService*>(class_list_.Get(static_cast<int32_t>(i)));
  }
  uint32_t CountContainers() const { return containers_.GetCount(); }

 private:
  // Finds or compiles the class a path names (the caller's package first,
  // silently); null after the console line "<caller_name> :: Script Error".
  QEN_ScriptObject* FindClass(const QEN_String& path, QEN_ScriptContext* caller, const char* caller_name);
  // A scripted service of the class outside the tree, with its own instance
  // and a handle that marks it a script object; it holds the class reference.
  ScriptGameService* BuildObject(const QEN_String& name, QEN_ScriptObject* script_class, QEN_ScriptContext* caller);
  void RegisterClassObject(ScriptGameService* object, QEN_ScriptList* arguments, QEN_ScriptContext* caller);
  void ListObject(ScriptGameService* object, const QEN_String& label, QEN_ScriptContext* caller);
  // Deletes the object again when its constructor stopped its instance.
  void* KeepUnlessStopped(ScriptGameService* object);
  ScriptGameService* Listed(void* object) const;

  Container* MakeContainer(QEN_ScriptObject* script_class, const QEN_String& name);
  void FileContainer(Container* container, const QEN_String& label, QEN_ScriptContext* caller);
  void DestroyContainer(Container* container);
  QEN_ScriptObject* CompileContainerClass(const QEN_String& name, QEN_ScriptContext* caller, bool muted,
                                          QEN_String& folder);

  ScriptObjectLinks links_;
  QEN_Array class_list_{0, 8};
  QEN_Array containers_{0, 8};
};
