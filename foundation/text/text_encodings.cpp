// Conversions between the engine string and the external encodings it meets:
// UTF-8, escaped text with HTML entities and \u escapes, hexadecimal and Base64.
// Every decoder stops at the end of its input; malformed input never reads past it.
#include <algorithm>
#include <string>

#include "foundation/core/qen_string.h"
#include "foundation/core/qen_string_detail.h"

using qen_string_detail::MakeExact;
using qen_string_detail::Widen;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  if ((lead & 0xFC) == 0xF8) return 5;
  if ((lead & 0xFE) == 0xFC) return 6;
  return 0;
}

void AppendUTF8(std::string& out, uint32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The four characters of a \u escape; 0 when any is not a hexadecimal digit.
uint32_t ParseHex4(const unsigned char* p) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int d = HexDigitValue(p[i]);
    if (d < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return value;
}

// Digits only; anything else gives 0. Wraps like the engine's decimal parser.
uint64_t ParseDigits(const std::string& text, size_t from) {
  uint64_t value = 0;
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return value;
}

int Base64Value(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

uint32_t CharAt(const QEN_String& s, int i) {
  return s.IsWide() ? s.GetWideText()[i] : static_cast<unsigned char>(s.GetText()[i]);
}

// The text being decoded from escapes and entities. Units are kept as the
// widened form of what was appended: a byte appended while narrow would be
// sign-extended when the text turns wide, so it is stored that way at once.
class EscapedTextDecoder {
 public:
  void AppendByte(char c) {
    if (c) units_.push_back(Widen(c));
  }
  void AppendBytes(const std::string& text) {
    for (char c : text) AppendByte(c);
  }
  // A character value: above 255 the text turns wide; while narrow it is a byte.
  void AppendValue(uint64_t value) {
    if (value == 0) return;
    if (value > 255) wide_ = true;
    char16_t unit = wide_ ? static_cast<char16_t>(value) : Widen(static_cast<char>(value));
    if (unit) units_.push_back(unit);
  }
  void Finish(QEN_String& out, int capacity) const {
    int room = std::max(capacity, static_cast<int>(units_.size()));
    if (wide_) {
      char16_t* buffer = out.ReserveWide(room);
      if (!buffer) return;
      std::copy(units_.begin(), units_.end(), buffer);
      buffer[units_.size()] = 0;
    } else {
      char* buffer = out.Reserve(room);
      if (!buffer) return;
      for (size_t i = 0; i < units_.size(); ++i) buffer[i] = static_cast<char>(units_[i] & 0xFF);
      buffer[units_.size()] = 0;
    }
    out.SetLength(static_cast<int>(units_.size()));
  }

 private:
  std::u16string units_;
  bool wide_ = false;
};

struct NamedEntity {
  const char* name;  // with its "&", without the ";"
  char value;
};

constexpr NamedEntity kNamedEntities[] = {
    {"&nbsp", ' '}, {"&quot", '"'}, {"&amp", '&'}, {"&lt", '<'}, {"&gt", '>'},
};

void ResolveEntity(EscapedTextDecoder& out, const std::string& entity) {
  if (entity.size() > 2 && entity[1] == '#') {
    out.AppendValue(ParseDigits(entity, 2));
    return;
  }
  for (const NamedEntity& named : kNamedEntities) {
    if (TextCompareNoCase(entity.c_str(), named.name) == 0) {
      out.AppendByte(named.value);
      return;
    }
  }
  out.AppendBytes(entity);
  out.AppendByte(';');
}

}  // namespace

// ---------------------------------------------------------------------------
// UTF-8

char16_t DecodeUTF8Char(const unsigned char* bytes, int n) {
  if (!bytes || n < 2 || n > 6) return 0;
  uint32_t value = bytes[0] & (0x7Fu >> n);
  for (int i = 1; i < n; ++i) value = (value << 6) | (bytes[i] & 0x3Fu);
  return static_cast<char16_t>(value);
}

QEN_String& QEN_String::FromUTF8(const char* text, int count) {
  if (!text || count <= 0) {
    Clear();
    wide_ = 1;
    return *this;
  }
  char16_t* out = ReserveWide(count);
  if (!out) {
    wide_ = 1;
    return *this;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int remaining = count;
  uint32_t n = 0;
  while (remaining > 0 && *p) {
    int sequence = Utf8SequenceLength(*p);
    if (sequence == 0) {  // a stray continuation byte, 0xFE or 0xFF
      ++p;
      --remaining;
      continue;
    }
    if (sequence > remaining) break;
    int i = 1;
    while (i < sequence && p[i]) ++i;
    if (i < sequence) break;  // the terminator cuts the sequence
    char16_t unit = sequence == 1 ? *p : DecodeUTF8Char(p, sequence);
    if (unit) out[n++] = unit;  // a zero unit would end the text early
    p += sequence;
    remaining -= sequence;
  }
  out[n] = 0;
  length_ = n;
  return *this;
}

QEN_String QEN_String::ToUTF8() const {
  std::string out;
  out.reserve(length_);
  for (uint32_t i = 0; i < length_; ++i) AppendUTF8(out, CharAt(*this, static_cast<int>(i)));
  return MakeExact(out.data(), out.size());
}

// ---------------------------------------------------------------------------
// Escaped text and HTML

QEN_String& QEN_String::DecodeHTML(const char* text, int capacity) {
  if (capacity < 0) capacity = 0;
  EscapedTextDecoder out;
  std::string entity;
  bool in_entity = false;
  // A pending entity that cannot complete is kept as it was written.
  auto flush_entity = [&] {
    if (in_entity) out.AppendBytes(entity);
    entity.clear();
    in_entity = false;
  };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    unsigned char c = *p;
    if (c == '\\') {
      flush_entity();
      if (!p[1]) break;  // a final "\" is dropped
      if (p[1] == 'u' && p[2] && p[3] && p[4] && p[5]) {
        out.AppendValue(ParseHex4(p + 2));
        p += 6;
      } else {
        out.AppendByte(static_cast<char>(p[1]));
        p += 2;
      }
      continue;
    }
    if (c == '&') {
      flush_entity();
      in_entity = true;
      entity = "&";
    } else if (c == ';' && in_entity) {
      ResolveEntity(out, entity);
      entity.clear();
      in_entity = false;
    } else if (in_entity) {
      entity.push_back(static_cast<char>(c));
    } else {
      out.AppendByte(static_cast<char>(c));
    }
    ++p;
  }
  flush_entity();
  out.Finish(*this, capacity);
  return *this;
}

// A wide string is encoded unit by unit, every unit from 128 up as a numeric
// reference, so no character is lost.
QEN_String QEN_String::EncodeHTML() const {
  std::string out;
  out.reserve(length_);
  uint32_t spaces_in_run = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    uint32_t c = CharAt(*this, static_cast<int>(i));
    if (c == ' ') {
      out += (++spaces_in_run % 2 == 1) ? " " : "&nbsp;";
      continue;
    }
    spaces_in_run = 0;
    switch (c) {
      case '\n': out += "&lt;br/&gt;"; break;
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (c >= 128)
          out += "&#" + std::to_string(c) + ";";
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return MakeExact(out.data(), out.size());
}

// ---------------------------------------------------------------------------
// Hexadecimal

QEN_String& QEN_String::SetHex(const void* bytes, int count) {
  if (!bytes || count <= 0) {
    Clear();
    return *this;
  }
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  std::string out;
  out.reserve(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    out.push_back(kHexDigits[in[i] >> 4]);
    out.push_back(kHexDigits[in[i] & 15]);
  }
  return *this = MakeExact(out.data(), out.size());
}

// A wide string is encoded as all the bytes of its units (little-endian).
QEN_String QEN_String::EncodeHex() const {
  QEN_String result;
  result.SetHex(data_, static_cast<int>(length_ * (wide_ ? 2 : 1)));
  return result;
}

QEN_String QEN_String::DecodeHex() const {
  std::string out;
  for (uint32_t i = 0; i < length_; i += 2) {
    uint32_t value = static_cast<uint32_t>(Mid(static_cast<int>(i), 2).ParseHex());
    if (value & 0xFF) out.push_back(static_cast<char>(value));
  }
  return MakeExact(out.data(), out.size());
}

// ---------------------------------------------------------------------------
// Base64

QEN_String& QEN_String::SetBase64(const void* bytes, int count) {
  if (!bytes || count <= 0) {
    Clear();
    return *this;
  }
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  std::string out;
  out.reserve(static_cast<size_t>(count) / 3 * 4 + 4);
  int i = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64Alphabet[(group >> shift) & 63]);
  }
  int rest = count - i;
  if (rest > 0) {
    uint32_t group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
    out.push_back(kBase64Alphabet[(group >> 18) & 63]);
    out.push_back(kBase64Alphabet[(group >> 12) & 63]);
    out += rest == 2 ? std::string(1, kBase64Alphabet[(group >> 6) & 63]) + "=" : std::string("==");
  }
  return *this = MakeExact(out.data(), out.size());
}

QEN_String QEN_String::EncodeBase64() const {
  QEN_String result;
  result.SetBase64(data_, static_cast<int>(length_ * (wide_ ? 2 : 1)));
  return result;
}

// Stops at the first "=" or the first character outside the alphabet; a lone
// final character carries too few bits for a byte.
QEN_String QEN_String::DecodeBase64() const {
  std::string out;
  uint32_t group = 0;
  int have = 0;
  for (uint32_t i = 0; i < length_; ++i) {
    int value = Base64Value(CharAt(*this, static_cast<int>(i)));
    if (value < 0) break;
    group = (group << 6) | static_cast<uint32_t>(value);
    if (++have == 4) {
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      have = 0;
    }
  }
  if (have >= 2) out.push_back(static_cast<char>(group >> (have * 6 - 8)));
  if (have == 3) out.push_back(static_cast<char>(group >> 2));
  return MakeExact(out.data(), out.size());
}
