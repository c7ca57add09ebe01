// The main script's service and the hooks of its context: how script errors,
// warnings and messages are printed and reach SYSTEM_EVENT_SCRIPT_ERROR.
#include <strings.h>

#include <algorithm>
#include <vector>

#include "app/core/game_app.h"
#include "app/debug/script_debugger.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "platform/fs.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr int32_t kSystemEventScriptError = 22;

// Values of an event's arguments, made ready so that outside text stays one field.
class ValueArguments {
 public:
  ~ValueArguments() {
    for (uint32_t i = 0; i < list_.GetCount(); ++i) ReleaseScriptValue(list_.GetValue(i));
  }
  void Text(const std::string& text) {
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      v->SetString(QEN_String(text.c_str()));
      list_.Push(v);
    }
  }
  void Bool(bool b) {
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      v->SetBool(b ? 1 : 0);
      list_.Push(v);
    }
  }
  QEN_ScriptList* List() { return &list_; }

 private:
  QEN_ScriptList list_;
};

std::string Location(const char* format_prefix, const QEN_String& folder_prefix, const QEN_String& file, int32_t line,
                     int32_t column) {
  QEN_String text;
  text.Format("%s%s%s(%d, %d) :: ", format_prefix, folder_prefix.CStr(), file.CStr(), static_cast<int>(line),
              static_cast<int>(column));
  return text.CStr();
}

}  // namespace

void GameApp::CreateMainService() {
  auto* service = new ScriptGameService(&ServiceTree(), nullptr);
  service->name = QEN_String("main");
  GameConfig& c = Config();
  QEN_String folder = c.folders[FOLDER_GAME] + c.folders[FOLDER_SCRIPT];
  QEN_ScriptObject* script_class = CompileScript(folder, c.main_script, nullptr, nullptr);
  if (!script_class) {
    // A compile error is on the console already: the compile put it there.
    if (script_->HasCompileError()) {
      c.main_service = nullptr;
      delete service;
      return;
    }
    const ScriptCompileErrorRecord& e = script_->GetErrorRecord();
    QEN_String message;
    message.Format("Error in %s%s :: Ln %d, Col %d :: %s", FolderPrefix(e.folder).CStr(), e.file.CStr(),
                   static_cast<int>(e.line), static_cast<int>(e.column), e.text.CStr());
    if (debug_mode && debug_level >= 0) {
      debug_level = 2;
      ScriptError(message.CStr());
    } else {
      Log("%s", message.CStr());
    }
    c.main_service = nullptr;
    delete service;
    return;
  }
  script_class->SetResourceName(c.main_script);
  AddService(service);
  auto* context = new MainScriptContext();
  context->SetScript(script_.get());
  context->Init(script_class, script_class->FindState(QEN_String("Initial")), service);
  context->SetName(service->name);
  service->context = context;
  main_service_ = service;
  console_context = context;
  c.main_service = service;
  c.background_function = context->FindFunction(QEN_String("DrawBackgroundCanvas"), -1);
  service->Init();
  StartService(service);
}

QEN_String GameApp::FolderPrefix(const QEN_String& folder) const {
  if (!debug_full_path) return QEN_String();
  std::string path = folder.CStr();
  if (path.empty() || path[0] != '/') {
    std::string here = plat::CurrentDir();
    if (!here.empty() && here.back() != '/') here += '/';
    path = here + path;
  }
  if (path.back() != '/') path += '/';
  return QEN_String(path.c_str());
}

// ---------------------------------------------------------------------------
// Error and warning lines

void GameApp::ConsoleError(const char* text) {
  if (quiet_compile_) return;
  if (debug_mode && debug_level >= 0) {
    debug_level = 2;
    ScriptError(text);
    return;
  }
  // Outside debug mode the line still reaches the log.
  Log("%s", text);
}

void GameApp::ConsoleWarning(const char* text) {
  if (debug_mode && debug_level >= 0) ScriptWarning(text);
}

void GameApp::ScriptError(const char* text) {
  const ScriptCompileErrorRecord& e = script_->GetErrorRecord();
  QEN_String line;
  if (!e.file.IsEmpty()) {
    SetLastError((e.folder + e.file).CStr(), e.line);
    line.Format("Error in %s%s(%d, %d) :: %s :: %s", FolderPrefix(e.folder).CStr(), e.file.CStr(),
                static_cast<int>(e.line), static_cast<int>(e.column), text, e.text.CStr());
  } else {
    line.Format("Error :: %s :: %s", text, e.text.CStr());
  }
  LogError(line.CStr());
  if (stop_on_errors) {
    stopped_by_error = true;
    Game::Exit();
  }
}

void GameApp::ScriptWarning(const char* text) {
  if (no_warnings) return;
  const ScriptCompileErrorRecord& e = script_->GetErrorRecord();
  SetLastError((e.folder + e.file).CStr(), e.line);
  QEN_String line;
  line.Format("Warning in %s%s(%d, %d) :: %s", FolderPrefix(e.folder).CStr(), e.file.CStr(), static_cast<int>(e.line),
              static_cast<int>(e.column), text);
  LogError(line.CStr());
}

// ---------------------------------------------------------------------------
// Hooks of the main context

GameApp* MainScriptContext::App() const {
  auto* script = dynamic_cast<MainScript*>(GetScript() ? GetScript() : QEN_Script::GetCurrent());
  return script ? static_cast<GameApp*>(script->GetGame()) : nullptr;
}

bool MainScriptContext::SentenceHook(QEN_Array*, QEN_ScriptSentence* sentence) {
  GameApp* game = App();
  if (!game) return true;
  game->Watches().Run(this, sentence);
  if (game->Watches().TraceSentence(this)) TraceLine(game, sentence);
  game->Debugger().OnSentence(this, sentence);
  return true;
}

void MainScriptContext::TraceLine(GameApp* game, QEN_ScriptSentence* sentence) {
  QEN_Script* script = GetScript();
  if (!script) return;
  Render* render = game->GetRender();
  QEN_String text;
  text.Format("SCRIPT: %d/%d/%d RAM: %u VRAM: %u GARBAGE: %d/%d", script->GetLiveValues(), script->GetPeakValues(),
              script->GetFreePoolValues(), MemGetUsed(),
              static_cast<unsigned>(render ? render->ResourceList().TextureMemory() : 0), script->GetGarbageCount(),
              script->GetGarbageCapacity());
  QEN_ScriptContext* at = GetRunningContext() ? GetRunningContext() : this;
  if (sentence && sentence->debug_info) at->SetSourcePosition(sentence->debug_info);
  MessageHook(text.CStr(), "", false, false, nullptr);
}

void* MainScriptContext::ProfileBegin(void*, const QEN_String& name, bool global) {
  GameApp* game = App();
  return game ? game->ProfileBeginRecord(QEN_String(), name, global) : nullptr;
}

void MainScriptContext::ProfileEnd(void* record) {
  GameApp* game = App();
  if (!record || !game || !game->Profiling()) return;
  auto* r = static_cast<ProfileRecord*>(record);
  r->total += Game::GetHiResSeconds() - r->start;
}

void GameApp::UpdateSentenceListeners() {
  if (!script_) return;
  const bool debugger = debugger_ && debugger_->WantsSentences();
  script_->SetSentenceListeners(trace || watches_.WantsSentences() || debugger);
}

WatchLinks GameApp::LinksOfWatches() {
  return {[this]() -> bool& { return trace; }, [this]() -> const std::vector<GameService*>& { return Services(); },
          [this](const QEN_String& folder) { return FolderPrefix(folder); }, [this] { UpdateSentenceListeners(); }};
}

void MainScriptContext::MessageHook(const char* text, const char* prefix, bool stack_trace, bool error,
                                    QEN_String* out) {
  GameApp* g = App();
  if (!g) return;
  const char* message = text ? text : "";
  const char* pre = prefix ? prefix : "";
  std::string line;
  if (g->debug_mode && g->debug_level >= 0) {
    if (!error && g->no_warnings) return;
    QEN_ScriptContext* at = GetRunningContext() ? GetRunningContext() : this;
    if (const ScriptDebugInfo* p = at->GetSourcePosition()) {
      // The compiler keeps no sentence text: the enclosing function or state
      // follows the location.
      line = Location(pre, g->FolderPrefix(p->PathName()), p->FileName(), p->line, p->column);
      if (!p->FunctionName().IsEmpty()) line += std::string(p->FunctionName().CStr()) + " >> ";
      g->SetLastError((p->PathName() + p->FileName()).CStr(), p->line);
    } else {
      g->SetLastError("", 0);
    }
    if (GetClass()) line += std::string(GetClass()->GetResourceName().CStr()) + " :: ";
    line += message;
    LogError(line.c_str());
    if (stack_trace) {
      Log(">>> Stack Trace <<<");
      if (GetScript()) GetScript()->LogContextStack();
      Log("---");
    }
    if (error && g->stop_on_errors) {
      g->stopped_by_error = true;
      g->Game::Exit();
    }
  } else {
    line = std::string(pre) + message;
  }
  if (strcasecmp(pre, "DebugMsg in ") != 0) {
    ValueArguments arguments;
    arguments.Text(line);
    arguments.Bool(error);
    arguments.Bool(stack_trace);
    g->Events().FireList(kSystemEventScriptError, arguments.List(), false, 0);
  }
  if (out) *out = QEN_String(line.c_str());
}

// ---------------------------------------------------------------------------
// The script engine's hooks: a script may compile and open sources itself.

namespace {

// Calls a function of the external file-management context; the handle it
// returns, or 0.
uint32_t CallFileManager(Game* game, const char* function, const std::vector<QEN_String>& texts, File* file) {
  QEN_ScriptContext* manager = game->Config().file_management_context;
  if (!manager) return 0;
  QEN_ScriptList arguments;
  for (const QEN_String& text : texts) manager->AddStringArgument(&arguments, text, false);
  if (file) manager->AddPointerArgument(&arguments, nullptr, HandleOf(file), false);
  QEN_ScriptValue* result = manager->CallFunctionByName(QEN_String(function), &arguments, nullptr, nullptr);
  uint32_t handle = result ? result->GetPointer() : 0;
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
  return handle;
}

}  // namespace

QEN_ScriptObject* MainScript::UserCompile(const QEN_String& name, int32_t) {
  // A returned value is a handle: only a compiled class counts, anything else
  // leaves the compile to the engine.
  if (uint32_t handle = CallFileManager(game_, "Script_UserCompile", {name}, nullptr)) {
    if (void* found = HandleLookup(handle, kScriptClassTypeMask)) return static_cast<QEN_ScriptObject*>(found);
  }
  return game_->CompileScript(game_->Config().folders[FOLDER_SCRIPT], name, nullptr, nullptr);
}

File* MainScript::OpenFile(const QEN_String& folder, const QEN_String& name) {
  if (uint32_t handle = CallFileManager(game_, "Script_GetFileHandle", {folder, name}, nullptr)) {
    if (void* found = HandleLookup(handle, File::kTypeMask)) {
      auto* file = static_cast<File*>(found);
      script_files_.push_back(file);
      return file;
    }
  }
  return QEN_Script::OpenFile(folder, name);
}

void MainScript::CloseFile(File* stream) {
  auto mine = std::find(script_files_.begin(), script_files_.end(), stream);
  // Files the engine opened itself are closed by the engine, whatever a script says.
  if (mine == script_files_.end()) {
    QEN_Script::CloseFile(stream);
    return;
  }
  script_files_.erase(mine);
  if (CallFileManager(game_, "Script_CloseFileHandle", {}, stream) == 0) QEN_Script::CloseFile(stream);
}
