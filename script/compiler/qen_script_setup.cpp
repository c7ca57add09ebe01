// The compiler's part of QEN_Script's set-up and tear-down: the keyword
// table, the __LINE__ and __FILE__ values and the switches.
// The runtime's Init and Release call into here once this library is linked.
#include <cstring>
#include <new>

#include "foundation/core/log.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

// In the order they go into the table.
constexpr struct {
  const char* text;
  int32_t id;
} kKeywords[] = {
    {"class", KEYWORD_CLASS},         {"globals", KEYWORD_GLOBALS},
    {"defines", KEYWORD_DEFINES},     {"constants", KEYWORD_CONSTANTS},
    {"properties", KEYWORD_PROPERTIES}, {"state", KEYWORD_STATE},
    {"function", KEYWORD_FUNCTION},   {"virtual", KEYWORD_VIRTUAL},
    {"inline", KEYWORD_INLINE},       {"rep", KEYWORD_REP},
    {"nop", KEYWORD_NOP},             {"when", KEYWORD_WHEN},
    {"while", KEYWORD_WHILE},         {"for", KEYWORD_FOR},
    {"if", KEYWORD_IF},               {"else", KEYWORD_ELSE},
    {"import", KEYWORD_IMPORT},       {"package", KEYWORD_PACKAGE},
    {"partial", KEYWORD_PARTIAL},     {"break", KEYWORD_BREAK},
    {"continue", KEYWORD_CONTINUE},   {"exit", KEYWORD_EXIT},
    {"implements", KEYWORD_IMPLEMENTS}, {"do", KEYWORD_DO},
    {"switch", KEYWORD_SWITCH},       {"select", KEYWORD_SELECT},
    {"case", KEYWORD_CASE},           {"default", KEYWORD_DEFAULT},
    {"return", KEYWORD_RETURN},       {"in", KEYWORD_IN},
    {"public", KEYWORD_PUBLIC},       {"protected", KEYWORD_PROTECTED},
    {"private", KEYWORD_PRIVATE},     {"externals", KEYWORD_EXTERNALS},
    {"native", KEYWORD_NATIVE},       {"true", KEYWORD_TRUE},
    {"false", KEYWORD_FALSE},         {"null", KEYWORD_NULL},
    {"namespace", KEYWORD_NAMESPACE},
};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 39);

// Attaches the compiler's steps to the runtime's Init and Release. Every
// program that tokenizes reaches FindKeyword, so this file is always linked.
const bool g_attached = [] {
  QEN_Script::SetCompilerParts(&QEN_Script::InitCompiler, &QEN_Script::ReleaseCompiler);
  QEN_Script::RuntimeCompilers compilers;
  compilers.compile_expression = [](QEN_Script* script, const QEN_String& text, QEN_ScriptContext* context) {
    return script->CompileExpression(text, context);
  };
  compilers.compile_block = [](QEN_Script* script, const QEN_String& text, QEN_ScriptContext* context) {
    return script->CompileBlock(text, context);
  };
  compilers.add_code = [](QEN_Script* script, const QEN_String& text, QEN_ScriptContext* context) {
    return script->AddCode(text, context);
  };
  QEN_Script::SetRuntimeCompilers(compilers);
  return true;
}();

}  // namespace

// Keyword lengths from 31 up share the last bit.
static uint32_t KeywordLengthBit(const char* text) {
  size_t length = strnlen(text, 31);
  return uint32_t{1} << length;
}

void QEN_Script::NoteKeywordShapes() {
  for (uint64_t& word : keyword_starts_) word = 0;
  keyword_lengths_ = 0;
  for (const auto& keyword : kKeywords) {
    auto first = static_cast<uint8_t>(ToLowerChar(keyword.text[0]));
    keyword_starts_[first >> 6] |= uint64_t{1} << (first & 63);
    keyword_lengths_ |= KeywordLengthBit(keyword.text);
  }
}

int32_t QEN_Script::FindKeyword(const QEN_String& text) const {
  // The table compares the text as a C string, without case; so does this.
  if (const char* key = text.GetText()) {
    auto first = static_cast<uint8_t>(ToLowerChar(key[0]));
    if (!(keyword_starts_[first >> 6] & (uint64_t{1} << (first & 63)))) return 0;
    if (!(keyword_lengths_ & KeywordLengthBit(key))) return 0;
  }
  void* id = keywords_.Find(text);
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(id));
}

// A constant TYPE_INT property filed among the game's script globals; one
// that is already there is shared and counted.
static QEN_ScriptObjectProperty* MakePositionValue(QEN_Script* script, const char* name,
                                                   bool* owned) {
  QEN_String key(name);
  QEN_ScriptObjectProperty* value = FindScriptGlobal(key);
  if (value) {
    script->AddScriptGlobal(key, value);
    return value;
  }
  value = new (std::nothrow) QEN_ScriptObjectProperty(key);
  if (!value) return nullptr;
  value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  value->SetInt(name[2] == 'L' ? 1 : 0);
  if (!script->AddScriptGlobal(key, value)) *owned = true;
  return value;
}

void QEN_Script::InitCompiler() {
  (void)g_attached;
  ScriptCompiler(*this).FreeImplicitExternals();
  lexer_rest_ = LexerRest();
  bool owned = false;
  line_value_ = MakePositionValue(this, "__LINE__", &owned);
  file_value_ = MakePositionValue(this, "__FILE__", &owned);
  owns_position_values_ = owned ? 1 : 0;
  unit_counter_ = 0;
  error_.Clear();
  switches_.Reset();
  token_cache_writer_ = 0;
  constant_folding_ = 1;
  keywords_.Free();
  keywords_.SetCaseSensitive(false);
  for (const auto& keyword : kKeywords)
    keywords_.Add(QEN_String(keyword.text), reinterpret_cast<void*>(intptr_t{keyword.id}));
  NoteKeywordShapes();
}

void QEN_Script::ReleaseCompiler() {
  ScriptCompiler(*this).FreeImplicitExternals();
  lexer_rest_ = LexerRest();
  if (owns_position_values_) {
    delete line_value_;
    delete file_value_;
  }
  line_value_ = nullptr;
  file_value_ = nullptr;
  owns_position_values_ = 0;
  default_script_folder_.Clear();
  error_.Clear();
  keywords_.Free();
}

void ScriptCompiler::FreeTokenCache() {
  QEN_Array* cache = state_.lexer.token_cache;
  if (!cache) return;
  FreeTokenRecords(cache);
  delete cache;
  state_.lexer.token_cache = nullptr;
}
