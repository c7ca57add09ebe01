// Buffer arguments of the natives that move bytes to and from a device or a
// socket: the buffer itself and a byte range cut to fit inside it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

#include "api/core/native_args.h"
#include "foundation/containers/buffer.h"

namespace native_args {

// A buffer value or buffer handle; anything else is reported as a bad pointer.
inline Buffer* BufferArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = Value(arguments, i);
  Buffer* buffer = v ? v->GetBuffer() : nullptr;
  if (!buffer) Native_ReportBadPointer(context, "Buffer");
  return buffer;
}

struct BufferBytes {
  uint8_t* data = nullptr;
  int32_t length = 0;
};

// The bytes [offset, offset + length) cut at the buffer's end, so that a
// script-given range never reaches past it; none (null data) when the offset
// is not inside the buffer or the length is not positive.
inline BufferBytes BytesWithin(Buffer& buffer, int64_t offset, int64_t length) {
  const int64_t size = buffer.GetSize();
  if (offset < 0 || offset >= size || length <= 0) return {};
  const int64_t most = std::min<int64_t>(size - offset, std::numeric_limits<int32_t>::max());
  return {buffer.GetData() + offset, int32_t(std::min(length, most))};
}

}  // namespace native_args
