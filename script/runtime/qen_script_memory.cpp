// Value memory of the script engine: the pool and heap allocators, the release
// list that values wait in until the next flush, the memory report, and the
// locals stack that function frames borrow their slots from.
#include <algorithm>
#include <cstdint>
#include <new>
#include <thread>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_access_counters.h"

namespace {

// QEN_Array keeps the grow step it was built with; a fresh array is the way
// to give it another one.
void ResetArray(QEN_Array& array, uint32_t capacity, int32_t grow_step) {
  array.~QEN_Array();
  new (&array) QEN_Array(capacity, grow_step);
}

QEN_ScriptValue* ValueAt(const QEN_Array& array, uint32_t i) {
  return static_cast<QEN_ScriptValue*>(array.Get(static_cast<int32_t>(i)));
}

}  // namespace

// ---- Allocators ----

QEN_ScriptValue* QEN_Script::TakeFromFreePool() {
  if (free_pool_.IsEmpty()) GrowValuePool();
  if (free_pool_.IsEmpty()) {
    ReportMemory();
    return nullptr;
  }
  auto* value = static_cast<QEN_ScriptValue*>(free_pool_.Pop());
  value->SetFlags(value->GetFlags() & ~SCRIPT_FLAG_QUEUED);
  return value;
}

QEN_ScriptValue* QEN_Script::NewPooledValue() { return TakeFromFreePool(); }

QEN_ScriptValue* QEN_Script::NewPooledValueCounted() {
  QEN_ScriptValue* value = TakeFromFreePool();
  if (value) {
    ++live_;
    peak_ = std::max(peak_, live_);
  }
  return value;
}

QEN_ScriptValue* QEN_Script::NewHeapValue() {
  if (!heap_cache_.IsEmpty() && std::this_thread::get_id() == heap_cache_owner_)
    return static_cast<QEN_ScriptValue*>(heap_cache_.Pop());
  return new (std::nothrow) QEN_ScriptValue();
}

void QEN_Script::FreeHeapCache() {
  while (!heap_cache_.IsEmpty()) delete static_cast<QEN_ScriptValue*>(heap_cache_.Pop());
  heap_cache_.Free();
}

QEN_ScriptValue* QEN_Script::NewHeapValueCounted() {
  QEN_ScriptValue* value = NewHeapValue();
  if (value) {
    ++live_;
    peak_ = std::max(peak_, live_);
  }
  return value;
}

void QEN_Script::SelectAllocator() {
  if (pool_size_ > 0)
    allocator_ = value_counting_ ? &QEN_Script::NewPooledValueCounted : &QEN_Script::NewPooledValue;
  else
    allocator_ = value_counting_ ? &QEN_Script::NewHeapValueCounted : &QEN_Script::NewHeapValue;
}

void QEN_Script::SetValueCounting(bool on) {
  value_counting_ = on ? 1 : 0;
  // The access counters run with it: the compact form stands aside then.
  SetScriptAccessCounting(on);
  SelectAllocator();
}

// ---- Releases ----

void QEN_Script::ReleasePooledValue(QEN_ScriptValue* value, QEN_Script* script) {
  if (!value || !script) return;
  // A resting value is no longer the one a script was given.
  value->ForgetHandles();
  value->Clear();
  value->ClearAddresses();
  value->SetContext(nullptr);
  value->SetFlags2(0);
  // A resting value is like a new one, marked so that a second release of it
  // is ignored instead of putting it in the free pool twice.
  value->SetFlags(SCRIPT_FLAG_QUEUED);
  if (script->free_pool_.Push(value) < 0 && !script->InAnyPoolBlock(value)) delete value;
  if (script->value_counting_) --script->live_;
}

void QEN_Script::ReleaseHeapValue(QEN_ScriptValue* value, QEN_Script* script) {
  if (!value) return;
  value->ForgetHandles();
  if (script && script->value_counting_) --script->live_;
  // Only plain values are kept, emptied back to the state of a new one.
  if (script && !value->AsProperty() && script->heap_cache_.GetCount() < kHeapCacheSize &&
      std::this_thread::get_id() == script->heap_cache_owner_) {
    value->Clear();
    value->ClearAddresses();
    value->SetContext(nullptr);
    value->SetFlags(0);
    value->SetFlags2(0);
    if (script->heap_cache_.Push(value) >= 0) return;
  }
  delete value;
}

void QEN_Script::ReleaseValue(QEN_ScriptValue* value) {
  if (pool_size_ > 0)
    ReleasePooledValue(value, this);
  else
    ReleaseHeapValue(value, this);
}

void QEN_Script::AddGarbage(QEN_ScriptValue* value) {
  if (!value || value->IsQueued()) return;
  // Inside a flush the list is being walked: release at once instead.
  if (flushing_depth_ != 0) {
    ReleaseValue(value);
    return;
  }
  value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
  CriticalSectionLock hold(release_lock_);
  QueueMarked(value);
}

// With the release lock held.
void QEN_Script::QueueMarked(QEN_ScriptValue* value) {
  // After a memory report queued values are kept, never released.
  if (memory_error_) return;
  if (release_list_.Push(value) < 0) {
    Log("SCRIPT -> CRITICAL ERROR(2) MEMORY PROBLEM!!! GARBAGE COLLECTOR FULL!!!");
    ReportMemory();
  }
}

void QEN_Script::AddGarbageItems(const QEN_Array& values) {
  uint32_t count = values.GetCount();
  if (count == 0) return;
  // A list of millions of items takes the lock once, not once per item.
  CriticalSectionLock hold(release_lock_);
  for (uint32_t i = 0; i < count; ++i) {
    auto* value = static_cast<QEN_ScriptValue*>(values.Get(static_cast<int32_t>(i)));
    if (!value || value->IsQueued()) continue;
    if (flushing_depth_ != 0) {
      ReleaseValue(value);
      continue;
    }
    value->SetFlags(value->GetFlags() | SCRIPT_FLAG_QUEUED);
    QueueMarked(value);
  }
}

void QEN_Script::ReleaseQueued() {
  ++flushing_depth_;
  for (uint32_t i = 0; i < release_list_.GetCount(); ++i) ReleaseValue(ValueAt(release_list_, i));
  release_list_.Free();
  --flushing_depth_;
}

void QEN_Script::FlushGarbage() {
  CriticalSectionLock hold(release_lock_);
  ReleaseQueued();
}

// ---- Pool ----

bool QEN_Script::SetValuePool(int32_t n) {
  FreeValuePool();
  pool_size_ = std::max(n, 0);
  if (pool_size_ > 0) {
    Log("Script running with pool %d values", pool_size_);
    // A pool too large to allocate reserves nothing; its first block fails.
    uint32_t capacity = pool_size_ <= kMaxPoolSize ? static_cast<uint32_t>(pool_size_) : 0;
    ResetArray(free_pool_, capacity, pool_size_);
    {
      CriticalSectionLock hold(release_lock_);
      ResetArray(release_list_, capacity, pool_size_);
    }
    GrowValuePool();
  } else {
    CriticalSectionLock hold(release_lock_);
    ResetArray(release_list_, 0, kHeapReleaseGrowStep);
  }
  live_ = 0;
  peak_ = 0;
  SelectAllocator();
  return true;
}

bool QEN_Script::GrowValuePool() {
  if (pool_size_ <= 0) return false;
  // The size comes from a system parameter that scripts set: a block beyond
  // the cap fails like any block that cannot be allocated.
  auto* block = pool_size_ <= kMaxPoolSize
                    ? new (std::nothrow) QEN_ScriptValue[static_cast<size_t>(pool_size_)]
                    : nullptr;
  if (!block || pool_blocks_.Push(block) < 0) {
    delete[] block;
    Log("ValueArrayPool can't be created!");
    return false;
  }
  // In index order, so the allocator hands the block out from its last value down.
  for (int32_t i = 0; i < pool_size_; ++i) {
    block[i].SetFlags(SCRIPT_FLAG_QUEUED);
    if (free_pool_.Push(&block[i]) < 0) {
      Log("ValueArrayPool can't be created!");
      return false;
    }
  }
  return true;
}

bool QEN_Script::InAnyPoolBlock(const QEN_ScriptValue* value) const {
  auto address = reinterpret_cast<uintptr_t>(value);
  for (uint32_t b = 0; b < pool_blocks_.GetCount(); ++b) {
    auto first = reinterpret_cast<uintptr_t>(pool_blocks_.Get(static_cast<int32_t>(b)));
    auto end = first + static_cast<uintptr_t>(pool_size_) * sizeof(QEN_ScriptValue);
    if (address >= first && address < end) return true;
  }
  return false;
}

void QEN_Script::FreeValuePool() {
  FlushGarbage();
  FreeHeapCache();
  if (pool_size_ > 0) {
    ++flushing_depth_;
    // Empty every pooled value while the pool still exists, so that destroying
    // a block never releases a value of a block already gone.
    for (uint32_t b = 0; b < pool_blocks_.GetCount(); ++b) {
      auto* block = static_cast<QEN_ScriptValue*>(pool_blocks_.Get(static_cast<int32_t>(b)));
      for (int32_t i = 0; i < pool_size_; ++i) {
        block[i].Clear();
        block[i].ClearAddresses();
      }
    }
    // Heap values released while the pool was on rest in the free pool too.
    for (uint32_t i = 0; i < free_pool_.GetCount(); ++i) {
      QEN_ScriptValue* value = ValueAt(free_pool_, i);
      if (!InAnyPoolBlock(value)) delete value;
    }
    for (uint32_t b = 0; b < pool_blocks_.GetCount(); ++b)
      delete[] static_cast<QEN_ScriptValue*>(pool_blocks_.Get(static_cast<int32_t>(b)));
    pool_blocks_.Free();
    free_pool_.Free();
    pool_size_ = 0;
    --flushing_depth_;
  }
  CriticalSectionLock hold(release_lock_);
  release_list_.Free();
}

void QEN_Script::ReportMemory() {
  if (memory_error_) return;
  memory_error_ = 1;
  {
    CriticalSectionLock hold(release_lock_);
    ReleaseQueued();
  }
  Log("##########################");
  Log("###### MEMORY ERROR ######");
  Log("##########################");
  Log("##########################");
  LogContextStack();
  Log("##########################");
  Log("MemValueStatMax : %d", peak_);
  uint32_t used = MemGetUsed();
  Log("MemUsed : %d bytes / %d kbytes", static_cast<int>(used), static_cast<int>(used / 1024));
  Log("Contexts: %d", GetContextCount());
}

// ---- Locals stack ----

bool QEN_Script::AllocateLocalsStack(uint32_t n) {
  FreeLocalsStack();
  if (n == 0) return true;
  locals_stack_ = new (std::nothrow) QEN_ScriptObjectProperty[n];
  if (!locals_stack_) return false;
  for (uint32_t i = 0; i < n; ++i) {
    locals_stack_[i].SetContext(nullptr);
    locals_stack_[i].SetFlags2(locals_stack_[i].GetFlags2() | SCRIPT_FLAG2_PROPERTY_SLOT);
  }
  locals_capacity_ = n;
  return true;
}

QEN_ScriptObjectProperty* QEN_Script::TakeLocals(uint32_t n) {
  uint64_t used = static_cast<uint64_t>(locals_used_) + n;
  if (used >= locals_capacity_) {
    Log("[ENTER] Stack Overbound - StackPC: %d - StackMAX: %d", static_cast<int>(used),
        static_cast<int>(locals_capacity_));
    return nullptr;
  }
  QEN_ScriptObjectProperty* slots = &locals_stack_[locals_used_];
  locals_used_ = static_cast<uint32_t>(used);
  return slots;
}

void QEN_Script::ReturnLocals(uint32_t n) { locals_used_ = n > locals_used_ ? 0 : locals_used_ - n; }

void QEN_Script::FreeLocalsStack() {
  delete[] locals_stack_;
  locals_stack_ = nullptr;
  locals_used_ = 0;
  locals_capacity_ = 0;
}
