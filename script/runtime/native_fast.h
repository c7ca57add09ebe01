// Fast forms of natives. Beside its callback a native may register a
// function the compact loop calls with its arguments as they stand (a
// variable's or literal's value, or a computed number), giving a number
// result without a value made for it: no argument list, no frame, no
// temporaries. A fast form takes only the plain case; whenever anything is
// unusual (a type or count it does not expect, an unknown handle, a missing
// entry, anything that would report) it answers false having changed
// nothing, and the ordinary call is made, which behaves and reports as ever.
#pragma once
#include <cstdint>

#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_compact_list.h"

namespace native_fast {

using script_compact::Number;

struct Argument {
  const QEN_ScriptValue* value;  // a variable or literal passed as it is; null: `number` is the argument
  Number number;
};

// What a fast form gives when it takes the call: nothing, an int, or a
// number of any of the fast types. A form giving an int may answer a
// condition; one giving nothing only a call made for its effect.
enum class Gives : uint8_t { kNothing, kInt, kNumber };

// True when the call is taken: its work done and, unless it gives nothing,
// *result the number the ordinary call would answer, of the same type.
using Function = bool (*)(const Argument* arguments, uint32_t count, Number* result);

struct Form {
  const void* callback = nullptr;  // the native's ordinary callback
  Function function = nullptr;
  Gives gives = Gives::kNothing;
};

// Bumped before every call of a fast form but one the typed loop makes
// right after its previous kept call, with nothing run between but steps
// that read variables and write only the run's own numbers (no variable, no
// container, no other code). A form may keep what it made sure of (the
// argument values it was given and what they named) with the serial it ran
// under: while the serial is the same, none of that has changed.
extern constinit thread_local uint64_t t_serial;

// Registered once per callback (a later registration replaces the former).
void Register(const void* callback, Function function, Gives gives);
// The callback's fast form; false when it has none.
bool Find(const void* callback, Form* form);

// Reads and writes the value's fields in place, as the compact loop's own
// steps do: these run on every call a fast form takes.
class ValueAccess {
 public:
  // A text or a pointer held as it is, or as a list item read.
  static bool Held(const QEN_ScriptValue* v) {
    uint8_t ref = v->GetRefKind();
    return ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT;
  }
  static bool Plain(const QEN_ScriptValue* v) {
    return script_compact::IsFastType(v->type_) && !v->data_ && !v->addresses_ &&
           v->GetRefKind() == SCRIPT_REF_NONE;
  }
  // A pointer value's handle; a pointer without a record (handle 0, which
  // names nothing) is left to the ordinary call. A "this" slot whose record
  // is not made yet keeps its handle in the word.
  static bool Handle(const QEN_ScriptValue* v, uint32_t* handle) {
    const auto* record = static_cast<const ScriptHandleRecord*>(v->data_);
    if (v->type_ != TYPE_POINTER || !Held(v)) return false;
    if (record)
      *handle = record->handle;
    else if (v->IsSelfPending())
      *handle = v->word_;
    else
      return false;
    return true;
  }
  static const QEN_String* Text(const QEN_ScriptValue* v) {
    return v->type_ == TYPE_STRING && Held(v) ? static_cast<const QEN_String*>(v->data_) : nullptr;
  }
  static bool Read(const QEN_ScriptValue* v, Number* number) {
    if (!Plain(v)) return false;
    *number = script_compact::ListAccess::Payload(v);
    return true;
  }
  // As an assignment of a plain number into a value holding no record.
  static bool Assign(QEN_ScriptValue* v, const Number& number) {
    if (!script_compact::IsFastType(number.tag) || !Plain(v)) return false;
    v->flags_ = static_cast<uint8_t>(v->flags_ & QEN_ScriptValue::kKeptOnAssign);
    script_compact::ListAccess::SetPayload(v, number);
    return true;
  }
  // Read and Assign for a value a container keeps, their checks of the value
  // merged (no records and no reference mark, tested together).
  static bool Bare(const QEN_ScriptValue* v) {
    return !((reinterpret_cast<uintptr_t>(v->data_) | reinterpret_cast<uintptr_t>(v->addresses_)) |
             (v->flags_ & SCRIPT_REF_MASK));
  }
  static bool ReadKept(const QEN_ScriptValue* v, Number* number) {
    if (!script_compact::IsFastType(v->type_) || !Bare(v)) return false;
    *number = script_compact::ListAccess::Payload(v);
    return true;
  }
  // The number is one NumberOf gave: of the fast types.
  static bool AssignKept(QEN_ScriptValue* v, const Number& number) {
    if (!script_compact::IsFastType(v->type_) || !Bare(v)) return false;
    v->flags_ = static_cast<uint8_t>(v->flags_ & QEN_ScriptValue::kKeptOnAssign);
    script_compact::ListAccess::SetPayload(v, number);
    return true;
  }
};

// Argument readers: false when the argument is not of that plain kind.
// A pointer value's handle (a number is not read as a handle here, nor a
// pointer holding none).
inline bool HandleOf(const Argument& argument, uint32_t* handle) {
  return argument.value && ValueAccess::Handle(argument.value, handle);
}
// A text value's own text (null for anything else).
inline const QEN_String* TextOf(const Argument& argument) {
  return argument.value ? ValueAccess::Text(argument.value) : nullptr;
}
// A number of the fast types: computed, or held by a value with nothing
// attached (no reference mark, no address records).
inline bool NumberOf(const Argument& argument, Number* number) {
  if (argument.value) return ValueAccess::Read(argument.value, number);
  if (!script_compact::IsFastType(argument.number.tag)) return false;
  *number = argument.number;
  return true;
}
// The number a value holds, when it is a plain one of the fast types.
inline bool ValueNumber(const QEN_ScriptValue* value, Number* number) {
  return value && ValueAccess::Read(value, number);
}
// A value holding a plain number of the fast types takes another, as an
// assignment of a plain number gives it; false, nothing changed, when the
// value holds anything else.
inline bool AssignNumber(QEN_ScriptValue* value, const Number& number) {
  return value && ValueAccess::Assign(value, number);
}

}  // namespace native_fast
