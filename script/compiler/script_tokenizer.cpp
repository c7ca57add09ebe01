// The tokenizer: character reading with line and column counting, the
// one-time normalising of a source, the token scanner, lexer snapshots and
// the line map that relates each parsed line to the file line it came from.
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/core/log.h"
#include "foundation/text/script_escapes.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/compiler/script_parser_internal.h"

namespace {

// The token text buffer keeps this much room so long literals do not
// reallocate per token.
constexpr int kTokenTextReserve = 262144;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(uint8_t c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct Operator {
  const char* text;
  int32_t kind;
};

// Longest forms first within each length, so the first match is the longest.
constexpr Operator kOperators[] = {
    {"...", TOKEN_ELLIPSIS}, {"<<=", TOKEN_SHL_ASSIGN}, {">>=", TOKEN_SHR_ASSIGN},
    {"===", TOKEN_IDENTICAL}, {"&&=", TOKEN_AND_ASSIGN}, {"||=", TOKEN_OR_ASSIGN},
    {"**=", TOKEN_POW_ASSIGN},
    {"++", TOKEN_INC}, {"--", TOKEN_DEC}, {"==", TOKEN_EQUAL}, {"+=", TOKEN_ADD_ASSIGN},
    {"-=", TOKEN_SUB_ASSIGN}, {"*=", TOKEN_MUL_ASSIGN}, {"/=", TOKEN_DIV_ASSIGN},
    {">=", TOKEN_GREATER_EQUAL}, {"<=", TOKEN_LESS_EQUAL}, {"%=", TOKEN_MOD_ASSIGN},
    {"!=", TOKEN_NOT_EQUAL}, {"<>", TOKEN_NOT_EQUAL}, {"&&", TOKEN_AND}, {"||", TOKEN_OR},
    {"&=", TOKEN_BIT_AND_ASSIGN}, {"|=", TOKEN_BIT_OR_ASSIGN}, {"^=", TOKEN_XOR_ASSIGN},
    {"<<", TOKEN_SHL}, {">>", TOKEN_SHR}, {"**", TOKEN_POW}, {"..", TOKEN_DOT_DOT},
    {"::", TOKEN_SCOPE},
    {";", TOKEN_SEMICOLON}, {"{", TOKEN_LBRACE}, {"}", TOKEN_RBRACE}, {"(", TOKEN_LPAREN},
    {")", TOKEN_RPAREN}, {"[", TOKEN_LBRACKET}, {"]", TOKEN_RBRACKET}, {"=", TOKEN_ASSIGN},
    {":", TOKEN_COLON}, {"!", TOKEN_NOT}, {",", TOKEN_COMMA}, {"*", TOKEN_MUL},
    {"/", TOKEN_DIV}, {"%", TOKEN_MOD}, {"+", TOKEN_ADD}, {"-", TOKEN_SUB},
    {">", TOKEN_GREATER}, {"<", TOKEN_LESS}, {"~", TOKEN_BIT_NOT}, {"&", TOKEN_BIT_AND},
    {"|", TOKEN_BIT_OR}, {"^", TOKEN_XOR}, {".", TOKEN_DOT}, {"?", TOKEN_QUESTION},
};

constexpr int kOperatorCount = static_cast<int>(sizeof kOperators / sizeof kOperators[0]);

// The operators by first character, in table order, so a scan tries only the
// few that can match.
struct OperatorIndex {
  uint8_t first[256] = {};  // where the character's run starts in order
  uint8_t count[256] = {};
  uint8_t order[kOperatorCount] = {};
  uint8_t length[kOperatorCount] = {};
  constexpr OperatorIndex() {
    int at = 0;
    for (int c = 0; c < 256; ++c) {
      first[c] = static_cast<uint8_t>(at);
      for (int i = 0; i < kOperatorCount; ++i) {
        if (static_cast<uint8_t>(kOperators[i].text[0]) != c) continue;
        order[at++] = static_cast<uint8_t>(i);
        ++count[c];
      }
    }
    for (int i = 0; i < kOperatorCount; ++i)
      while (kOperators[i].text[length[i]]) ++length[i];
  }
};

constexpr OperatorIndex kOperatorIndex;

bool StartsOperator(uint8_t c) { return kOperatorIndex.count[c] != 0; }

// Characters that neither open nor close a text or a comment, nor end a line.
constexpr bool IsPlainSourceChar(uint8_t c) {
  return c != 0 && c != '\\' && c != '"' && c != '\'' && c != '/' && c != '\r';
}

// The same tests as tables, for the runs over a whole source: whether a byte
// is plain, and whether it is neither a line end nor the terminator.
struct SourceCharTables {
  bool plain[256] = {};
  bool inside_line[256] = {};
  constexpr SourceCharTables() {
    for (int c = 0; c < 256; ++c) {
      auto b = static_cast<uint8_t>(c);
      plain[c] = IsPlainSourceChar(b);
      inside_line[c] = b != 0 && b != '\r' && b != '\n';
    }
  }
};

constexpr SourceCharTables kSourceChars;

// Moves the lexer over the run of an 8-bit source's plain characters from
// from up to to (no line end among them): only the position, the column and
// the current character change, as reading each would have left them.
void PassOverRun(ScriptLexerState& lexer, const char* text, int32_t from, int32_t to) {
  if (to == from) return;
  lexer.position = to;
  lexer.column += to - from;
  lexer.current_char = static_cast<uint8_t>(text[to - 1]);
}

// The value of a run of digits in a base; 0 when a character is not a digit
// of it. Wraps at 64 bits.
uint64_t DigitsValue(const char* digits, int count, unsigned base) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t c = static_cast<uint8_t>(digits[i]);
    unsigned digit = IsDigit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : 99;
    if (digit >= base) return 0;
    value = value * base + digit;
  }
  return value;
}

// A cached token's text into the current token's buffer where it fits, so a
// replay allocates nothing per token; the text keeps the cached width.
void CopyTokenText(QEN_String& to, const QEN_String& from) {
  if (from.IsWide()) {
    to = from;
    return;
  }
  script_parser::SetTokenTextBytes(to, from.GetText(), static_cast<uint32_t>(from.GetLength()));
}

}  // namespace

// ---- Characters ----

uint8_t ScriptCompiler::GetSourceChar(int32_t position) const {
  const QEN_String* source = state_.lexer.source;
  if (!source || position < 0 || position >= source->GetLength()) return 0;
  if (source->IsWide()) return static_cast<uint8_t>(source->GetWideText()[position]);
  return static_cast<uint8_t>(source->GetText()[position]);
}

void ScriptCompiler::SetSourceChar(int32_t position, uint8_t c) {
  QEN_String* source = state_.lexer.source;
  if (!source || source->IsWide() || position < 0 || position >= source->GetLength()) return;
  source->SetChar(position, static_cast<char>(c));
}

void ScriptCompiler::SetLine(int32_t line) {
  state_.lexer.line = line;
  if (program.line_value_) program.line_value_->SetInt(line);
  state_.lexer.column = 1;
}

uint8_t ScriptCompiler::ReadCharStep() {
  uint8_t c = GetSourceChar(state_.lexer.position);
  state_.lexer.current_char = c;
  ++state_.lexer.position;
  if (c == '\r') {
    ++state_.lexer.line;
    state_.lexer.previous_column = state_.lexer.column;
    state_.lexer.column = 1;
    if (program.line_value_) program.line_value_->SetInt(state_.lexer.line);
  } else {
    ++state_.lexer.column;
  }
  return c;
}

void ScriptCompiler::UnreadChar() {
  if (state_.lexer.position <= 0) return;
  --state_.lexer.position;
  uint8_t c = GetSourceChar(state_.lexer.position);
  state_.lexer.current_char = c;
  if (c == '\r') {
    --state_.lexer.line;
    state_.lexer.column = state_.lexer.previous_column;
    if (program.line_value_) program.line_value_->SetInt(state_.lexer.line);
  } else {
    --state_.lexer.column;
  }
}

// ---- Normalising ----

void ScriptCompiler::NormalizeSource() {
  QEN_String* source = state_.lexer.source;
  if (!source || source->IsWide() || !source->GetText()) return;
  char* text = source->GetText();
  int32_t length = source->GetLength();
  // Line ends: CR LF becomes space CR, a lone LF becomes CR.
  int32_t lines = 1;
  for (int32_t i = 0; i < length; ++i) {
    while (i < length && kSourceChars.inside_line[static_cast<uint8_t>(text[i])]) ++i;
    if (i == length || text[i] == 0) break;
    if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
      text[i] = ' ';
      text[i + 1] = '\r';
      ++i;
      ++lines;
    } else if (text[i] == '\n') {
      text[i] = '\r';
      ++lines;
    } else if (text[i] == '\r') {
      ++lines;
    }
  }
  // Comments become spaces; line ends inside them stay so lines keep their numbers.
  state_.lexer.position = 0;
  state_.lexer.line = 1;
  state_.lexer.column = 1;
  bool in_double = false;
  bool in_single = false;
  // Characters the loop below does nothing with are passed over at once:
  // reading each would only have moved the position and the column.
  auto skip_plain = [&] {
    int32_t at = state_.lexer.position;
    if (at < 0) return;
    int32_t from = at;
    while (at < length && kSourceChars.plain[static_cast<uint8_t>(text[at])]) ++at;
    PassOverRun(state_.lexer, text, from, at);
  };
  for (uint8_t c = (skip_plain(), ReadChar()); c != 0; c = (skip_plain(), ReadChar())) {
    if (c == '\\') {
      ReadChar();
    } else if (c == '"' && !in_single) {
      in_double = !in_double;
    } else if (c == '\'' && !in_double) {
      in_single = !in_single;
    } else if (c == '/' && !in_double && !in_single) {
      int32_t start = state_.lexer.position - 1;
      uint8_t next = ReadChar();
      int32_t i = start;
      if (next == '/') {
        for (; i < length && text[i] != '\r' && text[i] != '\n' && text[i] != 0; ++i) text[i] = ' ';
        state_.lexer.position = i;
      } else if (next == '*') {
        int32_t end = length;
        for (int32_t j = start + 2; j + 1 < length; ++j) {
          if (text[j] == '*' && text[j + 1] == '/') {
            end = j + 2;
            break;
          }
        }
        for (; i < end; ++i)
          if (text[i] != '\r' && text[i] != '\n') text[i] = ' ';
        state_.lexer.position = end;
      } else {
        UnreadChar();
      }
    }
  }
  state_.lexer.line_count = lines;
  state_.lexer.position = 0;
  state_.lexer.line = 1;
  state_.lexer.column = 1;
  state_.lexer.current_char = 0;
}

// ---- Tokens ----

void ScriptCompiler::AppendTokenChar(uint8_t c) { state_.lexer.token.text += static_cast<char>(c); }

void ScriptCompiler::AppendTokenBytes(const char* bytes, int32_t count) {
  QEN_String& text = state_.lexer.token.text;
  int32_t length = text.GetLength();
  if (!text.IsWide() && text.GetText() && text.GetCapacity() > length + count) {
    // Copied in place; a 0 byte, which appending skips, sends the rest the slow way.
    char* to = text.GetText() + length;
    int32_t i = 0;
    for (; i < count && bytes[i] != 0; ++i) to[i] = bytes[i];
    to[i] = 0;
    text.SetLength(length + i);
    bytes += i;
    count -= i;
  }
  for (int32_t i = 0; i < count; ++i) AppendTokenChar(static_cast<uint8_t>(bytes[i]));
}

int32_t ScriptCompiler::NextToken() {
  ScriptToken& token = state_.lexer.token;
  if (state_.lexer.replay) {
    QEN_Array* cache = state_.lexer.token_cache;
    if (cache && state_.lexer.position >= 0 && static_cast<uint32_t>(state_.lexer.position) < cache->GetCount()) {
      const auto& cached = *static_cast<const ScriptToken*>(cache->Get(state_.lexer.position));
      token.kind = cached.kind;
      token.real_value = cached.real_value;
      token.int_value = cached.int_value;
      if (!ReplayedTokenText(cached, token.text)) CopyTokenText(token.text, cached.text);
    } else {
      token.Reset();
      token.kind = TOKEN_END;
    }
    ++state_.lexer.position;
    return state_.lexer.position;
  }
  state_.lexer.token_start = state_.lexer.position;
  state_.lexer.token_line = state_.lexer.line;
  token.kind = TOKEN_NONE;
  token.real_value = 0.0;
  token.int_value = 0;
  if (token.text.GetCapacity() < kTokenTextReserve || token.text.IsWide()) {
    token.text.Reserve(kTokenTextReserve);
  } else {
    token.text.SetLength(0);
    token.text.GetText()[0] = 0;
  }
  ScanToken();
  if (program.token_cache_writer_ && !state_.recording_suspended && !state_.lexer.directives_as_tokens &&
      state_.lexer.token_cache) {
    auto* copy = new (std::nothrow) ScriptToken(token);
    if (copy && state_.lexer.token_cache->Push(copy) < 0) delete copy;
  }
  return state_.lexer.position;
}

// Spaces, tabs and line feeds of an 8-bit source at once: reading each would
// only have moved the position and the column.
void ScriptCompiler::SkipBlanks() {
  const QEN_String* source = state_.lexer.source;
  int32_t at = state_.lexer.position;
  if (!source || source->IsWide() || at < 0) return;
  const char* text = source->GetText();
  int32_t from = at;
  while (at < source->GetLength() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  PassOverRun(state_.lexer, text, from, at);
}

void ScriptCompiler::ScanToken() {
  ScriptToken& token = state_.lexer.token;
  bool in_string = false;
  for (;;) {
    if (!in_string) SkipBlanks();
    uint8_t c = ReadChar();
    if (c == 0) {
      token.kind = TOKEN_END;
      return;
    }
    if (c == '\\') {
      ScanEscape(in_string);
      continue;
    }
    if (in_string) {
      if (c == '"') {
        token.kind = TOKEN_STRING;
        return;
      }
      if (c == '\r' || c == '\n') {
        AppendTokenChar('\r');
        AppendTokenChar('\n');
      } else {
        AppendTokenChar(c);
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '"') {
      in_string = true;
    } else if (c == '\'') {
      ScanCharLiteral();
      return;
    } else if (c == '@') {
      ScanRawString();
      return;
    } else if (c == '#') {
      if (state_.lexer.directives_as_tokens) {
        token.kind = TOKEN_HASH;
        AppendTokenChar('#');
        return;
      }
      if (ReadDirective()) return;
    } else if (IsDigit(c) || (c == '.' && IsDigit(GetSourceChar(state_.lexer.position)))) {
      ScanNumber();
      return;
    } else if (IsLetter(c) || c == '_') {
      ScanIdentifier();
      return;
    } else if (c == '/' && SkipComment()) {
      continue;
    } else if (StartsOperator(c)) {
      state_.lexer.current_char = c;  // a look past "/" stepped back over another character
      ScanOperator();
      return;
    }
    // Any other character is skipped.
  }
}

void ScriptCompiler::ScanEscape(bool in_string) {
  uint8_t c = ReadChar();
  if (c == '0') return;
  uint8_t value = ScriptEscapeValue(c);
  if (value) {
    AppendTokenChar(value);
    return;
  }
  if (c == 'u') {
    if (!in_string) return;
    char digits[4];
    for (char& d : digits) d = static_cast<char>(ReadChar());
    auto unit = static_cast<char16_t>(DigitsValue(digits, 4, 16));
    QEN_String& text = state_.lexer.token.text;
    if (unit < 256 && !text.IsWide()) {
      AppendTokenChar(static_cast<uint8_t>(unit));
    } else {
      text += unit;
      if (text.IsSingleByte()) text.ToNarrow();
    }
    return;
  }
  if (in_string) {
    if (c != 0) AppendTokenChar(c);
    return;
  }
  AppendTokenChar('\\');
  UnreadChar();
}

void ScriptCompiler::ScanCharLiteral() {
  ScriptToken& token = state_.lexer.token;
  uint8_t c = ReadChar();
  if (c == '\\') {
    uint8_t e = ReadChar();
    int32_t value = e == 'n' ? 10 : e == 'r' ? 13 : e == 't' ? 9 : e == '\\' ? 92 : 0;
    AppendTokenChar('\\');
    token.int_value = value;
    token.real_value = value;
    ReadChar();  // the closing quote
  } else {
    for (; c != '\'' && c != 0; c = ReadChar()) {
      AppendTokenChar(c);
      token.int_value = c;
      token.real_value = c;
    }
  }
  token.kind = token.text.GetLength() < 2 ? TOKEN_INT : TOKEN_STRING;
}

void ScriptCompiler::ScanRawString() {
  ScriptToken& token = state_.lexer.token;
  if (ReadChar() != '@') {
    UnreadChar();
    token.kind = TOKEN_AT;
    AppendTokenChar('@');
    return;
  }
  for (uint8_t c = ReadChar(); c != 0; c = ReadChar()) {
    if (c == '@') {
      if (ReadChar() == '@') break;
      UnreadChar();
    }
    AppendTokenChar(c);
  }
  token.kind = TOKEN_STRING;
}

// "//" and "/*" also in texts that were not normalised (packed sources).
bool ScriptCompiler::SkipComment() {
  uint8_t next = ReadChar();
  if (next == '/') {
    uint8_t c;
    do c = ReadChar();
    while (c != '\r' && c != '\n' && c != 0);
    if (c == 0) UnreadChar();
    return true;
  }
  if (next == '*') {
    uint8_t previous = 0;
    for (uint8_t c = ReadChar(); c != 0; c = ReadChar()) {
      if (previous == '*' && c == '/') return true;
      previous = c;
    }
    UnreadChar();
    return true;
  }
  UnreadChar();
  return false;
}

// The operator among kOperators that the first count characters of read
// start with, longest first; -1 when none does.
static int MatchOperator(const char* read, int count) {
  const auto first = static_cast<uint8_t>(read[0]);
  for (int k = 0; k < kOperatorIndex.count[first]; ++k) {
    int index = kOperatorIndex.order[kOperatorIndex.first[first] + k];
    const Operator& op = kOperators[index];
    int n = kOperatorIndex.length[index];
    if (n > count) continue;
    bool same = true;
    for (int i = 1; i < n && same; ++i) same = op.text[i] == read[i];
    if (same) return index;
  }
  return -1;
}

void ScriptCompiler::ScanOperator() {
  // Up to three characters; what the longest match did not use is read again.
  char read[3] = {static_cast<char>(state_.lexer.current_char), 0, 0};
  const QEN_String* source = state_.lexer.source;
  int32_t at = state_.lexer.position;
  if (source && !source->IsWide() && at >= 0 && at + 2 <= source->GetLength()) {
    // The two characters after the first are plain ones of an 8-bit source:
    // reading them and stepping back over the unused ones only moves the
    // position and the column, so the match is taken where it stands.
    const char* text = source->GetText() + at;
    if (text[0] != 0 && text[0] != '\r' && text[1] != 0 && text[1] != '\r') {
      read[1] = text[0];
      read[2] = text[1];
      int index = MatchOperator(read, 3);
      if (index < 0) {
        state_.lexer.current_char = static_cast<uint8_t>(text[0]);
        return;
      }
      int n = kOperatorIndex.length[index];
      state_.lexer.position = at + n - 1;
      state_.lexer.column += n - 1;
      state_.lexer.current_char = static_cast<uint8_t>(n == 3 ? text[1] : text[n - 1]);
      AppendTokenBytes(kOperators[index].text, n);
      state_.lexer.token.kind = kOperators[index].kind;
      return;
    }
  }
  int count = 1;
  while (count < 3) {
    uint8_t c = ReadChar();
    if (c == 0) {
      UnreadChar();
      break;
    }
    read[count++] = static_cast<char>(c);
  }
  int index = MatchOperator(read, count);
  if (index >= 0) {
    int n = kOperatorIndex.length[index];
    for (int i = n; i < count; ++i) UnreadChar();
    AppendTokenBytes(kOperators[index].text, n);
    state_.lexer.token.kind = kOperators[index].kind;
    return;
  }
  for (int i = 1; i < count; ++i) UnreadChar();
}

void ScriptCompiler::ScanNumber() {
  ScriptToken& token = state_.lexer.token;
  QEN_String& text = token.text;
  uint8_t c = state_.lexer.current_char;
  AppendTokenChar(c);
  if (c == '0') {
    uint8_t letter = ReadChar();
    unsigned base = letter == 'x' ? 16 : letter == 'b' ? 2 : letter == 'o' ? 8 : 0;
    if (base) {
      AppendTokenChar(letter);
      int first = text.GetLength();
      uint8_t d = ReadChar();  // the first is taken whatever it is
      if (d != 0) AppendTokenChar(d);
      for (d = ReadChar(); d != 0; d = ReadChar()) {
        bool ok = base == 16 ? IsHexDigit(d) : base == 8 ? d >= '0' && d <= '7' : d == '0' || d == '1';
        if (!ok) break;
        AppendTokenChar(d);
      }
      token.int_value = static_cast<int64_t>(DigitsValue(text.GetText() + first, text.GetLength() - first, base));
      if (d == 'L') {
        token.kind = TOKEN_LONG;
      } else {
        token.kind = TOKEN_INT;
        UnreadChar();
      }
      return;
    }
    UnreadChar();
  }
  bool real = c == '.';  // ".5": the point came first
  if (!real) {
    for (c = ReadChar(); IsDigit(c); c = ReadChar()) AppendTokenChar(c);
    if (c == '.') {
      AppendTokenChar(c);
      real = true;
    }
  }
  if (real) {
    for (c = ReadChar(); IsDigit(c); c = ReadChar()) AppendTokenChar(c);
  }
  if (c == 'e' || c == 'E') {
    AppendTokenChar(c);
    c = ReadChar();
    if (c == '-') {
      AppendTokenChar(c);
      c = ReadChar();
    }
    for (; IsDigit(c); c = ReadChar()) AppendTokenChar(c);
    real = true;
  }
  if (!real) {
    uint64_t value = DigitsValue(text.GetText(), text.GetLength(), 10);
    if (c == 'L') {
      token.kind = TOKEN_LONG;
      token.int_value = static_cast<int64_t>(value);
    } else {
      token.kind = TOKEN_INT;
      token.int_value = static_cast<int32_t>(static_cast<uint32_t>(value));
      UnreadChar();
    }
    return;
  }
  token.real_value = std::strtod(text.GetText(), nullptr);
  if (c == 'f') {
    token.kind = TOKEN_FLOAT;
  } else if (c == 'L') {
    token.kind = TOKEN_DOUBLE;
  } else {
    token.kind = TOKEN_FLOAT;
    UnreadChar();
  }
}

bool ScriptCompiler::IsIdentifierChar(uint8_t c) const {
  if (IsLetter(c) || IsDigit(c)) return true;
  if (c == 0) return false;
  if (program.identifier_chars_.IsWide()) return program.identifier_chars_.FindChar(static_cast<char>(c)) >= 0;
  // A handful of characters at most: a plain loop beats a library call.
  const char* extra = program.identifier_chars_.CStr();
  for (int i = 0; i < program.identifier_chars_.GetLength(); ++i)
    if (static_cast<uint8_t>(extra[i]) == c) return true;
  return false;
}

void ScriptCompiler::ScanIdentifier() {
  ScriptToken& token = state_.lexer.token;
  AppendTokenChar(state_.lexer.current_char);
  const QEN_String* source = state_.lexer.source;
  int32_t at = state_.lexer.position;
  bool ended = false;
  if (source && !source->IsWide() && at >= 0 && at <= source->GetLength()) {
    // The run up to a line end is taken at once: each read would only have
    // moved the position and the column.
    const char* text = source->GetText();
    int32_t end = at;
    while (end < source->GetLength() && text[end] != '\r' && IsIdentifierChar(static_cast<uint8_t>(text[end]))) ++end;
    if (end > at) AppendTokenBytes(text + at, end - at);
    PassOverRun(state_.lexer, text, at, end);
    // The run stopped on a character that is no part of a name and no line
    // end: reading it and stepping back would only make it the current one.
    if (end < source->GetLength() && text[end] != '\r') {
      state_.lexer.current_char = static_cast<uint8_t>(text[end]);
      ended = true;
    }
  }
  if (!ended) {
    for (uint8_t c = ReadChar(); IsIdentifierChar(c); c = ReadChar()) AppendTokenChar(c);
    UnreadChar();
  }
  if (state_.lexer.raw_identifiers) {
    token.kind = TOKEN_IDENTIFIER;
    return;
  }
  int32_t keyword = program.FindKeyword(token.text);
  if (keyword) {
    token.kind = keyword;
  } else if (token.text.GetLength() != 8) {
    token.kind = TOKEN_IDENTIFIER;  // neither of the two names below
  } else if (token.text == "__LINE__") {
    token.kind = TOKEN_INT;
    token.int_value = program.line_value_ ? program.line_value_->GetInt() : state_.lexer.line;
  } else if (token.text == "__FILE__") {
    token.kind = TOKEN_STRING;
    QEN_String name;
    if (program.file_value_) program.file_value_->GetString(name);
    token.text = name;
  } else {
    token.kind = TOKEN_IDENTIFIER;
  }
}

// A directive: its name (up to white space) and the white space after it are
// read, then the preprocessor handles it. True when the directive failed: the
// token read after the failure is the scan's result.
bool ScriptCompiler::ReadDirective() {
  ScriptToken& token = state_.lexer.token;
  state_.lexer.directive_start = state_.lexer.position - 1;
  state_.lexer.token_line = state_.lexer.line;
  state_.directive_line = state_.lexer.line;
  state_.directive_column = state_.lexer.column - 1;
  token.text.SetLength(0);
  if (token.text.GetText()) token.text.GetText()[0] = 0;
  AppendTokenChar('#');
  uint8_t c = ReadChar();
  while (c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
    AppendTokenChar(c);
    c = ReadChar();
  }
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = ReadChar();
  bool had_error = program.HasCompileError();
  Preprocess();
  if (had_error || !program.HasCompileError()) return false;
  token.kind = TOKEN_NONE;
  token.real_value = 0.0;
  token.int_value = 0;
  token.text.SetLength(0);
  if (token.text.GetText()) token.text.GetText()[0] = 0;
  state_.lexer.token_start = state_.lexer.position;
  state_.lexer.token_line = state_.lexer.line;
  ScanToken();
  return true;
}

// ---- Snapshots ----

void ScriptCompiler::SaveLexerState(ScriptLexerState& record) const {
  int32_t kept = record.previous_column;
  record = state_.lexer;
  record.previous_column = kept;
}

void ScriptCompiler::RestoreLexerState(const ScriptLexerState& record) {
  int32_t kept = state_.lexer.previous_column;
  state_.lexer = record;
  state_.lexer.previous_column = kept;
  if (program.line_value_) program.line_value_->SetInt(state_.lexer.line);
}

// ---- Line map ----

LineMapPath::LineMapPath(const QEN_String& path) : text_(std::make_shared<const QEN_String>(path)) {}

const QEN_String& LineMapPath::Text() const {
  static const QEN_String kNone;
  return text_ ? *text_ : kNone;
}

static LineMapEntry* EntryAt(const QEN_Array* map, int32_t index) {
  return static_cast<LineMapEntry*>(map->Get(index));
}

int32_t ScriptCompiler::GetLine() const {
  const QEN_Array* map = state_.lexer.line_map;
  int32_t line = state_.lexer.line;
  if (map && line >= 1 && static_cast<uint32_t>(line) <= map->GetCount()) return EntryAt(map, line - 1)->file_line;
  return line;
}
