#include "script/runtime/qen_script_address.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_record_io.h"

ScriptAddressIndexes::~ScriptAddressIndexes() {
  if (!items_) return;
  items_->Free(DeleteExpressionCallback);
  delete items_;
}

QEN_Array* ScriptAddressIndexes::Make() {
  // Steps rarely hold more than two indexes; growth is geometric past that.
  if (!items_) items_ = new (std::nothrow) QEN_Array(0, 2);
  return items_;
}

int32_t ScriptAddressIndexes::Push(void* node) {
  QEN_Array* items = Make();
  return items ? items->Push(node) : -1;
}

QEN_ScriptAddress::~QEN_ScriptAddress() {
  ForgetProgramHandle(this);
  delete call;
}

void QEN_ScriptAddress::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteSizedString(name);
  uint32_t count = 0;
  for (uint32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.Get(static_cast<int32_t>(i))) ++count;
  stream.WriteInt(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < indexes.GetCount(); ++i) {
    auto* node = static_cast<QEN_ScriptExpression*>(indexes.Get(static_cast<int32_t>(i)));
    if (node) node->Save(stream, scope);
  }
  stream.WriteByte(call ? 1 : 0);
  if (call) call->Save(stream, scope);
}

bool QEN_ScriptAddress::Load(File& stream, ScriptClassScope* scope) {
  uint32_t count;
  if (!ScriptReadSizedString(stream, name) || !ScriptReadCount(stream, count, 3)) return false;
  if (count) {
    QEN_Array* items = indexes.Make();
    if (!items || !ReadExpressions(stream, scope, count, *items)) return false;
  }
  uint8_t has_call;
  if (!ScriptReadByte(stream, has_call)) return false;
  if (!has_call) return true;
  QEN_ScriptSentence* sentence = ReadSentence(stream, scope);
  call = SentenceAs<QEN_ScriptSentenceCall>(sentence);
  if (!call) {
    delete sentence;
    return false;
  }
  return true;
}
