// The compact form's translated program: numbers, steps, the translation
// itself, and the typed forms chosen by the types a run starts with.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "script/runtime/script_types.h"

class QEN_Array;
class QEN_HashTable;
class QEN_ScriptObjectFunction;
class QEN_ScriptSentenceCall;
class QEN_ScriptValue;
struct ScriptCondition;
struct ScriptDebugInfo;
namespace native_fast {
struct Argument;
}

namespace script_compact {

// Small fixed limits keep the run's registers and slots on the native
// stack; a loop needing more stays with the tree walker.
constexpr uint32_t kMaxRegisters = 64;
constexpr uint32_t kMaxSlots = 48;
constexpr uint32_t kMaxConstants = 64;
constexpr uint32_t kMaxArguments = 16;
// A call's locals and registers come from a per-thread stack of numbers;
// a call that does not fit there is left to the tree walker.
constexpr uint32_t kStackNumbers = 16384;
constexpr uint32_t kStackSlots = 4096;
constexpr uint32_t kStackPlaces = 16384;
// Calls run inside one step loop; the call depth limit keeps below this.
constexpr uint32_t kStackCalls = 512;

// Operand encoding: the top two bits choose register, slot or constant.
constexpr uint16_t kRegister = 0x0000;
constexpr uint16_t kSlot = 0x4000;
constexpr uint16_t kConstant = 0x8000;
constexpr uint16_t kModeMask = 0xC000;
// A native's operand only: a literal of the tree, passed as it is.
constexpr uint16_t kLiteral = 0xC000;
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

inline Number MakeInt(int32_t n) {
  Number x;
  x.tag = TYPE_INT;
  x.l = 0;
  x.i = n;
  return x;
}

inline Number MakeBool(bool b) {
  Number x;
  x.tag = TYPE_BOOL;
  x.l = 0;
  x.i = b ? 1 : 0;
  return x;
}

constexpr uint32_t kFastTypes = (1u << TYPE_INT) | (1u << TYPE_LONG) | (1u << TYPE_FLOAT) | (1u << TYPE_DOUBLE);
inline bool IsFastType(uint8_t t) { return t < 32 && ((kFastTypes >> t) & 1u) != 0; }

inline bool IsDivision(uint8_t kind) { return kind == SCRIPT_OP_DIV || kind == SCRIPT_OP_MOD; }

inline bool IsComparisonKind(uint8_t kind) {
  return kind == SCRIPT_OP_EQUAL || kind == SCRIPT_OP_EQUAL_CS || kind == SCRIPT_OP_NOTEQUAL ||
         kind == SCRIPT_OP_GREAT || kind == SCRIPT_OP_LESS || kind == SCRIPT_OP_GREATEQUAL ||
         kind == SCRIPT_OP_LESSEQUAL;
}

inline bool IsArithmeticKind(uint8_t kind) {
  return kind == SCRIPT_OP_ADD || kind == SCRIPT_OP_SUB || kind == SCRIPT_OP_MUL || IsDivision(kind);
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

// A stored or appended number that is a list item read as it is: its copy
// has the list-element mark; one read from a slot: its copy has the slot's.
constexpr uint8_t kMarkRead = 1;
constexpr uint8_t kMarkOfSlot = 2;

enum StepKind : uint8_t {
  kCall,            // a script function call, its result in dst when wanted
  kReturnValue,     // a compact function's return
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
  kListRead,    // dst = item b of the list in slot a; target: the sentence's or condition's check
  kListAppend,  // the number a appended to the list in slot dst; target as kListRead
  kTextAppend,  // the text constant in whole appended to the text in slot dst; sets its sentence's position
  // In a body without loops (no typed form runs it): a kBinary adding,
  // subtracting or multiplying a register and an int constant, or two
  // registers, and a kCompareJump of a register against an int constant.
  // Each checks its registers hold ints, else runs as the general step.
  kBinaryIntConstant,
  kBinaryIntRegisters,
  kCompareJumpIntConstant,
  // A kPosition before one of the three above, holding a copy of its
  // operands: sets the position, then runs that step and passes it when
  // its guard holds (else the step itself runs next).
  kPositionBinaryIntConstant,
  kPositionBinaryIntRegisters,
  kPositionCompareJumpIntConstant,
  // A kReturnValue of a register, in such a body.
  kReturnRegister,
  // In a loop: a native's call, its operands in call_args (a slot passed as
  // its own value, a literal as itself, a number as a new value); op: what
  // becomes of its result (kNativeSentence...). target: the check of its
  // sentence or condition, run whole by the tree walker when an operand is
  // a list (which the tree walker evaluates into a new one) or a result
  // wanted as a number is none. next: its fast form's place in fast_calls
  // plus one (0: it has none).
  kNative,
  // In a loop: a sentence or condition the form does not take, run whole by
  // the tree walker each time (a condition: true goes to next).
  kHandSentence,
  kHandCondition,
  // In a body without loops: a kBinary adding, subtracting or multiplying,
  // and a kCompareJump, with a variable or a double constant among their
  // operands. Each works on a double and another number where they are
  // (the other widened, as the general step widens it), else runs as the
  // general step.
  kBinaryDoubles,
  kCompareJumpDoubles,
};

// A native step's result: dropped (a sentence of its own); the outcome of
// the condition `whole`, into dst as a truth; a number into dst, kept in
// the run's answer b too; or stored into a variable. When its sentence or condition is handed to the
// tree walker later on, the natives already called there are not called
// again: each gives back the result it gave.
constexpr uint8_t kNativeSentence = 0;
constexpr uint8_t kNativeOutcome = 1;
constexpr uint8_t kNativeNumber = 2;
constexpr uint8_t kNativeStore = 3;  // v = f(...): the result stored into slot dst, `whole` the assignment
constexpr uint32_t kMaxAnswers = 8;

// What a guarded int step whose guard held goes straight on to (its
// `then`): the call step after it, or the return of its result after it;
// for an int comparison not jumping, the return of a register it falls to.
constexpr uint8_t kThenCall = 1;
constexpr uint8_t kThenReturn = 2;

// A step's tally: locals (a function's or a state's, told apart by the
// run) in the low half, properties in the high half. The form takes no
// global, external or constant.
constexpr uint32_t kTallyLocal = 1;
constexpr uint32_t kTallyProperty = 1u << 16;

struct Step {
  uint8_t kind = kEnd;
  uint8_t op = 0;       // operator or sentence kind
  uint8_t checked = 0;  // a one-step sentence or condition doing its own check
  uint8_t negate = 0;   // kCompareJump: the condition's negate flag; kCall: an int sum returned at once comes next
  uint8_t local = 0;    // stores: dst is a register (a local of a compact function); kCall: through a pointer slot
  uint8_t then = 0;     // guarded int steps: kThenCall, kThenReturn or 0; kCall: 1 when all arguments are registers
  // kStore, kListAppend: where the number comes from when its copy keeps a
  // list-element mark, as the tree walker's copy does (kMarkRead, kMarkOfSlot).
  uint8_t mark = 0;
  uint16_t dst = 0;     // register, or the slot written
  uint16_t a = 0;       // operands
  uint16_t b = 0;
  int32_t target = 0;  // jump; kCheck: the sentence's end; kConditionCheck: where false goes
  // kConditionCheck: where true goes. kCompareJumpIntConstant and its
  // position form: the comparison as a range of ints, next to next + first
  // (first counted unsigned), the jump taken when an int's being inside it
  // equals `local`. kBinaryIntConstant and its position form: the int
  // added (the constant, negated for a subtraction) or multiplied by.
  int32_t next = 0;
  int32_t site = -1;
  uint32_t first = 0;  // kCheck, kConditionCheck: the slots read, in checks
  uint32_t count = 0;
  // The variables the tree walker reads or writes for what this step does
  // (see kTallyProperty): counted for the debug report when the step runs.
  uint32_t tally = 0;
  const void* subject = nullptr;  // debug info, sentence or condition; kCall: the call sentence
  const void* whole = nullptr;    // kCall: the sentence holding the call
};

// Steps specialised for the number types a run starts with. A typed form
// runs the same program as the general steps (index for index), with a
// step replaced where the types of its operands are known at that point
// for every path; the rest stay general. Anything the types were not
// worked out for (a report, the tree walker, a changed slot after a call)
// sends the run on through the general steps from where it is.
#define COMPACT_COMPARISONS(X) X(Lt) X(Le) X(Gt) X(Ge) X(Eq) X(Ne)
// kGeneric: the general step. kPass: a condition's check that holds for
// the known types; kPassPosition: a sentence's, its position only.
// kCallGuarded: the general call, then the slots' types checked again.
// kStoreWord, kStoreCell: a store into a plain slot holding the stored type
// already (a 4-byte and an 8-byte number).
#define COMPACT_TYPED_KINDS(X)                                                                                       \
  X(kGeneric)                                                                                                        \
  X(kPass)                                                                                                           \
  X(kPassPosition) X(kSetPosition) X(kJumpAlways) X(kJumpIfFalseBool) X(kJumpIfTrueBool) X(kCallGuarded) X(kAddInt)  \
      X(kSubInt) X(kMulInt) X(kDivInt) X(kModInt) X(kAddLong) X(kSubLong) X(kMulLong) X(kDivLong) X(kModLong)        \
          X(kAddFloat) X(kSubFloat) X(kMulFloat) X(kDivFloat) X(kModFloat) X(kAddDouble) X(kSubDouble) X(kMulDouble) \
              X(kDivDouble) X(kModDouble) X(kStoreNumber) X(kStoreWord) X(kStoreCell) X(kTruthBool) X(kSetBoolTyped) \
                  X(kAddToInt) X(kSubFromInt) X(kMulIntoInt) X(kAddToLong) X(kSubFromLong) X(kMulIntoLong)           \
                      X(kAddToFloat) X(kSubFromFloat) X(kMulIntoFloat) X(kAddToDouble) X(kSubFromDouble)             \
                          X(kMulIntoDouble) X(kIncrementInt) X(kDecrementInt) X(kIncrementLong) X(kDecrementLong)    \
                              X(kIncrementFloat) X(kDecrementFloat) X(kIncrementDouble) X(kDecrementDouble)
enum TypedKind : uint8_t {
#define COMPACT_KIND(Kind) Kind,
  COMPACT_TYPED_KINDS(COMPACT_KIND)
#undef COMPACT_KIND
// Six comparisons each, in the order of COMPACT_COMPARISONS: into a
// register as a truth, or deciding a jump.
#define COMPACT_KIND(Name) kSet##Name##Int,
      COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kSet##Name##Long,
          COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kSet##Name##Float,
              COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kSet##Name##Double,
                  COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kJump##Name##Int,
                      COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kJump##Name##Long,
                          COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kJump##Name##Float,
                              COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
#define COMPACT_KIND(Name) kJump##Name##Double,
                                  COMPACT_COMPARISONS(COMPACT_KIND)
#undef COMPACT_KIND
  // The list steps, run without leaving the typed loop while they succeed.
  kListReadItem,
  kListAppendItem,
  // A compound whose operand is a register of a type not known before the
  // run (a list item): the register's tag is checked, then the compound
  // kind in b runs with that operand type. An operand wider than the target
  // (tb) sends the run on through the general steps.
  kCompoundGuarded,
  // The text step, run without leaving the typed loop while it succeeds.
  kTextAppendInPlace,
  // A native's call or a step of the tree walker: run as the general step,
  // then the slots' types checked again.
  kTreeGuarded,
  // A native's call with a fast form, run here: its fast form first, which
  // changes no slot; when that declines, the ordinary call, then the slots'
  // types checked again as after kTreeGuarded.
  kNativeFast,
  // An arithmetic or a comparison into a register with a register operand
  // whose number type only the run knows (a native's or a list item's
  // number): the tags are read, then the step for those types runs. target:
  // that step's kind for ints; flags: which operands are read so.
  kBinaryGuarded,
};
constexpr uint32_t kTypedKinds = kBinaryGuarded + 1u;
// The kinds of one arithmetic, and of one comparison into a register, are
// laid out by type: int, long, float, double.
constexpr uint32_t kArithmeticStride = kAddLong - kAddInt;
constexpr uint32_t kComparisonStride = kSetLtLong - kSetLtInt;
static_assert(kArithmeticStride == 5 && kModDouble == kAddInt + 3 * kArithmeticStride + 4, "arithmetic by type");
static_assert(kComparisonStride == 6 && kSetNeDouble == kSetLtInt + 3 * kComparisonStride + 5, "comparisons by type");

// Typed steps read their operands through a table of places made when a
// run starts: the registers' payloads, the constants', then each slot's
// 4-byte word and each slot's 8-byte cell. An operand of a known type is
// one load from there, whatever holds it.
constexpr uint32_t kMaxPlaces = kMaxRegisters + kMaxConstants + 2 * kMaxSlots;

constexpr uint8_t kTypedLocal = 1;     // dst is a register
constexpr uint8_t kTypedPosition = 2;  // sets its sentence's position first
constexpr uint8_t kTypedExpect = 4;    // a comparison jump jumps when the outcome is true
constexpr uint8_t kTypedTagA = 8;      // kBinaryGuarded: a is a register whose tag gives its type
constexpr uint8_t kTypedTagB = 16;     // kBinaryGuarded: b is such a register
// kListReadItem: the step after it stores the register into a variable, a
// copy as the tree walker's plain store gives it, so an object or a text
// item goes there whole.
constexpr uint8_t kTypedStoreWhole = 32;
// kNativeFast: the call keeps its arguments (see FastCall::kept), target
// being its place in fast_calls. The wide step loop takes such a call
// itself, its checks made once.
constexpr uint8_t kTypedKept = 64;
// kNativeFast (the bit kTypedTagA is on kBinaryGuarded): a kept call that
// the previous kept call always comes straight before, only steps that
// write registers between (see native_fast::t_serial).
constexpr uint8_t kTypedChained = 8;
// kBinaryGuarded: for two ints the int step (target) runs on this step as
// it is (it reads nothing but the places and dst).
constexpr uint8_t kTypedIntsAsIs = 128;
// kSetPosition, kPassPosition: the step after it (a native's call or a list read) sets the
// same position itself (kTypedPosition), so falls pass over this one.
constexpr uint8_t kTypedFolded = 16;
// A jump whose target was such a position: it goes to the step after. A
// counted run still goes to the position, which it counts.
constexpr uint8_t kTypedPastPosition = 128;
// A kept kNativeFast giving an outcome whose fall is the jump on that
// outcome's register: the call takes the jump itself.
constexpr uint8_t kTypedThenJump = 16;

struct TypedStep {
  uint8_t kind = kGeneric;
  uint8_t ta = 0;  // the operands' types, where the step converts them
  uint8_t tb = 0;
  uint8_t flags = 0;
  uint16_t dst = 0;  // a register, a slot, or a compound's or increment's place
  uint16_t a = 0;    // operands: places where the step reads a known type
  uint16_t b = 0;
  // Where the run goes on when the step does not jump: the next step, or
  // past the steps after it that do nothing there (a condition's check that
  // holds, a plain jump). Taken by calls and list reads, whose own cost
  // hides the load; the short steps go to the next step. Uncounted runs
  // only: a counted run counts those.
  uint16_t fall = 0;
  int32_t target = 0;
};
static_assert(sizeof(TypedStep) == 16, "a typed step is kept small");

// A slot's type as the typed forms see it: a value that is not a plain
// number in place (a record, a reference) is opaque.
constexpr uint8_t kOpaque = 0xFE;

struct TypedForm {
  std::vector<uint8_t> entry;  // the slots' types, then the parameters'
  std::vector<TypedStep> steps;
  std::vector<ScriptDebugInfo*> positions;  // the position each step sets, if any
  std::vector<uint64_t> counts;             // while accesses are counted: what each step counts
  // After a kCallGuarded, kTreeGuarded or kNativeFast, the slots whose types the steps after it rely on,
  // each with that type (slot << 8 | type): its a is the first, b how many.
  std::vector<uint16_t> call_guards;
  bool any = false;   // some step is typed
  bool tree = false;  // some step is a kTreeGuarded (natives with fast forms are not)
  // Some step is a kept kNativeFast or a list read stored whole: a run takes
  // them in the wide step loop, which has their work inline.
  bool wide = false;
};

// A translation of more steps has no typed form (a step's fall must fit).
constexpr uint32_t kMaxTypedSteps = 0xFFFF;

// At most this many typed forms per translation, one per entry signature.
constexpr size_t kMaxTypedForms = 4;

// A native step's fast form (see native_fast.h), used while the call still
// reaches the callback it was found for.
struct FastCall {
  const void* callback = nullptr;
  bool (*function)(const native_fast::Argument* arguments, uint32_t count, Number* result) = nullptr;
  // In the typed loop a call's arguments are kept from one call to the
  // next, from `kept` on in the run's own array (kNotKept: gathered per
  // call); only the arguments in `computed` (registers) are written per
  // call, the rest stay put while nothing but typed steps runs.
  uint16_t kept = 0;
  uint16_t computed = 0;
  // The step's own fields, beside the rest, for the typed loop's kept
  // call: its operands (from call_args[first]), what becomes of its result
  // (the step's op; an outcome negated by its condition), the register
  // taking it and its answer's place.
  uint32_t first = 0;
  uint8_t count = 0;
  uint8_t op = 0;
  uint8_t negate = 0;
  uint8_t dst = 0;
  uint8_t answer = 0;
};
// A typed run keeps the arguments of its first fast calls, up to these.
constexpr uint16_t kNotKept = 0xFFFF;
constexpr uint32_t kKeptCalls = 64;
constexpr uint32_t kKeptArguments = 48;

}  // namespace script_compact

class ScriptCompactLoop {
 public:
  std::vector<script_compact::Step> steps;
  std::vector<script_compact::Number> constants;
  std::vector<uint16_t> checks;
  std::vector<script_compact::Site> sites;
  std::vector<uint16_t> slot_addresses;  // property or local index of each slot, resolved per run
  std::vector<uint8_t> slot_pointer;     // the slot holds the object of a call: any type
  std::vector<uint8_t> slot_text;        // the slot may hold a text: only checked steps read or change it
  std::vector<uint16_t> call_args;
  std::vector<const QEN_ScriptValue*> literals;  // natives' literal operands (kLiteral), owned by the tree
  std::vector<script_compact::FastCall> fast_calls;  // a kNative step's next - 1, when it has one
  uint32_t registers = 0;
  uint32_t locals = 0;                   // a function's: registers 0 to locals - 1 hold its locals
  uint8_t function = 0;                  // the translation of a function body
  QEN_HashTable* local_names = nullptr;  // a function's local table
  uint32_t parameters = 0;               // a function's: its first registers
  uint8_t loops = 0;                     // the translation holds a loop
  uint32_t places = 0;                   // typed steps' places (a translation holding a loop)
  // A function body without loops or properties: its calls of such bodies
  // run inside its own step loop.
  uint8_t nestable = 0;
  uint8_t private_access = 0;  // a function's: callable from its own class's objects only
  // A function's calls whose results are taken for numbers, each with the
  // callee it reached when translated (its calls of itself left out). After
  // a change of functions they are checked again: one reaching another
  // callee, or one no longer in the form, leaves the body to the tree walker.
  std::vector<std::pair<const QEN_ScriptSentenceCall*, QEN_ScriptObjectFunction*>> rests;
  // Typed forms made so far; a run may still be using any of them, so they
  // are only added to.
  mutable std::vector<std::unique_ptr<script_compact::TypedForm>> typed;
};

namespace script_compact {

// Works out a typed form of the translation for a run starting with the
// given slot and parameter types.
void BuildTypedForm(const ScriptCompactLoop& form, const uint8_t* entry, TypedForm* out);

}  // namespace script_compact
