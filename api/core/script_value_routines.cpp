#include "api/core/script_value_routines.h"

#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

bool TextPasses(const QEN_String& text, ScriptCharPredicate predicate) {
  for (int i = 0; i < text.GetLength(); ++i) {
    // A wide text tests the low byte of each unit, as the engine narrows text.
    int code = text.IsWide() ? (text.GetWideText()[i] & 0xFF) : static_cast<uint8_t>(text[i]);
    if (!predicate(code)) return false;
  }
  return true;
}

}  // namespace

bool ScriptValue_TestChars(const QEN_ScriptValue& value, ScriptCharPredicate predicate) {
  // Nested lists are walked with a stack of their own, so no script-built
  // depth can exhaust the native stack.
  std::vector<const QEN_ScriptValue*> pending{&value};
  while (!pending.empty()) {
    const QEN_ScriptValue* v = pending.back();
    pending.pop_back();
    if (!v) continue;
    switch (v->GetType()) {
      case TYPE_STRING: {
        QEN_String text;
        if (!TextPasses(v->GetString(text), predicate)) return false;
        break;
      }
      case TYPE_BUFFER: {
        const Buffer* buffer = v->GetBuffer();
        for (uint32_t i = 0; buffer && buffer->GetData() && i < buffer->GetSize(); ++i)
          if (!predicate(buffer->GetData()[i])) return false;
        break;
      }
      case TYPE_LIST_VALUES: {
        const QEN_ScriptList* list = v->GetList();
        // Pushed last to first so that items are tested in order.
        for (uint32_t i = list ? list->GetCount() : 0; i > 0; --i) pending.push_back(list->GetValue(i - 1));
        break;
      }
      default:
        if (!predicate(v->GetInt())) return false;
        break;
    }
  }
  return true;
}

void ScriptList_FillDimensions(QEN_ScriptContext* context, QEN_ScriptList* list, int32_t count,
                               const QEN_ScriptList& dimensions, uint32_t depth, const QEN_ScriptValue* fill) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    if (depth >= dimensions.GetCount()) {
      int32_t added = fill ? ScriptList_AddCopy(*fill, list, context) : ScriptList_AddInt(0, list, context);
      if (added < 0) return;
    } else {
      QEN_ScriptList* inner = ScriptList_AddList(list, context);
      if (!inner) return;
      ScriptList_FillDimensions(context, inner, dimensions.GetInt(depth), dimensions, depth + 1, fill);
    }
  }
}
