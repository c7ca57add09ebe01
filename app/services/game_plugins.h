// Plug-in libraries: their natives and constants join the script engine's
// native library "API", and the loaded modules are kept by the name they were
// loaded by, case ignored.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QEN_Script;
class QEN_String;
struct PluginFunctionRecord;
struct ScriptExternValue;

class GamePlugins {
 public:
  explicit GamePlugins(QEN_Script& script) : script_(script) {}
  ~GamePlugins() { UnloadAll(); }
  GamePlugins(const GamePlugins&) = delete;
  GamePlugins& operator=(const GamePlugins&) = delete;

  void RegisterFunction(const PluginFunctionRecord& record);
  // Type 6 an integer, 11 a float, 13 a text constant; any other type registers nothing.
  void RegisterConstant(const QEN_String& name, int32_t type, const ScriptExternValue& value);
  bool Load(const QEN_String& name);
  bool Unload(const QEN_String& name);
  bool IsLoaded(const QEN_String& name) const;
  // Every module's final step, and every module closed, the unloaded ones too.
  void UnloadAll();

 private:
  struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  QEN_Script& script_;
  std::map<std::string, void*, NameLess> modules_;
  std::vector<void*> retired_;  // unloaded, still mapped until the shut-down
};
