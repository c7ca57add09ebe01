// QEN_Script: the program scripts compile into and the script runtime's
// engine object. The runtime's part lives here and in script/runtime: value
// memory (allocators, pool, release list, memory report, locals stack), the
// engine registers (call stacks, live contexts, package folder and the game's
// script tables) and the attached native libraries. What outlives a compile
// (the error record, the switches and settings, the keyword table) is here
// too; a compile's own state lives in a ScriptCompiler (script/compiler/).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_compile_records.h"
#include "script/runtime/script_lexer_state.h"

class Buffer;
class File;
class NativeClass;
class NativeLibrary;
struct NativeFunction;
class QEN_ScriptContext;
class QEN_ScriptExpression;
class QEN_ScriptObject;
class QEN_ScriptObjectProperty;
class QEN_ScriptSentence;
struct ScriptDebugInfo;
class QEN_ScriptValue;
class ScriptCompiler;
class QEN_ScriptList;
class QEN_ScriptObjectBody;
class QEN_ScriptObjectFunction;
class QEN_ScriptObjectState;
class QEN_ScriptSentenceAssignation;
class QEN_ScriptSentenceCall;
class QEN_ScriptType;

class QEN_Script {
 public:
  static constexpr uint32_t kLocalsStackSize = 1024;
  static constexpr int32_t kHeapReleaseGrowStep = 1000;
  // Values per pool block at most (a block is allocated at once).
  static constexpr int32_t kMaxPoolSize = 1 << 24;

  // Records the object as the process's current script.
  QEN_Script();
  virtual ~QEN_Script();
  QEN_Script(const QEN_Script&) = delete;
  QEN_Script& operator=(const QEN_Script&) = delete;

  static QEN_Script* GetCurrent();

  // --- Virtual operations, in slot order after the destructor
  virtual bool ImportModule(const QEN_String& name);
  virtual QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t unused);
  virtual void Notify(void* argument);
  // Opens a script source through the engine file system (read cache on).
  virtual File* OpenFile(const QEN_String& folder, const QEN_String& name);
  virtual void CloseFile(File* stream);

  // --- Set-up and tear-down. Init prepares the runtime (heap mode, counting
  // off, true value 1 and false value 0, a new built-in library attached
  // first, the locals stack); Release undoes it. The compiler adds its own
  // steps to both.
  void Init();
  void Release();
  bool IsInitialised() const { return initialised_; }

  // --- Value memory
  QEN_ScriptValue* NewValue() { return (this->*allocator_)(); }
  QEN_ScriptValue* NewPooledValue();
  QEN_ScriptValue* NewPooledValueCounted();
  QEN_ScriptValue* NewHeapValue();
  QEN_ScriptValue* NewHeapValueCounted();
  static void ReleasePooledValue(QEN_ScriptValue* value, QEN_Script* script);
  static void ReleaseHeapValue(QEN_ScriptValue* value, QEN_Script* script);
  void FreeHeapCache();
  // The release used by a flush: by the pool size.
  void ReleaseValue(QEN_ScriptValue* value);
  void AddGarbage(QEN_ScriptValue* value);
  // AddGarbage of each value of the array in order, under one hold of the lock.
  void AddGarbageItems(const QEN_Array& values);
  void FlushGarbage();
  bool SetValuePool(int32_t n);
  bool GrowValuePool();
  void FreeValuePool();
  void ReportMemory();
  int32_t GetPoolSize() const { return pool_size_; }
  int32_t GetLiveValues() const { return live_; }
  int32_t GetPeakValues() const { return peak_; }
  int32_t GetFreePoolValues() const { return static_cast<int32_t>(free_pool_.GetCount()); }
  int32_t GetGarbageCount() const { return static_cast<int32_t>(release_list_.GetCount()); }
  int32_t GetGarbageCapacity() const { return static_cast<int32_t>(release_list_.GetCapacity()); }
  bool HasMemoryError() const { return memory_error_ != 0; }
  bool IsFlushing() const { return flushing_depth_ != 0; }
  // The value-counting flag ("debug flag"): counted allocators, the call-stack
  // list and the per-sentence hook are on while it is set.
  void SetValueCounting(bool on);
  bool GetValueCounting() const { return value_counting_ != 0; }
  // Whether anything listens to single sentences while values are counted
  // (a breakpoint, a step, the trace, a watch). Without a listener the tree
  // walker calls no sentence hook and loops and calls run in the compact
  // form, as they do without the flag. On until the host says otherwise.
  void SetSentenceListeners(bool on) { sentence_listeners_ = on ? 1 : 0; }
  bool GetSentenceHooks() const { return value_counting_ != 0 && sentence_listeners_ != 0; }
  void SetProfiling(bool on) { profiling_ = on ? 1 : 0; }
  bool GetProfiling() const { return profiling_ != 0; }

  // --- Locals stack
  bool AllocateLocalsStack(uint32_t n);
  // The next n slots, or null when they do not fit below the capacity (the
  // caller then allocates its locals on the heap).
  QEN_ScriptObjectProperty* TakeLocals(uint32_t n);
  void ReturnLocals(uint32_t n);
  void FreeLocalsStack();
  uint32_t GetLocalsUsed() const { return locals_used_; }
  uint32_t GetLocalsCapacity() const { return locals_capacity_; }
  QEN_ScriptObjectProperty* GetLocalsStack() const { return locals_stack_; }

  // --- Registers
  // The calls in progress while values are counted, innermost last: a stack
  // of frames with the context running it and the position that context was
  // at when the call began. A call running in the compact form is listed
  // without frames (GetFrameStack gives null for it); FrameStackPosition
  // tells where it is.
  void PushFrameStack(QEN_Array* stack, QEN_ScriptContext* owner = nullptr, ScriptDebugInfo* caller_position = nullptr) {
    if (frame_stacks_.Push(stack) >= 0) frame_stack_owners_.push_back({owner, caller_position});
  }
  void PopFrameStack() {
    frame_stacks_.Pop();
    if (frame_stack_owners_.size() > frame_stacks_.GetCount()) frame_stack_owners_.pop_back();
  }
  void ClearFrameStacks();
  int32_t GetFrameStackCount() const { return static_cast<int32_t>(frame_stacks_.GetCount()); }
  QEN_Array* GetFrameStack(int32_t i) const;
  // Where the entry's context is now: the position it had when the next
  // call on it began, or its current one for its innermost call.
  const ScriptDebugInfo* FrameStackPosition(int32_t i) const;
  void RegisterContext(QEN_ScriptContext* context);
  void UnregisterContext(QEN_ScriptContext* context);
  // serial: the one the context had when a pointer was made to it (0: not
  // known). A context freed and another made at its address is then not
  // taken for the first.
  bool IsContextRegistered(const QEN_ScriptContext* context, uint32_t serial = 0) const {
    // Every call through a pointer asks: most contexts answer from their
    // serial's place without hashing the address.
    if (serial != 0 && !by_serial_.empty()) {
      // A context in its place is registered, so alive: its serial can be read.
      const QEN_ScriptContext* placed = by_serial_[serial & (by_serial_.size() - 1)];
      if (placed == context && placed->GetLiveSerial() == serial) return true;
    }
    return IsContextRegisteredByAddress(context, serial);
  }
  int32_t GetContextCount() const { return static_cast<int32_t>(context_order_.size() - context_holes_); }
  QEN_ScriptContext* GetContextAt(int32_t i) const;
  QEN_ScriptContext* GetCurrentContext() const { return current_context_; }
  void SetCurrentContext(QEN_ScriptContext* context) { current_context_ = context; }
  QEN_String& GetRelativePackageFolder(QEN_String& out) const;
  void SetRelativePackageFolder(const QEN_String& folder) { relative_package_folder_ = folder; }
  const QEN_String& GetPackagePrefix() const { return package_prefix_; }
  void SetPackagePrefix(const QEN_String& prefix) { package_prefix_ = prefix; }
  bool IsCaseSensitive() const { return false; }
  void LogContextStack();

  // --- The game's script globals and package tables
  int32_t GetScriptGlobalCount() const;
  QEN_ScriptObjectProperty* NewScriptGlobal(const QEN_String& name, const QEN_ScriptValue* initial);
  bool AddScriptGlobal(const QEN_String& name, QEN_ScriptObjectProperty* property);
  bool RemoveScriptGlobal(const QEN_String& name);
  int32_t GetPackageFileCount() const;
  QEN_String& GetPackageFileName(QEN_String& out, int32_t i) const;
  const QEN_String* GetPackageFileAt(int32_t i) const;
  const QEN_String* FindPackageFile(const QEN_String& name) const;
  QEN_String& GetPackagePathOf(QEN_String& out, const QEN_String& name) const;
  bool AddPackageFile(const QEN_String& name, const QEN_String& value);
  bool RemovePackageFile(const QEN_String& name);
  int32_t GetPackageFolderCount() const;
  QEN_String GetPackageFolderName(int32_t i) const;
  void ClearPackageTables();

  // --- Frame stacks of script function calls: the first kFrameStackPoolSize
  // nested calls take a stack from the pool, deeper ones a new stack. Past
  // kMaxCallDepth nested calls a call is refused (error "Stack Overbound"): a
  // runaway recursion would otherwise exhaust the native stack.
  static constexpr int32_t kFrameStackPoolSize = 256;
  static constexpr int32_t kMaxCallDepth = 400;
  // An empty stack, and the depth one higher; null when memory runs out.
  QEN_Array* AcquireCallStack() {
    if (call_depth_ < kFrameStackPoolSize && call_stack_pool_) return &call_stack_pool_[call_depth_++];
    return AcquireCallStackSlow();
  }
  // Frees the frames left on the stack, returns it and lowers the depth.
  void ReleaseCallStack(QEN_Array* stack) {
    if (stack && stack->IsEmpty() && call_depth_ > 0 && stack == call_stack_pool_ + (call_depth_ - 1) &&
        call_depth_ <= kFrameStackPoolSize) {
      --call_depth_;
      return;
    }
    ReleaseCallStackSlow(stack);
  }
  int32_t GetCallDepth() const { return call_depth_; }
  // A call run in the compact form takes no frame stack but counts in the depth.
  void EnterCompactCall() { ++call_depth_; }
  void LeaveCompactCall() { --call_depth_; }
  // Counts the times a context's property slots moved (grown or rebuilt), so
  // that a slot resolved before evaluating an expression is resolved again.
  void NoteSlotsMoved() { ++slots_moved_; }
  uint32_t GetSlotsMoved() const { return slots_moved_; }
  // Frees the pool once no call uses it.
  void FreeCallStackPool();

  // --- Run-time compiles (_eval, _run, added code). The compiler lives in a
  // library above the runtime, so it attaches its entries here; without them
  // these compile nothing.
  // The compiler installs e.g. [](QEN_Script* s, const QEN_String& t,
  // QEN_ScriptContext* c) { return s->CompileExpression(t, c); }.
  struct RuntimeCompilers {
    QEN_ScriptExpression* (*compile_expression)(QEN_Script*, const QEN_String&, QEN_ScriptContext*) = nullptr;
    QEN_ScriptSentence* (*compile_block)(QEN_Script*, const QEN_String&, QEN_ScriptContext*) = nullptr;
    bool (*add_code)(QEN_Script*, const QEN_String&, QEN_ScriptContext*) = nullptr;
  };
  static void SetRuntimeCompilers(const RuntimeCompilers& compilers);
  QEN_ScriptExpression* CompileRuntimeExpression(const QEN_String& text, QEN_ScriptContext* context);
  QEN_ScriptSentence* CompileRuntimeBlock(const QEN_String& text, QEN_ScriptContext* context);
  bool AddRuntimeCode(const QEN_String& text, QEN_ScriptContext* context);

  // --- Native libraries and lookups
  bool AddLibrary(NativeLibrary* library);  // owned from then on
  int32_t GetLibraryCount() const { return static_cast<int32_t>(libraries_.GetCount()); }
  NativeLibrary* GetLibrary(int32_t i) const;
  // The attached library of that name (ASCII case ignored), or null.
  NativeLibrary* FindLibrary(const QEN_String& name) const;
  NativeFunction* FindNative(const QEN_String& name, int32_t count) const;
  NativeClass* FindNativeClass(const QEN_String& name) const;
  // Turns the first native of that name into an alias of a script global.
  bool AliasNativeToGlobal(const QEN_String& native_name, const QEN_String& global_name);
  // Publishes a script function of a running context as a global function.
  bool AddGlobalFunction(const QEN_String& name, QEN_ScriptContext* context,
                         const QEN_String& function_name, int32_t count);
  bool RemoveGlobalFunctions(const QEN_String& name, QEN_ScriptContext* context);
  // A copy of an expression tree whose leaf values come from this allocator.
  QEN_ScriptExpression* CloneExpression(const QEN_ScriptExpression* node);

  // --- Compiled classes
  // Serial numbers of the classes this object creates or loads.
  int32_t NextClassSerial() { return class_counter_++; }
  int32_t GetClassCounter() const { return class_counter_; }
  // Ids of the functions this object creates; never 0 (0 means "no target").
  // A counter rather than the function's address, so ids are stable and never
  // collide; NoteFunctionId keeps new ids clear of those read from a file.
  int64_t NextFunctionId() { return next_function_id_++; }
  void NoteFunctionId(int64_t id) {
    if (id >= next_function_id_) next_function_id_ = id + 1;
  }
  // Added to the property indexes of a loaded class (the enclosing class's
  // next index while a nested class is compiled, else 0).
  uint16_t GetPropertyIndexBase() const { return property_index_base_; }
  void SetPropertyIndexBase(uint16_t base) { property_index_base_ = base; }
  // Lets a same-class function with the same argument count replace an earlier one.
  bool GetAllowRedefinition() const { return allow_redefinition_ != 0; }
  void SetAllowRedefinition(bool on) { allow_redefinition_ = on ? 1 : 0; }
  // Nesting of class records being loaded; the outermost class resolves its calls.
  int32_t& ClassLoadDepth() { return class_load_depth_; }

  // --- Compiling (script/compiler/). Each entry runs one compile on a
  // compiler made for it (script/compiler/script_compiler.h), or, nested in a
  // compile running on this thread, on that compile's compiler.
  QEN_ScriptObject* CompileFile(const QEN_String& folder, const QEN_String& name);
  QEN_ScriptObject* CompileStream(File* stream, const QEN_String& path);
  QEN_ScriptObject* CompileString(const QEN_String& text, const QEN_String& path);
  QEN_ScriptExpression* CompileExpression(const QEN_String& text, QEN_ScriptContext* context);
  QEN_ScriptSentence* CompileBlock(const QEN_String& text, QEN_ScriptContext* context);
  bool AddCode(const QEN_String& text, QEN_ScriptContext* context);
  // CompileExpression and CompileBlock with the class and body a running
  // context stands for.
  QEN_ScriptExpression* CompileExpressionIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                            QEN_ScriptObjectBody* body, QEN_ScriptContext* context);
  QEN_ScriptSentence* CompileBlockIn(const QEN_String& text, QEN_ScriptObject* script_class,
                                     QEN_ScriptObjectBody* body, QEN_ScriptContext* context);
  // The compiler's cleaning of a source in place: line ends normalised,
  // comments blanked out with the line ends inside them kept.
  void SetSourceText(QEN_String& text);
  // A script class standing for a native class, with the native class's
  // properties bound to its setter and getter natives.
  QEN_ScriptObject* NewNativeClassObject(const QEN_String& name);
  QEN_String GetErrorText() const;
  QEN_String GetErrorFile() const;  // folder followed by file name
  QEN_String GetErrorFolder() const;
  // The function the recorded error happened in ("" outside one).
  QEN_String GetErrorFunction() const;
  const ScriptCompileErrorRecord& GetErrorRecord() const { return error_; }
  // Runtime errors of the script's contexts are recorded here too.
  ScriptCompileErrorRecord& GetErrorRecord() { return error_; }
  // An error stops every later step of the compile; message 0 has code 0, so
  // this, not the code, tells whether there is one.
  bool HasCompileError() const { return error_.has_error; }
  int32_t GetErrorCode() const { return error_.code; }
  // Clears the record (the package it names stays).
  void ClearError();
  // The game's compile warning hook (it logs the warning).
  using CompileWarningHook = void (*)(QEN_Script* script, const char* text);
  void SetCompileWarningHook(CompileWarningHook hook) { warning_hook_ = hook; }
  // Whether a compile entry is running (on any thread).
  bool IsCompiling() const { return compile_owner_.load() != std::thread::id(); }
  // The source names the last position made by this thread's compile or load
  // holds, for the next one to share; null outside a compile on this thread.
  ScriptDebugInfo* SharedSourceNames();
  // The keyword id of a text (case ignored), or 0.
  int32_t FindKeyword(const QEN_String& text) const;
  const QEN_HashTable& GetKeywordTable() const { return keywords_; }
  const QEN_String& GetIdentifierChars() const { return identifier_chars_; }
  void SetIdentifierChars(const QEN_String& chars) { identifier_chars_ = chars; }
  ScriptCompileSwitches& GetSwitches() { return switches_; }
  bool GetTokenCacheWriter() const { return token_cache_writer_ != 0; }
  void SetTokenCacheWriter(bool on) { token_cache_writer_ = on ? 1 : 0; }
  // Units compiled since Init.
  int32_t GetUnitCounter() const { return unit_counter_; }
  QEN_ScriptObjectProperty* GetLineValue() const { return line_value_; }
  QEN_ScriptObjectProperty* GetFileValue() const { return file_value_; }
  const QEN_String& GetDefaultScriptFolder() const { return default_script_folder_; }
  void SetDefaultScriptFolder(const QEN_String& folder) { default_script_folder_ = folder; }
  bool GetDebugInformation() const { return debug_information_ != 0; }
  void SetDebugInformation(bool on) { debug_information_ = on ? 1 : 0; }
  bool GetConstantFolding() const { return constant_folding_ != 0; }
  void SetConstantFolding(bool on) { constant_folding_ = on ? 1 : 0; }

  // --- Packages and developer exports (script/compiler/)
  bool ImportPackage(const QEN_String& path, const QEN_String& package_name, bool removal);
  void ExportListing() const;
  // Writes "vudoduzoz-pspad.ini" into the folder (the current one when empty).
  bool ExportHighlighter(const QEN_String& folder = QEN_String()) const;

  // The compiler's part of Init and Release, attached when the compiler is
  // linked in (the runtime library does not depend on it).
  using CompilerPart = void (QEN_Script::*)();
  static void SetCompilerParts(CompilerPart init, CompilerPart release);
  void InitCompiler();
  void ReleaseCompiler();

 private:
  QEN_ScriptValue* TakeFromFreePool();
  void SelectAllocator();
  void ReleaseQueued();
  void QueueMarked(QEN_ScriptValue* value);
  bool InAnyPoolBlock(const QEN_ScriptValue* value) const;
  QEN_Array* AcquireCallStackSlow();
  void ReleaseCallStackSlow(QEN_Array* stack);

  // Value memory
  int32_t pool_size_ = 0;
  QEN_Array pool_blocks_;
  QEN_Array free_pool_;
  QEN_Array release_list_{0, kHeapReleaseGrowStep};
  // Heap mode keeps released values for reuse, so a running script does not
  // go to the heap for every temporary; only the thread that set the script
  // up uses it.
  static constexpr uint32_t kHeapCacheSize = 1024;
  QEN_Array heap_cache_{0, 64};
  std::thread::id heap_cache_owner_{};
  int32_t live_ = 0;
  int32_t peak_ = 0;
  QEN_ScriptValue* (QEN_Script::*allocator_)() = &QEN_Script::NewHeapValue;
  int32_t memory_error_ = 0;
  CriticalSection release_lock_;
  int32_t flushing_depth_ = 0;
  QEN_ScriptObjectProperty* locals_stack_ = nullptr;
  uint32_t locals_used_ = 0;
  uint32_t locals_capacity_ = 0;
  uint8_t value_counting_ = 0;
  uint8_t sentence_listeners_ = 1;
  uint8_t profiling_ = 0;
  bool initialised_ = false;

  // Registers
  QEN_Array frame_stacks_;
  struct FrameStackOwner {
    QEN_ScriptContext* context;
    ScriptDebugInfo* caller_position;
  };
  std::vector<FrameStackOwner> frame_stack_owners_;
  QEN_Array* call_stack_pool_ = nullptr;  // kFrameStackPoolSize stacks, made on first use
  int32_t call_depth_ = 0;
  uint32_t slots_moved_ = 0;
  // The live contexts in insertion order: a context removed leaves a hole
  // (null) until the holes outnumber the live ones or a position is asked
  // for, so creating and deleting many objects costs no shifting per delete.
  mutable std::vector<QEN_ScriptContext*> context_order_;
  mutable uint32_t context_holes_ = 0;
  // Each live context's position in the order, placed by its address, for
  // the liveness check that runs on every call through a pointer: an
  // open-addressed table of 4-byte positions (the address is read back from
  // the order) that grows with the contexts.
  static constexpr uint32_t kNoContextEntry = UINT32_MAX, kRemovedContextEntry = UINT32_MAX - 1;
  mutable std::vector<uint32_t> context_index_;
  mutable uint32_t context_index_used_ = 0;  // positions and removal marks
  static size_t ContextHome(const QEN_ScriptContext* context, size_t mask) {
    // Addresses differ in their middle bits: a multiplicative hash spreads them.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(context) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  // The context's entry, or null when it is not registered.
  uint32_t* FindContextEntry(const QEN_ScriptContext* context) const {
    if (!context || context_index_.empty()) return nullptr;
    const size_t mask = context_index_.size() - 1;
    for (size_t i = ContextHome(context, mask);; i = (i + 1) & mask) {
      const uint32_t position = context_index_[i];
      if (position == kNoContextEntry) return nullptr;
      if (position != kRemovedContextEntry && context_order_[position] == context) return &context_index_[i];
    }
  }
  bool AddContextEntry(const QEN_ScriptContext* context, uint32_t position) const;
  // Registered contexts by serial, one per place (serial modulo the size, a
  // power of two at least the live count): a later serial takes the place
  // of an earlier one, which the address table still answers for. An entry
  // is there only while its context is registered, whose own live serial
  // says which serial holds the place.
  std::vector<const QEN_ScriptContext*> by_serial_;
  void PlaceBySerial(const QEN_ScriptContext* context, uint32_t serial);
  bool IsContextRegisteredByAddress(const QEN_ScriptContext* context, uint32_t serial) const;
  uint32_t last_context_serial_ = 0;
  bool RehashContexts(size_t live) const;
  void CompactContexts() const;
  QEN_ScriptContext* current_context_ = nullptr;
  QEN_String relative_package_folder_;
  QEN_String package_prefix_;

  // Attached native libraries, the built-in one first.
  QEN_Array libraries_;

  // Compiled classes
  int32_t class_counter_ = 0;
  int64_t next_function_id_ = 1;
  uint16_t property_index_base_ = 0;
  uint8_t allow_redefinition_ = 0;
  int32_t class_load_depth_ = 0;

  // Compiler (script/compiler/)
  friend class ScriptCompiler;
  QEN_HashTable keywords_;
  // What the keywords start with (lowered) and their lengths, so most names
  // are known not to be one without a table lookup.
  uint64_t keyword_starts_[4] = {};
  uint32_t keyword_lengths_ = 0;
  void NoteKeywordShapes();
  ScriptCompileErrorRecord error_;
  ScriptCompileSwitches switches_;
  QEN_String identifier_chars_{"_$"};
  QEN_String default_script_folder_;
  int32_t unit_counter_ = 0;
  QEN_ScriptObjectProperty* line_value_ = nullptr;
  QEN_ScriptObjectProperty* file_value_ = nullptr;
  uint8_t owns_position_values_ = 0;  // no global table took them
  uint8_t token_cache_writer_ = 0;
  uint8_t debug_information_ = 1;
  uint8_t constant_folding_ = 1;
  CompileWarningHook warning_hook_ = nullptr;
  // The compile lock: the thread running a compile, how deep its entries
  // nest, and the compiler of its outermost entry, which the nested ones run
  // on (only the owning thread reads the last two).
  std::atomic<std::thread::id> compile_owner_{};
  int32_t compile_depth_ = 0;
  ScriptCompiler* running_compiler_ = nullptr;
  ScriptDebugInfo* source_names_ = nullptr;  // owned, lives for one outermost compile
  // Names read as values that nothing declares, where each was first read
  // and the class it belongs to (three parallel lists): a unit resolves its
  // own when it ends; those of run-time code stay, as its trees point at
  // them, until Release (the compiler owns and frees them).
  QEN_Array implicit_externals_{0, 8};
  QEN_Array implicit_locations_{0, 8};
  QEN_Array implicit_owner_{0, 8};
  // Where the last compile's lexer stopped: a message reported outside a
  // compile (a native's warning), or by a compile before it reads a source
  // (a file not found), names this place, as it always has.
  struct LexerRest {
    QEN_String file_name;
    QEN_String folder;
    QEN_String function_name;
    int32_t line = 0;
    int32_t column = 0;
  };
  LexerRest lexer_rest_;
};
