#include "foundation/containers/json_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "foundation/text/script_escapes.h"

namespace {

// ---- Scanning ----

enum JsonTokenKind {
  kTokEnd,
  kTokString,
  kTokNumber,      // an int or real literal of the script language
  kTokLongNumber,  // the "L" forms, which are no JSON values
  kTokWord,        // a name or a keyword
  kTokTrue,
  kTokFalse,
  kTokNull,
  kTokLBrace,
  kTokRBrace,
  kTokLBracket,
  kTokRBracket,
  kTokColon,
  kTokComma,
  kTokMinus,
  kTokOther,  // any other operator
};

// The script language's operators, longest first within each first character,
// so a JSON text tokenizes as a script source would ("-=" is one token).
constexpr const char* kJsonOperators[] = {
    "...", "<<=", ">>=", "===", "&&=", "||=", "**=", "++", "--", "==", "+=", "-=", "*=", "/=", ">=", "<=", "%=", "!=",
    "<>",  "&&",  "||",  "&=",  "|=",  "^=",  "<<",  ">>", "**", "..", "::", ";",  "{",  "}",  "(",  ")",  "[",  "]",
    "=",   ":",   "!",   ",",   "*",   "/",   "%",   "+",  "-",  ">",  "<",  "~",  "&",  "|",  "^",  ".",  "?",
};

bool JsonIsDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool JsonIsLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool JsonIsHex(uint32_t c) { return JsonIsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool JsonStartsOperator(uint32_t c) {
  for (const char* op : kJsonOperators)
    if (static_cast<uint8_t>(op[0]) == c) return true;
  return false;
}

// Lines and columns count as the script tokenizer counts them: a line end is
// LF, CR LF or a lone CR, the first column is 1.
class JsonScanner {
 public:
  explicit JsonScanner(const QEN_String& text)
      : narrow_(text.IsWide() ? nullptr : text.GetText()),
        wide_(text.IsWide() ? text.GetWideText() : nullptr),
        length_(text.GetLength()) {}

  int kind = kTokEnd;
  int32_t line = 1;
  int32_t column = 1;
  // The token's text; zero units never get in, so C strings carry it.
  QEN_String Text() const { return wide_token_ ? QEN_String(units_.c_str()) : QEN_String(bytes_.c_str()); }
  double Number() const {
    if (wide_token_) return Text().ToDouble();
    return std::atof(bytes_.c_str());
  }

  void Next() {
    bytes_.clear();
    units_.clear();
    wide_token_ = false;
    kind = Scan();
  }

 private:
  uint32_t Peek(int32_t at) const {
    if (at < 0 || at >= length_) return 0;
    return narrow_ ? static_cast<uint8_t>(narrow_[at]) : wide_[at];
  }
  uint32_t Read() {
    uint32_t c = Peek(position_++);
    if (c == '\n' || (c == '\r' && Peek(position_) != '\n')) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    if (c == 0) position_ = length_ + 1;  // the end (or a zero) stops the scan for good
    return c;
  }
  void Append(uint32_t c) {
    if (c == 0) return;
    if (!wide_token_ && c < 256) {
      bytes_ += static_cast<char>(c);
      return;
    }
    if (!wide_token_) {
      for (char b : bytes_) units_ += static_cast<char16_t>(static_cast<uint8_t>(b));
      wide_token_ = true;
    }
    units_ += static_cast<char16_t>(c);
  }
  int TextLength() const { return static_cast<int>(wide_token_ ? units_.size() : bytes_.size()); }

  int Scan() {
    for (;;) {
      uint32_t c = Read();
      if (c == 0) return kTokEnd;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      if (c == '"') return ScanString();
      if (c == '\'') return ScanCharLiteral();
      if (c == '@') return ScanRaw();
      if (JsonIsDigit(c) || (c == '.' && JsonIsDigit(Peek(position_)))) return ScanNumber(c);
      if (JsonIsLetter(c) || c == '_' || c == '$') return ScanWord(c);
      if (c == '/' && SkipComment()) continue;
      if (c == '#') {
        // Directives are tokens here: a JSON text never reaches the preprocessor.
        Append(c);
        return kTokOther;
      }
      if (c < 128 && JsonStartsOperator(c)) return ScanOperator(c);
      // Any other character is skipped, as in scripts.
    }
  }

  int ScanString() {
    for (;;) {
      uint32_t c = Read();
      if (c == 0) return kTokEnd;
      if (c == '"') return kTokString;
      if (c != '\\') {
        Append(c);
        continue;
      }
      c = Read();
      if (c == 0) return kTokEnd;
      if (c == '0') continue;
      if (uint32_t value = ScriptEscapeValue(c)) {
        Append(value);
      } else if (c == 'u') {
        uint32_t unit = 0;
        bool hex = true;
        for (int i = 0; i < 4; ++i) {
          uint32_t d = Read();
          hex = hex && JsonIsHex(d);
          unit = unit * 16 + (JsonIsDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
          if (d == 0) return kTokEnd;
        }
        if (!hex) unit = 0;
        if (unit) Append(unit & 0xFFFF);
      } else {
        Append(c);
      }
    }
  }

  int ScanCharLiteral() {
    uint32_t c = Read();
    if (c == '\\') {
      Append('\\');
      Read();
      Read();
    } else {
      for (; c != '\'' && c != 0; c = Read()) Append(c);
    }
    return TextLength() < 2 ? kTokNumber : kTokString;
  }

  int ScanRaw() {
    if (Peek(position_) != '@') {
      Append('@');
      return kTokOther;
    }
    Read();
    for (uint32_t c = Read(); c != 0; c = Read()) {
      if (c == '@' && Peek(position_) == '@') {
        Read();
        return kTokString;
      }
      Append(c);
    }
    return kTokString;
  }

  int ScanNumber(uint32_t c) {
    Append(c);
    if (c == '0') {
      uint32_t letter = Peek(position_);
      unsigned base = letter == 'x' ? 16 : letter == 'b' ? 2 : letter == 'o' ? 8 : 0;
      if (base) {
        Append(Read());
        uint32_t d = Read();  // the first is taken whatever it is
        if (d) Append(d);
        for (d = Peek(position_); d; d = Peek(position_)) {
          bool ok = base == 16 ? JsonIsHex(d) : base == 8 ? d >= '0' && d <= '7' : d == '0' || d == '1';
          if (!ok) break;
          Append(Read());
        }
        if (Peek(position_) == 'L') {
          Read();
          return kTokLongNumber;
        }
        return kTokNumber;
      }
    }
    bool real = c == '.';
    if (!real) {
      while (JsonIsDigit(Peek(position_))) Append(Read());
      if (Peek(position_) == '.') {
        Append(Read());
        real = true;
      }
    }
    if (real)
      while (JsonIsDigit(Peek(position_))) Append(Read());
    uint32_t e = Peek(position_);
    if (e == 'e' || e == 'E') {
      Append(Read());
      // Scripts know only "-" here; JSON writers also put "+", so it is taken.
      uint32_t sign = Peek(position_);
      if (sign == '-' || sign == '+') Append(Read());
      while (JsonIsDigit(Peek(position_))) Append(Read());
      real = true;
    }
    uint32_t suffix = Peek(position_);
    if (suffix == 'L') {
      Read();
      return kTokLongNumber;
    }
    if (real && suffix == 'f') Read();
    return kTokNumber;
  }

  int ScanWord(uint32_t c) {
    Append(c);
    for (uint32_t d = Peek(position_); JsonIsLetter(d) || JsonIsDigit(d) || d == '_' || d == '$'; d = Peek(position_))
      Append(Read());
    if (bytes_.size() > 5) return kTokWord;
    if (TextCompareNoCase(bytes_.c_str(), "true") == 0) return kTokTrue;
    if (TextCompareNoCase(bytes_.c_str(), "false") == 0) return kTokFalse;
    if (TextCompareNoCase(bytes_.c_str(), "null") == 0) return kTokNull;
    return kTokWord;
  }

  bool SkipComment() {
    uint32_t next = Peek(position_);
    if (next == '/') {
      for (uint32_t c = Peek(position_); c != 0 && c != '\r' && c != '\n'; c = Peek(position_)) Read();
      return true;
    }
    if (next == '*') {
      Read();
      uint32_t previous = 0;
      for (uint32_t c = Read(); c != 0; c = Read()) {
        if (previous == '*' && c == '/') return true;
        previous = c;
      }
      return true;
    }
    return false;
  }

  int ScanOperator(uint32_t c) {
    for (const char* op : kJsonOperators) {
      if (static_cast<uint8_t>(op[0]) != c) continue;
      int n = 1;
      while (op[n] && Peek(position_ + n - 1) == static_cast<uint8_t>(op[n])) ++n;
      if (op[n]) continue;
      Append(c);
      for (int i = 1; i < n; ++i) Append(Read());
      if (n > 1) return kTokOther;
      switch (c) {
        case '{': return kTokLBrace;
        case '}': return kTokRBrace;
        case '[': return kTokLBracket;
        case ']': return kTokRBracket;
        case ':': return kTokColon;
        case ',': return kTokComma;
        case '-': return kTokMinus;
        default: return kTokOther;
      }
    }
    return kTokOther;
  }

  const char* narrow_;
  const char16_t* wide_;
  int32_t length_;
  int32_t position_ = 0;
  std::string bytes_;
  std::u16string units_;
  bool wide_token_ = false;
};

// ---- Parsing ----

constexpr const char* kJsonMessages[] = {
    "", "Token { not found", "Token } not found", "Token : not found", "Token [ not found", "Token ] not found",
};

class JsonParser {
 public:
  explicit JsonParser(const QEN_String& text) : scan_(text) {}

  JSONObject* Document() {
    scan_.Next();
    if (scan_.kind != kTokLBrace) return Fail(1);
    auto* root = new (std::nothrow) JSONObject();
    if (!root) return nullptr;
    if (!Object(root, 1)) {
      delete root;
      return nullptr;
    }
    return root;
  }

  QEN_String message;
  int32_t line = 0, column = 0;

 private:
  JSONObject* Fail(int code) {
    if (message.IsEmpty()) {
      message = kJsonMessages[code];
      line = scan_.line;
      column = scan_.column;
    }
    return nullptr;
  }
  bool Unexpected() {
    if (message.IsEmpty()) {
      QEN_String text = scan_.Text();
      if (text.IsWide()) text = text.ToUTF8();
      message.Format("Value Token unexpected <%s>", text.CStr());
      line = scan_.line;
      column = scan_.column;
    }
    return false;
  }

  // Current token "{"; ends past "}".
  bool Object(JSONObject* object, int depth) {
    do {
      scan_.Next();
      if (scan_.kind == kTokRBrace) break;
      QEN_String name;
      auto* value = new (std::nothrow) JSONValue();
      if (!value) return false;
      bool ok;
      if (scan_.kind == kTokLBracket) {
        name = "@root@";
        ok = ArrayValue(value, object, depth);
      } else {
        name = scan_.Text();
        scan_.Next();
        ok = scan_.kind == kTokColon || Fail(3);
        if (ok) {
          scan_.Next();
          ok = Value(value, object, depth);
        }
      }
      if (!ok || !object->Add(name, value)) {
        delete value;
        return false;
      }
    } while (scan_.kind == kTokComma);
    if (scan_.kind != kTokRBrace) return Fail(2);
    scan_.Next();
    return true;
  }

  // Current token "["; ends past "]".
  bool ArrayValue(JSONValue* value, JSONObject* parent, int depth) {
    if (depth >= JSONReader::kMaxDepth) return Unexpected();
    auto* array = new (std::nothrow) JSONArray();
    if (!array) return false;
    value->SetArray(array);
    do {
      scan_.Next();
      if (scan_.kind == kTokRBracket) break;
      auto* item = new (std::nothrow) JSONValue();
      if (!item) return false;
      if (!Value(item, parent, depth + 1) || !array->Add(item)) {
        delete item;
        return false;
      }
    } while (scan_.kind == kTokComma);
    if (scan_.kind != kTokRBracket) return Fail(5);
    scan_.Next();
    return true;
  }

  bool Value(JSONValue* value, JSONObject* parent, int depth) {
    switch (scan_.kind) {
      case kTokString: value->SetString(scan_.Text()); break;
      case kTokLBrace: {
        if (depth >= JSONReader::kMaxDepth) return Unexpected();
        auto* object = new (std::nothrow) JSONObject();
        if (!object) return false;
        value->SetObject(object);
        object->SetParent(parent);
        return Object(object, depth + 1);
      }
      case kTokLBracket: return ArrayValue(value, parent, depth);
      case kTokNull: value->SetNull(); break;
      case kTokTrue:
      case kTokFalse: value->SetBool(scan_.kind == kTokTrue); break;
      case kTokNumber: value->SetNumber(static_cast<float>(scan_.Number())); break;
      case kTokMinus:
        scan_.Next();
        value->SetNumber(static_cast<float>(-scan_.Number()));
        break;
      default: return Unexpected();
    }
    scan_.Next();
    return true;
  }

  JsonScanner scan_;
};

// ---- Printing ----

void PrintText(const QEN_String& text, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    uint32_t c = text.IsWide() ? text.GetWideText()[i] : static_cast<uint8_t>(text.GetText()[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c > 0xFF) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

}  // namespace

// ---- Values ----

JSONValue::~JSONValue() { Clear(); }

void JSONValue::Clear() {
  delete object_;
  delete array_;
  object_ = nullptr;
  array_ = nullptr;
  text_.Clear();
  number_ = 0.0f;
  flag_ = false;
  type_ = JSON_NONE;
}

void JSONValue::SetString(const QEN_String& text) {
  Clear();
  text_ = text;
  type_ = JSON_STRING;
}
void JSONValue::SetNumber(float x) {
  Clear();
  number_ = x;
  type_ = JSON_NUMBER;
}
void JSONValue::SetBool(bool b) {
  Clear();
  flag_ = b;
  type_ = JSON_BOOL;
}
void JSONValue::SetNull() {
  Clear();
  type_ = JSON_NULL;
}
void JSONValue::SetObject(JSONObject* object) {
  Clear();
  object_ = object;
  if (object) object->SetOwner(this);
  type_ = JSON_OBJECT;
}
void JSONValue::SetArray(JSONArray* array) {
  Clear();
  array_ = array;
  type_ = JSON_ARRAY;
}

// ---- Objects and arrays ----

// Up to this many members a lookup walks the members in order.
constexpr uint32_t kJsonLinearLookup = 8;

JSONObject::~JSONObject() {
  if (handle_) HandleUnregister(handle_);
  for (uint32_t i = 0; i < order_.GetCount(); ++i) delete static_cast<JSONValue*>(order_.Get(static_cast<int32_t>(i)));
  order_.Free();
  delete members_;
}

bool JSONObject::Add(const QEN_String& name, JSONValue* value) {
  if (order_.Push(value) < 0) return false;
  if (members_ && !members_->Add(name, value)) {
    order_.Pop();
    return false;
  }
  value->SetName(name);
  return true;
}

JSONValue* JSONObject::GetAt(uint32_t index) const {
  return index < order_.GetCount() ? static_cast<JSONValue*>(order_.Get(static_cast<int32_t>(index))) : nullptr;
}

JSONValue* JSONObject::Find(const QEN_String& name) const {
  uint32_t count = order_.GetCount();
  if (!members_ && count > kJsonLinearLookup) {
    auto* table = new (std::nothrow) QEN_HashTable();
    bool built = table != nullptr;
    for (uint32_t i = 0; built && i < count; ++i) {
      auto* value = static_cast<JSONValue*>(order_.Get(static_cast<int32_t>(i)));
      built = table->Add(value->GetName(), value) != nullptr;
    }
    if (built) {
      members_ = table;
    } else {
      delete table;
    }
  }
  if (members_ && !name.IsWide()) return static_cast<JSONValue*>(members_->Find(name.CStr()));
  for (uint32_t i = 0; i < count; ++i) {
    auto* value = static_cast<JSONValue*>(order_.Get(static_cast<int32_t>(i)));
    if (value->GetName().CompareExact(name) == 0) return value;
  }
  return nullptr;
}

bool JSONObject::GetKeyAt(uint32_t index, QEN_String& name) const {
  JSONValue* value = GetAt(index);
  if (!value) return false;
  name = value->GetName();
  return true;
}

EngineHandle JSONObject::GetHandle() {
  if (!handle_) handle_ = HandleRegister(this, kTypeMask);
  return handle_;
}

JSONObject* JSONObject::FromHandle(EngineHandle handle) {
  return static_cast<JSONObject*>(HandleLookup(handle, kTypeMask));
}

JSONArray::~JSONArray() {
  for (uint32_t i = 0; i < items_.GetCount(); ++i) delete static_cast<JSONValue*>(items_.Get(static_cast<int32_t>(i)));
  items_.Free();
}

bool JSONArray::Add(JSONValue* value) { return items_.Push(value) >= 0; }

JSONValue* JSONArray::GetAt(uint32_t index) const {
  return index < items_.GetCount() ? static_cast<JSONValue*>(items_.Get(static_cast<int32_t>(index))) : nullptr;
}

// ---- Reader ----

JSONReader::JSONReader() { handle_ = HandleRegister(this, kTypeMask); }

JSONReader::~JSONReader() {
  HandleUnregister(handle_);
  SetRoot(nullptr);
}

void JSONReader::SetRoot(JSONObject* root) {
  delete root_;
  root_ = root;
  if (root_) root_->SetRoot(true);
}

JSONObject* JSONReader::Parse(const QEN_String& text) {
  error_message_.Clear();
  error_line_ = error_column_ = 0;
  JsonParser parser(text);
  JSONObject* root = parser.Document();
  if (!root) {
    error_message_ = parser.message;
    error_line_ = parser.line;
    error_column_ = parser.column;
  }
  SetRoot(root);
  return root;
}

void JSONReader::ToString(QEN_String& out) const {
  std::string text;
  if (root_) JSONPrintObject(root_, text);
  out = QEN_String(text.c_str());
}

void JSONPrintObject(const JSONObject* object, std::string& out) {
  out += "{ ";
  QEN_String name;
  for (uint32_t i = 0; i < object->GetCount(); ++i) {
    if (i) out += ", ";
    if (!object->GetKeyAt(i, name)) name.Clear();
    PrintText(name, out);
    out += " : ";
    JSONPrintValue(object->GetAt(i), out);
  }
  out += " }";
}

void JSONPrintValue(const JSONValue* value, std::string& out) {
  if (!value) return;
  switch (value->GetType()) {
    case JSON_STRING: PrintText(value->Text(), out); break;
    case JSON_NUMBER: {
      // No JSON reader takes "inf" or "nan".
      float x = value->GetNumber();
      if (!std::isfinite(x)) {
        out += "null";
        break;
      }
      char digits[64];
      std::snprintf(digits, sizeof digits, "%f", static_cast<double>(x));
      out += digits;
      break;
    }
    case JSON_OBJECT:
      if (value->GetObject()) JSONPrintObject(value->GetObject(), out);
      break;
    case JSON_ARRAY: {
      const JSONArray* array = value->GetArray();
      out += "[ ";
      for (uint32_t i = 0; array && i < array->GetCount(); ++i) {
        if (i) out += ", ";
        JSONPrintValue(array->GetAt(i), out);
      }
      out += " ]";
      break;
    }
    case JSON_BOOL: out += value->GetBool() ? "true" : "false"; break;
    case JSON_NULL: out += "null"; break;
    default: break;
  }
}
