// Constant folding and algebraic simplification of finished expression
// trees. A node whose operands are constants is computed now, with the same
// rules the interpreter applies when it runs the node; a combination whose
// run-time result depends on more than the two values (pointer hooks, lists,
// a run-time error) is left for the interpreter. A node with one constant
// operand loses identity elements and absorbing cases.
#include <cmath>
#include <new>

#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_integer_pow.h"

using script_parser::ConvertValueTo;
using script_parser::IsConstantLeaf;
using script_parser::MakeLeaf;

namespace {

bool IsIntegerType(int32_t t) { return t >= TYPE_UBYTE && t <= TYPE_LONG; }
bool IsNumberType(int32_t t) { return t >= TYPE_UBYTE && t <= TYPE_DOUBLE; }
bool IsUnsignedType(int32_t t) { return t == TYPE_UBYTE || t == TYPE_USHORT || t == TYPE_UINT || t == TYPE_ULONG; }

// The value read with the getter of an integer type, as 64 bits (unsigned
// types zero-extended, signed ones sign-extended).
uint64_t BitsIn(const QEN_ScriptValue& v, int32_t t) {
  switch (t) {
    case TYPE_UBYTE: return v.GetUByte();
    case TYPE_BYTE: return static_cast<uint64_t>(static_cast<int64_t>(v.GetByte()));
    case TYPE_USHORT: return v.GetUShort();
    case TYPE_SHORT: return static_cast<uint64_t>(static_cast<int64_t>(v.GetShort()));
    case TYPE_UINT: return v.GetUInt();
    case TYPE_INT: return static_cast<uint64_t>(static_cast<int64_t>(v.GetInt()));
    case TYPE_ULONG: return v.GetULong();
    default: return static_cast<uint64_t>(v.GetLong());
  }
}

// Stores 64 bits narrowed to an integer type (wrapping).
void SetBits(QEN_ScriptValue& out, int32_t t, uint64_t bits) {
  switch (t) {
    case TYPE_UBYTE: out.SetUByte(static_cast<uint8_t>(bits)); break;
    case TYPE_BYTE: out.SetByte(static_cast<int8_t>(bits)); break;
    case TYPE_USHORT: out.SetUShort(static_cast<uint16_t>(bits)); break;
    case TYPE_SHORT: out.SetShort(static_cast<int16_t>(bits)); break;
    case TYPE_UINT: out.SetUInt(static_cast<uint32_t>(bits)); break;
    case TYPE_INT: out.SetInt(static_cast<int32_t>(static_cast<uint32_t>(bits))); break;
    case TYPE_ULONG: out.SetULong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
    default: out.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)); break;
  }
}

QEN_String TextOf(const QEN_ScriptValue& v) {
  QEN_String text;
  v.GetString(text);
  return text;
}

// Every occurrence of the pattern removed, compared byte for byte.
QEN_String RemoveAll(const QEN_String& text, const QEN_String& pattern) {
  if (pattern.IsEmpty()) return text;
  QEN_String out;
  const char* s = text.CStr();
  int n = text.GetLength();
  int m = pattern.GetLength();
  for (int i = 0; i < n;) {
    if (i + m <= n && QEN_String(text.Mid(i, m)).CompareExact(pattern) == 0) {
      i += m;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The result of a folded operation: folded (the value holds it, possibly the
// undefined value) or left for the interpreter.
enum Outcome { kFolded, kLeave };

Outcome IntegerArithmetic(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue& r, int32_t t,
                          QEN_ScriptValue& out) {
  uint64_t a = BitsIn(l, t);
  uint64_t b = BitsIn(r, t);
  bool is_unsigned = IsUnsignedType(t);
  switch (op) {
    case SCRIPT_OP_ADD: SetBits(out, t, a + b); return kFolded;
    case SCRIPT_OP_SUB: SetBits(out, t, a - b); return kFolded;
    case SCRIPT_OP_MUL: SetBits(out, t, a * b); return kFolded;
    case SCRIPT_OP_DIV:
    case SCRIPT_OP_MOD: {
      if (b == 0) return kLeave;  // reported as a division by zero before
      uint64_t result;
      if (is_unsigned) {
        result = op == SCRIPT_OP_DIV ? a / b : a % b;
      } else {
        auto x = static_cast<int64_t>(a);
        auto y = static_cast<int64_t>(b);
        if (y == -1) {
          result = op == SCRIPT_OP_DIV ? 0 - a : 0;  // the one quotient that overflows wraps
        } else {
          result = static_cast<uint64_t>(op == SCRIPT_OP_DIV ? x / y : x % y);
        }
      }
      SetBits(out, t, result);
      return kFolded;
    }
    case SCRIPT_OP_POW:
      // The interpreter's own routine, so folding never changes a result.
      ScriptIntegerPow(t, l, r, out);
      return kFolded;
    default: return kLeave;
  }
}

Outcome Arithmetic(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue& r, QEN_ScriptValue& out) {
  int32_t t = l.GetType() > r.GetType() ? l.GetType() : r.GetType();
  if (IsIntegerType(t)) return IntegerArithmetic(op, l, r, t, out);
  if (t == TYPE_FLOAT) {
    float a = l.GetFloat(), b = r.GetFloat();
    switch (op) {
      case SCRIPT_OP_ADD: out.SetFloat(a + b); break;
      case SCRIPT_OP_SUB: out.SetFloat(a - b); break;
      case SCRIPT_OP_MUL: out.SetFloat(a * b); break;
      case SCRIPT_OP_DIV: out.SetFloat(a / b); break;
      case SCRIPT_OP_MOD:
        out.SetFloat(static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b))));
        break;
      default: out.SetFloat(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)))); break;
    }
    return kFolded;
  }
  if (t == TYPE_DOUBLE) {
    double a = l.GetDouble(), b = r.GetDouble();
    switch (op) {
      case SCRIPT_OP_ADD: out.SetDouble(a + b); break;
      case SCRIPT_OP_SUB: out.SetDouble(a - b); break;
      case SCRIPT_OP_MUL: out.SetDouble(a * b); break;
      case SCRIPT_OP_DIV: out.SetDouble(a / b); break;
      case SCRIPT_OP_MOD: out.SetDouble(std::fmod(a, b)); break;
      default: out.SetDouble(std::pow(a, b)); break;
    }
    return kFolded;
  }
  if (t == TYPE_STRING) {
    QEN_String left = TextOf(l);
    if (op == SCRIPT_OP_ADD) {
      out.SetString(left + TextOf(r));
    } else if (op == SCRIPT_OP_SUB) {
      if (r.GetType() == TYPE_STRING) {
        out.SetString(RemoveAll(left, TextOf(r)));
      } else {
        // An out-of-range count is a run-time error: left to the interpreter.
        auto n = static_cast<uint32_t>(r.GetInt());
        if (n >= static_cast<uint32_t>(left.GetLength())) return kLeave;
        out.SetString(left.Left(left.GetLength() - static_cast<int>(n)));
      }
    } else {
      out.SetString(QEN_String());
    }
    return kFolded;
  }
  if (t == TYPE_UNDEFINED || t == TYPE_BOOL) return kFolded;  // the undefined value
  return kLeave;                                              // pointers (hooks) and lists
}

template <typename T>
bool Compare(uint8_t op, T a, T b) {
  switch (op) {
    case SCRIPT_OP_EQUAL:
    case SCRIPT_OP_EQUAL_CS: return a == b;
    case SCRIPT_OP_NOTEQUAL: return !(a == b);
    case SCRIPT_OP_GREAT: return a > b;
    case SCRIPT_OP_LESS: return a < b;
    case SCRIPT_OP_GREATEQUAL: return a >= b;
    default: return a <= b;
  }
}

Outcome Comparison(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue& r, bool exact_texts,
                   QEN_ScriptValue& out) {
  int32_t t = l.GetType() > r.GetType() ? l.GetType() : r.GetType();
  bool ordering = op != SCRIPT_OP_EQUAL && op != SCRIPT_OP_EQUAL_CS && op != SCRIPT_OP_NOTEQUAL;
  if (t == TYPE_BOOL) {
    if (!ordering) out.SetBool(Compare<bool>(op, l.GetBool(), r.GetBool()));
    return kFolded;
  }
  if (IsIntegerType(t)) {
    bool result = IsUnsignedType(t)
                      ? Compare<uint64_t>(op, BitsIn(l, t), BitsIn(r, t))
                      : Compare<int64_t>(op, static_cast<int64_t>(BitsIn(l, t)), static_cast<int64_t>(BitsIn(r, t)));
    out.SetBool(result);
    return kFolded;
  }
  if (t == TYPE_FLOAT) {
    out.SetBool(Compare<float>(op, l.GetFloat(), r.GetFloat()));
    return kFolded;
  }
  if (t == TYPE_DOUBLE) {
    out.SetBool(Compare<double>(op, l.GetDouble(), r.GetDouble()));
    return kFolded;
  }
  if (t == TYPE_STRING) {
    QEN_String a = TextOf(l), b = TextOf(r);
    bool exact = exact_texts || op == SCRIPT_OP_EQUAL_CS;
    int order = exact ? a.CompareExact(b) : a.CompareNoCase(b);
    out.SetBool(Compare<int>(op, order, 0));
    return kFolded;
  }
  if (t == TYPE_UNDEFINED) return kFolded;
  return kLeave;
}

// The truth of a value read with the getter of a type's family.
bool TruthIn(const QEN_ScriptValue& v, int32_t t) {
  switch (t) {
    case TYPE_BOOL: return v.GetBool();
    case TYPE_UBYTE:
    case TYPE_BYTE: return v.GetByte() != 0;
    case TYPE_USHORT:
    case TYPE_SHORT: return v.GetShort() != 0;
    case TYPE_UINT:
    case TYPE_INT: return v.GetInt() != 0;
    case TYPE_ULONG:
    case TYPE_LONG: return v.GetLong() != 0;
    case TYPE_FLOAT: return v.GetFloat() != 0.0f;
    case TYPE_DOUBLE: return v.GetDouble() != 0.0;
    default: return !TextOf(v).IsEmpty();
  }
}

Outcome Logical(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue* r, QEN_ScriptValue& out) {
  int32_t t = l.GetType();
  if (t < TYPE_BOOL || (t > TYPE_DOUBLE && t != TYPE_STRING)) {
    return t == TYPE_UNDEFINED || t > TYPE_LIST_VALUES ? kFolded : kLeave;
  }
  bool left = TruthIn(l, t);
  if (op == SCRIPT_OP_LOGNOT) {
    out.SetBool(!left);
    return kFolded;
  }
  if (!r) return kLeave;
  if (op == SCRIPT_OP_LOGAND && !left) {
    out.SetBool(0);
  } else if (op == SCRIPT_OP_LOGOR && left) {
    out.SetBool(1);
  } else if (t == TYPE_STRING) {
    // A text's right operand: AND reads it as a number, OR as a text.
    out.SetBool(op == SCRIPT_OP_LOGAND ? r->GetInt() != 0 : !TextOf(*r).IsEmpty());
  } else {
    out.SetBool(TruthIn(*r, t));
  }
  return kFolded;
}

Outcome Bitwise(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue* r, QEN_ScriptValue& out) {
  int32_t t = l.GetType();
  if (op != SCRIPT_OP_NOT && !r) return kLeave;
  if (t == TYPE_BOOL) {
    bool a = l.GetBool();
    bool b = r && r->GetBool();
    bool result = op == SCRIPT_OP_NOT ? !a : op == SCRIPT_OP_AND ? (a && b) : op == SCRIPT_OP_OR ? (a || b) : (a != b);
    out.SetBool(result);
    return kFolded;
  }
  if (IsIntegerType(t) || t == TYPE_FLOAT || t == TYPE_DOUBLE) {
    int32_t work = IsIntegerType(t) ? t : TYPE_INT;
    uint64_t a = BitsIn(l, work);
    uint64_t b = r ? BitsIn(*r, work) : 0;
    uint64_t bits = op == SCRIPT_OP_NOT ? ~a : op == SCRIPT_OP_AND ? (a & b) : op == SCRIPT_OP_OR ? (a | b) : (a ^ b);
    if (IsIntegerType(t)) {
      SetBits(out, t, bits);
    } else {
      auto n = static_cast<int32_t>(static_cast<uint32_t>(bits));
      if (t == TYPE_FLOAT)
        out.SetFloat(static_cast<float>(n));
      else
        out.SetDouble(static_cast<double>(static_cast<float>(n)));
    }
    return kFolded;
  }
  if (t == TYPE_STRING) {
    QEN_String a = TextOf(l);
    if (op == SCRIPT_OP_NOT) {
      out.SetString(a.Reverse());
    } else if (op == SCRIPT_OP_AND) {
      QEN_String b = TextOf(*r), common;
      for (int i = 0; i < a.GetLength() && i < b.GetLength(); ++i)
        if (a[i] == b[i]) common += a[i];
      out.SetString(common);
    } else {
      out.SetInt(0);
    }
    return kFolded;
  }
  if (t == TYPE_UNDEFINED || t > TYPE_LIST_VALUES) return kFolded;
  return kLeave;
}

Outcome Shift(uint8_t op, const QEN_ScriptValue& l, const QEN_ScriptValue& r, QEN_ScriptValue& out) {
  int32_t t = l.GetType();
  bool right = op == SCRIPT_OP_RSHIFT;
  if (IsIntegerType(t) && t != TYPE_ULONG && t != TYPE_LONG) {
    auto count = static_cast<uint32_t>(BitsIn(r, t) % 32);
    uint64_t bits = BitsIn(l, t);
    if (IsUnsignedType(t)) {
      auto v = static_cast<uint32_t>(bits);
      SetBits(out, t, right ? v >> count : static_cast<uint32_t>(v << count));
    } else {
      auto v = static_cast<int32_t>(bits);
      int32_t shifted = right ? v >> count : static_cast<int32_t>(static_cast<uint32_t>(v) << count);
      SetBits(out, t, static_cast<uint64_t>(static_cast<int64_t>(shifted)));
    }
    return kFolded;
  }
  if (t == TYPE_ULONG || t == TYPE_LONG) {
    uint64_t count = BitsIn(r, t) & 0xFF;
    uint64_t v = BitsIn(l, t);
    uint64_t result;
    if (count >= 64) {
      result = (right && t == TYPE_LONG && static_cast<int64_t>(v) < 0) ? ~uint64_t{0} : 0;
    } else if (right) {
      result = t == TYPE_LONG ? static_cast<uint64_t>(static_cast<int64_t>(v) >> count) : v >> count;
    } else {
      result = v << count;
    }
    SetBits(out, t, result);
    return kFolded;
  }
  if (t == TYPE_FLOAT || t == TYPE_DOUBLE) {
    int32_t v = l.GetInt();
    auto count = static_cast<uint32_t>(r.GetInt()) % 32;
    int32_t shifted = right ? v >> count : static_cast<int32_t>(static_cast<uint32_t>(v) << count);
    if (t == TYPE_FLOAT)
      out.SetFloat(static_cast<float>(shifted));
    else
      out.SetDouble(static_cast<double>(shifted));
    return kFolded;
  }
  if (t == TYPE_STRING) {
    QEN_String text = TextOf(l);
    uint32_t n = r.GetUInt();
    if (n > static_cast<uint32_t>(text.GetLength())) return kLeave;  // padding only: not worth a constant
    QEN_String spaces;
    for (uint32_t i = 0; i < n; ++i) spaces += ' ';
    int keep = text.GetLength() - static_cast<int>(n);
    out.SetString(right ? spaces + text.Left(keep) : text.Mid(static_cast<int>(n)) + spaces);
    return kFolded;
  }
  if (t == TYPE_UNDEFINED || t == TYPE_BOOL || t > TYPE_LIST_VALUES) return kFolded;
  return kLeave;
}

// Whether a divisor is zero in the operation's working type.
bool IsZeroDivisor(const QEN_ScriptValue& l, const QEN_ScriptValue& r) {
  int32_t t = l.GetType() > r.GetType() ? l.GetType() : r.GetType();
  if (IsIntegerType(t)) return BitsIn(r, t) == 0;
  if (t == TYPE_FLOAT) return r.GetFloat() == 0.0f;
  if (t == TYPE_DOUBLE) return r.GetDouble() == 0.0;
  return r.GetFloat() == 0.0f;  // texts and others: as the interpreter tests them
}

// The number's equality with 0 or 1 in a working type.
bool EqualsIn(const QEN_ScriptValue& v, int32_t t, int32_t n) {
  if (IsIntegerType(t)) return BitsIn(v, t) == static_cast<uint64_t>(static_cast<int64_t>(n));
  if (t == TYPE_FLOAT) return v.GetFloat() == static_cast<float>(n);
  return v.GetDouble() == static_cast<double>(n);
}

}  // namespace

QEN_ScriptValue* ScriptCompiler::CloneValue(const QEN_ScriptValue* value) {
  QEN_ScriptValue* copy = program.NewValue();
  if (copy && value) copy->Assign(*value);
  return copy;
}

void ScriptCompiler::FoldConstantCast(QEN_ScriptValue* value) {
  if (!value || value->GetRefKind() != SCRIPT_REF_FUNCTION) return;
  if (!value->GetAddresses().IsEmpty()) return;  // string(12)[0] indexes the text at run time
  auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(value->GetReferencedSentence());
  if (!call || call->GetArgumentCount() == 0) return;
  int32_t type = TypeCodeOfName(call->name);
  if (type < 0 || type == TYPE_VOID) return;
  const QEN_ScriptExpression* first = call->arguments->GetExpression(0);
  if (!IsConstantLeaf(first)) return;
  QEN_ScriptValue converted;
  ConvertValueTo(converted, *first->Value(), type);
  if (converted.GetType() != type) return;  // a type the conversion cannot make
  // The call may name a function of the class too: its target must not be
  // resolved after the call is gone.
  if (state_.lexer.current_class) state_.lexer.current_class->ForgetCompiledCallFixup(call);
  value->Assign(converted);  // frees the call with the old payload
  value->SetFlags2(value->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
}

QEN_ScriptExpression* ScriptCompiler::EvaluateConstantOperator(QEN_ScriptExpression* node, const QEN_ScriptValue* left,
                                                           const QEN_ScriptValue* right) {
  QEN_ScriptValue* result = program.NewValue();
  if (!result) {
    ReportCompileError(15);
    return node;
  }
  uint8_t op = node->GetKind();
  Outcome outcome = kFolded;
  if ((op == SCRIPT_OP_DIV || op == SCRIPT_OP_MOD) && left && right && IsZeroDivisor(*left, *right)) {
    ReportCompileError(89);
    result->SetInt(0);
  } else if (!left) {
    outcome = kLeave;
  } else {
    switch (op) {
      case SCRIPT_OP_ADD:
      case SCRIPT_OP_SUB:
      case SCRIPT_OP_MUL:
      case SCRIPT_OP_DIV:
      case SCRIPT_OP_MOD:
      case SCRIPT_OP_POW: outcome = right ? Arithmetic(op, *left, *right, *result) : kLeave; break;
      case SCRIPT_OP_EQUAL:
      case SCRIPT_OP_EQUAL_CS:
      case SCRIPT_OP_NOTEQUAL:
      case SCRIPT_OP_GREAT:
      case SCRIPT_OP_LESS:
      case SCRIPT_OP_GREATEQUAL:
      case SCRIPT_OP_LESSEQUAL:
        outcome = right ? Comparison(op, *left, *right, program.switches_.string_case_compare != 0, *result) : kLeave;
        break;
      case SCRIPT_OP_LOGAND:
      case SCRIPT_OP_LOGOR:
      case SCRIPT_OP_LOGNOT: outcome = Logical(op, *left, right, *result); break;
      case SCRIPT_OP_XOR:
      case SCRIPT_OP_AND:
      case SCRIPT_OP_OR:
      case SCRIPT_OP_NOT: outcome = Bitwise(op, *left, right, *result); break;
      case SCRIPT_OP_RSHIFT:
      case SCRIPT_OP_LSHIFT: outcome = right ? Shift(op, *left, *right, *result) : kLeave; break;
      case SCRIPT_OP_NOP1:
      case SCRIPT_OP_NOP2: break;  // no result
      default: outcome = kLeave; break;
    }
  }
  if (outcome == kLeave) {
    program.AddGarbage(result);
    return node;
  }
  FoldConstantCast(result);
  result->SetFlags2(result->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  QEN_ScriptExpressionNOP* leaf = MakeLeaf(result);
  if (!leaf) {
    ReportCompileError(15);
    return node;
  }
  delete node;
  return leaf;
}

QEN_ScriptExpression* ScriptCompiler::FoldExpression(QEN_ScriptExpression* node) {
  if (!node) return nullptr;
  if (node->IsLeaf()) {
    FoldConstantCast(node->Value());
    return node;
  }
  const QEN_ScriptValue* left = nullptr;
  const QEN_ScriptValue* right = nullptr;
  bool half = false;
  if (QEN_ScriptExpression* child = node->Left()) {
    child = FoldExpression(child);
    node->SetLeft(child);
    if (IsConstantLeaf(child))
      left = child->Value();
    else
      half = true;
  }
  if (QEN_ScriptExpression* child = node->Right()) {
    child = FoldExpression(child);
    node->SetRight(child);
    if (IsConstantLeaf(child))
      right = child->Value();
    else
      half = true;
  }
  if (program.HasCompileError()) return node;
  if (half) {
    if (left) return SimplifyOperator(node, node->Right(), left);
    if (right) return SimplifyOperator(node, node->Left(), right);
    return node;
  }
  if (node->GetKind() == SCRIPT_OP_IN) return node;
  return EvaluateConstantOperator(node, left, right);
}

namespace {

// The node with another operator code and the same children.
QEN_ScriptExpression* Recode(QEN_ScriptExpression* node, uint8_t op) {
  auto* replacement = new (std::nothrow) QEN_ScriptExpressionOP(op);
  if (!replacement) return node;
  replacement->SetLeft(node->Left());
  replacement->SetRight(node->Right());
  node->SetLeft(nullptr);
  node->SetRight(nullptr);
  delete node;
  return replacement;
}

}  // namespace

QEN_ScriptExpression* ScriptCompiler::SimplifyOperator(QEN_ScriptExpression* node, QEN_ScriptExpression* other,
                                                   const QEN_ScriptValue* constant) {
  if (!state_.lexer.current_class || !node || !other || !constant) return node;
  QEN_ScriptType other_type;
  GetExpressionType(other_type, state_.lexer.current_class, other);
  int32_t t = other_type.type_code;
  int32_t c = constant->GetType();
  bool other_is_left = other == node->Left();
  uint8_t keep = other_is_left ? SCRIPT_OP_NOP1 : SCRIPT_OP_NOP2;
  // Zero and one are tested in the type the operation runs in, so a tiny
  // double stays a real addend and divisor.
  int32_t work = t > c ? t : c;
  bool numbers = IsNumberType(t) && IsNumberType(c);
  // Dropping the other operand is allowed only when running it would do
  // nothing but produce its value.
  bool droppable = !script_parser::HasSideEffects(other);
  QEN_ScriptValue* replacement = nullptr;
  switch (node->GetKind()) {
    case SCRIPT_OP_ADD:
      if (numbers && EqualsIn(*constant, work, 0)) return Recode(node, keep);
      return node;
    case SCRIPT_OP_SUB:
      if (numbers && other_is_left && EqualsIn(*constant, work, 0)) return Recode(node, SCRIPT_OP_NOP1);
      return node;
    case SCRIPT_OP_MUL:
      if (!numbers) return node;
      if (EqualsIn(*constant, work, 0)) {
        if (!droppable) return node;
        replacement = program.NewValue();
        if (replacement) script_parser::SetEmptyValueOf(*replacement, IsIntegerType(work) ? TYPE_INT : work);
        break;
      }
      if (EqualsIn(*constant, work, 1)) return Recode(node, keep);
      return node;
    case SCRIPT_OP_AND:
    case SCRIPT_OP_OR: {
      // Bit operations run in the left operand's type; only the integer and
      // bool families give the plain identities.
      int32_t family = other_is_left ? t : c;
      if (family < TYPE_BOOL || family > TYPE_LONG || (!other_is_left && t != c)) return node;
      int64_t n = constant->GetLong();
      bool is_and = node->GetKind() == SCRIPT_OP_AND;
      if (n != 0 && n != -1) return node;
      bool absorbing = is_and ? n == 0 : n == -1;
      if (!absorbing) return Recode(node, keep);
      if (!droppable) return node;
      replacement = program.NewValue();
      if (replacement) {
        QEN_ScriptValue source;
        source.SetInt(static_cast<int32_t>(n));
        ConvertValueTo(*replacement, source, family);
      }
      break;
    }
    default: return node;
  }
  if (!replacement) {
    ReportCompileError(15);
    return node;
  }
  QEN_ScriptExpressionNOP* leaf = MakeLeaf(replacement);
  if (!leaf) {
    ReportCompileError(15);
    return node;
  }
  delete node;
  return leaf;
}
