// QEN_ScriptType: a declared type of the script language (typed properties and
// arguments, return types, casts, list element types, native return types).
// A plain value object: embedded where it is used and copied by value; copying
// clones the expressions written with the type.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"

class File;
class QEN_ScriptContext;
class QEN_ScriptValue;
class ScriptClassScope;

class QEN_ScriptType {
 public:
  QEN_ScriptType() = default;
  QEN_ScriptType(int32_t type_code, const QEN_String& class_name);
  QEN_ScriptType(int32_t type_code, int32_t element_type_code, const QEN_String& class_name);
  QEN_ScriptType(const QEN_ScriptType& other);
  QEN_ScriptType& operator=(const QEN_ScriptType& other);
  ~QEN_ScriptType();

  // Deletes the expression nodes and the list; the pointer becomes null.
  void ClearExpressions();
  // Replaces the expressions by clones of the given list's nodes (null or empty: none).
  void SetExpressions(const QEN_Array* list);
  void Assign(const QEN_ScriptType& other);
  bool IsScalar() const { return type_code >= 1 && type_code <= 11; }
  uint32_t GetExpressionCount() const { return expressions ? expressions->GetCount() : 0; }
  // Whether a value of the other type may go where this one is declared. The
  // other descriptor's code chooses the rule.
  bool IsCompatible(const QEN_ScriptType& other) const;
  // The declaration text: "int", "pointer(Foo)", "list(float)"...
  QEN_String& ToText(QEN_String& out) const;

  // The type record of compiled class files.
  void Save(File& stream, ScriptClassScope* scope) const;
  bool Load(File& stream, ScriptClassScope* scope);

  int32_t type_code = 0;
  int32_t element_type_code = 0;
  QEN_Array* expressions = nullptr;  // owned nodes, or null
  QEN_String class_name;
};

// Run before a value is stored into a typed slot: reports runtime error 24 to
// the context (nothing without one) when the types do not match. It changes
// neither value; the caller goes on with the store. True when they match.
bool CheckTypedAssignment(const QEN_ScriptValue& target, const QEN_ScriptValue& source,
                          QEN_ScriptContext* context);
