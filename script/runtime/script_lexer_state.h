// The compiler's token and position records, shared with the runtime, which
// reports positions from them: the current token, a token of the token cache,
// the line map entry and the lexer-and-parser state that the parser copies to
// look ahead. Also the token kinds and keyword ids that the parser
// and the token cache rely on.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptObject;

// Token kinds; a keyword's kind is its keyword id.
enum ScriptTokenKind : int32_t {
  TOKEN_NONE = 0,
  TOKEN_IDENTIFIER = 1,
  TOKEN_INT = 8,
  TOKEN_LONG = 10,
  TOKEN_FLOAT = 11,
  TOKEN_DOUBLE = 12,
  TOKEN_STRING = 13,
  TOKEN_SEMICOLON = 17,
  TOKEN_LBRACE = 18,
  TOKEN_RBRACE = 19,
  TOKEN_LPAREN = 20,
  TOKEN_RPAREN = 21,
  TOKEN_LBRACKET = 22,
  TOKEN_RBRACKET = 23,
  TOKEN_END = 24,
  TOKEN_ASSIGN = 25,
  TOKEN_COLON = 26,
  TOKEN_NOT = 28,
  TOKEN_COMMA = 32,
  TOKEN_MUL = 40,
  TOKEN_DIV = 41,
  TOKEN_MOD = 42,
  TOKEN_ADD = 43,
  TOKEN_SUB = 44,
  TOKEN_INC = 45,
  TOKEN_DEC = 46,
  TOKEN_EQUAL = 47,
  TOKEN_IDENTICAL = 48,
  TOKEN_ADD_ASSIGN = 49,
  TOKEN_SUB_ASSIGN = 50,
  TOKEN_MUL_ASSIGN = 51,
  TOKEN_DIV_ASSIGN = 52,
  TOKEN_GREATER = 53,
  TOKEN_LESS = 54,
  TOKEN_GREATER_EQUAL = 55,
  TOKEN_LESS_EQUAL = 56,
  TOKEN_MOD_ASSIGN = 57,
  TOKEN_NOT_EQUAL = 58,
  TOKEN_AND = 59,
  TOKEN_AND_ASSIGN = 60,
  TOKEN_OR = 61,
  TOKEN_OR_ASSIGN = 62,
  TOKEN_BIT_NOT = 63,
  TOKEN_BIT_AND = 64,
  TOKEN_BIT_AND_ASSIGN = 65,
  TOKEN_BIT_OR = 66,
  TOKEN_BIT_OR_ASSIGN = 67,
  TOKEN_XOR = 68,
  TOKEN_XOR_ASSIGN = 69,
  TOKEN_SHL = 70,
  TOKEN_SHL_ASSIGN = 71,
  TOKEN_SHR = 72,
  TOKEN_SHR_ASSIGN = 73,
  TOKEN_POW = 75,
  TOKEN_POW_ASSIGN = 76,
  TOKEN_DOT = 77,
  TOKEN_DOT_DOT = 78,
  TOKEN_ELLIPSIS = 79,
  TOKEN_AT = 96,
  TOKEN_SCOPE = 98,
  TOKEN_QUESTION = 102,
  TOKEN_HASH = 109,
};

// Keyword ids (each also the keyword's token kind).
enum ScriptKeyword : int32_t {
  KEYWORD_CLASS = 14,
  KEYWORD_PROPERTIES = 15,
  KEYWORD_STATE = 16,
  KEYWORD_NOP = 27,
  KEYWORD_REP = 29,
  KEYWORD_WHEN = 30,
  KEYWORD_WHILE = 31,
  KEYWORD_FOR = 34,
  KEYWORD_IF = 35,
  KEYWORD_ELSE = 36,
  KEYWORD_NULL = 38,
  KEYWORD_IMPORT = 39,
  KEYWORD_IN = 74,
  KEYWORD_FUNCTION = 80,
  KEYWORD_VIRTUAL = 81,
  KEYWORD_GLOBALS = 82,
  KEYWORD_DEFINES = 83,
  KEYWORD_CONSTANTS = 84,
  KEYWORD_EXTERNALS = 85,
  KEYWORD_BREAK = 86,
  KEYWORD_CONTINUE = 87,
  KEYWORD_EXIT = 88,
  KEYWORD_IMPLEMENTS = 89,
  KEYWORD_DO = 90,
  KEYWORD_CASE = 91,
  KEYWORD_DEFAULT = 92,
  KEYWORD_SWITCH = 93,
  KEYWORD_SELECT = 94,
  KEYWORD_RETURN = 95,
  KEYWORD_PUBLIC = 99,
  KEYWORD_PRIVATE = 100,
  KEYWORD_PROTECTED = 101,
  KEYWORD_PACKAGE = 104,
  KEYWORD_PARTIAL = 105,
  KEYWORD_NATIVE = 106,
  KEYWORD_TRUE = 107,
  KEYWORD_FALSE = 108,
  KEYWORD_INLINE = 110,
  KEYWORD_NAMESPACE = 111,
};

// Whether a token kind begins a class section (skipping an excluded section
// stops at one of these, at "}" or at the end).
bool IsClassSectionToken(int32_t kind);

struct ScriptToken {
  ScriptToken() = default;
  ScriptToken(const ScriptToken& other) = default;
  // Copies every field whatever the kind; the text keeps the source's width.
  ScriptToken& operator=(const ScriptToken& other) = default;
  void Reset();

  int32_t kind = TOKEN_NONE;
  QEN_String text;
  double real_value = 0.0;
  int64_t int_value = 0;
};

// One line of the text being parsed: the file line it came from and the file's
// path (empty when it equals the previous entry's, once the map is finished).
// The path is held by every line of one run of a file: one copy per run.
class LineMapPath {
 public:
  LineMapPath() = default;
  explicit LineMapPath(const QEN_String& path);
  const QEN_String& Text() const;
  bool IsEmpty() const { return !text_ || text_->IsEmpty(); }
  void Clear() { text_.reset(); }

 private:
  std::shared_ptr<const QEN_String> text_;
};

struct LineMapEntry {
  int32_t file_line = 0;
  LineMapPath path;
};

// Where the lexer and the parser are. The compiler object holds the live one;
// a snapshot is a copy taken to look ahead or to compile nested text, and
// copied back. The pointers are not owned.
struct ScriptLexerState {
  // Every number, flag and pointer 0, every text empty (buffers freed). The
  // records the pointers name are not freed.
  void Reset();

  QEN_String* source = nullptr;
  int32_t position = 0;
  int32_t token_start = 0;
  int32_t token_line = 0;
  int32_t previous_column = 0;
  int32_t directive_start = 0;
  int32_t line = 0;
  int32_t column = 0;
  int32_t unit_stage = 0;
  uint8_t current_char = 0;
  ScriptToken token;
  uint8_t class_loaded = 0;
  QEN_ScriptObject* current_class = nullptr;
  QEN_String file_name;
  QEN_String folder;
  void* current_body = nullptr;
  QEN_String function_name;
  uint8_t statement_flag = 0;
  int32_t statement_context = 0;
  uint8_t loop_flag = 0;
  int32_t access_level = 0;
  uint8_t partial_mode = 0;
  int32_t saved_property_index = 0;
  void* expression1 = nullptr;
  void* expression2 = nullptr;
  uint8_t reentry = 0;
  int32_t block_depth = 0;
  uint8_t raw_identifiers = 0;
  uint8_t directives_as_tokens = 0;
  int32_t hidden_function_counter = 0;
  QEN_String metadata;
  QEN_ScriptContext* context = nullptr;
  int32_t line_count = 0;
  QEN_Array* line_map = nullptr;  // of LineMapEntry
  uint8_t replay = 0;
  uint8_t packed = 0;
  QEN_Array* token_cache = nullptr;  // of ScriptToken
  void* last_debug_record = nullptr;
};
