// QEN_ScriptObjectProperty: a named value slot. Class properties, constants,
// globals, locals, native-library constants, the engine's script globals and
// the instance slots of a context are all properties.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_value.h"

class File;
class QEN_ScriptExpression;
class ScriptClassScope;

// The read and write accessors of a property: each a function of the class or
// a native, named, with its resolved target (not owned).
struct ScriptPropertyAccessor {
  uint8_t script_function = 0;
  QEN_String name;
  void* target = nullptr;
};

struct ScriptPropertyAccessors {
  ScriptPropertyAccessors() = default;
  ~ScriptPropertyAccessors();
  ScriptPropertyAccessors(const ScriptPropertyAccessors&) = delete;
  ScriptPropertyAccessors& operator=(const ScriptPropertyAccessors&) = delete;
  ScriptPropertyAccessor getter;
  ScriptPropertyAccessor setter;
};

class QEN_ScriptObjectProperty : public QEN_ScriptValue {
 public:
  QEN_ScriptObjectProperty() = default;
  explicit QEN_ScriptObjectProperty(const QEN_String& name) : name_(name) {}
  ~QEN_ScriptObjectProperty() override;

  QEN_ScriptObjectProperty* AsProperty() override { return this; }
  const QEN_ScriptObjectProperty* AsProperty() const override { return this; }

  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  const QEN_String& GetAnnotation() const { return annotation_; }
  void SetAnnotation(const QEN_String& text) { annotation_ = text; }
  // Use count of a property shared as an engine script global.
  int32_t GetReferenceCount() const { return reference_count_; }
  void SetReferenceCount(int32_t count) { reference_count_ = count; }
  uint16_t GetPropertyIndex() const { return property_index_; }
  void SetPropertyIndex(uint16_t index) { property_index_ = index; }
  ScriptPropertyAccessors* GetAccessors() const { return accessors_; }
  void SetAccessors(ScriptPropertyAccessors* accessors);  // adopts, frees the old ones
  QEN_ScriptExpression* GetInitialiser() const { return initialiser_; }
  void SetInitialiser(QEN_ScriptExpression* node);  // adopts, deletes the old one

  // The property record of compiled class files: the value record, the name,
  // the annotation, the index, the initialiser and the accessor names. Saving
  // may write another name (an external is saved under its name in the class).
  void SaveProperty(File& stream, ScriptClassScope* scope, const QEN_String* saved_name = nullptr) const;
  // Native accessors are resolved by name at once (false, with a log line, for
  // a name no library registers); function accessors are left to the class.
  bool LoadProperty(File& stream, ScriptClassScope* scope);

 private:
  QEN_String name_;
  QEN_String annotation_;
  int32_t reference_count_ = 0;
  uint16_t property_index_ = 0;
  ScriptPropertyAccessors* accessors_ = nullptr;
  QEN_ScriptExpression* initialiser_ = nullptr;
};
