#include "foundation/containers/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/text/script_escapes.h"

// ---- Node blocks ----

class JSONNodeBlocks {
 public:
  static constexpr size_t kBlockBytes = 64 * 1024;

  JSONNodeBlocks() = default;
  JSONNodeBlocks(const JSONNodeBlocks&) = delete;
  JSONNodeBlocks& operator=(const JSONNodeBlocks&) = delete;
  ~JSONNodeBlocks() {
    if (current_) Drop(current_);
  }

  // Room for a node; null when no block can be had or it would not fit one.
  void* Take(size_t bytes) {
    bytes = (bytes + 7) & ~size_t(7);
    if (bytes > kBlockBytes - sizeof(Header)) return nullptr;
    if (!current_ || current_->used + bytes > kBlockBytes) {
      void* memory = TakeFreeBlock();
      if (!memory) return nullptr;
      if (current_) Drop(current_);
      // The maker's own count keeps the block while nodes are still cut from it.
      current_ = new (memory) Header{1, sizeof(Header)};
    }
    void* node = reinterpret_cast<char*>(current_) + current_->used;
    current_->used += uint32_t(bytes);
    ++current_->live;
    return node;
  }

  // One node of a block less (blocks are aligned to their size).
  static void Give(void* node) {
    Drop(reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(node) & ~uintptr_t(kBlockBytes - 1)));
  }

  // A node in the blocks when they have room, else on the heap.
  template <class Node>
  static Node* Make(JSONNodeBlocks* blocks) {
    void* room = blocks ? blocks->Take(sizeof(Node)) : nullptr;
    Node* node = room ? new (room) Node() : new (std::nothrow) Node();
    if (node) node->in_block_ = room != nullptr;
    return node;
  }

  template <class Node>
  static void Free(Node* node) {
    const bool in_block = node->in_block_;
    node->~Node();
    if (in_block)
      Give(node);
    else
      ::operator delete(node);
  }

 private:
  struct Header {
    uint32_t live;
    uint32_t used;
  };
  static void Drop(Header* block) {
    if (--block->live == 0) KeepFreeBlock(block);
  }

  // A few free blocks are kept for the next parse: given back to the system,
  // every block of a tree would be faulted in again page by page.
  static constexpr int kKeptBlocks = 64;
  struct FreeBlocks {
    std::mutex lock;
    void* blocks[kKeptBlocks];
    int count = 0;
  };
  static FreeBlocks& Kept() {
    static FreeBlocks kept;
    return kept;
  }
  static void* TakeFreeBlock() {
    FreeBlocks& kept = Kept();
    {
      std::lock_guard<std::mutex> hold(kept.lock);
      if (kept.count) return kept.blocks[--kept.count];
    }
    return std::aligned_alloc(kBlockBytes, kBlockBytes);
  }
  static void KeepFreeBlock(void* block) {
    FreeBlocks& kept = Kept();
    {
      std::lock_guard<std::mutex> hold(kept.lock);
      if (kept.count < kKeptBlocks) {
        kept.blocks[kept.count++] = block;
        return;
      }
    }
    std::free(block);
  }

  Header* current_ = nullptr;
};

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
  // The token's bytes while it has no unit above 255 (else null).
  const std::string* NarrowText() const { return wide_token_ ? nullptr : &bytes_; }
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
  ~JsonParser() {
    for (auto& entry : names_) entry.second->Release();
  }
  JsonParser(const JsonParser&) = delete;
  JsonParser& operator=(const JsonParser&) = delete;

  JSONObject* Document() {
    scan_.Next();
    if (scan_.kind != kTokLBrace) return Fail(1);
    auto* root = JSONObject::New(&blocks_);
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

  // The shared name of the current token's text (a reference for the caller).
  JSONName* Name() {
    const std::string* bytes = scan_.NarrowText();
    if (!bytes) return JSONName::Make(scan_.Text());
    auto found = names_.find(*bytes);
    if (found != names_.end()) return found->second->Share();
    JSONName* name = JSONName::Make(QEN_String(bytes->c_str()));
    if (!name) return nullptr;
    names_.emplace(*bytes, name);
    return name->Share();
  }

  // Deletes the values pending from base on: their container failed.
  bool Drop(size_t base) {
    for (size_t i = base; i < pending_.size(); ++i) delete pending_[i];
    pending_.resize(base);
    return false;
  }

  // Current token "{"; ends past "}".
  bool Object(JSONObject* object, int depth) {
    const size_t base = pending_.size();
    do {
      scan_.Next();
      if (scan_.kind == kTokRBrace) break;
      auto* value = JSONValue::New(&blocks_);
      if (!value) return Drop(base);
      pending_.push_back(value);
      JSONName* name = scan_.kind == kTokLBracket ? JSONName::Make("@root@") : Name();
      if (!name) return Drop(base);
      value->SetName(name);
      if (scan_.kind == kTokLBracket) {
        if (!ArrayValue(value, object, depth)) return Drop(base);
        continue;
      }
      scan_.Next();
      if (scan_.kind != kTokColon) {
        Fail(3);
        return Drop(base);
      }
      scan_.Next();
      if (!Value(value, object, depth)) return Drop(base);
    } while (scan_.kind == kTokComma);
    if (scan_.kind != kTokRBrace) {
      Fail(2);
      return Drop(base);
    }
    if (!object->TakeMembers(&blocks_, pending_.data() + base, uint32_t(pending_.size() - base))) return Drop(base);
    pending_.resize(base);
    scan_.Next();
    return true;
  }

  // Current token "["; ends past "]".
  bool ArrayValue(JSONValue* value, JSONObject* parent, int depth) {
    if (depth >= JSONReader::kMaxDepth) return Unexpected();
    auto* array = JSONArray::New(&blocks_);
    if (!array) return false;
    value->SetArray(array);
    const size_t base = pending_.size();
    do {
      scan_.Next();
      if (scan_.kind == kTokRBracket) break;
      auto* item = JSONValue::New(&blocks_);
      if (!item) return Drop(base);
      pending_.push_back(item);
      if (!Value(item, parent, depth + 1)) return Drop(base);
    } while (scan_.kind == kTokComma);
    if (scan_.kind != kTokRBracket) {
      Fail(5);
      return Drop(base);
    }
    if (!array->TakeItems(&blocks_, pending_.data() + base, uint32_t(pending_.size() - base))) return Drop(base);
    pending_.resize(base);
    scan_.Next();
    return true;
  }

  bool Value(JSONValue* value, JSONObject* parent, int depth) {
    switch (scan_.kind) {
      case kTokString: value->SetString(scan_.Text()); break;
      case kTokLBrace: {
        if (depth >= JSONReader::kMaxDepth) return Unexpected();
        auto* object = JSONObject::New(&blocks_);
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
  std::unordered_map<std::string, JSONName*> names_;
  // The values of the containers being read, innermost last; each container
  // takes its run when it closes, as one list of the exact size.
  std::vector<JSONValue*> pending_;
  JSONNodeBlocks blocks_;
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

JSONValue* JSONValue::New(JSONNodeBlocks* blocks) { return JSONNodeBlocks::Make<JSONValue>(blocks); }
void JSONValue::operator delete(JSONValue* value, std::destroying_delete_t) { JSONNodeBlocks::Free(value); }
JSONObject* JSONObject::New(JSONNodeBlocks* blocks) { return JSONNodeBlocks::Make<JSONObject>(blocks); }
void JSONObject::operator delete(JSONObject* object, std::destroying_delete_t) { JSONNodeBlocks::Free(object); }
JSONArray* JSONArray::New(JSONNodeBlocks* blocks) { return JSONNodeBlocks::Make<JSONArray>(blocks); }
void JSONArray::operator delete(JSONArray* array, std::destroying_delete_t) { JSONNodeBlocks::Free(array); }

JSONName* JSONName::Make(const QEN_String& text) {
  auto* name = new (std::nothrow) JSONName();
  if (name) name->text = text;
  return name;
}

JSONValue::~JSONValue() {
  Clear();
  if (name_) name_->Release();
}

const QEN_String& JSONValue::GetName() const {
  static const QEN_String kNoName;
  return name_ ? name_->text : kNoName;
}

void JSONValue::SetName(const QEN_String& name) {
  JSONName* made = JSONName::Make(name);
  if (!made) return;
  if (name_) name_->Release();
  name_ = made;
}

void JSONValue::SetName(JSONName* name) {
  if (name_) name_->Release();
  name_ = name;
}

void JSONValue::Clear() {
  if (type_ == JSON_OBJECT) delete static_cast<JSONObject*>(child_);
  if (type_ == JSON_ARRAY) delete static_cast<JSONArray*>(child_);
  child_ = nullptr;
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
void JSONValue::SetString(QEN_String&& text) {
  Clear();
  text_ = std::move(text);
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
  child_ = object;
  if (object) object->SetOwner(this);
  type_ = JSON_OBJECT;
}
void JSONValue::SetArray(JSONArray* array) {
  Clear();
  child_ = array;
  type_ = JSON_ARRAY;
}

// ---- Objects and arrays ----

JSONChildren::~JSONChildren() { FreeList(); }

void JSONChildren::FreeList() {
  if (in_block_)
    JSONNodeBlocks::Give(items_);
  else
    MemFree(items_);
  items_ = nullptr;
  count_ = capacity_ = 0;
  in_block_ = false;
}

void JSONChildren::DeleteAll() {
  for (uint32_t i = 0; i < count_; ++i) delete items_[i];
  FreeList();
}

bool JSONChildren::Push(JSONValue* value) {
  if (count_ == capacity_) {
    const uint64_t capacity = std::max<uint64_t>(8, uint64_t(capacity_) + capacity_ / 2);
    if (capacity > 0x10000000) return false;
    auto* items = static_cast<JSONValue**>(MemAlloc(size_t(capacity) * sizeof(JSONValue*)));
    if (!items) return false;
    if (count_) std::memcpy(items, items_, count_ * sizeof(JSONValue*));
    const uint32_t count = count_;
    FreeList();
    items_ = items;
    count_ = count;
    capacity_ = uint32_t(capacity);
  }
  items_[count_++] = value;
  return true;
}

bool JSONChildren::Take(JSONNodeBlocks* blocks, JSONValue* const* values, uint32_t count) {
  if (count_ || count == 0) {
    for (uint32_t i = 0; i < count; ++i)
      if (!Push(values[i])) return false;
    return true;
  }
  const size_t bytes = size_t(count) * sizeof(JSONValue*);
  void* room = blocks ? blocks->Take(bytes) : nullptr;
  in_block_ = room != nullptr;
  if (!room) room = MemAlloc(bytes);
  if (!room) return false;
  items_ = static_cast<JSONValue**>(room);
  std::memcpy(items_, values, bytes);
  count_ = capacity_ = count;
  return true;
}

// Up to this many members a lookup walks the members in order.
constexpr uint32_t kJsonLinearLookup = 8;

JSONObject::~JSONObject() {
  if (handle_) HandleUnregister(handle_);
  order_.DeleteAll();
  delete members_;
}

bool JSONObject::Add(const QEN_String& name, JSONValue* value) {
  JSONName* shared = JSONName::Make(name);
  return shared && Add(shared, value);
}

bool JSONObject::Add(JSONName* name, JSONValue* value) {
  if (!order_.Push(value)) {
    name->Release();
    return false;
  }
  if (members_ && !members_->Add(name->text, value)) {
    order_.Pop();
    name->Release();
    return false;
  }
  value->SetName(name);
  return true;
}

JSONValue* JSONObject::GetAt(uint32_t index) const { return index < order_.GetCount() ? order_.Get(index) : nullptr; }

JSONValue* JSONObject::Find(const QEN_String& name) const {
  uint32_t count = order_.GetCount();
  if (!members_ && count > kJsonLinearLookup) {
    auto* table = new (std::nothrow) QEN_HashTable();
    bool built = table != nullptr;
    for (uint32_t i = 0; built && i < count; ++i) {
      auto* value = order_.Get(i);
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
    auto* value = order_.Get(i);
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

JSONArray::~JSONArray() { items_.DeleteAll(); }

bool JSONArray::Add(JSONValue* value) { return items_.Push(value); }

JSONValue* JSONArray::GetAt(uint32_t index) const { return index < items_.GetCount() ? items_.Get(index) : nullptr; }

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
