// QEN_ScriptContext: construction, binding to a class (slots, initialisers,
// class globals), tear-down, values and temporaries, the argument builders
// and the property slots with their name index.
#include "script/runtime/qen_script_context.h"

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/containers/buffer.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_frame.h"

namespace {

constexpr uint8_t kDeclarationFlagBits = SCRIPT_SAFETYPE_MASK | SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL;

void MarkSlot(QEN_ScriptValue& slot) { slot.SetFlags2(slot.GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT); }

// The record every instance's "this" slot shares.
const QEN_ScriptObjectProperty& ThisSlotName() {
  static const QEN_ScriptObjectProperty name{QEN_String("this")};
  return name;
}

// Past this many slots an idle temporaries array gives its buffer back.
constexpr uint32_t kMaxIdleTemporaries = 256;

// The running records a thread keeps for the next context that starts: a
// call into an idle object takes one and gives it back as it returns.
constexpr uint32_t kMostSpareRunning = 32;
struct SpareRunning {
  ScriptRunning* head = nullptr;
  uint32_t count = 0;
  ~SpareRunning() {
    while (ScriptRunning* run = head) {
      head = run->next_free;
      delete run;
    }
  }
};
thread_local SpareRunning t_spare_running;

// The first buffer of a word stack, and its limit (as the general array's).
constexpr uint32_t kFirstWordStackCapacity = 8;
constexpr uint32_t kMaxWordStackCapacity = QEN_Array::kMaxCapacity;

// Slot arrays of a few slots (what most instances have) come from a pool per
// count: a heap block would add its header and the array's count to every
// object.
constexpr uint32_t kMostPooledSlots = 8;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSlotArraysPerChunk = 1;  // a lost array stays a leak the checker sees
#else
constexpr uint32_t kSlotArraysPerChunk = 0;  // as many as a chunk holds
#endif

// Null when memory runs out. Never destroyed: contexts may be freed after
// every static is gone.
FixedBlockPool* SlotArrayPool(uint32_t n) {
  static std::atomic<FixedBlockPool*> pools[kMostPooledSlots] = {};
  std::atomic<FixedBlockPool*>& at = pools[n - 1];
  if (FixedBlockPool* pool = at.load(std::memory_order_acquire)) return pool;
  auto* made = new (std::nothrow) FixedBlockPool(n * sizeof(QEN_ScriptObjectProperty), kSlotArraysPerChunk, 8);
  if (!made) return nullptr;
  FixedBlockPool* expected = nullptr;
  if (at.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  delete made;
  return expected;
}

// n empty slots (n > 0); null when memory runs out.
QEN_ScriptObjectProperty* NewSlotArray(uint32_t n) {
  if (n > kMostPooledSlots) return new (std::nothrow) QEN_ScriptObjectProperty[n];
  FixedBlockPool* pool = SlotArrayPool(n);
  auto* slots = static_cast<QEN_ScriptObjectProperty*>(pool ? pool->Allocate() : nullptr);
  if (!slots) return nullptr;
  for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(&slots[i])) QEN_ScriptObjectProperty();
  return slots;
}

// Frees what NewSlotArray(n) made.
void FreeSlotArray(QEN_ScriptObjectProperty* slots, uint32_t n) {
  if (!slots) return;
  if (n > kMostPooledSlots) {
    delete[] slots;
    return;
  }
  for (uint32_t i = n; i-- > 0;) slots[i].~QEN_ScriptObjectProperty();
  SlotArrayPool(n)->Release(slots);
}

}  // namespace

ScriptWordStack::Head ScriptWordStack::empty_ = {0, 0, 0, 0};

void ScriptWordStack::Free() {
  if (head_ != &empty_) MemFree(head_);
  head_ = &empty_;
}

// Doubles the words' room or the marks'.
bool ScriptWordStack::Regrow(bool marks) {
  const uint32_t old = marks ? head_->mark_capacity : head_->capacity;
  const uint32_t doubled = old ? old * 2 : kFirstWordStackCapacity;
  if (doubled <= old || doubled >= kMaxWordStackCapacity) return false;
  const uint32_t capacity = marks ? head_->capacity : doubled;
  const uint32_t mark_capacity = marks ? doubled : head_->mark_capacity;
  void* old_block = head_ != &empty_ ? head_ : nullptr;
  auto* grown = static_cast<Head*>(MemResize(old_block, BlockSize(capacity, mark_capacity)));
  if (!grown) return false;
  if (!old_block) *grown = Head{0, 0, 0, 0};
  // The words sit behind the marks: more marks move them up.
  void** old_items = Items(grown);
  grown->capacity = capacity;
  grown->mark_capacity = mark_capacity;
  if (marks && grown->count) std::memmove(Items(grown), old_items, grown->count * sizeof(void*));
  head_ = grown;
  return true;
}

ScriptRunning QEN_ScriptContext::idle_running_;

QEN_ScriptContext::QEN_ScriptContext() = default;

QEN_ScriptContext::~QEN_ScriptContext() {
  ForgetPassRun();
  Clear();
  if (run_ != &idle_running_) run_->depth = 0;
  ReleaseDroppedFrames();
  DropNameIndex();
  if (extras_) delete extras_->dropped_frames;
  delete frames_;
  FreeRunning();
}

ScriptRunning* QEN_ScriptContext::TakeRunning() {
  SpareRunning& spare = t_spare_running;
  ScriptRunning* run = spare.head;
  if (run) {
    spare.head = run->next_free;
    --spare.count;
    run->next_free = nullptr;
  } else {
    run = new (std::nothrow) ScriptRunning;
    if (!run) return nullptr;
  }
  run_ = run;
  return run;
}

void QEN_ScriptContext::ReleaseRunningIfIdle() {
  ScriptRunning* run = run_;
  if (run == &idle_running_ || run->holds || run->depth || run->locals || run->local_names || run->local_count ||
      !run->temps.IsEmpty() || run->temps.HasMarks())
    return;
  FreeRunning();
}

void QEN_ScriptContext::FreeRunning() {
  ScriptRunning* run = run_;
  if (run == &idle_running_) return;
  run_ = &idle_running_;
  // Whatever a record still holds goes as the context's own fields went.
  if (!run->temps.IsEmpty() || run->temps.HasMarks()) run->temps.Free();
  run->SetLocals(nullptr, nullptr, 0);
  run->depth = 0;
  run->holds = 0;
  SpareRunning& spare = t_spare_running;
  if (spare.count >= kMostSpareRunning) {
    delete run;
    return;
  }
  run->next_free = spare.head;
  spare.head = run;
  ++spare.count;
}

void QEN_ScriptContext::SetCurrentLocals(QEN_ScriptObjectProperty* locals, QEN_HashTable* names, uint32_t count) {
  if (!locals && !names && !count) {
    if (run_ == &idle_running_) return;
    run_->SetLocals(nullptr, nullptr, 0);
    if (!run_->holds) ReleaseRunningIfIdle();
    return;
  }
  ScriptRunning* run = MakeRunning();
  if (run) run->SetLocals(locals, names, count);
}

QEN_ScriptContext::Extras* QEN_ScriptContext::MakeExtras() {
  if (!extras_) extras_.reset(new (std::nothrow) Extras);
  return extras_.get();
}

QEN_Array* QEN_ScriptContext::MakeFrames() {
  if (!frames_) frames_ = new (std::nothrow) QEN_Array(0, 8);
  return frames_;
}

QEN_Script* QEN_ScriptContext::ValueScript() const {
  return script_ ? script_ : QEN_Script::GetCurrent();
}

// ---- Binding ----

bool QEN_ScriptContext::Init(QEN_ScriptObject* script_class, QEN_ScriptObjectState* start_state,
                             void* user_object) {
  uint32_t memory_before = MemGetUsed();
  class_ = script_class;
  script_ = script_class ? script_class->GetScript() : nullptr;
  if (start_state) {
    current_state_ = start_state;
    ScriptFrame* frame = ScriptFrame::New();
    if (frame) {
      frame->block = &start_state->sentences;
      frame->local_names = &start_state->locals;
      frame->AllocateLocals(false, this, start_state->locals.GetCount());
      QEN_Array* frames = GetFrames();
      if (!frames || frames->Push(frame) < 0) ScriptFrame::Delete(frame);
    }
  }
  name_ = ScriptName();
  user_object_ = user_object;
  running_context_ = this;
  SetLastErrorCode(0);
  if (extras_) extras_->idle_depth = 0;

  uint32_t n = 1;
  if (script_class) {
    if (script_) script_->RegisterContext(this);
    if (script_class->next_property_index) n = script_class->next_property_index;
  }
  FreeProperties();
  DropNameIndex();
  properties_ = NewSlotArray(n);
  if (!properties_) return false;
  property_capacity_ = static_cast<uint16_t>(n);  // n comes from a 16-bit index
  property_count_ = static_cast<uint16_t>(n);
  if (script_class) InitProperties(script_class);

  QEN_ScriptObjectProperty& self = properties_[0];
  self.ShareName(ThisSlotName());
  self.SetPropertyIndex(0);
  self.SetContext(this);
  // The record is made when something reads "this" as a whole (most
  // objects never do); the handle and serial are the ones it has now.
  self.SetSelfPointer(GetUserHandle(), live_serial_);
  MarkSlot(self);
  ShareNameIndex();

  QEN_ScriptObjectFunction* equal = nullptr;
  QEN_ScriptObjectFunction* not_equal = nullptr;
  if (script_class) script_class->FindEqualityOperators(&equal, &not_equal);
  if (Extras* extras = equal || not_equal || extras_ ? MakeExtras() : nullptr) {
    extras->equal_operator = equal;
    extras->not_equal_operator = not_equal;
  }
  const int32_t init_memory = static_cast<int32_t>(MemGetUsed() - memory_before + sizeof(QEN_ScriptContext));
  // Most bindings take a few hundred bytes; another figure goes to the extras.
  if (init_memory >= 0 && init_memory < kInitMemoryInExtras) {
    init_memory_ = static_cast<uint16_t>(init_memory);
  } else if (Extras* extras = MakeExtras()) {
    extras->init_memory = init_memory;
    init_memory_ = kInitMemoryInExtras;
  } else {
    init_memory_ = kInitMemoryInExtras - 1;
  }
  return true;
}

void QEN_ScriptContext::InitProperties(QEN_ScriptObject* script_class) {
  if (!script_class) return;
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i) InitProperties(script_class->GetBase(i));
  InitDeclarations(script_class);
  RunInitialisers(script_class);
  InitClassGlobals(script_class);
}

void QEN_ScriptContext::InitDeclarations(QEN_ScriptObject* script_class) {
  const QEN_HashTable& table = script_class->GetPropertyTable();
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    auto* declaration = static_cast<QEN_ScriptObjectProperty*>(table.GetValueAt(i));
    uint16_t address = declaration ? declaration->GetPropertyIndex() : 0;
    // A declaration past the class's slot count would write outside the array.
    if (address == 0 || address >= property_count_) continue;
    QEN_ScriptObjectProperty& slot = properties_[address];
    slot.SetPropertyIndex(address);
    slot.ShareName(*declaration);
    slot.SetContext(this);
    if (!declaration->GetInitialiser()) slot.Assign(*declaration);
    // The access checks read the slot's own safe type, so it follows the declaration.
    slot.SetFlags(static_cast<uint8_t>((slot.GetFlags() & ~kDeclarationFlagBits) |
                                       (declaration->GetFlags() & kDeclarationFlagBits)));
    MarkSlot(slot);
    if (declaration->GetFlags2() & SCRIPT_FLAG2_TYPED) slot.SetFlags2(slot.GetFlags2() | SCRIPT_FLAG2_TYPED);
  }
}

void QEN_ScriptContext::EvaluateInto(QEN_ScriptExpression* node, QEN_ScriptValue* slot) {
  // Initialisers run outside any step: give them one so their temporaries go at once.
  bool pushed = PushTemporaries();
  QEN_ScriptValue* result = ExecuteExpression(GetFrames(), node);
  if (result && slot) slot->Assign(*result);
  if (pushed) PopTemporaries();
}

void QEN_ScriptContext::RunInitialisers(QEN_ScriptObject* script_class) {
  const QEN_HashTable& table = script_class->GetPropertyTable();
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    auto* declaration = static_cast<QEN_ScriptObjectProperty*>(table.GetValueAt(i));
    if (!declaration || !declaration->GetInitialiser()) continue;
    uint16_t address = declaration->GetPropertyIndex();
    if (address >= property_count_) continue;
    EvaluateInto(declaration->GetInitialiser(), &properties_[address]);
    MarkSlot(properties_[address]);
  }
}

void QEN_ScriptContext::InitClassGlobals(QEN_ScriptObject* script_class) {
  const QEN_HashTable& table = script_class->GetGlobalTable();
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    auto* global = static_cast<QEN_ScriptObjectProperty*>(table.GetValueAt(i));
    if (!global || !global->GetInitialiser()) continue;
    QEN_ScriptExpression* initialiser = global->GetInitialiser();
    bool pushed = PushTemporaries();
    QEN_ScriptValue* result = ExecuteExpression(GetFrames(), initialiser);
    QEN_ScriptValue* copy = nullptr;
    if (result) {
      copy = NewValue();
      if (copy) copy->Assign(*result);
    }
    if (pushed) PopTemporaries();
    // Deleting the initialiser may release what the result pointed into: copy first.
    global->SetInitialiser(nullptr);
    if (copy) {
      global->Assign(*copy);
      ReleaseScriptValue(copy);
    }
  }
}

void QEN_ScriptContext::CopyPropertiesFrom(QEN_ScriptContext* source, QEN_ScriptObject* script_class) {
  if (!source) return;
  if (!script_class) script_class = source->class_;
  if (!script_class) return;
  const QEN_HashTable& table = script_class->GetPropertyTable();
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    auto* declaration = static_cast<QEN_ScriptObjectProperty*>(table.GetValueAt(i));
    if (!declaration) continue;
    QEN_ScriptObjectProperty* from = source->GetPropertySlot(declaration->GetPropertyIndex());
    if (!from || from->GetName() == "this" || !class_) continue;
    QEN_ScriptObjectProperty* to = FindProperty(from->GetName());
    if (to && to != from) to->Assign(*from);
  }
  for (uint32_t i = 0; i < script_class->GetBaseCount(); ++i) CopyPropertiesFrom(source, script_class->GetBase(i));
}

void QEN_ScriptContext::Clear() {
  ClearFrames();
  while (run_->temps.HasMarks()) PopTemporaries();
  FreeProperties();
  DropNameIndex();
  if (script_) {
    script_->RemoveGlobalFunctions(QEN_String(), this);
    script_->UnregisterContext(this);
  }
  class_ = nullptr;
}

bool QEN_ScriptContext::IsAlive() const { return script_ && script_->IsContextRegistered(this); }

bool QEN_ScriptContext::CheckLiveContext(QEN_ScriptContext* context, int32_t id, uint32_t serial) {
  if (!context) return false;
  if (!source_position_) return true;
  if (script_ && script_->IsContextRegistered(context, serial)) return true;
  QEN_String text;
  text.Format("Context wrong! (id:%d)", id);
  ReportError(nullptr, SCRIPT_ERROR_TEXT, text.CStr(), nullptr, true);
  return false;
}

bool QEN_ScriptContext::CheckTypeMask(const uint64_t* type_mask, uint64_t mask) const {
  if (!type_mask) return false;
  if (!source_position_) return true;
  return (*type_mask & mask) == mask && (*type_mask & (mask << 1)) == 0;
}

// ---- Values and temporaries ----

QEN_ScriptValue* QEN_ScriptContext::NewValue() {
  QEN_Script* script = ValueScript();
  QEN_ScriptValue* value = script ? script->NewValue() : new (std::nothrow) QEN_ScriptValue();
  if (value) value->SetContext(this);
  return value;
}

// The temporaries registered since the mark of the step just closed.
void QEN_ScriptContext::ReleaseTemporaries(uint32_t mark) {
  ScriptWordStack& temps = run_->temps;
  uint32_t end = temps.GetCount();
  QEN_Script* script = ValueScript();
  for (uint32_t i = mark; i < end; ++i) {
    auto* value = static_cast<QEN_ScriptValue*>(temps.Get(static_cast<int32_t>(i)));
    if (script)
      script->ReleaseValue(value);
    else
      delete value;
  }
  // Whatever a release registered belongs to the step below: keep it.
  uint32_t later = temps.GetCount() - end;
  for (uint32_t i = 0; i < later; ++i)
    temps.Set(static_cast<int32_t>(mark + i), temps.Get(static_cast<int32_t>(end + i)));
  while (temps.GetCount() > mark + later) temps.Pop();
  if (!temps.HasMarks() && temps.IsEmpty() && temps.GetCapacity() > kMaxIdleTemporaries)
    temps.Free();
}

void QEN_ScriptContext::RegisterTemp(QEN_ScriptValue* value) {
  QEN_Script* script = ValueScript();
  ScriptWordStack& temps = run_->temps;
  if (!temps.HasMarks()) {
    if (script)
      script->AddGarbage(value);
    else if (value && !value->IsQueued())
      delete value;
    return;
  }
  if (!value || value->IsQueued()) return;
  value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
  // After a memory report values are kept rather than released.
  if (script && script->HasMemoryError()) return;
  if (temps.Push(value) < 0) {
    Log("SCRIPT -> CRITICAL ERROR(3) MEMORY PROBLEM!!! GARBAGE COLLECTOR FULL!!!");
    if (script) script->ReportMemory();
  }
}

QEN_ScriptValue* QEN_ScriptContext::NewTempValue() {
  QEN_ScriptValue* value = NewValue();
  RegisterTemp(value);
  return value;
}

QEN_ScriptValue* QEN_ScriptContext::NewTempInt(int32_t n) {
  QEN_ScriptValue* value = NewTempValue();
  if (value) value->SetInt(n);
  return value;
}

// ---- Argument builders ----

QEN_ScriptValue* QEN_ScriptContext::NewArgumentValue(QEN_ScriptList* list, bool temp) {
  QEN_ScriptValue* value = NewValue();
  if (!value) return nullptr;
  if (!list || list->Push(value) < 0) {
    ReleaseScriptValue(value);
    return nullptr;
  }
  if (temp) RegisterTemp(value);
  return value;
}

bool QEN_ScriptContext::AddIntArgument(QEN_ScriptList* list, int32_t n, bool temp) {
  if (QEN_ScriptValue* value = NewArgumentValue(list, temp)) value->SetInt(n);
  return true;
}

bool QEN_ScriptContext::AddFloatArgument(QEN_ScriptList* list, float x, bool temp) {
  if (QEN_ScriptValue* value = NewArgumentValue(list, temp)) value->SetFloat(x);
  return true;
}

bool QEN_ScriptContext::AddStringArgument(QEN_ScriptList* list, const QEN_String& text, bool temp) {
  if (QEN_ScriptValue* value = NewArgumentValue(list, temp)) value->SetString(text);
  return true;
}

bool QEN_ScriptContext::AddPointerArgument(QEN_ScriptList* list, QEN_ScriptContext* owner, uint32_t handle,
                                           bool temp) {
  if (QEN_ScriptValue* value = NewArgumentValue(list, temp)) value->SetPointer(owner, handle, QEN_String());
  return true;
}

bool QEN_ScriptContext::AddValueArgument(QEN_ScriptList* list, const QEN_ScriptValue& source, bool temp) {
  if (QEN_ScriptValue* value = NewArgumentValue(list, temp)) value->Assign(source);
  return true;
}

bool QEN_ScriptContext::AddBufferArgument(QEN_ScriptList* list, uint32_t size, const void* bytes, bool temp) {
  QEN_ScriptValue* value = NewArgumentValue(list, temp);
  if (!value) return true;
  value->SetBufferSize(size);
  Buffer* buffer = value->GetBuffer();
  if (buffer && buffer->data && bytes && size) std::memcpy(buffer->data, bytes, size);
  return true;
}

// ---- Property slots ----

void QEN_ScriptContext::FreeProperties() {
  FreeSlotArray(properties_, property_capacity_);
  properties_ = nullptr;
  property_count_ = 0;
  property_capacity_ = 0;
}

void ScriptSlotNamesRef::Retain(ScriptSlotNames* names) {
  if (names) names->holders.fetch_add(1, std::memory_order_relaxed);
}

void ScriptSlotNamesRef::Release(ScriptSlotNames* names) {
  if (names && names->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete names;
}

bool ScriptSlotNames::Describes(const QEN_ScriptObjectProperty* slots, uint32_t count) const {
  if (names.size() != count) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!(slots[i].GetName() == names[i])) return false;
  return true;
}

void QEN_ScriptContext::DropNameIndex() {
  shared_names_.reset();
  if (!extras_) return;
  delete extras_->own_names;
  extras_->own_names = nullptr;
}

void QEN_ScriptContext::RebuildNameIndex() {
  shared_names_.reset();
  Extras* extras = MakeExtras();
  if (!extras) return;
  if (!extras->own_names) {
    extras->own_names = new (std::nothrow) QEN_HashTable;
    if (!extras->own_names) return;
    extras->own_names->SetCaseSensitive(false);
  }
  QEN_HashTable* own = extras->own_names;
  own->Clear();
  // Slots no declaration named stay out: a class file may claim thousands of
  // them, and in one bucket their adding is quadratic.
  for (uint32_t i = 0; i < property_count_; ++i)
    if (!properties_[i].GetName().IsEmpty()) own->Add(properties_[i].GetName(), &properties_[i]);
}

void QEN_ScriptContext::ShareNameIndex() {
  DropNameIndex();
  if (class_) {
    const ScriptSlotNamesRef& kept = class_->GetInstanceSlotNames();
    if (kept && kept->Describes(properties_, property_count_)) {
      shared_names_ = kept;
      return;
    }
  }
  ScriptSlotNamesRef built;
  try {
    auto* made = new ScriptSlotNames;
    built = ScriptSlotNamesRef(made);
    made->index.SetCaseSensitive(false);
    made->names.reserve(property_count_);
    for (uint32_t i = 0; i < property_count_; ++i) {
      const QEN_String& name = properties_[i].GetName();
      made->names.push_back(name);
      if (!name.IsEmpty() && !made->index.Add(name, reinterpret_cast<void*>(static_cast<uintptr_t>(i) + 1)))
        throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    RebuildNameIndex();
    return;
  }
  shared_names_ = built;
  if (class_) class_->SetInstanceSlotNames(std::move(built));
}

QEN_HashTable* QEN_ScriptContext::OwnNameIndex() {
  if (QEN_HashTable* own = OwnNames()) return own;
  Extras* extras = MakeExtras();
  if (!extras) return nullptr;
  ScriptSlotNamesRef shared = std::move(shared_names_);
  QEN_HashTable* own = extras->own_names = new (std::nothrow) QEN_HashTable;
  if (!own) return nullptr;
  own->SetCaseSensitive(false);
  if (!shared) return own;
  // Entry by entry in position order: the keys' order within each bucket,
  // and so which of two same-named slots answers, stays the shared one's.
  const QEN_HashTable& from = shared->index;
  for (uint32_t n = 0; n < from.GetCount(); ++n) {
    QEN_HashEntry* entry = from.GetEntryAt(n);
    auto i = reinterpret_cast<uintptr_t>(entry->value) - 1;
    if (i < property_count_) own->Add(entry->key, &properties_[i]);
  }
  return own;
}

QEN_ScriptObjectProperty* QEN_ScriptContext::GetPropertyAt(uint32_t i) const {
  return i < property_count_ ? &properties_[i] : nullptr;
}

QEN_ScriptObjectProperty* QEN_ScriptContext::GetPropertySlot(uint16_t address, QEN_ScriptObjectProperty* locals,
                                                             uint32_t count) {
  if (!locals) {
    locals = run_->locals;
    count = run_->local_count;
  }
  if (address & SCRIPT_LOCAL_INDEX_BIT) {
    uint32_t index = address & ~SCRIPT_LOCAL_INDEX_BIT & 0xFFFF;
    if (index >= count || !locals) {
      Log("GetContextProperty _addr(%d) >= maxStack(%d)!", static_cast<int>(index), static_cast<int>(count));
      return nullptr;
    }
    return &locals[index];
  }
  if (address >= property_count_) {
    Log("GetContextProperty _addr(%d) >= numProperties(%d)!", static_cast<int>(address),
        static_cast<int>(property_count_));
    return nullptr;
  }
  return &properties_[address];
}

QEN_ScriptObjectProperty* QEN_ScriptContext::FindProperty(const QEN_String& name) const {
  if (QEN_HashTable* own = OwnNames()) return static_cast<QEN_ScriptObjectProperty*>(own->Find(name));
  if (!shared_names_) return nullptr;
  auto i = reinterpret_cast<uintptr_t>(shared_names_->index.Find(name));
  return i && i <= property_count_ ? &properties_[i - 1] : nullptr;
}

QEN_ScriptObjectProperty* QEN_ScriptContext::AddProperty(const QEN_String& name) {
  if (FindProperty(name)) return nullptr;
  if (!OwnNameIndex()) return nullptr;
  uint32_t index = property_count_;
  if (index + 1 >= property_capacity_ || !properties_) {
    uint32_t capacity = property_capacity_ ? property_capacity_ * 2 : 2;
    while (capacity <= index + 1) capacity *= 2;
    if (capacity > 0x8000) return nullptr;  // addresses are 15 bits
    auto* grown = NewSlotArray(capacity);
    if (!grown) return nullptr;
    for (uint32_t i = 0; i < property_count_; ++i) {
      QEN_ScriptObjectProperty& from = properties_[i];
      QEN_ScriptObjectProperty& to = grown[i];
      to.SetPropertyIndex(from.GetPropertyIndex());
      to.ShareName(from);
      to.SetContext(from.GetContext());
      to.Assign(from);
      to.SetFlags(static_cast<uint8_t>((to.GetFlags() & ~kDeclarationFlagBits) |
                                       (from.GetFlags() & kDeclarationFlagBits)));
      to.SetFlags2(from.GetFlags2());
    }
    FreeSlotArray(properties_, property_capacity_);
    properties_ = grown;
    property_capacity_ = static_cast<uint16_t>(capacity);
    RebuildNameIndex();
    if (QEN_Script* script = script_ ? script_ : QEN_Script::GetCurrent()) script->NoteSlotsMoved();
  }
  QEN_ScriptObjectProperty& slot = properties_[index];
  slot.SetPropertyIndex(static_cast<uint16_t>(index));
  slot.SetName(name);
  slot.SetContext(this);
  slot.SetInt(0);
  MarkSlot(slot);
  property_count_ = static_cast<uint16_t>(index + 1);
  if (QEN_HashTable* own = OwnNames()) own->Add(name, &slot);
  return &slot;
}

bool QEN_ScriptContext::DelProperty(const QEN_String& name) {
  auto* slot = FindProperty(name);
  if (!slot) return false;
  QEN_HashTable* own = OwnNameIndex();
  if (!own) return false;
  // The slot stays (compiled code may still address it); only the name goes,
  // so nothing is hidden and no later property reuses its index.
  own->Remove(name);
  slot->Clear();
  slot->SetInt(0);
  // Nameless, so no rebuild of the index brings it back.
  slot->SetName(QEN_String());
  return true;
}

bool QEN_ScriptContext::ClearProperties() {
  if (QEN_Script* script = script_ ? script_ : QEN_Script::GetCurrent()) script->NoteSlotsMoved();
  FreeProperties();
  DropNameIndex();
  property_capacity_ = 1;
  QEN_ScriptObjectProperty* self = AddProperty(QEN_String("this"));
  if (!self) return false;
  self->SetPointer(this, 0, class_ ? class_->GetSharedName() : ScriptName());
  if (QEN_HashTable* own = OwnNames()) own->Add(self->GetName(), self);
  return true;
}

int32_t QEN_ScriptContext::Implements(const QEN_String& name) {
  int32_t bits = class_ ? class_->GetMemberKinds(name) : 0;
  uint32_t first_dynamic = class_ && class_->next_property_index ? class_->next_property_index : 1;
  for (uint32_t i = first_dynamic; i < property_count_; ++i) {
    // A slot whose name was unset stays, but no longer answers to the name.
    if (properties_[i].GetName() == name && FindProperty(name) == &properties_[i]) {
      bits |= 2;
      break;
    }
  }
  return bits;
}
