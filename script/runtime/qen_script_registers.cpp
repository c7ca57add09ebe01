// The engine registers of the compiler object: the call stacks of script
// functions in progress, the live contexts, the package folder and prefix, the
// game's script globals and package tables, and the call-stack log.
#include <cstdint>
#include <new>

#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_host.h"

namespace {

// The sentence a frame is at: the one before its program counter.
const QEN_ScriptSentence* CurrentSentence(const ScriptFrame* frame) {
  if (!frame || !frame->block || frame->block->IsEmpty()) return nullptr;
  int32_t count = static_cast<int32_t>(frame->block->GetCount());
  int32_t index = frame->program_counter > 0 ? frame->program_counter - 1 : 0;
  if (index >= count) index = count - 1;
  return static_cast<const QEN_ScriptSentence*>(frame->block->Get(index));
}

}  // namespace

// ---- Call stacks ----

void QEN_Script::ClearFrameStacks() {
  frame_stacks_.Free();
  frame_stack_owners_.clear();
}

const ScriptDebugInfo* QEN_Script::FrameStackPosition(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= frame_stack_owners_.size()) return nullptr;
  QEN_ScriptContext* context = frame_stack_owners_[static_cast<size_t>(i)].context;
  if (!context) return nullptr;
  for (size_t j = static_cast<size_t>(i) + 1; j < frame_stack_owners_.size(); ++j)
    if (frame_stack_owners_[j].context == context) return frame_stack_owners_[j].caller_position;
  return context->GetSourcePosition();
}

QEN_Array* QEN_Script::GetFrameStack(int32_t i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= frame_stacks_.GetCount()) return nullptr;
  return static_cast<QEN_Array*>(frame_stacks_.Get(i));
}

void QEN_Script::LogContextStack() {
  Log("Mem: %d(Max:%d)/%d", live_, peak_, pool_size_);
  QEN_String indent("\t");
  for (int32_t i = GetFrameStackCount(); i-- > 0;) {
    QEN_Array* stack = GetFrameStack(i);
    const ScriptDebugInfo* at = nullptr;
    if (!stack) {
      at = FrameStackPosition(i);
    } else if (!stack->IsEmpty()) {
      auto* frame = static_cast<const ScriptFrame*>(stack->Get(static_cast<int32_t>(stack->GetCount() - 1)));
      const QEN_ScriptSentence* sentence = CurrentSentence(frame);
      if (sentence) at = sentence->debug_info;
    }
    if (!at) continue;
    const ScriptDebugInfo& where = *at;
    Log("  %s%s(%d, %d) :: %s", indent.CStr(), where.FileName().CStr(), where.line, where.column,
        where.FunctionName().CStr());
    indent = indent + "\t";
  }
}

// ---- Live contexts ----

namespace {

// Twice the live contexts, at least 64 entries: a power of two.
size_t ContextTableSize(size_t live) {
  size_t size = 64;
  while (size < (live + 1) * 2) size *= 2;
  return size;
}

}  // namespace

void QEN_Script::RegisterContext(QEN_ScriptContext* context) {
  if (!context || FindContextEntry(context)) return;
  auto position = static_cast<uint32_t>(context_order_.size());
  try {
    context_order_.push_back(context);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (++last_context_serial_ == 0) last_context_serial_ = 1;
  if (!AddContextEntry(context, position)) {
    context_order_.pop_back();
    return;
  }
  context->SetLiveSerial(last_context_serial_);
  PlaceBySerial(context, last_context_serial_);
}

void QEN_Script::PlaceBySerial(const QEN_ScriptContext* context, uint32_t serial) {
  const size_t live = context_order_.size() - context_holes_;
  if (by_serial_.size() < live) {
    size_t size = by_serial_.empty() ? 64 : by_serial_.size();
    while (size < live) size *= 2;
    std::vector<const QEN_ScriptContext*> grown;
    try {
      grown.assign(size, nullptr);
    } catch (const std::bad_alloc&) {
      return;  // the address table answers alone
    }
    // The registered ones are alive: each one's own serial is read.
    for (const QEN_ScriptContext* kept : context_order_)
      if (kept) grown[kept->GetLiveSerial() & (size - 1)] = kept;
    by_serial_.swap(grown);
  }
  if (!by_serial_.empty()) by_serial_[serial & (by_serial_.size() - 1)] = context;
}

void QEN_Script::UnregisterContext(QEN_ScriptContext* context) {
  uint32_t* entry = FindContextEntry(context);
  if (!entry) return;
  if (!by_serial_.empty()) {
    const QEN_ScriptContext*& place = by_serial_[context->GetLiveSerial() & (by_serial_.size() - 1)];
    if (place == context) place = nullptr;
  }
  context_order_[*entry] = nullptr;
  *entry = kRemovedContextEntry;
  ++context_holes_;
  // The newest contexts going first leave no holes behind.
  while (!context_order_.empty() && !context_order_.back()) {
    context_order_.pop_back();
    --context_holes_;
  }
  if (context_holes_ > 64 && context_holes_ * 2 > context_order_.size()) CompactContexts();
}

bool QEN_Script::IsContextRegisteredByAddress(const QEN_ScriptContext* context, uint32_t serial) const {
  // Found, the context is registered, so alive: its own serial can be read.
  return FindContextEntry(context) && (serial == 0 || context->GetLiveSerial() == serial);
}

// Moves the live entries into a table sized for them, dropping removal
// marks; positions are kept. False (the table unchanged) when memory runs out.
bool QEN_Script::RehashContexts(size_t live) const {
  std::vector<uint32_t> table;
  try {
    table.assign(ContextTableSize(live), kNoContextEntry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  table.swap(context_index_);
  context_index_used_ = 0;
  const size_t mask = context_index_.size() - 1;
  for (uint32_t position : table) {
    if (position >= kRemovedContextEntry) continue;
    size_t i = ContextHome(context_order_[position], mask);
    while (context_index_[i] != kNoContextEntry) i = (i + 1) & mask;
    context_index_[i] = position;
    ++context_index_used_;
  }
  return true;
}

// The context must not be there yet; its place in the order is taken.
bool QEN_Script::AddContextEntry(const QEN_ScriptContext* context, uint32_t position) const {
  if ((context_index_used_ + 1) * 4 >= context_index_.size() * 3 &&
      !RehashContexts(context_order_.size() - context_holes_))
    return false;
  const size_t mask = context_index_.size() - 1;
  size_t i = ContextHome(context, mask);
  while (context_index_[i] < kRemovedContextEntry) i = (i + 1) & mask;
  if (context_index_[i] == kNoContextEntry) ++context_index_used_;
  context_index_[i] = position;
  return true;
}

// Closes the holes of the order and gives each entry its context's new
// position. A context's entry is found before its old place is written
// over: no entry names a place an earlier move wrote.
void QEN_Script::CompactContexts() const {
  if (context_holes_ == 0) return;
  uint32_t n = 0;
  for (size_t i = 0; i < context_order_.size(); ++i) {
    QEN_ScriptContext* context = context_order_[i];
    if (!context) continue;
    if (i != n) {
      *FindContextEntry(context) = n;
      context_order_[n] = context;
    }
    ++n;
  }
  context_order_.resize(n);
  context_holes_ = 0;
}

QEN_ScriptContext* QEN_Script::GetContextAt(int32_t i) const {
  if (i < 0 || i >= GetContextCount()) return nullptr;
  CompactContexts();
  return context_order_[static_cast<size_t>(i)];
}

QEN_String& QEN_Script::GetRelativePackageFolder(QEN_String& out) const {
  out = relative_package_folder_;
  return out;
}

// ---- Script globals ----

int32_t QEN_Script::GetScriptGlobalCount() const {
  QEN_HashTable* table = GetScriptGlobalTable();
  return table ? static_cast<int32_t>(table->GetCount()) : 0;
}

QEN_ScriptObjectProperty* QEN_Script::NewScriptGlobal(const QEN_String& name,
                                                      const QEN_ScriptValue* initial) {
  QEN_HashTable* table = GetScriptGlobalTable();
  if (!table || name.IsEmpty()) return nullptr;
  auto* global = static_cast<QEN_ScriptObjectProperty*>(table->Find(name));
  if (!global) {
    global = new (std::nothrow) QEN_ScriptObjectProperty(name);
    if (!global) return nullptr;
    if (!table->Add(name, global)) {
      delete global;
      return nullptr;
    }
    global->SetFlags(global->GetFlags() | SCRIPT_FLAG_GLOBAL);
    global->SetReferenceCount(1);
  }
  if (initial) global->Assign(*initial);
  return global;
}

bool QEN_Script::AddScriptGlobal(const QEN_String& name, QEN_ScriptObjectProperty* property) {
  QEN_HashTable* table = GetScriptGlobalTable();
  if (!table || !property || name.IsEmpty()) return false;
  if (!table->Find(name) && !table->Add(name, property)) return false;
  property->SetFlags(property->GetFlags() | SCRIPT_FLAG_GLOBAL);
  property->SetReferenceCount(property->GetReferenceCount() + 1);
  return true;
}

bool QEN_Script::RemoveScriptGlobal(const QEN_String& name) {
  QEN_HashTable* table = GetScriptGlobalTable();
  QEN_HashEntry* entry = table ? table->FindEntry(name) : nullptr;
  if (!entry) return false;
  auto* global = static_cast<QEN_ScriptObjectProperty*>(entry->value);
  if (global->GetReferenceCount() > 1) {
    global->SetReferenceCount(global->GetReferenceCount() - 1);
    return true;
  }
  RetireScriptGlobal(entry);
  return true;
}

// ---- Package tables ----

int32_t QEN_Script::GetPackageFileCount() const {
  QEN_HashTable* table = GetPackageFileTable();
  return table ? static_cast<int32_t>(table->GetCount()) : 0;
}

QEN_String& QEN_Script::GetPackageFileName(QEN_String& out, int32_t i) const {
  QEN_HashTable* table = GetPackageFileTable();
  QEN_HashEntry* entry = table && i >= 0 ? table->GetEntryAt(static_cast<uint32_t>(i)) : nullptr;
  out = entry ? entry->key : QEN_String();
  return out;
}

const QEN_String* QEN_Script::GetPackageFileAt(int32_t i) const {
  QEN_HashTable* table = GetPackageFileTable();
  if (!table || i < 0) return nullptr;
  return static_cast<const QEN_String*>(table->GetValueAt(static_cast<uint32_t>(i)));
}

const QEN_String* QEN_Script::FindPackageFile(const QEN_String& name) const {
  QEN_HashTable* table = GetPackageFileTable();
  return table ? static_cast<const QEN_String*>(table->Find(package_prefix_ + name)) : nullptr;
}

QEN_String& QEN_Script::GetPackagePathOf(QEN_String& out, const QEN_String& name) const {
  const QEN_String* path = FindPackageFile(name);
  out = path ? *path : QEN_String();
  return out;
}

bool QEN_Script::AddPackageFile(const QEN_String& name, const QEN_String& value) {
  QEN_HashTable* table = GetPackageFileTable();
  if (!table) return false;
  auto* text = new (std::nothrow) QEN_String(value);
  if (!text) return false;
  if (!table->Add(package_prefix_ + name, text)) {
    delete text;
    return false;
  }
  return true;
}

bool QEN_Script::RemovePackageFile(const QEN_String& name) {
  QEN_HashTable* table = GetPackageFileTable();
  QEN_HashEntry* entry = table ? table->FindEntry(package_prefix_ + name) : nullptr;
  return entry && table->RemoveEntry(entry, FreeStringEntryCallback);
}

int32_t QEN_Script::GetPackageFolderCount() const {
  QEN_HashTable* table = GetPackageFolderTable();
  return table ? static_cast<int32_t>(table->GetCount()) : 0;
}

QEN_String QEN_Script::GetPackageFolderName(int32_t i) const {
  QEN_HashTable* table = GetPackageFolderTable();
  QEN_HashEntry* entry = table && i >= 0 ? table->GetEntryAt(static_cast<uint32_t>(i)) : nullptr;
  return entry ? entry->key : QEN_String();
}

void QEN_Script::ClearPackageTables() {
  if (QEN_HashTable* files = GetPackageFileTable()) files->Clear(FreeStringEntryCallback);
  if (QEN_HashTable* folders = GetPackageFolderTable()) folders->Clear(FreeStringEntryCallback);
}
