// Typed forms of a compact translation: the types of registers and slots
// are followed through the steps from the types a run starts with; where
// every path brings one type to a step's operands, the step is replaced by
// one for those types.
#include <cstdint>
#include <vector>

#include "script/runtime/script_compact_form.h"

namespace script_compact {

namespace {

constexpr uint8_t kUnknown = 0;  // several types meet, or none is known
constexpr uint8_t kUnseen = 0xFF;

uint8_t Larger(uint8_t x, uint8_t y) {
  if (!IsFastType(x) || !IsFastType(y)) return kUnknown;
  return x > y ? x : y;
}

// Index of a comparison in COMPACT_COMPARISONS, or -1.
int CompareIndex(uint8_t op) {
  switch (op) {
    case SCRIPT_OP_LESS: return 0;
    case SCRIPT_OP_LESSEQUAL: return 1;
    case SCRIPT_OP_GREAT: return 2;
    case SCRIPT_OP_GREATEQUAL: return 3;
    case SCRIPT_OP_EQUAL:
    case SCRIPT_OP_EQUAL_CS: return 4;
    case SCRIPT_OP_NOTEQUAL: return 5;
    default: return -1;
  }
}

class Typing {
 public:
  Typing(const ScriptCompactLoop& form, const uint8_t* entry)
      : form_(form),
        registers_(form.registers),
        slots_(static_cast<uint32_t>(form.slot_addresses.size())),
        width_(registers_ + slots_),
        steps_(static_cast<uint32_t>(form.steps.size())),
        in_(static_cast<size_t>(steps_) * width_, kUnseen),
        pinned_(slots_, 0),
        seen_(steps_, 0) {
    std::vector<uint8_t> start(width_, kUnknown);
    for (uint32_t s = 0; s < slots_; ++s) {
      uint8_t t = entry[s];
      pinned_[s] = t == kOpaque || form.slot_pointer[s] ? 1 : 0;
      start[registers_ + s] = pinned_[s] || !IsFastType(t) ? kUnknown : t;
    }
    uint32_t parameters = form.function ? form.parameters : 0;
    for (uint32_t p = 0; p < parameters; ++p) start[p] = IsFastType(entry[slots_ + p]) ? entry[slots_ + p] : kUnknown;
    if (steps_) Merge(0, start.data());
  }

  void Flow() {
    std::vector<uint8_t> now(width_);
    while (!work_.empty()) {
      int32_t pc = work_.back();
      work_.pop_back();
      const uint8_t* state = At(pc);
      now.assign(state, state + width_);
      const Step& step = form_.steps[static_cast<size_t>(pc)];
      switch (step.kind) {
        case kReturnValue:
        case kReturn:
        case kEnd: continue;
        case kJump: Merge(step.target, now.data()); continue;
        case kJumpIfFalse:
        case kJumpIfTrue:
        case kCompareJump: Merge(step.target, now.data()); break;
        case kCall:
          if (step.op) now[step.dst] = kUnknown;
          break;
        case kBinary:
          now[step.dst] = IsComparisonKind(step.op) ? static_cast<uint8_t>(TYPE_BOOL)
                                                    : Larger(TypeOf(now.data(), step.a), TypeOf(now.data(), step.b));
          break;
        case kNot:
        case kSetBool:
        case kTruth: now[step.dst] = TYPE_BOOL; break;
        case kListRead: now[step.dst] = kUnknown; break;  // any number type
        case kNative:
          if (step.op == kNativeOutcome) now[step.dst] = TYPE_BOOL;
          if (step.op == kNativeNumber) now[step.dst] = kUnknown;  // any number type
          break;
        case kHandCondition:
          Merge(step.target, now.data());
          Merge(step.next, now.data());
          continue;
        case kStore: Write(now, step, TypeOf(now.data(), step.a)); break;
        case kCompound:
          // A guarded compound goes on typed only when the target keeps its type.
          if (!Guarded(step, now.data()))
            Write(now, step, Larger(TargetType(now.data(), step), TypeOf(now.data(), step.a)));
          break;
        default: break;  // checks (their slow paths leave the typed form), positions, increments
      }
      Merge(pc + 1, now.data());
    }
  }

  void Choose(TypedForm* out) {
    out->steps.assign(steps_, TypedStep{});
    out->any = false;
    for (uint32_t pc = 0; pc < steps_; ++pc) {
      if (!seen_[pc]) continue;  // never reached
      const uint8_t* state = At(static_cast<int32_t>(pc));
      TypedStep typed;
      if (Select(form_.steps[pc], state, &typed)) {
        Locate(form_.steps[pc], state, &typed);
        bool guarded = typed.kind == kCallGuarded || typed.kind == kTreeGuarded || typed.kind == kNativeFast;
        if (guarded && !Guard(state, &typed, &out->call_guards)) continue;  // stays general
        if (typed.kind == kTreeGuarded) out->tree = true;
        if (typed.flags & kTypedKept) out->wide = true;
        out->steps[pc] = typed;
        out->any = true;
      }
    }
    // With fast calls, a call runs as a general step, which makes their
    // checks again after it (see ExecOne); a form without them pays nothing
    // for it. (A loop's calls only: a function body has no fast calls.)
    if (!form_.fast_calls.empty()) {
      for (TypedStep& step : out->steps) {
        if (step.kind == kCallGuarded) step.kind = kTreeGuarded;
      }
    }
    Thread(out);
    // Out of line steps run the rest of a run faster as general steps once
    // an item is stored whole (see kListReadItem).
    if (out->tree) return;
    for (uint32_t pc = 0; pc + 1 < steps_; ++pc) {
      if (out->steps[pc].kind == kListReadItem && StoresWhole(form_.steps[pc], form_.steps[pc + 1])) {
        out->steps[pc].flags |= kTypedStoreWhole;
        out->wide = true;
      }
    }
  }

  // Each step's fall: the step after it, passed over while that one does
  // nothing in the typed loop. A few hops at most, so a loop of jumps ends.
  void Thread(TypedForm* out) const {
    if (steps_ > kMaxTypedSteps) {
      out->any = false;
      return;
    }
    std::vector<TypedStep>& typed = out->steps;
    Fold(typed);
    for (uint32_t pc = 0; pc < steps_; ++pc) {
      uint32_t next = pc + 1;
      for (int hops = 0; hops < 8 && next < steps_; ++hops) {
        const TypedStep& step = typed[next];
        if (step.kind == kPass || Folded(step))
          next = next + 1;
        else if (step.kind == kJumpAlways && step.target >= 0 && static_cast<uint32_t>(step.target) <= steps_)
          next = static_cast<uint32_t>(step.target);
        else
          break;
      }
      typed[pc].fall = static_cast<uint16_t>(next);
    }
    for (uint32_t pc = 0; pc < steps_; ++pc) {
      if (Kept(typed[pc]) && Chained(typed, pc)) typed[pc].flags |= kTypedChained;
      if (Kept(typed[pc]) && JumpsOnOutcome(typed, pc)) typed[pc].flags |= kTypedThenJump;
    }
  }

  // A position right before a native's call or a list read is set by that
  // step: one dispatch less each time round. Jumps to it go on to the step.
  void Fold(std::vector<TypedStep>& typed) const {
    // Only where nothing jumps past the position into what follows it: a
    // step reached so would set a position it never had.
    std::vector<uint8_t> landed(steps_, 0);
    for (const TypedStep& step : typed) {
      if (Jumps(step) && step.target >= 0 && static_cast<uint32_t>(step.target) < steps_) landed[step.target] = 1;
    }
    for (uint32_t pc = 0; pc + 1 < steps_; ++pc) {
      const uint8_t kind = typed[pc].kind;
      if (kind != kSetPosition && kind != kPassPosition) continue;
      const uint32_t at = FoldedInto(typed, pc);
      if (at >= steps_) continue;
      bool entered = false;
      for (uint32_t q = pc + 1; q <= at; ++q) entered = entered || landed[q];
      if (entered) continue;
      typed[pc].flags |= kTypedFolded;
      typed[at].flags |= kTypedPosition;
    }
    for (TypedStep& step : typed) {
      if (!Jumps(step) || step.target < 0 || static_cast<uint32_t>(step.target) >= steps_) continue;
      if (Folded(typed[static_cast<size_t>(step.target)])) {
        ++step.target;
        step.flags |= kTypedPastPosition;
      }
    }
  }

  // The step a position at `pc` folds into: the native's call or list read
  // after it, past condition checks that hold (steps_ when none).
  uint32_t FoldedInto(const std::vector<TypedStep>& typed, uint32_t pc) const {
    uint32_t at = pc + 1;
    while (at < steps_ && at - pc < 4 && typed[at].kind == kPass) ++at;
    if (at >= steps_ || (typed[at].kind != kNativeFast && typed[at].kind != kListReadItem)) return steps_;
    return at;
  }

  static bool Folded(const TypedStep& step) {
    return (step.kind == kSetPosition || step.kind == kPassPosition) && (step.flags & kTypedFolded);
  }

  // The kept call at `at` gives an outcome into a register that the step
  // it falls to jumps on, and on nothing else.
  bool JumpsOnOutcome(const std::vector<TypedStep>& typed, uint32_t at) const {
    const Step& call = form_.steps[at];
    const uint32_t fall = typed[at].fall;
    if (call.op != kNativeOutcome || fall >= steps_) return false;
    const TypedStep& jump = typed[fall];
    return (jump.kind == kJumpIfFalseBool || jump.kind == kJumpIfTrueBool) && jump.a == (kRegister | call.dst);
  }

  static bool Kept(const TypedStep& step) { return step.kind == kNativeFast && (step.flags & kTypedKept); }
  // Steps that read variables and write nothing but registers (or the
  // position), and go on to the step after or jump.
  static bool OnlyRegisters(const TypedStep& step) {
    const uint8_t k = step.kind;
    return k == kPass || k == kPassPosition || k == kSetPosition || k == kJumpAlways || k == kJumpIfFalseBool ||
           k == kJumpIfTrueBool || k == kTruthBool || k == kSetBoolTyped || k == kBinaryGuarded ||
           (k >= kAddInt && k <= kModDouble) || (k >= kSetLtInt && k <= kJumpNeDouble);
  }
  static bool Jumps(const TypedStep& step) {
    const uint8_t k = step.kind;
    return k == kJumpAlways || k == kJumpIfFalseBool || k == kJumpIfTrueBool || (k >= kJumpLtInt && k <= kJumpNeDouble);
  }
  // The kept call at `at` is only reached from the kept call before it,
  // through steps that write only registers: nothing steps in between from
  // elsewhere (a step out of line, which may go anywhere, makes the calls'
  // checks again anyway).
  bool Chained(const std::vector<TypedStep>& typed, uint32_t at) const {
    uint32_t from = at;
    while (from > 0 && OnlyRegisters(typed[from - 1])) --from;
    if (from == 0 || !Kept(typed[from - 1])) return false;
    const uint32_t before = from - 1;  // the previous kept call
    auto inside = [&](uint32_t to) { return to > before && to <= at; };
    for (uint32_t pc = 0; pc < steps_; ++pc) {
      if (pc >= before && pc < at) continue;
      const TypedStep& step = typed[pc];
      if (inside(step.fall) || inside(pc + 1)) return false;
      if (Jumps(step) && step.target >= 0 && inside(static_cast<uint32_t>(step.target))) return false;
      // A list read stored whole goes on past its store, as the store's fall.
      if (step.kind == kListReadItem && (inside(pc + 2) || (pc + 1 < steps_ && inside(typed[pc + 1].fall))))
        return false;
    }
    return true;
  }

  // v = l[i]: the read's register stored as it is into a variable.
  static bool StoresWhole(const Step& read, const Step& store) {
    return store.kind == kStore && !store.local && !store.checked && store.mark == kMarkRead &&
           store.a == (kRegister | read.dst);
  }

 private:
  uint8_t* At(int32_t pc) { return in_.data() + static_cast<size_t>(pc) * width_; }

  uint8_t TypeOf(const uint8_t* state, uint16_t operand) const {
    uint16_t index = operand & kIndexMask;
    switch (operand & kModeMask) {
      case kRegister: return index < registers_ ? state[index] : kUnknown;
      case kSlot: return index < slots_ ? state[registers_ + index] : kUnknown;
      default: return index < form_.constants.size() ? form_.constants[index].tag : kUnknown;
    }
  }
  uint32_t TargetIndex(const Step& step) const { return step.local ? step.dst : registers_ + step.dst; }
  uint8_t TargetType(const uint8_t* state, const Step& step) const { return state[TargetIndex(step)]; }
  void Write(std::vector<uint8_t>& state, const Step& step, uint8_t type) {
    if (!step.local && pinned_[step.dst]) return;
    state[TargetIndex(step)] = type;
  }

  void Merge(int32_t pc, const uint8_t* state) {
    if (pc < 0 || static_cast<uint32_t>(pc) >= steps_) return;
    uint8_t* into = At(pc);
    bool changed = false;
    bool first = !seen_[static_cast<size_t>(pc)];
    for (uint32_t v = 0; v < width_; ++v) {
      uint8_t t = first ? state[v] : (into[v] == state[v] ? into[v] : kUnknown);
      if (t != into[v]) changed = true;
      into[v] = t;
    }
    if (changed || first) {
      seen_[static_cast<size_t>(pc)] = 1;
      work_.push_back(pc);
    }
  }

  // The place of an operand read as a number of the given type.
  uint16_t Place(uint16_t operand, uint8_t type) const {
    uint16_t index = operand & kIndexMask;
    auto constants = static_cast<uint32_t>(form_.constants.size());
    switch (operand & kModeMask) {
      case kRegister: return index;
      case kConstant: return static_cast<uint16_t>(registers_ + index);
      default: {
        bool wide = type == TYPE_LONG || type == TYPE_DOUBLE;
        return static_cast<uint16_t>(registers_ + constants + (wide ? slots_ : 0) + index);
      }
    }
  }

  // Operands (and in-place targets) of steps reading known types become places.
  void Locate(const Step& step, const uint8_t* state, TypedStep* typed) const {
    uint8_t kind = typed->kind;
    bool reads_b = (kind >= kAddInt && kind <= kModDouble) || (kind >= kSetLtInt && kind <= kJumpNeDouble) ||
                   kind == kBinaryGuarded;
    bool in_place = (kind >= kAddToInt && kind <= kDecrementDouble) || kind == kCompoundGuarded;
    bool increment = kind >= kIncrementInt && kind <= kDecrementDouble;
    if (reads_b || kind == kStoreNumber || kind == kStoreWord || kind == kStoreCell || (in_place && !increment)) typed->a = Place(step.a, typed->ta);
    if (reads_b) typed->b = Place(step.b, typed->tb);
    if (in_place) {
      uint16_t target = step.local ? step.dst : static_cast<uint16_t>(kSlot | step.dst);
      typed->dst = Place(target, TargetType(state, step));
    }
  }

  // The slots of known type at a call, a native's call or a step of the
  // tree walker: one that changed one of them leaves the typed steps. The
  // typing changes no slot at such a step, so these are the types the
  // steps after it take for known.
  // False when the list would outgrow what a step's 16-bit start indexes.
  bool Guard(const uint8_t* state, TypedStep* typed, std::vector<uint16_t>* guards) const {
    if (guards->size() + slots_ > 0xFFFF) return false;
    typed->a = static_cast<uint16_t>(guards->size());
    for (uint32_t s = 0; s < slots_; ++s) {
      uint8_t t = state[registers_ + s];
      if (t != kUnknown && t != kUnseen) guards->push_back(static_cast<uint16_t>(s << 8 | t));
    }
    typed->b = static_cast<uint16_t>(guards->size() - typed->a);
    return true;
  }

  // The checked slots of a step all hold numbers of the fast types.
  bool ChecksHold(const Step& step, const uint8_t* state) const {
    for (uint32_t i = 0; i < step.count; ++i) {
      if (!IsFastType(state[registers_ + form_.checks[step.first + i]])) return false;
    }
    return true;
  }

  // A compound of a known number target with a register operand whose type
  // only the run knows (a list item): typed with a check of the register.
  bool Guarded(const Step& step, const uint8_t* state) const {
    return step.kind == kCompound && (step.a & kModeMask) == kRegister && TypeOf(state, step.a) == kUnknown &&
           IsFastType(TargetType(state, step)) && step.op >= SCRIPT_OP_ADD && step.op <= SCRIPT_OP_MUL &&
           (!step.checked || ChecksHold(step, state));
  }

  // Typed kinds come in groups by type: int, long, float, double.
  static uint8_t Group(uint8_t t) {
    switch (t) {
      case TYPE_INT: return 0;
      case TYPE_LONG: return 1;
      case TYPE_FLOAT: return 2;
      default: return 3;
    }
  }

  // A binary step whose operands are numbers of known types, or registers
  // whose type the run finds in their tags (their type unknown here: the
  // result's stays unknown too).
  static bool TagGuarded(const Step& step, int compare, TypedStep* typed) {
    bool tag_a = (step.a & kModeMask) == kRegister && typed->ta == kUnknown;
    bool tag_b = (step.b & kModeMask) == kRegister && typed->tb == kUnknown;
    if (!tag_a && !tag_b) return false;
    if ((!tag_a && !IsFastType(typed->ta)) || (!tag_b && !IsFastType(typed->tb))) return false;
    if (compare >= 0) {
      typed->target = kSetLtInt + compare;
    } else {
      int column = step.op == SCRIPT_OP_MOD ? 4 : step.op - SCRIPT_OP_ADD;
      if (column < 0 || column > 4) return false;
      typed->target = kAddInt + column;
    }
    typed->kind = kBinaryGuarded;
    typed->flags |= (tag_a ? kTypedTagA : 0) | (tag_b ? kTypedTagB : 0);
    if (typed->target != kDivInt && typed->target != kModInt) typed->flags |= kTypedIntsAsIs;
    return true;
  }

  bool Select(const Step& step, const uint8_t* state, TypedStep* typed) {
    typed->dst = step.dst;
    typed->a = step.a;
    typed->b = step.b;
    typed->target = step.target;
    if (step.local) typed->flags |= kTypedLocal;
    uint8_t ta = step.kind == kCheck || step.kind == kConditionCheck ? 0 : TypeOf(state, step.a);
    uint8_t tb = TypeOf(state, step.b);
    typed->ta = ta;
    typed->tb = tb;
    switch (step.kind) {
      case kCheck:
        if (!ChecksHold(step, state)) return false;
        typed->kind = kPassPosition;
        return true;
      case kConditionCheck:
        if (!ChecksHold(step, state)) return false;
        typed->kind = kPass;
        return true;
      case kPosition: typed->kind = kSetPosition; return true;
      case kJump: typed->kind = kJumpAlways; return true;
      case kSetBool: typed->kind = kSetBoolTyped; return true;
      case kTruth:
        if ((step.a & kModeMask) != kRegister || ta != TYPE_BOOL) return false;
        typed->kind = kTruthBool;
        return true;
      case kJumpIfFalse:
      case kJumpIfTrue:
        if ((step.a & kModeMask) != kRegister || ta != TYPE_BOOL) return false;
        typed->kind = step.kind == kJumpIfFalse ? kJumpIfFalseBool : kJumpIfTrueBool;
        return true;
      case kCall: typed->kind = kCallGuarded; return true;
      case kNative:
        typed->kind = step.next > 0 ? kNativeFast : kTreeGuarded;
        if (step.next > 0 && form_.fast_calls[static_cast<size_t>(step.next - 1)].kept != kNotKept) {
          typed->flags |= kTypedKept;
          typed->target = step.next - 1;
        }
        return true;
      case kHandSentence:
      case kHandCondition: typed->kind = kTreeGuarded; return true;
      case kBinary: {
        uint8_t t = Larger(ta, tb);
        int compare = CompareIndex(step.op);
        if (t == kUnknown) return TagGuarded(step, compare, typed);
        if (compare >= 0) {
          typed->kind = static_cast<uint8_t>(kSetLtInt + Group(t) * 6 + compare);
          return true;
        }
        static constexpr uint8_t kArithmetic[4][5] = {{kAddInt, kSubInt, kMulInt, kDivInt, kModInt},
                                                      {kAddLong, kSubLong, kMulLong, kDivLong, kModLong},
                                                      {kAddFloat, kSubFloat, kMulFloat, kDivFloat, kModFloat},
                                                      {kAddDouble, kSubDouble, kMulDouble, kDivDouble, kModDouble}};
        int column = step.op == SCRIPT_OP_MOD ? 4 : step.op - SCRIPT_OP_ADD;
        if (column < 0 || column > 4) return false;
        typed->kind = kArithmetic[Group(t)][column];
        return typed->kind != kGeneric;
      }
      case kCompareJump: {
        if (step.checked && !ChecksHold(step, state)) return false;
        uint8_t t = Larger(ta, tb);
        int compare = CompareIndex(step.op);
        if (t == kUnknown || compare < 0) return false;
        typed->kind = static_cast<uint8_t>(kJumpLtInt + Group(t) * 6 + compare);
        if (step.dst) typed->flags |= kTypedExpect;
        return true;
      }
      case kStore:
        if (step.checked && !ChecksHold(step, state)) return false;
        if (!IsFastType(ta) || (!step.local && pinned_[step.dst])) return false;
        typed->kind = kStoreNumber;
        if (!step.local && TargetType(state, step) == ta)
          typed->kind = ta == TYPE_INT || ta == TYPE_FLOAT ? kStoreWord : kStoreCell;
        if (step.checked) typed->flags |= kTypedPosition;
        return true;
      case kCompound: {
        if (step.checked && !ChecksHold(step, state)) return false;
        uint8_t target = TargetType(state, step);
        bool guarded = Guarded(step, state);
        if (guarded) ta = target;
        // The target keeps its type: the operand is not wider.
        if (!IsFastType(target) || !IsFastType(ta) || Larger(target, ta) != target) return false;
        static constexpr uint8_t kCompound[4][3] = {{kAddToInt, kSubFromInt, kMulIntoInt},
                                                    {kAddToLong, kSubFromLong, kMulIntoLong},
                                                    {kAddToFloat, kSubFromFloat, kMulIntoFloat},
                                                    {kAddToDouble, kSubFromDouble, kMulIntoDouble}};
        if (step.op < SCRIPT_OP_ADD || step.op > SCRIPT_OP_MUL) return false;
        typed->kind = kCompound[Group(target)][step.op - SCRIPT_OP_ADD];
        if (step.checked) typed->flags |= kTypedPosition;
        if (guarded) {
          typed->b = typed->kind;
          typed->kind = kCompoundGuarded;
          typed->tb = target;
        }
        return true;
      }
      case kIncrement: {
        if (step.checked && !ChecksHold(step, state)) return false;
        uint8_t target = TargetType(state, step);
        bool up = step.op == SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS;
        switch (target) {
          case TYPE_INT: typed->kind = up ? kIncrementInt : kDecrementInt; break;
          case TYPE_LONG: typed->kind = up ? kIncrementLong : kDecrementLong; break;
          case TYPE_FLOAT: typed->kind = up ? kIncrementFloat : kDecrementFloat; break;
          case TYPE_DOUBLE: typed->kind = up ? kIncrementDouble : kDecrementDouble; break;
          default: return false;
        }
        if (step.checked) typed->flags |= kTypedPosition;
        return true;
      }
      case kListRead:
        typed->kind = kListReadItem;
        return true;
      case kListAppend: typed->kind = kListAppendItem; return true;
      case kTextAppend:
        typed->kind = kTextAppendInPlace;
        typed->flags |= kTypedPosition;
        return true;
      default: return false;
    }
  }

  const ScriptCompactLoop& form_;
  uint32_t registers_;
  uint32_t slots_;
  uint32_t width_;
  uint32_t steps_;
  std::vector<uint8_t> in_;  // each step's incoming types
  std::vector<uint8_t> pinned_;
  std::vector<uint8_t> seen_;
  std::vector<int32_t> work_;
};

}  // namespace

void BuildTypedForm(const ScriptCompactLoop& form, const uint8_t* entry, TypedForm* out) {
  Typing typing(form, entry);
  typing.Flow();
  typing.Choose(out);
}

}  // namespace script_compact
