// The compile entry points: each refuses to overlap a compile running on
// another thread, prepares the lexer state, runs the parser over the text and
// tears down what the compile attached. Only the first error is kept; callers
// read it from the error record after a null result.
#include <new>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"

// A compiler starts where the last one stopped, unless another thread is
// compiling (it then touches nothing of that compile).
ScriptCompiler::ScriptCompiler(QEN_Script& program) : program(program) {
  if (!MayTouchRest()) return;
  const QEN_Script::LexerRest& rest = program.lexer_rest_;
  state_.lexer.file_name = rest.file_name;
  state_.lexer.folder = rest.folder;
  state_.lexer.function_name = rest.function_name;
  state_.lexer.line = rest.line;
  state_.lexer.column = rest.column;
}

ScriptCompiler::~ScriptCompiler() {
  if (MayTouchRest()) {
    QEN_Script::LexerRest& rest = program.lexer_rest_;
    rest.file_name = state_.lexer.file_name;
    rest.folder = state_.lexer.folder;
    rest.function_name = state_.lexer.function_name;
    rest.line = state_.lexer.line;
    rest.column = state_.lexer.column;
  }
  FreeTokenCache();
  DropPendingCalls(nullptr);
  state_.FreeLineMap();
  delete[] state_.argument_pool;
}

bool ScriptCompiler::MayTouchRest() const {
  std::thread::id owner = program.compile_owner_.load();
  return owner == std::thread::id() || owner == std::this_thread::get_id();
}

ScriptCompiler* ScriptCompiler::RunningOn(QEN_Script& program) {
  if (program.compile_owner_.load() != std::this_thread::get_id()) return nullptr;
  return program.running_compiler_;
}

// The lock is the program's: entries nest on the thread that holds it,
// whichever compiler they run on.
bool ScriptCompiler::EnterCompile() {
  std::thread::id self = std::this_thread::get_id();
  if (program.compile_owner_.load() == self) {
    ++program.compile_depth_;
    return true;
  }
  std::thread::id none;
  if (!program.compile_owner_.compare_exchange_strong(none, self)) {
    Log("Script compile refused: another compile is running");
    return false;
  }
  program.compile_depth_ = 1;
  program.running_compiler_ = this;
  return true;
}

void ScriptCompiler::LeaveCompile() {
  if (--program.compile_depth_ <= 0) {
    program.compile_depth_ = 0;
    program.running_compiler_ = nullptr;
    delete program.source_names_;
    program.source_names_ = nullptr;
    program.compile_owner_.store(std::thread::id());
  }
}

QEN_ScriptObject* QEN_Script::CompileFile(const QEN_String& folder, const QEN_String& name) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.CompileFile(folder, name); });
}

QEN_ScriptObject* QEN_Script::CompileStream(File* stream, const QEN_String& path) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.CompileStream(stream, path); });
}

QEN_ScriptObject* QEN_Script::CompileString(const QEN_String& text, const QEN_String& path) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.CompileString(text, path); });
}

QEN_ScriptExpression* QEN_Script::CompileExpression(const QEN_String& text, QEN_ScriptContext* context) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.CompileExpression(text, context); });
}

QEN_ScriptExpression* QEN_Script::CompileExpressionIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                                      QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) {
    return compiler.CompileExpressionIn(text, script_class, body, context);
  });
}

QEN_ScriptSentence* QEN_Script::CompileBlock(const QEN_String& text, QEN_ScriptContext* context) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.CompileBlock(text, context); });
}

QEN_ScriptSentence* QEN_Script::CompileBlockIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                               QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) {
    return compiler.CompileBlockIn(text, script_class, body, context);
  });
}

bool QEN_Script::AddCode(const QEN_String& text, QEN_ScriptContext* context) {
  return ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { return compiler.AddCode(text, context); });
}

void QEN_Script::SetSourceText(QEN_String& text) {
  ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) { compiler.SetSourceText(text); });
}

// The preamble every entry shares (CompileStream leaves the error record).
void ScriptCompiler::BeginCompile(const QEN_String& file_name, const QEN_String& folder) {
  state_.lexer.current_class = nullptr;
  state_.FreeLineMap();
  state_.lexer.current_body = nullptr;
  state_.lexer.context = nullptr;
  state_.lexer.last_debug_record = nullptr;
  state_.lexer.class_loaded = 0;
  state_.lexer.raw_identifiers = program.switches_.reserved_are_identifiers;
  state_.lexer.line = 1;
  state_.lexer.file_name = file_name;
  state_.lexer.folder = folder;
}

bool ScriptCompiler::BeginSource(QEN_String& text) {
  state_.lexer.source = &text;
  state_.lexer.position = 0;
  state_.lexer.line_count = 0;
  state_.lexer.line = 1;
  state_.lexer.column = 1;
  state_.lexer.current_char = 0;
  if (state_.lexer.replay || state_.lexer.packed) return true;
  if (text.IsEmpty()) return false;
  NormalizeSource();
  return true;
}

void ScriptCompiler::SetSourceText(QEN_String& text) {
  // Outside a compile: the lexer's own source and form flags come back after.
  ScriptLexerState saved;
  SaveLexerState(saved);
  QEN_String* source = state_.lexer.source;
  const auto replay = state_.lexer.replay, packed = state_.lexer.packed;
  state_.lexer.replay = 0;
  state_.lexer.packed = 0;
  BeginSource(text);
  state_.lexer.source = source;
  state_.lexer.replay = replay;
  state_.lexer.packed = packed;
  RestoreLexerState(saved);
}

void ScriptCompiler::SetUpLineMap() {
  if (state_.lexer.replay || state_.lexer.packed) return;
  state_.FreeLineMap();
  state_.lexer.line_map = new (std::nothrow) QEN_Array(0, 64);
  state_.AddLineMapLines(1, state_.lexer.line_count, state_.lexer.folder + state_.lexer.file_name);
}

QEN_ScriptObject* ScriptCompiler::CompileFile(const QEN_String& folder, const QEN_String& name) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = state_.lexer.token_cache;
  state_.lexer.token_cache = new (std::nothrow) QEN_Array(0, 256);
  ClearError();
  program.error_.folder = folder;
  program.error_.file = name;
  QEN_String unit_folder = folder;
  QEN_String unit_name = name;
  char first = name.CStr()[0];
  if (first == '.' || first == '\\' || first == '/') {
    QEN_String directory;
    SplitPath(name, directory, unit_name);
    unit_folder = folder + directory;
  }
  BeginCompile(unit_name, unit_folder);
  state_.lexer.statement_flag = 0;
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  File* stream = program.OpenFile(unit_folder, unit_name);
  if (!stream) {
    QEN_String path = unit_folder + unit_name;
    ReportCompileError(109, path.CStr());
  } else {
    bool loaded = LoadSource(stream, text);
    program.CloseFile(stream);
    if (loaded && state_.lexer.class_loaded && state_.lexer.current_class) {
      // A compiled class: filed and returned as it is.
      result = state_.lexer.current_class;
      QEN_ScriptObject::FileResource(result);
      state_.lexer.current_class = nullptr;
      state_.lexer.class_loaded = 0;
    } else if (loaded && BeginSource(text)) {
      SetUpLineMap();
      result = ParseUnit(false);
      state_.FinishLineMap();
      state_.FreeLineMap();
      if (result && program.token_cache_writer_) WriteTokenCacheFile(unit_folder, unit_name);
    }
  }
  FreeTokenCache();
  state_.lexer.token_cache = previous_cache;
  state_.lexer.source = nullptr;  // the text was ours and is gone
  EndLoadedForms();
  LeaveCompile();
  return result;
}

QEN_ScriptObject* ScriptCompiler::CompileStream(File* stream, const QEN_String& path) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = state_.lexer.token_cache;
  state_.lexer.token_cache = new (std::nothrow) QEN_Array(0, 256);
  QEN_String folder, name;
  SplitPath(path, folder, name);
  BeginCompile(name, folder);
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  bool loaded = LoadSource(stream, text);
  if (loaded && state_.lexer.class_loaded && state_.lexer.current_class) {
    result = state_.lexer.current_class;
    QEN_ScriptObject::FileResource(result);
    state_.lexer.current_class = nullptr;
    state_.lexer.class_loaded = 0;
  } else if (loaded && BeginSource(text)) {
    SetUpLineMap();
    result = ParseUnit(false);
    state_.FinishLineMap();
    state_.FreeLineMap();
  }
  FreeTokenCache();
  state_.lexer.token_cache = previous_cache;
  state_.lexer.source = nullptr;
  EndLoadedForms();
  LeaveCompile();
  return result;
}

// The caller's text is copied: normalising edits the source in place.
QEN_ScriptObject* ScriptCompiler::CompileString(const QEN_String& text, const QEN_String& path) {
  if (!EnterCompile()) return nullptr;
  ClearError();
  QEN_String folder, name;
  SplitPath(path, folder, name);
  BeginCompile(name, folder);
  QEN_ScriptObject* result = nullptr;
  QEN_String source = text;
  if (BeginSource(source)) {
    SetUpLineMap();
    result = ParseUnit(false);
    state_.FinishLineMap();
    state_.FreeLineMap();
  }
  state_.lexer.source = nullptr;
  LeaveCompile();
  return result;
}

bool ScriptCompiler::EnterRunTimeCompile(uint8_t& outer_runtime) {
  if (!EnterCompile()) return false;
  outer_runtime = state_.runtime_compile;
  state_.runtime_compile = 1;
  ClearError();
  BeginCompile(QEN_String(), QEN_String());
  return true;
}

void ScriptCompiler::LeaveRunTimeCompile(uint8_t outer_runtime) {
  state_.lexer.source = nullptr;
  state_.runtime_compile = outer_runtime;
  LeaveCompile();
}

// The class is complete: nothing fills the pending calls later.
void ScriptCompiler::EndRunTimeParse() {
  DropPendingCalls(nullptr);
  state_.lexer.context = nullptr;
  state_.lexer.current_class = nullptr;
  state_.FinishLineMap();
  state_.FreeLineMap();
}

// The context's class and current function are the scope.
QEN_ScriptExpression* ScriptCompiler::CompileExpression(const QEN_String& text, QEN_ScriptContext* context) {
  return CompileExpressionIn(text, context ? context->GetClass() : nullptr,
                             context ? context->GetCurrentFunction() : nullptr, context);
}

QEN_ScriptExpression* ScriptCompiler::CompileExpressionIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                                      QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return nullptr;
  QEN_ScriptExpression* result = nullptr;
  QEN_String source = text;
  if (BeginSource(source)) {
    NextToken();
    if (state_.lexer.token.kind != TOKEN_END) {
      SetUpLineMap();
      state_.lexer.current_body = body;
      state_.lexer.current_class = script_class;
      state_.lexer.context = context;
      result = ParseExpression();
      state_.lexer.current_body = nullptr;
      EndRunTimeParse();
    }
  }
  LeaveRunTimeCompile(outer_runtime);
  return result;
}

QEN_ScriptSentence* ScriptCompiler::CompileBlock(const QEN_String& text, QEN_ScriptContext* context) {
  return CompileBlockIn(text, context ? context->GetClass() : nullptr,
                        context ? context->GetCurrentFunction() : nullptr, context);
}

QEN_ScriptSentence* ScriptCompiler::CompileBlockIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                               QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return nullptr;
  QEN_ScriptSentence* result = nullptr;
  QEN_String source = text;
  if (BeginSource(source)) {
    SetUpLineMap();
    NextToken();
    state_.lexer.context = context;
    result = ParseRunBlock(script_class, body);
    EndRunTimeParse();
  }
  LeaveRunTimeCompile(outer_runtime);
  return result;
}

bool ScriptCompiler::AddCode(const QEN_String& text, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return false;
  bool added = false;
  QEN_String source = text;
  if (BeginSource(source)) {
    SetUpLineMap();
    NextToken();
    state_.lexer.context = context;
    state_.lexer.current_class = context ? context->GetClass() : nullptr;
    bool ok = state_.lexer.current_class && ParseClassMembers() && !program.HasCompileError();
    if (ok && state_.lexer.current_class) state_.lexer.current_class->ResolveCallTargets();
    added = ok;
    EndRunTimeParse();
  }
  LeaveRunTimeCompile(outer_runtime);
  return added;
}
