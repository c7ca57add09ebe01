// QEN_ArrayClass: a pointer array that is also an engine object, reached by
// scripts through its handle (type mask 0x10). It frees its pointer buffer
// only; whoever fills it frees the items.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"

class QEN_ArrayClass : public QEN_Array, public QEN_IUnknown {
 public:
  static constexpr uint64_t kTypeMask = 0x10;

  QEN_ArrayClass(uint32_t capacity = 0, int32_t grow_step = 8);
  ~QEN_ArrayClass() override;
  QEN_ArrayClass(const QEN_ArrayClass&) = delete;
  QEN_ArrayClass& operator=(const QEN_ArrayClass&) = delete;

  // 0 when the handle table was full.
  EngineHandle GetHandle() const { return handle_; }
  // The array behind a handle, or null when the handle does not name one.
  static QEN_ArrayClass* FromHandle(EngineHandle handle);

 private:
  EngineHandle handle_ = 0;
};
