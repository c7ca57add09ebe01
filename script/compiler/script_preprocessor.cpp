// The preprocessor: the tokenizer hands it every '#' directive. It selects
// text conditionally, registers and substitutes defines, expands text macros
// and sets the compile switches, editing the source in place and keeping the
// line map in step so that messages still name the right file and line.
// #include and #filetolist live in script_include.cpp.
#include <new>
#include <vector>

#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"

namespace {

enum Directive {
  DIRECTIVE_UNKNOWN,
  DIRECTIVE_IF,
  DIRECTIVE_ELIF,
  DIRECTIVE_IFDEBUG,
  DIRECTIVE_IFNDEBUG,
  DIRECTIVE_ELSE,
  DIRECTIVE_ENDIF,
  DIRECTIVE_PRAGMA,
  DIRECTIVE_REGION,
  DIRECTIVE_ENDREGION,
  DIRECTIVE_METADATA,
  DIRECTIVE_DEFINE,
  DIRECTIVE_UNDEF,
  DIRECTIVE_MACRO,
  DIRECTIVE_ENDMACRO,
  DIRECTIVE_INCLUDE,
  DIRECTIVE_FILETOLIST,
};

constexpr struct {
  const char* name;
  Directive directive;
} kDirectives[] = {
    {"#if", DIRECTIVE_IF},           {"#elif", DIRECTIVE_ELIF},
    {"#ifdebug", DIRECTIVE_IFDEBUG}, {"#ifndebug", DIRECTIVE_IFNDEBUG},
    {"#else", DIRECTIVE_ELSE},       {"#endif", DIRECTIVE_ENDIF},
    {"#pragma", DIRECTIVE_PRAGMA},   {"#region", DIRECTIVE_REGION},
    {"#endregion", DIRECTIVE_ENDREGION}, {"#metadata", DIRECTIVE_METADATA},
    {"#define", DIRECTIVE_DEFINE},   {"#undef", DIRECTIVE_UNDEF},
    {"#macro", DIRECTIVE_MACRO},     {"#endmacro", DIRECTIVE_ENDMACRO},
    {"#include", DIRECTIVE_INCLUDE}, {"#filetolist", DIRECTIVE_FILETOLIST},
};
static_assert(sizeof(kDirectives) / sizeof(kDirectives[0]) == 16);

Directive FindDirective(const QEN_String& name) {
  for (const auto& entry : kDirectives)
    if (name.CompareNoCase(QEN_String(entry.name)) == 0) return entry.directive;
  return DIRECTIVE_UNKNOWN;
}

// The twelve #pragma texts and the switch each sets.
struct PragmaText {
  const char* text;
  uint8_t ScriptCompileSwitches::*flag;
  uint8_t value;
};
constexpr PragmaText kPragmas[] = {
    {"typejuggling=on", &ScriptCompileSwitches::type_juggling, 1},
    {"typejuggling=off", &ScriptCompileSwitches::type_juggling, 0},
    {"strcasecmp=on", &ScriptCompileSwitches::string_case_compare, 1},
    {"strcasecmp=off", &ScriptCompileSwitches::string_case_compare, 0},
    {"errorifnoreturn=on", &ScriptCompileSwitches::error_if_no_return, 1},
    {"errorifnoreturn=off", &ScriptCompileSwitches::error_if_no_return, 0},
    {"errorifnoreturntype=on", &ScriptCompileSwitches::error_if_no_return_type, 1},
    {"errorifnoreturntype=off", &ScriptCompileSwitches::error_if_no_return_type, 0},
    {"overridefunctions=on", &ScriptCompileSwitches::override_functions, 1},
    {"overridefunctions=off", &ScriptCompileSwitches::override_functions, 0},
    {"constantspreserve=on", &ScriptCompileSwitches::constants_preserve, 1},
    {"constantspreserve=off", &ScriptCompileSwitches::constants_preserve, 0},
};

constexpr struct {
  const char* name;
  int32_t code;
} kTypeNames[] = {
    {"void", 30},  {"bool", 1},    {"byte", 3},   {"ubyte", 2},   {"short", 5},
    {"ushort", 4}, {"int", 7},     {"uint", 6},   {"long", 9},    {"ulong", 8},
    {"float", 10}, {"double", 11}, {"string", 13}, {"buffer", 15}, {"list", 16},
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }
bool IsWhite(uint8_t c) { return IsBlank(c) || IsLineEnd(c); }
bool IsAsciiLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsWordChar(uint8_t c, const QEN_String& extra) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || (c != 0 && extra.FindChar(static_cast<char>(c)) >= 0);
}

QEN_String Trimmed(const QEN_String& text) { return text.TrimLeft().TrimRight(); }

// The first whole-word occurrence of word at or after from (exact case), or -1.
int32_t FindWord(const QEN_String& text, const QEN_String& word, int32_t from, const QEN_String& extra) {
  if (text.IsWide() || word.IsEmpty()) return -1;
  const char* p = text.CStr();
  int32_t length = text.GetLength();
  int32_t n = word.GetLength();
  for (int32_t i = from < 0 ? 0 : from; i + n <= length; ++i) {
    if (p[i] != word.CStr()[0] || text.Mid(i, n).CompareExact(word) != 0) continue;
    bool before = i > 0 && IsWordChar(static_cast<uint8_t>(p[i - 1]), extra);
    bool after = i + n < length && IsWordChar(static_cast<uint8_t>(p[i + n]), extra);
    if (!before && !after) return i;
  }
  return -1;
}

int32_t CountLineEnds(const QEN_String& text, int32_t start, int32_t end) {
  int32_t count = 0;
  for (int32_t i = start; i < end && i < text.GetLength(); ++i)
    if (text.CStr()[i] == '\r') ++count;
  return count;
}

// The identifier that ends just before index (white space skipped), or empty.
QEN_String WordBefore(const QEN_String& text, int32_t index, const QEN_String& extra) {
  int32_t i = index - 1;
  while (i >= 0 && IsWhite(static_cast<uint8_t>(text.CStr()[i]))) --i;
  int32_t end = i + 1;
  while (i >= 0 && IsWordChar(static_cast<uint8_t>(text.CStr()[i]), extra)) --i;
  return text.Mid(i + 1, end - i - 1);
}

}  // namespace

// ---- Readers ----

void ScriptCompiler::ReadDirectiveWord(uint8_t stop) {
  uint8_t c = state_.lexer.current_char;
  while (c != 0 && c != stop && c != '\t' && !IsLineEnd(c)) {
    AppendTokenChar(c);
    c = ReadChar();
  }
  while (IsWhite(c)) c = ReadChar();
}

void ScriptCompiler::ReadDirectiveRest(uint8_t stop) {
  uint8_t c = state_.lexer.current_char;
  while (c != 0 && c != stop && c != '\t' && !IsLineEnd(c) && c != '#') {
    AppendTokenChar(c);
    c = ReadChar();
  }
}

bool ScriptCompiler::ReadMacroLine() {
  uint8_t c = state_.lexer.current_char;
  while (c != 0 && c != '#') {
    AppendTokenChar(c);
    c = ReadChar();
  }
  if (c == 0) return false;
  AppendTokenChar('#');
  for (c = ReadChar(); IsWordChar(c, program.identifier_chars_); c = ReadChar()) AppendTokenChar(c);
  return true;
}

void ScriptCompiler::SkipToHash() {
  uint8_t c = state_.lexer.current_char;
  while (c != 0 && c != '#') c = ReadChar();
}

void ScriptCompiler::SkipSpaces() {
  while (state_.lexer.current_char == ' ') ReadChar();
}

bool ScriptCompiler::ReadExpressionWord(QEN_String& word) {
  word.Clear();
  uint8_t c = state_.lexer.current_char;
  while (IsBlank(c)) c = ReadChar();
  if (c == 0) return false;
  if (IsLineEnd(c)) {
    ReadChar();  // the line end belongs to the directive
    return false;
  }
  if (c == '!') {
    word += '!';
    c = ReadChar();
    if (c == '=') {
      word += '=';
      ReadChar();
    }
    return true;
  }
  while (c != 0 && !IsWhite(c)) {
    word += static_cast<char>(c);
    c = ReadChar();
  }
  return true;
}

// Whether the current character still lies on the directive's own line: the
// name's white space may have run over the line end.
bool ScriptCompiler::OnDirectiveLine() const {
  if (state_.lexer.current_char == 0) return false;
  for (int32_t i = state_.lexer.directive_start; i < state_.lexer.position - 1; ++i)
    if (IsLineEnd(GetSourceChar(i))) return false;
  return !IsLineEnd(state_.lexer.current_char);
}

bool ScriptCompiler::IsDirectiveName() const { return FindDirective(state_.lexer.token.text) != DIRECTIVE_UNKNOWN; }

int32_t ScriptCompiler::TypeCodeOfName(const QEN_String& name) {
  if (name.IsEmpty()) return -1;
  for (const auto& entry : kTypeNames)
    if (name.IsWide() ? name.CompareNoCase(QEN_String(entry.name)) == 0 : TextCompareNoCase(name.CStr(), entry.name) == 0)
      return entry.code;
  return -1;
}

// Directive messages name the directive's own line and column, not wherever
// the reading of its line left the lexer.
void ScriptCompiler::ReportDirectiveMessage(int32_t code, const char* text1, bool warning) {
  int32_t line = state_.lexer.line;
  int32_t column = state_.lexer.column;
  state_.lexer.line = state_.directive_line;
  state_.lexer.column = state_.directive_column;
  if (warning)
    ReportCompileWarning(code, text1);
  else
    ReportCompileError(code, text1);
  state_.lexer.line = line;
  state_.lexer.column = column;
}

QEN_ScriptObjectProperty* ScriptCompiler::FindConstant(const QEN_String& name, bool search_globals,
                                                   bool search_class,
                                                   const QEN_ScriptObject* script_class) const {
  if (name.IsEmpty()) return nullptr;
  for (int32_t i = 0; i < program.GetLibraryCount(); ++i) {
    NativeLibrary* library = program.GetLibrary(i);
    QEN_ScriptObjectProperty* found = library ? library->FindConstant(name) : nullptr;
    if (found) return found;
  }
  if (!script_class) script_class = state_.lexer.current_class;
  if (search_globals) {
    QEN_ScriptObjectProperty* found = nullptr;
    if (script_class && !script_class->GetPackage().IsEmpty())
      found = FindScriptGlobal(script_class->GetPackage() + name);
    if (!found) found = FindScriptGlobal(name);
    if (found) return found;
  }
  if (search_class) {
    for (const QEN_ScriptObject* c = script_class; c; c = c->GetOuterClass())
      if (QEN_ScriptObjectProperty* found = c->FindConstant(name)) return found;
  }
  return nullptr;
}

// ---- Dispatch ----

void ScriptCompiler::Preprocess() {
  state_.repositioned = 0;
  switch (FindDirective(state_.lexer.token.text)) {
    case DIRECTIVE_IF: HandleConditional(DIRECTIVE_IF); break;
    case DIRECTIVE_ELIF: HandleConditional(DIRECTIVE_ELIF); break;
    case DIRECTIVE_IFDEBUG: HandleConditional(DIRECTIVE_IFDEBUG); break;
    case DIRECTIVE_IFNDEBUG: HandleConditional(DIRECTIVE_IFNDEBUG); break;
    case DIRECTIVE_ELSE: HandleElse(); break;
    case DIRECTIVE_ENDIF: HandleEndif(); break;
    case DIRECTIVE_PRAGMA: HandlePragma(); break;
    case DIRECTIVE_REGION:
    case DIRECTIVE_ENDREGION: HandleRegion(); break;
    case DIRECTIVE_METADATA: HandleMetadata(); break;
    case DIRECTIVE_DEFINE: HandleDefine(); break;
    case DIRECTIVE_UNDEF: HandleUndef(); break;
    case DIRECTIVE_MACRO: HandleMacro(); break;
    case DIRECTIVE_INCLUDE: IncludeFile(1); break;
    case DIRECTIVE_FILETOLIST: IncludeFile(2); break;
    case DIRECTIVE_ENDMACRO:
    case DIRECTIVE_UNKNOWN:
      // Not one of ours: the line is passed over. Unlike #endif, an open
      // conditional is left open.
      if (state_.conditional_depth == 0) ReportDirectiveMessage(70, nullptr, false);
      HandleRegion();
      break;
  }
  state_.lexer.token.text.SetLength(0);
  if (state_.lexer.token.text.GetText()) state_.lexer.token.text.GetText()[0] = 0;
  if (!state_.repositioned) UnreadChar();
  state_.repositioned = 0;
}

// ---- Conditionals ----

bool ScriptCompiler::EvaluateCondition(int32_t kind) {
  static const QEN_String kDebug("__DEBUG__");
  if (kind == DIRECTIVE_IFDEBUG) return FindConstant(kDebug) != nullptr;
  if (kind == DIRECTIVE_IFNDEBUG) return FindConstant(kDebug) == nullptr;
  enum Pending { NONE, AND, OR, EQUAL, NOT_EQUAL, GREATER_EQUAL, LESS_EQUAL, GREATER, LESS };
  static constexpr struct {
    const char* text;
    Pending op;
  } kOperators[] = {{"&&", AND},          {"||", OR},          {"==", EQUAL},
                    {"!=", NOT_EQUAL},    {"<>", NOT_EQUAL},   {">=", GREATER_EQUAL},
                    {"<=", LESS_EQUAL},   {">", GREATER},      {"<", LESS}};
  bool result = false;
  bool negate = false;
  Pending pending = NONE;
  QEN_String previous;
  QEN_String word;
  auto compare = [&](const QEN_String& right) {
    int64_t a = previous.ToInt64();
    int64_t b = right.ToInt64();
    switch (pending) {
      case EQUAL: return previous == right;
      case NOT_EQUAL: return !(previous == right);
      case GREATER_EQUAL: return a >= b;
      case LESS_EQUAL: return a <= b;
      case GREATER: return a > b;
      default: return a < b;
    }
  };
  while (ReadExpressionWord(word)) {
    Pending op = NONE;
    for (const auto& entry : kOperators)
      if (word.CompareExact(QEN_String(entry.text)) == 0) op = entry.op;
    if (op != NONE) {
      pending = op;
      continue;
    }
    if (word.CompareExact(QEN_String("!")) == 0) {
      negate = true;
      continue;
    }
    if (pending >= EQUAL) {
      result = compare(word);
      previous.Clear();
      pending = NONE;
      continue;
    }
    bool value = false;
    if (IsAsciiDigit(static_cast<uint8_t>(word.CStr()[0]))) {
      value = word.ToInt64() != 0;
      previous = word;
    } else if (QEN_ScriptObjectProperty* constant = FindConstant(word, true, false)) {
      value = true;
      constant->GetString(previous);
    } else {
      previous.Clear();
    }
    if (negate) value = !value;
    result = pending == AND ? result && value : result || value;
    if (!negate) pending = NONE;
    negate = false;
  }
  if (pending >= EQUAL) result = compare(QEN_String());
  return result;
}

void ScriptCompiler::HandleConditional(int32_t kind) {
  if (kind == DIRECTIVE_ELIF && state_.conditional_depth == 0) {
    ReportDirectiveMessage(68, nullptr, false);
    return;
  }
  int32_t outer;
  int32_t level;
  if (kind == DIRECTIVE_ELIF) {
    level = state_.conditional_depth;
    outer = level - 1;
  } else {
    outer = state_.conditional_depth;
    level = ++state_.conditional_depth;
    state_.chain_flag = 1;
  }
  for (;;) {
    bool holds = EvaluateCondition(kind);
    if (state_.chain_flag == 1 && holds) {
      state_.chain_flag = 0;
      return;
    }
    // The skip stops on an #elif of this chain with its condition unread.
    if (!SkipConditionalText(outer, level)) return;
    kind = DIRECTIVE_ELIF;
  }
}

// Word by word: nothing of the skipped text is scanned, strings included.
bool ScriptCompiler::SkipConditionalText(int32_t outer, int32_t level) {
  for (;;) {
    state_.lexer.token.text.Clear();
    ReadDirectiveWord(' ');
    QEN_String& word = state_.lexer.token.text;
    if (word.IsEmpty()) {
      if (state_.lexer.current_char == 0) return false;
      ReadChar();  // cannot happen after the white space skip; never loop on it
      continue;
    }
    switch (FindDirective(word)) {
      case DIRECTIVE_IF:
      case DIRECTIVE_IFDEBUG:
      case DIRECTIVE_IFNDEBUG: ++state_.conditional_depth; break;
      case DIRECTIVE_ELIF:
        if (state_.conditional_depth == level) return true;
        break;
      case DIRECTIVE_ELSE:
        if (state_.conditional_depth == level && state_.chain_flag == 1) return false;
        break;
      case DIRECTIVE_ENDIF:
        --state_.conditional_depth;
        if (state_.conditional_depth == outer) {
          state_.chain_flag = 0;
          return false;
        }
        break;
      default: break;
    }
  }
}

void ScriptCompiler::HandleElse() {
  if (state_.conditional_depth == 0) {
    ReportDirectiveMessage(69, nullptr, false);
    return;
  }
  if (state_.chain_flag == 1) return;  // no branch taken yet: this one is
  int32_t level = state_.conditional_depth;
  for (;;) {
    state_.lexer.token.text.Clear();
    if (state_.lexer.current_char == 0) return;
    ReadDirectiveWord(' ');
    switch (FindDirective(state_.lexer.token.text)) {
      case DIRECTIVE_IF:
      case DIRECTIVE_IFDEBUG:
      case DIRECTIVE_IFNDEBUG: ++state_.conditional_depth; break;
      case DIRECTIVE_ENDIF:
        if (--state_.conditional_depth < level) return;
        break;
      default: break;
    }
  }
}

void ScriptCompiler::HandleEndif() {
  if (state_.conditional_depth == 0) {
    ReportDirectiveMessage(70, nullptr, false);
    return;
  }
  --state_.conditional_depth;
  state_.chain_flag = 0;
}

// ---- Switches, regions, metadata ----

void ScriptCompiler::HandlePragma() {
  if (!OnDirectiveLine()) return;
  SkipSpaces();
  state_.lexer.token.text.Clear();
  ReadDirectiveRest(0);
  QEN_String text = Trimmed(state_.lexer.token.text);
  for (const PragmaText& pragma : kPragmas) {
    if (text.CompareNoCase(QEN_String(pragma.text)) == 0) {
      program.switches_.*pragma.flag = pragma.value;
      return;
    }
  }
}

// The rest of the line is read and dropped; a bare directive leaves the next
// line alone.
void ScriptCompiler::HandleRegion() {
  if (!OnDirectiveLine()) return;
  SkipSpaces();
  ReadDirectiveRest(0);
}

void ScriptCompiler::HandleMetadata() {
  state_.lexer.metadata.Clear();
  if (!OnDirectiveLine()) return;
  SkipSpaces();
  uint8_t c = state_.lexer.current_char;
  if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_')) return;  // ordinary source follows
  state_.lexer.token.text.Clear();
  ReadDirectiveRest(0);
  state_.lexer.metadata = Trimmed(state_.lexer.token.text);
}

// ---- Defines ----

void ScriptCompiler::HandleDefine() {
  QEN_String name;
  uint8_t c = state_.lexer.current_char;
  bool on_line = OnDirectiveLine();
  if (on_line) {
    while (c != 0 && !IsWhite(c)) {
      name += static_cast<char>(c);
      c = ReadChar();
    }
  }
  QEN_String value;
  while (on_line && c != 0 && !IsLineEnd(c)) {
    if (!IsBlank(c)) value += static_cast<char>(c);
    c = ReadChar();
  }
  if (name.IsEmpty()) return;
  if (value.IsEmpty()) value = "1";
  NativeLibrary* library = program.GetLibrary(0);
  if (!library) return;
  bool existed = library->FindConstant(name) != nullptr;
  if (value.IsInteger())
    library->RegisterIntConstant(name, static_cast<int32_t>(value.ToInt64()));
  else
    library->RegisterStringConstant(name, value);
  if (existed) ReportDirectiveMessage(99, name.CStr(), true);
  // Substitution covers the text after the directive only.
  QEN_String* source = state_.lexer.source;
  int32_t from = state_.lexer.position - 1;
  if (!source || from < 0 || from >= source->GetLength()) return;
  *source = source->Replace(name, value, from, true, program.identifier_chars_.CStr());
}

void ScriptCompiler::HandleUndef() {
  QEN_String name;
  uint8_t c = state_.lexer.current_char;
  if (!OnDirectiveLine()) return;
  while (c != 0 && !IsWhite(c)) {
    name += static_cast<char>(c);
    c = ReadChar();
  }
  while (c != 0 && !IsLineEnd(c)) c = ReadChar();
  if (NativeLibrary* library = program.GetLibrary(0)) library->RemoveConstant(name);
}

// ---- Macros ----

void ScriptCompiler::ReplaceSourceRange(int32_t start, int32_t end, const QEN_String& text) {
  QEN_String* source = state_.lexer.source;
  if (!source) return;
  *source = source->Left(start) + text + source->Mid(end);
}

// The old_count lines from line on become new_count lines that all carry the
// file line and path (or the given path) of the first of them.
void ScriptCompiler::ReplaceLineMapRange(int32_t line, int32_t old_count, int32_t new_count,
                                     const QEN_String* new_path) {
  QEN_Array* map = state_.lexer.line_map;
  if (!map || line < 1 || static_cast<uint32_t>(line) > map->GetCount()) return;
  QEN_String path;
  const int32_t* mapped = state_.MapLine(line, path);
  if (new_path) path = *new_path;
  int32_t file_line = mapped ? *mapped : line;
  state_.RemoveLineMapLines(line, old_count);
  LineMapPath shared(path);
  for (int32_t i = 0; i < new_count; ++i) {
    auto* entry = new (std::nothrow) LineMapEntry{file_line, shared};
    if (!entry) return;
    int32_t at = line - 1 + i;
    int32_t added = static_cast<uint32_t>(at) < map->GetCount() ? map->Insert(entry, at) : map->Push(entry);
    if (added < 0) delete entry;
  }
}

namespace {

struct MacroArgument {
  int32_t start;
  int32_t end;
};

}  // namespace

void ScriptCompiler::HandleMacro() {
  int32_t saved_depth = state_.conditional_depth;
  uint8_t saved_chain = state_.chain_flag;
  // The head: NAME or NAME(a, b); spaces inside the parentheses are allowed.
  QEN_String head;
  uint8_t c = state_.lexer.current_char;
  while (c != 0 && !IsWhite(c)) {
    head += static_cast<char>(c);
    c = ReadChar();
  }
  if (head.FindChar('(') >= 0 && head.FindChar(')') < 0) {
    while (c != 0 && c != ')') {
      head += static_cast<char>(c);
      c = ReadChar();
    }
    if (c == ')') {
      head += ')';
      c = ReadChar();
    }
  }
  while (IsWhite(c)) c = ReadChar();
  head = head.RemoveSpaces();
  int32_t paren = head.FindChar('(');
  bool call_form = paren >= 0;
  QEN_String name = call_form ? head.Left(paren) : head;
  std::vector<QEN_String> parameters;
  if (call_form) {
    int32_t close = head.FindChar(')');
    QEN_String list = head.Mid(paren + 1, (close < 0 ? head.GetLength() : close) - paren - 1);
    int32_t start = 0;
    while (!list.IsEmpty() && start <= list.GetLength()) {
      int32_t comma = list.FindChar(',', start);
      int32_t end = comma < 0 ? list.GetLength() : comma;
      parameters.push_back(Trimmed(list.Mid(start, end - start)));
      if (comma < 0) break;
      start = comma + 1;
    }
  }
  // The body, piece by piece up to "#endmacro".
  static const QEN_String kEnd("#endmacro");
  QEN_String body;
  bool closed = false;
  for (;;) {
    state_.lexer.token.text.Clear();
    bool more = ReadMacroLine();
    QEN_String piece = state_.lexer.token.text;
    int32_t n = piece.GetLength();
    if (more && n >= kEnd.GetLength() && piece.Right(kEnd.GetLength()).CompareNoCase(kEnd) == 0) {
      body += piece.Left(n - kEnd.GetLength());
      closed = true;
      break;
    }
    body += piece;
    if (!more) break;
  }
  if (!closed) {
    ReportDirectiveMessage(91, nullptr, false);
    return;
  }
  if (name.IsEmpty()) return;

  ScriptLexerState snapshot;
  SaveLexerState(snapshot);
  state_.lexer.directives_as_tokens = 1;
  state_.lexer.current_body = nullptr;
  state_.lexer.function_name.Clear();
  QEN_String& source = *state_.lexer.source;
  int32_t body_lines = CountLineEnds(body, 0, body.GetLength()) + 1;
  int32_t added_lines = 0;
  int32_t scan = snapshot.position - 1 < 0 ? 0 : snapshot.position - 1;
  int32_t scan_line = snapshot.line;
  static const char* kDeclarers[] = {"function", "virtual", "inline"};
  for (;;) {
    int32_t at = FindWord(source, name, scan, program.identifier_chars_);
    if (at < 0) break;
    int32_t line = scan_line + CountLineEnds(source, scan, at);
    scan = at;
    scan_line = line;
    if (!call_form) {
      ReplaceSourceRange(at, at + name.GetLength(), body);
      ReplaceLineMapRange(line, 1, body_lines);
      added_lines += body_lines - 1;
      scan = at + body.GetLength();
      scan_line = line + body_lines - 1;
      continue;
    }
    // The call form: NAME ( arguments ).
    int32_t next = at + name.GetLength();
    QEN_String before = WordBefore(source, at, program.identifier_chars_);
    bool declared = false;
    for (const char* word : kDeclarers) declared |= before.CompareNoCase(QEN_String(word)) == 0;
    state_.lexer.position = at;
    state_.lexer.line = line;
    state_.lexer.column = 1;
    NextToken();
    if (declared || state_.lexer.token.kind != TOKEN_IDENTIFIER || state_.lexer.token.text.CompareExact(name) != 0) {
      scan = next;
      continue;
    }
    NextToken();
    if (state_.lexer.token.kind != TOKEN_LPAREN) {
      scan = next;
      continue;
    }
    // Arguments: balanced brackets, split at the top-level commas.
    SuspendTokenRecording(true);
    std::vector<MacroArgument> arguments;
    int32_t nesting = 0;
    int32_t arg_start = -1;
    int32_t arg_end = -1;
    bool ok = false;
    for (;;) {
      NextToken();
      int32_t kind = state_.lexer.token.kind;
      if (kind == TOKEN_END) break;
      if (nesting == 0 && (kind == TOKEN_COMMA || kind == TOKEN_RPAREN)) {
        if (arg_start < 0) {
          ok = kind == TOKEN_RPAREN && arguments.empty();
          break;
        }
        arguments.push_back({arg_start, arg_end});
        arg_start = -1;
        if (kind == TOKEN_RPAREN) {
          ok = true;
          break;
        }
        continue;
      }
      if (kind == TOKEN_LPAREN || kind == TOKEN_LBRACKET || kind == TOKEN_LBRACE) ++nesting;
      if (kind == TOKEN_RPAREN || kind == TOKEN_RBRACKET || kind == TOKEN_RBRACE) --nesting;
      if (arg_start < 0) arg_start = state_.lexer.token_start;
      arg_end = state_.lexer.position;
    }
    SuspendTokenRecording(false);
    int32_t close_end = state_.lexer.position;
    if (!ok || arguments.size() != parameters.size()) {
      scan = next;
      continue;
    }
    // "##" pastes; kept aside so that "a##b" does not read as "#b".
    static const QEN_String kPaste("##");
    static const QEN_String kPasteMark("\x01\x01");
    QEN_String expansion = body.Replace(kPaste, kPasteMark);
    for (size_t i = 0; i < parameters.size(); ++i) {
      QEN_String argument = Trimmed(source.Mid(arguments[i].start, arguments[i].end - arguments[i].start));
      QEN_String quoted = argument.Replace(QEN_String("\""), QEN_String("\\\""));
      QEN_String hashed = QEN_String("#") + parameters[i];
      expansion = expansion.Replace(hashed, QEN_String("@@") + quoted + QEN_String("@@"), 0, true,
                                    program.identifier_chars_.CStr());
      expansion = expansion.Replace(parameters[i], argument, 0, true, program.identifier_chars_.CStr());
    }
    expansion = expansion.Replace(kPasteMark, QEN_String(""));
    int32_t old_lines = CountLineEnds(source, at, close_end) + 1;
    int32_t new_lines = CountLineEnds(expansion, 0, expansion.GetLength()) + 1;
    ReplaceSourceRange(at, close_end, expansion);
    ReplaceLineMapRange(line, old_lines, new_lines);
    added_lines += new_lines - old_lines;
    scan = at + expansion.GetLength();
    scan_line = line + new_lines - 1;
  }
  RestoreLexerState(snapshot);
  state_.lexer.line_count += added_lines;
  SuspendTokenRecording(false);
  state_.conditional_depth = saved_depth;
  state_.chain_flag = saved_chain;
}

// ---- Member skipping ----

bool ScriptCompiler::SkipMember(int32_t member_bit) {
  if (state_.member_mask & member_bit) return false;
  int32_t kind = state_.lexer.token.kind;
  if (kind == KEYWORD_CLASS || kind == KEYWORD_STATE || kind == KEYWORD_FUNCTION ||
      kind == KEYWORD_VIRTUAL || kind == KEYWORD_INLINE) {
    while (kind != TOKEN_END && kind != TOKEN_LBRACE && kind != TOKEN_SEMICOLON) {
      NextToken();
      kind = state_.lexer.token.kind;
    }
    if (kind == TOKEN_LBRACE) {
      int32_t braces = 1;
      while (braces > 0) {
        NextToken();
        kind = state_.lexer.token.kind;
        if (kind == TOKEN_END) break;
        if (kind == TOKEN_LBRACE) ++braces;
        if (kind == TOKEN_RBRACE) --braces;
      }
    }
    NextToken();
    return true;
  }
  static constexpr int32_t kMemberStarts[] = {
      KEYWORD_CLASS,     KEYWORD_PROPERTIES, KEYWORD_STATE,  KEYWORD_FUNCTION, KEYWORD_VIRTUAL,
      KEYWORD_GLOBALS,   KEYWORD_DEFINES,    KEYWORD_CONSTANTS, KEYWORD_EXTERNALS, KEYWORD_PUBLIC,
      KEYWORD_PRIVATE,   KEYWORD_PROTECTED,  KEYWORD_INLINE};
  for (;;) {
    NextToken();
    kind = state_.lexer.token.kind;
    if (kind == TOKEN_END || kind == TOKEN_RBRACE) return true;
    for (int32_t start : kMemberStarts)
      if (kind == start) return true;
  }
}
