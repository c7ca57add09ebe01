#include "api/core/text_backends.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "api/core/native_args.h"
#include "api/core/script_containers.h"
#include "foundation/files/file.h"
#include "script/runtime/qen_script_value.h"

namespace {

// Message files larger than this are not read.
constexpr int64_t kMaxMessageFileSize = 64ll << 20;
// A collection entry holds at most this many characters; the rest of a longer
// line becomes the next entry.
constexpr size_t kCollectionLineLimit = 256;
constexpr size_t kMessageLineLimit = 2048;

std::vector<StrCollection*> g_collections;
std::vector<SysTime*> g_systimes;

// ---- Formatting ----

enum class ValueKind { kNone, kInt, kFloat, kLong, kULong, kDouble, kText };

struct Conversion {
  ValueKind kind = ValueKind::kNone;
  size_t start = 0, end = 0;  // the "%..." in the format
  size_t head_end = 0;        // past the flags, width and precision
  char letter = 0;            // the conversion letter as written
};

enum class PercentKind { kLiteral, kConversion, kNotConversion, kRefused };

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

// Reads one "%..." at format[i] (i at the "%"); i ends past it. "%n", "*",
// a length other than "l" and a missing letter are refused; letters that are
// no conversion of the kinds (e, g, i, p ...) are not conversions.
PercentKind ReadPercent(std::string_view format, size_t& i, Conversion& out) {
  out = Conversion();
  out.start = i++;
  if (i < format.size() && format[i] == '%') {
    ++i;
    return PercentKind::kLiteral;
  }
  while (i < format.size() && IsFlag(format[i])) ++i;
  for (int part = 0; part < 2; ++part) {
    if (part == 1) {
      if (i >= format.size() || format[i] != '.') break;
      ++i;
    }
    // Three digits at most: a width or precision past 255 only pads.
    for (size_t digits = 0; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
      if (++digits > 3) return PercentKind::kRefused;
  }
  out.head_end = i;
  if (i >= format.size()) return PercentKind::kRefused;
  char letter = format[i++];
  char c = static_cast<char>(letter | 0x20);
  out.letter = letter;
  if (c == 'l') {
    char next = i < format.size() ? static_cast<char>(format[i++] | 0x20) : 0;
    if (next == 'd')
      out.kind = ValueKind::kLong;
    else if (next == 'u')
      out.kind = ValueKind::kULong;
    else if (next == 'f')
      out.kind = ValueKind::kDouble;
    out.end = i;
    return out.kind == ValueKind::kNone ? PercentKind::kRefused : PercentKind::kConversion;
  }
  switch (c) {
    case 'c':
    case 'd':
    case 'u':
    case 'x': out.kind = ValueKind::kInt; break;
    case 'f': out.kind = ValueKind::kFloat; break;
    case 's': out.kind = ValueKind::kText; break;
    case 'n':
    case 'h':
    case 'j':
    case 'z':
    case 't':
    case 'q':
    case '*': return PercentKind::kRefused;
    default: return (c >= 'a' && c <= 'z') ? PercentKind::kNotConversion : PercentKind::kRefused;
  }
  out.end = i;
  return PercentKind::kConversion;
}

// The conversion as snprintf gets it: the head as written, then the letters
// of the kind (long ones widened to 64 bits, case dropped except for X).
std::string SafeSpec(std::string_view format, const Conversion& c) {
  std::string spec(format.substr(c.start, c.head_end - c.start));
  switch (c.kind) {
    case ValueKind::kLong: return spec + "lld";
    case ValueKind::kULong: return spec + "llu";
    case ValueKind::kDouble:
    case ValueKind::kFloat: return spec + "f";
    case ValueKind::kText: return spec + "s";
    case ValueKind::kInt: {
      char c2 = static_cast<char>(c.letter | 0x20);
      return spec + (c2 == 'x' ? (c.letter == 'X' ? "X" : "x") : std::string(1, c2));
    }
    case ValueKind::kNone: break;
  }
  return spec;
}

// A piece of text ends at 255 characters and at its first zero, as a piece
// printed into a buffer of 256 would.
constexpr size_t kPieceLimit = 255;

// The literal text of the format between from and to, "%%" read as "%".
void AppendLiteral(std::string_view format, size_t from, size_t to, std::string& out) {
  for (size_t i = from; i < to; ++i) {
    out += format[i];
    if (format[i] == '%') ++i;  // the second "%" of a pair
  }
}

// The text of a value for a bare "%s": a text value is read where it lives.
std::string_view PlainText(const QEN_ScriptValue* value, QEN_String& scratch) {
  const QEN_String* own = value ? value->GetStringPtr() : nullptr;
  if (!own || own->IsWide()) {
    if (value) value->GetString(scratch);
    if (scratch.IsWide()) scratch.ToNarrow();
    own = &scratch;
  }
  const char* text = own->CStr();
  return std::string_view(text, strnlen(text, kPieceLimit + 1));
}

// The script's format with its one conversion applied, appended to out;
// nothing is appended when the format is refused.
void ApplyFormat(std::string_view format, const QEN_ScriptValue* value, std::string& out) {
  Conversion conversion;
  int conversions = 0, others = 0, refused = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    Conversion c;
    switch (ReadPercent(format, i, c)) {
      case PercentKind::kLiteral: break;
      case PercentKind::kConversion:
        conversion = c;
        ++conversions;
        break;
      case PercentKind::kNotConversion: ++others; break;
      case PercentKind::kRefused: ++refused; break;
    }
  }
  if (refused || conversions > 1 || (conversions == 1 && others)) return;
  // Without a conversion the format is the text, "%%" and "%e" included.
  if (conversions == 0) {
    out += format;
    return;
  }
  // A bare "%d" or "%s" is written here; snprintf would give the same bytes
  // at several times the cost.
  const bool bare = conversion.head_end == conversion.start + 1;
  const char lower = static_cast<char>(conversion.letter | 0x20);
  if (bare && (lower == 'd' || lower == 's')) {
    const size_t mark = out.size();
    AppendLiteral(format, 0, conversion.start, out);
    if (lower == 'd') {
      char digits[16];
      auto done = std::to_chars(digits, digits + sizeof digits, value ? value->GetInt() : 0);
      out.append(digits, done.ptr);
    } else {
      QEN_String scratch;
      out += PlainText(value, scratch);
    }
    AppendLiteral(format, conversion.end, format.size(), out);
    if (out.size() - mark > kPieceLimit) out.resize(mark + kPieceLimit);
    return;
  }
  // The literal text keeps its "%%" pairs: snprintf reads them.
  std::string safe(format.substr(0, conversion.start));
  safe += SafeSpec(format, conversion);
  safe.append(format.substr(conversion.end));
  char text[kPieceLimit + 1];
  int n = -1;
  switch (conversion.kind) {
    case ValueKind::kInt: n = std::snprintf(text, sizeof text, safe.c_str(), value ? value->GetInt() : 0); break;
    case ValueKind::kFloat:
      n = std::snprintf(text, sizeof text, safe.c_str(), value ? static_cast<double>(value->GetFloat()) : 0.0);
      break;
    case ValueKind::kLong:
      n = std::snprintf(text, sizeof text, safe.c_str(), static_cast<long long>(value ? value->GetLong() : 0));
      break;
    case ValueKind::kULong:
      n = std::snprintf(text, sizeof text, safe.c_str(),
                        static_cast<unsigned long long>(value ? value->GetULong() : 0));
      break;
    case ValueKind::kDouble:
      n = std::snprintf(text, sizeof text, safe.c_str(), value ? value->GetDouble() : 0.0);
      break;
    case ValueKind::kText: {
      QEN_String scratch;
      if (value) value->GetString(scratch);
      if (scratch.IsWide()) scratch.ToNarrow();
      n = std::snprintf(text, sizeof text, safe.c_str(), scratch.CStr());
      break;
    }
    case ValueKind::kNone: break;
  }
  if (n >= 0) out.append(text, strnlen(text, sizeof text));
}

// The narrow C text of a format: a wide one is narrowed, and the text ends
// at its first zero.
std::string_view FormatText(const QEN_String& format, QEN_String& scratch) {
  const QEN_String* text = &format;
  if (format.IsWide()) {
    scratch = format;
    scratch.ToNarrow();
    text = &scratch;
  }
  return std::string_view(text->CStr());
}

// ---- Files ----

bool ReadWholeFile(const QEN_String& folder, const QEN_String& name, std::string& bytes) {
  File* file = FileSystemOpen(folder, name);
  if (!file) return false;
  int64_t size = file->GetSize();
  bool ok = size >= 0 && size <= kMaxMessageFileSize;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    ok = size == 0 || file->ReadBytes(bytes.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
  }
  FileSystemClose(file);
  return ok;
}

// The file's lines as units (bytes, or UTF-16 after a 0xFEFF mark), each
// without its line end; keep_breaks leaves "\r\n"/"\n" on.
struct TextLines {
  bool wide = false;
  std::vector<std::u16string> lines;
};

TextLines SplitLines(const std::string& bytes, bool keep_breaks) {
  TextLines out;
  std::u16string units;
  auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  bool little = bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  // Big-endian text (FE FF first) is read too: other writers put that mark.
  bool big = bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (little || big) {
    out.wide = true;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
  } else {
    for (size_t i = 0; i < bytes.size(); ++i) units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
  }
  std::u16string line;
  for (char16_t c : units) {
    if (c == u'\n') {
      if (keep_breaks)
        line += c;
      else if (!line.empty() && line.back() == u'\r')
        line.pop_back();
      out.lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.lines.push_back(line);
  return out;
}

QEN_String MakeText(const std::u16string& units, bool wide) {
  if (wide) return QEN_String(units.c_str());
  std::string bytes;
  for (char16_t c : units)
    if (c) bytes += static_cast<char>(c);
  return QEN_String(bytes.c_str());
}

template <class T>
T* FindListed(const std::vector<T*>& list, EngineHandle handle, uint64_t mask) {
  auto* object = static_cast<T*>(HandleLookup(handle, mask));
  return object && std::find(list.begin(), list.end(), object) != list.end() ? object : nullptr;
}

// ---- Dates ----

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"Janary", "Fabruary", "March",     "April",   "May",      "June",
                                       "July",   "Agust",    "September", "October", "November", "December"};

void ReplaceAll(std::string& text, const char* key, const std::string& value) {
  size_t length = std::char_traits<char>::length(key);
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, length, value);
}

std::string TwoDigits(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", value);
  return digits;
}

}  // namespace

QEN_String FormatWithValue(const QEN_String& format, const QEN_ScriptValue* value) {
  if (format.IsEmpty()) return QEN_String();
  QEN_String scratch;
  std::string out;
  ApplyFormat(FormatText(format, scratch), value, out);
  return QEN_String(out.c_str());
}

QEN_String StringFormat(QEN_Array* arguments, int32_t first) {
  std::string out;
  int32_t count = arguments ? static_cast<int32_t>(arguments->GetCount()) : 0;
  for (int32_t i = first; i < count; i += 2) {
    QEN_String text_scratch, wide_scratch;
    const QEN_String& format = native_args::TextView(arguments, i, text_scratch);
    if (format.IsEmpty()) continue;
    ApplyFormat(FormatText(format, wide_scratch), native_args::Value(arguments, i + 1), out);
  }
  return QEN_String(out.c_str());
}

namespace {

// A narrow piece as the wide walk would make it: zero bytes left out, and
// an empty piece an empty text with its buffer (not the null text).
QEN_String NarrowPiece(const std::string& piece) {
  QEN_String out;  // one object, built in place
  if (piece.empty() || std::memchr(piece.data(), 0, piece.size())) {
    std::string kept;
    for (char c : piece)
      if (c) kept += c;
    out = kept.c_str();
    return out;
  }
  char* buffer = out.Reserve(static_cast<int>(piece.size()));
  if (!buffer) return out;
  std::memcpy(buffer, piece.data(), piece.size());
  buffer[piece.size()] = 0;
  out.SetLength(static_cast<int>(piece.size()));
  return out;
}

// SplitText over a narrow text: the same walk on bytes, with the separator
// and quote sets as tables (a wide set's units above 255 match no byte).
void SplitNarrow(const QEN_String& text, const QEN_String& separators, const QEN_String& quotes,
                 const std::function<void(QEN_String&)>& emit) {
  bool is_separator[256] = {}, is_quote[256] = {};
  auto mark = [](const QEN_String& set, bool* table) {
    for (int i = 0; i < set.GetLength(); ++i) {
      uint32_t unit = set.IsWide() ? set.GetWideText()[i] : static_cast<uint8_t>(set.GetText()[i]);
      if (unit < 256) table[unit] = true;
    }
  };
  mark(separators, is_separator);
  mark(quotes, is_quote);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.GetText());
  std::string piece;
  auto flush = [&] {
    QEN_String made = NarrowPiece(piece);
    emit(made);
    piece.clear();
  };
  int n = text.GetLength();
  bool no_separators = separators.IsEmpty();
  for (int i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if ((no_separators && !piece.empty()) || is_separator[c]) {
      flush();
      if (!no_separators) {
        while (i + 1 < n && is_separator[bytes[i + 1]]) {
          ++i;
          flush();
        }
        if (++i >= n) break;
        c = bytes[i];
      }
    }
    if (is_quote[c]) {
      for (++i; i < n && !is_quote[bytes[i]]; ++i) piece += static_cast<char>(bytes[i]);
      continue;
    }
    piece += static_cast<char>(c);
  }
  if (!piece.empty()) flush();
}

}  // namespace

void SplitText(const QEN_String& text, const QEN_String& separators, const QEN_String& quotes,
               const std::function<void(QEN_String&)>& emit) {
  if (!text.IsWide()) {
    SplitNarrow(text, separators, quotes, emit);
    return;
  }
  auto unit = [](const QEN_String& s, int i) -> char16_t {
    return s.IsWide() ? s.GetWideText()[i] : static_cast<char16_t>(static_cast<uint8_t>(s.GetText()[i]));
  };
  auto in = [&unit](const QEN_String& set, char16_t c) {
    for (int i = 0; i < set.GetLength(); ++i)
      if (unit(set, i) == c) return true;
    return false;
  };
  bool wide = text.IsWide();
  std::u16string piece;
  auto flush = [&] {
    QEN_String made = MakeText(piece, wide);
    emit(made);
    piece.clear();
  };
  int n = text.GetLength();
  bool no_separators = separators.IsEmpty();
  for (int i = 0; i < n; ++i) {
    char16_t c = unit(text, i);
    if ((no_separators && !piece.empty()) || in(separators, c)) {
      flush();
      if (!no_separators) {
        while (i + 1 < n && in(separators, unit(text, i + 1))) {
          ++i;
          flush();
        }
        if (++i >= n) break;
        c = unit(text, i);
      }
    }
    if (in(quotes, c)) {
      for (++i; i < n && !in(quotes, unit(text, i)); ++i) piece += unit(text, i);
      continue;
    }
    piece += c;
  }
  if (!piece.empty()) flush();
}

bool LoadMessageText(const QEN_String& folder, const QEN_String& name, int32_t line, QEN_String& out) {
  out.Clear();
  std::string bytes;
  if (!ReadWholeFile(folder, name, bytes) || bytes.size() <= 2) return false;
  TextLines lines = SplitLines(bytes, line <= 0);
  std::u16string text;
  if (line > 0) {
    if (static_cast<size_t>(line) <= lines.lines.size()) text = lines.lines[static_cast<size_t>(line) - 1];
    if (text.size() > kMessageLineLimit) text.resize(kMessageLineLimit);
  } else {
    for (const std::u16string& l : lines.lines) text += l;
  }
  while (text.size() > 1 && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  out = MakeText(text, lines.wide);
  return true;
}

StrCollection* LoadStrCollection(const QEN_String& folder, const QEN_String& name, QEN_ScriptContext* context) {
  std::string bytes;
  if (!ReadWholeFile(folder, name, bytes)) return nullptr;
  auto* collection = new (std::nothrow) StrCollection();
  if (!collection) return nullptr;
  TextLines lines = SplitLines(bytes, false);
  for (const std::u16string& line : lines.lines) {
    if (line.empty()) break;
    for (size_t at = 0; at < line.size(); at += kCollectionLineLimit)
      collection->texts.push_back(MakeText(line.substr(at, kCollectionLineLimit), lines.wide));
  }
  collection->handle = HandleRegister(collection, StrCollection::kTypeMask);
  g_collections.push_back(collection);
  TraceScriptObject(context, "StrCollection", collection, true);
  return collection;
}

void DeleteStrCollection(StrCollection* collection) {
  auto at = std::find(g_collections.begin(), g_collections.end(), collection);
  if (!collection || at == g_collections.end()) return;
  g_collections.erase(at);
  TraceScriptObject(nullptr, nullptr, collection, false);
  HandleUnregister(collection->handle);
  delete collection;
}

StrCollection* FindStrCollection(EngineHandle handle) {
  return FindListed(g_collections, handle, StrCollection::kTypeMask);
}

SysTime* NewSysTime(QEN_ScriptContext* context) {
  auto* time = new (std::nothrow) SysTime();
  if (!time) return nullptr;
  time->handle = HandleRegister(time, DateRecord::kTypeMask);
  g_systimes.push_back(time);
  TraceScriptObject(context, "SysTime", time, true);
  return time;
}

void DeleteSysTime(SysTime* time) {
  auto at = std::find(g_systimes.begin(), g_systimes.end(), time);
  if (!time || at == g_systimes.end()) return;
  g_systimes.erase(at);
  TraceScriptObject(nullptr, nullptr, time, false);
  HandleUnregister(time->handle);
  delete time;
}

SysTime* FindSysTime(EngineHandle handle) { return FindListed(g_systimes, handle, DateRecord::kTypeMask); }

void SysTimeFromText(DateRecord& date, const QEN_String& format, const QEN_String& text) {
  const QEN_String delimiters("|/:- ");
  int format_at = 0, text_at = 0;
  while (format_at >= 0 && text_at >= 0 && format_at < format.GetLength() && text_at < text.GetLength()) {
    int format_next = -1, text_next = -1;
    QEN_String key = format.GetToken(format_at, delimiters, format_next);
    QEN_String token = text.GetToken(text_at, delimiters, text_next);
    if (key.IsEmpty() || token.IsEmpty()) break;
    if (token.IsWide()) token.ToNarrow();
    auto value = static_cast<uint16_t>(std::atoi(token.CStr()));
    // Case matters: "MM" is the month, "mm" the minute.
    if (key.IsWide()) key.ToNarrow();
    const char* name = key.CStr();
    if (!std::strcmp(name, "DD"))
      date.day = value;
    else if (!std::strcmp(name, "MM"))
      date.month = value;
    else if (!std::strcmp(name, "YYYY"))
      date.year = value;
    else if (!std::strcmp(name, "YY"))
      date.year = static_cast<uint16_t>(value + 1900);
    else if (!std::strcmp(name, "hh"))
      date.hour = value;
    else if (!std::strcmp(name, "mm"))
      date.minute = value;
    else if (!std::strcmp(name, "ss"))
      date.second = value;
    else if (!std::strcmp(name, "ms"))
      date.millisecond = value;
    format_at = format_next;
    text_at = text_next;
  }
}

QEN_String SysTimeToString(const DateRecord& date, const QEN_String& format) {
  QEN_String narrow = format;
  if (narrow.IsWide()) narrow.ToNarrow();
  std::string text = narrow.CStr();
  int day = date.dayOfWeek == 7 ? 0 : date.dayOfWeek;
  ReplaceAll(text, "ddd", day < 7 ? kDayNames[day] : "");
  ReplaceAll(text, "DD", TwoDigits(date.day));
  ReplaceAll(text, "mmm", date.month >= 1 && date.month <= 12 ? kMonthNames[date.month - 1] : "");
  ReplaceAll(text, "MM", TwoDigits(date.month));
  char year[16];
  std::snprintf(year, sizeof year, "%04d", date.year);
  ReplaceAll(text, "YYYY", year);
  ReplaceAll(text, "YY", TwoDigits(date.year - 1900));
  ReplaceAll(text, "hh", TwoDigits(date.hour));
  ReplaceAll(text, "mm", TwoDigits(date.minute));
  ReplaceAll(text, "ss", TwoDigits(date.second));
  ReplaceAll(text, "ms", TwoDigits(date.millisecond));
  return QEN_String(text.c_str());
}

uint32_t TextObjectCount() { return static_cast<uint32_t>(g_collections.size() + g_systimes.size()); }

void FreeTextObjects() {
  while (!g_collections.empty()) DeleteStrCollection(g_collections.back());
  while (!g_systimes.empty()) DeleteSysTime(g_systimes.back());
}
