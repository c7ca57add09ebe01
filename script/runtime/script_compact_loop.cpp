// The compact loop form: translation of a loop sentence into steps, and the
// step loop that runs them. See script_compact_loop.h for what is covered.
#include "script/runtime/script_compact_loop.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "script/runtime/native_fast.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_access_counters.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_compact_list.h"
#include "script/runtime/script_compact_list_translate.h"
#include "script/runtime/script_compact_text.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_number_compare.h"
#include "script/runtime/script_plain_slot.h"

namespace script_compact {

// The truth of a number by its type (NaN is true).
bool TruthOf(const Number& x) {
  switch (x.tag) {
    case TYPE_LONG: return x.l != 0;
    case TYPE_FLOAT: return !(x.f == 0.0f);
    case TYPE_DOUBLE: return !(x.d == 0.0);
    default: return x.i != 0;
  }
}

// A number read with the getter of a wider (or the same) type.
Number Widen(const Number& x, uint8_t t) {
  if (x.tag == t) return x;
  Number r;
  r.tag = t;
  r.l = 0;
  switch (t) {
    case TYPE_INT: r.i = x.i; break;  // a bool, read as an int
    case TYPE_LONG: r.l = x.i; break;
    case TYPE_FLOAT: r.f = x.tag == TYPE_LONG ? static_cast<float>(x.l) : static_cast<float>(x.i); break;
    default:
      r.d = x.tag == TYPE_FLOAT  ? static_cast<double>(x.f)
            : x.tag == TYPE_LONG ? static_cast<double>(x.l)
                                 : static_cast<double>(x.i);
      break;
  }
  return r;
}

// Whether the number read as a float is 0: the divisor test of mixed and
// floating divisions (a double too small for a float counts as 0).
bool ZeroAsFloat(const Number& x) {
  switch (x.tag) {
    case TYPE_INT: return x.i == 0;
    case TYPE_LONG: return x.l == 0;
    case TYPE_FLOAT: return x.f == 0.0f;
    default:
      if (!std::isfinite(x.d) || std::fabs(x.d) > FLT_MAX) return false;
      return static_cast<float>(x.d) == 0.0f;
  }
}

// One arithmetic operator on two values of one type. Integers wrap (done
// unsigned, where wrapping is defined); their divisors are known not to be 0.
template <typename T>
T ArithmeticOf(uint8_t kind, T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    using U = std::make_unsigned_t<T>;
    switch (kind) {
      case SCRIPT_OP_ADD: return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
      case SCRIPT_OP_SUB: return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
      case SCRIPT_OP_MUL: return static_cast<T>(static_cast<U>(a) * static_cast<U>(b));
      default: return ScriptDivideSigned(a, b, kind == SCRIPT_OP_MOD);
    }
  } else {
    switch (kind) {
      case SCRIPT_OP_ADD: return a + b;
      case SCRIPT_OP_SUB: return a - b;
      case SCRIPT_OP_MUL: return a * b;
      case SCRIPT_OP_DIV: return a / b;
      default: return std::fmod(a, b);
    }
  }
}

// An arithmetic operator on two numbers of type t (already widened).
Number Arithmetic(uint8_t kind, const Number& x, const Number& y, uint8_t t) {
  Number r;
  r.tag = t;
  r.l = 0;
  switch (t) {
    case TYPE_INT: r.i = ArithmeticOf(kind, x.i, y.i); break;
    case TYPE_LONG: r.l = ArithmeticOf(kind, x.l, y.l); break;
    case TYPE_FLOAT: r.f = ArithmeticOf(kind, x.f, y.f); break;
    default: r.d = ArithmeticOf(kind, x.d, y.d); break;
  }
  return r;
}

// A binary operator on two numbers of the fast types: the operation type is
// the larger type code. False for a division by zero (the caller warns and
// takes int 0).
bool Binary(uint8_t kind, const Number& x, const Number& y, Number& r) {
  if (x.tag == y.tag && !IsDivision(kind) && !IsComparisonKind(kind) && (x.tag == TYPE_INT || x.tag == TYPE_DOUBLE)) {
    // The common same-type cases first.
    r = Arithmetic(kind, x, y, x.tag);
    return true;
  }
  uint8_t t = x.tag > y.tag ? x.tag : y.tag;
  if (IsDivision(kind)) {
    bool same_integer = x.tag == y.tag && (t == TYPE_INT || t == TYPE_LONG);
    if (same_integer ? (t == TYPE_INT ? y.i == 0 : y.l == 0) : ZeroAsFloat(y)) return false;
  }
  Number a = Widen(x, t), b = Widen(y, t);
  if (!IsComparisonKind(kind)) {
    r = Arithmetic(kind, a, b, t);
    return true;
  }
  switch (t) {
    case TYPE_INT: r = MakeBool(ScriptCompareNumbers(kind, a.i, b.i)); break;
    case TYPE_LONG: r = MakeBool(ScriptCompareNumbers(kind, a.l, b.l)); break;
    case TYPE_FLOAT:
      r = MakeBool(ScriptCompareNumbers(kind, static_cast<double>(a.f), static_cast<double>(b.f)));
      break;
    default: r = MakeBool(ScriptCompareNumbers(kind, a.d, b.d)); break;
  }
  return true;
}

uint8_t OperatorOf(int32_t compound_kind) {
  switch (compound_kind) {
    case SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL: return SCRIPT_OP_ADD;
    case SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL: return SCRIPT_OP_SUB;
    case SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL: return SCRIPT_OP_MUL;
    case SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL: return SCRIPT_OP_DIV;
    default: return SCRIPT_OP_MOD;
  }
}

// A comparison's outcome; the same-type int and double cases first.
bool CompareOf(uint8_t kind, const Number& x, const Number& y) {
  if (x.tag == y.tag) {
    if (x.tag == TYPE_INT) return ScriptCompareNumbers(kind, x.i, y.i);
    if (x.tag == TYPE_DOUBLE) return ScriptCompareNumbers(kind, x.d, y.d);
  }
  Number r;
  Binary(kind, x, y, r);
  return r.i != 0;
}

}  // namespace script_compact

void DeleteCompactLoop(ScriptCompactLoop* loop) { delete loop; }

namespace script_compact {

ScriptCompactLoop* FunctionForm(QEN_ScriptObjectFunction* function);

// The function bodies being translated on this thread (a body's calls
// translate their callees first), and which of the forms made meanwhile
// rest on a callee giving numbers: a callee whose translation fails takes
// down the forms that assumed it would succeed, and theirs in turn.
struct Translations {
  std::vector<QEN_ScriptObjectFunction*> under_way;
  std::vector<std::pair<QEN_ScriptObjectFunction*, QEN_ScriptObjectFunction*>> rests_on;  // (caller, callee)
};
thread_local Translations t_translations;

// Whether the caller being translated may take the callee's returns for
// numbers: the callee's body is in the form, or is being translated further
// down (the caller's form then goes if the callee's fails).
bool RestsOn(QEN_ScriptObjectFunction* caller, QEN_ScriptObjectFunction* callee) {
  Translations& now = t_translations;
  bool under_way = false;
  for (QEN_ScriptObjectFunction* f : now.under_way) under_way = under_way || f == callee;
  if (!under_way && !FunctionForm(callee)) return false;
  now.rests_on.emplace_back(caller, callee);
  return true;
}

// Translates a function body; a failure drops the forms made during the
// outermost translation that rested on it, directly or through another.
ScriptCompactLoop* TranslateFunction(QEN_ScriptObjectFunction* function);

// The function a linked call reaches now, as the tree walker finds it (the
// override now registered under its entry); null when the call is not
// linked or its function was removed.
[[gnu::always_inline]] inline QEN_ScriptObjectFunction* Reached(const QEN_ScriptSentenceCall* call) {
  auto* function = static_cast<QEN_ScriptObjectFunction*>(call->target);
  if (!function || function->removed) return nullptr;
  if (!(call->flags & SCRIPT_CALL_DIRECT) && function->table_entry && function->table_entry->value)
    function = static_cast<QEN_ScriptObjectFunction*>(function->table_entry->value);
  return function;
}

// Whether the callees a function's form takes numbers from are still the
// ones it was translated with, each still in the form.
bool Holds(const ScriptCompactLoop& form);

// The translation of one loop sentence; any node outside the form makes it
// fail, and the tree walker keeps the loop.
class Translator {
 public:
  explicit Translator(ScriptCompactLoop& out, QEN_ScriptObjectFunction* function = nullptr)
      : out_(out), function_(function) {}

  bool Loop(QEN_ScriptSentence* sentence) {
    Site outside;
    outside.own = 0;
    if (!LoopBody(sentence, outside)) return false;
    Emit(Step{});  // kEnd
    TextTranslation::KeepStored(out_);
    return Fits() && ListSlotsKept(out_);
  }

  // A function body: its locals become registers. A local must be assigned
  // on every path before it is read (it holds no number before), and a
  // function returning a value must end with a return.
  bool Function() {
    QEN_ScriptObjectFunction* f = function_;
    uint32_t parameters = f->GetArgumentCount();
    uint32_t n = f->ordered_locals.GetCount();
    if (f->max_args == SCRIPT_ANY_ARGUMENTS || f->by_reference_count > 0 || f->sentences.IsEmpty() ||
        parameters > n || parameters > kMaxArguments || n >= kMaxRegisters)
      return false;
    if (f->return_type.type_code != TYPE_VOID) {
      auto* last = static_cast<QEN_ScriptSentence*>(f->sentences.Get(static_cast<int32_t>(f->sentences.GetCount() - 1)));
      if (!last || last->kind != SCRIPT_SENTENCE_RETURN) return false;
    }
    out_.function = 1;
    out_.local_names = &f->locals;
    out_.locals = n;
    out_.parameters = parameters;
    out_.registers = n;
    next_register_ = n;
    assigned_.assign(n, 0);
    for (uint32_t i = 0; i < parameters; ++i) assigned_[i] = 1;
    if (!Block(&f->sentences, Site{}, nullptr, nullptr)) return false;
    Emit(Step{});  // kEnd
    // Nothing but this body changes its properties while it runs: a call
    // could, so a body has properties or calls, not both.
    if (calls_ && !out_.slot_addresses.empty()) return false;
    out_.nestable = !out_.loops && out_.slot_addresses.empty();
    out_.private_access = (f->flags & SCRIPT_FUNCTION_ACCESS_MASK) == SCRIPT_SAFETYPE_PRIVATE;
    if (!out_.loops) GuardInts();
    return Fits();
  }

 private:
  struct LoopLabels {
    std::vector<int32_t> breaks;
    std::vector<int32_t> continues;
    std::vector<uint8_t> entry;  // locals assigned before the body
  };

  int32_t Here() const { return static_cast<int32_t>(out_.steps.size()); }
  // How a copy of the operand is marked: a slot's mark, or the mark of a
  // list item when the operand is the register the step just emitted read
  // one into (the expression was the read itself).
  uint8_t MarkOf(uint16_t operand) const {
    if ((operand & kModeMask) == kSlot) return kMarkOfSlot;
    if (out_.steps.empty() || (operand & kModeMask) != kRegister) return 0;
    const Step& last = out_.steps.back();
    return last.kind == kListRead && last.dst == operand ? kMarkRead : 0;
  }
  // The variables read or written since the last step emitted go on the
  // next one: it runs exactly when the tree walker would touch them.
  int32_t Emit(const Step& step) {
    out_.steps.push_back(step);
    out_.steps.back().tally = TakeTally();
    return Here() - 1;
  }
  uint32_t TakeTally() {
    uint32_t tally = pending_;
    pending_ = 0;
    return tally;
  }
  void Mention(uint16_t address) { pending_ += (address & SCRIPT_LOCAL_INDEX_BIT) ? kTallyLocal : kTallyProperty; }
  void MentionSlot(int32_t slot) { Mention(out_.slot_addresses[static_cast<size_t>(slot)]); }
  int32_t AddSite(const Site& site) {
    out_.sites.push_back(site);
    return static_cast<int32_t>(out_.sites.size() - 1);
  }
  void Patch(const std::vector<int32_t>& jumps, int32_t to) {
    for (int32_t at : jumps) out_.steps[static_cast<size_t>(at)].target = to;
  }
  uint16_t Register() {
    uint32_t n = next_register_++;
    if (next_register_ > out_.registers) out_.registers = next_register_;
    return static_cast<uint16_t>(n & kIndexMask);
  }

  bool Fits() {
    if (out_.registers > kMaxRegisters || out_.slot_addresses.size() > kMaxSlots ||
        out_.constants.size() > kMaxConstants || out_.literals.size() > kIndexMask)
      return false;
    // Only a translation holding a loop runs typed steps.
    if (out_.loops)
      out_.places = out_.registers + static_cast<uint32_t>(out_.constants.size() + 2 * out_.slot_addresses.size());
    return true;
  }

  // The declaration a plain variable step names (no call, index, global,
  // external, constant or accessor), or null: the static half of the
  // plain-slot test; the slot itself is found per run.
  static const QEN_ScriptObjectProperty* PlainRecord(const QEN_ScriptAddress* record) {
    const QEN_ScriptObjectProperty* declaration = record ? record->property : nullptr;
    if (!declaration || record->call || !record->indexes.IsEmpty()) return nullptr;
    if ((declaration->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) ||
        declaration->GetRefKind() != SCRIPT_REF_NONE || declaration->IsConstant() || declaration->GetAccessors())
      return nullptr;
    return declaration;
  }
  static const QEN_ScriptObjectProperty* PlainVariable(QEN_ScriptValue* value) {
    if (!value) return nullptr;
    uint8_t ref = value->GetRefKind();
    if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return nullptr;
    const QEN_Array& records = value->GetAddresses();
    if (records.GetCount() != 1) return nullptr;
    return PlainRecord(static_cast<QEN_ScriptAddress*>(records.Get(0)));
  }

  int32_t SlotAt(uint16_t address, uint8_t pointer) {
    for (size_t i = 0; i < out_.slot_addresses.size(); ++i) {
      if (out_.slot_addresses[i] == address) {
        if (pointer) out_.slot_pointer[i] = 1;
        return static_cast<int32_t>(i);
      }
    }
    out_.slot_addresses.push_back(address);
    out_.slot_pointer.push_back(pointer);
    out_.slot_text.push_back(0);
    return static_cast<int32_t>(out_.slot_addresses.size() - 1);
  }

  // The slot of a plain one-step variable reference, or -1. A function's
  // locals are registers, not slots.
  int32_t SlotOf(QEN_ScriptValue* value) {
    const QEN_ScriptObjectProperty* declaration = PlainVariable(value);
    if (!declaration) return -1;
    uint16_t address = declaration->GetPropertyIndex();
    if (function_ && (address & SCRIPT_LOCAL_INDEX_BIT)) return -1;
    return SlotAt(address, 0);
  }

  // A function's local named by a plain reference: its register, -1 for a
  // property, -2 outside the form.
  int32_t LocalOf(QEN_ScriptValue* value) {
    if (!function_) return -1;
    const QEN_ScriptObjectProperty* declaration = PlainVariable(value);
    if (!declaration) return -2;
    uint16_t address = declaration->GetPropertyIndex();
    if (!(address & SCRIPT_LOCAL_INDEX_BIT)) return -1;
    uint32_t index = address & ~SCRIPT_LOCAL_INDEX_BIT & 0xFFFF;
    return index < out_.locals ? static_cast<int32_t>(index) : -2;
  }

  // Code that may not run (a branch, a loop body) assigns locals for its own
  // reads only: the set seen after it is the one before it.
  std::vector<uint8_t> SaveAssigned() const { return assigned_; }
  void RestoreAssigned(const std::vector<uint8_t>& saved) {
    if (function_) assigned_ = saved;
  }

  // A call of a script function (not a native, a pseudo call or a cached
  // result) with number arguments; on a pointer slot when pointer >= 0.
  bool Call(QEN_ScriptSentenceCall* call, bool want, int32_t pointer, const QEN_ScriptSentence* whole,
            uint16_t* operand) {
    if (!call || call->kind != SCRIPT_SENTENCE_CALL || !(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION) ||
        call->call_mode != 0)
      return false;
    uint32_t n = call->GetArgumentCount();
    if (n > kMaxArguments) return false;
    // A register holds a number only: a wanted result must be one.
    QEN_ScriptObjectFunction* linked = Reached(call);
    if (want && !GivesNumber(linked, n)) return false;
    // A loop's call of a callee no longer in the form hands its sentence
    // to the tree walker; a function's would take the result for a number.
    if (want && function_ && linked != function_) out_.rests.emplace_back(call, linked);
    uint32_t mark = next_register_;
    std::vector<uint16_t> operands;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t a;
      bool truth;
      if (!Expression(call->arguments->GetExpression(i), &a, &truth) || truth) return false;
      operands.push_back(a);
    }
    next_register_ = mark;
    Step step;
    step.kind = kCall;
    step.subject = call;
    step.whole = whole;
    step.first = static_cast<uint32_t>(out_.call_args.size());
    step.count = n;
    out_.call_args.insert(out_.call_args.end(), operands.begin(), operands.end());
    step.op = want ? 1 : 0;
    if (want) step.dst = Register();
    if (pointer >= 0) {
      step.local = 1;
      step.b = static_cast<uint16_t>(pointer);
    }
    step.site = current_site_;
    Emit(step);
    calls_ = true;
    if (operand) *operand = step.dst;
    return true;
  }

  // A callee whose returns are all numbers: this body, or one whose own
  // body is in the form (or still being translated, on the condition that it
  // ends in the form), called with every argument given (a default may be
  // anything). A declared or first-return type proves nothing: the tree
  // walker gives back whatever a later return gives. Never one declared
  // narrower than int, whose value read as a number of the form would be
  // wrong.
  bool GivesNumber(QEN_ScriptObjectFunction* callee, uint32_t arguments) const {
    if (!callee || callee->removed || arguments != callee->GetArgumentCount()) return false;
    const int32_t type = callee->return_type.type_code;
    if (type >= TYPE_BOOL && type < TYPE_INT) return false;
    if (callee == function_) return true;
    return RestsOn(function_, callee);
  }

  // A sentence that is a call: of the running object's function, or (in a
  // loop) o.f(...) on an object in a plain pointer variable.
  bool CallSentence(QEN_ScriptSentence* sentence, QEN_ScriptSentenceCall* call, int32_t pointer, const Site& site) {
    return CallAfterCheck(sentence, call, pointer, BeginCheck(kCheck, sentence, AddSite(site)));
  }
  bool CallAfterCheck(QEN_ScriptSentence* sentence, QEN_ScriptSentenceCall* call, int32_t pointer, int32_t check) {
    if (!Call(call, false, pointer, sentence, nullptr)) return false;
    FinishCheck(check);
    out_.steps[static_cast<size_t>(check)].target = Here();
    return true;
  }

  // o.f(...); as a sentence: a pointer variable and a call, nothing after.
  bool PointerCall(QEN_ScriptSentence* sentence, QEN_ScriptSentenceAssignation* assign, const Site& site) {
    if (function_ || assign->expression || assign->target->GetRefKind() != SCRIPT_REF_PROPERTY) return false;
    const QEN_Array& records = assign->target->GetAddresses();
    if (records.GetCount() != 2) return false;
    const QEN_ScriptObjectProperty* holder = PlainRecord(static_cast<QEN_ScriptAddress*>(records.Get(0)));
    auto* step = static_cast<QEN_ScriptAddress*>(records.Get(1));
    if (!holder || !step || !step->call || !step->indexes.IsEmpty()) return false;
    int32_t check = BeginCheck(kCheck, sentence, AddSite(site));
    int32_t slot = SlotAt(holder->GetPropertyIndex(), 1);
    MentionSlot(slot);
    return CallAfterCheck(sentence, step->call, slot, check);
  }

  void NoteRead(int32_t slot) {
    if (function_) return;  // a function's slots are checked once per call
    for (uint16_t seen : reads_) {
      if (seen == slot) return;
    }
    reads_.push_back(static_cast<uint16_t>(slot));
  }

  // Starts a sentence or condition: a check step whose slot list is filled
  // in by FinishCheck.
  int32_t BeginCheck(uint8_t kind, const void* subject, int32_t site) {
    reads_.clear();
    Step step;
    step.kind = kind;
    step.subject = subject;
    step.site = site;
    current_site_ = site;
    check_ = Here();
    return Emit(step);
  }
  void FinishCheck(int32_t at) {
    Step& step = out_.steps[static_cast<size_t>(at)];
    step.first = static_cast<uint32_t>(out_.checks.size());
    step.count = static_cast<uint32_t>(reads_.size());
    out_.checks.insert(out_.checks.end(), reads_.begin(), reads_.end());
  }

  // An expression: its operand, and whether it gives a truth (comparisons
  // and logic) rather than a number.
  bool Expression(QEN_ScriptExpression* node, uint16_t* operand, bool* truth) {
    if (!node) return false;
    uint8_t kind = node->GetKind();
    if (kind == SCRIPT_OP_NOP) {
      QEN_ScriptValue* value = node->Value();
      if (!value) return false;
      *truth = false;
      if (value->GetRefKind() == SCRIPT_REF_NONE) {
        if (!value->GetAddresses().IsEmpty() || !IsFastType(value->GetType())) return false;
        Number x = MakeInt(0);
        x.tag = value->GetType();
        switch (x.tag) {
          case TYPE_INT: x.i = value->GetInt(); break;
          case TYPE_LONG: x.l = value->GetLong(); break;
          case TYPE_FLOAT: x.f = value->GetFloat(); break;
          default: x.d = value->GetDouble(); break;
        }
        out_.constants.push_back(x);
        *operand = static_cast<uint16_t>(kConstant | ((out_.constants.size() - 1) & kIndexMask));
        return true;
      }
      if (value->GetRefKind() == SCRIPT_REF_FUNCTION) {
        // In a loop, a native's number result; never on the side of && or
        // || that may not run, so a sentence's natives all run in order.
        if (!function_) return logical_ == 0 && NativeCall(NativeOf(node), nullptr, operand, kNativeNumber);
        // A call's result, inside a function body only: a loop could not
        // hand the rest of its sentence to the tree walker.
        if (!value->GetAddresses().IsEmpty()) return false;
        return Call(SentenceAs<QEN_ScriptSentenceCall>(value->GetReferencedSentence()), true, -1, nullptr, operand);
      }
      QEN_ScriptExpression* index = nullptr;
      if (const QEN_ScriptObjectProperty* list = ListReadShape(value, &index))
        return ListTranslation::Read(*this, list, index, operand);
      int32_t local = LocalOf(value);
      if (local == -2 || (local >= 0 && !assigned_[static_cast<size_t>(local)])) return false;
      if (local >= 0) {
        pending_ += kTallyLocal;
        *operand = static_cast<uint16_t>(kRegister | local);
        return true;
      }
      int32_t slot = SlotOf(value);
      if (slot < 0) return false;
      NoteRead(slot);
      MentionSlot(slot);
      *operand = static_cast<uint16_t>(kSlot | slot);
      return true;
    }
    if (kind == SCRIPT_OP_NOP1 || kind == SCRIPT_OP_NOP2)
      return Expression(kind == SCRIPT_OP_NOP1 ? node->Left() : node->Right(), operand, truth);
    if (kind == SCRIPT_OP_LOGNOT) {
      uint16_t a;
      bool ignored;
      if (!Expression(node->Left(), &a, &ignored)) return false;
      Step step;
      step.kind = kNot;
      step.a = a;
      step.dst = Register();
      Emit(step);
      *operand = step.dst;
      *truth = true;
      return true;
    }
    if (kind == SCRIPT_OP_LOGAND || kind == SCRIPT_OP_LOGOR) return Logical(node, operand, truth);
    if (!IsArithmeticKind(kind) && !IsComparisonKind(kind)) return false;
    uint32_t mark = next_register_;
    uint16_t a, b;
    bool ta, tb;
    if (!Expression(node->Left(), &a, &ta) || !Expression(node->Right(), &b, &tb)) return false;
    if (ta || tb) return false;  // a truth used as a number
    next_register_ = mark;
    Step step;
    step.kind = kBinary;
    step.op = kind;
    step.a = a;
    step.b = b;
    step.dst = Register();
    step.site = current_site_;
    Emit(step);
    *operand = step.dst;
    *truth = IsComparisonKind(kind);
    return true;
  }

  // a && b, a || b: the right side runs only when the left does not decide.
  // One side must be a truth: two numbers would read the right one with the
  // left one's getter, which this form does not do.
  bool Logical(QEN_ScriptExpression* node, uint16_t* operand, bool* truth) {
    bool logor = node->GetKind() == SCRIPT_OP_LOGOR;
    uint16_t dst = Register();
    uint16_t a, b;
    bool ta, tb;
    if (!Expression(node->Left(), &a, &ta)) return false;
    Step decide;
    decide.kind = logor ? kJumpIfTrue : kJumpIfFalse;
    decide.a = a;
    int32_t short_jump = Emit(decide);
    ++logical_;
    bool right = Expression(node->Right(), &b, &tb);
    --logical_;
    if (!right) return false;
    if (!ta && !tb) return false;
    Step take;
    take.kind = kTruth;
    take.a = b;
    take.dst = dst;
    Emit(take);
    Step over;
    over.kind = kJump;
    int32_t over_jump = Emit(over);
    out_.steps[static_cast<size_t>(short_jump)].target = Here();
    Step fixed;
    fixed.kind = kSetBool;
    fixed.op = logor ? 1 : 0;
    fixed.dst = dst;
    Emit(fixed);
    out_.steps[static_cast<size_t>(over_jump)].target = Here();
    *operand = dst;
    *truth = true;
    return true;
  }

  // A condition: false jumps are added to *falses; *last is the jump the
  // whole outcome rests on (a test at a loop's bottom turns it round);
  // *holds, when given, takes the jumps made when the condition holds
  // early (an `||` side), which otherwise land on the step after it.
  bool Condition(ScriptCondition* condition, int32_t site, std::vector<int32_t>* falses, int32_t* last = nullptr,
                 std::vector<int32_t>* holds = nullptr) {
    if (!condition || !condition->expression) return false;
    uint32_t mark = next_register_;
    int32_t check = BeginCheck(kConditionCheck, condition, site);
    QEN_ScriptExpression* root = condition->expression;
    if (QEN_ScriptSentenceCall* native = NativeOf(root)) {
      // The outcome itself, negation included, comes from the native's step.
      uint16_t outcome;
      if (!NativeCall(native, condition, &outcome)) return false;
      Step jump;
      jump.kind = kJumpIfFalse;
      jump.a = outcome;
      int32_t at = Emit(jump);
      FinishCheck(check);
      next_register_ = mark;
      falses->push_back(at);
      falses->push_back(check);
      out_.steps[static_cast<size_t>(check)].next = Here();
      if (last) *last = at;
      return true;
    }
    // a && b && ...: each side jumps out when false, no truth is made; a
    // side a || b || ... jumps on when one of its parts holds.
    std::vector<QEN_ScriptExpression*> sides;
    if (!condition->negate) {
      Flatten(root, SCRIPT_OP_LOGAND, &sides);
      if (!AllTruths(sides)) sides.assign(1, root);
    } else {
      sides.push_back(root);
    }
    std::vector<int32_t> jumps;
    std::vector<int32_t> passes;
    for (size_t s = 0; s < sides.size(); ++s) {
      QEN_ScriptExpression* side = sides[s];
      std::vector<QEN_ScriptExpression*> parts;
      if (!condition->negate) Flatten(side, SCRIPT_OP_LOGOR, &parts);
      if (parts.size() < 2 || !AllTruths(parts)) parts.assign(1, side);
      for (size_t p = 0; p + 1 < parts.size(); ++p) {
        int32_t at;
        if (!SideJump(parts[p], true, &at)) return false;
        passes.push_back(at);
      }
      Step jump;
      if (!SideStep(parts.back(), condition->negate, &jump)) return false;
      if (sides.size() == 1 && parts.size() == 1 && jump.kind == kCompareJump && Here() == check + 1) {
        FinishCheck(check);
        next_register_ = mark;
        const Step& lead = out_.steps[static_cast<size_t>(check)];
        jump.first = lead.first;
        jump.count = lead.count;
        jump.tally = TakeTally();
        jump.subject = condition;
        jump.site = site;
        jump.checked = 1;
        jump.negate = condition->negate;
        out_.steps[static_cast<size_t>(check)] = jump;
        falses->push_back(check);
        if (last) *last = check;
        return true;
      }
      jumps.push_back(Emit(jump));
      // Passes of a side before the last go on to the next side.
      if (s + 1 < sides.size()) {
        Patch(passes, Here());
        passes.clear();
      }
    }
    FinishCheck(check);
    next_register_ = mark;
    falses->insert(falses->end(), jumps.begin(), jumps.end());
    falses->push_back(check);
    out_.steps[static_cast<size_t>(check)].next = Here();
    if (holds)
      holds->insert(holds->end(), passes.begin(), passes.end());
    else
      Patch(passes, Here());
    if (last) *last = jumps.back();
    return true;
  }

  // The jump of one side of a condition, taken when its outcome is `when`:
  // a comparison decides it itself (no truth register).
  bool SideStep(QEN_ScriptExpression* side, bool when, Step* jump) {
    if (IsComparisonKind(side->GetKind())) {
      bool ta, tb;
      if (!Expression(side->Left(), &jump->a, &ta) || !Expression(side->Right(), &jump->b, &tb) || ta || tb)
        return false;
      jump->kind = kCompareJump;
      jump->op = side->GetKind();
      jump->dst = when ? 1 : 0;
      return true;
    }
    bool truth;
    if (!Expression(side, &jump->a, &truth)) return false;
    jump->kind = when ? kJumpIfTrue : kJumpIfFalse;
    return true;
  }
  bool SideJump(QEN_ScriptExpression* side, bool when, int32_t* at) {
    Step jump;
    if (!SideStep(side, when, &jump)) return false;
    *at = Emit(jump);
    return true;
  }

  // Each side a truth: && and || of two plain numbers have rules of their own.
  static bool AllTruths(const std::vector<QEN_ScriptExpression*>& sides) {
    for (QEN_ScriptExpression* side : sides) {
      uint8_t kind = side ? side->GetKind() : static_cast<uint8_t>(SCRIPT_OP_NOP);
      if (!IsComparisonKind(kind) && kind != SCRIPT_OP_LOGNOT && kind != SCRIPT_OP_LOGOR && kind != SCRIPT_OP_LOGAND)
        return false;
    }
    return true;
  }

  // The operands of a chain of one logical operator, in order.
  static void Flatten(QEN_ScriptExpression* node, uint8_t kind, std::vector<QEN_ScriptExpression*>* sides) {
    while (node && (node->GetKind() == SCRIPT_OP_NOP1 || node->GetKind() == SCRIPT_OP_NOP2))
      node = node->GetKind() == SCRIPT_OP_NOP1 ? node->Left() : node->Right();
    if (node && node->GetKind() == kind) {
      Flatten(node->Left(), kind, sides);
      Flatten(node->Right(), kind, sides);
      return;
    }
    sides->push_back(node);
  }

  Site BlockSite(QEN_Array* block, uint32_t index, const Site& frame) const {
    Site site = frame;
    site.block = block;
    site.program_counter = static_cast<int32_t>(index + 1);
    site.own = 1;
    return site;
  }

  bool Block(QEN_Array* block, const Site& frame, LoopLabels* loop, std::vector<int32_t>* starts) {
    for (uint32_t i = 0; i < block->GetCount(); ++i) {
      if (starts) starts->push_back(Here());
      // A loop body's last sentence (a for's step) is also reached by
      // continue, past the body's assignments.
      if (starts && loop && i + 1 == block->GetCount()) RestoreAssigned(loop->entry);
      auto* sentence = static_cast<QEN_ScriptSentence*>(block->Get(static_cast<int32_t>(i)));
      if (!sentence || !SentenceOrHand(sentence, BlockSite(block, i, frame), loop)) return false;
    }
    return true;
  }

  // Int steps with a run-time tag check for a body run by the general
  // steps only: see kBinaryIntConstant.
  void GuardInts() {
    auto is_register = [](uint16_t operand) { return (operand & kModeMask) == kRegister; };
    auto int_constant = [this](uint16_t operand) {
      return (operand & kModeMask) == kConstant && out_.constants[operand & kIndexMask].tag == TYPE_INT;
    };
    for (Step& step : out_.steps) {
      if (step.kind == kBinary && (step.op == SCRIPT_OP_ADD || step.op == SCRIPT_OP_SUB || step.op == SCRIPT_OP_MUL) &&
          is_register(step.a)) {
        if (int_constant(step.b)) {
          step.kind = kBinaryIntConstant;
          // Subtracting c wraps as adding 0 - c does.
          auto c = static_cast<uint32_t>(out_.constants[step.b & kIndexMask].i);
          step.next = static_cast<int32_t>(step.op == SCRIPT_OP_SUB ? 0u - c : c);
        } else if (is_register(step.b))
          step.kind = kBinaryIntRegisters;
      } else if (step.kind == kCompareJump && (!step.checked || step.count == 0) && is_register(step.a) &&
                 int_constant(step.b)) {
        // A condition checking no slots holds its check always.
        step.kind = kCompareJumpIntConstant;
        IntRange(step, out_.constants[step.b & kIndexMask].i);
      }
    }
    GuardDoubles();
    // The step after a position stays where it is: a jump may go to it.
    for (size_t i = 0; i + 1 < out_.steps.size(); ++i) {
      Step& position = out_.steps[i];
      const Step& next = out_.steps[i + 1];
      if (position.kind != kPosition) continue;
      uint8_t kind;
      if (next.kind == kBinaryIntConstant)
        kind = kPositionBinaryIntConstant;
      else if (next.kind == kBinaryIntRegisters)
        kind = kPositionBinaryIntRegisters;
      else if (next.kind == kCompareJumpIntConstant)
        kind = kPositionCompareJumpIntConstant;
      else if (next.kind == kReturnValue)
        kind = kReturnValue;  // the call's end sets the caller's position back at once
      else
        continue;
      const void* subject = position.subject;
      position = next;
      position.kind = kind;
      if (kind != kReturnValue) position.subject = subject;
    }
    // A guarded int step whose result a call or a return takes next goes
    // straight on to it (past the int step itself, for a position's copy).
    for (size_t i = 0; i < out_.steps.size(); ++i) {
      Step& step = out_.steps[i];
      size_t after = i + 1;
      if (step.kind == kPositionBinaryIntConstant || step.kind == kPositionBinaryIntRegisters)
        ++after;
      else if (step.kind != kBinaryIntConstant && step.kind != kBinaryIntRegisters)
        continue;
      if (after >= out_.steps.size()) continue;
      const Step& next = out_.steps[after];
      if (next.kind == kCall)
        step.then = kThenCall;
      else if (next.kind == kReturnValue && next.op && next.a == (kRegister | step.dst))
        step.then = kThenReturn;
    }
    for (Step& step : out_.steps) {
      if (step.kind == kReturnValue && step.op && is_register(step.a)) step.kind = kReturnRegister;
      if (step.kind != kCall) continue;
      const uint16_t* operands = out_.call_args.data() + step.first;
      step.then = std::all_of(operands, operands + step.count, is_register) ? 1 : 0;
    }
    // A call whose result an int step of registers returning at once takes
    // next: that step runs as the call comes back (see Unnest).
    for (size_t i = 0; i + 1 < out_.steps.size(); ++i) {
      Step& step = out_.steps[i];
      const Step& next = out_.steps[i + 1];
      if (step.kind == kCall && next.kind == kBinaryIntRegisters && next.then == kThenReturn) step.negate = 1;
    }
    // A comparison not jumping to a return of a register returns at once.
    for (size_t i = 0; i < out_.steps.size(); ++i) {
      Step& step = out_.steps[i];
      size_t fall = step.kind == kPositionCompareJumpIntConstant ? i + 2 : i + 1;
      if ((step.kind == kCompareJumpIntConstant || step.kind == kPositionCompareJumpIntConstant) &&
          fall < out_.steps.size() && out_.steps[fall].kind == kReturnRegister)
        step.then = kThenReturn;
    }
  }

  // Double steps with a run-time tag check, for the steps GuardInts left
  // general: see kBinaryDoubles.
  void GuardDoubles() {
    auto constant_tag = [this](uint16_t operand) -> int {
      return (operand & kModeMask) == kConstant ? out_.constants[operand & kIndexMask].tag : -1;
    };
    // A variable, or a double constant: what makes doubles likely here.
    auto likely = [&](uint16_t operand) {
      return (operand & kModeMask) == kSlot || constant_tag(operand) == TYPE_DOUBLE;
    };
    auto takes = [&](uint16_t operand) {
      int tag = constant_tag(operand);
      return tag < 0 || IsFastType(static_cast<uint8_t>(tag));
    };
    auto fits = [&](const Step& step) {
      return (likely(step.a) || likely(step.b)) && takes(step.a) && takes(step.b) &&
             !(constant_tag(step.a) >= 0 && constant_tag(step.b) >= 0);
    };
    for (Step& step : out_.steps) {
      if (step.kind == kBinary && (step.op == SCRIPT_OP_ADD || step.op == SCRIPT_OP_SUB || step.op == SCRIPT_OP_MUL) &&
          fits(step)) {
        step.kind = kBinaryDoubles;
      } else if (step.kind == kCompareJump && fits(step) && OperandsChecked(step)) {
        step.kind = kCompareJumpDoubles;
        WidenedConstant(step);
      }
    }
  }
  // A variable compared with a number constant: the constant read as a
  // double, as the comparison with a double reads it, kept beside the
  // others; next is its index + 1 (0: none).
  void WidenedConstant(Step& step) {
    if ((step.a & kModeMask) != kSlot || (step.b & kModeMask) != kConstant || out_.constants.size() >= kMaxConstants)
      return;
    const Number& constant = out_.constants[step.b & kIndexMask];
    if (!IsFastType(constant.tag)) return;
    out_.constants.push_back(Widen(constant, TYPE_DOUBLE));
    step.next = static_cast<int32_t>(out_.constants.size());
  }
  // A checked comparison checks no variable but its operands: two doubles
  // there are fast ones.
  bool OperandsChecked(const Step& step) const {
    if (!step.checked) return true;
    for (uint32_t i = 0; i < step.count; ++i) {
      uint16_t slot = out_.checks[step.first + i];
      if (step.a != (kSlot | slot) && step.b != (kSlot | slot)) return false;
    }
    return true;
  }

  // An int compared with the constant c as a range test (see Step::next).
  static void IntRange(Step& step, int32_t c) {
    int32_t low = INT32_MIN, high = INT32_MAX;
    bool outside = false;  // the comparison holds outside the range
    switch (step.op) {
      case SCRIPT_OP_LESS: outside = true; [[fallthrough]];
      case SCRIPT_OP_GREATEQUAL: low = c; break;
      case SCRIPT_OP_GREAT: outside = true; [[fallthrough]];
      case SCRIPT_OP_LESSEQUAL: high = c; break;
      case SCRIPT_OP_NOTEQUAL: outside = true; [[fallthrough]];
      default: low = high = c; break;
    }
    step.next = low;
    step.first = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    step.local = static_cast<uint8_t>((step.dst != 0) != outside);
  }

  void Position(QEN_ScriptSentence* sentence) {
    Step step;
    step.kind = kPosition;
    step.subject = sentence->debug_info;
    Emit(step);
  }

  bool Assignment(QEN_ScriptSentence* sentence, const Site& site) {
    auto* assign = SentenceAs<QEN_ScriptSentenceAssignation>(sentence);
    int32_t kind = sentence->kind;
    bool compound = kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL ||
                    kind == SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL || kind == SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL ||
                    kind == SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL;
    bool counting = kind == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS || kind == SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS;
    if (!assign || !assign->target || (!compound && !counting && kind != SCRIPT_SENTENCE_ASSIGNATION_NORMAL))
      return false;
    if (kind == SCRIPT_SENTENCE_ASSIGNATION_NORMAL && !assign->expression) return PointerCall(sentence, assign, site);
    if (kind == SCRIPT_SENTENCE_ASSIGNATION_NORMAL && !function_) {
      if (QEN_ScriptSentenceCall* native = NativeOf(assign->expression))
        return NativeStore(sentence, assign, native, site);
    }
    if (const QEN_ScriptList* literal = ListAppendLiteral(assign))
      return ListTranslation::Append(*this, sentence, assign, literal, site);
    if (const QEN_ScriptValue* constant = TextAppendConstant(assign))
      return TextTranslation::Append(*this, sentence, assign, constant, site);
    int32_t local = LocalOf(assign->target);
    if (local == -2 || (local >= 0 && (compound || counting) && !assigned_[static_cast<size_t>(local)])) return false;
    int32_t check = BeginCheck(kCheck, sentence, AddSite(site));
    int32_t slot = local >= 0 ? local : SlotOf(assign->target);
    if (slot < 0) return false;
    if (local < 0 && (compound || counting)) NoteRead(slot);
    if (local >= 0)
      pending_ += kTallyLocal;
    else
      MentionSlot(slot);
    Step step;
    step.local = local >= 0 ? 1 : 0;
    step.dst = static_cast<uint16_t>(slot);
    step.op = static_cast<uint8_t>(kind);
    step.site = current_site_;
    if (counting) {
      step.kind = kIncrement;
    } else {
      uint32_t mark = next_register_;
      bool truth;
      if (!Expression(assign->expression, &step.a, &truth)) return false;
      // A function's variables hold numbers only: reads are not checked.
      if ((compound || function_) && truth) return false;
      if (!compound && local < 0) step.mark = MarkOf(step.a);
      next_register_ = mark;
      if (local >= 0) assigned_[static_cast<size_t>(local)] = 1;
      step.kind = compound ? kCompound : kStore;
      if (compound) step.op = OperatorOf(kind);
    }
    if (Here() == check + 1) {
      // Nothing computed before the store: the step checks for itself.
      FinishCheck(check);
      const Step& lead = out_.steps[static_cast<size_t>(check)];
      step.first = lead.first;
      step.count = lead.count;
      step.tally = TakeTally();
      step.subject = sentence;
      step.checked = 1;
      out_.steps[static_cast<size_t>(check)] = step;
      TextTranslation::Operands(*this, step);
      return true;
    }
    Emit(step);
    FinishCheck(check);
    out_.steps[static_cast<size_t>(check)].target = Here();
    return true;
  }

  bool Sentence(QEN_ScriptSentence* sentence, const Site& site, LoopLabels* loop) {
    int32_t kind = sentence->kind;
    if (IsAssignationKind(kind)) return Assignment(sentence, site);
    switch (kind) {
      case SCRIPT_SENTENCE_NOP: Position(sentence); return true;
      case SCRIPT_SENTENCE_BLOCK: {
        auto* block = SentenceAs<QEN_ScriptSentenceBlock>(sentence);
        if (!block) return false;
        Position(sentence);
        return Block(&block->body, Site{}, loop, nullptr);
      }
      case SCRIPT_SENTENCE_IFELSE: return IfElse(sentence, site, loop);
      case SCRIPT_SENTENCE_FOR:
      case SCRIPT_SENTENCE_REPEAT:
      case SCRIPT_SENTENCE_DOWHILE: Position(sentence); return LoopBody(sentence, site);
      case SCRIPT_SENTENCE_BREAK:
      case SCRIPT_SENTENCE_CONTINUE: {
        if (!loop) return false;
        Position(sentence);
        Step jump;
        jump.kind = kJump;
        (kind == SCRIPT_SENTENCE_BREAK ? loop->breaks : loop->continues).push_back(Emit(jump));
        return true;
      }
      case SCRIPT_SENTENCE_CALL: {
        auto* call = SentenceAs<QEN_ScriptSentenceCall>(sentence);
        if (call && IsNative(call)) return NativeSentence(sentence, call, site);
        return call && CallSentence(sentence, call, -1, site);
      }
      case SCRIPT_SENTENCE_RETURN: {
        if (function_) return Return(sentence, site);
        Step step;
        step.kind = kReturn;
        step.subject = sentence;
        step.site = AddSite(site);
        Emit(step);
        return true;
      }
      default: return false;
    }
  }

  // A function's return: the value as it is (no conversion), int 0 for a
  // bare return of a function with a result; a function without one does
  // not evaluate the expression.
  bool Return(QEN_ScriptSentence* sentence, const Site& site) {
    auto* sentence_return = SentenceAs<QEN_ScriptSentenceReturn>(sentence);
    if (!sentence_return) return false;
    Position(sentence);
    current_site_ = AddSite(site);
    Step step;
    step.kind = kReturnValue;
    if (function_->return_type.type_code != TYPE_VOID && sentence_return->expression) {
      uint32_t mark = next_register_;
      bool truth;
      if (!Expression(sentence_return->expression, &step.a, &truth) || truth) return false;
      next_register_ = mark;
      step.op = 1;
    }
    Emit(step);
    return true;
  }

  bool IfElse(QEN_ScriptSentence* sentence, const Site& site, LoopLabels* loop) {
    auto* choice = SentenceAs<QEN_ScriptSentenceIfElse>(sentence);
    if (!choice) return false;
    Position(sentence);
    int32_t here = AddSite(site);
    std::vector<int32_t> ends;
    for (uint32_t i = 0; i < choice->branches.GetCount(); ++i) {
      auto* branch = static_cast<ScriptIfBranch*>(choice->branches.Get(static_cast<int32_t>(i)));
      if (!branch) continue;
      std::vector<int32_t> falses;
      if (!ConditionOrHand(branch->condition, here, &falses)) return false;
      std::vector<uint8_t> before = SaveAssigned();
      if (!Block(&branch->body, Site{}, loop, nullptr)) return false;
      RestoreAssigned(before);
      Step jump;
      jump.kind = kJump;
      ends.push_back(Emit(jump));
      PatchFalse(falses, Here());
    }
    std::vector<uint8_t> before = SaveAssigned();
    if (!Block(&choice->else_body, Site{}, loop, nullptr)) return false;
    RestoreAssigned(before);
    Patch(ends, Here());
    return true;
  }

  // Points a condition's false exits at a step (its slow check's false exit too).
  void PatchFalse(const std::vector<int32_t>& falses, int32_t to) {
    for (int32_t at : falses) out_.steps[static_cast<size_t>(at)].target = to;
  }

  // A for (after its initial sentence when it is the outermost), while or
  // do-while. `outside` is the frame on top before the loop's own frame.
  bool LoopBody(QEN_ScriptSentence* sentence, const Site& outside) {
    ScriptCondition* condition = nullptr;
    QEN_Array* body = nullptr;
    bool test_first = true;
    if (auto* loop = SentenceAs<QEN_ScriptSentenceFor>(sentence)) {
      if (outside.own && loop->initial) {
        if (!IsAssignationKind(loop->initial->kind) || !Assignment(loop->initial, outside)) return false;
        Position(sentence);
      }
      condition = loop->condition;
      body = &loop->body;
    } else if (auto* repeat = SentenceAs<QEN_ScriptSentenceRepeat>(sentence)) {
      if (repeat->count) return false;
      condition = repeat->condition;
      body = &repeat->body;
      test_first = sentence->kind != SCRIPT_SENTENCE_DOWHILE;
    }
    if (!condition || !body) return false;
    out_.loops = 1;
    std::vector<int32_t> exits;
    if (test_first && !ConditionOrHand(condition, AddSite(outside), &exits)) return false;
    Site frame;
    frame.condition = condition;
    frame.loop = 1;
    frame.block = body;
    LoopLabels labels;
    labels.entry = SaveAssigned();
    std::vector<int32_t> starts;
    int32_t top = Here();
    if (!Block(body, frame, &labels, &starts)) return false;
    RestoreAssigned(labels.entry);
    int32_t restart = Here();
    Patch(labels.continues, starts.empty() ? restart : starts.back());
    // The loop's frame on top with its counter back at 0 while it tests again.
    Site again = frame;
    again.program_counter = 0;
    std::vector<int32_t> falses;
    int32_t last = -1;
    std::vector<int32_t> holds;
    if (!ConditionOrHand(condition, AddSite(again), &falses, &last, &holds)) return false;
    Patch(holds, top);
    // Tested again at the bottom: holding goes back to the top, failing
    // falls through out of the loop.
    for (int32_t at : falses) {
      Step& jump = out_.steps[static_cast<size_t>(at)];
      if (at == last) {
        if (jump.kind == kCompareJump)
          jump.dst ^= 1;
        else
          jump.kind = jump.kind == kJumpIfFalse ? kJumpIfTrue : kJumpIfFalse;
        jump.target = top;
      } else if (jump.kind == kConditionCheck || jump.kind == kHandCondition) {
        jump.next = top;
        jump.target = Here();
      } else {
        jump.target = Here();
      }
    }
    PatchFalse(exits, Here());
    Patch(labels.breaks, Here());
    return true;
  }

  // --- Natives, and what the tree walker keeps, in a loop.
  static bool IsNative(const QEN_ScriptSentenceCall* call) {
    return call && call->kind == SCRIPT_SENTENCE_CALL && !(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION);
  }
  // The native call a leaf names by itself (no index or member after it).
  static QEN_ScriptSentenceCall* NativeOf(QEN_ScriptExpression* node) {
    if (!node || node->GetKind() != SCRIPT_OP_NOP) return nullptr;
    QEN_ScriptValue* value = node->Value();
    if (!value || value->GetRefKind() != SCRIPT_REF_FUNCTION || !value->GetAddresses().IsEmpty()) return nullptr;
    auto* call = SentenceAs<QEN_ScriptSentenceCall>(value->GetReferencedSentence());
    return IsNative(call) ? call : nullptr;
  }

  // A native's call inside the current sentence or condition; with a
  // condition, its outcome goes to *operand; as kNativeNumber, its result
  // as a number (an operand of the expression around it). Not a plug-in's,
  // a cached or an alias one: those the tree walker makes.
  bool NativeCall(QEN_ScriptSentenceCall* call, const ScriptCondition* condition, uint16_t* operand,
                  uint8_t mode = kNativeSentence) {
    bool number = mode == kNativeNumber;
    if (function_ || check_ < 0 || !IsNative(call) || (call->flags & SCRIPT_CALL_PLUGIN) || call->call_mode != 0 ||
        !call->target)
      return false;
    uint32_t n = call->GetArgumentCount();
    if (n > kMaxArguments || (number && answers_ >= kMaxAnswers)) return false;
    uint32_t mark = next_register_;
    std::vector<uint16_t> operands;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t a;
      if (!NativeOperand(call->arguments->GetExpression(i), &a)) return false;
      operands.push_back(a);
    }
    // Handed to the tree walker whole (a list operand), the sentence must
    // not repeat a report made before the call.
    if (!ListTranslation::Quiet(*this)) return false;
    next_register_ = mark;
    Step step;
    step.kind = kNative;
    step.subject = call;
    step.whole = condition;
    step.op = condition ? kNativeOutcome : mode;
    step.first = static_cast<uint32_t>(out_.call_args.size());
    step.count = n;
    out_.call_args.insert(out_.call_args.end(), operands.begin(), operands.end());
    if (condition || number) step.dst = Register();
    if (number) step.b = static_cast<uint16_t>(answers_++);
    step.target = check_;
    step.site = current_site_;
    FastForm(call, &step);
    Emit(step);
    if (operand) *operand = step.dst;
    return true;
  }
  // The native's fast form, where its result is taken as the form gives
  // it: a truth only from an int, a number only from a form giving one, and
  // never for a store (the assignment wants the value).
  void FastForm(const QEN_ScriptSentenceCall* call, Step* step) {
    native_fast::Form form;
    if (!native_fast::Find(call->target, &form)) return;
    using native_fast::Gives;
    bool fits = step->op == kNativeSentence || (step->op == kNativeNumber && form.gives != Gives::kNothing) ||
                (step->op == kNativeOutcome && form.gives == Gives::kInt);
    if (!fits) return;
    FastCall fast{form.callback, form.function};
    fast.first = step->first;
    fast.count = static_cast<uint8_t>(step->count);
    fast.op = step->op;
    fast.dst = static_cast<uint8_t>(step->dst);
    fast.answer = static_cast<uint8_t>(step->b);
    if (step->op == kNativeOutcome) fast.negate = static_cast<const ScriptCondition*>(step->whole)->negate != 0;
    fast.kept = kNotKept;
    if (out_.fast_calls.size() < kKeptCalls && kept_arguments_ + step->count <= kKeptArguments) {
      fast.kept = static_cast<uint16_t>(kept_arguments_);
      kept_arguments_ += step->count;
      for (uint32_t i = 0; i < step->count; ++i) {
        if ((out_.call_args[step->first + i] & kModeMask) == kRegister) fast.computed |= static_cast<uint16_t>(1u << i);
      }
    }
    out_.fast_calls.push_back(fast);
    step->next = static_cast<int32_t>(out_.fast_calls.size());
  }
  // A plain variable (whatever it holds), a literal, or a number.
  bool NativeOperand(QEN_ScriptExpression* node, uint16_t* operand) {
    // A native's result passed on as it is stays with the tree walker.
    if (NativeOf(node)) return false;
    if (node && node->GetKind() == SCRIPT_OP_NOP) {
      QEN_ScriptValue* value = node->Value();
      if (value && value->GetRefKind() == SCRIPT_REF_NONE) {
        // A list literal is evaluated into a new list by the tree walker.
        if (!value->GetAddresses().IsEmpty() || value->GetType() == TYPE_LIST) return false;
        out_.literals.push_back(value);
        *operand = static_cast<uint16_t>(kLiteral | ((out_.literals.size() - 1) & kIndexMask));
        return true;
      }
      if (const QEN_ScriptObjectProperty* declaration = PlainVariable(value)) {
        int32_t slot = SlotAt(declaration->GetPropertyIndex(), 1);
        MentionSlot(slot);
        *operand = static_cast<uint16_t>(kSlot | slot);
        return true;
      }
    }
    bool truth;
    return Expression(node, operand, &truth);
  }
  // v = f(...) with a native f: the result stored as the tree walker's
  // assignment stores it, whatever it is.
  bool NativeStore(QEN_ScriptSentence* sentence, QEN_ScriptSentenceAssignation* assign, QEN_ScriptSentenceCall* call,
                   const Site& site) {
    const QEN_ScriptObjectProperty* target = PlainVariable(assign->target);
    if (function_ || !target) return false;
    int32_t check = BeginCheck(kCheck, sentence, AddSite(site));
    int32_t slot = SlotAt(target->GetPropertyIndex(), 1);
    MentionSlot(slot);
    if (!NativeCall(call, nullptr, nullptr, kNativeStore)) return false;
    Step& step = out_.steps.back();
    step.dst = static_cast<uint16_t>(slot);
    step.whole = assign;
    FinishCheck(check);
    out_.steps[static_cast<size_t>(check)].target = Here();
    return true;
  }
  bool NativeSentence(QEN_ScriptSentence* sentence, QEN_ScriptSentenceCall* call, const Site& site) {
    if (function_) return false;
    int32_t check = BeginCheck(kCheck, sentence, AddSite(site));
    if (!NativeCall(call, nullptr, nullptr)) return false;
    FinishCheck(check);
    out_.steps[static_cast<size_t>(check)].target = Here();
    return true;
  }

  // What the tree walker may run as a whole sentence or condition for a
  // loop that calls natives: variables, literals, operators and calls by
  // name, nothing that runs sentences of its own or works on the frames (a
  // pseudo call). *native: a native is called in there.
  static bool TreeSafe(QEN_ScriptExpression* node, bool* native) {
    if (!node) return true;
    if (node->GetKind() != SCRIPT_OP_NOP) return TreeSafe(node->Left(), native) && TreeSafe(node->Right(), native);
    return TreeSafeValue(node->Value(), native);
  }
  static bool TreeSafeValue(QEN_ScriptValue* value, bool* native) {
    if (!value) return true;
    switch (value->GetRefKind()) {
      case SCRIPT_REF_NONE: return value->GetType() != TYPE_LIST && value->GetAddresses().IsEmpty();
      case SCRIPT_REF_FUNCTION:
        if (!TreeSafeCall(SentenceAs<QEN_ScriptSentenceCall>(value->GetReferencedSentence()), native)) return false;
        break;
      case SCRIPT_REF_PROPERTY:
      case SCRIPT_REF_GLOBAL: break;
      default: return false;
    }
    const QEN_Array& records = value->GetAddresses();
    for (uint32_t i = 0; i < records.GetCount(); ++i) {
      auto* record = static_cast<QEN_ScriptAddress*>(records.Get(static_cast<int32_t>(i)));
      if (!record || (record->call && !TreeSafeCall(record->call, native))) return false;
      for (uint32_t k = 0; k < record->indexes.GetCount(); ++k) {
        if (!TreeSafe(static_cast<QEN_ScriptExpression*>(record->indexes.Get(static_cast<int32_t>(k))), native))
          return false;
      }
    }
    return true;
  }
  static bool TreeSafeCall(QEN_ScriptSentenceCall* call, bool* native) {
    if (!call) return false;
    // Of the pseudo calls, those that only look (at a value, the object's
    // class or state) and run nothing.
    switch (call->kind) {
      case SCRIPT_SENTENCE_CALL:
      case SCRIPT_SENTENCE_CALL_SIZEOF:
      case SCRIPT_SENTENCE_CALL_TYPEOF:
      case SCRIPT_SENTENCE_CALL_INSTANCEOF:
      case SCRIPT_SENTENCE_CALL_IMPLEMENTS: break;
      default: return false;
    }
    if (IsNative(call)) *native = true;
    for (uint32_t i = 0; i < call->GetArgumentCount(); ++i) {
      if (!TreeSafe(call->arguments->GetExpression(i), native)) return false;
    }
    return true;
  }
  // A sentence or condition to hand over when the form does not take it.
  static bool Handable(QEN_ScriptSentence* sentence) {
    bool native = false;
    if (IsAssignationKind(sentence->kind)) {
      auto* assign = SentenceAs<QEN_ScriptSentenceAssignation>(sentence);
      return assign && assign->target && TreeSafeValue(assign->target, &native) &&
             TreeSafe(assign->expression, &native) && native;
    }
    return sentence->kind == SCRIPT_SENTENCE_CALL &&
           TreeSafeCall(SentenceAs<QEN_ScriptSentenceCall>(sentence), &native) && native;
  }
  static bool Handable(ScriptCondition* condition) {
    bool native = false;
    return condition && condition->expression && TreeSafe(condition->expression, &native) && native;
  }

  // Where a translation stood, to go back to when a sentence or condition
  // turns out to be outside the form.
  struct Mark {
    size_t steps, constants, checks, sites, slots, call_args, literals;
    uint32_t answers;
    std::vector<uint8_t> slot_pointer, slot_text;
    uint32_t registers, next_register;
    uint8_t loops;
    bool calls;
    std::vector<uint16_t> reads;
    uint32_t pending;
    int32_t current_site, check;
  };
  Mark Save() const {
    return Mark{out_.steps.size(), out_.constants.size(), out_.checks.size(), out_.sites.size(),
                out_.slot_addresses.size(), out_.call_args.size(), out_.literals.size(), answers_, out_.slot_pointer,
                out_.slot_text, out_.registers, next_register_, out_.loops, calls_, reads_, pending_,
                current_site_, check_};
  }
  void Rewind(const Mark& m) {
    out_.steps.resize(m.steps);
    out_.constants.resize(m.constants);
    out_.checks.resize(m.checks);
    out_.sites.resize(m.sites);
    out_.slot_addresses.resize(m.slots);
    out_.call_args.resize(m.call_args);
    out_.literals.resize(m.literals);
    answers_ = m.answers;
    out_.slot_pointer = m.slot_pointer;
    out_.slot_text = m.slot_text;
    out_.registers = m.registers;
    next_register_ = m.next_register;
    out_.loops = m.loops;
    calls_ = m.calls;
    reads_ = m.reads;
    pending_ = m.pending;
    current_site_ = m.current_site;
    check_ = m.check;
  }

  // A loop's sentence in the form, or else run whole by the tree walker.
  bool SentenceOrHand(QEN_ScriptSentence* sentence, const Site& site, LoopLabels* loop) {
    if (function_ || !Handable(sentence)) return Sentence(sentence, site, loop);
    Mark mark = Save();
    if (Sentence(sentence, site, loop)) return true;
    Rewind(mark);
    Step step;
    step.kind = kHandSentence;
    step.subject = sentence;
    step.site = AddSite(site);
    current_site_ = step.site;
    check_ = -1;
    step.target = Here() + 1;
    Emit(step);
    return true;
  }
  // A loop's condition in the form, or else tested by the tree walker.
  bool ConditionOrHand(ScriptCondition* condition, int32_t site, std::vector<int32_t>* falses,
                       int32_t* last = nullptr, std::vector<int32_t>* holds = nullptr) {
    if (function_ || !Handable(condition)) return Condition(condition, site, falses, last, holds);
    Mark mark = Save();
    if (Condition(condition, site, falses, last, holds)) return true;
    Rewind(mark);
    // Condition may have left jumps in the lists before it failed.
    auto gone = [&](int32_t at) { return at >= static_cast<int32_t>(mark.steps); };
    falses->erase(std::remove_if(falses->begin(), falses->end(), gone), falses->end());
    if (holds) holds->erase(std::remove_if(holds->begin(), holds->end(), gone), holds->end());
    if (last) *last = -1;
    Step step;
    step.kind = kHandCondition;
    step.subject = condition;
    step.site = site;
    current_site_ = site;
    check_ = -1;
    int32_t at = Emit(step);
    out_.steps[static_cast<size_t>(at)].next = Here();
    falses->push_back(at);
    return true;
  }

  ScriptCompactLoop& out_;
  QEN_ScriptObjectFunction* function_ = nullptr;
  std::vector<uint8_t> assigned_;  // a function's locals holding a number here
  bool calls_ = false;
  std::vector<uint16_t> reads_;
  uint32_t pending_ = 0;  // the tally of the next step emitted
  uint32_t next_register_ = 0;
  int32_t current_site_ = -1;
  int32_t check_ = -1;  // the check of the sentence or condition being translated
  uint32_t logical_ = 0;  // inside the right side of && or ||
  uint32_t answers_ = 0;  // natives giving numbers so far: each keeps its last one (Step::b)
  uint32_t kept_arguments_ = 0;  // the typed run's kept arguments so far (FastCall::kept)
  friend struct ListTranslation;
  friend struct TextTranslation;
};

// The results a handed-over sentence's natives gave in the form, given back
// in call order by the stand-in its calls make meanwhile (see Handover).
struct Answers {
  QEN_ScriptValue* values[kMaxAnswers + 1] = {};
  uint32_t count = 0;
  uint32_t next = 0;
};
thread_local Answers t_answers;

// The typed loop's kept fast-call arguments (see Runner::fast_ready_). One
// set per thread will do: a run nested in another is only reached through
// something after which the outer run gathers its arguments again.
thread_local native_fast::Argument t_kept[kKeptArguments];

QEN_ScriptValue* Answered(QEN_Array*, QEN_ScriptContext*) {
  Answers& answers = t_answers;
  if (answers.next >= answers.count) return nullptr;
  QEN_ScriptValue* value = answers.values[answers.next];
  answers.values[answers.next++] = nullptr;  // the tree walker holds it now
  return value;
}

// What a call in the form sets on its object and sets back after, as the
// tree walker's call and frame loop do.
struct CallState {
  QEN_ScriptObjectFunction* function;
  QEN_ScriptContext* running;
  ScriptDebugInfo* position;
  QEN_ScriptContext* current;
};

// A call the step loop made without leaving it: the caller to go back to.
struct NestedCall {
  const ScriptCompactLoop* form;
  Number* registers;
  const Step* step;  // the call step: where its result goes
  int32_t pc;        // the caller's next step
  QEN_ScriptObjectFunction* function;
  CallState saved;
};

// The numbers and slots of the runs in progress on this thread: a run
// takes a window on entry and gives it back on exit, in nesting order.
class NumberStack {
 public:
  NumberStack() = default;
  NumberStack(const NumberStack&) = delete;
  NumberStack& operator=(const NumberStack&) = delete;
  ~NumberStack() {
    delete[] numbers_;
    delete[] slots_;
    delete[] places_;
    delete[] nested_;
  }

  [[gnu::always_inline]] bool Take(uint32_t numbers, uint32_t slots, Number** registers,
                                   QEN_ScriptValue*** slot_window) {
    if (!numbers_ && !Allocate()) return false;
    if (numbers > kStackNumbers - used_ || slots > kStackSlots - slots_used_) return false;
    *registers = numbers_ + used_;
    *slot_window = slots_ + slots_used_;
    used_ += numbers;
    slots_used_ += slots;
    return true;
  }
  [[gnu::always_inline]] void Give(uint32_t numbers, uint32_t slots) {
    used_ -= numbers;
    slots_used_ -= slots;
  }
  // A typed run's places, taken in the same nesting order.
  void** TakePlaces(uint32_t places) {
    if (!places_ || places > kStackPlaces - places_used_) return nullptr;
    void** window = places_ + places_used_;
    places_used_ += places;
    return window;
  }
  void GivePlaces(uint32_t places) { places_used_ -= places; }
  // A nested call's registers and its record, in the same nesting order.
  [[gnu::always_inline]] bool TakeNested(uint32_t numbers, Number** registers, NestedCall** record) {
    if (numbers > kStackNumbers - used_ || nested_used_ == kStackCalls) return false;
    *registers = numbers_ + used_;
    used_ += numbers;
    *record = nested_ + nested_used_++;
    return true;
  }
  [[gnu::always_inline]] NestedCall* TopNested() { return nested_ + nested_used_ - 1; }
  [[gnu::always_inline]] void GiveNested(uint32_t numbers) {
    used_ -= numbers;
    --nested_used_;
  }

 private:
  [[gnu::noinline]] bool Allocate() {
    std::unique_ptr<Number[]> numbers(new (std::nothrow) Number[kStackNumbers]);
    std::unique_ptr<QEN_ScriptValue*[]> slots(new (std::nothrow) QEN_ScriptValue*[kStackSlots]);
    std::unique_ptr<void*[]> places(new (std::nothrow) void*[kStackPlaces]);
    std::unique_ptr<NestedCall[]> nested(new (std::nothrow) NestedCall[kStackCalls]);
    if (!numbers || !slots || !places || !nested) return false;
    numbers_ = numbers.release();
    slots_ = slots.release();
    places_ = places.release();
    nested_ = nested.release();
    return true;
  }

  Number* numbers_ = nullptr;
  QEN_ScriptValue** slots_ = nullptr;
  void** places_ = nullptr;
  NestedCall* nested_ = nullptr;
  uint32_t used_ = 0;
  uint32_t slots_used_ = 0;
  uint32_t places_used_ = 0;
  uint32_t nested_used_ = 0;
};

// The stack is made on a thread's first run and freed with the thread; the
// pointer itself is a plain thread-local, read without a guard per call.
thread_local NumberStack* t_numbers = nullptr;

// A counted run's accesses, added to the shared counters when it ends.
struct CountedTotals {
  uint64_t locals = 0;
  uint64_t body = 0;
  uint64_t properties = 0;
};
// The counted runs in progress on this thread, and what the ones inside
// others counted so far.
struct CountedRuns {
  uint32_t runs = 0;
  CountedTotals held;
};
thread_local CountedRuns t_counted;

NumberStack* Numbers() {
  if (!t_numbers) {
    struct Owner {
      NumberStack stack;
    };
    static thread_local Owner owner;
    t_numbers = &owner.stack;
  }
  return t_numbers;
}

// A window of the stack for one run, given back when the run ends.
class Window {
 public:
  [[gnu::always_inline]] explicit Window(const ScriptCompactLoop& form)
      : numbers_(form.registers), slots_(static_cast<uint32_t>(form.slot_addresses.size())) {
    taken_ = Numbers()->Take(numbers_, slots_, &registers, &slots);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  [[gnu::always_inline]] ~Window() {
    if (taken_) t_numbers->Give(numbers_, slots_);
  }
  bool Taken() const { return taken_; }

  Number* registers = nullptr;
  QEN_ScriptValue** slots = nullptr;

 private:
  uint32_t numbers_;
  uint32_t slots_;
  bool taken_ = false;
};

// How a call from the compact form went.
enum class Entry : uint8_t { kDeclined, kRan, kStopped };

// A value a run made and nothing else holds goes back at once, as the end
// of its step would release it (kept, after a memory report, as a
// temporary is). `own`: one of a run's argument values, marked queued.
void ReleaseValueNow(QEN_ScriptContext* context, QEN_ScriptValue* value, bool own = false) {
  if (!own && value->IsQueued()) return;
  QEN_Script* script = context->GetScript() ? context->GetScript() : QEN_Script::GetCurrent();
  if (!script) {
    delete value;
    return;
  }
  if (script->HasMemoryError()) {
    value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
    return;
  }
  script->ReleaseValue(value);
}

// What the native steps of a loop's run reuse from call to call: the frame
// a call puts on, and the values its number operands are passed in (one
// per argument place). Freed when the run ends.
struct NativeKeep {
  explicit NativeKeep(QEN_ScriptContext* owner) : context(owner) {}
  NativeKeep(const NativeKeep&) = delete;
  NativeKeep& operator=(const NativeKeep&) = delete;
  ~NativeKeep() {
    if (spare_frame) ScriptFrame::Delete(spare_frame);
    for (uint32_t i = 0; i < numbers_made; ++i)
      if (number_values[i]) ReleaseValueNow(context, number_values[i], true);
  }
  QEN_ScriptContext* context;
  ScriptFrame* spare_frame = nullptr;
  uint32_t numbers_made = 0;  // number_values set so far
  QEN_ScriptValue* number_values[kMaxArguments];
};

// The step loop; a friend of the context and the value for the fields the
// tree walker reads inline too.
class Runner {
 public:
  // frames: the frame stack the run's reports and handed-over sentences go
  // on (null for a function body: a scratch stack is made per report).
  Runner(QEN_ScriptContext* context, QEN_Array* frames, const ScriptCompactLoop& form, const Window& window)
      : context_(context),
        frames_(frames),
        loop_(&form),
        slots_(window.slots),
        registers_(window.registers),
        constants_(form.constants.data()),
        steps_(form.steps.data()) {}
  // A loop's run keeps what its native steps reuse (a body's run, called
  // from it, has none: it calls no native itself).
  void Keep(NativeKeep* keep) { keep_ = keep; }

  static bool Usable(QEN_ScriptContext* context) {
    if (!context->compact_form_ || context->background_) return false;
    return !(context->script_ && context->script_->GetSentenceHooks());
  }

  // Finds every slot; false when one is not a plain variable holding a
  // number (or nothing) now. A slot holding a call's object may hold anything.
  bool Resolve() {
    if (loop_->function) return ResolveProperties();
    for (size_t i = 0; i < loop_->slot_addresses.size(); ++i) {
      uint16_t address = loop_->slot_addresses[i];
      QEN_ScriptObjectProperty* slot;
      if (address & SCRIPT_LOCAL_INDEX_BIT) {
        uint32_t index = address & ~SCRIPT_LOCAL_INDEX_BIT & 0xFFFF;
        const ScriptRunning* run = context_->run_;
        if (!run->locals || index >= run->local_count) return false;
        slot = &run->locals[index];
      } else {
        if (address >= context_->property_count_) return false;
        slot = &context_->properties_[address];
      }
      // A variable last given a list item keeps the item's mark; the tree
      // walker's writes and reads of it are a plain variable's (bar a text,
      // which the form appends to in place).
      uint8_t ref = slot->GetRefKind();
      bool marked = ref == SCRIPT_REF_LIST_ELEMENT && (slot->type_ != TYPE_STRING || !loop_->slot_text[i]);
      if (slot->GetAccessors() || (ref != SCRIPT_REF_NONE && !marked)) return false;
      if (!loop_->slot_pointer[i] && slot->type_ > TYPE_DOUBLE && !(loop_->slot_text[i] && slot->type_ == TYPE_STRING))
        return false;
      if (loop_->function && !IsFastType(slot->type_)) return false;
      slots_[i] = slot;
    }
    moved_ = context_->script_ ? context_->script_->GetSlotsMoved() : 0;
    if (placed_) PlaceSlots();
    return true;
  }

  // Resolve for a function body, whose slots are its object's properties
  // holding numbers: the same tests, on each call, without the loop's cases.
  [[gnu::always_inline]] bool ResolveProperties() {
    const uint16_t* addresses = loop_->slot_addresses.data();
    auto n = static_cast<uint32_t>(loop_->slot_addresses.size());
    QEN_ScriptObjectProperty* properties = context_->properties_;
    uint32_t count = context_->property_count_;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t address = addresses[i];
      if (address >= count) return false;
      QEN_ScriptObjectProperty* slot = &properties[address];
      uint8_t ref = slot->GetRefKind();
      if (slot->GetAccessors() || (ref != SCRIPT_REF_NONE && ref != SCRIPT_REF_LIST_ELEMENT) ||
          !IsFastType(slot->type_))
        return false;
      slots_[i] = slot;
    }
    moved_ = context_->script_ ? context_->script_->GetSlotsMoved() : 0;
    if (placed_) PlaceSlots();
    return true;
  }

  // The places typed steps read: see kMaxPlaces.
  // Locals, not members, in the loops: a store through places_ could
  // otherwise be the member itself, read again each round.
  void Place() {
    uint32_t r = loop_->registers;
    auto c = static_cast<uint32_t>(loop_->constants.size());
    void** places = places_;
    Number* registers = registers_;
    const Number* constants = constants_;
    for (uint32_t i = 0; i < r; ++i) places[i] = &registers[i].l;
    for (uint32_t k = 0; k < c; ++k) places[r + k] = const_cast<int64_t*>(&constants[k].l);
    placed_ = true;
    PlaceSlots();
  }
  void PlaceSlots() {
    uint32_t first = loop_->registers + static_cast<uint32_t>(loop_->constants.size());
    auto n = static_cast<uint32_t>(loop_->slot_addresses.size());
    void** words = places_ + first;
    void** cells = words + n;
    QEN_ScriptValue* const* slots = slots_;
    for (uint32_t i = 0; i < n; ++i) {
      words[i] = &slots[i]->word_;
      cells[i] = &slots[i]->cell_;
    }
  }

  // Runs the translation: typed for the types it starts with where it can.
  void Run() {
    checks_ = loop_->checks.data();
    // While accesses are counted each step counts what the tree walker
    // would count for it, typed steps too.
    if (ScriptAccessCounting()) [[unlikely]] {
      counting_ = true;
      ++t_counted.runs;
      RunCounted();
      --t_counted.runs;
      FlushCounts();
      return;
    }
    // A body without a loop runs each step once: choosing a typed form
    // would cost more than it saves.
    if (!loop_->loops)
      loop_->slot_addresses.empty() ? RunGeneric(0) : RunMethod();
    else if (const TypedForm* typed = Typed())
      RunTypedWithPlaces(*typed);
    else
      RunGeneric(0);
  }

  // A body on its object's properties (a method: no calls, no loops) runs
  // its double steps in the step loop itself. A loop of its own keeps the
  // steps of the calls between bodies of numbers, which run nested in
  // RunGeneric, from the registers those steps would take.
  [[gnu::noinline]] void RunMethod() {
    checks_ = loop_->checks.data();
    for (int32_t pc = 0;;) {
      const Step& step = steps_[pc++];
      if (!Exec<false, true>(step, pc)) return;
    }
  }

  [[gnu::noinline]] void RunCounted() {
    if (!loop_->loops)
      RunGeneric<true>(0);
    else if (const TypedForm* typed = Typed())
      RunTypedWithPlaces<true>(*typed);
    else
      RunGeneric<true>(0);
  }

  template <bool kCount = false>
  void RunTypedWithPlaces(const TypedForm& typed) {
    places_ = t_numbers->TakePlaces(loop_->places);
    if (!places_) return RunGeneric<kCount>(0);
    fast_ready_ = 0;  // no fast call's checks made yet
    // Kept calls and text items taken in the loop itself have a step loop
    // of their own: in the other loops their code would take registers
    // from every step.
    if (typed.wide)
      RunTyped<kCount, true>(typed);
    else
      RunTyped<kCount>(typed);
    placed_ = false;
    t_numbers->GivePlaces(loop_->places);
    places_ = nullptr;
  }

  template <bool kCount = false>
  void RunGeneric(int32_t pc) {
    for (;;) {
      const Step& step = steps_[pc++];
      if (Exec<kCount>(step, pc)) continue;
      // A nested call's body ended: its caller goes on, or ends too.
      do {
        if (!nested_) return;
        pc = Unnest();
      } while (pc < 0);
    }
  }

  // One general step out of line, for the typed loop.
  // Gives the next pc, or -1 when the run ends. It may run other code: the
  // fast calls' checks are made again after it.
  template <bool kCount = false>
  [[gnu::noinline]] int32_t ExecOne(const Step& step, int32_t pc) {
    fast_ready_ = 0;
    return Exec<kCount>(step, pc) ? pc : -1;
  }

  // One general step; pc is already past it. False when the run ends.
  // kCount: the step's accesses are counted as the tree walker counts them.
  // kDoubles: the double steps run here rather than out of line.
  template <bool kCount = false, bool kDoubles = false>
  [[gnu::always_inline]] inline bool Exec(const Step& step, int32_t& pc) {
    // The call made here: this step, or the one a guarded int step goes on to.
    const Step* call = &step;
    if constexpr (kCount) CountBefore(step);
    switch (step.kind) {
      case kCall: goto make_call;
      case kReturnValue: result_ = step.op ? Read(step.a) : MakeInt(0); return false;
      case kReturnRegister: result_ = registers_[step.a]; return false;
      case kCheck:
        if (!CheckedSentence(step)) {
          if (!Settle()) return false;
          pc = step.target;
        }
        return true;
      case kConditionCheck:
        if (!AllFast(step)) {
          bool holds = SlowCondition(step);
          if (!Settle()) return false;
          pc = holds ? step.next : step.target;
        }
        return true;
      case kPosition:
        context_->source_position_ = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
        return true;
      case kBinary: {
        // Two ints, a loop's common case, here.
        const void* pa;
        const void* pb;
        if (TagAt(step.a, &pa) == TYPE_INT && TagAt(step.b, &pb) == TYPE_INT &&
            (step.op == SCRIPT_OP_ADD || step.op == SCRIPT_OP_SUB || step.op == SCRIPT_OP_MUL)) {
          registers_[step.dst] = MakeInt(IntArithmetic(step.op, IntIn(pa), IntIn(pb)));
          return true;
        }
        return BinaryStep(step);
      }
      case kBinaryIntConstant:
        if (!IntConstant(step)) return BinaryStep(step);
        goto then;
      case kBinaryIntRegisters:
        if (!IntRegisters(step)) return BinaryStep(step);
        goto then;
      case kCompareJumpIntConstant: {
        int32_t fall = pc;
        if (!CompareIntConstant(step, pc)) {
          if (CompareOf(step.op, registers_[step.a], constants_[step.b & kIndexMask]) == (step.dst != 0))
            pc = step.target;
          return true;
        }
        if (pc != fall || step.then != kThenReturn) return true;
        if constexpr (kCount) Tally(steps_[pc].tally);
        result_ = registers_[steps_[pc].a];
        return false;
      }
      case kPositionBinaryIntConstant:
        context_->source_position_ = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
        if (!IntConstant(step)) return true;
        if constexpr (kCount) {
          Tally(step.tally);
          ++temps_;
        }
        ++pc;
        goto then;
      case kPositionBinaryIntRegisters:
        context_->source_position_ = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
        if (!IntRegisters(step)) return true;
        if constexpr (kCount) {
          Tally(step.tally);
          ++temps_;
        }
        ++pc;
        goto then;
      case kPositionCompareJumpIntConstant: {
        context_->source_position_ = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
        int32_t fall = pc + 1, next = fall;
        if (!CompareIntConstant(step, next)) return true;
        if constexpr (kCount) Tally(step.tally);
        pc = next;
        if (next != fall || step.then != kThenReturn) return true;
        if constexpr (kCount) Tally(steps_[pc].tally);
        result_ = registers_[steps_[pc].a];
        return false;
      }
      case kNot: registers_[step.dst] = MakeBool(!TruthOf(Read(step.a))); break;
      case kSetBool: registers_[step.dst] = MakeBool(step.op != 0); break;
      case kTruth: registers_[step.dst] = MakeBool(TruthOf(Read(step.a))); break;
      case kJump: pc = step.target; break;
      case kJumpIfFalse:
        if (!TruthOf(Read(step.a))) pc = step.target;
        return true;
      case kJumpIfTrue:
        if (TruthOf(Read(step.a))) pc = step.target;
        return true;
      case kBinaryDoubles:
        if constexpr (kCount) {
          if (CountedDoubles(step, pc) >= 0) return true;
        } else if constexpr (kDoubles) {
          if (BinaryDoublesHere(step)) return true;
        } else {
          if (BinaryDoubles(step)) return true;
        }
        return BinaryStep(step);
      case kCompareJumpDoubles:
        if constexpr (kCount) {
          if (int32_t to = CountedDoubles(step, pc); to >= 0) {
            pc = to;
            return true;
          }
        } else if constexpr (kDoubles) {
          if (int32_t to = CompareDoublesHere(step, pc); to >= 0) {
            pc = to;
            return true;
          }
        } else {
          if (int32_t to = CompareDoubles(step, pc); to >= 0) {
            pc = to;
            return true;
          }
        }
        [[fallthrough]];
      case kCompareJump:
        if (step.checked && !AllFast(step)) {
          bool holds = SlowCondition(step);
          if (!Settle()) return false;
          if (holds == (step.dst != step.negate)) pc = step.target;
          return true;
        }
        if constexpr (kCount) CountChecked(step);
        {
          // Two ints, a loop's common test, here.
          const void* pa;
          const void* pb;
          bool holds = TagAt(step.a, &pa) == TYPE_INT && TagAt(step.b, &pb) == TYPE_INT
                           ? ScriptCompareNumbers(step.op, IntIn(pa), IntIn(pb))
                           : CompareStep(step);
          if (holds == (step.dst != 0)) pc = step.target;
        }
        return true;
      case kStore:
        if constexpr (kDoubles) {
          // A double worked out into a plain variable: a method's common store.
          if (!step.checked && !step.local && !step.mark && (step.a & kModeMask) == kRegister) {
            const Number& x = registers_[step.a];
            QEN_ScriptValue* slot = slots_[step.dst];
            if (x.tag == TYPE_DOUBLE && !slot->data_ && !slot->addresses_) {
              slot->flags_ &= static_cast<uint8_t>(~SCRIPT_REF_MASK);
              slot->type_ = TYPE_DOUBLE;
              slot->word_ = 0;
              std::memcpy(&slot->cell_, &x.d, sizeof x.d);
              return true;
            }
          }
        }
        if (step.checked && !CheckedSentence(step)) {
          if (!Settle()) return false;
          return true;
        }
        if constexpr (kCount) CountChecked(step);
        if (step.local) {
          registers_[step.dst] = Read(step.a);
        } else {
          bool marked = Marked(step);
          Store(slots_[step.dst], Read(step.a));
          if (marked) slots_[step.dst]->MarkListElement();
        }
        return true;
      case kCompound:
        if (step.checked && !CheckedSentence(step)) {
          if (!Settle()) return false;
          return true;
        }
        if constexpr (kCount) CountChecked(step);
        if (step.local) {
          if (!CompoundNumber(step, registers_[step.dst])) return false;
        } else if (!AddInPlace(step) && !Compound(step)) {
          return false;
        }
        return true;
      case kIncrement: {
        if (step.checked && !CheckedSentence(step)) {
          if (!Settle()) return false;
          return true;
        }
        if constexpr (kCount) CountChecked(step);
        bool up = step.op == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS;
        if (step.local) {
          Increment(registers_[step.dst], up);
          return true;
        }
        QEN_ScriptValue* slot = slots_[step.dst];
        if (slot->type_ == TYPE_INT && !slot->data_ && !slot->addresses_) {
          // As the tree walker's setter, which leaves no list-element mark.
          slot->flags_ &= static_cast<uint8_t>(~SCRIPT_REF_MASK);
          slot->word_ += up ? 1u : ~0u;
        } else {
          Number x = FromSlot(slot);
          Increment(x, up);
          Store(slot, x);
        }
        return true;
      }
      case kReturn: {
        auto* sentence = const_cast<QEN_ScriptSentence*>(static_cast<const QEN_ScriptSentence*>(step.subject));
        Under(step.site, [&] { context_->ExecuteSentence(frames_, sentence); });
        return false;
      }
      case kListRead:
        return ListAccess::Read(slots_[step.a], Read(step.b), &registers_[step.dst]) || PointerStore(step, pc) ||
               (pc = HandToWalker(step)) >= 0;
      case kListAppend:
        return ListAccess::Append(context_, slots_[step.dst], Read(step.a), step.subject, Marked(step)) ||
               (pc = HandToWalker(step)) >= 0;
      case kNative: return NativeStep(step, pc);
      case kHandSentence:
        SlowSentence(step);
        return Settle();
      case kHandCondition: {
        bool holds = SlowCondition(step);
        if (!Settle()) return false;
        pc = holds ? step.next : step.target;
        return true;
      }
      case kTextAppend:
        context_->source_position_ = static_cast<const QEN_ScriptSentence*>(step.subject)->debug_info;
        if (TextAccess::Append(slots_[step.dst], static_cast<const QEN_ScriptValue*>(step.whole))) {
          if constexpr (kCount) Tally(step.tally);
          return true;
        }
        SlowSentence(step);
        return Settle();
      default: return false;
    }
    return true;
  then:
    // A guarded int step whose guard held, with pc at the step after it:
    // that step's call made, or its return of the result (the body ends).
    if (step.then == kThenReturn) {
      if constexpr (kCount) Tally(steps_[pc].tally);
      result_ = registers_[step.dst];
      return false;
    }
    if (step.then != kThenCall) return true;
    call = &steps_[pc++];
    if constexpr (kCount) Tally(call->tally);
  make_call:
    // The one place the call is made: a nested call's entry is inlined once.
    return CallStep(*call, pc);
  }

  // A call step; pc is already past it. False when the run ends.
  [[gnu::always_inline]] bool CallStep(const Step& step, int32_t& pc) {
    // Only a copy of pc escapes: the loop keeps its own in a register.
    int32_t next = pc;
    if (loop_->nestable && !step.local) {
      // The common call between such bodies: straight in.
      QEN_ScriptObjectFunction* linked = Reached(static_cast<const QEN_ScriptSentenceCall*>(step.subject));
      if (linked && Nest(step, linked, &next)) {
        pc = next;
        return true;
      }
    }
    bool ran = Call(step, &next);
    steady_ = false;  // the call may have run anything
    if (!ran) return false;
    pc = next;
    return true;
  }

  // A kCompareJump's comparison other than two ints (the step does those).
  // Kept out of the step loop: the loop's register use is the calls' hot path.
  [[gnu::noinline]] bool CompareStep(const Step& step) const {
    const void* pa;
    const void* pb;
    uint8_t ta = TagAt(step.a, &pa), tb = TagAt(step.b, &pb);
    return EitherDouble(ta, tb) ? ScriptCompareNumbers(step.op, DoubleIn(pa, ta), DoubleIn(pb, tb))
                                : CompareOf(step.op, Read(step.a), Read(step.b));
  }

  // A kBinary step; the general case of the guarded ones too. Out of the
  // step loop, as CompareStep.
  [[gnu::noinline]] bool BinaryStep(const Step& step) {
    Number& r = registers_[step.dst];
    const void* pa;
    const void* pb;
    uint8_t ta = TagAt(step.a, &pa), tb = TagAt(step.b, &pb);
    // int with int: the common case, wrapping, without the general dispatch.
    if (ta == TYPE_INT && tb == TYPE_INT &&
        (step.op == SCRIPT_OP_ADD || step.op == SCRIPT_OP_SUB || step.op == SCRIPT_OP_MUL)) {
      r = MakeInt(IntArithmetic(step.op, IntIn(pa), IntIn(pb)));
      return true;
    }
    // A double with another number: widened and done here, as Binary does.
    if (!IsDivision(step.op) && EitherDouble(ta, tb)) {
      double dx = DoubleIn(pa, ta), dy = DoubleIn(pb, tb);
      if (IsComparisonKind(step.op)) {
        r = MakeBool(ScriptCompareNumbers(step.op, dx, dy));
      } else {
        r.tag = TYPE_DOUBLE;
        r.d = DoubleArithmetic(step.op, dx, dy);
      }
      return true;
    }
    Number x = Read(step.a), y = Read(step.b);
    if (!Binary(step.op, x, y, r)) {
      r = MakeInt(0);
      if (!Warn(step.site)) return false;
    }
    return true;
  }

  // The double steps, out of the step loop as BinaryStep: false, or -1,
  // when their operands are not a double and another number.
  [[gnu::noinline]] bool BinaryDoubles(const Step& step) { return BinaryDoublesHere(step); }
  [[gnu::always_inline]] bool BinaryDoublesHere(const Step& step) {
    double x, y;
    if (!Doubles(step, &x, &y)) return false;
    Number& r = registers_[step.dst];
    r.tag = TYPE_DOUBLE;
    r.d = DoubleArithmetic(step.op, x, y);
    return true;
  }
  // The two double steps while counting, kept out of the counting step
  // loop whole: where the run goes on, -1 when the operands are not such.
  [[gnu::noinline]] int32_t CountedDoubles(const Step& step, int32_t pc) {
    if (step.kind == kBinaryDoubles) return BinaryDoublesHere(step) ? pc : -1;
    int32_t to = CompareDoublesHere(step, pc);
    // Both operands numbers: its own check, if any, holds.
    if (to >= 0) CountChecked(step);
    return to;
  }
  // Gives where the run goes on.
  [[gnu::noinline]] int32_t CompareDoubles(const Step& step, int32_t pc) const { return CompareDoublesHere(step, pc); }
  [[gnu::always_inline]] int32_t CompareDoublesHere(const Step& step, int32_t pc) const {
    double x, y;
    // A double variable and a constant read as a double once (see
    // WidenedConstant): the common test of a method's body.
    if (step.next > 0) {
      const QEN_ScriptValue* v = slots_[step.a & kIndexMask];
      if (v->type_ == TYPE_DOUBLE) {
        std::memcpy(&x, &v->cell_, sizeof x);
        return ScriptCompareNumbers(step.op, x, constants_[step.next - 1].d) == (step.dst != 0) ? step.target : pc;
      }
    }
    if (!Doubles(step, &x, &y)) return -1;
    return ScriptCompareNumbers(step.op, x, y) == (step.dst != 0) ? step.target : pc;
  }

  // A double step's operands as doubles, where they are: one a double, the
  // other any fast number, widened as the general step widens it. False
  // for any other pair.
  [[gnu::always_inline]] bool Doubles(const Step& step, double* x, double* y) const {
    uint8_t ta = NumberAt(step.a, x), tb = NumberAt(step.b, y);
    return EitherDouble(ta, tb);
  }
  // An operand's type, and its number as a double when it is a fast one.
  [[gnu::always_inline]] uint8_t NumberAt(uint16_t operand, double* out) const {
    uint16_t index = operand & kIndexMask;
    // A double, the common case, without the conversion's dispatch.
    if ((operand & kModeMask) == kSlot) {
      const QEN_ScriptValue* v = slots_[index];
      uint8_t tag = v->type_;
      if (tag == TYPE_DOUBLE)
        std::memcpy(out, &v->cell_, sizeof *out);
      else
        *out = DoubleIn(tag == TYPE_LONG ? static_cast<const void*>(&v->cell_) : &v->word_, tag);
      return tag;
    }
    const Number& n = ((operand & kModeMask) == kRegister ? registers_ : constants_)[index];
    *out = n.tag == TYPE_DOUBLE ? n.d : DoubleIn(&n.l, n.tag);
    return n.tag;
  }

  // An operand's type and where its payload is, read in place.
  [[gnu::always_inline]] uint8_t TagAt(uint16_t operand, const void** payload) const {
    uint16_t index = operand & kIndexMask;
    if ((operand & kModeMask) == kSlot) {
      const QEN_ScriptValue* v = slots_[index];
      *payload = v->type_ == TYPE_DOUBLE || v->type_ == TYPE_LONG ? static_cast<const void*>(&v->cell_) : &v->word_;
      return v->type_;
    }
    const Number& n = ((operand & kModeMask) == kRegister ? registers_ : constants_)[index];
    *payload = &n.l;
    return n.tag;
  }
  // Two numbers worked on as doubles: one is a double (Binary widens the
  // other to it).
  [[gnu::always_inline]] static bool EitherDouble(uint8_t ta, uint8_t tb) {
    return ta == TYPE_DOUBLE ? IsFastType(tb) : tb == TYPE_DOUBLE && IsFastType(ta);
  }
  [[gnu::always_inline]] static int32_t IntIn(const void* payload) {
    int32_t i;
    std::memcpy(&i, payload, sizeof i);
    return i;
  }
  [[gnu::always_inline]] static double DoubleIn(const void* payload, uint8_t type) {
    switch (type) {
      case TYPE_DOUBLE: {
        double d;
        std::memcpy(&d, payload, sizeof d);
        return d;
      }
      case TYPE_FLOAT: {
        float f;
        std::memcpy(&f, payload, sizeof f);
        return static_cast<double>(f);
      }
      case TYPE_LONG: {
        int64_t l;
        std::memcpy(&l, payload, sizeof l);
        return static_cast<double>(l);
      }
      default: {
        int32_t i;
        std::memcpy(&i, payload, sizeof i);
        return static_cast<double>(i);
      }
    }
  }

  // The guarded int steps: each does nothing and gives false when a
  // register does not hold an int.
  [[gnu::always_inline]] bool IntConstant(const Step& step) {
    const Number& x = registers_[step.a];
    if (x.tag != TYPE_INT) return false;
    auto v = static_cast<uint32_t>(x.i), k = static_cast<uint32_t>(step.next);
    registers_[step.dst] = MakeInt(static_cast<int32_t>(step.op == SCRIPT_OP_MUL ? v * k : v + k));
    return true;
  }
  [[gnu::always_inline]] bool IntRegisters(const Step& step) {
    const Number& x = registers_[step.a];
    const Number& y = registers_[step.b];
    if (x.tag != TYPE_INT || y.tag != TYPE_INT) return false;
    registers_[step.dst] = MakeInt(IntArithmetic(step.op, x.i, y.i));
    return true;
  }
  // pc: where the run goes on when the comparison does not jump.
  [[gnu::always_inline]] bool CompareIntConstant(const Step& step, int32_t& pc) {
    const Number& x = registers_[step.a];
    if (x.tag != TYPE_INT) return false;
    bool inside = static_cast<uint32_t>(x.i) - static_cast<uint32_t>(step.next) <= step.first;
    if (inside == (step.local != 0)) pc = step.target;
    return true;
  }

  // Wrapping int add, subtract or multiply (the steps that guard for them).
  static int32_t IntArithmetic(uint8_t op, int32_t x, int32_t y) {
    auto a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
    if (op == SCRIPT_OP_ADD) return static_cast<int32_t>(a + b);
    if (op == SCRIPT_OP_SUB) return static_cast<int32_t>(a - b);
    return static_cast<int32_t>(a * b);
  }
  // The same for doubles.
  static double DoubleArithmetic(uint8_t op, double x, double y) {
    return op == SCRIPT_OP_ADD ? x + y : op == SCRIPT_OP_SUB ? x - y : x * y;
  }

  // A slot's type as the typed forms see it.
  static uint8_t SlotType(const QEN_ScriptValue* v) { return v->data_ || v->addresses_ ? kOpaque : v->type_; }

  // The typed form for the types this run starts with, made on first use;
  // null when none is made or nothing in it is typed.
  const TypedForm* Typed() {
    uint32_t slots = static_cast<uint32_t>(loop_->slot_addresses.size());
    uint32_t parameters = loop_->function ? loop_->parameters : 0;
    uint8_t entry[kMaxSlots + kMaxArguments];
    for (uint32_t s = 0; s < slots; ++s) entry[s] = SlotType(slots_[s]);
    for (uint32_t p = 0; p < parameters; ++p) entry[slots + p] = registers_[p].tag;
    uint32_t n = slots + parameters;
    for (const auto& form : loop_->typed) {
      const uint8_t* known = form->entry.data();
      uint32_t i = 0;
      while (i < n && known[i] == entry[i]) ++i;
      if (i == n) return form->any ? form.get() : nullptr;
    }
    if (loop_->typed.size() >= kMaxTypedForms) return nullptr;
    auto form = std::unique_ptr<TypedForm>(new (std::nothrow) TypedForm());
    if (!form) return nullptr;
    form->entry.assign(entry, entry + n);
    BuildTypedForm(*loop_, entry, form.get());
    // The positions typed steps set, and what each counts, found once.
    form->positions.assign(form->steps.size(), nullptr);
    form->counts.resize(form->steps.size());
    for (size_t pc = 0; pc < form->steps.size(); ++pc) {
      const Step& step = loop_->steps[pc];
      form->counts[pc] = CountRuleOf(step);
      uint8_t kind = form->steps[pc].kind;
      if (kind == kSetPosition)
        form->positions[pc] = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
      else if (kind == kPassPosition ||
               ((form->steps[pc].flags & kTypedPosition) && kind != kNativeFast && kind != kListReadItem))
        form->positions[pc] = static_cast<const QEN_ScriptSentence*>(step.subject)->debug_info;
      // A folded position is the step's it folds into (past checks that hold).
      if ((kind == kSetPosition || kind == kPassPosition) && (form->steps[pc].flags & kTypedFolded)) {
        size_t at = pc + 1;
        while (form->steps[at].kind == kPass) ++at;
        form->positions[at] = form->positions[pc];
      }
    }
    loop_->typed.push_back(std::move(form));
    return loop_->typed.back()->any ? loop_->typed.back().get() : nullptr;
  }

  // Typed operand reads: the type is known, the place found at run start.
  template <typename T>
  [[gnu::always_inline]] T At(uint16_t place) const {
    T x;
    std::memcpy(&x, places_[place], sizeof(T));
    return x;
  }
  [[gnu::always_inline]] int32_t IntAt(uint16_t operand) const { return At<int32_t>(operand); }
  [[gnu::always_inline]] int64_t LongAt(uint16_t operand) const { return At<int64_t>(operand); }
  [[gnu::always_inline]] float FloatAt(uint16_t operand) const { return At<float>(operand); }
  [[gnu::always_inline]] double DoubleAt(uint16_t operand) const { return At<double>(operand); }
  // An int or long read as a long.
  [[gnu::always_inline]] int64_t WideAt(uint16_t operand, uint8_t type) const {
    return type == TYPE_INT ? static_cast<int64_t>(IntAt(operand)) : LongAt(operand);
  }
  // An int, long or float read as a float, as widening does.
  [[gnu::always_inline]] float FloatOf(uint16_t operand, uint8_t type) const {
    switch (type) {
      case TYPE_INT: return static_cast<float>(IntAt(operand));
      case TYPE_LONG: return static_cast<float>(LongAt(operand));
      default: return FloatAt(operand);
    }
  }
  // Any of the four read as a double (a float through a float, as widening does).
  [[gnu::always_inline]] double DoubleOf(uint16_t operand, uint8_t type) const {
    switch (type) {
      case TYPE_INT: return static_cast<double>(IntAt(operand));
      case TYPE_LONG: return static_cast<double>(LongAt(operand));
      case TYPE_FLOAT: return static_cast<double>(FloatAt(operand));
      default: return DoubleAt(operand);
    }
  }

  // Register writes keep the tag, so that general steps can read them.
  void SetInt(uint16_t dst, int32_t x) { registers_[dst] = MakeInt(x); }
  void SetLong(uint16_t dst, int64_t x) {
    registers_[dst].tag = TYPE_LONG;
    registers_[dst].l = x;
  }
  void SetFloat(uint16_t dst, float x) {
    registers_[dst].tag = TYPE_FLOAT;
    registers_[dst].l = 0;
    registers_[dst].f = x;
  }
  void SetDouble(uint16_t dst, double x) {
    registers_[dst].tag = TYPE_DOUBLE;
    registers_[dst].d = x;
  }

  // Changes a compound's or increment's target whose type is known and
  // stays, in its place: a register's payload or a plain slot's word or cell.
  template <typename T, typename Change>
  [[gnu::always_inline]] void ChangeAt(const TypedStep& t, Change change) {
    void* at = places_[t.dst];
    T x;
    std::memcpy(&x, at, sizeof(T));
    x = change(x);
    std::memcpy(at, &x, sizeof(T));
  }

  static int32_t Wrap(uint32_t x) { return static_cast<int32_t>(x); }
  static int64_t Wrap(uint64_t x) { return static_cast<int64_t>(x); }

  // Whether a divisor of the given type counts as 0 for a floating division.
  bool ZeroDivisor(uint16_t operand, uint8_t type) const {
    switch (type) {
      case TYPE_INT: return IntAt(operand) == 0;
      case TYPE_LONG: return LongAt(operand) == 0;
      case TYPE_FLOAT: return FloatAt(operand) == 0.0f;
      default: {
        Number x;
        x.tag = TYPE_DOUBLE;
        x.d = DoubleAt(operand);
        return ZeroAsFloat(x);
      }
    }
  }

  // The typed step loop. A step met with what its types do not cover, and
  // any general step that reached the tree walker, hands the rest of the
  // run to the general steps. Kept whole: its step table holds addresses
  // of its own code.
  template <bool kCount = false, bool kWide = false>
  [[gnu::noinline, gnu::noclone]] void RunTyped(const TypedForm& form) {
    if (!placed_) Place();
    const TypedStep* typed = form.steps.data();
    ScriptDebugInfo* const* positions = form.positions.data();
    const Step* steps = loop_->steps.data();
    // Wide: the step's address is worked out from it with no widening first.
    intptr_t pc = 0;
    // While counting: each step's rule, and whether the locals counted are
    // the state's (looked at again after anything that may run other code).
    [[maybe_unused]] const uint64_t* rules = form.counts.data();
    [[maybe_unused]] bool body = kCount && StateLocalsCounted();
    // Each step jumps straight to the next one's code (the compiler copies
    // this jump into every step).
    static void* const kLabels[] = {
#define COMPACT_LABEL(Kind) &&Typed_##Kind,
        COMPACT_TYPED_KINDS(COMPACT_LABEL)
#undef COMPACT_LABEL
#define COMPACT_LIST_LABELS \
  &&Typed_kListReadItem, &&Typed_kListAppendItem, &&Typed_kCompoundGuarded, &&Typed_kTextAppendInPlace, \
      &&Typed_kTreeGuarded, &&Typed_kNativeFast, &&Typed_kBinaryGuarded,
#define COMPACT_LABELS(Prefix, Type)                        \
  &&Typed_##Prefix##Lt##Type, &&Typed_##Prefix##Le##Type, \
      &&Typed_##Prefix##Gt##Type, &&Typed_##Prefix##Ge##Type, \
      &&Typed_##Prefix##Eq##Type, &&Typed_##Prefix##Ne##Type,
            COMPACT_LABELS(kSet, Int) COMPACT_LABELS(kSet, Long) COMPACT_LABELS(kSet, Float)
                COMPACT_LABELS(kSet, Double) COMPACT_LABELS(kJump, Int) COMPACT_LABELS(kJump, Long)
                    COMPACT_LABELS(kJump, Float) COMPACT_LABELS(kJump, Double) COMPACT_LIST_LABELS
#undef COMPACT_LABELS
#undef COMPACT_LIST_LABELS
    };
    static_assert(sizeof(kLabels) / sizeof(kLabels[0]) == kTypedKinds, "a label for every typed kind");
    const TypedStep* t;
    TypedStep guarded;  // a guarded compound as its kind for the operand found
    for (;;) {
      t = &typed[pc];
      goto* kLabels[t->kind];
      // While counting, a typed step counts what its general step would, once
      // it has done its work (a step sending the run on to the general steps
      // is counted there).
#define COMPACT_COUNTED() \
  if constexpr (kCount) CountRule(rules[pc], body)
      // On to the step after, past those doing nothing (see TypedStep::fall).
#define COMPACT_FALL()  \
  if constexpr (kCount) \
    ++pc;               \
  else                  \
    pc = t->fall
      // A jump's target; a counted run counts a folded position too.
#define COMPACT_TARGET() \
  (kCount && (t->flags & kTypedPastPosition) ? t->target - 1 : t->target)
      // Sentences that check for themselves set their position first.
#define COMPACT_POSITION() \
  if (t->flags & kTypedPosition) context_->source_position_ = positions[pc]
      switch (t->kind) {
        case kGeneric: Typed_kGeneric: {
          uint32_t events = events_;
          pc = ExecOne<kCount>(steps[pc], pc + 1);
          if (pc < 0) return;
          if (events != events_) return RunGeneric<kCount>(pc);
          if constexpr (kCount) body = StateLocalsCounted();
          continue;
        }
        case kCallGuarded: Typed_kCallGuarded: {
          const uint16_t* guard = form.call_guards.data() + t->a;
          const uint16_t* guards_end = guard + t->b;
          uint32_t events = events_;
          if constexpr (kCount) CountBefore(steps[pc]);
          if (!Call(steps[pc++])) return;
          if constexpr (kCount) body = StateLocalsCounted();
          // A loop's call sentence run by the tree walker (its callee not
          // found yet, say) leaves no register in use: the slots' types
          // decide. A function body's locals may have been written.
          if (events != events_ && loop_->function) return RunGeneric<kCount>(pc);
          // Only the slots whose types the typed steps rely on are looked at.
          for (; guard != guards_end; ++guard) {
            if (SlotType(slots_[*guard >> 8]) != (*guard & 0xFF)) return RunGeneric<kCount>(pc);
          }
          continue;
        }
        case kTreeGuarded: Typed_kTreeGuarded: {
          const uint16_t* guard = form.call_guards.data() + t->a;
          const uint16_t* guards_end = guard + t->b;
          pc = ExecOne<kCount>(steps[pc], pc + 1);
          if (pc < 0) return;
          for (; guard != guards_end; ++guard) {
            if (SlotType(slots_[*guard >> 8]) != (*guard & 0xFF)) return RunGeneric<kCount>(pc);
          }
          if constexpr (kCount) body = StateLocalsCounted();
          continue;
        }
        case kNativeFast: Typed_kNativeFast:
          COMPACT_POSITION();
          // Counted before it runs, as the general step counts it (its
          // rule is the native's, and nothing since `body` was found ran
          // other code).
          COMPACT_COUNTED();
          if constexpr (kWide) {
            // A kept call, its checks made and its kept arguments in
            // place: only the computed ones are written.
            const auto index = static_cast<uint32_t>(t->target);
            if ((t->flags & kTypedKept) && ((fast_ready_ >> index) & 1u)) [[likely]] {
              const FastCall& fast = loop_->fast_calls[index];
              native_fast::Argument* arguments = t_kept + fast.kept;
              for (uint32_t m = fast.computed; m != 0; m &= m - 1) {
                const auto i = static_cast<uint32_t>(__builtin_ctz(m));
                arguments[i].number = registers_[loop_->call_args[fast.first + i] & kIndexMask];
              }
              if (!(t->flags & kTypedChained)) ++native_fast::t_serial;
              Number result;
              if (!fast.function(arguments, fast.count, &result)) goto Typed_Declined;
              if (fast.op == kNativeNumber)
                registers_[fast.dst] = answered_[fast.answer] = result;
              else if (fast.op == kNativeOutcome) {
                const bool truth = (result.i != 0) != (fast.negate != 0);
                registers_[fast.dst] = MakeBool(truth);
                // A counted run goes on to the jump, which it counts.
                if (!kCount && (t->flags & kTypedThenJump)) {
                  // The jump after it, taken here.
                  const TypedStep& jump = typed[t->fall];
                  pc = truth == (jump.kind == kJumpIfTrueBool) ? jump.target : jump.fall;
                  continue;
                }
              }
              COMPACT_FALL();
              continue;
            }
          }
          if (int kept = FastKept(steps[pc]); kept > 0 || (kept < 0 && FastNative(steps[pc]))) {
            COMPACT_FALL();
            continue;
          }
        // A kept call its fast form declined comes here too.
        Typed_Declined: __attribute__((unused));
          pc = TypedOrdinaryNative(steps[pc], form, *t, pc);
          if (pc < 0) {
            if (pc == -1) return;
            return RunGeneric<kCount>(-pc - 2);
          }
          if constexpr (kCount) body = StateLocalsCounted();
          continue;
        case kBinaryGuarded: Typed_kBinaryGuarded: {
          if constexpr (kWide) {
            // Two ints, the common case of a native's number.
            const uint8_t ta = (t->flags & kTypedTagA) ? registers_[t->a].tag : t->ta;
            const uint8_t tb = (t->flags & kTypedTagB) ? registers_[t->b].tag : t->tb;
            if (ta == TYPE_INT && tb == TYPE_INT && (t->flags & kTypedIntsAsIs)) goto* kLabels[t->target];
          }
          guarded = *t;
          if (t->flags & kTypedTagA) guarded.ta = registers_[t->a].tag;
          if (t->flags & kTypedTagB) guarded.tb = registers_[t->b].tag;
          if (!IsFastType(guarded.ta) || !IsFastType(guarded.tb)) goto Typed_kGeneric;
          uint8_t wider = guarded.ta > guarded.tb ? guarded.ta : guarded.tb;
          uint32_t group = wider == TYPE_INT ? 0 : wider == TYPE_LONG ? 1 : wider == TYPE_FLOAT ? 2 : 3;
          guarded.kind = static_cast<uint8_t>(
              t->target + group * (t->target < kSetLtInt ? kArithmeticStride : kComparisonStride));
          t = &guarded;
          goto* kLabels[guarded.kind];
        }
        case kPass: Typed_kPass: break;
        case kPassPosition: Typed_kPassPosition:
        case kSetPosition: Typed_kSetPosition: context_->source_position_ = positions[pc]; break;
        case kJumpAlways: Typed_kJumpAlways:
          COMPACT_COUNTED();
          pc = COMPACT_TARGET();
          continue;
        case kJumpIfFalseBool: Typed_kJumpIfFalseBool:
          if (registers_[t->a].i == 0) {
            COMPACT_COUNTED();
            pc = COMPACT_TARGET();
            continue;
          }
          break;
        case kJumpIfTrueBool: Typed_kJumpIfTrueBool:
          if (registers_[t->a].i != 0) {
            COMPACT_COUNTED();
            pc = COMPACT_TARGET();
            continue;
          }
          break;
        case kAddInt: Typed_kAddInt: SetInt(t->dst, Wrap(static_cast<uint32_t>(IntAt(t->a)) + static_cast<uint32_t>(IntAt(t->b)))); break;
        case kSubInt: Typed_kSubInt: SetInt(t->dst, Wrap(static_cast<uint32_t>(IntAt(t->a)) - static_cast<uint32_t>(IntAt(t->b)))); break;
        case kMulInt: Typed_kMulInt: SetInt(t->dst, Wrap(static_cast<uint32_t>(IntAt(t->a)) * static_cast<uint32_t>(IntAt(t->b)))); break;
        // A zero divisor: the general step warns and gives int 0.
        case kDivInt: Typed_kDivInt:
        case kModInt: Typed_kModInt: {
          int32_t y = IntAt(t->b);
          if (y == 0) return RunGeneric<kCount>(pc);
          SetInt(t->dst, ScriptDivideSigned(IntAt(t->a), y, t->kind == kModInt));
          break;
        }
        case kDivLong: Typed_kDivLong:
        case kModLong: Typed_kModLong: {
          int64_t y = WideAt(t->b, t->tb);
          if (y == 0) return RunGeneric<kCount>(pc);
          SetLong(t->dst, ScriptDivideSigned(WideAt(t->a, t->ta), y, t->kind == kModLong));
          break;
        }
        case kModFloat: Typed_kModFloat:
          if (ZeroDivisor(t->b, t->tb)) return RunGeneric<kCount>(pc);
          SetFloat(t->dst, std::fmod(FloatOf(t->a, t->ta), FloatOf(t->b, t->tb)));
          break;
        case kModDouble: Typed_kModDouble:
          if (ZeroDivisor(t->b, t->tb)) return RunGeneric<kCount>(pc);
          SetDouble(t->dst, std::fmod(DoubleOf(t->a, t->ta), DoubleOf(t->b, t->tb)));
          break;
        case kAddLong: Typed_kAddLong:
          SetLong(t->dst, Wrap(static_cast<uint64_t>(WideAt(t->a, t->ta)) + static_cast<uint64_t>(WideAt(t->b, t->tb))));
          break;
        case kSubLong: Typed_kSubLong:
          SetLong(t->dst, Wrap(static_cast<uint64_t>(WideAt(t->a, t->ta)) - static_cast<uint64_t>(WideAt(t->b, t->tb))));
          break;
        case kMulLong: Typed_kMulLong:
          SetLong(t->dst, Wrap(static_cast<uint64_t>(WideAt(t->a, t->ta)) * static_cast<uint64_t>(WideAt(t->b, t->tb))));
          break;
        case kAddFloat: Typed_kAddFloat: SetFloat(t->dst, FloatOf(t->a, t->ta) + FloatOf(t->b, t->tb)); break;
        case kSubFloat: Typed_kSubFloat: SetFloat(t->dst, FloatOf(t->a, t->ta) - FloatOf(t->b, t->tb)); break;
        case kMulFloat: Typed_kMulFloat: SetFloat(t->dst, FloatOf(t->a, t->ta) * FloatOf(t->b, t->tb)); break;
        case kDivFloat: Typed_kDivFloat:
          if (ZeroDivisor(t->b, t->tb)) return RunGeneric<kCount>(pc);
          SetFloat(t->dst, FloatOf(t->a, t->ta) / FloatOf(t->b, t->tb));
          break;
        case kTruthBool: Typed_kTruthBool: registers_[t->dst] = MakeBool(registers_[t->a].i != 0); break;
        case kSetBoolTyped: Typed_kSetBoolTyped: registers_[t->dst] = MakeBool(steps[pc].op != 0); break;
        case kAddDouble: Typed_kAddDouble: SetDouble(t->dst, DoubleOf(t->a, t->ta) + DoubleOf(t->b, t->tb)); break;
        case kSubDouble: Typed_kSubDouble: SetDouble(t->dst, DoubleOf(t->a, t->ta) - DoubleOf(t->b, t->tb)); break;
        case kMulDouble: Typed_kMulDouble: SetDouble(t->dst, DoubleOf(t->a, t->ta) * DoubleOf(t->b, t->tb)); break;
        case kDivDouble: Typed_kDivDouble:
          // A zero divisor: the general step warns and gives int 0.
          if (ZeroDivisor(t->b, t->tb)) return RunGeneric<kCount>(pc);
          SetDouble(t->dst, DoubleOf(t->a, t->ta) / DoubleOf(t->b, t->tb));
          break;
        case kStoreNumber: Typed_kStoreNumber: {
          COMPACT_POSITION();
          Number x;
          x.tag = t->ta;
          x.l = 0;
          switch (t->ta) {
            case TYPE_INT: x.i = IntAt(t->a); break;
            case TYPE_FLOAT: x.f = FloatAt(t->a); break;
            default: x.l = LongAt(t->a); break;  // long and double bits alike
          }
          if (t->flags & kTypedLocal)
            registers_[t->dst] = x;
          else
            Store(slots_[t->dst], x);
          break;
        }
        // The slot holds a plain number of the stored type: as Store()
        // leaves it, with only the payload new.
        case kStoreWord: Typed_kStoreWord: {
          COMPACT_POSITION();
          QEN_ScriptValue* v = slots_[t->dst];
          v->word_ = At<uint32_t>(t->a);
          v->cell_ = 0;
          break;
        }
        case kStoreCell: Typed_kStoreCell: {
          COMPACT_POSITION();
          QEN_ScriptValue* v = slots_[t->dst];
          v->word_ = 0;
          v->cell_ = At<uint64_t>(t->a);
          break;
        }
#define COMPACT_WRAPPING(Kind, Type, Read, Unsigned, Op)                                      \
  case Kind: Typed_##Kind: {                                                                                \
    COMPACT_POSITION();                                                                       \
    Unsigned y = static_cast<Unsigned>(Read(t->a, t->ta));                                      \
    ChangeAt<Type>(*t, [y](Type x) { return Wrap(static_cast<Unsigned>(static_cast<Unsigned>(x) Op y)); }); \
    break;                                                                                    \
  }
#define COMPACT_FLOATING(Kind, Read, Type, Op)        \
  case Kind: Typed_##Kind: {                                        \
    COMPACT_POSITION();                               \
    Type y = Read(t->a, t->ta);                         \
    ChangeAt<Type>(*t, [y](Type x) { return x Op y; }); \
    break;                                            \
  }
#define COMPACT_STEP(Kind, Type, Change) \
  case Kind: Typed_##Kind:                             \
    COMPACT_POSITION();                  \
    ChangeAt<Type>(*t, Change);           \
    break;
          COMPACT_WRAPPING(kAddToInt, int32_t, IntOf, uint32_t, +)
          COMPACT_WRAPPING(kSubFromInt, int32_t, IntOf, uint32_t, -)
          COMPACT_WRAPPING(kMulIntoInt, int32_t, IntOf, uint32_t, *)
          COMPACT_WRAPPING(kAddToLong, int64_t, WideAt, uint64_t, +)
          COMPACT_WRAPPING(kSubFromLong, int64_t, WideAt, uint64_t, -)
          COMPACT_WRAPPING(kMulIntoLong, int64_t, WideAt, uint64_t, *)
          COMPACT_FLOATING(kAddToFloat, FloatOf, float, +)
          COMPACT_FLOATING(kSubFromFloat, FloatOf, float, -)
          COMPACT_FLOATING(kMulIntoFloat, FloatOf, float, *)
          COMPACT_FLOATING(kAddToDouble, DoubleOf, double, +)
          COMPACT_FLOATING(kSubFromDouble, DoubleOf, double, -)
          COMPACT_FLOATING(kMulIntoDouble, DoubleOf, double, *)
          COMPACT_STEP(kIncrementInt, int32_t, [](int32_t x) { return Wrap(static_cast<uint32_t>(x) + 1u); })
          COMPACT_STEP(kDecrementInt, int32_t, [](int32_t x) { return Wrap(static_cast<uint32_t>(x) - 1u); })
          COMPACT_STEP(kIncrementLong, int64_t, [](int64_t x) { return Wrap(static_cast<uint64_t>(x) + 1u); })
          COMPACT_STEP(kDecrementLong, int64_t, [](int64_t x) { return Wrap(static_cast<uint64_t>(x) - 1u); })
          COMPACT_STEP(kIncrementFloat, float, [](float x) { return x + 1.0f; })
          COMPACT_STEP(kDecrementFloat, float, [](float x) { return x - 1.0f; })
          COMPACT_STEP(kIncrementDouble, double, [](double x) { return x + 1.0; })
          COMPACT_STEP(kDecrementDouble, double, [](double x) { return x - 1.0; })
#undef COMPACT_STEP
#undef COMPACT_FLOATING
#undef COMPACT_WRAPPING
        // A list step the form cannot take is left, untouched, to the
        // general step, which hands it to the tree walker.
        case kListReadItem:
        Typed_kListReadItem:
          COMPACT_POSITION();
          if (kWide && (t->flags & kTypedStoreWhole)) {
            // The read and a text's copy here.
            QEN_ScriptValue* whole = nullptr;
            if (ListAccess::ReadOrWholeHere(slots_[t->a], Read(t->b), &registers_[t->dst], &whole)) break;
            if (!whole) return RunGeneric<kCount>(pc);
            if (QEN_ScriptValue* slot = slots_[steps[pc + 1].dst]; IsText(whole) && TextHeld(slot, whole)) {
              CopyText(slot, whole);
              if constexpr (kCount) Tally(steps[pc + 1].tally);  // as StoreWhole counts the store
            } else {
              StoreWhole(steps[pc + 1], whole);
            }
            // On past the store, as its own fall goes; a counted run counts
            // the read and goes on to the very next step.
            if constexpr (kCount) {
              COMPACT_COUNTED();
              pc += 2;
            } else {
              pc = typed[pc + 1].fall;
            }
            continue;
          }
          if (t->flags & kTypedStoreWhole) {
            QEN_ScriptValue* whole = nullptr;
            if (ListAccess::ReadOrWhole(slots_[t->a], Read(t->b), &registers_[t->dst], &whole)) break;
            if (!whole) return RunGeneric<kCount>(pc);
            StoreWhole(steps[pc + 1], whole);
            COMPACT_COUNTED();
            pc += 2;
            continue;
          }
          if (!ListAccess::Read(slots_[t->a], Read(t->b), &registers_[t->dst])) {
            // An object or a text stored whole goes on typed: the store's
            // target is a slot whose type the typing no longer knows. Not
            // in a loop with steps run out of line here (natives without
            // a fast form, sentences of the tree walker): there the
            // general steps run the rest faster.
            // (As after an append, the index is found again from the step.)
            pc = t - typed;
            int32_t next = static_cast<int32_t>(pc) + 1;
            if (form.tree || !PointerStore(steps[pc], next)) return RunGeneric<kCount>(pc);
            COMPACT_COUNTED();
            pc = next;
            continue;
          }
          break;
        case kListAppendItem:
        Typed_kListAppendItem:
          // The step's index found again from the step after the call, so
          // that it need not be kept across the call.
          if (!ListAccess::Append(context_, slots_[t->dst], Read(t->a), steps[pc].subject, Marked(steps[pc])))
            return RunGeneric<kCount>(static_cast<int32_t>(t - typed));
          break;
        case kCompoundGuarded:
        Typed_kCompoundGuarded:
          guarded = *t;
          guarded.ta = registers_[t->a].tag;
          if (!IsFastType(guarded.ta) || guarded.ta > t->tb) return RunGeneric<kCount>(pc);
          guarded.kind = static_cast<uint8_t>(t->b);
          t = &guarded;
          goto* kLabels[guarded.kind];
        // A target that is no text of its own: the general step hands the
        // sentence to the tree walker.
        case kTextAppendInPlace:
        Typed_kTextAppendInPlace:
          COMPACT_POSITION();
          if (!TextAccess::Append(slots_[t->dst], static_cast<const QEN_ScriptValue*>(steps[pc].whole)))
            return RunGeneric<kCount>(pc);
          break;
#define COMPACT_SET(Name, Type, Read, Test)          \
  case kSet##Name##Type: Typed_kSet##Name##Type: {                           \
    auto x = Read(t->a, t->ta), y = Read(t->b, t->tb);   \
    registers_[t->dst] = MakeBool(Test);              \
    break;                                           \
  }                                                  \
  case kJump##Name##Type: Typed_kJump##Name##Type: {                          \
    auto x = Read(t->a, t->ta), y = Read(t->b, t->tb);   \
    if ((Test) == ((t->flags & kTypedExpect) != 0)) { \
      COMPACT_COUNTED();                              \
      pc = COMPACT_TARGET();                          \
      continue;                                      \
    }                                                \
    break;                                           \
  }
#define COMPACT_TYPES(Name, Test)         \
  COMPACT_SET(Name, Int, IntOf, Test)     \
  COMPACT_SET(Name, Long, WideAt, Test)   \
  COMPACT_SET(Name, Float, FloatOf, Test) \
  COMPACT_SET(Name, Double, DoubleOf, Test)
          COMPACT_TYPES(Lt, x < y)
          COMPACT_TYPES(Le, x <= y)
          COMPACT_TYPES(Gt, x > y)
          COMPACT_TYPES(Ge, x >= y)
          COMPACT_TYPES(Eq, x == y)
          COMPACT_TYPES(Ne, !(x == y))
#undef COMPACT_TYPES
#undef COMPACT_SET
#undef COMPACT_POSITION
#undef COMPACT_TARGET
        default: return RunGeneric<kCount>(pc);
      }
      COMPACT_COUNTED();
#undef COMPACT_COUNTED
#undef COMPACT_FALL
      // The short steps go on to the very next one: taking their fall would
      // make each step's address wait for the load of the one before, which
      // costs more than dispatching the steps a fall would pass over.
      ++pc;
    }
  }

  [[gnu::always_inline]] int32_t IntOf(uint16_t operand, uint8_t) const { return IntAt(operand); }

  // A call from the tree walker of a function whose body is in the form.
  static bool FromWalker(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                         QEN_ScriptContext* step_owner, QEN_ScriptValue** result) {
    uint32_t n = arguments->GetCount();
    if (context->stop_ || n > kMaxArguments) return false;
    Number values[kMaxArguments];
    for (uint32_t i = 0; i < n; ++i) {
      const QEN_ScriptValue* v = arguments->GetValue(i);
      if (!v || v->GetRefKind() != SCRIPT_REF_NONE || !IsFastType(v->type_)) return false;
      values[i] = FromSlot(v);
    }
    // The walker checked the access and the depth already.
    if (context->run_->depth == 0) context->SetFlags(false, false, false);
    Number out = MakeInt(0);
    Entry entry = Enter(
        context, context, function, [&](Number* into) { std::memcpy(into, values, n * sizeof(Number)); }, n, &out);
    if (entry == Entry::kDeclined) return false;
    *result = nullptr;
    if (function->return_type.type_code != TYPE_VOID) {
      // A stopped body never reached its return: the result holds nothing.
      QEN_ScriptValue* value = context->NewValue();
      if (value) {
        if (entry == Entry::kRan) Store(value, out);
        context->RegisterCallResult(value, step_owner);
      }
      *result = value;
    }
    return true;
  }

  static int32_t IntCall(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, const int32_t* arguments,
                         uint32_t n, int32_t* result) {
    *result = 0;
    uint8_t access = function->flags & SCRIPT_FUNCTION_ACCESS_MASK;
    if (context->stop_ || n > kMaxArguments || (access != SCRIPT_SAFETYPE_PUBLIC && access != SCRIPT_SAFETYPE_HIDDEN))
      return 0;
    if (context->run_->depth == 0) context->SetFlags(false, false, false);
    Number out = MakeInt(0);
    Entry entry = Enter(
        context, context, function,
        [&](Number* into) {
          for (uint32_t i = 0; i < n; ++i) into[i] = MakeInt(arguments[i]);
        },
        n, &out);
    if (entry == Entry::kDeclined) return 0;
    if (entry == Entry::kStopped) return -1;
    if (function->return_type.type_code == TYPE_VOID) return 1;
    if (out.tag == TYPE_INT) {
      *result = out.i;
    } else {
      // Read as the tree walker reads the result value it would have made.
      QEN_ScriptValue value;
      Store(&value, out);
      *result = value.GetInt();
    }
    return 1;
  }

  // A function whose translation is under way has no form yet. One made
  // before functions last changed is checked again first.
  [[gnu::always_inline]] static ScriptCompactLoop* FormOf(QEN_ScriptObjectFunction* function) {
    return function->compact_changes == ScriptFunctionChanges() ? function->compact : Refresh(function);
  }

 private:
  [[gnu::noinline]] static ScriptCompactLoop* Refresh(QEN_ScriptObjectFunction* function) {
    if (!function->compact_changes) return TranslateFunction(function);
    // Good while checked: a callee calling back into this body finds it so.
    function->compact_changes = ScriptFunctionChanges();
    ScriptCompactLoop* form = function->compact;
    if (!form || Holds(*form)) return form;
    // The tree walker runs the body from now on. A run may still be inside
    // the form: it goes with the function.
    function->compact = nullptr;
    function->stale_compact = form;
    // A form found good through this one checks again.
    NoteScriptFunctionChange();
    return nullptr;
  }

  // Runs a function of `owner` called by `caller` in the form, when the
  // call is one the tree walker would make without a report: the call
  // allowed, below the depth limit (the last level is the walker's, so that
  // the limit's error comes from where it always does) and not reaching the
  // recursion warning.
  // bind(registers) puts the n arguments straight into the callee's first registers.
  template <typename Bind>
  static Entry Enter(QEN_ScriptContext* caller, QEN_ScriptContext* owner, QEN_ScriptObjectFunction* function, Bind bind,
                     uint32_t n, Number* out) {
    ScriptCompactLoop* form = Admit(caller, owner, function, n);
    if (!form) return Entry::kDeclined;
    Window window(*form);
    if (!window.Taken()) return Entry::kDeclined;
    Runner run(owner, nullptr, *form, window);
    // A function's form: its slots are properties.
    if (!form->slot_addresses.empty() && !run.ResolveProperties()) return Entry::kDeclined;
    // The other locals are assigned before they are read: no set-up.
    bind(run.registers_);
    CallState saved;
    QEN_ScriptObjectState* state_before = owner->current_state_;
    Begin(owner, function, &saved);
    // A method on its object's numbers, not counted, straight to its steps.
    if (!form->loops && !form->slot_addresses.empty() && !ScriptAccessCounting())
      run.RunMethod();
    else
      run.Run();
    End(owner, function, saved);
    bool stopped = owner->stop_ || caller->stop_;
    // The outermost call that changed the state ends the update after its
    // sentence, as the tree walker's call does.
    if (!owner->current_function_ && owner->current_state_ != state_before) owner->SetFlags(true, true, true);
    if (stopped) return Entry::kStopped;
    *out = run.result_;
    return Entry::kRan;
  }

  // The form of a function of `owner` called by `caller` with n arguments,
  // when the call is one the tree walker would make without a report: the
  // call allowed, below the depth limit (the last level is the walker's, so
  // that the limit's error comes from where it always does) and not
  // reaching the recursion warning. Null when the call is not the form's.
  [[gnu::always_inline]] static ScriptCompactLoop* Admit(QEN_ScriptContext* caller, QEN_ScriptContext* owner,
                                                         QEN_ScriptObjectFunction* function, uint32_t n) {
    // A profiled call is timed by the tree walker.
    // A stopped object runs no body: the tree walker makes that call.
    if (!Usable(owner) || owner->stop_ || (owner->script_ && owner->script_->GetProfiling()) ||
        n != function->GetArgumentCount() || function->sentences.IsEmpty())
      return nullptr;
    uint8_t access = function->flags & SCRIPT_FUNCTION_ACCESS_MASK;
    bool allowed = access == SCRIPT_SAFETYPE_PUBLIC || access == SCRIPT_SAFETYPE_HIDDEN ||
                   (access == SCRIPT_SAFETYPE_PRIVATE ? function->owner_class == owner->class_ && caller == owner
                                                      : caller == owner);
    QEN_Script* script = owner->script_;
    if (!allowed || !script || script->GetCallDepth() + 1 >= QEN_Script::kMaxCallDepth ||
        function->recursion_depth + 1 == QEN_ScriptObjectFunction::kRecursionWarningDepth)
      return nullptr;
    return FormOf(function);
  }

  // Admit for a call of this object's function from a nestable body: the
  // same tests, the callee's own ones read from its form (a form is made
  // for a body with sentences only, with every argument its parameter).
  [[gnu::always_inline]] ScriptCompactLoop* AdmitNested(QEN_ScriptObjectFunction* function, uint32_t n) {
    QEN_ScriptContext* owner = context_;
    QEN_Script* script = owner->script_;
    if (!steady_) {
      if (!owner->compact_form_ || owner->background_ || !script || script->GetSentenceHooks() || owner->stop_ ||
          script->GetProfiling())
        return nullptr;
      steady_ = true;
    }
    if (script->GetCallDepth() + 1 >= QEN_Script::kMaxCallDepth ||
        function->recursion_depth + 1 == QEN_ScriptObjectFunction::kRecursionWarningDepth)
      return nullptr;
    ScriptCompactLoop* form = FormOf(function);
    if (!form || !form->nestable || form->parameters != n ||
        (form->private_access && function->owner_class != owner->class_))
      return nullptr;
    return form;
  }

  // What the tree walker's call and frame loop set, and set back after.
  [[gnu::always_inline]] static void Begin(QEN_ScriptContext* owner, QEN_ScriptObjectFunction* function,
                                           CallState* saved) {
    QEN_Script* script = owner->script_;
    saved->function = owner->current_function_;
    saved->running = owner->running_context_;
    saved->position = owner->source_position_;
    saved->current = script->GetCurrentContext();
    owner->current_function_ = function;
    owner->running_context_ = owner;
    script->SetCurrentContext(owner);
    owner->SetFlags(false, false, false);
    ++function->recursion_depth;
    script->EnterCompactCall();
    // Listed for the stack trace of a report, as the tree walker's calls are.
    if (script->GetValueCounting()) script->PushFrameStack(nullptr, owner, saved->position);
  }
  [[gnu::always_inline]] static void End(QEN_ScriptContext* owner, QEN_ScriptObjectFunction* function,
                                         const CallState& saved) {
    QEN_Script* script = owner->script_;
    if (script->GetValueCounting()) script->PopFrameStack();
    script->LeaveCompactCall();
    --function->recursion_depth;
    owner->leave_ = owner->stop_;
    script->SetCurrentContext(saved.current);
    owner->running_context_ = saved.running;
    owner->current_function_ = saved.function;
    owner->source_position_ = saved.position;
  }

  // A call of the running object's function from such a body to such a
  // body: the callee's steps run in this loop, on registers of the same
  // stack, without a native call per script call. False when the call is
  // left to Enter.
  [[gnu::always_inline]] bool Nest(const Step& step, QEN_ScriptObjectFunction* function, int32_t* pc) {
    ScriptCompactLoop* form = AdmitNested(function, step.count);
    if (!form) return false;
    Number* registers;
    NestedCall* record;
    if (!t_numbers->TakeNested(form->registers, &registers, &record)) return false;
    const uint16_t* operands = loop_->call_args.data() + step.first;
    // A nestable caller has no slots: its operands are registers and constants.
    if (step.then && step.count == 1) {
      registers[0] = registers_[operands[0]];
    } else if (step.then) {
      for (uint32_t i = 0; i < step.count; ++i) registers[i] = registers_[operands[i]];
    } else {
      for (uint32_t i = 0; i < step.count; ++i) registers[i] = *Peek(operands[i]);
    }
    record->form = loop_;
    record->registers = registers_;
    record->step = &step;
    record->pc = *pc;
    record->function = function;
    Begin(context_, function, &record->saved);
    Switch(form, registers);
    ++nested_;
    *pc = 0;
    return true;
  }

  // The innermost nested call's body ended: its caller takes the result
  // and goes on. Gives where it goes on, -1 when the caller's run ends too
  // (the object stopped, or the caller returned at once).
  [[gnu::always_inline]] int32_t Unnest() {
    const NestedCall& record = *t_numbers->TopNested();
    End(context_, record.function, record.saved);
    Number out = result_;
    uint32_t numbers = loop_->registers;
    Switch(record.form, record.registers);
    int32_t pc = record.pc;
    const Step& step = *record.step;
    t_numbers->GiveNested(numbers);
    --nested_;
    // The caller has not returned yet.
    result_ = MakeInt(0);
    if (context_->stop_) {
      Stopped(step);
      return -1;
    }
    if (step.op) registers_[step.dst] = out;
    // The int step returning at once, when its guard holds: the caller's
    // body ends here too.
    if (step.negate && IntRegisters(steps_[pc])) {
      if (counting_) [[unlikely]] {
        Tally(steps_[pc].tally);
        Tally(steps_[pc + 1].tally);
      }
      result_ = registers_[steps_[pc].dst];
      return -1;
    }
    return pc;
  }

  // A call came back stopped inside its caller's sentence: the tree walker
  // still makes that sentence's later calls of this object's functions. They
  // run no body, but one may reach the recursion warning. Gives false: the
  // run ends.
  [[gnu::noinline]] bool Stopped(const Step& call) {
    if (!context_->stop_ || !loop_->function || call.local) return false;
    for (auto i = static_cast<size_t>(&call - loop_->steps.data()) + 1; i < loop_->steps.size(); ++i) {
      const Step& later = steps_[i];
      if (later.kind == kBinary || later.kind == kBinaryIntConstant || later.kind == kBinaryIntRegisters ||
          later.kind == kBinaryDoubles)
        continue;
      if (later.kind != kCall || later.whole != call.whole || later.local) break;
      auto* sentence = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(later.subject));
      QEN_ScriptObjectFunction* function = Reached(sentence);
      if (!function && !(function = CachedCallee(context_, sentence))) break;
      Under(later.site, [&] { context_->RunFunction(function, nullptr, nullptr, context_, context_); });
    }
    return false;
  }

  void Switch(const ScriptCompactLoop* form, Number* registers) {
    loop_ = form;
    registers_ = registers;
    constants_ = form->constants.data();
    checks_ = form->checks.data();
    steps_ = form->steps.data();
  }

  // A call step: the callee found as the tree walker finds it, run in the
  // form when it can be; otherwise a loop hands the whole sentence to the
  // tree walker and a function body makes the call through it. False when
  // the run must end.
  bool Call(const Step& step, int32_t* pc = nullptr) {
    auto* call = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(step.subject));
    QEN_ScriptContext* owner = context_;
    if (step.local) {
      const QEN_ScriptValue* holder = slots_[step.b];
      // The pointer's record read once for its object and that object's life.
      // A plain pointer (an item's copy too) holds its record itself, but for
      // a "this" slot whose record is not made yet.
      uint8_t ref = holder->GetRefKind();
      const ScriptHandleRecord* record = holder->type_ != TYPE_POINTER ? nullptr
                                         : (ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT) && holder->data_
                                             ? static_cast<const ScriptHandleRecord*>(holder->data_)
                                             : holder->GetHandleRecord();
      owner = record ? record->context : nullptr;
      QEN_Script* script = context_->script_;
      // A null or dead object: the tree walker reports it.
      if (!owner || (context_->source_position_ && !(script && script->IsContextRegistered(owner, record->serial))))
        return Handover(step);
    }
    QEN_ScriptObjectFunction* function = Reached(call);
    if (!function && !(function = CachedCallee(owner, call))) {
      if (!loop_->function) return Handover(step);
      bool failed = false;
      Under(step.site, [&] { function = owner->ResolveCallTarget(ScratchOr(), call, &failed); });
      if (failed || !function) {
        if (step.op) registers_[step.dst] = MakeInt(0);
        return !context_->stop_;
      }
    }
    if (pc && owner == context_ && loop_->nestable && Nest(step, function, pc)) return true;
    Number out = MakeInt(0);
    // The arguments are read where they are: nothing has run since the step began.
    auto bind = [this, &step](Number* into) {
      const uint16_t* operands = loop_->call_args.data() + step.first;
      for (uint32_t i = 0; i < step.count; ++i) into[i] = Read(operands[i]);
    };
    switch (Enter(context_, owner, function, bind, step.count, &out)) {
      case Entry::kRan:
        if (step.op) registers_[step.dst] = out;
        // A body without slots has nothing to find again.
        return loop_->function && loop_->slot_addresses.empty() ? !context_->stop_ : Settle();
      case Entry::kStopped: return Stopped(step);
      default: break;
    }
    if (!loop_->function) return Handover(step);
    if (!Through(step, owner, function, &out)) return Stopped(step);
    return !step.op || (registers_[step.dst] = out, true);
  }

  // An unlinked call's callee as the class-serial guarded lookup left it
  // for this object's class (null: the lookup is the tree walker's).
  static QEN_ScriptObjectFunction* CachedCallee(QEN_ScriptContext* owner, QEN_ScriptSentenceCall* call) {
    auto* cached = static_cast<QEN_ScriptObjectFunction*>(call->cached_function);
    if (!owner->class_ || call->cached_class != owner->class_->GetSerial() || !cached || cached->removed)
      return nullptr;
    return cached;
  }

  // A loop's call sentence run by the tree walker.
  bool Handover(const Step& step) {
    Untally();
    auto* sentence = const_cast<QEN_ScriptSentence*>(static_cast<const QEN_ScriptSentence*>(step.whole));
    Under(step.site, [&] { context_->ExecuteSentence(frames_, sentence); });
    return Settle();
  }

  // A function body's call made through the tree walker: the arguments as
  // values, the result back as a number. A caller whose callee changed is
  // left to the tree walker at its next call; a callee replaced during the
  // caller's run by one giving something else still gives int 0 here.
  [[gnu::noinline]] bool Through(const Step& step, QEN_ScriptContext* owner, QEN_ScriptObjectFunction* function,
                                 Number* out) {
    auto* call = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(step.subject));
    Number arguments[kMaxArguments];
    const uint16_t* operands = loop_->call_args.data() + step.first;
    for (uint32_t i = 0; i < step.count; ++i) arguments[i] = Read(operands[i]);
    Under(step.site, [&] {
      QEN_ScriptList& values = call->argument_values;
      values.Forget();
      for (uint32_t i = 0; i < step.count; ++i) {
        QEN_ScriptValue* v = context_->NewTempValue();
        if (!v) return;
        Store(v, arguments[i]);
        values.Push(v);
      }
      QEN_ScriptValue* r = function->by_reference_count > 0
                               ? ByReference(call, owner, function)
                               : owner->RunFunction(function, &values, nullptr, context_, context_);
      if (r && r->GetRefKind() == SCRIPT_REF_NONE && IsFastType(r->type_)) *out = FromSlot(r);
    });
    return !context_->stop_;
  }

  // A callee taking parameters by reference writes back into the caller's
  // locals by their slots: for the call, the locals are values again.
  QEN_ScriptValue* ByReference(QEN_ScriptSentenceCall* call, QEN_ScriptContext* owner,
                               QEN_ScriptObjectFunction* function) {
    uint32_t n = loop_->locals;
    auto* locals = new (std::nothrow) QEN_ScriptObjectProperty[n ? n : 1];
    if (!locals) return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
      locals[i].SetPropertyIndex(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT + i));
      locals[i].SetContext(context_);
      Store(&locals[i], registers_[i]);
    }
    QEN_ScriptObjectProperty* saved = context_->GetCurrentLocals();
    QEN_HashTable* saved_names = context_->GetCurrentLocalNames();
    uint32_t saved_count = context_->GetCurrentLocalCount();
    context_->SetCurrentLocals(locals, loop_->local_names, n);
    QEN_ScriptValue* r = owner->RunFunction(function, &call->argument_values, call->arguments, context_, context_);
    context_->SetCurrentLocals(saved, saved_names, saved_count);
    // A local given a value that is no number keeps its number here.
    for (uint32_t i = 0; i < n; ++i) {
      if (IsFastType(locals[i].type_)) registers_[i] = FromSlot(&locals[i]);
    }
    delete[] locals;
    return r;
  }

  static Number FromSlot(const QEN_ScriptValue* v) { return ListAccess::Payload(v); }

  // A number stored as the tree walker's setters and copies store it.
  static void Store(QEN_ScriptValue* v, const Number& x) {
    if (v->data_ || v->addresses_) {
      switch (x.tag) {
        case TYPE_BOOL: v->SetBool(x.i); return;
        case TYPE_INT: v->SetInt(x.i); return;
        case TYPE_LONG: {
          auto bits = static_cast<uint64_t>(x.l);
          v->SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
          return;
        }
        case TYPE_FLOAT: v->SetFloat(x.f); return;
        default: v->SetDouble(x.d); return;
      }
    }
    v->flags_ &= static_cast<uint8_t>(~SCRIPT_REF_MASK);
    ListAccess::SetPayload(v, x);
  }

  // Whether a store's or append's copy of its number has the list-element mark.
  bool Marked(const Step& step) const {
    return step.mark == kMarkRead ||
           (step.mark == kMarkOfSlot && slots_[step.a & kIndexMask]->GetRefKind() == SCRIPT_REF_LIST_ELEMENT);
  }

  // A register's or constant's number where it is; null for a slot (its
  // number is read out of the value).
  [[gnu::always_inline]] const Number* Peek(uint16_t operand) const {
    uint16_t mode = operand & kModeMask;
    if (mode == kSlot) return nullptr;
    return (mode == kRegister ? registers_ : constants_) + (operand & kIndexMask);
  }

  Number Read(uint16_t operand) const {
    uint16_t index = operand & kIndexMask;
    switch (operand & kModeMask) {
      case kRegister: return registers_[index];
      case kSlot: return FromSlot(slots_[index]);
      default: return constants_[index];
    }
  }

  bool AllFast(const Step& step) const {
    const uint16_t* list = checks_ + step.first;
    for (uint32_t i = 0; i < step.count; ++i) {
      if (!IsFastType(slots_[list[i]]->type_)) return false;
    }
    return true;
  }

  // The position and check of a one-step sentence: false when its
  // variables are slow, after the tree walker ran it.
  [[gnu::always_inline]] bool CheckedSentence(const Step& step) {
    context_->source_position_ = static_cast<const QEN_ScriptSentence*>(step.subject)->debug_info;
    return AllFast(step) || SlowChecked(step);
  }
  [[gnu::noinline]] bool SlowChecked(const Step& step) {
    if (!TextCompound(step))
      SlowSentence(step);
    else if (counting_) [[unlikely]]
      Tally(step.tally);
    return false;
  }

  // t += s on two variables holding texts: appended in place, as the tree
  // walker would.
  bool TextCompound(const Step& step) const {
    return TextTranslation::Appends(step) && loop_->slot_text[step.dst] &&
           TextAccess::Append(slots_[step.dst], slots_[step.a & kIndexMask]);
  }

  // v = l[i] where the item is an object pointer or a text: the variable
  // takes a copy of the item, as the tree walker's plain store gives it, and
  // the run goes on past the store. False when the read and its store are
  // not that.
  [[gnu::noinline]] bool PointerStore(const Step& read, int32_t& pc) {
    const Step& store = steps_[pc];
    if (store.kind != kStore || store.local || store.checked || store.mark != kMarkRead ||
        store.a != (kRegister | read.dst))
      return false;
    QEN_ScriptValue* item = ListAccess::ReadWhole(slots_[read.a], Read(read.b));
    if (!item) return false;
    StoreWhole(store, item);
    ++pc;
    return true;
  }
  // A text over a text the variable holds alone: whether the store's copy
  // can go into the text it has (none made and freed per item).
  [[gnu::always_inline]] static bool TextHeld(const QEN_ScriptValue* slot, const QEN_ScriptValue* item) {
    uint8_t ref = slot->GetRefKind();
    return slot->type_ == TYPE_STRING && slot->data_ && item != slot && !slot->addresses_ && !slot->handed_out_ &&
           (ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT);
  }
  // A narrow text of 4 to 16 bytes over an exact-size narrow one of its
  // length (a loop's keys mostly are one length): its bytes copied in place,
  // which is all the assignment would do there. False, nothing done, else.
  [[gnu::always_inline]] static bool SameSizeCopy(QEN_String* text, const QEN_String& from) {
    const int n = from.GetLength();
    char* to = text->GetText();
    const char* bytes = from.GetText();
    if (n != text->GetLength() || static_cast<unsigned>(n - 4) > 12u || text->GetCapacity() != n + 1 || !to || !bytes ||
        text->IsWide() || from.IsWide())
      return false;
    // Every load before any store: a copy of its own bytes stays whole.
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, bytes, 8);
      std::memcpy(&b, bytes + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else {
      uint32_t a, b;
      std::memcpy(&a, bytes, 4);
      std::memcpy(&b, bytes + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    }
    to[n] = 0;
    return true;
  }
  // That copy, the item's mark and all.
  [[gnu::always_inline]] static void CopyText(QEN_ScriptValue* slot, const QEN_ScriptValue* item) {
    auto* text = static_cast<QEN_String*>(slot->data_);
    const auto& from = *static_cast<const QEN_String*>(item->data_);
    if (!SameSizeCopy(text, from)) *text = from;
    slot->flags_ = static_cast<uint8_t>((slot->flags_ & QEN_ScriptValue::kKeptOnAssign) | SCRIPT_REF_LIST_ELEMENT);
    slot->word_ = 0;
    slot->cell_ = 0;
  }
  static bool IsText(const QEN_ScriptValue* item) { return item->type_ == TYPE_STRING && item->data_; }
  // The store of such a read, given the item.
  [[gnu::noinline]] void StoreWhole(const Step& store, QEN_ScriptValue* item) {
    QEN_ScriptValue* slot = slots_[store.dst];
    if (IsText(item) && TextHeld(slot, item)) {
      CopyText(slot, item);
    } else {
      // An object over an object is refilled in place by the copy itself.
      // (What it lets go of is freed: no code runs, and the fast calls'
      // kept arguments, the variables themselves, stay.)
      slot->Assign(*item);
    }
    if (counting_) [[unlikely]]
      Tally(store.tally);
  }

  // A step the form cannot take (a list step, a native's operand that is a
  // list or its result wanted as a number that is none): the tree walker
  // runs its sentence or condition whole, and the run goes on after it.
  // The natives called in there before this step are not called again:
  // each gives back what it gave, in the order the tree walker calls them
  // (none is on a side of && or || that may be skipped). With `answered`,
  // this step is a native that ran too, its result `own`, which the tree
  // walker takes over. Gives where the run goes on, -1 when it ends.
  [[gnu::noinline]] int32_t HandToWalker(const Step& step, bool answered = false, QEN_ScriptValue* own = nullptr) {
    Untally();
    const auto at = static_cast<int32_t>(&step - steps_);
    const Step& check = steps_[step.target];
    QEN_ScriptSentenceCall* calls[kMaxAnswers + 1];
    void* targets[kMaxAnswers + 1];
    Answers saved = t_answers;
    Answers& answers = t_answers;
    answers = Answers{};
    bool holds = false;
    Under(check.site, [&] {
      for (int32_t s = step.target + 1; s <= at; ++s) {
        const Step& ran = steps_[s];
        if (ran.kind != kNative || (s == at ? !answered : ran.op != kNativeNumber)) continue;
        QEN_ScriptValue* value = own;
        if (s != at && (value = context_->NewValue()) != nullptr) Store(value, answered_[ran.b]);
        auto* call = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(ran.subject));
        calls[answers.count] = call;
        targets[answers.count] = call->target;
        call->target = reinterpret_cast<void*>(&Answered);
        answers.values[answers.count++] = value;
      }
      if (check.kind == kConditionCheck)
        holds = context_->ExecuteCondition(
            frames_, const_cast<ScriptCondition*>(static_cast<const ScriptCondition*>(check.subject)));
      else
        context_->ExecuteSentence(frames_,
                                  const_cast<QEN_ScriptSentence*>(static_cast<const QEN_ScriptSentence*>(check.subject)));
      for (uint32_t i = answers.count; i-- > 0;) {
        calls[i]->target = targets[i];
        // An answer the tree walker did not ask for (the sentence ended early) goes with the step's temporaries.
        if (answers.values[i]) context_->RegisterTemp(answers.values[i]);
      }
    });
    t_answers = saved;
    if (!Settle()) return -1;
    if (check.kind == kConditionCheck) return holds ? check.next : check.target;
    return check.target;
  }

  // A native's result the form takes for a number: a plain one, as a list
  // step takes an item.
  static bool PlainResult(const QEN_ScriptValue* v) {
    uint8_t ref = v->GetRefKind();
    return IsFastType(v->type_) && !v->data_ && !v->HasAddresses() &&
           (ref == SCRIPT_REF_NONE || ref == SCRIPT_REF_LIST_ELEMENT);
  }

  // v = f(...) after the native f gave its result: as the tree walker's
  // assignment, which finds its target again when the call moved the slots.
  void StoreResult(const Step& step, QEN_ScriptValue* result) {
    auto* assign = static_cast<QEN_ScriptSentenceAssignation*>(const_cast<void*>(step.whole));
    QEN_Array* frames = ScratchOr();
    if (!result) {
      context_->ReportError(frames, SCRIPT_ERROR_VOID_VALUE, nullptr, nullptr, false);
      return;
    }
    QEN_ScriptValue* slot = slots_[step.dst];
    ScriptResolved resolved{slot, nullptr};
    QEN_Script* script = context_->script_;
    if (script && script->GetSlotsMoved() != moved_ && !context_->stop_)
      slot = context_->ExecuteValue(frames, assign->target, &resolved, true);
    if (!slot || context_->leave_) return;
    context_->AssignNormal(frames, assign, slot, resolved, result);
  }

  // The native's fast form, off the profiled path: true when it took the
  // call, its result placed as the ordinary call's would be. While accesses
  // are counted the step has counted its operands before it runs, as for
  // the ordinary call; the native's own work counts nothing.
  // Nothing reaches the tree walker, so nothing needs settling after.
  // Only while the call reaches the callback the form was found for (an
  // alias, a cached result or a plug-in never does).
  [[gnu::always_inline]] bool FastNative(const Step& step) {
    const FastCall& fast = loop_->fast_calls[static_cast<size_t>(step.next - 1)];
    if (!FastCallable(step, fast)) return false;
    native_fast::Argument arguments[kMaxArguments];
    GatherFast(arguments, loop_->call_args.data() + step.first, step.count);
    Number result;
    ++native_fast::t_serial;
    if (!fast.function(arguments, step.count, &result)) return false;
    FastResult(step, result);
    return true;
  }
  // The typed loop's fast call: its checks made, and its arguments but the
  // registers gathered, once while only typed steps run (see fast_ready_);
  // then only the registers are written per call. Gives 1: taken; 0:
  // declined; -1: a call whose arguments are not kept (FastNative takes it).
  // Out of line: inlined, it costs the typed loop's other steps registers.
  [[gnu::noinline]] int FastKept(const Step& step) {
    const auto index = static_cast<uint32_t>(step.next - 1);
    const FastCall& fast = loop_->fast_calls[index];
    if (fast.kept == kNotKept) [[unlikely]]
      return -1;
    native_fast::Argument* arguments = t_kept + fast.kept;
    const uint16_t* operands = loop_->call_args.data() + step.first;
    const uint64_t bit = uint64_t{1} << index;
    if (!(fast_ready_ & bit)) [[unlikely]] {
      if (!FastCallable(step, fast)) return 0;
      GatherFast(arguments, operands, step.count);
      fast_ready_ |= bit;
    } else {
      for (uint32_t m = fast.computed; m != 0; m &= m - 1) {
        const auto i = static_cast<uint32_t>(__builtin_ctz(m));
        arguments[i].number = registers_[operands[i] & kIndexMask];
      }
    }
    Number result;
    ++native_fast::t_serial;
    if (!fast.function(arguments, step.count, &result)) return 0;
    FastResult(step, result);
    return 1;
  }
  // The call still reaches the callback the form was found for, and is not
  // profiled.
  [[gnu::always_inline]] bool FastCallable(const Step& step, const FastCall& fast) const {
    const auto* call = static_cast<const QEN_ScriptSentenceCall*>(step.subject);
    if (fast.callback != call->target || call->call_mode != 0 || (call->flags & SCRIPT_CALL_PLUGIN)) return false;
    QEN_Script* script = context_->script_;
    return !(script && script->GetProfiling());
  }
  // Each argument as the operand stands: a slot's or a literal's value, or
  // a number (a register's or a constant's).
  [[gnu::always_inline]] void GatherFast(native_fast::Argument* arguments, const uint16_t* operands,
                                         const uint32_t count) const {
    // Read into locals once: the stores below would otherwise make the
    // compiler load them again for every argument.
    QEN_ScriptValue* const* slots = slots_;
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t operand = operands[i];
      const uint16_t index = operand & kIndexMask;
      const uint16_t mode = operand & kModeMask;
      native_fast::Argument& argument = arguments[i];
      if (mode == kSlot) [[likely]] {
        argument.value = slots[index];
      } else if (mode == kLiteral) {
        argument.value = loop_->literals[index];
      } else {
        argument.value = nullptr;
        argument.number = mode == kRegister ? registers_[index] : constants_[index];
      }
    }
  }
  // A taken call's result, placed as the ordinary call's would be.
  [[gnu::always_inline]] void FastResult(const Step& step, const Number& result) {
    if (step.op == kNativeNumber) {
      registers_[step.dst] = answered_[step.b] = result;
    } else if (step.op == kNativeOutcome) {
      const auto* condition = static_cast<const ScriptCondition*>(step.whole);
      registers_[step.dst] = MakeBool((result.i != 0) != (condition->negate != 0));
    }
  }

  // A kNativeFast step whose fast form declined: the ordinary call, then
  // the slots the typed steps after it rely on. Gives where the run goes
  // on: -1 when it ends, -(pc + 2) when a slot changed type and the run
  // goes on through the general steps from pc. (The typed loop's pc is
  // passed by value: it stays in a register there.)
  [[gnu::noinline]] int32_t TypedOrdinaryNative(const Step& step, const TypedForm& form, const TypedStep& typed,
                                                int32_t pc) {
    int32_t next = pc + 1;
    fast_ready_ = 0;
    if (!OrdinaryNative(step, next)) return -1;
    const uint16_t* guard = form.call_guards.data() + typed.a;
    const uint16_t* guards_end = guard + typed.b;
    for (; guard != guards_end; ++guard) {
      if (SlotType(slots_[*guard >> 8]) != (*guard & 0xFF)) return -next - 2;
    }
    return next;
  }

  // A native's call (see kNative): the fast form first where there is one;
  // its frame is small, and the ordinary call's set-up is only paid when
  // that call is made.
  [[gnu::noinline]] bool NativeStep(const Step& step, int32_t& pc) {
    if (step.next > 0 && FastNative(step)) return true;
    return OrdinaryNative(step, pc);
  }
  // The ordinary call: the arguments are given as the tree walker gives
  // them, and its result taken as the tree walker takes it.
  [[gnu::noinline]] bool OrdinaryNative(const Step& step, int32_t& pc) {
    auto* call = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(step.subject));
    if (call->call_mode != 0 || !call->target || (call->flags & SCRIPT_CALL_PLUGIN))
      return (pc = HandToWalker(step)) >= 0;
    const uint16_t* operands = loop_->call_args.data() + step.first;
    bool outcome = false;
    bool handing = false;
    bool answered = false;
    QEN_ScriptValue* held = nullptr;
    // Inlined: this runs once per call, and a call of its own costs as much
    // as the rest of the set-up.
    auto work = [&] [[gnu::always_inline]] {
      QEN_ScriptList& values = call->argument_values;
      values.Forget();
      uint32_t numbers = 0;  // the argument places given a number value
      for (uint32_t i = 0; i < step.count; ++i) {
        const uint16_t operand = operands[i];
        const uint16_t index = operand & kIndexMask;
        QEN_ScriptValue* value;
        switch (operand & kModeMask) {
          case kSlot:
            value = slots_[index];
            if (value->type_ == TYPE_LIST) {
              // The tree walker evaluates a list into a new one: it makes the whole call.
              values.Forget();
              handing = true;
              return;
            }
            break;
          case kLiteral: value = const_cast<QEN_ScriptValue*>(loop_->literals[index]); break;
          default:
            value = NumberValue(i);
            if (value) Store(value, Read(operand));
            numbers |= 1u << i;
            break;
        }
        if (!value) {
          context_->ReportError(ScratchOr(), SCRIPT_ERROR_NULL_ARGUMENT, call->name.CStr(), nullptr, false);
          values.Forget();
          return;
        }
        values.Push(value);
      }
      QEN_Script* script = context_->script_;
      void* profile = script && script->GetProfiling() ? context_->ProfileBegin(call->target, call->name, true) : nullptr;
      QEN_ScriptValue* result = reinterpret_cast<NativeCallback>(call->target)(&values.Items(), context_);
      if (numbers && !counting_ && keep_) CheckNumberValues(numbers);
      const bool plain = result && PlainResult(result);
      if (step.op == kNativeNumber && !plain && !context_->stop_ && !context_->leave_ && !context_->break_) {
        // Not a number: the tree walker finishes the sentence with it.
        if (profile) context_->ProfileEnd(profile);
        held = result;
        handing = answered = true;
        return;
      }
      // A plain number result is read here and nothing else can reach it:
      // it goes back at once instead of with the step's temporaries.
      const bool now = plain && step.op != kNativeStore;
      if (result && !now) context_->RegisterTemp(result);
      if (profile) context_->ProfileEnd(profile);
      if (step.op == kNativeStore) return StoreResult(step, result);
      if (step.op == kNativeNumber) {
        if (plain) registers_[step.dst] = answered_[step.b] = ListAccess::Payload(result);
      } else if (step.op == kNativeOutcome) {
        // As a condition's whole expression: a list result is evaluated first.
        // An int, the common answer of a test, is read here.
        const auto* condition = static_cast<const ScriptCondition*>(step.whole);
        if (plain && result->type_ == TYPE_INT) {
          outcome = (result->word_ != 0) != (condition->negate != 0);
        } else {
          QEN_ScriptValue* tested = result;
          if (tested && tested->GetType() == TYPE_LIST)
            tested = context_->EvaluateListLiteral(ScratchOr(), tested->GetList());
          outcome = context_->ConditionOutcome(ScratchOr(), condition, tested);
        }
      }
      if (now) ReleaseValueNow(context_, result);
    };
    UnderInline(step.site, work);
    if (handing) return (pc = HandToWalker(step, answered, held)) >= 0;
    if (step.op == kNativeOutcome) registers_[step.dst] = MakeBool(outcome);
    return Settle();
  }

  // Kept out of line: the step loop's common paths stay small.
  [[gnu::noinline]] void SlowSentence(const Step& step) {
    auto* sentence = const_cast<QEN_ScriptSentence*>(static_cast<const QEN_ScriptSentence*>(step.subject));
    Under(step.site, [&] { context_->ExecuteSentence(frames_, sentence); });
  }

  [[gnu::noinline]] bool SlowCondition(const Step& step) {
    auto* condition = const_cast<ScriptCondition*>(static_cast<const ScriptCondition*>(step.subject));
    bool holds = false;
    Under(step.site, [&] { holds = context_->ExecuteCondition(frames_, condition); });
    return holds;
  }

  // += on a plain int, long or double slot with an operand it needs not
  // widen for: the common compound, changed in place.
  bool AddInPlace(const Step& step) {
    QEN_ScriptValue* slot = slots_[step.dst];
    if (step.op != SCRIPT_OP_ADD || slot->data_ || slot->addresses_) return false;
    Number y = Read(step.a);
    switch (slot->type_) {
      case TYPE_INT:
        if (y.tag != TYPE_INT) return false;
        slot->word_ += static_cast<uint32_t>(y.i);
        break;
      case TYPE_LONG:
        // An int operand widens to the long target.
        if (y.tag != TYPE_INT && y.tag != TYPE_LONG) return false;
        slot->cell_ += static_cast<uint64_t>(y.tag == TYPE_INT ? static_cast<int64_t>(y.i) : y.l);
        break;
      case TYPE_DOUBLE: {
        if (y.tag != TYPE_DOUBLE) return false;
        double x;
        std::memcpy(&x, &slot->cell_, 8);
        x += y.d;
        std::memcpy(&slot->cell_, &x, 8);
        break;
      }
      default: return false;
    }
    // As the tree walker's setters, which leave no list-element mark.
    slot->flags_ &= static_cast<uint8_t>(~SCRIPT_REF_MASK);
    return true;
  }

  // The compound kinds on a number of a fast type: a narrower target takes
  // the operand's type first, a zero divisor leaves it as it is (widened).
  bool CompoundNumber(const Step& step, Number& x) {
    Number y = Read(step.a);
    if (x.tag < y.tag) x = Widen(x, y.tag);
    uint8_t t = x.tag;
    y = Widen(y, t);
    uint8_t op = step.op;
    if (IsDivision(op)) {
      bool zero = t == TYPE_INT ? y.i == 0 : t == TYPE_LONG ? y.l == 0 : t == TYPE_FLOAT ? y.f == 0.0f : y.d == 0.0;
      if (zero) return Warn(step.site);
    }
    x = Arithmetic(op, x, y, t);
    return true;
  }

  bool Compound(const Step& step) {
    QEN_ScriptValue* slot = slots_[step.dst];
    Number x = FromSlot(slot);
    bool done = CompoundNumber(step, x);
    Store(slot, x);
    return done;
  }

  static void Increment(Number& x, bool up) {
    switch (x.tag) {
      case TYPE_INT: x.i = static_cast<int32_t>(static_cast<uint32_t>(x.i) + (up ? 1u : ~0u)); break;
      case TYPE_LONG: x.l = static_cast<int64_t>(static_cast<uint64_t>(x.l) + (up ? 1u : ~uint64_t{0})); break;
      case TYPE_FLOAT: x.f += up ? 1.0f : -1.0f; break;
      default: x.d += up ? 1.0 : -1.0; break;
    }
  }

  // The frames reports go on: the run's, or this run's scratch stack.
  QEN_Array* ScratchOr() {
    if (frames_) return frames_;
    if (!scratch_) scratch_ = std::make_unique<QEN_Array>();
    return scratch_.get();
  }

  // Runs what the tree walker does (a report, a sentence) with the frame it
  // would have on top there, inside a step of its own for its temporaries.
  template <typename Work>
  void Under(int32_t site_index, Work work) {
    UnderInline(site_index, work);
  }
  // The same, inlined into a step that runs it on every call (a native's).
  template <typename Work>
  [[gnu::always_inline]] void UnderInline(int32_t site_index, Work& work) {
    ++events_;
    QEN_Array* frames = ScratchOr();
    const Site* site = site_index >= 0 ? &loop_->sites[static_cast<size_t>(site_index)] : nullptr;
    context_->PushTemporaries();
    ScriptFrame* frame = site && site->own ? TakeFrame() : nullptr;
    uint32_t depth = frames->GetCount();
    if (frame) {
      frame->block = site->block;
      frame->program_counter = site->program_counter;
      frame->repeat_condition = site->condition;
      frame->loop = site->loop;
      if (frames->Push(frame) < 0) {
        ScriptFrame::Delete(frame);
        frame = nullptr;
      }
    }
    work();
    steady_ = false;
    // An error or a return unwinds the frames, this one with them.
    if (frame && frames->GetCount() == depth + 1 && frames->Get(static_cast<int32_t>(depth)) == frame) {
      frames->Pop();
      KeepFrame(frame);
    }
    context_->PopTemporaries();
  }

  // The frame Under puts on: the one the last Under took off, while a
  // loop's run lasts (a native step makes one per call), else a new one.
  ScriptFrame* TakeFrame() {
    ScriptFrame* frame = keep_ ? keep_->spare_frame : nullptr;
    if (!frame) return ScriptFrame::New();
    keep_->spare_frame = nullptr;
    *frame = ScriptFrame();
    return frame;
  }
  void KeepFrame(ScriptFrame* frame) {
    if (!keep_ || frame->locals || keep_->spare_frame) {
      ScriptFrame::Delete(frame);
      return;
    }
    keep_->spare_frame = frame;
  }

  // The value a number operand is passed to a native in: one per argument
  // place, made once for the loop's run. A native reads its arguments only
  // while it runs, so the next call may take it again; it is marked queued,
  // as the tree walker's temporary for the operand is.
  QEN_ScriptValue* NumberValue(uint32_t i) {
    // While values are counted, one a step of its own as in the tree walker.
    if (counting_ || !keep_) [[unlikely]]
      return context_->NewTempValue();
    for (; keep_->numbers_made <= i; ++keep_->numbers_made) keep_->number_values[keep_->numbers_made] = nullptr;
    QEN_ScriptValue*& value = keep_->number_values[i];
    if (!value && (value = context_->NewValue()) != nullptr)
      value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
    return value;
  }
  // After the call: a value the native turned into something other than a
  // plain number is not taken again.
  void CheckNumberValues(uint32_t places) {
    for (; places; places &= places - 1) {
      QEN_ScriptValue*& value = keep_->number_values[std::countr_zero(places)];
      if (value->data_ || value->addresses_ || !IsFastType(value->type_)) {
        ReleaseValueNow(context_, value, true);
        value = nullptr;
      }
    }
  }

  [[gnu::noinline]] bool Warn(int32_t site) {
    // While values are counted a report shows how many live: the tree walker
    // would hold a value for each result its sentence has made so far,
    // which the form keeps in registers. They are held for the report.
    QEN_Script* script = counting_ ? context_->script_ : nullptr;
    QEN_ScriptValue* held[kMaxRegisters];
    int32_t holding = 0;
    if (script && script->GetValueCounting()) {
      while (holding < temps_ && holding < static_cast<int32_t>(kMaxRegisters) &&
             (held[holding] = script->NewValue()) != nullptr)
        ++holding;
    }
    Under(site, [&] { context_->ReportError(ScratchOr(), SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true); });
    for (int32_t i = holding; i-- > 0;) script->ReleaseValue(held[i]);
    return Settle();
  }

  // --- Access counting. A step counts its tally when it does its work in
  // the form; a sentence or condition handed to the tree walker is counted
  // there, so what the form counted of it since its check is taken back.
  // temps_ follows the values the tree walker's sentence in progress holds.
  // CountRuleOf gives the same for a typed step: the two change together.
  [[gnu::always_inline]] void CountBefore(const Step& step) {
    switch (step.kind) {
      case kCheck:
      case kConditionCheck:
      case kHandSentence:
      case kHandCondition:
        counted_ = {};
        temps_ = 0;
        return;
      case kPosition: temps_ = 0; break;
      // Counted when their guard holds or their append succeeds: else the
      // step they stand for runs (or the tree walker does) and counts.
      case kPositionBinaryIntConstant:
      case kPositionBinaryIntRegisters:
      case kPositionCompareJumpIntConstant:
      case kTextAppend: temps_ = 0; return;
      case kStore:
      case kCompound:
      case kIncrement:
      case kCompareJump:
      case kCompareJumpDoubles:
        if (step.checked) {
          counted_ = {};
          temps_ = 0;
          return;
        }
        break;
      case kBinary:
      case kBinaryIntConstant:
      case kBinaryIntRegisters:
      case kBinaryDoubles:
      case kNot:
      case kTruth: ++temps_; break;
      case kCall: temps_ += step.op; break;
      case kNative: temps_ += step.op == kNativeNumber ? 1 : 0; break;
      default: break;
    }
    Tally(step.tally);
  }
  [[gnu::always_inline]] void CountChecked(const Step& step) {
    if (step.checked) Tally(step.tally);
  }
  // What a general step counts when it does its work, for a typed step
  // that did it in its place: found once per typed form, as a rule of its
  // tally (low 32 bits), whether it starts a sentence or condition, clears
  // or adds to the results made so far (CountBefore, then CountChecked or a
  // text append's own tally).
  static constexpr uint64_t kRuleStart = 1ull << 32;
  static constexpr uint64_t kRuleClear = 1ull << 33;
  static constexpr int kRuleTemps = 40;
  static uint64_t CountRuleOf(const Step& step) {
    uint64_t tally = step.tally;
    switch (step.kind) {
      case kCheck:
      case kConditionCheck:
      case kHandSentence:
      case kHandCondition: return kRuleStart;
      case kPosition:
      case kTextAppend: return kRuleClear | tally;
      case kPositionBinaryIntConstant:
      case kPositionBinaryIntRegisters:
      case kPositionCompareJumpIntConstant: return kRuleClear;
      case kStore:
      case kCompound:
      case kIncrement:
      case kCompareJump:
      case kCompareJumpDoubles: return step.checked ? kRuleStart | tally : tally;
      case kBinary:
      case kBinaryIntConstant:
      case kBinaryIntRegisters:
      case kBinaryDoubles:
      case kNot:
      case kTruth: return uint64_t{1} << kRuleTemps | tally;
      case kCall: return uint64_t{step.op} << kRuleTemps | tally;
      case kNative: return uint64_t{step.op == kNativeNumber ? 1u : 0u} << kRuleTemps | tally;
      default: return tally;
    }
  }
  [[gnu::always_inline]] void CountRule(uint64_t rule, bool body) {
    if (rule & (kRuleStart | kRuleClear)) {
      if (rule & kRuleStart) counted_ = {};
      temps_ = 0;
    } else {
      temps_ += static_cast<int32_t>(rule >> kRuleTemps);
    }
    if (auto tally = static_cast<uint32_t>(rule)) TallyAs(tally, body);
  }
  // Whether a tallied local of this run is counted as the state's.
  bool StateLocalsCounted() const { return !loop_->function && ScriptRunsStateLocals(context_); }
  [[gnu::always_inline]] void TallyAs(uint32_t tally, bool body) {
    uint32_t locals = tally & 0xFFFFu, properties = tally >> 16;
    if (locals) counted_.body = body;
    counted_.locals += locals;
    counted_.properties += properties;
    (body ? totals_.body : totals_.locals) += locals;
    totals_.properties += properties;
  }
  // Counted here and added to the shared counters when the run ends.
  [[gnu::always_inline]] void Tally(uint32_t tally) {
    if (!tally) return;
    uint32_t locals = tally & 0xFFFFu, properties = tally >> 16;
    bool body = !loop_->function && locals && ScriptRunsStateLocals(context_);
    if (locals) counted_.body = body;
    counted_.locals += locals;
    counted_.properties += properties;
    (body ? totals_.body : totals_.locals) += locals;
    totals_.properties += properties;
  }
  void Untally() {
    if (!counting_) [[likely]]
      return;
    (counted_.body ? totals_.body : totals_.locals) -= counted_.locals;
    totals_.properties -= counted_.properties;
    counted_ = {};
  }
  // A run inside another counted run (a call's) leaves its counts to the
  // outermost one, which adds them to the shared counters once.
  void FlushCounts() {
    CountedTotals& held = t_counted.held;
    if (t_counted.runs) {
      held.locals += totals_.locals;
      held.body += totals_.body;
      held.properties += totals_.properties;
      totals_ = {};
      return;
    }
    totals_.locals += held.locals;
    totals_.body += held.body;
    totals_.properties += held.properties;
    held = {};
    if (totals_.locals) CountScriptAccesses(SCRIPT_ACCESS_LOCAL, totals_.locals);
    if (totals_.body) CountScriptAccesses(SCRIPT_ACCESS_BODY, totals_.body);
    if (totals_.properties) CountScriptAccesses(SCRIPT_ACCESS_PROPERTY, totals_.properties);
    totals_ = {};
  }

  // After the tree walker ran: false when the run must end (stopped, or
  // the variables cannot be found again after slots moved).
  bool Settle() {
    if (context_->stop_ || context_->leave_ || context_->break_) return false;
    uint32_t moved = context_->script_ ? context_->script_->GetSlotsMoved() : 0;
    return moved == moved_ || Resolve();
  }

  QEN_ScriptContext* context_;
  QEN_Array* frames_;
  const ScriptCompactLoop* loop_;
  uint32_t moved_ = 0;
  const uint16_t* checks_ = nullptr;
  QEN_ScriptValue** slots_;
  Number* registers_;
  void** places_ = nullptr;  // taken and filled while a typed run goes on
  bool placed_ = false;
  // The object's flags a nested call tests were found fit, and nothing
  // that could change them (the tree walker, a call made outside this
  // loop) has run since.
  bool steady_ = false;
  const Number* constants_;
  const Step* steps_;
  uint32_t nested_ = 0;  // calls running inside this loop
  Number result_ = MakeInt(0);
  uint32_t events_ = 0;                 // works handed to the tree walker so far
  bool counting_ = false;               // the accesses are counted (RunGeneric<true>)
  int32_t temps_ = 0;                   // results made so far by the sentence in progress
  Number answered_[kMaxAnswers];        // each number-giving native's last result (Step::b)
  // What the steps counted since the current sentence's or condition's check.
  struct Counted {
    bool body = false;  // its locals are the state's
    uint32_t locals = 0;
    uint32_t properties = 0;
  } counted_;
  CountedTotals totals_;
  std::unique_ptr<QEN_Array> scratch_;  // made for a function body's first report
  NativeKeep* keep_ = nullptr;
  // In the typed loop: the fast calls (bit: FastCall index) whose checks
  // held and whose kept arguments are in place. Cleared before anything
  // that may run other code, which could replace a callback, switch
  // profiling on or move a slot: a general step (a form with fast calls
  // runs its calls as such) or a declined call. Set when the typed loop
  // starts (left unset here: a runner is made for every nested call).
  uint64_t fast_ready_;
};

ScriptCompactLoop* FunctionForm(QEN_ScriptObjectFunction* function) { return Runner::FormOf(function); }

bool Holds(const ScriptCompactLoop& form) {
  for (const auto& [call, callee] : form.rests) {
    if (Reached(call) != callee || !FunctionForm(callee)) return false;
  }
  return true;
}

ScriptCompactLoop* TranslateFunction(QEN_ScriptObjectFunction* function) {
  Translations& now = t_translations;
  // Functions changed during the translation are checked on the first run.
  function->compact_changes = ScriptFunctionChanges();
  auto* form = new (std::nothrow) ScriptCompactLoop();
  bool kept = false;
  if (form && now.under_way.size() < kStackCalls) {
    now.under_way.push_back(function);
    kept = Translator(*form, function).Function();
    now.under_way.pop_back();
  }
  if (!kept) {
    delete form;
    form = nullptr;
  }
  function->compact = form;
  if (!kept) {
    // Every form resting on a dropped one goes too (each is dropped once:
    // its form is gone after).
    std::vector<QEN_ScriptObjectFunction*> dropped(1, function);
    while (!dropped.empty()) {
      QEN_ScriptObjectFunction* gone = dropped.back();
      dropped.pop_back();
      for (const auto& [caller, callee] : now.rests_on) {
        if (callee != gone || !caller->compact) continue;
        delete caller->compact;
        caller->compact = nullptr;
        dropped.push_back(caller);
      }
    }
  }
  if (now.under_way.empty()) now.rests_on.clear();
  return form;
}

}  // namespace script_compact

bool RunCompactLoop(QEN_ScriptContext* context, QEN_Array* frames, QEN_ScriptSentence* sentence) {
  using script_compact::Runner;
  if (!context || !frames || !sentence || !Runner::Usable(context)) return false;
  ScriptCompactLoop** cache = nullptr;
  uint8_t* tried = nullptr;
  if (auto* loop = SentenceAs<QEN_ScriptSentenceFor>(sentence)) {
    cache = &loop->compact;
    tried = &loop->compact_tried;
  } else if (auto* repeat = SentenceAs<QEN_ScriptSentenceRepeat>(sentence)) {
    cache = &repeat->compact;
    tried = &repeat->compact_tried;
  } else {
    return false;
  }
  if (!*tried) {
    *tried = 1;
    auto* translation = new (std::nothrow) ScriptCompactLoop();
    if (translation && !script_compact::Translator(*translation).Loop(sentence)) {
      delete translation;
      translation = nullptr;
    }
    *cache = translation;
  }
  if (!*cache) return false;
  script_compact::Window window(**cache);
  if (!window.Taken()) return false;
  Runner run(context, frames, **cache, window);
  script_compact::NativeKeep keep(context);
  run.Keep(&keep);
  if (!run.Resolve()) return false;
  run.Run();
  return true;
}

bool RunCompactFunction(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                        QEN_ScriptContext* step_owner, QEN_ScriptValue** result) {
  if (!context || !function || !arguments || !result) return false;
  return script_compact::Runner::FromWalker(context, function, arguments, step_owner, result);
}

int32_t RunCompactIntCall(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function, const int32_t* arguments,
                          uint32_t n, int32_t* result) {
  if (!context || !function || !result || (n && !arguments)) return 0;
  return script_compact::Runner::IntCall(context, function, arguments, n, result);
}
