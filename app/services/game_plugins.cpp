#include "app/services/game_plugins.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "platform/fs.h"
#include "platform/shared_library.h"
#include "script/runtime/native_library.h"
#include "script/runtime/plugin_records.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_type.h"

namespace {

// A plug-in's log line, verbatim: its text is never a format.
void PluginLogLine(const char* text) {
  if (text) Log("%s", text);
}

bool HasFolderPart(const QEN_String& name) {
  return strchr(name.CStr(), '/') != nullptr || strchr(name.CStr(), '\\') != nullptr;
}

template <typename Function>
Function Export(void* module, const char* name) {
  return reinterpret_cast<Function>(plat::SharedLibrarySymbol(module, name));
}

}  // namespace

bool GamePlugins::NameLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

void GamePlugins::RegisterFunction(const PluginFunctionRecord& record) {
  NativeLibrary* library = script_.GetLibrary(0);
  if (!library || !record.function) return;
  // A record is outside input: its name is read only inside its 256 bytes.
  char name[sizeof record.name];
  memcpy(name, record.name, sizeof name);
  name[sizeof name - 1] = 0;
  library->RegisterFunction(QEN_String(name), reinterpret_cast<void*>(record.function), record.min_args,
                            record.max_args, QEN_ScriptType(record.return_type, QEN_String()), NATIVE_FLAG_PLUGIN);
}

void GamePlugins::RegisterConstant(const QEN_String& name, int32_t type, const ScriptExternValue& value) {
  NativeLibrary* library = script_.GetLibrary(0);
  if (!library) return;
  switch (type) {
    case 6: library->RegisterIntConstant(name, value.value.i32); break;
    case 11: library->RegisterFloatConstant(name, value.value.f32); break;
    case 13:
      library->RegisterStringConstant(name, QEN_String(value.data ? static_cast<const char*>(value.data) : ""));
      break;
    default: break;
  }
}

bool GamePlugins::Load(const QEN_String& name) {
  const std::string key(name.CStr());
  if (modules_.count(key)) return true;
  // Always a path: the loader never searches the system's folders.
  std::string path = HasFolderPart(name) ? key : plat::CurrentDir() + "/" + key;
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string reason;
  void* module = plat::OpenSharedLibrary(path.c_str(), &reason);
  // Scripts name Windows libraries: the same name as a shared object.
  const size_t dot = path.size() >= 4 ? path.size() - 4 : std::string::npos;
  if (!module && dot != std::string::npos && strcasecmp(path.c_str() + dot, ".dll") == 0)
    module = plat::OpenSharedLibrary((path.substr(0, dot) + ".so").c_str(), &reason);
  if (!module) {
    Log("DLL_Error :: Import Module <%s> can't be loaded", path.c_str());
    return false;
  }
  auto count_functions = Export<PluginCountFunction>(module, "GetNumberOfFunctions");
  auto count_constants = Export<PluginCountFunction>(module, "GetNumberOfConstants");
  auto init = Export<PluginInit>(module, "Init");

  uint32_t functions = count_functions ? count_functions() : 0;
  if (functions > 0) {
    auto info = Export<PluginFunctionInfo>(module, "GetFunctionInfo");
    if (!info) {
      Log("DLL_Error :: <GetFunctionInfo> function not found!");
    } else {
      for (uint32_t i = 0; i < functions; ++i) {
        PluginFunctionRecord record{};
        if (!info(i, &record)) {
          Log("DLL_Error :: number of functions wrong");
          break;
        }
        record.name[sizeof record.name - 1] = 0;
        record.function = Export<ScriptPluginFunction>(module, record.name);
        if (!record.function) {
          Log("DLL_Error :: Function <%s> not found", record.name);
          continue;
        }
        RegisterFunction(record);
      }
    }
  }

  uint32_t constants = count_constants ? count_constants() : 0;
  if (constants > 0) {
    auto info = Export<PluginConstantInfo>(module, "GetConstantInfo");
    if (!info) {
      Log("DLL_Error :: <GetConstantInfo> function not found!");
    } else {
      for (uint32_t i = 0; i < constants; ++i) {
        PluginConstantRecord record{};
        if (!info(i, &record)) {
          Log("DLL_Error :: number of constant wrong");
          FreeScriptExternValue(record.value);
          break;
        }
        record.name[sizeof record.name - 1] = 0;
        RegisterConstant(QEN_String(record.name), record.type, record.value);
        FreeScriptExternValue(record.value);
      }
    }
  }

  if (init) init(MemAlloc, MemFree, PluginLogLine);
  else Log("Warning :: DLL has not an Init function");
  modules_[key] = module;
  return true;
}

bool GamePlugins::IsLoaded(const QEN_String& name) const { return modules_.count(std::string(name.CStr())) != 0; }

bool GamePlugins::Unload(const QEN_String& name) {
  auto it = modules_.find(std::string(name.CStr()));
  if (it == modules_.end()) return false;
  auto final = Export<PluginFinal>(it->second, "Final");
  if (final) final();
  else Log("Warning :: DLL has not an Final function");
  // Its natives stay registered until the library is rebuilt: the code stays
  // mapped until then, so a compiled call never jumps into freed memory.
  retired_.push_back(it->second);
  modules_.erase(it);
  return true;
}

void GamePlugins::UnloadAll() {
  for (auto& [name, module] : modules_) {
    auto final = Export<PluginFinal>(module, "Final");
    if (final) final();
    else Log("Warning :: DLL has not an Final function");
    plat::CloseSharedLibrary(module);
  }
  modules_.clear();
  for (void* module : retired_) plat::CloseSharedLibrary(module);
  retired_.clear();
}
