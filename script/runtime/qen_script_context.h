// QEN_ScriptContext: one running instance of a compiled script class. Natives
// receive the calling context and take their result values from it.
//
// The context holds the instance's property slots (slot 0 is "this"), its
// current state with the frame stack that runs it, the temporaries of the
// interpreter's steps and the flags through which returns, state changes and
// runtime errors stop execution. Its sources are split by concern:
// qen_script_context.cpp (life cycle, slots, temporaries, argument builders),
// script_context_errors.cpp, script_context_extern.cpp, script_context_access.cpp,
// script_context_expression.cpp, script_context_operators.cpp,
// script_context_calls.cpp (the call machinery and the frame loop),
// script_context_pseudo_calls.cpp, script_context_sentences.cpp,
// script_context_assign.cpp and script_context_states.cpp (states, Run and
// the run-time compiles).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/script_extern_value.h"
#include "script/runtime/script_name.h"
#include "script/runtime/script_runtime_error.h"
#include "script/runtime/script_slot_names_ref.h"

class Buffer;
class QEN_Script;
class QEN_ScriptAddress;
class QEN_ScriptContext;
class QEN_ScriptExpression;
class QEN_ScriptList;
class QEN_ScriptObject;
class QEN_ScriptObjectFunction;
class QEN_ScriptObjectProperty;
class QEN_ScriptObjectState;
namespace script_compact {
class Runner;
}
class QEN_ScriptSentence;
class QEN_ScriptSentenceAssignation;
class QEN_ScriptSentenceCall;
class QEN_ScriptType;
class QEN_ScriptValue;
struct ScriptCondition;
struct ScriptDebugInfo;
struct ScriptFrame;

// A resolved reference: the slot and the context that owns it (null for a
// one-step reference of the running object).
struct ScriptResolved {
  QEN_ScriptValue* slot = nullptr;
  QEN_ScriptContext* owner = nullptr;
};

// Where an assignment writes: a resolved slot (or a name still to resolve)
// with its owner.
struct ScriptTarget {
  QEN_ScriptValue* slot = nullptr;
  QEN_ScriptContext* owner = nullptr;
  const QEN_String* name = nullptr;  // not owned; null for no name
  QEN_Array* indexes = nullptr;      // not owned
  // The access the target was compiled from: its declaration carries the
  // accessors an instance slot lacks. Not owned; may be null.
  QEN_ScriptAddress* record = nullptr;
};

// The name index of an instance's slots as binding left them (name -> slot
// index + 1, case ignored, the oldest slot of a name first) with each slot's
// name then. Instances of one class share it through the class until one
// adds or removes a property and takes a copy of its own.
struct ScriptSlotNames {
  QEN_HashTable index;
  std::vector<QEN_String> names;
  std::atomic<uint32_t> holders{0};  // ScriptSlotNamesRef's count
  // Whether these are the names of the given slots.
  bool Describes(const QEN_ScriptObjectProperty* slots, uint32_t count) const;
};

// Frees what an exported record owns, then zeroes its kind and owned flag.
void FreeScriptExternValue(ScriptExternValue& record);

// A stack of words: the general array's operations a context's temporaries
// use, without its table pointer, grow step and pooled buffers. Every script
// object has one, and most never hold anything, so the stack is one pointer:
// its counts and capacities head its buffer, and an empty stack points at one
// shared empty head that is never written. A second stack, of marks (32-bit
// counts), shares the buffer: the steps' starts cost no pointer of their own.
class ScriptWordStack {
 public:
  ScriptWordStack() = default;
  ~ScriptWordStack() { Free(); }
  ScriptWordStack(const ScriptWordStack&) = delete;
  ScriptWordStack& operator=(const ScriptWordStack&) = delete;

  // The item's index; -1 when the stack cannot grow.
  int32_t Push(void* item) {
    if (head_->count == head_->capacity && !Grow()) return -1;
    Head* head = head_;
    Items(head)[head->count] = item;
    return static_cast<int32_t>(head->count++);
  }
  // Null when empty.
  void* Pop() {
    Head* head = head_;
    return head->count ? Items(head)[--head->count] : nullptr;
  }
  bool IsEmpty() const { return head_->count == 0; }
  uint32_t GetCount() const { return head_->count; }
  uint32_t GetCapacity() const { return head_->capacity; }
  void* Get(int32_t index) const { return Items(head_)[index]; }
  void Set(int32_t index, void* item) { Items(head_)[index] = item; }
  // False when the marks cannot grow.
  bool PushMark(uint32_t mark) {
    if (head_->mark_count == head_->mark_capacity && !GrowMarks()) return false;
    Head* head = head_;
    Marks(head)[head->mark_count++] = mark;
    return true;
  }
  // False when there is none.
  bool PopMark(uint32_t* mark) {
    Head* head = head_;
    if (!head->mark_count) return false;
    *mark = Marks(head)[--head->mark_count];
    return true;
  }
  uint32_t GetMarkCount() const { return head_->mark_count; }
  bool HasMarks() const { return head_->mark_count != 0; }
  // Gives the buffer back, marks and all.
  void Free();

 private:
  struct Head {
    uint32_t count;
    uint32_t capacity;
    uint32_t mark_count;
    uint32_t mark_capacity;
  };
  // The marks come first: a step opens and closes far more often than it
  // registers a word. Their capacity is even, so the words stay aligned.
  static uint32_t* Marks(Head* head) { return reinterpret_cast<uint32_t*>(head + 1); }
  static void** Items(Head* head) { return reinterpret_cast<void**>(Marks(head) + head->mark_capacity); }
  static size_t BlockSize(uint32_t capacity, uint32_t mark_capacity) {
    return sizeof(Head) + static_cast<size_t>(capacity) * sizeof(void*) +
           static_cast<size_t>(mark_capacity) * sizeof(uint32_t);
  }
  bool Regrow(bool marks);
  bool Grow() { return Regrow(false); }
  bool GrowMarks() { return Regrow(true); }

  static Head empty_;
  Head* head_ = &empty_;
};

// What a context holds only while it runs code: the locals of the function
// or state running, the temporaries of its open steps and how deep its frame
// loops nest. A context takes one when it starts a call, a frame loop or a
// step, and gives it back once none is open and nothing in it is set, so the
// many objects that wait between calls carry one pointer for all of it.
struct ScriptRunning {
  QEN_ScriptObjectProperty* locals = nullptr;
  QEN_HashTable* local_names = nullptr;
  uint32_t local_count = 0;
  int32_t depth = 0;   // frame loops of the context now running
  uint32_t holds = 0;  // calls and frame loops now using the record
  ScriptWordStack temps;
  ScriptRunning* next_free = nullptr;  // in the thread's pool of spare records

  void SetLocals(QEN_ScriptObjectProperty* to, QEN_HashTable* names, uint32_t count) {
    locals = to;
    local_names = names;
    local_count = count;
  }
};

class QEN_ScriptContext {
 public:
  QEN_ScriptContext();
  virtual ~QEN_ScriptContext();
  QEN_ScriptContext(const QEN_ScriptContext&) = delete;
  QEN_ScriptContext& operator=(const QEN_ScriptContext&) = delete;

  // --- Virtual operations, in slot order after the destructor (the two
  // default operations that the runtime never calls are left out).
  // Operator hooks: the left (or only) operand's instance combines the
  // operands through its "_operator_*" function, else a plain integer fallback.
  virtual void OperatorMod(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorMul(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorDiv(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorAdd(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorSub(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorEqual(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorNotEqual(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorGreat(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLess(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorGreatEqual(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLessEqual(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLogAnd(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLogOr(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLogNot(QEN_ScriptValue* a, QEN_ScriptValue* result);
  virtual void OperatorNot(QEN_ScriptValue* a, QEN_ScriptValue* result);
  virtual void OperatorXor(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorAnd(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorOr(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorRShift(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorLShift(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  virtual void OperatorPow(QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  // Asked before each sentence while the script's debug switch is on; false
  // leaves the sentence unexecuted.
  virtual bool SentenceHook(QEN_Array* frames, QEN_ScriptSentence* sentence);
  // Runtime errors and warnings arrive here; the base context prints nothing.
  virtual void MessageHook(const char* text, const char* prefix, bool stack_trace, bool error,
                           QEN_String* out);
  virtual void* ProfileBegin(void* subject, const QEN_String& name, bool kind);
  virtual void ProfileEnd(void* handle);

  // --- Binding and life cycle
  // Binds the context to a class (null: a context with "this" alone), starts
  // the given state and stores the user object. False when the slots cannot
  // be allocated.
  bool Init(QEN_ScriptObject* script_class, QEN_ScriptObjectState* start_state, void* user_object);
  void InitProperties(QEN_ScriptObject* script_class);
  void CopyPropertiesFrom(QEN_ScriptContext* source, QEN_ScriptObject* script_class);
  void Clear();
  bool IsAlive() const;
  // serial: what the pointer naming the context recorded (see
  // QEN_Script::IsContextRegistered).
  bool CheckLiveContext(QEN_ScriptContext* context, int32_t id, uint32_t serial = 0);
  // Given by the script when it registers this context: pointers record it.
  uint32_t GetLiveSerial() const { return live_serial_; }
  void SetLiveSerial(uint32_t serial) { live_serial_ = serial; }
  bool CheckTypeMask(const uint64_t* type_mask, uint64_t mask) const;

  // --- Identity
  // The compiler object of the context's class; null for a context without a
  // class, whose values then come from the current script.
  QEN_Script* GetScript() const { return script_; }
  void SetScript(QEN_Script* script) { script_ = script; }
  QEN_ScriptObject* GetClass() const { return class_; }
  // The engine object the script drives (stored by Init).
  void* GetUserObject() const { return user_object_; }
  void SetUserObject(void* object) { user_object_ = object; }
  // What scripts see of the user object: its handle in the engine-wide table.
  EngineHandle GetUserHandle() const { return HandleOf(user_object_); }
  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  void SetName(const ScriptName& name) { name_ = name; }
  int32_t GetInitMemory() const {
    return init_memory_ == kInitMemoryInExtras && extras_ ? extras_->init_memory : init_memory_;
  }

  // --- Values and temporaries
  // A fresh value owned by this context, from its script's allocator. It is
  // registered nowhere: the caller returns it, registers it or hands it on.
  QEN_ScriptValue* NewValue();
  // Temporaries of interpreter steps: each step pushes an array, every value
  // made while it runs is registered in it, and the step's end releases them
  // all. Outside any step a registered value goes to the release list.
  // Opening a step only marks where its temporaries start; most steps end
  // with none to release.
  bool PushTemporaries() {
    ScriptRunning* run = MakeRunning();
    return run && OpenStep(run);
  }
  void PopTemporaries() {
    ScriptRunning* run = run_;
    if (CloseStep(run) && !run->holds && !run->temps.HasMarks()) ReleaseRunningIfIdle();
  }
  uint32_t GetTemporaryDepth() const { return run_->temps.GetMarkCount(); }
  void RegisterTemp(QEN_ScriptValue* value);
  QEN_ScriptValue* NewTempValue();
  // A new TYPE_INT temporary: the neutral result of failed evaluations.
  QEN_ScriptValue* NewTempInt(int32_t n);

  // --- Argument builders (each appends one new value; true)
  bool AddIntArgument(QEN_ScriptList* list, int32_t n, bool temp);
  bool AddFloatArgument(QEN_ScriptList* list, float x, bool temp);
  bool AddStringArgument(QEN_ScriptList* list, const QEN_String& text, bool temp);
  bool AddPointerArgument(QEN_ScriptList* list, QEN_ScriptContext* owner, uint32_t handle, bool temp);
  bool AddValueArgument(QEN_ScriptList* list, const QEN_ScriptValue& value, bool temp);
  bool AddBufferArgument(QEN_ScriptList* list, uint32_t size, const void* bytes, bool temp);

  // --- Plug-in value records
  QEN_ScriptValue* ImportValue(const ScriptExternValue& record);
  void ExportValue(const QEN_ScriptValue& value, ScriptExternValue& record);
  void ImportArguments(int32_t count, const ScriptExternValue* records, QEN_ScriptList* list);

  // --- Property slots
  uint32_t GetPropertyCount() const { return property_count_; }
  uint32_t GetPropertyCapacity() const { return property_capacity_; }
  QEN_ScriptObjectProperty* GetPropertyAt(uint32_t i) const;
  // Resolves a 16-bit address: bit 15 a local (of the given locals, or the
  // current ones), else a property slot. Null (and a log line) out of range.
  QEN_ScriptObjectProperty* GetPropertySlot(uint16_t address, QEN_ScriptObjectProperty* locals = nullptr,
                                            uint32_t count = 0);
  QEN_ScriptObjectProperty* FindProperty(const QEN_String& name) const;
  QEN_ScriptObjectProperty* AddProperty(const QEN_String& name);
  bool DelProperty(const QEN_String& name);
  bool ClearProperties();
  int32_t Implements(const QEN_String& name);

  // --- Runtime errors
  void ReportError(QEN_Array* frames, int32_t code, const char* text1, const char* text2, bool warning);
  void ReportErrorHere(int32_t code, const char* text1, const char* text2, bool warning);
  static int32_t FormatErrorText(char* buffer, int32_t size, int32_t code, const char* text1,
                                 const char* text2);
  void EmitErrorMessage(QEN_Array* frames, const char* message, bool warning);
  QEN_String DescribePosition(QEN_Array* frames) const;
  ScriptDebugInfo* GetSourcePosition() const { return source_position_; }
  void SetSourcePosition(ScriptDebugInfo* position) { source_position_ = position; }
  int32_t GetLastError() const { return extras_ ? extras_->last_error : 0; }
  // Whether the record of rarely set fields was made: most objects need none.
  bool HasExtras() const { return extras_ != nullptr; }
  // Whether the context holds a running record: one running code does, an
  // idle one has given it back (unless a state's locals are still current).
  bool HasRunning() const { return run_ != &idle_running_; }
  // True from an error until the run that met it has unwound: the rest of
  // the failing sentence calls nothing and reports nothing more.
  bool IsUnwindingError() const { return failed_ != 0 || (running_context_ && running_context_->failed_ != 0); }
  // The trace counter the debug hooks read: > 0 traces that many sentences,
  // < 0 every sentence, 0 none.
  int32_t GetTraceCounter() const { return extras_ ? extras_->trace_counter : 0; }
  void SetTraceCounter(int32_t counter) {
    if (Extras* extras = counter || extras_ ? MakeExtras() : nullptr) extras->trace_counter = counter;
  }

  // --- Member access
  QEN_ScriptValue* ExecuteValue(QEN_Array* frames, QEN_ScriptValue* value, ScriptResolved* out,
                                bool for_writing);
  bool ResolveAccessChain(QEN_Array* frames, const QEN_Array& records, ScriptResolved* out, bool for_writing,
                          bool search_locals);
  QEN_ScriptValue* ResolveAccessor(QEN_Array* frames, QEN_ScriptAddress* record, bool search_locals,
                                   bool for_writing);
  QEN_ScriptObjectProperty* FindVariable(QEN_Array* frames, const QEN_String& name, bool full_search,
                                         bool search_locals);
  void AssignToTarget(QEN_Array* frames, ScriptTarget& target, QEN_ScriptValue* value);
  QEN_ScriptValue* CallGetter(QEN_Array* frames, QEN_ScriptObjectProperty* slot, QEN_ScriptAddress* record);
  void CallAccessorFunction(QEN_Array* frames, QEN_ScriptObjectProperty* slot, ScriptTarget& target,
                            QEN_ScriptValue* value);
  QEN_ScriptList* EvaluateListItems(QEN_Array* frames, const QEN_ScriptList& list);
  bool ValuesEqual(const QEN_ScriptValue* a, const QEN_ScriptValue* b);
  bool ListsEqual(const QEN_ScriptList* a, const QEN_ScriptList* b);
  bool ValueListsEqual(const QEN_ScriptList* a, const QEN_ScriptList* b);
  int32_t IndexOfValue(const QEN_ScriptList* list, const QEN_ScriptValue* value);
  int32_t IndexOfExpressionValue(QEN_Array* frames, const QEN_ScriptList* list, const QEN_ScriptValue* value);

  // --- Expressions
  QEN_ScriptValue* ExecuteExpression(QEN_Array* frames, QEN_ScriptExpression* node);
  // The operator nodes: ExecuteExpression reads leaves itself and sends the
  // rest here, so a leaf does not pay this large function's entry.
  [[gnu::noinline]] QEN_ScriptValue* ExecuteOperation(QEN_Array* frames, QEN_ScriptExpression* node);
  QEN_ScriptValue* EvaluateListLiteral(QEN_Array* frames, const QEN_ScriptList* literal);
  // One item of a list literal evaluated into a new value nothing holds yet.
  QEN_ScriptValue* NewListItem(QEN_Array* frames, QEN_ScriptExpression* node);
  // A temporary value list holding the given new values.
  QEN_ScriptValue* WrapListItems(const QEN_ScriptList* literal, QEN_ScriptValue** items, uint32_t count);

  // --- Calls, sentences and the frame loop
  QEN_ScriptObjectFunction* FindFunction(const QEN_String& name, int32_t n);
  QEN_ScriptObjectFunction* FindFunctionByArgs(const QEN_String& name, const QEN_ScriptList* arguments);
  QEN_ScriptValue* CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                                QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller);
  // Calls a script function of the context's class by name. A context without
  // a class has no functions: null.
  QEN_ScriptValue* CallFunctionByName(const QEN_String& name, QEN_ScriptList* arguments,
                                      QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller);
  QEN_ScriptValue* ExecuteCall(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  void ExecuteFrames(QEN_Array* frames);
  void ExecuteSentence(QEN_Array* frames, QEN_ScriptSentence* sentence);
  // The truth of a loop or if condition; a condition without a value is an
  // error and false.
  bool ExecuteCondition(QEN_Array* frames, ScriptCondition* condition);
  // The outcome of a condition whose whole expression gave `value`.
  bool ConditionOutcome(QEN_Array* frames, const ScriptCondition* condition, const QEN_ScriptValue* value);
  void ClearFrames();
  // Unwinds every frame of the run, sets the break and stop flags and forgets
  // the source position: a native's runtime error ends the calling run here.
  void AbortRun();
  // The same unwinding, leaving the context ready for a fresh run.
  void Reset();

  // --- States and the run loop
  // One update: the current state's block from its first sentence to its end.
  void Run();
  // The game's update pass, held for its length: within it a context's state
  // runs at most once however many callers ask (a service and the sprites
  // whose move functions it supplies). Passes do not nest.
  class UpdatePass {
   public:
    UpdatePass();
    ~UpdatePass();
    UpdatePass(const UpdatePass&) = delete;
    UpdatePass& operator=(const UpdatePass&) = delete;
  };
  // Run, unless the context is running now or its state already ran in the
  // current update pass; outside a pass it always runs. True when it ran.
  bool RunOncePerPass();
  bool SetState(QEN_Array* frames, QEN_ScriptObjectState* state);
  bool ChangeState(QEN_Array* frames, const QEN_String& name);
  // Run-time compiles (through the compiler the script has attached).
  bool RunBlock(const QEN_String& text);
  QEN_ScriptValue* Evaluate(QEN_Array* frames, const QEN_String& text);
  bool AddCode(const QEN_String& text);
  // Pops and frees every frame above the bottom one of a frame stack.
  static void PopFramesAbove(QEN_Array* frames, uint32_t keep);

  // --- Interpreter state
  // The state frame stack, made by the first use: an object that has no
  // state and never runs a sentence of its own carries none. Null only
  // when memory runs out.
  QEN_Array* GetFrames() { return frames_ ? frames_ : MakeFrames(); }
  QEN_ScriptObjectState* GetCurrentState() const { return current_state_; }
  QEN_ScriptObjectFunction* GetCurrentFunction() const { return current_function_; }
  QEN_ScriptContext* GetRunningContext() const { return running_context_; }
  void SetRunningContext(QEN_ScriptContext* context) { running_context_ = context; }
  QEN_ScriptObjectProperty* GetCurrentLocals() const { return run_->locals; }
  uint32_t GetCurrentLocalCount() const { return run_->local_count; }
  QEN_HashTable* GetCurrentLocalNames() const { return run_->local_names; }
  void SetCurrentLocals(QEN_ScriptObjectProperty* locals, QEN_HashTable* names, uint32_t count);
  bool GetBreak() const { return break_ != 0; }
  bool GetLeave() const { return leave_ != 0; }
  bool GetStop() const { return stop_ != 0; }
  void SetFlags(bool brk, bool leave, bool stop) {
    break_ = brk ? 1 : 0;
    leave_ = leave ? 1 : 0;
    stop_ = stop ? 1 : 0;
  }
  int32_t GetRunDepth() const { return run_->depth; }
  int32_t GetIdleDepth() const { return extras_ ? extras_->idle_depth : 0; }
  // One engine frame run from inside this context's execution (a looping
  // block in background mode, a native that waits): meanwhile the context
  // counts as blocked, so the frame does not run its service's update again
  // on top of the code that waits. True when the application quits.
  bool RunIdleFrame();
  // Numeric loops run in their compact translated form (on by default);
  // off, every loop goes through the tree walker.
  bool GetCompactForm() const { return compact_form_ != 0; }
  void SetCompactForm(bool on) { compact_form_ = on ? 1 : 0; }
  bool GetBackgroundMode() const { return background_ != 0; }
  void SetBackgroundMode(bool on) { background_ = on ? 1 : 0; }
  QEN_ScriptObjectFunction* GetCachedEqualOperator() const { return extras_ ? extras_->equal_operator : nullptr; }
  QEN_ScriptObjectFunction* GetCachedNotEqualOperator() const {
    return extras_ ? extras_->not_equal_operator : nullptr;
  }

 private:
  friend class script_compact::Runner;
  // What few contexts ever set (an error, a trace, operator functions, an
  // index of their own, frames an error dropped): one record
  // made by the first, so the many objects that set none carry a pointer.
  struct Extras {
    QEN_ScriptObjectFunction* equal_operator = nullptr;
    QEN_ScriptObjectFunction* not_equal_operator = nullptr;
    QEN_HashTable* own_names = nullptr;  // owned
    QEN_Array* dropped_frames = nullptr;  // ScriptFrame*, owned
    int32_t trace_counter = 0;
    int32_t last_error = 0;
    int32_t idle_depth = 0;  // engine frames run from inside this context's execution
    int32_t init_memory = 0;  // what binding took, when 16 bits cannot hold it
  };
  static constexpr uint16_t kInitMemoryInExtras = 0xFFFF;
  // Takes the context off the update pass's list of those that ran.
  void ForgetPassRun();
  // The record of a running context, taken from the thread's spares when the
  // context has none; null when memory runs out.
  ScriptRunning* MakeRunning() { return run_ != &idle_running_ ? run_ : TakeRunning(); }
  ScriptRunning* TakeRunning();
  // Gives the record back when no call, loop or step holds it and nothing in
  // it is set.
  void ReleaseRunningIfIdle();
  void FreeRunning();
  // Opens and closes a step on a record the caller holds; false when there
  // was no room for the mark, or no step open to close.
  static bool OpenStep(ScriptRunning* run) { return run->temps.PushMark(run->temps.GetCount()); }
  bool CloseStep(ScriptRunning* run) {
    uint32_t mark;
    if (!run->temps.PopMark(&mark)) return false;
    if (mark < run->temps.GetCount()) ReleaseTemporaries(mark);
    return true;
  }
  // Null when memory runs out.
  Extras* MakeExtras();
  QEN_Array* MakeFrames();
  QEN_HashTable* OwnNames() const { return extras_ ? extras_->own_names : nullptr; }
  void SetLastErrorCode(int32_t code) {
    if (Extras* extras = code || extras_ ? MakeExtras() : nullptr) extras->last_error = code;
  }
  QEN_Script* ValueScript() const;
  void ReleaseTemporaries(uint32_t mark);
  QEN_ScriptValue* NewArgumentValue(QEN_ScriptList* list, bool temp);
  void FreeProperties();
  // Indexes the named slots in an index of the context's own.
  void RebuildNameIndex();
  // The index of the slots just bound: the class's shared one when it
  // describes them, else a new one the class then keeps.
  void ShareNameIndex();
  // The context's own index, copied from the shared one first if need be;
  // null when memory runs out.
  QEN_HashTable* OwnNameIndex();
  void DropNameIndex();
  // Takes the state frames off the stack; while a run is on, their locals
  // stay alive (the failing sentence may still read them) until it unwinds.
  void DropStateFrames();
  // Frees the frames dropped during the run that has just ended.
  void ReleaseDroppedFrames();
  void InitDeclarations(QEN_ScriptObject* script_class);
  void RunInitialisers(QEN_ScriptObject* script_class);
  void InitClassGlobals(QEN_ScriptObject* script_class);
  void EvaluateInto(QEN_ScriptExpression* node, QEN_ScriptValue* slot);
  void CheckAccess(QEN_ScriptValue* slot, QEN_ScriptContext* owner);
  QEN_ScriptValue* ResolveOnOwner(QEN_Array* frames, QEN_ScriptContext* owner, QEN_ScriptAddress* record);
  QEN_ScriptValue* ExecuteValueSentence(QEN_Array* frames, QEN_ScriptValue* value);
  QEN_ScriptValue* BinaryAfterOperands(QEN_Array* frames, QEN_ScriptExpression* node, QEN_ScriptValue* a,
                                       QEN_ScriptValue* b);
  QEN_ScriptValue* LogicalAfterLeft(QEN_Array* frames, QEN_ScriptExpression* node, QEN_ScriptValue* a);
  QEN_ScriptValue* EvaluateForTruth(QEN_Array* frames, QEN_ScriptExpression* node, int* truth);
  bool ResolveChainFrom(QEN_Array* frames, const QEN_Array& records, uint32_t start, ScriptResolved* out,
                        bool for_writing, bool search_locals);
  QEN_ScriptValue* ApplyIndexes(QEN_Array* frames, QEN_ScriptAddress* record, QEN_ScriptValue* current,
                                bool for_writing);
  QEN_ScriptValue* ApplyIndex(QEN_Array* frames, QEN_ScriptAddress* record, QEN_ScriptValue* current,
                              QEN_ScriptExpression* index, bool for_writing);
  QEN_ScriptValue* IndexList(QEN_Array* frames, QEN_ScriptAddress* record, QEN_ScriptValue* current,
                             QEN_ScriptValue* index, bool for_writing);
  QEN_ScriptValue* CallAccessor(QEN_Array* frames, QEN_ScriptObjectProperty* slot, bool setter,
                                QEN_Array* indexes, QEN_ScriptValue* value, QEN_ScriptAddress* record);
  void CallOperatorFunction(QEN_ScriptObjectFunction* function, QEN_ScriptValue* right,
                            QEN_ScriptValue* result);
  bool RunOperatorFunction(const char* name, QEN_ScriptValue* a, QEN_ScriptValue* b, QEN_ScriptValue* result);
  void CopyCallArgumentsBack(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                             QEN_ScriptList* expressions, QEN_ScriptObjectProperty* locals,
                             uint32_t local_count, QEN_ScriptContext* caller);
  void BindArguments(QEN_Array* stack, ScriptFrame* frame, QEN_ScriptObjectFunction* function,
                     QEN_ScriptList* arguments);
  QEN_ScriptObjectFunction* ResolveCallTarget(QEN_Array* frames, QEN_ScriptSentenceCall* call, bool* failed);
  // Registers a call's result as a temporary of the step that reads it.
  void RegisterCallResult(QEN_ScriptValue* result, QEN_ScriptContext* step_owner);
  // CallFunction whose result, when this context has no step open, joins
  // the open step of step_owner (the context running the calling sentence).
  QEN_ScriptValue* RunFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                               QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller,
                               QEN_ScriptContext* step_owner);
  QEN_ScriptValue* CallNativeTarget(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  QEN_ScriptValue* CallExportedFunction(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  bool EvaluateCallArguments(QEN_Array* frames, QEN_ScriptSentenceCall* call, QEN_ScriptContext* by);
  QEN_ScriptValue* ExecutePseudoCall(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  QEN_ScriptValue* PseudoCallFunction(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  QEN_ScriptValue* PseudoSet(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  QEN_ScriptValue* PseudoGet(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  QEN_ScriptValue* PseudoEvaluate(QEN_Array* frames, QEN_ScriptSentenceCall* call);
  // Sentence kinds that push frames or move program counters.
  void PushBlockFrame(QEN_Array* frames, QEN_Array* block, int32_t repeat_count, ScriptCondition* condition);
  void ExecuteRepeat(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteFor(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteIfElse(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteSwitch(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteSelect(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteBreak(QEN_Array* frames);
  void ExecuteContinue(QEN_Array* frames);
  void ExecuteReturn(QEN_Array* frames, QEN_ScriptSentence* sentence);
  void ExecuteCallState(QEN_Array* frames, QEN_ScriptSentence* sentence);
  // Assignments (kinds 3 to 18).
  void ExecuteAssignation(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence);
  void AssignNormal(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence, QEN_ScriptValue* slot,
                    ScriptResolved& resolved, QEN_ScriptValue* value);
  bool AssignText(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot, QEN_ScriptValue* value);
  // fresh: the value is a list literal's temporary, whose items nothing else
  // holds, so "+=" may take them over instead of copying them.
  void CallSetterAfter(QEN_Array* frames, QEN_ScriptSentenceAssignation* sentence, QEN_ScriptValue* slot,
                       const ScriptResolved& resolved);
  bool TakeListItems(QEN_ScriptValue* slot, const QEN_ScriptType& element_type, QEN_ScriptValue** items,
                     uint32_t count);
  bool AssignList(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot, QEN_ScriptValue* value,
                  bool fresh = false);
  void IncrementValue(QEN_Array* frames, QEN_ScriptValue* slot, bool up);
  bool CompoundAssign(QEN_Array* frames, int32_t kind, QEN_ScriptValue* slot, QEN_ScriptValue* value,
                      bool fresh = false);

  // Members are ordered by when the interpreter reads them, and sized so
  // that no padding falls between them: every script object has one.
  // Property slots: addresses are 15 bits, so their count and capacity
  // take 16 each.
  QEN_ScriptObjectProperty* properties_ = nullptr;
  uint16_t property_count_ = 0;
  uint16_t property_capacity_ = 0;
  uint32_t live_serial_ = 0;
  // The locals, temporaries and run depth: the shared idle record (all
  // empty, never written) while the context runs nothing.
  ScriptRunning* run_ = &idle_running_;
  QEN_ScriptContext* running_context_ = nullptr;
  QEN_ScriptObjectFunction* current_function_ = nullptr;
  // Kept after a run: a later report about the object names where it was.
  ScriptDebugInfo* source_position_ = nullptr;
  uint8_t break_ = 0;
  uint8_t leave_ = 0;
  uint8_t stop_ = 0;
  uint8_t failed_ = 0;  // an error met by the run now unwinding
  uint8_t background_ = 0;
  uint8_t compact_form_ : 1 = 1;
  // This context's state ran in the update pass now on; the pass clears it
  // when it ends.
  uint8_t ran_this_pass_ : 1 = 0;
  // What binding took, when it fits; kInitMemoryInExtras sends the reader to
  // the extras.
  uint16_t init_memory_ = 0;
  QEN_ScriptObjectState* current_state_ = nullptr;
  QEN_Array* frames_ = nullptr;  // ScriptFrame*, the state frame stack; owned, made by GetFrames
  QEN_ScriptObject* class_ = nullptr;
  QEN_Script* script_ = nullptr;
  void* user_object_ = nullptr;
  // Names of the slots: the class's shared index until this context changes
  // its properties, then one of its own (in the extras, so an instance that
  // never does carries no table).
  ScriptSlotNamesRef shared_names_;
  std::unique_ptr<Extras> extras_;
  ScriptName name_;

  static ScriptRunning idle_running_;
};

// Every script object has one: a field that few objects set belongs in the
// extras record, one that only a running object needs in its running record.
static_assert(sizeof(QEN_ScriptContext) <= 128, "a script context grew past 128 bytes");
