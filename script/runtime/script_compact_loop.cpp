// The compact loop form: translation of a loop sentence into steps, and the
// step loop that runs them. See script_compact_loop.h for what is covered.
#include "script/runtime/script_compact_loop.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_number_compare.h"
#include "script/runtime/script_plain_slot.h"

namespace script_compact {

// Small fixed limits keep the run's registers and slots on the native
// stack; a loop needing more stays with the tree walker.
constexpr uint32_t kMaxRegisters = 64;
constexpr uint32_t kMaxSlots = 48;
constexpr uint32_t kMaxConstants = 64;

// Operand encoding: the top two bits choose register, slot or constant.
constexpr uint16_t kRegister = 0x0000;
constexpr uint16_t kSlot = 0x4000;
constexpr uint16_t kConstant = 0x8000;
constexpr uint16_t kModeMask = 0xC000;
constexpr uint16_t kIndexMask = 0x3FFF;

// A number of the form: the value's own type code and an 8-byte payload.
struct Number {
  uint8_t tag;
  union {
    int32_t i;
    int64_t l;
    float f;
    double d;
  };
};
static_assert(sizeof(Number) == 16, "a number is a tag and one 8-byte payload");

Number MakeInt(int32_t n) {
  Number x;
  x.tag = TYPE_INT;
  x.l = 0;
  x.i = n;
  return x;
}

Number MakeBool(bool b) {
  Number x;
  x.tag = TYPE_BOOL;
  x.l = 0;
  x.i = b ? 1 : 0;
  return x;
}

constexpr uint32_t kFastTypes = (1u << TYPE_INT) | (1u << TYPE_LONG) | (1u << TYPE_FLOAT) | (1u << TYPE_DOUBLE);
bool IsFastType(uint8_t t) { return t < 32 && ((kFastTypes >> t) & 1u) != 0; }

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

bool IsDivision(uint8_t kind) { return kind == SCRIPT_OP_DIV || kind == SCRIPT_OP_MOD; }

// An arithmetic operator on two numbers of type t (already widened).
// Integer divisors are known not to be 0.
Number Arithmetic(uint8_t kind, const Number& x, const Number& y, uint8_t t) {
  Number r;
  r.tag = t;
  r.l = 0;
  switch (t) {
    case TYPE_INT: {
      auto a = static_cast<uint32_t>(x.i), b = static_cast<uint32_t>(y.i);
      switch (kind) {
        case SCRIPT_OP_ADD: r.i = static_cast<int32_t>(a + b); break;
        case SCRIPT_OP_SUB: r.i = static_cast<int32_t>(a - b); break;
        case SCRIPT_OP_MUL: r.i = static_cast<int32_t>(a * b); break;
        default: r.i = ScriptDivideSigned(x.i, y.i, kind == SCRIPT_OP_MOD); break;
      }
      return r;
    }
    case TYPE_LONG: {
      auto a = static_cast<uint64_t>(x.l), b = static_cast<uint64_t>(y.l);
      switch (kind) {
        case SCRIPT_OP_ADD: r.l = static_cast<int64_t>(a + b); break;
        case SCRIPT_OP_SUB: r.l = static_cast<int64_t>(a - b); break;
        case SCRIPT_OP_MUL: r.l = static_cast<int64_t>(a * b); break;
        default: r.l = ScriptDivideSigned(x.l, y.l, kind == SCRIPT_OP_MOD); break;
      }
      return r;
    }
    case TYPE_FLOAT:
      switch (kind) {
        case SCRIPT_OP_ADD: r.f = x.f + y.f; break;
        case SCRIPT_OP_SUB: r.f = x.f - y.f; break;
        case SCRIPT_OP_MUL: r.f = x.f * y.f; break;
        case SCRIPT_OP_DIV: r.f = x.f / y.f; break;
        default: r.f = std::fmod(x.f, y.f); break;
      }
      return r;
    default:
      switch (kind) {
        case SCRIPT_OP_ADD: r.d = x.d + y.d; break;
        case SCRIPT_OP_SUB: r.d = x.d - y.d; break;
        case SCRIPT_OP_MUL: r.d = x.d * y.d; break;
        case SCRIPT_OP_DIV: r.d = x.d / y.d; break;
        default: r.d = std::fmod(x.d, y.d); break;
      }
      return r;
  }
}

bool IsComparisonKind(uint8_t kind) {
  return kind == SCRIPT_OP_EQUAL || kind == SCRIPT_OP_EQUAL_CS || kind == SCRIPT_OP_NOTEQUAL ||
         kind == SCRIPT_OP_GREAT || kind == SCRIPT_OP_LESS || kind == SCRIPT_OP_GREATEQUAL ||
         kind == SCRIPT_OP_LESSEQUAL;
}

bool IsArithmeticKind(uint8_t kind) {
  return kind == SCRIPT_OP_ADD || kind == SCRIPT_OP_SUB || kind == SCRIPT_OP_MUL || IsDivision(kind);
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

// Where a warning or a sentence handed to the tree walker would find the
// frame the tree walker has on top there: a block frame at a program
// counter, the loop's frame with its condition, or (own = 0) the frames as
// they are, for the first test of the outermost loop.
struct Site {
  QEN_Array* block = nullptr;
  int32_t program_counter = 0;
  ScriptCondition* condition = nullptr;
  uint8_t loop = 0;
  uint8_t own = 1;
};

enum StepKind : uint8_t {
  kCheck,           // position; a sentence with a slow variable runs in the tree walker
  kConditionCheck,  // a condition with a slow variable is tested by the tree walker
  kPosition,
  kBinary,
  kNot,
  kSetBool,
  kTruth,
  kJump,
  kJumpIfFalse,
  kJumpIfTrue,
  kCompareJump,  // jumps when the comparison's outcome equals dst (0 or 1)
  kStore,
  kCompound,
  kIncrement,
  kReturn,
  kEnd,
};

struct Step {
  uint8_t kind = kEnd;
  uint8_t op = 0;       // operator or sentence kind
  uint8_t checked = 0;  // a one-step sentence or condition doing its own check
  uint8_t negate = 0;   // kCompareJump: the condition's negate flag
  uint16_t dst = 0;  // register, or the slot written
  uint16_t a = 0;    // operands
  uint16_t b = 0;
  int32_t target = 0;  // jump; kCheck: the sentence's end; kConditionCheck: where false goes
  int32_t next = 0;    // kConditionCheck: where true goes
  int32_t site = -1;
  uint32_t first = 0;  // kCheck, kConditionCheck: the slots read, in checks
  uint32_t count = 0;
  const void* subject = nullptr;  // debug info, sentence or condition
};

}  // namespace script_compact

class ScriptCompactLoop {
 public:
  std::vector<script_compact::Step> steps;
  std::vector<script_compact::Number> constants;
  std::vector<uint16_t> checks;
  std::vector<script_compact::Site> sites;
  std::vector<QEN_ScriptValue*> slot_leaves;  // a leaf naming each slot, resolved per run
  std::vector<uint16_t> slot_addresses;
  uint32_t registers = 0;
};

void DeleteCompactLoop(ScriptCompactLoop* loop) { delete loop; }

namespace script_compact {

// The translation of one loop sentence; any node outside the form makes it
// fail, and the tree walker keeps the loop.
class Translator {
 public:
  explicit Translator(ScriptCompactLoop& out) : out_(out) {}

  bool Loop(QEN_ScriptSentence* sentence) {
    Site outside;
    outside.own = 0;
    if (!LoopBody(sentence, outside)) return false;
    Emit(Step{});  // kEnd
    return out_.registers <= kMaxRegisters && out_.slot_leaves.size() <= kMaxSlots &&
           out_.constants.size() <= kMaxConstants;
  }

 private:
  struct LoopLabels {
    std::vector<int32_t> breaks;
    std::vector<int32_t> continues;
  };

  int32_t Here() const { return static_cast<int32_t>(out_.steps.size()); }
  int32_t Emit(const Step& step) {
    out_.steps.push_back(step);
    return Here() - 1;
  }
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

  // The slot of a plain one-step variable reference, or -1: the static half
  // of the plain-slot test; the slot itself is found per run.
  int32_t SlotOf(QEN_ScriptValue* value) {
    if (!value) return -1;
    uint8_t ref = value->GetRefKind();
    if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) return -1;
    const QEN_Array& records = value->GetAddresses();
    if (records.GetCount() != 1) return -1;
    auto* record = static_cast<QEN_ScriptAddress*>(records.Get(0));
    const QEN_ScriptObjectProperty* declaration = record ? record->property : nullptr;
    if (!declaration || record->call || !record->indexes.IsEmpty()) return -1;
    if ((declaration->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) ||
        declaration->GetRefKind() != SCRIPT_REF_NONE || declaration->IsConstant() || declaration->GetAccessors())
      return -1;
    uint16_t address = declaration->GetPropertyIndex();
    for (size_t i = 0; i < out_.slot_addresses.size(); ++i) {
      if (out_.slot_addresses[i] == address) return static_cast<int32_t>(i);
    }
    out_.slot_addresses.push_back(address);
    out_.slot_leaves.push_back(value);
    return static_cast<int32_t>(out_.slot_leaves.size() - 1);
  }

  void NoteRead(int32_t slot) {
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
      int32_t slot = SlotOf(value);
      if (slot < 0) return false;
      NoteRead(slot);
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
    if (!Expression(node->Right(), &b, &tb)) return false;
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

  // A condition: false jumps are added to *falses.
  bool Condition(ScriptCondition* condition, int32_t site, std::vector<int32_t>* falses) {
    if (!condition || !condition->expression) return false;
    uint32_t mark = next_register_;
    int32_t check = BeginCheck(kConditionCheck, condition, site);
    QEN_ScriptExpression* root = condition->expression;
    Step jump;
    if (IsComparisonKind(root->GetKind())) {
      // The comparison decides the jump itself: no truth register.
      bool ta, tb;
      if (!Expression(root->Left(), &jump.a, &ta) || !Expression(root->Right(), &jump.b, &tb) || ta || tb) return false;
      jump.kind = kCompareJump;
      jump.op = root->GetKind();
      jump.dst = condition->negate ? 1 : 0;
    } else {
      bool truth;
      if (!Expression(root, &jump.a, &truth)) return false;
      jump.kind = condition->negate ? kJumpIfTrue : kJumpIfFalse;
    }
    FinishCheck(check);
    next_register_ = mark;
    if (jump.kind == kCompareJump && Here() == check + 1) {
      const Step& lead = out_.steps[static_cast<size_t>(check)];
      jump.first = lead.first;
      jump.count = lead.count;
      jump.subject = condition;
      jump.site = site;
      jump.checked = 1;
      jump.negate = condition->negate;
      out_.steps[static_cast<size_t>(check)] = jump;
      falses->push_back(check);
      return true;
    }
    falses->push_back(Emit(jump));
    falses->push_back(check);
    out_.steps[static_cast<size_t>(check)].next = Here();
    return true;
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
      auto* sentence = static_cast<QEN_ScriptSentence*>(block->Get(static_cast<int32_t>(i)));
      if (!sentence || !Sentence(sentence, BlockSite(block, i, frame), loop)) return false;
    }
    return true;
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
    int32_t check = BeginCheck(kCheck, sentence, AddSite(site));
    int32_t slot = SlotOf(assign->target);
    if (slot < 0) return false;
    if (compound || counting) NoteRead(slot);
    Step step;
    step.dst = static_cast<uint16_t>(slot);
    step.op = static_cast<uint8_t>(kind);
    step.site = current_site_;
    if (counting) {
      step.kind = kIncrement;
    } else {
      uint32_t mark = next_register_;
      bool truth;
      if (!Expression(assign->expression, &step.a, &truth)) return false;
      if (compound && truth) return false;
      next_register_ = mark;
      step.kind = compound ? kCompound : kStore;
      if (compound) step.op = OperatorOf(kind);
    }
    if (Here() == check + 1) {
      // Nothing computed before the store: the step checks for itself.
      FinishCheck(check);
      const Step& lead = out_.steps[static_cast<size_t>(check)];
      step.first = lead.first;
      step.count = lead.count;
      step.subject = sentence;
      step.checked = 1;
      out_.steps[static_cast<size_t>(check)] = step;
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
      case SCRIPT_SENTENCE_RETURN: {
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
      if (!Condition(branch->condition, here, &falses)) return false;
      if (!Block(&branch->body, Site{}, loop, nullptr)) return false;
      Step jump;
      jump.kind = kJump;
      ends.push_back(Emit(jump));
      PatchFalse(falses, Here());
    }
    if (!Block(&choice->else_body, Site{}, loop, nullptr)) return false;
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
    std::vector<int32_t> exits;
    if (test_first && !Condition(condition, AddSite(outside), &exits)) return false;
    Site frame;
    frame.condition = condition;
    frame.loop = 1;
    frame.block = body;
    LoopLabels labels;
    std::vector<int32_t> starts;
    int32_t top = Here();
    if (!Block(body, frame, &labels, &starts)) return false;
    int32_t restart = Here();
    Patch(labels.continues, starts.empty() ? restart : starts.back());
    // The loop's frame on top with its counter back at 0 while it tests again.
    Site again = frame;
    again.program_counter = 0;
    std::vector<int32_t> falses;
    if (!Condition(condition, AddSite(again), &falses)) return false;
    // Tested again at the bottom: holding goes back to the top, failing
    // falls through out of the loop.
    Step& back = out_.steps[static_cast<size_t>(falses[0])];
    if (back.kind == kCompareJump)
      back.dst ^= 1;
    else
      back.kind = back.kind == kJumpIfFalse ? kJumpIfTrue : kJumpIfFalse;
    back.target = top;
    if (falses.size() > 1) {
      Step& slow = out_.steps[static_cast<size_t>(falses[1])];
      slow.next = top;
      slow.target = Here();
    }
    PatchFalse(exits, Here());
    Patch(labels.breaks, Here());
    return true;
  }

  ScriptCompactLoop& out_;
  std::vector<uint16_t> reads_;
  uint32_t next_register_ = 0;
  int32_t current_site_ = -1;
};

// The step loop; a friend of the context and the value for the fields the
// tree walker reads inline too.
class Runner {
 public:
  Runner(QEN_ScriptContext* context, QEN_Array* frames, const ScriptCompactLoop& loop)
      : context_(context), frames_(frames), loop_(loop) {}

  static bool Usable(QEN_ScriptContext* context) {
    if (!context->compact_form_ || context->background_) return false;
    return !(context->script_ && context->script_->GetValueCounting());
  }

  // Finds every slot; false when one is not a plain variable holding a
  // number (or nothing) now.
  bool Resolve() {
    for (size_t i = 0; i < loop_.slot_leaves.size(); ++i) {
      QEN_ScriptValue* slot =
          ScriptPlainSlot(loop_.slot_leaves[i], context_->current_locals_, context_->current_local_count_,
                          context_->properties_, context_->property_count_);
      if (!slot || slot->GetRefKind() != SCRIPT_REF_NONE || slot->type_ > TYPE_DOUBLE) return false;
      slots_[i] = slot;
    }
    moved_ = context_->script_ ? context_->script_->GetSlotsMoved() : 0;
    return true;
  }

  void Run() {
    checks_ = loop_.checks.data();
    for (size_t i = 0; i < loop_.constants.size(); ++i) constants_[i] = loop_.constants[i];
    const Step* steps = loop_.steps.data();
    int32_t pc = 0;
    for (;;) {
      const Step& step = steps[pc++];
      switch (step.kind) {
        case kCheck:
          if (!CheckedSentence(step)) {
            if (!Settle()) return;
            pc = step.target;
          }
          break;
        case kConditionCheck:
          if (!AllFast(step)) {
            bool holds = SlowCondition(step);
            if (!Settle()) return;
            pc = holds ? step.next : step.target;
          }
          break;
        case kPosition:
          context_->source_position_ = static_cast<ScriptDebugInfo*>(const_cast<void*>(step.subject));
          break;
        case kBinary: {
          Number& r = registers_[step.dst];
          if (!Binary(step.op, Read(step.a), Read(step.b), r)) {
            r = MakeInt(0);
            if (!Warn(step.site)) return;
          }
          break;
        }
        case kNot: registers_[step.dst] = MakeBool(!TruthOf(Read(step.a))); break;
        case kSetBool: registers_[step.dst] = MakeBool(step.op != 0); break;
        case kTruth: registers_[step.dst] = MakeBool(TruthOf(Read(step.a))); break;
        case kJump: pc = step.target; break;
        case kJumpIfFalse:
          if (!TruthOf(Read(step.a))) pc = step.target;
          break;
        case kJumpIfTrue:
          if (TruthOf(Read(step.a))) pc = step.target;
          break;
        case kCompareJump:
          if (step.checked && !AllFast(step)) {
            bool holds = SlowCondition(step);
            if (!Settle()) return;
            if (holds == (step.dst != step.negate)) pc = step.target;
            break;
          }
          if (CompareOf(step.op, Read(step.a), Read(step.b)) == (step.dst != 0)) pc = step.target;
          break;
        case kStore:
          if (step.checked && !CheckedSentence(step)) {
            if (!Settle()) return;
            break;
          }
          Store(slots_[step.dst], Read(step.a));
          break;
        case kCompound:
          if (step.checked && !CheckedSentence(step)) {
            if (!Settle()) return;
            break;
          }
          if (!AddInPlace(step) && !Compound(step)) return;
          break;
        case kIncrement: {
          if (step.checked && !CheckedSentence(step)) {
            if (!Settle()) return;
            break;
          }
          QEN_ScriptValue* slot = slots_[step.dst];
          if (slot->type_ == TYPE_INT && !slot->data_ && slot->addresses_.IsEmpty())
            slot->word_ += step.op == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS ? 1u : ~0u;
          else
            Increment(slot, step.op == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS);
          break;
        }
        case kReturn: {
          auto* sentence = const_cast<QEN_ScriptSentence*>(static_cast<const QEN_ScriptSentence*>(step.subject));
          Under(step.site, [&] { context_->ExecuteSentence(frames_, sentence); });
          return;
        }
        default: return;
      }
    }
  }

 private:
  static Number FromSlot(const QEN_ScriptValue* v) {
    Number x;
    x.tag = v->type_;
    x.l = 0;
    switch (v->type_) {
      case TYPE_INT: x.i = static_cast<int32_t>(v->word_); break;
      case TYPE_FLOAT: std::memcpy(&x.f, &v->word_, 4); break;
      default: std::memcpy(&x.l, &v->cell_, 8); break;  // long and double
    }
    return x;
  }

  // A number stored as the tree walker's setters and copies store it.
  static void Store(QEN_ScriptValue* v, const Number& x) {
    if (v->data_ || !v->addresses_.IsEmpty()) {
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
    v->type_ = x.tag;
    v->word_ = 0;
    v->cell_ = 0;
    switch (x.tag) {
      case TYPE_BOOL:
      case TYPE_INT: v->word_ = static_cast<uint32_t>(x.i); break;
      case TYPE_FLOAT: std::memcpy(&v->word_, &x.f, 4); break;
      default: std::memcpy(&v->cell_, &x.l, 8); break;
    }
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
  bool CheckedSentence(const Step& step) {
    context_->source_position_ = static_cast<const QEN_ScriptSentence*>(step.subject)->debug_info;
    if (AllFast(step)) return true;
    SlowSentence(step);
    return false;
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
    if (step.op != SCRIPT_OP_ADD || slot->data_ || !slot->addresses_.IsEmpty()) return false;
    Number y = Read(step.a);
    switch (slot->type_) {
      case TYPE_INT:
        if (y.tag != TYPE_INT) return false;
        slot->word_ += static_cast<uint32_t>(y.i);
        return true;
      case TYPE_LONG:
        // An int operand widens to the long target.
        if (y.tag != TYPE_INT && y.tag != TYPE_LONG) return false;
        slot->cell_ += static_cast<uint64_t>(y.tag == TYPE_INT ? static_cast<int64_t>(y.i) : y.l);
        return true;
      case TYPE_DOUBLE: {
        if (y.tag != TYPE_DOUBLE) return false;
        double x;
        std::memcpy(&x, &slot->cell_, 8);
        x += y.d;
        std::memcpy(&slot->cell_, &x, 8);
        return true;
      }
      default: return false;
    }
  }

  // The compound kinds on a slot of a fast type: a narrower target takes
  // the operand's type first, a zero divisor leaves it as it is.
  bool Compound(const Step& step) {
    QEN_ScriptValue* slot = slots_[step.dst];
    Number y = Read(step.a);
    Number x = FromSlot(slot);
    if (x.tag < y.tag) {
      x = Widen(x, y.tag);
      Store(slot, x);
    }
    uint8_t t = x.tag;
    y = Widen(y, t);
    uint8_t op = step.op;
    if (IsDivision(op)) {
      bool zero = t == TYPE_INT ? y.i == 0 : t == TYPE_LONG ? y.l == 0 : t == TYPE_FLOAT ? y.f == 0.0f : y.d == 0.0;
      if (zero) return Warn(step.site);
    }
    Store(slot, Arithmetic(op, x, y, t));
    return true;
  }

  static void Increment(QEN_ScriptValue* slot, bool up) {
    Number x = FromSlot(slot);
    switch (x.tag) {
      case TYPE_INT: x.i = static_cast<int32_t>(static_cast<uint32_t>(x.i) + (up ? 1u : ~0u)); break;
      case TYPE_LONG: x.l = static_cast<int64_t>(static_cast<uint64_t>(x.l) + (up ? 1u : ~uint64_t{0})); break;
      case TYPE_FLOAT: x.f += up ? 1.0f : -1.0f; break;
      default: x.d += up ? 1.0 : -1.0; break;
    }
    Store(slot, x);
  }

  // Runs what the tree walker does (a report, a sentence) with the frame it
  // would have on top there, inside a step of its own for its temporaries.
  template <typename Work>
  void Under(int32_t site_index, Work work) {
    const Site* site = site_index >= 0 ? &loop_.sites[static_cast<size_t>(site_index)] : nullptr;
    context_->PushTemporaries();
    ScriptFrame* frame = site && site->own ? ScriptFrame::New() : nullptr;
    uint32_t depth = frames_->GetCount();
    if (frame) {
      frame->block = site->block;
      frame->program_counter = site->program_counter;
      frame->repeat_condition = site->condition;
      frame->loop = site->loop;
      if (frames_->Push(frame) < 0) {
        ScriptFrame::Delete(frame);
        frame = nullptr;
      }
    }
    work();
    // An error or a return unwinds the frames, this one with them.
    if (frame && frames_->GetCount() == depth + 1 && frames_->Get(static_cast<int32_t>(depth)) == frame) {
      frames_->Pop();
      ScriptFrame::Delete(frame);
    }
    context_->PopTemporaries();
  }

  [[gnu::noinline]] bool Warn(int32_t site) {
    Under(site, [&] { context_->ReportError(frames_, SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true); });
    return Settle();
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
  const ScriptCompactLoop& loop_;
  uint32_t moved_ = 0;
  const uint16_t* checks_ = nullptr;
  QEN_ScriptValue* slots_[kMaxSlots] = {};
  Number registers_[kMaxRegisters];
  Number constants_[kMaxConstants];
};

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
  Runner run(context, frames, **cache);
  if (!run.Resolve()) return false;
  run.Run();
  return true;
}
