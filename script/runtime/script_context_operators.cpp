// QEN_ScriptContext: the operator hooks. An instance whose class defines
// "_operator_<name>" computes the operator itself; otherwise the handle of the
// left operand takes part as a plain integer. The fallbacks never trap: a
// zero divisor gives 0, and INT_MIN / -1 wraps to INT_MIN with remainder 0.
#include <cstdint>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_integer_pow.h"
#include "script/runtime/script_number_compare.h"

namespace {

using V = QEN_ScriptValue;

QEN_ScriptContext* InstanceOf(const V* a) {
  return a && a->GetType() == TYPE_POINTER ? a->GetPointerContext() : nullptr;
}

int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

int32_t Quotient(int32_t x, int32_t y) { return y == 0 ? 0 : ScriptDivideSigned(x, y, false); }

int32_t Remainder(int32_t x, int32_t y) { return y == 0 ? 0 : ScriptDivideSigned(x, y, true); }

}  // namespace

void QEN_ScriptContext::CallOperatorFunction(QEN_ScriptObjectFunction* function, QEN_ScriptValue* right,
                                             QEN_ScriptValue* result) {
  // Runs on the instance: its allocator makes the argument, which stays a
  // temporary of the instance's step when the list goes.
  QEN_ScriptList arguments;
  if (right) AddValueArgument(&arguments, *right, true);
  QEN_ScriptValue* value = CallFunction(function, &arguments, nullptr, this);
  if (value)
    result->Assign(*value);
  else
    result->Clear();
}

bool QEN_ScriptContext::RunOperatorFunction(const char* name, QEN_ScriptValue* a, QEN_ScriptValue* b,
                                            QEN_ScriptValue* result) {
  QEN_ScriptContext* instance = InstanceOf(a);
  if (!instance || !result) return false;
  QEN_ScriptObjectFunction* function = instance->FindFunction(QEN_String(name), b ? 1 : 0);
  if (!function) return false;
  instance->CallOperatorFunction(function, b, result);
  return true;
}

void QEN_ScriptContext::OperatorMod(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_mod", a, b, r)) return;
  r->SetInt(Remainder(a->GetInt(), b->GetInt()));
}

void QEN_ScriptContext::OperatorMul(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_mul", a, b, r)) return;
  r->SetInt(Wrap(static_cast<uint32_t>(a->GetInt()) * static_cast<uint32_t>(b->GetInt())));
}

void QEN_ScriptContext::OperatorDiv(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_div", a, b, r)) return;
  r->SetInt(Quotient(a->GetInt(), b->GetInt()));
}

void QEN_ScriptContext::OperatorAdd(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_add", a, b, r)) return;
  r->SetInt(Wrap(static_cast<uint32_t>(a->GetInt()) + static_cast<uint32_t>(b->GetInt())));
}

void QEN_ScriptContext::OperatorSub(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_sub", a, b, r)) return;
  r->SetInt(Wrap(static_cast<uint32_t>(a->GetInt()) - static_cast<uint32_t>(b->GetInt())));
}

void QEN_ScriptContext::OperatorEqual(V* a, V* b, V* r) {
  // The function cached when this context was initialised.
  if (QEN_ScriptObjectFunction* f = GetCachedEqualOperator(); f && InstanceOf(a)) {
    CallOperatorFunction(f, b, r);
    return;
  }
  r->SetBool(a->GetInt() == b->GetInt());
}

void QEN_ScriptContext::OperatorNotEqual(V* a, V* b, V* r) {
  if (QEN_ScriptObjectFunction* f = GetCachedNotEqualOperator(); f && InstanceOf(a)) {
    CallOperatorFunction(f, b, r);
    return;
  }
  r->SetBool(a->GetInt() != b->GetInt());
}

void QEN_ScriptContext::OperatorGreat(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_great", a, b, r)) return;
  r->SetBool(a->GetInt() > b->GetInt());
}

void QEN_ScriptContext::OperatorLess(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_less", a, b, r)) return;
  r->SetBool(a->GetInt() < b->GetInt());
}

void QEN_ScriptContext::OperatorGreatEqual(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_greatequal", a, b, r)) return;
  r->SetBool(a->GetInt() >= b->GetInt());
}

void QEN_ScriptContext::OperatorLessEqual(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_lessequal", a, b, r)) return;
  r->SetBool(a->GetInt() <= b->GetInt());
}

void QEN_ScriptContext::OperatorLogAnd(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_logand", a, b, r)) return;
  r->SetBool(a->GetInt() != 0 && b->GetInt() != 0);
}

void QEN_ScriptContext::OperatorLogOr(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_logor", a, b, r)) return;
  r->SetBool(a->GetInt() != 0 || b->GetInt() != 0);
}

void QEN_ScriptContext::OperatorLogNot(V* a, V* r) {
  if (RunOperatorFunction("_operator_lognot", a, nullptr, r)) return;
  r->SetBool(a->GetInt() == 0);
}

void QEN_ScriptContext::OperatorNot(V* a, V* r) {
  if (RunOperatorFunction("_operator_not", a, nullptr, r)) return;
  r->SetInt(~a->GetInt());
}

void QEN_ScriptContext::OperatorXor(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_xor", a, b, r)) return;
  r->SetInt(a->GetInt() ^ b->GetInt());
}

void QEN_ScriptContext::OperatorAnd(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_and", a, b, r)) return;
  r->SetInt(a->GetInt() & b->GetInt());
}

void QEN_ScriptContext::OperatorOr(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_or", a, b, r)) return;
  r->SetInt(a->GetInt() | b->GetInt());
}

void QEN_ScriptContext::OperatorRShift(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_rshift", a, b, r)) return;
  r->SetInt(a->GetInt() >> (static_cast<uint32_t>(b->GetInt()) & 31));
}

void QEN_ScriptContext::OperatorLShift(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_lshift", a, b, r)) return;
  r->SetInt(Wrap(static_cast<uint32_t>(a->GetInt()) << (static_cast<uint32_t>(b->GetInt()) & 31)));
}

void QEN_ScriptContext::OperatorPow(V* a, V* b, V* r) {
  if (RunOperatorFunction("_operator_pow", a, b, r)) return;
  ScriptIntegerPow(TYPE_UINT, *a, *b, *r);
}
