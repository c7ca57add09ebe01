// Calling a native straight from a test: the argument values a script run
// would hand it, built in order and released with the call, and the result
// described as kind:value text.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

namespace kt {

// Self is the test's own call class, so that its extra builders chain with these.
template <class Self>
class NativeArgs {
 public:
  NativeArgs() = default;
  NativeArgs(const NativeArgs&) = delete;
  NativeArgs& operator=(const NativeArgs&) = delete;
  ~NativeArgs() {
    for (uint32_t i = 0; i < arguments_.GetCount(); ++i)
      ReleaseScriptValue(static_cast<QEN_ScriptValue*>(arguments_.Get(static_cast<int32_t>(i))));
  }

  Self& Int(int32_t n) {
    New()->SetInt(n);
    return Me();
  }
  Self& Float(float x) {
    New()->SetFloat(x);
    return Me();
  }
  Self& Handle(EngineHandle h) {
    New()->SetPointer(nullptr, h, QEN_String());
    return Me();
  }
  Self& Text(const char* text) {
    New()->SetString(QEN_String(text));
    return Me();
  }

 protected:
  // A new argument value at the end of the list.
  QEN_ScriptValue* New() {
    auto* v = new QEN_ScriptValue();
    arguments_.Push(v);
    return v;
  }
  // The native's result, still to be released by the caller.
  QEN_ScriptValue* Invoke(NativeCallback native) { return native(&arguments_, nullptr); }

 private:
  Self& Me() { return static_cast<Self&>(*this); }
  QEN_Array arguments_;
};

// The result as kind:value ("none" without one; a list as the handles of its
// items), released afterwards.
inline std::string DescribeResult(QEN_ScriptValue* result) {
  if (!result) return "none";
  std::string text;
  switch (result->GetType()) {
    case TYPE_POINTER: text = "handle:" + std::to_string(result->GetPointerHandle()); break;
    case TYPE_BOOL: text = std::string("bool:") + (result->GetBool() ? "true" : "false"); break;
    case TYPE_INT: text = "int:" + std::to_string(result->GetInt()); break;
    case TYPE_FLOAT: text = "float:" + std::to_string(result->GetFloat()); break;
    case TYPE_STRING: {
      QEN_String s;
      result->GetString(s);
      text = std::string("text:") + s.CStr();
      break;
    }
    case TYPE_LIST:
    case TYPE_LIST_VALUES: {
      text = "list:";
      const QEN_ScriptList* list = result->GetList();
      for (uint32_t i = 0; list && i < list->GetCount(); ++i)
        text += std::to_string(list->GetValue(i)->GetPointerHandle()) + " ";
      break;
    }
    default: text = "type" + std::to_string(result->GetType()); break;
  }
  ReleaseScriptValue(result);
  return text;
}

}  // namespace kt
