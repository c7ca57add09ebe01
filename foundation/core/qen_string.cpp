// Storage, construction, assignment, width conversion, comparison,
// concatenation and number conversion of the engine string.
#include "foundation/core/qen_string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/memory.h"
#include "foundation/core/qen_string_detail.h"

namespace {

struct CaseTables {
  unsigned char lower[256];
  unsigned char upper[256];
};

constexpr CaseTables BuildCaseTables() {
  CaseTables t{};
  for (int i = 0; i < 256; ++i) {
    t.lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    t.upper[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
  return t;
}

// Constant-initialised so the string works before the file system starts.
constinit CaseTables g_case = BuildCaseTables();

inline unsigned char LowerByte(unsigned char c) { return g_case.lower[c]; }

using qen_string_detail::Widen;

// The wide no-case fold: the low byte through the table, sign-extended.
inline char16_t FoldWideUnit(char16_t u) {
  return Widen(static_cast<char>(g_case.lower[u & 0xFF]));
}

// Short buffers come from the shared block pools: a compile copies tens of
// thousands of short names, and the C library's per-block cost was most of
// each copy. A buffer's size follows from the string's capacity and width, so
// freeing one needs no mark.
constexpr size_t kPooledBytes = QEN_String::kPooledBytes;

void* AllocBytes(size_t bytes) {
  return bytes <= kPooledBytes ? FixedBlockPool::Shared(bytes)->Allocate() : MemAlloc(bytes);
}

char* AllocNarrow(uint32_t count) { return static_cast<char*>(AllocBytes(count)); }

char16_t* AllocWide(uint32_t count) { return static_cast<char16_t*>(AllocBytes(static_cast<size_t>(count) * 2)); }

// Frees a buffer made by AllocNarrow or AllocWide for this capacity and width.
void FreeBuffer(char* data, uint32_t capacity, bool wide) {
  if (!data) return;
  size_t bytes = wide ? static_cast<size_t>(capacity) * 2 : capacity;
  if (bytes <= kPooledBytes)
    FixedBlockPool::Shared(bytes)->Release(data);
  else
    MemFree(data);
}

// Digits least significant first, each put in front of the text built so far.
QEN_String UnsignedToText(uint64_t value, unsigned base, const char* digits) {
  char buffer[72];
  int pos = sizeof(buffer) - 1;
  buffer[pos] = 0;
  do {
    buffer[--pos] = digits[value % base];
    value /= base;
  } while (value != 0);
  return QEN_String(buffer + pos);
}

// One side of a concatenation: either width, any length.
struct Piece {
  const void* data;
  bool wide;
  uint32_t length;
};

Piece PieceOf(const QEN_String& s) { return {s.GetText(), s.IsWide(), static_cast<uint32_t>(s.GetLength())}; }
Piece PieceOf(const char* text) { return {text, false, static_cast<uint32_t>(TextLength(text))}; }

void CopyPiece(char* out, const Piece& p) { memcpy(out, p.data, p.length); }

void CopyPieceWide(char16_t* out, const Piece& p) {
  if (p.wide) {
    memcpy(out, p.data, static_cast<size_t>(p.length) * 2);
    return;
  }
  const char* in = static_cast<const char*>(p.data);
  for (uint32_t i = 0; i < p.length; ++i) out[i] = Widen(in[i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Case tables and C texts

void QEN_StringInitCaseTables() { g_case = BuildCaseTables(); }

char ToLowerChar(char c) { return static_cast<char>(g_case.lower[static_cast<unsigned char>(c)]); }
const unsigned char* LowerCaseTable() { return g_case.lower; }
char ToUpperChar(char c) { return static_cast<char>(g_case.upper[static_cast<unsigned char>(c)]); }

void TextCopy(char* destination, const char* source) {
  if (!destination || !source) return;
  strcpy(destination, source);
}

int TextLength(const char* text) { return text ? static_cast<int>(strlen(text)) : 0; }

void TextAppend(char* destination, const char* source) {
  if (!destination || !source) return;
  strcat(destination, source);
}

int TextCompare(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    int ca = static_cast<signed char>(*a);
    int cb = static_cast<signed char>(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

bool TextStartsWithNoCase(const char* text, const char* prefix) {
  if (!text || !prefix) return false;
  for (; *prefix; ++text, ++prefix)
    if (!*text || ToLowerChar(*text) != ToLowerChar(*prefix)) return false;
  return true;
}

int TextCompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    int ca = static_cast<signed char>(LowerByte(static_cast<unsigned char>(*a)));
    int cb = static_cast<signed char>(LowerByte(static_cast<unsigned char>(*b)));
    if (ca != cb || *a == 0 || *b == 0) return ca - cb;
  }
}

int WideTextLength(const char16_t* text) {
  if (!text) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

int WideTextLengthBounded(const char16_t* text, int max_count) {
  if (!text) return 0;
  int n = 0;
  while (n < max_count && text[n]) ++n;
  return n;
}

void WideTextCopy(char16_t* destination, const char16_t* source) {
  if (!destination || !source) return;
  while ((*destination++ = *source++) != 0) {
  }
}

void WideTextAppend(char16_t* destination, const char16_t* source) {
  if (!destination || !source) return;
  WideTextCopy(destination + WideTextLength(destination), source);
}

void WideTextAppendNarrow(char16_t* destination, const char* source) {
  if (!destination || !source) return;
  destination += WideTextLength(destination);
  while (*source) *destination++ = Widen(*source++);
  *destination = 0;
}

int WideTextCompare(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int WideTextCompareNoCase(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    int fa = FoldWideUnit(*a);
    int fb = FoldWideUnit(*b);
    if (fa != fb || *a == 0 || *b == 0) return fa - fb;
  }
}

namespace {

// Fewer than kPooledBytes bytes moved through registers: every load before
// any store, so a source overlapping the target is read whole first.
// Four words cover at most 32 bytes.
static_assert(kPooledBytes <= 33, "MoveShort moves at most 32 bytes");
inline void MoveShort(char* to, const char* from, uint32_t n) {
  if (n >= 8) {
    uint64_t a, b, c, d;
    memcpy(&a, from, 8);
    memcpy(&b, from + n - 8, 8);
    if (n > 16) {
      memcpy(&c, from + 8, 8);
      memcpy(&d, from + n - 16, 8);
      memcpy(to + 8, &c, 8);
      memcpy(to + n - 16, &d, 8);
    }
    memcpy(to, &a, 8);
    memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    memcpy(&a, from, 4);
    memcpy(&b, from + n - 4, 4);
    memcpy(to, &a, 4);
    memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    const char a = from[0], b = from[n / 2], c = from[n - 1];
    to[0] = a;
    to[n / 2] = b;
    to[n - 1] = c;
  }
}

// A text's pooled block of the size the new narrow text needs takes it in
// place: a text copied over a text of about its length (a loop's variable)
// costs no block per copy. The capacity stays length + 1. False, nothing
// done, for any other block.
[[gnu::always_inline]] inline bool CopyIntoBlock(char* data, uint8_t wide, uint32_t* length, uint32_t* capacity,
                                                 const char* text, uint32_t n) {
  // A capacity of 1 to kPooledBytes whose block class (sixteen bytes each)
  // is the new text's: n + 1 bytes then fit a pooled block too.
  static_assert(kPooledBytes % 16 == 0, "pooled blocks come in classes of sixteen bytes");
  if (!data || wide || *capacity - 1 >= kPooledBytes || ((*capacity - 1) ^ n) >= 16) return false;
  MoveShort(data, text, n);
  data[n] = 0;
  *length = n;
  *capacity = n + 1;
  return true;
}

// A new buffer holding the text, its end marked; null when memory runs out.
char* NarrowCopy(const char* text, uint32_t length) {
  char* buffer = AllocNarrow(length + 1);
  if (!buffer) return nullptr;
  if (length < kPooledBytes)
    MoveShort(buffer, text, length);
  else
    memcpy(buffer, text, length);
  buffer[length] = 0;
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and assignment

QEN_String::QEN_String(const QEN_String& other) {
  if (other.length_ == 0) {
    wide_ = other.wide_;
    return;
  }
  if (other.wide_)
    AssignWide(other.GetWideText(), other.length_);
  else
    AssignNarrow(other.data_, other.length_);
}

QEN_String::QEN_String(QEN_String&& other) noexcept {
  if (other.length_ == 0) {
    wide_ = other.wide_;
    return;
  }
  StealFrom(other);
}

QEN_String::QEN_String(const char* text) {
  if (text) AssignNarrow(text, static_cast<uint32_t>(strlen(text)));
}

QEN_String::QEN_String(const char16_t* text) {
  if (text)
    AssignWide(text, static_cast<uint32_t>(WideTextLength(text)));
  else
    wide_ = 1;
}

QEN_String::QEN_String(char c) {
  if (c) AssignNarrow(&c, 1);
}

QEN_String::QEN_String(bool value) : QEN_String(value ? "true" : "false") {}

QEN_String::QEN_String(int value) {
  char buffer[32];
  IntToText(value, buffer, 10, value < 0);
  AssignNarrow(buffer, static_cast<uint32_t>(strlen(buffer)));
}

QEN_String::QEN_String(unsigned int value) { AssignNumber("%u", value); }
QEN_String::QEN_String(long value) : QEN_String(Int64ToString(value)) {}
QEN_String::QEN_String(unsigned long value) : QEN_String(UInt64ToString(value)) {}
QEN_String::QEN_String(long long value) : QEN_String(Int64ToString(value)) {}
QEN_String::QEN_String(unsigned long long value) : QEN_String(UInt64ToString(value)) {}
QEN_String::QEN_String(float value) { AssignNumber("%f", static_cast<double>(value)); }
QEN_String::QEN_String(double value) { AssignNumber("%lf", value); }

// Numbers are short; only a huge double needs Format's sized buffer.
template <class T>
void QEN_String::AssignNumber(const char* format, T value) {
  char buffer[128];
  int n = snprintf(buffer, sizeof(buffer), format, value);
  if (n >= 0 && n < static_cast<int>(sizeof(buffer)))
    AssignNarrow(buffer, static_cast<uint32_t>(n));
  else
    Format(format, value);
}

QEN_String::~QEN_String() { FreeBuffer(data_, capacity_, wide_ != 0); }

QEN_String& QEN_String::operator=(const QEN_String& other) {
  // AssignNarrow's copy in place, taken here without a call: a loop's text
  // variable takes a short narrow text each step (a copy onto itself is whole).
  if (other.length_ != 0 && !other.wide_ && CopyIntoBlock(data_, wide_, &length_, &capacity_, other.data_, other.length_))
    return *this;
  if (this == &other) return *this;
  if (other.length_ == 0) {
    Clear();
    return *this;
  }
  if (other.wide_)
    AssignWide(other.GetWideText(), other.length_);
  else
    AssignNarrow(other.data_, other.length_);
  return *this;
}

QEN_String& QEN_String::operator=(QEN_String&& other) noexcept {
  if (this == &other) return *this;
  if (other.length_ == 0) {
    Clear();
    return *this;
  }
  StealFrom(other);
  return *this;
}

QEN_String& QEN_String::operator=(const char* text) {
  if (!text) text = "";
  AssignNarrow(text, static_cast<uint32_t>(strlen(text)));
  return *this;
}

QEN_String& QEN_String::operator=(const char16_t* text) {
  if (!text) text = u"";
  AssignWide(text, static_cast<uint32_t>(WideTextLength(text)));
  return *this;
}

QEN_String& QEN_String::operator=(int value) {
  char buffer[32];
  IntToText(value, buffer, 10, value < 0);
  return *this = buffer;
}

// The new buffer is filled before the old one goes, so a source inside this
// string's own buffer stays valid.
bool QEN_String::AssignNarrow(const char* text, uint32_t length) {
  if (CopyIntoBlock(data_, wide_, &length_, &capacity_, text, length)) return true;
  // Out of line, so the copy in place above saves no registers.
  const auto elsewhere = [](QEN_String* self, const char* from, uint32_t n) __attribute__((noinline)) {
    char* buffer = NarrowCopy(from, n);
    if (!buffer) {
      self->Clear();
      return false;
    }
    self->Adopt(buffer, false, n, n + 1);
    return true;
  };
  return elsewhere(this, text, length);
}

bool QEN_String::AssignWide(const char16_t* text, uint32_t length) {
  char16_t* buffer = AllocWide(length + 1);
  if (!buffer) {
    Clear();
    return false;
  }
  memcpy(buffer, text, static_cast<size_t>(length) * 2);
  buffer[length] = 0;
  Adopt(reinterpret_cast<char*>(buffer), true, length, length + 1);
  return true;
}

void QEN_String::Adopt(char* data, bool wide, uint32_t length, uint32_t capacity) {
  FreeBuffer(data_, capacity_, wide_ != 0);
  data_ = data;
  wide_ = wide ? 1 : 0;
  length_ = length;
  capacity_ = capacity;
}

// Moves keep the exact-size promise: a buffer with spare room is copied instead.
void QEN_String::StealFrom(QEN_String& other) {
  if (other.capacity_ != other.length_ + 1) {
    if (other.wide_)
      AssignWide(other.GetWideText(), other.length_);
    else
      AssignNarrow(other.data_, other.length_);
    return;
  }
  Adopt(other.data_, other.wide_ != 0, other.length_, other.capacity_);
  other.data_ = nullptr;
  other.wide_ = 0;
  other.length_ = 0;
  other.capacity_ = 0;
}

// ---------------------------------------------------------------------------
// Storage

char* QEN_String::Allocate(int n) {
  Clear();
  if (n <= 0) return nullptr;
  char* buffer = AllocNarrow(static_cast<uint32_t>(n));
  if (!buffer) return nullptr;
  buffer[0] = 0;
  Adopt(buffer, false, static_cast<uint32_t>(n - 1), static_cast<uint32_t>(n));
  return buffer;
}

char16_t* QEN_String::AllocateWide(int n) {
  Clear();
  if (n <= 0) return nullptr;
  char16_t* buffer = AllocWide(static_cast<uint32_t>(n));
  if (!buffer) return nullptr;
  buffer[0] = 0;
  Adopt(reinterpret_cast<char*>(buffer), true, static_cast<uint32_t>(n - 1), static_cast<uint32_t>(n));
  return buffer;
}

char* QEN_String::Reserve(int n) {
  if (n < 0 || n == INT32_MAX) {
    Clear();
    return nullptr;
  }
  char* buffer = Allocate(n + 1);
  if (buffer) length_ = 0;
  return buffer;
}

char16_t* QEN_String::ReserveWide(int n) {
  if (n < 0 || n == INT32_MAX) {
    Clear();
    return nullptr;
  }
  char16_t* buffer = AllocateWide(n + 1);
  if (buffer) length_ = 0;
  return buffer;
}

char* QEN_String::AssignReserve(const char* text, int capacity) {
  uint32_t length = static_cast<uint32_t>(TextLength(text));
  // A capacity that cannot hold the text is raised so the copy stays inside.
  if (capacity < 0 || static_cast<uint32_t>(capacity) <= length) capacity = static_cast<int>(length + 1);
  char* buffer = AllocNarrow(static_cast<uint32_t>(capacity));
  if (!buffer) {
    Clear();
    return nullptr;
  }
  if (length) memcpy(buffer, text, length);
  buffer[length] = 0;
  Adopt(buffer, false, length, static_cast<uint32_t>(capacity));
  return buffer;
}

char16_t* QEN_String::AssignWideReserve(const char16_t* text, int capacity) {
  uint32_t length = static_cast<uint32_t>(WideTextLength(text));
  if (capacity < 0 || static_cast<uint32_t>(capacity) <= length) capacity = static_cast<int>(length + 1);
  char16_t* buffer = AllocWide(static_cast<uint32_t>(capacity));
  if (!buffer) {
    Clear();
    return nullptr;
  }
  if (length) memcpy(buffer, text, static_cast<size_t>(length) * 2);
  buffer[length] = 0;
  Adopt(reinterpret_cast<char*>(buffer), true, length, static_cast<uint32_t>(capacity));
  return buffer;
}

void QEN_String::UpdateLength() {
  if (!data_) {
    length_ = 0;
    return;
  }
  uint32_t measured = wide_ ? static_cast<uint32_t>(WideTextLengthBounded(GetWideText(), static_cast<int>(capacity_)))
                            : static_cast<uint32_t>(strnlen(data_, capacity_));
  // A caller that filled the whole buffer without a terminator loses the last
  // character rather than leaving an unterminated text.
  if (measured >= capacity_) {
    measured = capacity_ - 1;
    if (wide_)
      GetWideText()[measured] = 0;
    else
      data_[measured] = 0;
  }
  // Growth by fewer than 256 keeps the reserved room; anything else is cut back
  // to an exact buffer.
  if (measured - length_ < 256u) {
    length_ = measured;
    return;
  }
  length_ = measured;
  if (wide_)
    AssignWide(GetWideText(), measured);
  else
    AssignNarrow(data_, measured);
}

void QEN_String::Clear() {
  FreeBuffer(data_, capacity_, wide_ != 0);
  data_ = nullptr;
  wide_ = 0;
  length_ = 0;
  capacity_ = 0;
}

// ---------------------------------------------------------------------------
// Width and case

char16_t* QEN_String::ToWide() {
  if (wide_) return GetWideText();
  if (!data_) {
    wide_ = 1;
    return nullptr;
  }
  char16_t* buffer = AllocWide(length_ + 1);
  if (!buffer) {
    Clear();
    return nullptr;
  }
  for (uint32_t i = 0; i < length_; ++i) buffer[i] = Widen(data_[i]);
  buffer[length_] = 0;
  Adopt(reinterpret_cast<char*>(buffer), true, length_, length_ + 1);
  return buffer;
}

char* QEN_String::ToNarrow() {
  if (!wide_) return data_;
  if (!data_) {
    wide_ = 0;
    return nullptr;
  }
  char* buffer = AllocNarrow(length_ + 1);
  if (!buffer) {
    Clear();
    return nullptr;
  }
  const char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i) buffer[i] = static_cast<char>(units[i] & 0xFF);
  buffer[length_] = 0;
  Adopt(buffer, false, length_, length_ + 1);
  return buffer;
}

bool QEN_String::IsSingleByte() const {
  if (!wide_) return true;
  const char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i)
    if (units[i] > 255) return false;
  return true;
}

// Wide units outside the ASCII letters are left alone: folding their low byte
// would destroy every non-Latin character of the text.
void QEN_String::ToLower() {
  if (!data_ || length_ == 0) return;
  if (!wide_) {
    for (uint32_t i = 0; i < length_; ++i) data_[i] = ToLowerChar(data_[i]);
    return;
  }
  char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i)
    if (units[i] < 256) units[i] = g_case.lower[units[i]];
}

void QEN_String::ToUpper() {
  if (!data_ || length_ == 0) return;
  if (!wide_) {
    for (uint32_t i = 0; i < length_; ++i) data_[i] = ToUpperChar(data_[i]);
    return;
  }
  char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i)
    if (units[i] < 256) units[i] = g_case.upper[units[i]];
}

// ---------------------------------------------------------------------------
// Comparison

namespace {

// Same-width compare of two strings, exact or folded.
int CompareSameWidth(const QEN_String& a, const QEN_String& b, bool no_case) {
  if (a.IsWide())
    return no_case ? WideTextCompareNoCase(a.WCStr(), b.WCStr()) : WideTextCompare(a.WCStr(), b.WCStr());
  return no_case ? TextCompareNoCase(a.CStr(), b.CStr()) : TextCompare(a.CStr(), b.CStr());
}

// Widths differ: a copy of the right side is converted to the left side's width.
int CompareAnyWidth(const QEN_String& a, const QEN_String& b, bool no_case) {
  if (a.IsWide() == b.IsWide()) return CompareSameWidth(a, b, no_case);
  QEN_String converted(b);
  if (a.IsWide())
    converted.ToWide();
  else
    converted.ToNarrow();
  return CompareSameWidth(a, converted, no_case);
}

}  // namespace

int QEN_String::CompareExact(const QEN_String& other) const { return CompareAnyWidth(*this, other, false); }
int QEN_String::CompareNoCase(const QEN_String& other) const { return CompareAnyWidth(*this, other, true); }

bool operator==(const QEN_String& a, const QEN_String& b) {
  if (a.GetLength() != b.GetLength()) return false;
  if (a.IsEmpty()) return true;
  return CompareAnyWidth(a, b, true) == 0;
}

bool operator==(const QEN_String& a, const char* b) {
  if (!b) return false;
  if (a.IsEmpty()) return *b == 0;
  if (a.IsWide()) return false;
  return TextCompareNoCase(a.CStr(), b) == 0;
}

bool operator==(const char* a, const QEN_String& b) { return b == a; }

bool operator==(const QEN_String& a, const char16_t* b) {
  if (!b) return false;
  if (a.IsEmpty()) return *b == 0;
  if (!a.IsWide()) return false;
  return WideTextCompareNoCase(a.WCStr(), b) == 0;
}

bool operator==(const char16_t* a, const QEN_String& b) { return b == a; }

bool operator!=(const QEN_String& a, const QEN_String& b) { return !(a == b); }
bool operator!=(const QEN_String& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const QEN_String& b) { return !(b == a); }
bool operator!=(const QEN_String& a, const char16_t* b) { return !(a == b); }
bool operator!=(const char16_t* a, const QEN_String& b) { return !(b == a); }

namespace {

// Ordering is only defined between two strings of one width, not both empty.
bool Orderable(const QEN_String& a, const QEN_String& b) {
  if (a.IsEmpty() && b.IsEmpty()) return false;
  return a.IsWide() == b.IsWide();
}

}  // namespace

bool operator>(const QEN_String& a, const QEN_String& b) { return Orderable(a, b) && CompareSameWidth(a, b, true) > 0; }
bool operator>=(const QEN_String& a, const QEN_String& b) { return Orderable(a, b) && CompareSameWidth(a, b, true) >= 0; }
bool operator<(const QEN_String& a, const QEN_String& b) { return Orderable(a, b) && CompareSameWidth(a, b, true) < 0; }
bool operator<=(const QEN_String& a, const QEN_String& b) { return Orderable(a, b) && CompareSameWidth(a, b, true) <= 0; }

// ---------------------------------------------------------------------------
// Concatenation

namespace {

QEN_String Join(const Piece& a, const Piece& b) {
  QEN_String result;
  uint64_t total = static_cast<uint64_t>(a.length) + b.length;
  if (total >= INT32_MAX) return result;
  int n = static_cast<int>(total) + 1;
  if (a.wide || b.wide) {
    char16_t* out = result.AllocateWide(n);
    if (!out) return result;
    CopyPieceWide(out, a);
    CopyPieceWide(out + a.length, b);
    out[total] = 0;
  } else {
    char* out = result.Allocate(n);
    if (!out) return result;
    CopyPiece(out, a);
    CopyPiece(out + a.length, b);
    out[total] = 0;
  }
  return result;
}

}  // namespace

QEN_String operator+(const QEN_String& a, const QEN_String& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Join(PieceOf(a), PieceOf(b));
}

QEN_String operator+(const QEN_String& a, const char* b) {
  if (!b || !*b) return a;
  if (a.IsEmpty()) return QEN_String(b);
  return Join(PieceOf(a), PieceOf(b));
}

QEN_String operator+(const char* a, const QEN_String& b) {
  if (!a || !*a) return b;
  if (b.IsEmpty()) return QEN_String(a);
  return Join(PieceOf(a), PieceOf(b));
}

QEN_String operator+(const QEN_String& a, char c) {
  if (c == 0) return a;
  if (a.IsEmpty()) return QEN_String(c);
  return Join(PieceOf(a), Piece{&c, false, 1});
}

QEN_String operator+(const QEN_String& a, char16_t unit) {
  if (unit == 0) return a;
  if (a.IsWide()) {
    if (a.IsEmpty()) {
      const char16_t text[2] = {unit, 0};
      return QEN_String(text);
    }
    return Join(PieceOf(a), Piece{&unit, true, 1});
  }
  char low = static_cast<char>(unit & 0xFF);
  return low ? a + low : a;
}

QEN_String operator+(char c, const QEN_String& b) {
  if (c == 0) return b;
  if (b.IsEmpty()) return QEN_String(c);
  return Join(Piece{&c, false, 1}, PieceOf(b));
}

QEN_String operator+(const QEN_String& a, int value) {
  char buffer[32];
  IntToText(value, buffer, 10, value < 0);
  return a + buffer;
}

QEN_String operator+(int value, const QEN_String& b) {
  char buffer[32];
  IntToText(value, buffer, 10, value < 0);
  return buffer + b;
}

QEN_String& QEN_String::operator+=(char c) {
  if (c == 0) return *this;
  if (data_ && capacity_ > length_ + 1) {
    if (wide_) {
      GetWideText()[length_++] = Widen(c);
      GetWideText()[length_] = 0;
    } else {
      data_[length_++] = c;
      data_[length_] = 0;
    }
    return *this;
  }
  return *this = *this + c;
}

QEN_String& QEN_String::operator+=(char16_t unit) {
  if (unit == 0) return *this;
  if (!wide_ && unit >= 256) ToWide();
  return AppendUnitInPlaceOrRebuild(unit);
}

QEN_String& QEN_String::AppendUnitInPlaceOrRebuild(char16_t unit) {
  if (data_ && capacity_ > length_ + 1) {
    if (wide_) {
      GetWideText()[length_++] = unit;
      GetWideText()[length_] = 0;
    } else {
      char low = static_cast<char>(unit & 0xFF);
      if (low == 0) return *this;
      data_[length_++] = low;
      data_[length_] = 0;
    }
    return *this;
  }
  return *this = *this + unit;
}

QEN_String& QEN_String::operator+=(const QEN_String& other) {
  if (other.length_ == 0) return *this;
  if (data_ && wide_ == other.wide_ && static_cast<uint64_t>(length_) + other.length_ < capacity_) {
    size_t unit = wide_ ? 2 : 1;
    memcpy(data_ + length_ * unit, other.data_, other.length_ * unit);
    length_ += other.length_;
    if (wide_)
      GetWideText()[length_] = 0;
    else
      data_[length_] = 0;
    return *this;
  }
  return *this = *this + other;
}

QEN_String& QEN_String::AppendGrowing(const QEN_String& other) {
  if (other.length_ == 0) return *this;
  uint64_t needed = static_cast<uint64_t>(length_) + other.length_ + 1;
  if (!data_ || wide_ != other.wide_ || needed <= capacity_ || &other == this) return *this += other;
  uint64_t capacity = std::max<uint64_t>(needed, static_cast<uint64_t>(capacity_) + capacity_ / 2);
  if (capacity > INT32_MAX) capacity = needed;
  if (capacity > INT32_MAX) return *this += other;
  size_t unit = wide_ ? 2 : 1;
  void* moved;
  if (static_cast<size_t>(capacity_) * unit > kPooledBytes) {
    // The C library may grow a large block in place or remap it: the text
    // is not copied on each growth.
    moved = MemResize(data_, static_cast<size_t>(capacity) * unit);
  } else {
    // A pool block cannot be resized: move the text to its larger buffer.
    moved = AllocBytes(static_cast<size_t>(capacity) * unit);
    if (moved) {
      std::memcpy(moved, data_, (static_cast<size_t>(length_) + 1) * unit);
      FreeBuffer(data_, capacity_, wide_);
    }
  }
  if (!moved) return *this += other;
  data_ = static_cast<char*>(moved);
  capacity_ = static_cast<uint32_t>(capacity);
  return *this += other;
}

// ---------------------------------------------------------------------------
// Numbers

char* IntToText(int value, char* buffer, int base, bool negative) {
  if (base < 2 || base > 36) base = 10;
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* out = buffer;
  if (negative) *out++ = '-';
  char digits[33];
  int n = 0;
  do {
    uint32_t d = magnitude % static_cast<uint32_t>(base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude != 0);
  while (n > 0) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

QEN_String UIntToHexString(uint32_t value) { return UnsignedToText(value, 16, "0123456789ABCDEF"); }
QEN_String UIntToOctalString(uint32_t value) { return UnsignedToText(value, 8, "01234567"); }
QEN_String UIntToBinaryString(uint32_t value) { return UnsignedToText(value, 2, "01"); }
QEN_String UInt64ToString(uint64_t value) { return UnsignedToText(value, 10, "0123456789"); }

QEN_String Int64ToString(int64_t value) {
  if (value >= 0) return UInt64ToString(static_cast<uint64_t>(value));
  return "-" + UInt64ToString(0 - static_cast<uint64_t>(value));
}

namespace {

int DigitValue(uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  return 99;
}

// Reads right to left; a character that is not a digit of the base voids the
// result, except a '-' (decimal only), which negates what was read so far.
int64_t ParseUnits(const QEN_String& s, uint32_t end, unsigned base, bool allow_minus) {
  uint64_t value = 0;
  uint64_t weight = 1;
  for (uint32_t i = end; i-- > 0;) {
    uint32_t c = s.IsWide() ? s.GetWideText()[i] : static_cast<unsigned char>(s.GetText()[i]);
    if (allow_minus && c == '-') return static_cast<int64_t>(0 - value);
    int d = DigitValue(c);
    if (d >= static_cast<int>(base)) return 0;
    value += static_cast<uint64_t>(d) * weight;
    weight *= base;
  }
  return static_cast<int64_t>(value);
}

}  // namespace

int64_t QEN_String::ParseDecimal() const {
  if (!data_) return 0;
  int dot = wide_ ? FindWideChar(u'.') : FindChar('.');
  uint32_t end = dot < 0 ? length_ : static_cast<uint32_t>(dot);
  return ParseUnits(*this, end, 10, true);
}

uint64_t QEN_String::ParseHex() const { return data_ ? static_cast<uint64_t>(ParseUnits(*this, length_, 16, false)) : 0; }
uint64_t QEN_String::ParseOctal() const { return data_ ? static_cast<uint64_t>(ParseUnits(*this, length_, 8, false)) : 0; }
uint64_t QEN_String::ParseBinary() const { return data_ ? static_cast<uint64_t>(ParseUnits(*this, length_, 2, false)) : 0; }

int32_t QEN_String::ToInt() const { return static_cast<int32_t>(ParseDecimal()); }
int64_t QEN_String::ToInt64() const { return ParseDecimal(); }

double QEN_String::ToDouble() const {
  if (!data_ || length_ == 0) return 0.0;
  if (!wide_) return atof(data_);
  // A number is ASCII; any other unit simply ends it, as in the wide conversion.
  char* narrow = static_cast<char*>(MemAlloc(length_ + 1));
  if (!narrow) return 0.0;
  const char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i) narrow[i] = units[i] < 128 ? static_cast<char>(units[i]) : '\x7f';
  narrow[length_] = 0;
  double value = strtod(narrow, nullptr);
  MemFree(narrow);
  return value;
}

float QEN_String::ToFloat() const { return static_cast<float>(ToDouble()); }
