#include "script/runtime/qen_script_object_property.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_record_io.h"

ScriptPropertyAccessors::~ScriptPropertyAccessors() { ForgetProgramHandle(this); }

QEN_ScriptObjectProperty::~QEN_ScriptObjectProperty() {
  delete accessors_;
  delete initialiser_;
}

void QEN_ScriptObjectProperty::SetAccessors(ScriptPropertyAccessors* accessors) {
  if (accessors == accessors_) return;
  delete accessors_;
  accessors_ = accessors;
}

void QEN_ScriptObjectProperty::SetInitialiser(QEN_ScriptExpression* node) {
  if (node == initialiser_) return;
  delete initialiser_;
  initialiser_ = node;
}

// ---- Property record ----

namespace {

void SaveAccessor(File& stream, const ScriptPropertyAccessor& accessor) {
  stream.WriteByte(accessor.script_function ? 1 : 0);
  stream.WriteSizedString(accessor.name);
}

bool LoadAccessor(File& stream, ScriptPropertyAccessor& accessor, ScriptClassScope* scope) {
  uint8_t flag;
  if (!ScriptReadByte(stream, flag) || !ScriptReadSizedString(stream, accessor.name)) return false;
  accessor.script_function = flag ? 1 : 0;
  accessor.target = nullptr;
  // A function of the class is found once the class's functions are loaded.
  if (accessor.script_function || accessor.name.IsEmpty()) return true;
  NativeFunction* native = FindScopeNative(scope, accessor.name);
  if (!native) return false;
  accessor.target = native->target;
  return true;
}

}  // namespace

void QEN_ScriptObjectProperty::SaveProperty(File& stream, ScriptClassScope* scope,
                                            const QEN_String* saved_name) const {
  QEN_ScriptValue::Save(stream, scope);
  stream.WriteSizedString(saved_name ? *saved_name : name_);
  stream.WriteSizedString(annotation_);
  stream.WriteInt(property_index_);
  stream.WriteByte(initialiser_ ? 1 : 0);
  if (initialiser_) initialiser_->Save(stream, scope);
  stream.WriteByte(accessors_ ? 1 : 0);
  if (!accessors_) return;
  SaveAccessor(stream, accessors_->getter);
  SaveAccessor(stream, accessors_->setter);
}

bool QEN_ScriptObjectProperty::LoadProperty(File& stream, ScriptClassScope* scope) {
  int32_t index;
  uint8_t has;
  if (!QEN_ScriptValue::Load(stream, scope) || !ScriptReadSizedString(stream, name_) ||
      !ScriptReadSizedString(stream, annotation_) || !ScriptReadInt(stream, index) ||
      !ScriptReadByte(stream, has)) {
    ScriptLogBadRecord("property");
    return false;
  }
  property_index_ = static_cast<uint16_t>(index);
  if (has) {
    QEN_ScriptExpression* node = ReadExpression(stream, scope);
    if (!node) return false;
    SetInitialiser(node);
  }
  if (!ScriptReadByte(stream, has)) {
    ScriptLogBadRecord("property");
    return false;
  }
  if (!has) return true;
  auto* accessors = new (std::nothrow) ScriptPropertyAccessors();
  if (!accessors) return false;
  SetAccessors(accessors);
  return LoadAccessor(stream, accessors->getter, scope) && LoadAccessor(stream, accessors->setter, scope);
}
