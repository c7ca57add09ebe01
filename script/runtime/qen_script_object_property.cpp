#include "script/runtime/qen_script_object_property.h"

#include "script/runtime/qen_script_expression.h"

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
