// One variable declaration of a section: name, optional type, optional
// initial value or accessor clause; the numbering of defines and constants,
// the truncation warning of small integer types and the compatibility of two
// declarations of one name.
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"

namespace {

bool IsNumericType(int32_t code) { return code >= TYPE_UBYTE && code <= TYPE_DOUBLE; }

// The range of the small integer types, for the truncation warning.
bool SmallIntegerRange(int32_t code, int64_t& low, int64_t& high) {
  switch (code) {
    case TYPE_UBYTE: low = 0, high = 255; return true;
    case TYPE_BYTE: low = -128, high = 127; return true;
    case TYPE_USHORT: low = 0, high = 65535; return true;
    case TYPE_SHORT: low = -32768, high = 32767; return true;
    default: return false;
  }
}

bool DependsOnExternal(const QEN_ScriptExpression* node) {
  if (!node) return false;
  if (node->IsLeaf()) {
    const QEN_ScriptValue* value = node->Value();
    if (!value) return false;
    uint8_t ref = value->GetRefKind();
    if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return false;
    const QEN_ScriptObjectProperty* variable = value->GetReferencedProperty();
    return variable && variable->IsExternal();
  }
  return DependsOnExternal(node->Left()) || DependsOnExternal(node->Right());
}

QEN_String TypeText(int32_t code) {
  QEN_String text;
  QEN_ScriptType(code, QEN_String()).ToText(text);
  return text;
}

// The element descriptor of a list property (none for other values).
const QEN_ScriptType* ElementType(const QEN_ScriptValue& value) {
  if (!value.IsList()) return nullptr;
  QEN_ScriptList* list = value.GetList();
  return list ? &list->element_type : nullptr;
}

}  // namespace

bool ScriptCompiler::TypesCompatible(const QEN_ScriptObjectProperty* a, const QEN_ScriptObjectProperty* b) const {
  if (a->GetType() != b->GetType()) return false;
  switch (a->GetType()) {
    case TYPE_LIST:
    case TYPE_LIST_VALUES: {
      const QEN_ScriptType* ea = ElementType(*a);
      const QEN_ScriptType* eb = ElementType(*b);
      if (!ea || !eb) return ea == eb;
      return ea->IsCompatible(*eb) && ea->GetExpressionCount() == eb->GetExpressionCount();
    }
    case TYPE_POINTER: {
      QEN_String ca, cb;
      a->GetPointerClass(ca);
      b->GetPointerClass(cb);
      return ca.CompareNoCase(cb) == 0;
    }
    case TYPE_OBJECT: {
      QEN_String ca, cb;
      a->GetObjectClass(ca);
      b->GetObjectClass(cb);
      return ca.CompareNoCase(cb) == 0;
    }
    default: return true;
  }
}

QEN_ScriptObjectProperty* ScriptCompiler::ParseVariableDeclaration(QEN_String& name) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  if (state_.lexer.token.kind != TOKEN_IDENTIFIER) {
    ReportCompileError(2);
    return nullptr;
  }
  name = state_.lexer.token.text;
  auto* property = new (std::nothrow) QEN_ScriptObjectProperty(name);
  if (!property) {
    ReportCompileError(15);
    return nullptr;
  }
  if (script_class) property->SetPropertyIndex(script_class->next_property_index++);
  property->SetAnnotation(state_.lexer.metadata);
  property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
  property->SetFlags(static_cast<uint8_t>((property->GetFlags() & ~SCRIPT_SAFETYPE_MASK) |
                                          (state_.lexer.access_level & SCRIPT_SAFETYPE_MASK)));
  NextToken();
  auto fail = [&]() -> QEN_ScriptObjectProperty* {
    delete property;
    return nullptr;
  };
  if (state_.lexer.token.kind == TOKEN_COLON) {
    NextToken();
    if (!ParseDeclarationType(property)) return fail();
    property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_TYPED);
  } else if (!program.switches_.type_juggling) {
    ReportCompileError(81, name.CStr());
    return fail();
  }
  bool numbered = (state_.section_flags & (kSectionDefines | kSectionConstants)) != 0;
  if (state_.section_flags & kSectionExternals) {
    // An accessor clause may follow an external's type, after "=" or "@".
    if (state_.lexer.token.kind == TOKEN_ASSIGN || state_.lexer.token.kind == TOKEN_AT) NextToken();
    if (state_.lexer.token.kind == TOKEN_LPAREN) ParsePropertyAccessors(property);
  } else if (state_.lexer.token.kind != TOKEN_ASSIGN) {
    if (numbered && script_class) property->SetInt(script_class->next_constant_value++);
  } else {
    NextToken();
    if (state_.lexer.token.kind == TOKEN_AT) {
      NextToken();
      ParsePropertyAccessors(property);
    } else {
      int32_t kind = state_.lexer.token.kind;
      bool starts = (kind >= 2 && kind <= 13) || kind == KEYWORD_NULL || kind == TOKEN_LPAREN ||
                    kind == TOKEN_LBRACKET || kind == TOKEN_LBRACE || kind == TOKEN_IDENTIFIER ||
                    kind == KEYWORD_TRUE || kind == KEYWORD_FALSE || kind == TOKEN_SUB;
      if (!starts) {
        ReportCompileError(8);
        return fail();
      }
      QEN_ScriptObjectProperty* outer = state_.initialising_property;
      state_.initialising_property = property;
      QEN_ScriptExpression* node = ParseExpression();
      state_.initialising_property = outer;
      if (!node) return fail();
      InitialiseProperty(property, node);
    }
  }
  if (!program.switches_.type_juggling) property->SetFlags2(property->GetFlags2() | SCRIPT_FLAG2_TYPED);
  return property;
}

// The initial value of a declaration (the expression is adopted).
void ScriptCompiler::InitialiseProperty(QEN_ScriptObjectProperty* property, QEN_ScriptExpression* node) {
  QEN_ScriptObject* script_class = state_.lexer.current_class;
  const QEN_String& name = property->GetName();
  bool typed = (property->GetFlags2() & SCRIPT_FLAG2_TYPED) != 0;
  bool constants = (state_.section_flags & kSectionConstants) != 0;
  bool numbered = (state_.section_flags & (kSectionDefines | kSectionConstants)) != 0;
  if (script_parser::IsConstantLeaf(node)) {
    const QEN_ScriptValue& value = *node->Value();
    int32_t declared = property->GetType();
    int32_t given = value.GetType();
    if (typed && declared != given) {
      if (IsNumericType(declared) != IsNumericType(given)) {
        delete node;
        ReportCompileError(82, name.CStr());
        return;
      }
      int64_t low = 0;
      int64_t high = 0;
      if (SmallIntegerRange(declared, low, high) && declared < given) {
        int64_t n = value.GetLong();
        if (n < low || n > high) ReportCompileWarning(86, TypeText(declared).CStr(), TypeText(given).CStr());
      }
    }
    if (typed && property->IsList()) {
      if (!value.IsList()) {
        delete node;
        ReportCompileError(82, name.CStr());
        return;
      }
      QEN_ScriptType element;
      if (const QEN_ScriptType* own = ElementType(*property)) element.Assign(*own);
      property->Assign(value);
      if (QEN_ScriptList* list = property->GetList()) list->element_type.Assign(element);
    } else if (typed && declared == TYPE_POINTER) {
      QEN_String class_name;
      property->GetPointerClass(class_name);
      property->Assign(value);
      if (property->GetType() == TYPE_POINTER) property->SetPointerClass(class_name);
    } else if (typed && declared != TYPE_UNDEFINED) {
      ConvertValue(*property, QEN_ScriptType(declared, QEN_String()), value);
    } else {
      property->Assign(value);
    }
    if (numbered && script_class) script_class->next_constant_value = property->GetInt() + 1;
    delete node;
    return;
  }
  if (node->IsLeaf() && node->Value()) {
    const QEN_ScriptValue& value = *node->Value();
    uint8_t ref = value.GetRefKind();
    QEN_ScriptObjectProperty* variable =
        (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL) ? value.GetReferencedProperty() : nullptr;
    if (variable && variable->IsExternal()) {
      if (constants) ReportCompileWarning(107, name.CStr());
      property->SetInitialiser(node);
      return;
    }
    if (variable && value.GetAddresses().GetCount() <= 1 &&
        (variable->IsConstant() || (variable->GetFlags() & SCRIPT_FLAG_GLOBAL))) {
      property->Assign(*variable);
      if (numbered && script_class) script_class->next_constant_value = variable->GetInt() + 1;
      delete node;
      return;
    }
  }
  bool external = DependsOnExternal(node);
  if (constants && !external) {
    delete node;
    ReportCompileError(84, name.CStr());
    return;
  }
  if (constants) ReportCompileWarning(107, name.CStr());
  if (!typed) {
    QEN_ScriptType type;
    GetExpressionType(type, script_class, node);
    int32_t code = type.type_code == TYPE_VALUE ? TYPE_UNDEFINED : type.type_code;
    SetEmptyValue(*property, QEN_ScriptType(code, QEN_String()));
    if (code == TYPE_POINTER) property->SetPointerClass(type.class_name);
  }
  property->SetInitialiser(node);
}
