// QEN_ScriptType: a declared type of the script language (typed properties and
// arguments, return types, casts, list element types, native return types).
// A plain value object: embedded where it is used and copied by value; copying
// clones the expressions written with the type.
#pragma once
#include <cstdint>

#include "foundation/qen_array.h"
#include "foundation/qen_string.h"

class File;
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

  // The type record of compiled class files.
  void Save(File& stream, ScriptClassScope* scope) const;
  bool Load(File& stream, ScriptClassScope* scope);

  int32_t type_code = 0;
  int32_t element_type_code = 0;
  QEN_Array* expressions = nullptr;  // owned nodes, or null
  QEN_String class_name;
};
