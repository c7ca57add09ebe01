#include "foundation/containers/qen_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/containers/container_lock.h"
#include "foundation/core/debug_assert.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/memory.h"

namespace {

// Buffers of one or two slots (an address list, a hash bucket) are blocks of
// the shared pool: a compiled tree holds them by the ten thousand, and the C
// library's per-block cost was most of each. The capacity tells which kind a
// buffer is, so freeing one needs no mark.
constexpr uint32_t kPooledSlots = 2;
constexpr size_t kPooledBytes = kPooledSlots * sizeof(void*);

bool IsPooled(uint32_t capacity) { return capacity <= kPooledSlots; }

void** AllocSlots(uint64_t slots) {
  if (slots == 0 || slots >= QEN_Array::kMaxCapacity) return nullptr;
  if (IsPooled(static_cast<uint32_t>(slots))) return static_cast<void**>(FixedBlockPool::AllocateShared(kPooledBytes));
  return static_cast<void**>(MemAlloc(static_cast<size_t>(slots) * sizeof(void*)));
}

// Frees a buffer AllocSlots made for this capacity.
void FreeSlots(void** items, uint32_t capacity) {
  if (!items) return;
  if (IsPooled(capacity))
    FixedBlockPool::ReleaseShared(items, kPooledBytes);
  else
    MemFree(items);
}

void CopySlots(void** to, void* const* from, uint32_t count) {
  if (count) std::memcpy(to, from, count * sizeof(void*));
}

}  // namespace

// ---- QEN_Array ----

QEN_Array::QEN_Array(uint32_t capacity, int32_t grow_step) : grow_step_(grow_step) {
  items_ = AllocSlots(capacity);
  capacity_ = items_ ? capacity : 0;
}

QEN_Array::QEN_Array(const QEN_Array& other) : grow_step_(1) {
  // A copy of an empty array grows one slot at a time.
  items_ = AllocSlots(other.capacity_);
  if (!items_) return;
  CopyFrom(other);
}

QEN_Array::QEN_Array(QEN_Array&& other) noexcept
    : count_(other.count_),
      grow_step_(other.grow_step_),
      capacity_(other.capacity_),
      items_(other.items_) {
  other.items_ = nullptr;
  other.count_ = 0;
  other.capacity_ = 0;
}

QEN_Array::~QEN_Array() { ReleaseBuffer(); }

void QEN_Array::CopyFrom(const QEN_Array& other) {
  count_ = other.count_;
  grow_step_ = other.grow_step_;
  capacity_ = other.capacity_;
  CopySlots(items_, other.items_, other.count_);
}

void QEN_Array::ReleaseBuffer() {
  FreeSlots(items_, capacity_);
  items_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

QEN_Array& QEN_Array::operator=(const QEN_Array& other) {
  if (this == &other) return *this;
  ReleaseBuffer();
  items_ = AllocSlots(other.capacity_);
  if (items_) CopyFrom(other);
  return *this;
}

QEN_Array QEN_Array::operator+(const QEN_Array& other) const {
  QEN_Array sum;
  if (sum.Reallocate(count_ + other.count_)) {
    CopySlots(sum.items_, items_, count_);
    CopySlots(sum.items_ + count_, other.items_, other.count_);
    sum.count_ = count_ + other.count_;
  }
  return sum;
}

bool QEN_Array::operator==(const QEN_Array& other) const {
  if (count_ != other.count_) return false;
  return count_ == 0 || std::memcmp(items_, other.items_, count_ * sizeof(void*)) == 0;
}

// Moves the items into a buffer of exactly `capacity` slots (at least count).
// A resize instead of allocate, copy and free: a long buffer is remapped, not
// copied and touched page by page again.
bool QEN_Array::Reallocate(uint32_t capacity) {
  if (capacity == 0 || capacity >= kMaxCapacity) return false;
  bool pooled = items_ && IsPooled(capacity_);
  if (pooled && IsPooled(capacity)) {
    capacity_ = capacity;  // the pool's block holds either
    return true;
  }
  if (pooled || IsPooled(capacity)) {
    void** moved = AllocSlots(capacity);
    if (!moved) return false;
    CopySlots(moved, items_, count_);
    FreeSlots(items_, capacity_);
    items_ = moved;
    capacity_ = capacity;
    return true;
  }
  auto* fresh = static_cast<void**>(MemResize(items_, static_cast<size_t>(capacity) * sizeof(void*)));
  if (!fresh) return false;
  items_ = fresh;
  capacity_ = capacity;
  return true;
}

bool QEN_Array::Grow() {
  // A step that gains no slot would let a push write past the buffer.
  if (grow_step_ <= 0) return false;
  // The step is the least growth; past it the buffer grows by half, so a run
  // of pushes costs linear time however small the step.
  uint64_t step = std::max<uint64_t>(static_cast<uint64_t>(grow_step_), capacity_ / 2);
  uint64_t capacity = static_cast<uint64_t>(capacity_) + step;
  if (capacity >= kMaxCapacity) capacity = static_cast<uint64_t>(capacity_) + static_cast<uint64_t>(grow_step_);
  if (capacity >= kMaxCapacity) return false;
  return Reallocate(static_cast<uint32_t>(capacity));
}

int32_t QEN_Array::Insert(void* item, int32_t index) {
  QEN_DEBUG_ASSERT(index >= 0 && static_cast<uint32_t>(index) <= count_);
  if (count_ == capacity_ && !Grow()) return -1;
  std::memmove(items_ + index + 1, items_ + index, (count_ - index) * sizeof(void*));
  items_[index] = item;
  ++count_;
  return index;
}

int32_t QEN_Array::InsertAfter(void* item, int32_t index) {
  return Insert(item, index + 1) < 0 ? -1 : 0;
}

bool QEN_Array::Append(const QEN_Array& other) {
  uint32_t added = other.count_;
  if (added == 0) return true;
  // Exactly the old capacity plus the items added, even when there was room.
  void** fresh = AllocSlots(static_cast<uint64_t>(capacity_) + added);
  if (!fresh) return false;
  CopySlots(fresh, items_, count_);
  CopySlots(fresh + count_, other.items_, added);  // other may be this array
  FreeSlots(items_, capacity_);
  items_ = fresh;
  capacity_ += added;
  count_ += added;
  return true;
}

int32_t QEN_Array::Set(int32_t index, void* item) {
  QEN_DEBUG_ASSERT(index >= 0 && static_cast<uint32_t>(index) < count_);
  items_[index] = item;
  return index;
}

void QEN_Array::Swap(int32_t i, int32_t j) {
  QEN_DEBUG_ASSERT(i >= 0 && j >= 0 && static_cast<uint32_t>(i) < count_ && static_cast<uint32_t>(j) < count_);
  std::swap(items_[i], items_[j]);
}

void QEN_Array::RemoveAt(int32_t index) { RemoveRange(index, index); }

void QEN_Array::RemoveRange(int32_t first, int32_t last) {
  QEN_DEBUG_ASSERT(first >= 0 && first <= last && static_cast<uint32_t>(last) < count_);
  uint32_t removed = static_cast<uint32_t>(last - first + 1);
  std::memmove(items_ + first, items_ + last + 1, (count_ - last - 1) * sizeof(void*));
  count_ -= removed;
}

int32_t QEN_Array::Remove(void* item) {
  int32_t index = IndexOf(item);
  if (index >= 0) RemoveAt(index);
  return index;
}

int32_t QEN_Array::IndexOf(const void* item) const {
  if (!items_) return -1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (items_[i] == item) return static_cast<int32_t>(i);
  }
  return -1;
}

void* QEN_Array::FindIf(QEN_ArrayPredicate predicate, int32_t* index_out) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (predicate(items_[i])) {
      if (index_out) *index_out = static_cast<int32_t>(i);
      return items_[i];
    }
  }
  if (index_out) *index_out = -1;
  return nullptr;
}

void* QEN_Array::PopFront() {
  if (count_ == 0) return nullptr;
  void* item = items_[0];
  RemoveAt(0);
  return item;
}

void QEN_Array::Reverse() {
  if (count_) std::reverse(items_, items_ + count_);
}

void QEN_Array::Sort(QEN_ArrayCompare compare, uint32_t n) {
  // Slots past the count hold nothing: never sort them.
  uint32_t sorted = (n == 0 || n > count_) ? count_ : n;
  if (sorted > 1) std::qsort(items_, sorted, sizeof(void*), compare);
}

void QEN_Array::Clear(QEN_ArrayCallback callback, void* user_data) {
  // The buffer is read afresh each pass: a callback may change the array.
  if (callback) {
    for (uint32_t i = 0; i < count_; ++i) callback(items_[i], user_data);
  }
  count_ = 0;
}

void QEN_Array::Free(QEN_ArrayCallback callback, void* user_data) {
  Clear(callback, user_data);
  ReleaseBuffer();
}

void QEN_Array::RemoveIf(QEN_ArrayCallback predicate, void* user_data) {
  for (uint32_t i = count_; i-- > 0;) {
    if (i >= count_) continue;  // the predicate removed items itself
    if (!predicate || predicate(items_[i], user_data)) RemoveAt(static_cast<int32_t>(i));
  }
}

int QEN_Array::ForEach(QEN_ArrayCallback callback, void* user_data, bool free) {
  int result = 0;
  if (callback) {
    for (uint32_t i = 0; i < count_; ++i) result = callback(items_[i], user_data);
  }
  if (free) ReleaseBuffer();
  return result;
}

bool QEN_Array::Compact() {
  if (count_ == 0) return false;
  if (count_ == capacity_) return true;
  return Reallocate(count_);
}

void QEN_Array::Reset(uint32_t capacity) {
  count_ = 0;
  if (capacity == capacity_) return;
  ReleaseBuffer();
  items_ = AllocSlots(capacity);
  capacity_ = items_ ? capacity : 0;
}

// ---- QEN_ArrayCS ----

// Copy-constructing from the snapshot keeps the rule that an empty source gives
// grow step 1.
QEN_ArrayCS::QEN_ArrayCS(const QEN_ArrayCS& other)
    : QEN_Array(static_cast<const QEN_Array&>(other.Snapshot())) {}

QEN_ArrayCS::~QEN_ArrayCS() { EnableLock(false); }

QEN_Array QEN_ArrayCS::Snapshot() const {
  ContainerLock hold(lock_);
  QEN_Array copy;
  copy = *this;
  return copy;
}

QEN_ArrayCS& QEN_ArrayCS::operator=(const QEN_ArrayCS& other) {
  if (this == &other) return *this;
  // Copy the other array under its own lock first: holding both locks at once
  // could deadlock against an assignment the other way round.
  QEN_Array copy = other.Snapshot();
  ContainerLock hold(lock_);
  QEN_Array::operator=(copy);
  return *this;
}

QEN_Array QEN_ArrayCS::operator+(const QEN_ArrayCS& other) const {
  QEN_Array right = other.Snapshot();
  ContainerLock hold(lock_);
  return QEN_Array::operator+(right);
}

bool QEN_ArrayCS::operator==(const QEN_ArrayCS& other) const {
  if (this == &other) return true;
  QEN_Array right = other.Snapshot();
  ContainerLock hold(lock_);
  return QEN_Array::operator==(right);
}

void QEN_ArrayCS::EnableLock(bool on) { EnableContainerLock(lock_, on); }

bool QEN_ArrayCS::Grow() {
  ContainerLock hold(lock_);
  return QEN_Array::Grow();
}

int32_t QEN_ArrayCS::Push(void* item) {
  ContainerLock hold(lock_);
  return QEN_Array::Push(item);
}

int32_t QEN_ArrayCS::Insert(void* item, int32_t index) {
  ContainerLock hold(lock_);
  return QEN_Array::Insert(item, index);
}

int32_t QEN_ArrayCS::InsertAfter(void* item, int32_t index) {
  ContainerLock hold(lock_);
  return QEN_Array::InsertAfter(item, index);
}

bool QEN_ArrayCS::Append(const QEN_Array& other) {
  ContainerLock hold(lock_);
  return QEN_Array::Append(other);
}

int32_t QEN_ArrayCS::Set(int32_t index, void* item) {
  ContainerLock hold(lock_);
  return QEN_Array::Set(index, item);
}

void QEN_ArrayCS::Swap(int32_t i, int32_t j) {
  ContainerLock hold(lock_);
  QEN_Array::Swap(i, j);
}

void QEN_ArrayCS::RemoveAt(int32_t index) {
  ContainerLock hold(lock_);
  QEN_Array::RemoveAt(index);
}

void QEN_ArrayCS::RemoveRange(int32_t first, int32_t last) {
  ContainerLock hold(lock_);
  QEN_Array::RemoveRange(first, last);
}

int32_t QEN_ArrayCS::Remove(void* item) {
  ContainerLock hold(lock_);
  return QEN_Array::Remove(item);
}

int32_t QEN_ArrayCS::IndexOf(const void* item) const {
  ContainerLock hold(lock_);
  return QEN_Array::IndexOf(item);
}

void* QEN_ArrayCS::FindIf(QEN_ArrayPredicate predicate, int32_t* index_out) const {
  ContainerLock hold(lock_);
  return QEN_Array::FindIf(predicate, index_out);
}

void* QEN_ArrayCS::Pop() {
  ContainerLock hold(lock_);
  return QEN_Array::Pop();
}

void* QEN_ArrayCS::PopFront() {
  ContainerLock hold(lock_);
  return QEN_Array::PopFront();
}

bool QEN_ArrayCS::IsEmpty() const {
  ContainerLock hold(lock_);
  return QEN_Array::IsEmpty();
}

void QEN_ArrayCS::Reverse() {
  ContainerLock hold(lock_);
  QEN_Array::Reverse();
}

void QEN_ArrayCS::Sort(QEN_ArrayCompare compare, uint32_t n) {
  ContainerLock hold(lock_);
  QEN_Array::Sort(compare, n);
}

void QEN_ArrayCS::Clear(QEN_ArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_Array::Clear(callback, user_data);
}

void QEN_ArrayCS::Free(QEN_ArrayCallback callback, void* user_data) {
  ContainerLock hold(lock_);
  QEN_Array::Free(callback, user_data);
}

void QEN_ArrayCS::RemoveIf(QEN_ArrayCallback predicate, void* user_data) {
  ContainerLock hold(lock_);
  QEN_Array::RemoveIf(predicate, user_data);
}

int QEN_ArrayCS::ForEach(QEN_ArrayCallback callback, void* user_data, bool free) {
  ContainerLock hold(lock_);
  return QEN_Array::ForEach(callback, user_data, free);
}

bool QEN_ArrayCS::Compact() {
  ContainerLock hold(lock_);
  return QEN_Array::Compact();
}

void QEN_ArrayCS::Reset(uint32_t capacity) {
  ContainerLock hold(lock_);
  QEN_Array::Reset(capacity);
}

void* QEN_ArrayCS::Get(int32_t index) const {
  ContainerLock hold(lock_);
  return QEN_Array::Get(index);
}

uint32_t QEN_ArrayCS::GetCount() const {
  ContainerLock hold(lock_);
  return QEN_Array::GetCount();
}

uint32_t QEN_ArrayCS::GetCapacity() const {
  ContainerLock hold(lock_);
  return QEN_Array::GetCapacity();
}

void* QEN_ArrayCS::GetFirst() const {
  ContainerLock hold(lock_);
  return QEN_Array::IsEmpty() ? nullptr : QEN_Array::Get(0);
}

void* QEN_ArrayCS::GetLast() const {
  ContainerLock hold(lock_);
  uint32_t count = QEN_Array::GetCount();
  return count ? QEN_Array::Get(static_cast<int32_t>(count - 1)) : nullptr;
}
