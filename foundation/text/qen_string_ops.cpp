// Text operations of the engine string: formatting, trimming, cutting,
// searching with whole-word rules, replacing, tokens and splitting. Every
// operation but Format and Fill returns a new exact-size string in the same width.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "foundation/core/qen_string_detail.h"

using qen_string_detail::ConvertedTo;
using qen_string_detail::MakeExact;
using qen_string_detail::UnitsOf;
using qen_string_detail::Widen;

namespace {

// The "C" locale's isspace: 9 to 13 and 32; nothing from 128 up.
inline bool IsSpaceUnit(uint32_t c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool IsDigitUnit(uint32_t c) { return c >= '0' && c <= '9'; }
inline bool IsLetterOrUnderscore(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

inline uint32_t UnitValue(char c) { return static_cast<unsigned char>(c); }
inline uint32_t UnitValue(char16_t c) { return c; }

// The wide no-case fold: the low byte through the table, sign-extended.
inline char16_t FoldWide(char16_t u) { return Widen(ToLowerChar(static_cast<char>(u & 0xFF))); }

template <class C>
bool InSet(C c, const C* set) {
  if (!set || c == 0) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

template <class C, class Eq>
const C* FindPattern(const C* text, const C* pattern, Eq equal) {
  if (!text || !pattern || !*pattern) return nullptr;
  for (; *text; ++text) {
    size_t i = 0;
    while (pattern[i] && text[i] && equal(text[i], pattern[i])) ++i;
    if (!pattern[i]) return text;
  }
  return nullptr;
}

const char* FindIn(const char* text, const char* pattern, bool exact) {
  return exact ? TextFind(text, pattern) : TextFindNoCase(text, pattern);
}
const char16_t* FindIn(const char16_t* text, const char16_t* pattern, bool exact) {
  return exact ? WideTextFind(text, pattern) : WideTextFindNoCase(text, pattern);
}

// A copy of the text between two clipped indexes, in the string's width.
template <class C>
QEN_String SliceT(const QEN_String& s, int64_t start, int64_t end) {
  int64_t length = s.GetLength();
  start = std::clamp<int64_t>(start, 0, length);
  end = std::clamp<int64_t>(end, 0, length);
  if (start >= end) return MakeExact(UnitsOf<C>(s), 0);
  return MakeExact(UnitsOf<C>(s) + start, static_cast<size_t>(end - start));
}

QEN_String Slice(const QEN_String& s, int64_t start, int64_t end) {
  return s.IsWide() ? SliceT<char16_t>(s, start, end) : SliceT<char>(s, start, end);
}

template <class C>
QEN_String TrimT(const QEN_String& s, bool left, bool right) {
  const C* p = UnitsOf<C>(s);
  int64_t begin = 0, end = s.GetLength();
  if (left)
    while (begin < end && IsSpaceUnit(UnitValue(p[begin]))) ++begin;
  if (right)
    while (end > begin && IsSpaceUnit(UnitValue(p[end - 1]))) --end;
  return SliceT<C>(s, begin, end);
}

template <class C>
QEN_String RemoveSpacesT(const QEN_String& s) {
  const C* p = UnitsOf<C>(s);
  std::basic_string<C> out;
  out.reserve(static_cast<size_t>(s.GetLength()));
  for (int i = 0; i < s.GetLength(); ++i)
    if (!IsSpaceUnit(UnitValue(p[i]))) out.push_back(p[i]);
  return MakeExact(out.data(), out.size());
}

template <class C>
QEN_String InsertT(const QEN_String& s, int index, const QEN_String& text) {
  const C* p = UnitsOf<C>(s);
  const C* t = UnitsOf<C>(text);
  size_t at = static_cast<size_t>(std::clamp(index, 0, s.GetLength()));
  std::basic_string<C> out(p, at);
  out.append(t, static_cast<size_t>(text.GetLength()));
  out.append(p + at, static_cast<size_t>(s.GetLength()) - at);
  return MakeExact(out.data(), out.size());
}

// Find's rule: letters and '_' only; the text's ends count as no character.
template <class C>
bool IsWholeWordAt(const C* p, int length, int pos, int match_length) {
  if (pos > 0 && IsLetterOrUnderscore(UnitValue(p[pos - 1]))) return false;
  int after = pos + match_length;
  return after >= length || !IsLetterOrUnderscore(UnitValue(p[after]));
}

template <class C>
int FindT(const QEN_String& s, const QEN_String& text_in, bool case_sensitive, int start, bool whole_word) {
  QEN_String text = ConvertedTo(text_in, s.IsWide());
  const C* p = UnitsOf<C>(s);
  const C* pattern = UnitsOf<C>(text);
  int from = std::max(start, 0);
  while (from < s.GetLength()) {
    const C* hit = FindIn(p + from, pattern, case_sensitive);
    if (!hit) return 0;
    int pos = static_cast<int>(hit - p);
    if (!whole_word || IsWholeWordAt(p, s.GetLength(), pos, text.GetLength())) return pos + 1;
    from = pos + text.GetLength();  // matches do not overlap
  }
  return 0;
}

// Replace's rule: digits and the caller's extra characters also join words.
template <class C>
bool JoinsWord(C c, const C* extra) {
  return IsDigitUnit(UnitValue(c)) || IsWordChar(c, extra);
}

template <class C>
QEN_String ReplaceT(const QEN_String& s, const QEN_String& search_in, const QEN_String& replacement_in, int start,
                    bool whole_word, const char* extra_in) {
  bool wide = s.IsWide();
  QEN_String search = ConvertedTo(search_in, wide);
  QEN_String replacement = ConvertedTo(replacement_in, wide);
  QEN_String extra = ConvertedTo(QEN_String(extra_in), wide);
  const C* p = UnitsOf<C>(s);
  const C* find = UnitsOf<C>(search);
  const C* extra_units = UnitsOf<C>(extra);
  size_t length = static_cast<size_t>(s.GetLength());
  size_t find_length = static_cast<size_t>(search.GetLength());
  size_t from = static_cast<size_t>(std::max(start, 0));
  std::basic_string<C> out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    bool match = i >= from && length - i >= find_length && std::equal(find, find + find_length, p + i);
    if (!match) {
      out.push_back(p[i++]);
      continue;
    }
    size_t after = i + find_length;
    bool blocked = whole_word && ((after < length && JoinsWord(p[after], extra_units)) ||
                                  (i > 0 && JoinsWord(p[i - 1], extra_units)));
    if (blocked)
      out.append(find, find_length);
    else
      out.append(UnitsOf<C>(replacement), static_cast<size_t>(replacement.GetLength()));
    i = after;
  }
  return MakeExact(out.data(), out.size());
}

template <class C>
QEN_String GetTokenT(const QEN_String& s, int start, const QEN_String& delimiters_in, int& next) {
  QEN_String delimiters = ConvertedTo(delimiters_in, s.IsWide());
  const C* p = UnitsOf<C>(s);
  const C* set = UnitsOf<C>(delimiters);
  for (int i = start; i < s.GetLength(); ++i) {
    if (InSet(p[i], set)) {
      next = i + 1;
      return SliceT<C>(s, start, i);
    }
  }
  next = -1;
  return SliceT<C>(s, start, s.GetLength());
}

// Occurrences beginning at start .. min(start + count, length) - 1.
template <class C>
int CountT(const QEN_String& s, const QEN_String& text_in, int start, int count) {
  QEN_String text = ConvertedTo(text_in, s.IsWide());
  const C* p = UnitsOf<C>(s);
  const C* t = UnitsOf<C>(text);
  int64_t length = s.GetLength();
  int64_t t_length = text.GetLength();
  int64_t begin = std::max(start, 0);
  int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + count, length);
  int found = 0;
  for (int64_t i = begin; i < end && i + t_length <= length; ++i)
    if (std::equal(t, t + t_length, p + i)) ++found;
  return found;
}

template <class C>
int CountUnitT(const QEN_String& s, C unit, int start, int count) {
  const C* p = UnitsOf<C>(s);
  int64_t begin = std::max(start, 0);
  int64_t end = std::min<int64_t>(static_cast<int64_t>(start) + count, s.GetLength());
  int found = 0;
  for (int64_t i = begin; i < end; ++i)
    if (p[i] == unit) ++found;
  return found;
}

template <class C>
int FindUnitT(const QEN_String& s, C unit, int start, int end) {
  if (end == -1 || end > s.GetLength()) end = s.GetLength();
  start = std::max(start, 0);
  const C* p = UnitsOf<C>(s);
  for (int i = start; i < end; ++i)
    if (p[i] == unit) return i;
  return -1;
}

template <class C>
QEN_String ReverseT(const QEN_String& s) {
  const C* p = UnitsOf<C>(s);
  std::basic_string<C> out(p, static_cast<size_t>(s.GetLength()));
  std::reverse(out.begin(), out.end());
  return MakeExact(out.data(), out.size());
}

template <class C>
bool IsIntegerT(const QEN_String& s) {
  const C* p = UnitsOf<C>(s);
  int length = s.GetLength(), i = 0;
  while (i < length && p[i] == ' ') ++i;
  while (i < length && IsDigitUnit(UnitValue(p[i]))) ++i;
  while (i < length && p[i] == ' ') ++i;
  return i == length;
}

}  // namespace

// ---------------------------------------------------------------------------
// C-text searching and word characters

const char* TextFind(const char* text, const char* pattern) {
  return FindPattern(text, pattern, [](char a, char b) { return a == b; });
}

const char* TextFindNoCase(const char* text, const char* pattern) {
  return FindPattern(text, pattern, [](char a, char b) { return ToLowerChar(a) == ToLowerChar(b); });
}

const char16_t* WideTextFind(const char16_t* text, const char16_t* pattern) {
  return FindPattern(text, pattern, [](char16_t a, char16_t b) { return a == b; });
}

const char16_t* WideTextFindNoCase(const char16_t* text, const char16_t* pattern) {
  return FindPattern(text, pattern, [](char16_t a, char16_t b) { return FoldWide(a) == FoldWide(b); });
}

bool IsWordChar(char c, const char* extra) { return InSet(c, extra) || IsLetterOrUnderscore(UnitValue(c)); }
bool IsWordChar(char16_t unit, const char16_t* extra) { return InSet(unit, extra) || IsLetterOrUnderscore(unit); }

// ---------------------------------------------------------------------------
// Formatting

// The buffer holds at least the length of the format plus 4095 characters and
// grows to whatever the arguments need, so nothing is ever cut. A text that
// turns out shorter moves to an exact buffer through UpdateLength. The old text
// stays alive until the end, so it may be one of the arguments.
QEN_String& QEN_String::Format(const char* format, ...) {
  if (!format) {
    Clear();
    return *this;
  }
  va_list args;
  va_start(args, format);
  va_list probe;
  va_copy(probe, args);
  int needed = vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  // At least 4 KB: far above the pooled sizes, so a heap block, as the
  // string's free expects of a buffer this large.
  size_t size = std::max(strlen(format) + 4096, static_cast<size_t>(std::max(needed, 0)) + 1);
  char* buffer = needed < 0 || size >= INT32_MAX ? nullptr : static_cast<char*>(MemAlloc(size));
  if (!buffer) {
    va_end(args);
    Clear();
    return *this;
  }
  vsnprintf(buffer, size, format, args);
  va_end(args);
  Adopt(buffer, false, static_cast<uint32_t>(size - 1), static_cast<uint32_t>(size));
  UpdateLength();
  return *this;
}

// ---------------------------------------------------------------------------
// Cutting and joining

QEN_String QEN_String::TrimLeft() const { return wide_ ? TrimT<char16_t>(*this, true, false) : TrimT<char>(*this, true, false); }
QEN_String QEN_String::TrimRight() const { return wide_ ? TrimT<char16_t>(*this, false, true) : TrimT<char>(*this, false, true); }
QEN_String QEN_String::RemoveSpaces() const { return wide_ ? RemoveSpacesT<char16_t>(*this) : RemoveSpacesT<char>(*this); }

QEN_String QEN_String::Mid(int start, int count) const {
  int64_t end = count == -1 ? static_cast<int64_t>(length_) : static_cast<int64_t>(start) + count;
  return Slice(*this, start, end);
}

QEN_String QEN_String::Left(int n) const { return Slice(*this, 0, std::max(n, 0)); }

QEN_String QEN_String::Right(int n) const {
  if (n < 0 || static_cast<uint32_t>(n) > length_) return *this;
  return Slice(*this, static_cast<int64_t>(length_) - n, length_);
}

QEN_String QEN_String::Insert(int index, const QEN_String& text) const {
  if (text.IsEmpty()) return *this;
  QEN_String converted = ConvertedTo(text, wide_);
  return wide_ ? InsertT<char16_t>(*this, index, converted) : InsertT<char>(*this, index, converted);
}

QEN_String QEN_String::Delete(int index, int count) const {
  return Mid(0, index) + Mid(index + count, static_cast<int>(length_) - count);
}

// ---------------------------------------------------------------------------
// Searching and replacing

int QEN_String::Find(const QEN_String& text, bool case_sensitive, int start, bool whole_word) const {
  if (length_ == 0 || text.IsEmpty()) return 0;
  return wide_ ? FindT<char16_t>(*this, text, case_sensitive, start, whole_word)
               : FindT<char>(*this, text, case_sensitive, start, whole_word);
}

QEN_String QEN_String::Replace(const QEN_String& search, const QEN_String& replacement, int start, bool whole_word,
                               const char* extra_word_chars) const {
  if (length_ == 0 || search.IsEmpty() || start >= static_cast<int>(length_)) return *this;
  return wide_ ? ReplaceT<char16_t>(*this, search, replacement, start, whole_word, extra_word_chars)
               : ReplaceT<char>(*this, search, replacement, start, whole_word, extra_word_chars);
}

QEN_String QEN_String::GetToken(int start, const QEN_String& delimiters, int& next) const {
  if (start < 0) start = 0;
  if (start >= static_cast<int>(length_)) {
    next = -1;
    return QEN_String();
  }
  return wide_ ? GetTokenT<char16_t>(*this, start, delimiters, next) : GetTokenT<char>(*this, start, delimiters, next);
}

// Quoted runs are copied literally, quotes dropped; each separator closes a
// field, and the separators that follow it at once add empty fields.
void QEN_String::Split(const char* separators, const char* quotes, QEN_String* fields, int& count) const {
  int capacity = fields ? count : 0;
  count = 0;
  if (capacity <= 0) return;
  QEN_String narrow = ConvertedTo(*this, false);
  const char* p = narrow.CStr();
  int length = narrow.GetLength();
  std::string field;
  int i = 0;
  while (i < length) {
    char c = p[i];
    if (InSet(c, quotes)) {
      for (++i; i < length && !InSet(p[i], quotes); ++i) field.push_back(p[i]);
      if (i < length) ++i;  // the closing quote
      continue;
    }
    if (!InSet(c, separators)) {
      field.push_back(c);
      ++i;
      continue;
    }
    fields[count++] = MakeExact(field.data(), field.size());
    field.clear();
    if (count == capacity) return;
    for (++i; i < length && InSet(p[i], separators); ++i) {
      fields[count++] = QEN_String();
      if (count == capacity) return;
    }
  }
  if (!field.empty()) fields[count++] = MakeExact(field.data(), field.size());
}

int QEN_String::Count(const QEN_String& text, int start, int count) const {
  if (length_ == 0 || count == 0 || text.IsEmpty()) return 0;
  return wide_ ? CountT<char16_t>(*this, text, start, count) : CountT<char>(*this, text, start, count);
}

int QEN_String::CountChar(char c, int start, int count) const {
  if (length_ == 0 || count == 0) return 0;
  return wide_ ? CountUnitT<char16_t>(*this, Widen(c), start, count) : CountUnitT<char>(*this, c, start, count);
}

int QEN_String::FindChar(char c, int start, int end) const {
  return wide_ ? FindUnitT<char16_t>(*this, Widen(c), start, end) : FindUnitT<char>(*this, c, start, end);
}

int QEN_String::FindWideChar(char16_t unit, int start, int end) const {
  if (wide_) return FindUnitT<char16_t>(*this, unit, start, end);
  // A narrow string holds only widened bytes; a unit no byte widens to is absent.
  char low = static_cast<char>(unit & 0xFF);
  if (Widen(low) != unit) return -1;
  return FindUnitT<char>(*this, low, start, end);
}

// ---------------------------------------------------------------------------
// Whole-string helpers

QEN_String QEN_String::Reverse() const { return wide_ ? ReverseT<char16_t>(*this) : ReverseT<char>(*this); }

void QEN_String::Fill(char c) {
  if (!data_) return;
  if (!wide_) {
    memset(data_, c, length_);
    return;
  }
  char16_t* units = GetWideText();
  for (uint32_t i = 0; i < length_; ++i) units[i] = Widen(c);
}

// djb2 over the 8-bit text; a wide string contributes the low byte of each unit.
uint32_t QEN_String::Hash() const {
  uint32_t h = 5381;
  if (!data_) return h;
  for (uint32_t i = 0; i < length_; ++i) {
    char byte = wide_ ? static_cast<char>(GetWideText()[i] & 0xFF) : data_[i];
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
  }
  return h;
}

bool QEN_String::IsInteger() const {
  if (length_ == 0) return false;
  return wide_ ? IsIntegerT<char16_t>(*this) : IsIntegerT<char>(*this);
}
