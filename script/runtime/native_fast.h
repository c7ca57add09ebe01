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

#include "script/runtime/script_compact_form.h"

class QEN_ScriptValue;
class QEN_String;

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

// Registered once per callback (a later registration replaces the former).
void Register(const void* callback, Function function, Gives gives);
// The callback's fast form; false when it has none.
bool Find(const void* callback, Form* form);

// Argument readers: false when the argument is not of that plain kind.
// A pointer value's handle (a number is not read as a handle here).
bool HandleOf(const Argument& argument, uint32_t* handle);
// A text value's own text (null for anything else).
const QEN_String* TextOf(const Argument& argument);
// A number of the fast types: computed, or held by a value with nothing
// attached (no reference mark, no address records).
bool NumberOf(const Argument& argument, Number* number);
// The number a value holds, when it is a plain one of the fast types.
bool ValueNumber(const QEN_ScriptValue* value, Number* number);
// A value holding a plain number of the fast types takes another, as an
// assignment of a plain number gives it; false, nothing changed, when the
// value holds anything else.
bool AssignNumber(QEN_ScriptValue* value, const Number& number);

}  // namespace native_fast
