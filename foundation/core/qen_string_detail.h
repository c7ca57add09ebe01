// Helpers shared by the source files of the engine string; not for other code.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/core/qen_string.h"

namespace qen_string_detail {

// Widening is sign extension: bytes 0x80-0xFF become units 0xFF80-0xFFFF.
inline char16_t Widen(char c) {
  return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

template <class C>
const C* UnitsOf(const QEN_String& s);
template <>
inline const char* UnitsOf<char>(const QEN_String& s) {
  return s.CStr();
}
template <>
inline const char16_t* UnitsOf<char16_t>(const QEN_String& s) {
  return s.WCStr();
}

// An exact-size string of n units; an empty result has no buffer and keeps
// the requested width.
inline QEN_String MakeExact(const char* units, size_t n) {
  QEN_String result;
  if (n == 0 || n >= INT32_MAX) return result;
  char* out = result.Allocate(static_cast<int>(n) + 1);
  if (!out) return result;
  memcpy(out, units, n);
  out[n] = 0;
  return result;
}

inline QEN_String MakeExact(const char16_t* units, size_t n) {
  QEN_String result(static_cast<const char16_t*>(nullptr));
  if (n == 0 || n >= INT32_MAX) return result;
  char16_t* out = result.AllocateWide(static_cast<int>(n) + 1);
  if (!out) return result;
  memcpy(out, units, n * 2);
  out[n] = 0;
  return result;
}

// A copy of text in the given width.
inline QEN_String ConvertedTo(const QEN_String& text, bool wide) {
  QEN_String copy(text);
  if (wide)
    copy.ToWide();
  else
    copy.ToNarrow();
  return copy;
}

}  // namespace qen_string_detail
