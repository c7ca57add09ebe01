// The compile entry points: each refuses to overlap a compile running on
// another thread, prepares the lexer state, runs the parser over the text and
// tears down what the compile attached. Only the first error is kept; callers
// read it from the error record after a null result.
#include <new>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "script/compiler/script_compile_state.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"

bool QEN_Script::EnterCompile() {
  std::thread::id self = std::this_thread::get_id();
  if (compile_owner_.load() == self) {
    ++compile_->compile_depth;
    return true;
  }
  std::thread::id none;
  if (!compile_owner_.compare_exchange_strong(none, self)) {
    Log("Script compile refused: another compile is running");
    return false;
  }
  compile_->compile_depth = 1;
  return true;
}

void QEN_Script::LeaveCompile() {
  if (--compile_->compile_depth <= 0) {
    compile_->compile_depth = 0;
    delete source_names_;
    source_names_ = nullptr;
    compile_owner_.store(std::thread::id());
  }
}

// The preamble every entry shares (CompileStream leaves the error record).
void QEN_Script::BeginCompile(const QEN_String& file_name, const QEN_String& folder) {
  compile_->lexer.current_class = nullptr;
  compile_->FreeLineMap();
  compile_->lexer.current_body = nullptr;
  compile_->lexer.context = nullptr;
  compile_->lexer.last_debug_record = nullptr;
  compile_->lexer.class_loaded = 0;
  compile_->lexer.raw_identifiers = switches_.reserved_are_identifiers;
  compile_->lexer.line = 1;
  compile_->lexer.file_name = file_name;
  compile_->lexer.folder = folder;
}

bool QEN_Script::BeginSource(QEN_String& text) {
  compile_->lexer.source = &text;
  compile_->lexer.position = 0;
  compile_->lexer.line_count = 0;
  compile_->lexer.line = 1;
  compile_->lexer.column = 1;
  compile_->lexer.current_char = 0;
  if (compile_->lexer.replay || compile_->lexer.packed) return true;
  if (text.IsEmpty()) return false;
  NormalizeSource();
  return true;
}

void QEN_Script::SetSourceText(QEN_String& text) {
  // Outside a compile: the lexer's own source and form flags come back after.
  ScriptLexerState saved;
  SaveLexerState(saved);
  QEN_String* source = compile_->lexer.source;
  const auto replay = compile_->lexer.replay, packed = compile_->lexer.packed;
  compile_->lexer.replay = 0;
  compile_->lexer.packed = 0;
  BeginSource(text);
  compile_->lexer.source = source;
  compile_->lexer.replay = replay;
  compile_->lexer.packed = packed;
  RestoreLexerState(saved);
}

void QEN_Script::SetUpLineMap() {
  if (compile_->lexer.replay || compile_->lexer.packed) return;
  compile_->FreeLineMap();
  compile_->lexer.line_map = new (std::nothrow) QEN_Array(0, 64);
  compile_->AddLineMapLines(1, compile_->lexer.line_count, compile_->lexer.folder + compile_->lexer.file_name);
}

QEN_ScriptObject* QEN_Script::CompileFile(const QEN_String& folder, const QEN_String& name) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = compile_->lexer.token_cache;
  compile_->lexer.token_cache = new (std::nothrow) QEN_Array(0, 256);
  ClearError();
  error_.folder = folder;
  error_.file = name;
  QEN_String unit_folder = folder;
  QEN_String unit_name = name;
  char first = name.CStr()[0];
  if (first == '.' || first == '\\' || first == '/') {
    QEN_String directory;
    SplitPath(name, directory, unit_name);
    unit_folder = folder + directory;
  }
  BeginCompile(unit_name, unit_folder);
  compile_->lexer.statement_flag = 0;
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  File* stream = OpenFile(unit_folder, unit_name);
  if (!stream) {
    QEN_String path = unit_folder + unit_name;
    ReportCompileError(109, path.CStr());
  } else {
    bool loaded = LoadSource(stream, text);
    CloseFile(stream);
    if (loaded && compile_->lexer.class_loaded && compile_->lexer.current_class) {
      // A compiled class: filed and returned as it is.
      result = compile_->lexer.current_class;
      QEN_ScriptObject::FileResource(result);
      compile_->lexer.current_class = nullptr;
      compile_->lexer.class_loaded = 0;
    } else if (loaded && BeginSource(text)) {
      SetUpLineMap();
      result = ParseUnit(false);
      compile_->FinishLineMap();
      compile_->FreeLineMap();
      if (result && token_cache_writer_) WriteTokenCacheFile(unit_folder, unit_name);
    }
  }
  FreeTokenCache();
  compile_->lexer.token_cache = previous_cache;
  compile_->lexer.source = nullptr;  // the text was ours and is gone
  EndLoadedForms();
  LeaveCompile();
  return result;
}

QEN_ScriptObject* QEN_Script::CompileStream(File* stream, const QEN_String& path) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = compile_->lexer.token_cache;
  compile_->lexer.token_cache = new (std::nothrow) QEN_Array(0, 256);
  QEN_String folder, name;
  SplitPath(path, folder, name);
  BeginCompile(name, folder);
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  bool loaded = LoadSource(stream, text);
  if (loaded && compile_->lexer.class_loaded && compile_->lexer.current_class) {
    result = compile_->lexer.current_class;
    QEN_ScriptObject::FileResource(result);
    compile_->lexer.current_class = nullptr;
    compile_->lexer.class_loaded = 0;
  } else if (loaded && BeginSource(text)) {
    SetUpLineMap();
    result = ParseUnit(false);
    compile_->FinishLineMap();
    compile_->FreeLineMap();
  }
  FreeTokenCache();
  compile_->lexer.token_cache = previous_cache;
  compile_->lexer.source = nullptr;
  EndLoadedForms();
  LeaveCompile();
  return result;
}

// The caller's text is copied: normalising edits the source in place.
QEN_ScriptObject* QEN_Script::CompileString(const QEN_String& text, const QEN_String& path) {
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
    compile_->FinishLineMap();
    compile_->FreeLineMap();
  }
  compile_->lexer.source = nullptr;
  LeaveCompile();
  return result;
}

bool QEN_Script::EnterRunTimeCompile(uint8_t& outer_runtime) {
  if (!EnterCompile()) return false;
  outer_runtime = compile_->runtime_compile;
  compile_->runtime_compile = 1;
  ClearError();
  BeginCompile(QEN_String(), QEN_String());
  return true;
}

void QEN_Script::LeaveRunTimeCompile(uint8_t outer_runtime) {
  compile_->lexer.source = nullptr;
  compile_->runtime_compile = outer_runtime;
  LeaveCompile();
}

// The class is complete: nothing fills the pending calls later.
void QEN_Script::EndRunTimeParse() {
  DropPendingCalls(nullptr);
  compile_->lexer.context = nullptr;
  compile_->lexer.current_class = nullptr;
  compile_->FinishLineMap();
  compile_->FreeLineMap();
}

// The context's class and current function are the scope.
QEN_ScriptExpression* QEN_Script::CompileExpression(const QEN_String& text, QEN_ScriptContext* context) {
  return CompileExpressionIn(text, context ? context->GetClass() : nullptr,
                             context ? context->GetCurrentFunction() : nullptr, context);
}

QEN_ScriptExpression* QEN_Script::CompileExpressionIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                                      QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return nullptr;
  QEN_ScriptExpression* result = nullptr;
  QEN_String source = text;
  if (BeginSource(source)) {
    NextToken();
    if (compile_->lexer.token.kind != TOKEN_END) {
      SetUpLineMap();
      compile_->lexer.current_body = body;
      compile_->lexer.current_class = script_class;
      compile_->lexer.context = context;
      result = ParseExpression();
      compile_->lexer.current_body = nullptr;
      EndRunTimeParse();
    }
  }
  LeaveRunTimeCompile(outer_runtime);
  return result;
}

QEN_ScriptSentence* QEN_Script::CompileBlock(const QEN_String& text, QEN_ScriptContext* context) {
  return CompileBlockIn(text, context ? context->GetClass() : nullptr,
                        context ? context->GetCurrentFunction() : nullptr, context);
}

QEN_ScriptSentence* QEN_Script::CompileBlockIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                               QEN_ScriptObjectBody* body, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return nullptr;
  QEN_ScriptSentence* result = nullptr;
  QEN_String source = text;
  if (BeginSource(source)) {
    SetUpLineMap();
    NextToken();
    compile_->lexer.context = context;
    result = ParseRunBlock(script_class, body);
    EndRunTimeParse();
  }
  LeaveRunTimeCompile(outer_runtime);
  return result;
}

bool QEN_Script::AddCode(const QEN_String& text, QEN_ScriptContext* context) {
  uint8_t outer_runtime = 0;
  if (!EnterRunTimeCompile(outer_runtime)) return false;
  bool added = false;
  QEN_String source = text;
  if (BeginSource(source)) {
    SetUpLineMap();
    NextToken();
    compile_->lexer.context = context;
    compile_->lexer.current_class = context ? context->GetClass() : nullptr;
    bool ok = compile_->lexer.current_class && ParseClassMembers() && !HasCompileError();
    if (ok && compile_->lexer.current_class) compile_->lexer.current_class->ResolveCallTargets();
    added = ok;
    EndRunTimeParse();
  }
  LeaveRunTimeCompile(outer_runtime);
  return added;
}
