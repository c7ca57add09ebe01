// QEN_ScriptContext::ExecuteExpression: the interpreter's one evaluator of
// expression trees. Binary operators compute in an operation type chosen from
// the operands' type codes (the larger one for arithmetic and comparisons,
// the left one for logic, bits and shifts); operations on script objects go
// to the operator hooks. Nothing here throws or traps: missing operands give
// TYPE_INT 0, unsupported combinations an undefined value, and integer
// division, remainder and shifts are defined for every operand.
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_integer_pow.h"
#include "script/runtime/script_number_compare.h"
#include "script/runtime/script_access_counters.h"
#include "script/runtime/script_plain_slot.h"

namespace {

// Shifted texts and lists are built item by item: a count from a script is
// capped so that "x >> 4000000000" cannot ask for gigabytes.
constexpr uint32_t kMaxShiftFill = 1u << 20;

using V = QEN_ScriptValue;

bool IsIntegerCode(uint8_t t) { return t >= TYPE_UBYTE && t <= TYPE_LONG; }
bool IsSignedCode(uint8_t t) { return t == TYPE_BYTE || t == TYPE_SHORT || t == TYPE_INT || t == TYPE_LONG; }
bool IsFloatType(uint8_t t) { return t == TYPE_FLOAT || t == TYPE_DOUBLE; }
bool IsWideType(uint8_t t) { return t == TYPE_ULONG || t == TYPE_LONG; }

// An operand converted with the getter of an integer type, widened to 64 bits
// by that type's signedness.
int64_t SignedIn(uint8_t t, const V* v) {
  switch (t) {
    case TYPE_BYTE: return v->GetByte();
    case TYPE_SHORT: return v->GetShort();
    case TYPE_INT: return v->GetInt();
    default: return v->GetLong();
  }
}

uint64_t UnsignedIn(uint8_t t, const V* v) {
  switch (t) {
    case TYPE_UBYTE: return v->GetUByte();
    case TYPE_USHORT: return v->GetUShort();
    case TYPE_UINT: return v->GetUInt();
    default: return v->GetULong();
  }
}

uint64_t BitsOf(uint8_t t, const V* v) {
  return IsSignedCode(t) ? static_cast<uint64_t>(SignedIn(t, v)) : UnsignedIn(t, v);
}

// Stores the low bits of a result in the integer type's width.
void StoreInteger(V* r, uint8_t t, uint64_t bits) {
  auto low = static_cast<uint32_t>(bits);
  auto high = static_cast<uint32_t>(bits >> 32);
  switch (t) {
    case TYPE_UBYTE: r->SetUByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_BYTE: r->SetByte(static_cast<int>(low & 0xFF)); break;
    case TYPE_USHORT: r->SetUShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_SHORT: r->SetShort(static_cast<int>(low & 0xFFFF)); break;
    case TYPE_UINT: r->SetUInt(low); break;
    case TYPE_INT: r->SetInt(static_cast<int32_t>(low)); break;
    case TYPE_ULONG: r->SetULong(low, high); break;
    case TYPE_LONG: r->SetLong(low, high); break;
    default: break;
  }
}

void StoreFloating(V* r, uint8_t t, double x) {
  if (t == TYPE_FLOAT)
    r->SetFloat(static_cast<float>(x));
  else
    r->SetDouble(x);
}

double FloatingIn(uint8_t t, const V* v) { return t == TYPE_FLOAT ? v->GetFloat() : v->GetDouble(); }

// Integer quotient and remainder in a type: signed types divide signed;
// INT_MIN / -1 wraps to INT_MIN with remainder 0 in every width.
uint64_t DivideBits(uint8_t t, const V* a, const V* b, bool remainder) {
  if (IsSignedCode(t)) {
    int64_t x = SignedIn(t, a), y = SignedIn(t, b);
    if (y == 0) return 0;
    return static_cast<uint64_t>(ScriptDivideSigned(x, y, remainder));
  }
  uint64_t x = UnsignedIn(t, a), y = UnsignedIn(t, b);
  if (y == 0) return 0;
  return remainder ? x % y : x / y;
}

int Compare3(int64_t x, int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); }
int Compare3U(uint64_t x, uint64_t y) { return x < y ? -1 : (x > y ? 1 : 0); }

// An ordering comparison from a three-way result.
bool Ordered(uint8_t kind, int c) {
  switch (kind) {
    case SCRIPT_OP_GREAT: return c > 0;
    case SCRIPT_OP_LESS: return c < 0;
    case SCRIPT_OP_GREATEQUAL: return c >= 0;
    case SCRIPT_OP_LESSEQUAL: return c <= 0;
    case SCRIPT_OP_NOTEQUAL: return c != 0;
    default: return c == 0;
  }
}

bool IsComparison(uint8_t kind) {
  return kind == SCRIPT_OP_EQUAL || kind == SCRIPT_OP_EQUAL_CS || kind == SCRIPT_OP_NOTEQUAL ||
         kind == SCRIPT_OP_GREAT || kind == SCRIPT_OP_LESS || kind == SCRIPT_OP_GREATEQUAL ||
         kind == SCRIPT_OP_LESSEQUAL;
}

bool IsArithmetic(uint8_t kind) {
  return kind == SCRIPT_OP_ADD || kind == SCRIPT_OP_SUB || kind == SCRIPT_OP_MUL || kind == SCRIPT_OP_DIV ||
         kind == SCRIPT_OP_MOD || kind == SCRIPT_OP_POW;
}

bool IsBitwise(uint8_t kind) { return kind == SCRIPT_OP_XOR || kind == SCRIPT_OP_AND || kind == SCRIPT_OP_OR; }

uint64_t BitOp(uint8_t kind, uint64_t x, uint64_t y) {
  switch (kind) {
    case SCRIPT_OP_XOR: return x ^ y;
    case SCRIPT_OP_AND: return x & y;
    default: return x | y;
  }
}

// Truth of a value by its type; false for the types without one.
bool Truth(const V* v) {
  uint8_t t = v->GetType();
  if (t == TYPE_BOOL) return v->GetBool();
  if (IsIntegerCode(t)) return UnsignedIn(IsWideType(t) ? TYPE_ULONG : TYPE_UINT, v) != 0;
  if (t == TYPE_FLOAT) return v->GetFloat() != 0.0f;
  if (t == TYPE_DOUBLE) return v->GetDouble() != 0.0;
  if (t == TYPE_STRING) {
    const QEN_String* text = v->GetStringPtr();
    return text && !text->IsEmpty();
  }
  if (t == TYPE_LIST_VALUES) return v->GetList() && v->GetList()->GetCount() > 0;
  return false;
}

bool HasTruth(uint8_t t) { return (t >= TYPE_BOOL && t <= TYPE_DOUBLE) || t == TYPE_STRING || t == TYPE_LIST_VALUES; }

// The right operand's truth read with the getter of the left operand's family.
bool TruthInFamily(uint8_t left, const V* right, bool logor) {
  switch (left) {
    case TYPE_BOOL: return right->GetBool();
    case TYPE_UBYTE:
    case TYPE_BYTE: return right->GetByte() != 0;
    case TYPE_USHORT:
    case TYPE_SHORT: return right->GetShort() != 0;
    case TYPE_UINT:
    case TYPE_INT: return right->GetInt() != 0;
    case TYPE_ULONG:
    case TYPE_LONG: return right->GetLong() != 0;
    case TYPE_FLOAT: return right->GetFloat() != 0.0f;
    case TYPE_DOUBLE: return right->GetDouble() != 0.0;
    case TYPE_STRING: {
      if (!logor) return right->GetInt() != 0;
      QEN_String text;
      return !right->GetString(text).IsEmpty();
    }
    case TYPE_LIST_VALUES:
      return right->GetType() == TYPE_LIST_VALUES && right->GetList() && right->GetList()->GetCount() > 0;
    default: return false;
  }
}

char16_t UnitAt(const QEN_String& text, int i) {
  return text.IsWide() ? text.GetWideText()[i] : static_cast<char16_t>(static_cast<unsigned char>(text.At(i)));
}

QEN_String Indent(uint32_t n) {
  QEN_String text;
  for (uint32_t i = 0; i < n; ++i) text += ' ';
  return text;
}

// A list of n new TYPE_INT 0 values followed or preceded by copies of a range.
void PushZeros(QEN_ScriptContext* context, QEN_ScriptList* list, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    V* zero = context->NewValue();
    if (!zero) continue;
    zero->SetInt(0);
    if (list->Push(zero) < 0) ReleaseScriptValue(zero);
  }
}

void PushCopies(QEN_ScriptContext* context, QEN_ScriptList* list, const QEN_ScriptList* from, uint32_t first,
                uint32_t end) {
  for (uint32_t i = first; from && i < end && i < from->GetCount(); ++i) {
    const V* item = from->GetValue(i);
    V* copy = context->NewValue();
    if (!copy) continue;
    if (item) copy->Assign(*item);
    if (list->Push(copy) < 0) ReleaseScriptValue(copy);
  }
}

void RemoveItem(QEN_ScriptList* list, uint32_t i) { ReleaseScriptValue(list->Take(i)); }

QEN_String ValueText(const V* v) {
  QEN_String text;
  v->GetString(text);
  return text;
}

// A value's text without copying it when the value holds one; `spare`
// holds the conversion otherwise.
const QEN_String& TextOf(const V* v, QEN_String& spare) {
  if (const QEN_String* text = v->GetStringPtr()) return *text;
  return v->GetString(spare);
}

}  // namespace

// The operator kinds' hooks, by kind (null for kinds without one).
using BinaryHook = void (QEN_ScriptContext::*)(QEN_ScriptValue*, QEN_ScriptValue*, QEN_ScriptValue*);

namespace {

BinaryHook HookOf(uint8_t kind) {
  switch (kind) {
    case SCRIPT_OP_MOD: return &QEN_ScriptContext::OperatorMod;
    case SCRIPT_OP_MUL: return &QEN_ScriptContext::OperatorMul;
    case SCRIPT_OP_DIV: return &QEN_ScriptContext::OperatorDiv;
    case SCRIPT_OP_ADD: return &QEN_ScriptContext::OperatorAdd;
    case SCRIPT_OP_SUB: return &QEN_ScriptContext::OperatorSub;
    case SCRIPT_OP_EQUAL:
    case SCRIPT_OP_EQUAL_CS: return &QEN_ScriptContext::OperatorEqual;
    case SCRIPT_OP_NOTEQUAL: return &QEN_ScriptContext::OperatorNotEqual;
    case SCRIPT_OP_GREAT: return &QEN_ScriptContext::OperatorGreat;
    case SCRIPT_OP_LESS: return &QEN_ScriptContext::OperatorLess;
    case SCRIPT_OP_GREATEQUAL: return &QEN_ScriptContext::OperatorGreatEqual;
    case SCRIPT_OP_LESSEQUAL: return &QEN_ScriptContext::OperatorLessEqual;
    case SCRIPT_OP_LOGAND: return &QEN_ScriptContext::OperatorLogAnd;
    case SCRIPT_OP_LOGOR: return &QEN_ScriptContext::OperatorLogOr;
    case SCRIPT_OP_XOR: return &QEN_ScriptContext::OperatorXor;
    case SCRIPT_OP_AND: return &QEN_ScriptContext::OperatorAnd;
    case SCRIPT_OP_OR: return &QEN_ScriptContext::OperatorOr;
    case SCRIPT_OP_RSHIFT: return &QEN_ScriptContext::OperatorRShift;
    case SCRIPT_OP_LSHIFT: return &QEN_ScriptContext::OperatorLShift;
    case SCRIPT_OP_POW: return &QEN_ScriptContext::OperatorPow;
    default: return nullptr;
  }
}

// Everything an operator needs while it computes its result.
struct Operation {
  QEN_ScriptContext* context;
  QEN_Array* frames;
  uint8_t kind;
  V* a;
  V* b;
  V* r;
};

void Arithmetic(Operation& op, uint8_t t);
void Comparison(Operation& op, uint8_t t, bool exact_switch);
void Bitwise(Operation& op);
void Shift(Operation& op);
void InOperation(Operation& op);

void NumericArithmetic(Operation& op, uint8_t t) {
  uint8_t kind = op.kind;
  if (IsFloatType(t)) {
    double x = FloatingIn(t, op.a), y = FloatingIn(t, op.b);
    if (t == TYPE_FLOAT) {
      // Single precision throughout, as the type says.
      float fx = op.a->GetFloat(), fy = op.b->GetFloat();
      switch (kind) {
        case SCRIPT_OP_ADD: op.r->SetFloat(fx + fy); return;
        case SCRIPT_OP_SUB: op.r->SetFloat(fx - fy); return;
        case SCRIPT_OP_MUL: op.r->SetFloat(fx * fy); return;
        case SCRIPT_OP_DIV: op.r->SetFloat(fx / fy); return;
        case SCRIPT_OP_MOD: op.r->SetFloat(std::fmod(fx, fy)); return;
        default: op.r->SetFloat(static_cast<float>(std::pow(static_cast<double>(fx), static_cast<double>(fy)))); return;
      }
    }
    switch (kind) {
      case SCRIPT_OP_ADD: StoreFloating(op.r, t, x + y); return;
      case SCRIPT_OP_SUB: StoreFloating(op.r, t, x - y); return;
      case SCRIPT_OP_MUL: StoreFloating(op.r, t, x * y); return;
      case SCRIPT_OP_DIV: StoreFloating(op.r, t, x / y); return;
      case SCRIPT_OP_MOD: StoreFloating(op.r, t, std::fmod(x, y)); return;
      default: StoreFloating(op.r, t, std::pow(x, y)); return;
    }
  }
  if (kind == SCRIPT_OP_POW) {
    ScriptIntegerPow(t, *op.a, *op.b, *op.r);
    return;
  }
  uint64_t x = BitsOf(t, op.a), y = BitsOf(t, op.b);
  switch (kind) {
    case SCRIPT_OP_ADD: StoreInteger(op.r, t, x + y); return;
    case SCRIPT_OP_SUB: StoreInteger(op.r, t, x - y); return;
    case SCRIPT_OP_MUL: StoreInteger(op.r, t, x * y); return;
    default:
      if (BitsOf(t, op.b) == 0) {
        // A divisor that is 0 only as an integer (0.5 taken as an int): the
        // division-by-zero outcome rather than a trap.
        op.context->ReportError(op.frames, SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true);
        op.r->SetInt(0);
        return;
      }
      StoreInteger(op.r, t, DivideBits(t, op.a, op.b, kind == SCRIPT_OP_MOD));
      return;
  }
}

void TextArithmetic(Operation& op) {
  if (op.kind == SCRIPT_OP_ADD) {
    // One copy per concatenation: the operands are read where they are.
    QEN_String spare_a, spare_b;
    op.r->SetString(TextOf(op.a, spare_a) + TextOf(op.b, spare_b));
    return;
  }
  QEN_String left = ValueText(op.a);
  if (op.kind != SCRIPT_OP_SUB) {
    op.r->SetString(QEN_String());
    return;
  }
  if (op.b->GetType() == TYPE_STRING) {
    QEN_String right = ValueText(op.b);
    // Removing nothing leaves the text as it is.
    op.r->SetString(right.IsEmpty() ? left : left.Replace(right, QEN_String()));
    return;
  }
  auto n = static_cast<uint32_t>(op.b->GetInt());
  auto length = static_cast<uint32_t>(left.GetLength());
  if (n < length) {
    op.r->SetString(left.Left(static_cast<int>(length - n)));
    return;
  }
  QEN_String bounds;
  bounds.Format("%d/%d", static_cast<int>(n), static_cast<int>(length));
  op.context->ReportError(op.frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "String", bounds.CStr(), false);
  op.r->SetString(left);
}

void ListArithmetic(Operation& op) {
  QEN_ScriptContext* context = op.context;
  if (op.kind == SCRIPT_OP_ADD) {
    QEN_ScriptList* left = op.a->GetList();
    QEN_ScriptList* right = op.b->GetList();
    if (!left || !right) {
      context->ReportError(op.frames, SCRIPT_ERROR_EMPTY_LIST, nullptr, nullptr, false);
      return;
    }
    QEN_ScriptList* joined = left->Concat(*right);
    if (joined) op.r->SetListValues(*joined, true);
    delete joined;
    if (op.a->GetFlags2() & SCRIPT_FLAG2_TYPED) {
      const QEN_ScriptType untyped;
      const QEN_ScriptType any_value(TYPE_VALUE, QEN_String());
      const QEN_ScriptType& x = left->element_type;
      const QEN_ScriptType& y = right->element_type;
      bool accepted = x.IsCompatible(untyped) || y.IsCompatible(untyped) || x.IsCompatible(any_value) ||
                      y.IsCompatible(any_value) || x.IsCompatible(y);
      if (!accepted) {
        QEN_String xt, yt;
        context->ReportError(op.frames, SCRIPT_ERROR_TYPE_MISMATCH, x.ToText(xt).CStr(), y.ToText(yt).CStr(), false);
      }
    }
    return;
  }
  if (op.kind != SCRIPT_OP_SUB) {
    op.r->SetListValuesPointer(new (std::nothrow) QEN_ScriptList());
    return;
  }
  // The working list is the result itself: a deep copy of the left operand as a list.
  if (QEN_ScriptList* left = op.a->GetList()) {
    op.r->SetListValues(*left, true);
  } else {
    op.r->SetListValuesPointer(new (std::nothrow) QEN_ScriptList());
    if (QEN_ScriptList* own = op.r->GetList()) {
      V* copy = context->NewValue();
      if (copy) copy->Assign(*op.a);
      if (copy && own->Push(copy) < 0) ReleaseScriptValue(copy);
    }
  }
  QEN_ScriptList* work = op.r->GetList();
  if (!work) return;
  if (op.b->GetType() == TYPE_LIST_VALUES) {
    const QEN_ScriptList* right = op.b->GetList();
    for (uint32_t i = 0; right && i < right->GetCount(); ++i) {
      int32_t found = context->IndexOfValue(work, right->GetValue(i));
      if (found >= 0) RemoveItem(work, static_cast<uint32_t>(found));
    }
    return;
  }
  auto n = static_cast<uint32_t>(op.b->GetInt());
  if (n >= work->GetCount()) {
    QEN_String bounds;
    bounds.Format("%d/%d", static_cast<int>(n), static_cast<int>(work->GetCount()));
    context->ReportError(op.frames, SCRIPT_ERROR_INDEX_OUT_OF_BOUNDS, "List", bounds.CStr(), false);
    return;
  }
  RemoveItem(work, n);
}

void Arithmetic(Operation& op, uint8_t t) {
  if (t == TYPE_POINTER) {
    // Without a hook a handle computes as an integer (pow as unsigned).
    NumericArithmetic(op, op.kind == SCRIPT_OP_POW ? TYPE_UINT : TYPE_INT);
    return;
  }
  if (t >= TYPE_UBYTE && t <= TYPE_DOUBLE) {
    NumericArithmetic(op, t);
  } else if (t == TYPE_STRING) {
    TextArithmetic(op);
  } else if (t == TYPE_LIST_VALUES) {
    ListArithmetic(op);
  }
}

void Comparison(Operation& op, uint8_t t, bool exact_switch) {
  uint8_t kind = op.kind;
  bool equality = kind == SCRIPT_OP_EQUAL || kind == SCRIPT_OP_EQUAL_CS;
  bool ordering = !equality && kind != SCRIPT_OP_NOTEQUAL;
  if (t == TYPE_POINTER) t = TYPE_INT;
  if (t == TYPE_BOOL) {
    if (ordering) return;
    bool same = op.a->GetBool() == op.b->GetBool();
    op.r->SetBool(equality ? same : !same);
    return;
  }
  if (IsIntegerCode(t)) {
    int c = IsSignedCode(t) ? Compare3(SignedIn(t, op.a), SignedIn(t, op.b))
                            : Compare3U(UnsignedIn(t, op.a), UnsignedIn(t, op.b));
    op.r->SetBool(Ordered(kind == SCRIPT_OP_EQUAL_CS ? static_cast<uint8_t>(SCRIPT_OP_EQUAL) : kind, c));
    return;
  }
  if (IsFloatType(t)) {
    double x = FloatingIn(t, op.a), y = FloatingIn(t, op.b);
    bool result;
    switch (kind) {
      case SCRIPT_OP_GREAT: result = x > y; break;
      case SCRIPT_OP_LESS: result = x < y; break;
      case SCRIPT_OP_GREATEQUAL: result = x >= y; break;
      case SCRIPT_OP_LESSEQUAL: result = x <= y; break;
      case SCRIPT_OP_NOTEQUAL: result = !(x == y); break;
      default: result = x == y; break;
    }
    op.r->SetBool(result);
    return;
  }
  if (t == TYPE_STRING) {
    QEN_String x = ValueText(op.a), y = ValueText(op.b);
    bool exact = exact_switch || kind == SCRIPT_OP_EQUAL_CS;
    if (exact) {
      op.r->SetBool(Ordered(kind == SCRIPT_OP_EQUAL_CS ? static_cast<uint8_t>(SCRIPT_OP_EQUAL) : kind, x.CompareExact(y)));
      return;
    }
    bool result;
    switch (kind) {
      case SCRIPT_OP_GREAT: result = x > y; break;
      case SCRIPT_OP_LESS: result = x < y; break;
      case SCRIPT_OP_GREATEQUAL: result = x >= y; break;
      case SCRIPT_OP_LESSEQUAL: result = x <= y; break;
      case SCRIPT_OP_NOTEQUAL: result = x != y; break;
      default: result = x == y; break;
    }
    op.r->SetBool(result);
    return;
  }
  if (t == TYPE_LIST_VALUES) {
    bool both = op.a->GetType() == TYPE_LIST_VALUES && op.b->GetType() == TYPE_LIST_VALUES && op.a->GetList() &&
                op.b->GetList();
    if (ordering) {
      op.r->SetBool(both && Ordered(kind, Compare3U(op.a->GetList()->GetCount(), op.b->GetList()->GetCount())));
      return;
    }
    bool same = both && op.context->ValueListsEqual(op.a->GetList(), op.b->GetList());
    op.r->SetBool(equality ? same : !same);
  }
}

void Bitwise(Operation& op) {
  uint8_t t = op.a->GetType();
  if (t == TYPE_POINTER) t = TYPE_INT;
  if (t == TYPE_BOOL) {
    bool x = op.a->GetBool(), y = op.b->GetBool();
    op.r->SetBool(op.kind == SCRIPT_OP_XOR ? x != y : (op.kind == SCRIPT_OP_AND ? x && y : x || y));
  } else if (IsIntegerCode(t)) {
    StoreInteger(op.r, t, BitOp(op.kind, BitsOf(t, op.a), BitsOf(t, op.b)));
  } else if (IsFloatType(t)) {
    auto n = static_cast<int32_t>(BitOp(op.kind, static_cast<uint32_t>(op.a->GetInt()), static_cast<uint32_t>(op.b->GetInt())));
    StoreFloating(op.r, t, static_cast<double>(n));
  } else if (t == TYPE_STRING) {
    if (op.kind != SCRIPT_OP_AND) {
      op.r->SetInt(0);
      return;
    }
    QEN_String x = ValueText(op.a), y = ValueText(op.b);
    QEN_String same = x.IsWide() || y.IsWide() ? QEN_String(u"") : QEN_String();
    int n = x.GetLength() < y.GetLength() ? x.GetLength() : y.GetLength();
    for (int i = 0; i < n; ++i) {
      char16_t unit = UnitAt(x, i);
      if (unit != UnitAt(y, i)) continue;
      if (same.IsWide())
        same += unit;
      else
        same += static_cast<char>(unit);
    }
    op.r->SetString(same);
  } else if (t == TYPE_LIST_VALUES) {
    if (op.kind != SCRIPT_OP_AND) {
      op.r->SetInt(0);
      return;
    }
    const QEN_ScriptList* x = op.a->GetList();
    const QEN_ScriptList* y = op.b->GetType() == TYPE_LIST_VALUES ? op.b->GetList() : nullptr;
    auto* list = new (std::nothrow) QEN_ScriptList();
    op.r->SetListValuesPointer(list);
    if (!list || !x || !y) return;
    for (uint32_t i = 0; i < x->GetCount() && i < y->GetCount(); ++i) {
      if (op.context->ValuesEqual(x->GetValue(i), y->GetValue(i))) PushCopies(op.context, list, x, i, i + 1);
    }
  }
}

void Shift(Operation& op) {
  uint8_t t = op.a->GetType();
  bool right = op.kind == SCRIPT_OP_RSHIFT;
  if (t == TYPE_POINTER) t = TYPE_INT;
  if (IsIntegerCode(t) && !IsWideType(t)) {
    uint32_t count = static_cast<uint32_t>(BitsOf(t, op.b)) & 31;
    if (right) {
      StoreInteger(op.r, t, IsSignedCode(t) ? static_cast<uint64_t>(SignedIn(t, op.a) >> count)
                                            : UnsignedIn(t, op.a) >> count);
    } else {
      StoreInteger(op.r, t, static_cast<uint64_t>(static_cast<uint32_t>(BitsOf(t, op.a)) << count));
    }
  } else if (IsWideType(t)) {
    uint32_t count = static_cast<uint32_t>(BitsOf(t, op.b)) & 0xFF;
    uint64_t bits = BitsOf(t, op.a);
    if (!right) {
      StoreInteger(op.r, t, count >= 64 ? 0 : bits << count);
    } else if (t == TYPE_LONG) {
      auto x = static_cast<int64_t>(bits);
      StoreInteger(op.r, t, static_cast<uint64_t>(count >= 64 ? (x < 0 ? -1 : 0) : x >> count));
    } else {
      StoreInteger(op.r, t, count >= 64 ? 0 : bits >> count);
    }
  } else if (IsFloatType(t)) {
    int32_t x = op.a->GetInt();
    uint32_t count = static_cast<uint32_t>(op.b->GetInt()) & 31;
    int32_t shifted = right ? x >> count : static_cast<int32_t>(static_cast<uint32_t>(x) << count);
    StoreFloating(op.r, t, static_cast<double>(shifted));
  } else if (t == TYPE_STRING) {
    QEN_String text = ValueText(op.a);
    uint32_t n = op.b->GetUInt();
    if (n > kMaxShiftFill) n = kMaxShiftFill;
    auto length = static_cast<uint32_t>(text.GetLength());
    QEN_String kept = n >= length ? QEN_String() : (right ? text.Left(static_cast<int>(length - n))
                                                          : text.Mid(static_cast<int>(n)));
    op.r->SetString(right ? Indent(n) + kept : kept + Indent(n));
  } else if (t == TYPE_LIST_VALUES) {
    const QEN_ScriptList* from = op.a->GetList();
    uint32_t n = op.b->GetUInt();
    if (n > kMaxShiftFill) n = kMaxShiftFill;
    uint32_t count = from ? from->GetCount() : 0;
    auto* list = new (std::nothrow) QEN_ScriptList();
    op.r->SetListValuesPointer(list);
    if (!list) return;
    if (right) {
      PushZeros(op.context, list, n);
      PushCopies(op.context, list, from, 0, n >= count ? 0 : count - n);
    } else {
      PushCopies(op.context, list, from, n, count);
      PushZeros(op.context, list, n);
    }
  }
}

void InOperation(Operation& op) {
  if (op.b->GetType() == TYPE_STRING) {
    QEN_String needle = ValueText(op.a), text = ValueText(op.b);
    op.r->SetBool(!needle.IsEmpty() && !text.IsEmpty() && text.Find(needle, false, 0, false) > 0);
  } else if (op.b->GetType() == TYPE_LIST_VALUES) {
    op.r->SetBool(op.context->IndexOfValue(op.b->GetList(), op.a) >= 0);
  } else {
    op.context->ReportError(op.frames, SCRIPT_ERROR_IN_NOT_LIST, nullptr, nullptr, false);
    op.r->SetInt(0);
  }
}

// Both operands int, both long or both double: the common cases, computed
// without the general conversions. Same results as the general path (32-
// and 64-bit wrap, INT_MIN / -1, division by zero); false leaves the
// operation to it (pow, bits, shifts, a double divisor).
template <typename T>
bool IntegerFast(Operation& op, T x, T y, void (*store)(V*, T)) {
  using U = std::make_unsigned_t<T>;
  switch (op.kind) {
    case SCRIPT_OP_ADD: store(op.r, static_cast<T>(static_cast<U>(x) + static_cast<U>(y))); return true;
    case SCRIPT_OP_SUB: store(op.r, static_cast<T>(static_cast<U>(x) - static_cast<U>(y))); return true;
    case SCRIPT_OP_MUL: store(op.r, static_cast<T>(static_cast<U>(x) * static_cast<U>(y))); return true;
    case SCRIPT_OP_DIV:
    case SCRIPT_OP_MOD:
      if (y == 0) {
        op.context->ReportError(op.frames, SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true);
        op.r->SetInt(0);
      } else {
        store(op.r, ScriptDivideSigned(x, y, op.kind == SCRIPT_OP_MOD));
      }
      return true;
    case SCRIPT_OP_EQUAL:
    case SCRIPT_OP_EQUAL_CS: op.r->SetBool(x == y); return true;
    case SCRIPT_OP_NOTEQUAL: op.r->SetBool(x != y); return true;
    case SCRIPT_OP_GREAT: op.r->SetBool(x > y); return true;
    case SCRIPT_OP_LESS: op.r->SetBool(x < y); return true;
    case SCRIPT_OP_GREATEQUAL: op.r->SetBool(x >= y); return true;
    case SCRIPT_OP_LESSEQUAL: op.r->SetBool(x <= y); return true;
    default: return false;
  }
}

bool DoubleFast(Operation& op, double x, double y) {
  switch (op.kind) {
    case SCRIPT_OP_ADD: op.r->SetDouble(x + y); return true;
    case SCRIPT_OP_SUB: op.r->SetDouble(x - y); return true;
    case SCRIPT_OP_MUL: op.r->SetDouble(x * y); return true;
    case SCRIPT_OP_EQUAL:
    case SCRIPT_OP_EQUAL_CS: op.r->SetBool(x == y); return true;
    case SCRIPT_OP_NOTEQUAL: op.r->SetBool(!(x == y)); return true;
    case SCRIPT_OP_GREAT: op.r->SetBool(x > y); return true;
    case SCRIPT_OP_LESS: op.r->SetBool(x < y); return true;
    case SCRIPT_OP_GREATEQUAL: op.r->SetBool(x >= y); return true;
    case SCRIPT_OP_LESSEQUAL: op.r->SetBool(x <= y); return true;
    default: return false;
  }
}

// Single precision throughout, as the general path computes floats.
bool FloatFast(Operation& op, float x, float y) {
  switch (op.kind) {
    case SCRIPT_OP_ADD: op.r->SetFloat(x + y); return true;
    case SCRIPT_OP_SUB: op.r->SetFloat(x - y); return true;
    case SCRIPT_OP_MUL: op.r->SetFloat(x * y); return true;
    default: return DoubleFast(op, x, y);  // comparisons; the rest go the general way
  }
}

bool TypedFast(Operation& op) {
  uint8_t t = op.a->GetType();
  if (t != op.b->GetType()) return false;
  switch (t) {
    case TYPE_INT:
      return IntegerFast<int32_t>(op, op.a->GetInt(), op.b->GetInt(), [](V* r, int32_t n) { r->SetInt(n); });
    case TYPE_LONG:
      return IntegerFast<int64_t>(op, op.a->GetLong(), op.b->GetLong(), [](V* r, int64_t n) {
        auto bits = static_cast<uint64_t>(n);
        r->SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
      });
    case TYPE_DOUBLE: return DoubleFast(op, op.a->GetDouble(), op.b->GetDouble());
    case TYPE_FLOAT: return FloatFast(op, op.a->GetFloat(), op.b->GetFloat());
    default: return false;
  }
}

// A comparison of two ints, longs, floats or doubles as 0 or 1; -1 for any
// other pair.
int CompareSameType(uint8_t kind, const V* a, const V* b) {
  uint8_t t = a->GetType();
  if (t != b->GetType()) return -1;
  int c;
  if (t == TYPE_INT) {
    c = Compare3(a->GetInt(), b->GetInt());
  } else if (t == TYPE_LONG) {
    c = Compare3(a->GetLong(), b->GetLong());
  } else if (t == TYPE_DOUBLE || t == TYPE_FLOAT) {
    double x = t == TYPE_FLOAT ? a->GetFloat() : a->GetDouble();
    double y = t == TYPE_FLOAT ? b->GetFloat() : b->GetDouble();
    return ScriptCompareNumbers(kind, x, y);
  } else {
    return -1;
  }
  return Ordered(kind == SCRIPT_OP_EQUAL_CS ? static_cast<uint8_t>(SCRIPT_OP_EQUAL) : kind, c) ? 1 : 0;
}

// The object whose operators a pointer operand runs: none once the object is
// gone, since the pointer then names freed memory (it compares as a value).
QEN_ScriptContext* HookContext(const V* a, const QEN_Script* script) {
  if (a->GetType() != TYPE_POINTER) return nullptr;
  QEN_ScriptContext* instance = a->GetPointerContext();
  if (!instance) return nullptr;
  if (!script) script = QEN_Script::GetCurrent();
  return script && script->IsContextRegistered(instance, a->GetPointerSerial()) ? instance : nullptr;
}

}  // namespace

void ScriptNumericOperation(QEN_ScriptContext* context, QEN_Array* frames, uint8_t kind, uint8_t type,
                            QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result) {
  Operation op{context, frames, kind, a, b, result};
  NumericArithmetic(op, type);
}

// A list literal: its items evaluated into new values of a new value list,
// held by a temporary.
QEN_ScriptValue* QEN_ScriptContext::EvaluateListLiteral(QEN_Array* frames, const QEN_ScriptList* literal) {
  uint32_t count = literal ? literal->GetCount() : 0;
  QEN_ScriptValue* few[8];
  QEN_ScriptValue** items = count <= 8 ? few : new (std::nothrow) QEN_ScriptValue*[count];
  if (!items) return nullptr;
  for (uint32_t i = 0; i < count; ++i) items[i] = NewListItem(frames, literal->GetExpression(i));
  QEN_ScriptValue* result = WrapListItems(literal, items, count);
  if (items != few) delete[] items;
  return result;
}

QEN_ScriptValue* QEN_ScriptContext::NewListItem(QEN_Array* frames, QEN_ScriptExpression* node) {
  V* item = ExecuteExpression(frames, node);
  V* copy = NewValue();
  if (!copy) return nullptr;
  if (item)
    copy->Assign(*item);
  else
    copy->SetInt(0);
  return copy;
}

QEN_ScriptValue* QEN_ScriptContext::WrapListItems(const QEN_ScriptList* literal, QEN_ScriptValue** items,
                                                  uint32_t count) {
  V* result = NewValue();
  auto* list = result && literal ? new (std::nothrow) QEN_ScriptList(literal->element_type) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (items[i] && (!list || list->Push(items[i]) < 0)) ReleaseScriptValue(items[i]);
  }
  if (!result) return nullptr;
  result->SetListValuesPointer(list);
  RegisterTemp(result);
  return result;
}

QEN_ScriptValue* QEN_ScriptContext::ExecuteExpression(QEN_Array* frames, QEN_ScriptExpression* node) {
  if (!node) return nullptr;
  if (node->GetKind() != SCRIPT_OP_NOP) return ExecuteOperation(frames, node);
  V* leaf = node->Value();
  V* value =
      leaf ? ScriptPlainSlot(leaf, run_->locals, run_->local_count, properties_, property_count_) : nullptr;
  if (value)
    CountPlainScriptAccess(leaf, this);
  else
    value = ExecuteValue(frames, leaf, nullptr, false);
  if (!value || value->GetType() != TYPE_LIST) return value;
  return EvaluateListLiteral(frames, value->GetList());
}

QEN_ScriptValue* QEN_ScriptContext::ExecuteOperation(QEN_Array* frames, QEN_ScriptExpression* node) {
  uint8_t kind = node->GetKind();
  if (kind > SCRIPT_OP_LAST) return nullptr;

  if (kind == SCRIPT_OP_NOP1 || kind == SCRIPT_OP_NOP2) {
    V* child = ExecuteExpression(frames, kind == SCRIPT_OP_NOP1 ? node->Left() : node->Right());
    V* result = NewTempValue();
    if (result && child) result->Assign(*child);
    return result;
  }

  if (kind == SCRIPT_OP_LOGAND || kind == SCRIPT_OP_LOGOR)
    return LogicalAfterLeft(frames, node, ExecuteExpression(frames, node->Left()));

  if (kind == SCRIPT_OP_LOGNOT || kind == SCRIPT_OP_NOT) {
    V* a = ExecuteExpression(frames, node->Left());
    if (!a) return NewTempInt(0);
    V* r = NewTempValue();
    if (!r) return nullptr;
    uint8_t t = a->GetType();
    if (QEN_ScriptContext* instance = HookContext(a, script_)) {
      if (kind == SCRIPT_OP_LOGNOT)
        instance->OperatorLogNot(a, r);
      else
        instance->OperatorNot(a, r);
      return r;
    }
    if (kind == SCRIPT_OP_LOGNOT) {
      if (t == TYPE_POINTER)
        r->SetBool(a->GetInt() == 0);
      else if (HasTruth(t))
        r->SetBool(!Truth(a));
      return r;
    }
    if (t == TYPE_POINTER) t = TYPE_INT;
    if (t == TYPE_BOOL) {
      r->SetBool(!a->GetBool());
    } else if (IsIntegerCode(t)) {
      StoreInteger(r, t, ~BitsOf(t, a));
    } else if (IsFloatType(t)) {
      StoreFloating(r, t, static_cast<double>(~a->GetInt()));
    } else if (t == TYPE_STRING) {
      r->SetString(ValueText(a).Reverse());
    } else if (t == TYPE_LIST_VALUES) {
      // The operand's own list is reversed (a variable operand changes too).
      if (QEN_ScriptList* own = a->GetList()) {
        own->Reverse();
        r->SetListValues(*own, true);
      }
    }
    return r;
  }

  V* a = ExecuteExpression(frames, node->Left());
  V* b = ExecuteExpression(frames, node->Right());
  return BinaryAfterOperands(frames, node, a, b);
}

// The binary operators once both operands are known (null: none).
QEN_ScriptValue* QEN_ScriptContext::BinaryAfterOperands(QEN_Array* frames, QEN_ScriptExpression* node,
                                                        QEN_ScriptValue* a, QEN_ScriptValue* b) {
  uint8_t kind = node->GetKind();
  if (!a || !b) return NewTempInt(0);
  V* r = NewTempValue();
  if (!r) return nullptr;
  Operation op{this, frames, kind, a, b, r};
  if (TypedFast(op)) return r;

  if ((kind == SCRIPT_OP_DIV || kind == SCRIPT_OP_MOD) && b->GetFloat() == 0.0f) {
    ReportError(frames, SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true);
    r->SetInt(0);
    return r;
  }
  if (kind == SCRIPT_OP_IN) {
    InOperation(op);
    return r;
  }
  bool by_larger = IsArithmetic(kind) || IsComparison(kind);
  uint8_t t = by_larger ? (a->GetType() > b->GetType() ? a->GetType() : b->GetType()) : a->GetType();
  if (t == TYPE_POINTER) {
    if (QEN_ScriptContext* instance = HookContext(a, script_)) {
      (instance->*HookOf(kind))(a, b, r);
      return r;
    }
  }
  if (IsArithmetic(kind)) {
    Arithmetic(op, t);
  } else if (IsComparison(kind)) {
    QEN_Script* script = script_ ? script_ : QEN_Script::GetCurrent();
    Comparison(op, t, script && script->GetSwitches().string_case_compare);
  } else if (IsBitwise(kind)) {
    Bitwise(op);
  } else {
    Shift(op);
  }
  return r;
}

// The logical operators once the left operand is known (null: none).
QEN_ScriptValue* QEN_ScriptContext::LogicalAfterLeft(QEN_Array* frames, QEN_ScriptExpression* node,
                                                     QEN_ScriptValue* a) {
  uint8_t kind = node->GetKind();
  if (!a) return NewTempInt(0);
  V* r = NewTempValue();
  if (!r) return nullptr;
  bool logor = kind == SCRIPT_OP_LOGOR;
  uint8_t t = a->GetType();
  if (t == TYPE_POINTER) {
    if (QEN_ScriptContext* instance = HookContext(a, script_)) {
      V* b = ExecuteExpression(frames, node->Right());
      if (!b)
        r->SetBool(0);
      else
        (instance->*HookOf(kind))(a, b, r);
      return r;
    }
    if (logor ? a->GetInt() != 0 : a->GetUInt() == 0) {
      r->SetBool(logor);
      return r;
    }
    V* b = ExecuteExpression(frames, node->Right());
    r->SetBool(b && (logor ? b->GetInt() != 0 : b->GetUInt() != 0));
    return r;
  }
  if (!HasTruth(t)) return r;  // undefined; the right child is not evaluated
  bool left = Truth(a);
  if (logor ? left : !left) {
    r->SetBool(logor);
    return r;
  }
  V* b = ExecuteExpression(frames, node->Right());
  r->SetBool(b && TruthInFamily(t, b, logor));
  return r;
}

// Conditions read comparisons of two ints, longs or doubles (also joined by
// && and ||) as plain truths, without a result value per test. Returns the
// value to read the truth from, or null with the truth in *truth (-1 when
// there is neither: the expression gave no value).
QEN_ScriptValue* QEN_ScriptContext::EvaluateForTruth(QEN_Array* frames, QEN_ScriptExpression* node, int* truth) {
  *truth = -1;
  if (!node) return nullptr;
  uint8_t kind = node->GetKind();
  if (IsComparison(kind)) {
    V* a = ExecuteExpression(frames, node->Left());
    V* b = ExecuteExpression(frames, node->Right());
    int outcome = a && b ? CompareSameType(kind, a, b) : -1;
    if (outcome >= 0) {
      *truth = outcome;
      return nullptr;
    }
    return BinaryAfterOperands(frames, node, a, b);
  }
  if (kind == SCRIPT_OP_LOGAND || kind == SCRIPT_OP_LOGOR) {
    int left;
    V* a = EvaluateForTruth(frames, node->Left(), &left);
    if (left < 0) return LogicalAfterLeft(frames, node, a);
    // A plain truth stands for a bool left operand.
    bool logor = kind == SCRIPT_OP_LOGOR;
    if (logor ? left != 0 : left == 0) {
      *truth = logor ? 1 : 0;
      return nullptr;
    }
    int right;
    V* b = EvaluateForTruth(frames, node->Right(), &right);
    *truth = right >= 0 ? right : (b && b->GetBool() ? 1 : 0);
    return nullptr;
  }
  return ExecuteExpression(frames, node);
}
