// Small helpers the expression parser, the statement parser and the folding
// pass share: leaves, empty values, conversions and operand tests.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_Script;
class QEN_ScriptExpression;
class QEN_ScriptExpressionNOP;
class QEN_ScriptType;
class QEN_ScriptValue;

namespace script_parser {

// A leaf owning the value (null when memory runs out; the value is then
// handed to the release list).
QEN_ScriptExpressionNOP* MakeLeaf(QEN_ScriptValue* value);
// The rules behind ScriptCompiler::SetEmptyValue and ScriptCompiler::ConvertValue
// (script may be null: list size expressions are then not copied).
void EmptyValueOfType(QEN_Script* script, QEN_ScriptValue& value, const QEN_ScriptType& type);
void ConvertValueToType(QEN_ScriptValue& out, const QEN_ScriptType& type, const QEN_ScriptValue& source);
// Code-only shorthands of the two for code that has no descriptor at hand.
void SetEmptyValueOf(QEN_ScriptValue& value, int32_t type_code);
void ConvertValueTo(QEN_ScriptValue& out, const QEN_ScriptValue& source, int32_t type_code);
// A leaf holding a plain value (no reference).
bool IsConstantLeaf(const QEN_ScriptExpression* node);
// Whether evaluating the tree may call, assign or run a sentence.
bool HasSideEffects(const QEN_ScriptExpression* node);
// Bytes taken as they are (a 0 byte included) into an 8-bit text; false when
// memory runs out.
bool SetTextBytes(QEN_String& text, const char* bytes, uint32_t length);
// Whether a name is the given word, ignoring case; an 8-bit name is compared
// where it is, no text is made per test. The first letters, which decide most
// tests, are compared inline (case is ASCII's only).
bool SameNameAfterFirst(const QEN_String& a, const char* b);
inline bool SameName(const QEN_String& a, const char* b) {
  if (!a.IsWide()) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(a.CStr()[0]) != lower(b[0])) return false;
  }
  return SameNameAfterFirst(a, b);
}
void SetTokenTextBytes(QEN_String& text, const char* bytes, uint32_t length);

}  // namespace script_parser
