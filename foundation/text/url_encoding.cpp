#include "foundation/text/url_encoding.h"

namespace {

const char kUrlHexDigits[] = "0123456789ABCDEF";

bool KeptAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '+' ||
         c == '/' || c == ':';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

QEN_String URLEncode(const void* bytes, int length) {
  QEN_String out;
  if (!bytes || length <= 0) return out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  int64_t room = int64_t{length} * 3;
  if (!out.Reserve(room < INT32_MAX - 1 ? static_cast<int>(room) : length)) return out;
  for (int i = 0; i < length; ++i) {
    unsigned char c = p[i];
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kUrlHexDigits[c >> 4];
      out += kUrlHexDigits[c & 15];
    }
  }
  return QEN_String(out.CStr());  // exact size, without the reserved room
}

QEN_String URLEncodeString(const QEN_String& text) {
  if (!text.IsWide()) return URLEncode(text.CStr(), text.GetLength());
  QEN_String narrow(text);
  narrow.ToNarrow();
  return URLEncode(narrow.CStr(), narrow.GetLength());
}

char URLDecodeChar(const char* text, int* consumed) {
  int used = 1;
  char c = text ? text[0] : 0;
  if (c == '%') {
    int high = HexValue(text[1]);
    int low = high < 0 ? -1 : HexValue(text[2]);  // text[2] exists when text[1] was a digit
    if (low >= 0) {
      c = static_cast<char>(high * 16 + low);
      used = 3;
    }
  } else if (c == '+') {
    c = ' ';
  }
  if (consumed) *consumed = used;
  return c;
}

QEN_String URLDecodeString(const QEN_String& text) {
  QEN_String source(text);
  if (source.IsWide()) source.ToNarrow();
  QEN_String out;
  int length = source.GetLength();
  if (length == 0 || !out.Reserve(length)) return out;
  const char* p = source.CStr();
  for (int i = 0; i < length;) {
    int used = 1;
    char c = URLDecodeChar(p + i, &used);
    i += used;
    if (c) out += c;  // a decoded zero would end the text: it adds nothing
  }
  return QEN_String(out.CStr());
}

int32_t URLDecodeToBuffer(const char* text, char* destination, int size) {
  if (!destination || size <= 0) return 0;
  int written = 0;
  if (text) {
    while (*text && written < size - 1) {
      int used = 1;
      destination[written++] = URLDecodeChar(text, &used);
      text += used;
    }
  }
  destination[written] = 0;
  return written + 1;
}

QEN_String IntToHexText(int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  char digits[9];
  int at = 8;
  digits[at] = 0;
  do {
    digits[--at] = kUrlHexDigits[v & 15];
    v >>= 4;
  } while (v);
  return QEN_String(digits + at);
}
