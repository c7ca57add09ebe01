// Text appends in the compact form.
#include "script/runtime/script_compact_text.h"

#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_types.h"

namespace script_compact {

const QEN_ScriptValue* TextAppendConstant(const QEN_ScriptSentenceAssignation* assign) {
  if (!assign || assign->kind != SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL) return nullptr;
  QEN_ScriptExpression* node = assign->expression;
  if (!node || node->GetKind() != SCRIPT_OP_NOP) return nullptr;
  const QEN_ScriptValue* leaf = node->Value();
  if (!leaf || leaf->GetRefKind() != SCRIPT_REF_NONE || leaf->GetType() != TYPE_STRING || leaf->HasAddresses())
    return nullptr;
  return leaf;
}

}  // namespace script_compact
