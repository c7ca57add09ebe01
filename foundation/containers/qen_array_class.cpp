#include "foundation/containers/qen_array_class.h"

QEN_ArrayClass::QEN_ArrayClass(uint32_t capacity, int32_t grow_step)
    : QEN_Array(capacity, grow_step), QEN_IUnknown(kTypeMask) {
  handle_ = HandleRegister(static_cast<QEN_ArrayClass*>(this), kTypeMask);
}

QEN_ArrayClass::~QEN_ArrayClass() {
  if (handle_) HandleUnregister(handle_);
}

// Registered under exactly this mask, so an object of another kind whose mask
// happens to hold the bit is never taken for an array.
QEN_ArrayClass* QEN_ArrayClass::FromHandle(EngineHandle handle) {
  if (!handle || HandleTypeMask(handle) != kTypeMask) return nullptr;
  return static_cast<QEN_ArrayClass*>(HandleLookup(handle, kTypeMask));
}
