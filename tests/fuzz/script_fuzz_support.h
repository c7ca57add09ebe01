// What the script fuzz targets share: a script that serves the input's files
// from memory, a step budget that ends scripts which loop forever, and the run
// of a compiled class (a few updates of each state, each function called once
// from outside).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/script_host.h"

namespace fuzz {

inline constexpr int32_t kStepBudget = 20000;
constexpr int kUpdates = 3;
constexpr uint32_t kMaxStates = 8;
constexpr uint32_t kMaxCalls = 16;

inline int32_t g_steps = 0;

inline bool Spend() { return --g_steps > 0; }

// A looping block restarts: true (quit) once the budget is spent.
inline bool IdleFrame() { return !Spend(); }

class FuzzContext : public QEN_ScriptContext {
 public:
  bool SentenceHook(QEN_Array*, QEN_ScriptSentence*) override {
    if (Spend()) return true;
    if (!GetStop()) ReportErrorHere(SCRIPT_ERROR_TEXT, "step budget spent", nullptr, false);
    return false;
  }
};

// Serves the input's files from memory; anything else does not exist.
class FuzzScript : public QEN_Script {
 public:
  File* OpenFile(const QEN_String& folder, const QEN_String& name) override {
    auto found = files.find(std::string(folder.CStr()) + name.CStr());
    if (found == files.end()) return nullptr;
    auto* file = new File();
    file->OpenMemory(found->second.data(), static_cast<uint32_t>(found->second.size()), 0, false);
    return file;
  }
  void CloseFile(File* stream) override { delete stream; }
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t) override {
    std::string path = name.CStr();
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    return CompileFile(QEN_String(), QEN_String(path.c_str()));
  }

  std::map<std::string, std::string> files;
};

inline void SplitFiles(const std::string& input, std::map<std::string, std::string>& files) {
  static const std::string kMarker = "//@file ";
  std::string name = "main.pi";
  size_t start = 0;
  for (;;) {
    size_t at = input.find(kMarker, start);
    while (at != std::string::npos && at != 0 && input[at - 1] != '\n') at = input.find(kMarker, at + 1);
    files[name] += input.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (at == std::string::npos) return;
    size_t end = input.find('\n', at);
    name = input.substr(at + kMarker.size(), end == std::string::npos ? std::string::npos : end - at - kMarker.size());
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

inline void CallEachFunction(FuzzContext& context, QEN_ScriptObject* script_class) {
  for (uint32_t i = 0; i < script_class->GetFunctionBodyCount() && i < kMaxCalls; ++i) {
    QEN_ScriptObjectFunction* function = script_class->GetFunctionBody(i);
    if (function && function->min_args == 0) context.CallFunction(function, nullptr, nullptr, &context);
  }
}

inline void RunClass(QEN_ScriptObject* script_class) {
  {
    FuzzContext idle;
    // Background mode sends each loop restart through the budget: an empty
    // loop body runs no sentence, so the sentence hook alone never ends it.
    idle.SetBackgroundMode(true);
    if (idle.Init(script_class, nullptr, nullptr)) CallEachFunction(idle, script_class);
  }
  for (uint32_t i = 0; i < script_class->GetStateCount() && i < kMaxStates; ++i) {
    FuzzContext context;
    if (!context.Init(script_class, script_class->GetState(i), nullptr)) continue;
    context.SetBackgroundMode(true);
    for (int update = 0; update < kUpdates; ++update) context.Run();
    CallEachFunction(context, script_class);
  }
}

inline void InitScriptFuzzing() {
  MemInit();
  FileSystemInit();
  LogSetMode(LOG_MODE_FILE);
  SetScriptIdleFrame(IdleFrame);
}

// Compiles main.pi of the script's files and runs what compiles. bits picks
// the value allocator and how unknown names compile.
inline void CompileAndRun(FuzzScript& script, size_t bits) {
  script.Init();
  // The per-sentence hook, which spends the budget, runs while values are counted.
  script.SetValueCounting(true);
  if (bits & 1) script.SetValuePool(64);
  if (bits & 2) script.GetSwitches().unknown_vars_as_globals = 1;
  g_steps = kStepBudget;
  {
    // The game's tables go before the script that made the values they hold.
    ScriptHostTables tables;
    SetScriptHostTables(&tables);
    QEN_ScriptObject* compiled = script.CompileFile(QEN_String(), QEN_String("main.pi"));
    if (compiled) {
      RunClass(compiled);
      QEN_ScriptObject::ReleaseResource(compiled);
    }
    // Classes compiled on demand stay filed for later users: they go here.
    ResourceSystem::DeleteCategory(kScriptClassResourceCategory);
    SetScriptHostTables(nullptr);
  }
  script.Release();
}

}  // namespace fuzz

using namespace fuzz;  // NOLINT: the targets are single files
