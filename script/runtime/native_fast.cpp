#include "script/runtime/native_fast.h"

#include <mutex>
#include <vector>

#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_list.h"

namespace native_fast {

namespace {

// Natives register at start-up and translations look here once per call
// site, so a short list under a lock is enough.
struct Registry {
  std::mutex lock;
  std::vector<Form> forms;
};

Registry& Forms() {
  static Registry* registry = new Registry();  // outlives every static that may still translate
  return *registry;
}

}  // namespace

void Register(const void* callback, Function function, Gives gives) {
  if (!callback || !function) return;
  Registry& registry = Forms();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (Form& form : registry.forms) {
    if (form.callback != callback) continue;
    form.function = function;
    form.gives = gives;
    return;
  }
  registry.forms.push_back(Form{callback, function, gives});
}

bool Find(const void* callback, Form* form) {
  if (!callback) return false;
  Registry& registry = Forms();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (const Form& known : registry.forms) {
    if (known.callback != callback) continue;
    *form = known;
    return true;
  }
  return false;
}

// Reads the value's fields in place, as the compact loop's own steps do.
class ValueAccess {
 public:
  static bool Plain(const QEN_ScriptValue* v) {
    return script_compact::IsFastType(v->type_) && !v->data_ && !v->addresses_ &&
           v->GetRefKind() == SCRIPT_REF_NONE;
  }
  static bool Read(const QEN_ScriptValue* v, Number* number) {
    if (!Plain(v)) return false;
    *number = script_compact::ListAccess::Payload(v);
    return true;
  }
  static bool Assign(QEN_ScriptValue* v, const Number& number) {
    if (!script_compact::IsFastType(number.tag) || !Plain(v)) return false;
    v->flags_ = static_cast<uint8_t>(v->flags_ & QEN_ScriptValue::kKeptOnAssign);
    script_compact::ListAccess::SetPayload(v, number);
    return true;
  }
};

bool HandleOf(const Argument& argument, uint32_t* handle) {
  if (!argument.value || argument.value->GetType() != TYPE_POINTER) return false;
  *handle = argument.value->GetPointerHandle();
  return true;
}

const QEN_String* TextOf(const Argument& argument) {
  return argument.value ? argument.value->GetStringPtr() : nullptr;
}

bool NumberOf(const Argument& argument, Number* number) {
  if (argument.value) return ValueAccess::Read(argument.value, number);
  if (!script_compact::IsFastType(argument.number.tag)) return false;
  *number = argument.number;
  return true;
}

bool ValueNumber(const QEN_ScriptValue* value, Number* number) {
  return value && ValueAccess::Read(value, number);
}

bool AssignNumber(QEN_ScriptValue* value, const Number& number) {
  return value && ValueAccess::Assign(value, number);
}

}  // namespace native_fast
