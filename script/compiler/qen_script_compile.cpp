// The compile entry points: each refuses to overlap a compile running on
// another thread, prepares the lexer state, runs the parser over the text and
// tears down what the compile attached. Only the first error is kept; callers
// read it from the error record after a null result.
#include <new>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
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
    ++compile_depth_;
    return true;
  }
  std::thread::id none;
  if (!compile_owner_.compare_exchange_strong(none, self)) {
    Log("Script compile refused: another compile is running");
    return false;
  }
  compile_depth_ = 1;
  return true;
}

void QEN_Script::LeaveCompile() {
  if (--compile_depth_ <= 0) {
    compile_depth_ = 0;
    delete source_names_;
    source_names_ = nullptr;
    compile_owner_.store(std::thread::id());
  }
}

// The preamble every entry shares (CompileStream leaves the error record).
void QEN_Script::BeginCompile(const QEN_String& file_name, const QEN_String& folder) {
  lexer_.current_class = nullptr;
  FreeLineMap();
  lexer_.current_body = nullptr;
  lexer_.context = nullptr;
  lexer_.last_debug_record = nullptr;
  lexer_.class_loaded = 0;
  lexer_.raw_identifiers = switches_.reserved_are_identifiers;
  lexer_.line = 1;
  lexer_.file_name = file_name;
  lexer_.folder = folder;
}

bool QEN_Script::BeginSource(QEN_String& text) {
  lexer_.source = &text;
  lexer_.position = 0;
  lexer_.line_count = 0;
  lexer_.line = 1;
  lexer_.column = 1;
  lexer_.current_char = 0;
  if (lexer_.replay || lexer_.packed) return true;
  if (text.IsEmpty()) return false;
  NormalizeSource();
  return true;
}

void QEN_Script::SetSourceText(QEN_String& text) {
  // Outside a compile: the lexer's own source and form flags come back after.
  ScriptLexerState saved;
  SaveLexerState(saved);
  QEN_String* source = lexer_.source;
  const auto replay = lexer_.replay, packed = lexer_.packed;
  lexer_.replay = 0;
  lexer_.packed = 0;
  BeginSource(text);
  lexer_.source = source;
  lexer_.replay = replay;
  lexer_.packed = packed;
  RestoreLexerState(saved);
}

void QEN_Script::SetUpLineMap() {
  if (lexer_.replay || lexer_.packed) return;
  FreeLineMap();
  lexer_.line_map = new (std::nothrow) QEN_Array(0, 64);
  AddLineMapLines(1, lexer_.line_count, lexer_.folder + lexer_.file_name);
}

QEN_ScriptObject* QEN_Script::CompileFile(const QEN_String& folder, const QEN_String& name) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = lexer_.token_cache;
  lexer_.token_cache = new (std::nothrow) QEN_Array(0, 256);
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
  lexer_.statement_flag = 0;
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  File* stream = OpenFile(unit_folder, unit_name);
  if (!stream) {
    QEN_String path = unit_folder + unit_name;
    ReportCompileError(109, path.CStr());
  } else {
    bool loaded = LoadSource(stream, text);
    CloseFile(stream);
    if (loaded && lexer_.class_loaded && lexer_.current_class) {
      // A compiled class: filed and returned as it is.
      result = lexer_.current_class;
      QEN_ScriptObject::FileResource(result);
      lexer_.current_class = nullptr;
      lexer_.class_loaded = 0;
    } else if (loaded && BeginSource(text)) {
      SetUpLineMap();
      result = ParseUnit(false);
      FinishLineMap();
      FreeLineMap();
      if (result && token_cache_writer_) WriteTokenCacheFile(unit_folder, unit_name);
    }
  }
  FreeTokenCache();
  lexer_.token_cache = previous_cache;
  lexer_.source = nullptr;  // the text was ours and is gone
  EndLoadedForms();
  LeaveCompile();
  return result;
}

QEN_ScriptObject* QEN_Script::CompileStream(File* stream, const QEN_String& path) {
  if (!EnterCompile()) return nullptr;
  QEN_Array* previous_cache = lexer_.token_cache;
  lexer_.token_cache = new (std::nothrow) QEN_Array(0, 256);
  QEN_String folder, name;
  SplitPath(path, folder, name);
  BeginCompile(name, folder);
  QEN_ScriptObject* result = nullptr;
  QEN_String text;
  bool loaded = LoadSource(stream, text);
  if (loaded && lexer_.class_loaded && lexer_.current_class) {
    result = lexer_.current_class;
    QEN_ScriptObject::FileResource(result);
    lexer_.current_class = nullptr;
    lexer_.class_loaded = 0;
  } else if (loaded && BeginSource(text)) {
    SetUpLineMap();
    result = ParseUnit(false);
    FinishLineMap();
    FreeLineMap();
  }
  FreeTokenCache();
  lexer_.token_cache = previous_cache;
  lexer_.source = nullptr;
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
    FinishLineMap();
    FreeLineMap();
  }
  lexer_.source = nullptr;
  LeaveCompile();
  return result;
}

bool QEN_Script::EnterRunTimeCompile(uint8_t& outer_runtime) {
  if (!EnterCompile()) return false;
  outer_runtime = runtime_compile_;
  runtime_compile_ = 1;
  ClearError();
  BeginCompile(QEN_String(), QEN_String());
  return true;
}

void QEN_Script::LeaveRunTimeCompile(uint8_t outer_runtime) {
  lexer_.source = nullptr;
  runtime_compile_ = outer_runtime;
  LeaveCompile();
}

// The class is complete: nothing fills the pending calls later.
void QEN_Script::EndRunTimeParse() {
  DropPendingCalls(nullptr);
  lexer_.context = nullptr;
  lexer_.current_class = nullptr;
  FinishLineMap();
  FreeLineMap();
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
    if (lexer_.token.kind != TOKEN_END) {
      SetUpLineMap();
      lexer_.current_body = body;
      lexer_.current_class = script_class;
      lexer_.context = context;
      result = ParseExpression();
      lexer_.current_body = nullptr;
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
    lexer_.context = context;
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
    lexer_.context = context;
    lexer_.current_class = context ? context->GetClass() : nullptr;
    bool ok = lexer_.current_class && ParseClassMembers() && !HasCompileError();
    if (ok && lexer_.current_class) lexer_.current_class->ResolveCallTargets();
    added = ok;
    EndRunTimeParse();
  }
  LeaveRunTimeCompile(outer_runtime);
  return added;
}
