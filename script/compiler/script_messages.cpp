// Compiler messages: the message table, the first-error record and warnings.
#include <cstdio>

#include "foundation/containers/resource_system.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"

namespace {

// What a message's %s (and %d) take.
enum MessageArgs { ARGS_NONE, ARGS_TOKEN, ARGS_TOKEN_KIND, ARGS_TEXT1, ARGS_TEXT12, ARGS_TEXT21 };

struct Message {
  const char* text;
  MessageArgs args;
};

constexpr int32_t kMessageCount = 110;
constexpr int32_t kReportBufferSize = 1024;

constexpr Message kMessages[kMessageCount] = {
    /* 0 */ {"Waiting for { and found <%s>", ARGS_TOKEN},
    {"Waiting for : and found <%s>", ARGS_TOKEN},
    {"Waiting for an identifier and found <%s> TokenType:%d", ARGS_TOKEN_KIND},
    {"Waiting for = and found <%s>", ARGS_TOKEN},
    {"Waiting for ; and found <%s>", ARGS_TOKEN},
    {"Waiting for } and found <%s>", ARGS_TOKEN},
    {"Label name <%s> exists", ARGS_TOKEN},
    {"Label name <%s> not exists", ARGS_TOKEN},
    {"Waiting for a Double, Float, Integer, String, List or Pointer and found <%s>", ARGS_TOKEN},
    {"Waiting for an integer and found <%s>", ARGS_TOKEN},
    /* 10 */ {"Waiting for a sentence and found <%s>", ARGS_TOKEN},
    {"Waiting for a string and found <%s>", ARGS_TOKEN},
    {"Waiting for a condition and found <%s>", ARGS_TOKEN},
    {"Waiting for ( and found <%s>", ARGS_TOKEN},
    {"Waiting for ) and found <%s>", ARGS_TOKEN},
    {"Internal Error. Memory not Avalaible", ARGS_NONE},
    {"Identifier <%s> was not created", ARGS_TEXT1},
    {"Waiting for a Double, Float, Integer or String or Identifier and found <%s>", ARGS_TOKEN},
    {"Waiting for , and found <%s>", ARGS_TOKEN},
    {"Type mismatch in conditional expression", ARGS_NONE},
    /* 20 */ {"Access to indices not available for this type", ARGS_NONE},
    {"Type mismatch with previous declaration in <%s>", ARGS_TEXT1},
    {"Waiting for implements, partial or { and found <%s>", ARGS_TEXT1},
    {nullptr, ARGS_NONE},
    {nullptr, ARGS_NONE},
    {"Token Unknown <%s>, where is CLASS?", ARGS_TEXT1},
    {"State Label must be a string type", ARGS_NONE},
    {"Call <%s> not return a value", ARGS_TEXT1},
    {"Waiting for [ and found <%s>", ARGS_TOKEN},
    {"Waiting for ] and found <%s>", ARGS_TOKEN},
    /* 30 */ {"Waiting for CLASS and found <%s>", ARGS_TOKEN},
    {"Waiting for PROPERTIES and found <%s>", ARGS_TOKEN},
    {"Waiting for IMPORT and found <%s>", ARGS_TOKEN},
    {"Property <%s> not found", ARGS_TEXT1},
    {"Class <%s> not found", ARGS_TEXT1},
    {"Waiting for a class pointer to solve property", ARGS_NONE},
    {nullptr, ARGS_NONE},
    {"No body found", ARGS_NONE},
    {"Can't use Break", ARGS_NONE},
    {"Exists a state <%s> with the same name", ARGS_TEXT1},
    /* 40 */ {"Exists a event <%s> with the same name", ARGS_TEXT1},
    {"Exists a function <%s> with the same name and compatible argument number", ARGS_TEXT1},
    {"The function <%s> has a min number of <%s> arguments", ARGS_TEXT12},
    {"The function <%s> has a max number of <%s> arguments", ARGS_TEXT12},
    {"The function <%s> no return value", ARGS_TEXT1},
    {"Constant name <%s> not exists", ARGS_TEXT1},
    {"Can't use Continue", ARGS_NONE},
    {"Exists a property with the same name <%s>", ARGS_TEXT1},
    {"Vector Value only supports three components", ARGS_NONE},
    {"The file <%s> for implementing doesn't exists", ARGS_TEXT1},
    /* 50 */ {"Waiting for While and found <%s>", ARGS_TOKEN},
    {"Use of return only in functions", ARGS_NONE},
    {"There is a call to undeclared function <%s>", ARGS_TEXT1},
    {"Waiting for ^ and found <%s>", ARGS_TOKEN},
    {"Waiting for GLOBALS and found <%s>", ARGS_TOKEN},
    {"Waiting for an @ token and found <%s>", ARGS_TOKEN},
    {"Function two times declared <%s>", ARGS_TEXT1},
    {"Virtual function type mismatch <%s> in <%s>", ARGS_TEXT12},
    {"Parent function doesn't exists <%s>", ARGS_TEXT1},
    {"There are not implemented objets", ARGS_NONE},
    /* 60 */ {"You should define default arguments", ARGS_NONE},
    {"Function <%s> two times declared with <%s> args", ARGS_TEXT12},
    {"Attempt to write over a constant <%s>", ARGS_TEXT1},
    {"Argument expected should not an expression", ARGS_NONE},
    {"Argument expected should be a variable", ARGS_NONE},
    {"You can not access to a private constant <%s>", ARGS_TEXT1},
    {"You can not access to a private property <%s>", ARGS_TEXT1},
    {"Function <%s> not declared with <%s> argument number", ARGS_TEXT12},
    {"#elif without #if", ARGS_NONE},
    {"#else without #if", ARGS_NONE},
    /* 70 */ {"#endif without #if", ARGS_NONE},
    {"#endif expected", ARGS_NONE},
    {"You want to define an external variable <%s> that it has been declared as constant", ARGS_TEXT1},
    {"Waiting for a positive integer number and found <%s>", ARGS_TEXT1},
    {"Another argument has been declared with the same name <%s> in function <%s>", ARGS_TEXT12},
    {"Waiting for DEFINES and found <%s>", ARGS_TOKEN},
    {"Unexpected return type <%s> in function <%s>. No returns found", ARGS_TEXT12},
    {"Waiting for PACKAGE and found <%s>", ARGS_TOKEN},
    {"Package not found <%s>", ARGS_TEXT1},  // the folder scanned, not the token
    {"Package exists, names duplicated! <%s> - <%s>", ARGS_TEXT12},
    /* 80 */ {"Type mismatch with value returned in function <%s>", ARGS_TEXT1},
    {"Unexpected type in declaration <%s>", ARGS_TEXT1},
    {"Type mismatch with value assignated to variable <%s>", ARGS_TEXT1},
    {"Unexpected operator <%s>%s", ARGS_TEXT12},
    {"Constant value is not valid in <%s>", ARGS_TEXT1},
    {"Conditional Constant in Expression. Are you sure?", ARGS_NONE},
    {"Truncation in the conversion of a number of type <%s> to <%s>", ARGS_TEXT21},
    {"Be careful, there is a constant with the same name of the property <%s>", ARGS_TEXT1},
    {"Operator <%s> not supported", ARGS_TEXT1},
    {"Division by zero", ARGS_NONE},
    /* 90 */ {"#include <%s> file can not be opened", ARGS_TEXT1},
    {"#endmacro not found", ARGS_NONE},
    {"The function <%s> matches with <%s> options", ARGS_TEXT12},
    {"Exists a property with the same name <%s> in the module <%s>", ARGS_TEXT12},
    {"Case order is mandatory in a select statement", ARGS_NONE},
    {"Function <%s> not declared", ARGS_TEXT1},
    {"Identifier <%s> was not initialized", ARGS_TEXT1},
    {"Implementing over the same class <%s>", ARGS_TEXT1},
    {"Partial over the same class <%s>", ARGS_TEXT1},
    {"Define overwritten <%s>", ARGS_TEXT1},
    /* 100 */ {"There are unexpected tokens out of the class. Found: <%s>", ARGS_TEXT1},
    {"Exists a global function with the same name <%s>", ARGS_TEXT1},
    {"Operator <%s> is ambiguous with type:%s", ARGS_TEXT12},
    {"Partial file not found <%s>", ARGS_TEXT1},
    {"Partial processing file <%s> error", ARGS_TEXT1},
    {"Namespace is different:<%s> and the previous one:<%s>", ARGS_TEXT12},
    {"Value must be constant:<%s>", ARGS_TEXT1},
    {"Expression with an external Value and could be not constant:<%s>", ARGS_TEXT1},
    {"Implementation recursive", ARGS_NONE},
    {"File not found: <%s>", ARGS_TEXT1},
};

const Message kGeneric = {"%s%s", ARGS_TEXT12};

const Message* FindMessage(int32_t code) {
  if (code == -1) return &kGeneric;
  if (code < 0 || code >= kMessageCount || !kMessages[code].text) return nullptr;
  return &kMessages[code];
}

// Splits a path after its last separator.
void SplitAtSeparator(const QEN_String& path, QEN_String& folder, QEN_String& name) {
  const char* text = path.CStr();
  int cut = 0;
  for (int i = 0; text[i]; ++i)
    if (text[i] == '/' || text[i] == '\\') cut = i + 1;
  folder = path.Left(cut);
  name = path.Mid(cut);
}

}  // namespace

void ScriptCompiler::SplitPath(const QEN_String& path, QEN_String& folder, QEN_String& name) const {
  SplitAtSeparator(path, folder, name);
}

int32_t ScriptCompiler::FormatCompileMessage(char* buffer, int32_t size, int32_t code, const char* text1,
                                         const char* text2) const {
  const Message* message = FindMessage(code);
  if (!message) return code + 1;
  if (!buffer || size <= 0) return 0;
  const char* t1 = text1 ? text1 : "";
  const char* t2 = text2 ? text2 : "";
  const char* token = state_.lexer.token.text.CStr();
  int written = 0;
  auto n = static_cast<size_t>(size);
  // The formats are this table's own texts; outside text only fills them.
  switch (message->args) {
    case ARGS_NONE: written = std::snprintf(buffer, n, "%s", message->text); break;
    case ARGS_TOKEN: written = std::snprintf(buffer, n, message->text, token); break;
    case ARGS_TOKEN_KIND:
      written = std::snprintf(buffer, n, message->text, token, static_cast<int>(state_.lexer.token.kind));
      break;
    case ARGS_TEXT1: written = std::snprintf(buffer, n, message->text, t1); break;
    case ARGS_TEXT12: written = std::snprintf(buffer, n, message->text, t1, t2); break;
    case ARGS_TEXT21: written = std::snprintf(buffer, n, message->text, t2, t1); break;
  }
  if (written < 0) written = 0;
  return written < size ? written : size - 1;
}

void ScriptCompiler::ReportCompileError(int32_t code, const char* text1, const char* text2) {
  if (!program.error_.has_error) {
    char buffer[kReportBufferSize] = "";
    FormatCompileMessage(buffer, kReportBufferSize, code, text1, text2);
    QEN_String path;
    const int32_t* mapped = state_.MapLine(state_.lexer.line, path);
    int32_t line = state_.lexer.line;
    if (mapped) {
      line = *mapped;
    } else {
      path = state_.lexer.folder + state_.lexer.file_name;
    }
    SplitAtSeparator(path, program.error_.folder, program.error_.file);
    program.error_.line = line;
    program.error_.function = state_.lexer.function_name;
    program.error_.column = state_.lexer.column;
    program.error_.text = buffer;
    program.error_.code = code;
    program.error_.has_error = true;
  }
  // The class under construction is not dropped here: the parsers that
  // called in still hold it, and values they built are on their way into
  // it. Each stops at the recorded error and unwinds; the unit that made
  // the class drops it last (ParseUnit).
}

void ScriptCompiler::ReportCompileWarning(int32_t code, const char* text1, const char* text2) {
  if (program.error_.has_error) return;
  char buffer[kReportBufferSize] = "";
  FormatCompileMessage(buffer, kReportBufferSize, code, text1, text2);
  program.error_.file = state_.lexer.file_name;
  program.error_.folder = state_.lexer.folder;
  program.error_.function = state_.lexer.function_name;
  program.error_.line = state_.lexer.line;
  program.error_.column = state_.lexer.column;
  program.error_.text = buffer;
  program.error_.code = 0;
  if (program.warning_hook_) program.warning_hook_(&program, buffer);
}

void QEN_Script::ClearError() {
  QEN_String package = error_.package;
  error_.Clear();
  error_.package = package;
}

void ScriptCompiler::ClearError() {
  program.ClearError();
  state_.lexer.current_class = nullptr;
  state_.lexer.class_loaded = 0;
}

QEN_String QEN_Script::GetErrorText() const { return error_.text; }

QEN_String QEN_Script::GetErrorFile() const { return error_.folder + error_.file; }

QEN_String QEN_Script::GetErrorFolder() const { return error_.folder; }

QEN_String QEN_Script::GetErrorFunction() const { return error_.function; }
