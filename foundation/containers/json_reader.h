// JSON texts as trees of values, read with the script language's lexical
// rules (its string escapes, number forms, comments and case-insensitive
// keywords) and printed back. Each reader scans with a state of its own, so
// reading JSON never touches a compile that runs at the same time.
#pragma once
#include <cstdint>
#include <new>
#include <string>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class JSONObject;
class JSONArray;
// The blocks a parse cuts its nodes from (one allocation per block instead of
// one per node); a block goes when its last node does.
class JSONNodeBlocks;

enum JSONValueType : int32_t {
  JSON_NONE = 0,
  JSON_STRING = 1,
  JSON_NUMBER = 2,
  JSON_OBJECT = 3,
  JSON_ARRAY = 4,
  JSON_BOOL = 5,
  JSON_NULL = 6,
};

// A member name. A parse hands one name to every member spelled alike, so a
// large text of records keeps one copy of each key instead of one per record.
// The count is plain: a tree is used by one thread at a time.
struct JSONName {
  QEN_String text;
  uint32_t references = 1;

  static JSONName* Make(const QEN_String& text);
  JSONName* Share() {
    ++references;
    return this;
  }
  void Release() {
    if (--references == 0) delete this;
  }
};

// One value; it owns its text, object or array. Kept small: a large text
// becomes millions of them.
class JSONValue {
 public:
  JSONValue() = default;
  ~JSONValue();
  JSONValue(const JSONValue&) = delete;
  JSONValue& operator=(const JSONValue&) = delete;
  // From the blocks when there are some (and room), else from the heap;
  // delete frees either kind.
  static JSONValue* New(JSONNodeBlocks* blocks);
  static void operator delete(JSONValue* value, std::destroying_delete_t);

  int32_t GetType() const { return type_; }
  void GetString(QEN_String& out) const { out = text_; }
  const QEN_String& Text() const { return text_; }
  float GetNumber() const { return number_; }
  bool GetBool() const { return flag_; }
  JSONObject* GetObject() const { return type_ == JSON_OBJECT ? static_cast<JSONObject*>(child_) : nullptr; }
  JSONArray* GetArray() const { return type_ == JSON_ARRAY ? static_cast<JSONArray*>(child_) : nullptr; }
  // The member name under which an object holds the value.
  const QEN_String& GetName() const;
  void SetName(const QEN_String& name);
  // Takes one reference of the name.
  void SetName(JSONName* name);

  // Each setter first frees what the value held.
  void SetString(const QEN_String& text);
  void SetString(QEN_String&& text);
  void SetNumber(float x);
  void SetBool(bool b);
  void SetNull();
  // The value takes ownership.
  void SetObject(JSONObject* object);
  void SetArray(JSONArray* array);
  void Clear();

 private:
  JSONName* name_ = nullptr;
  QEN_String text_;
  void* child_ = nullptr;  // the object or the array, by type
  float number_ = 0.0f;
  uint8_t type_ = JSON_NONE;
  bool flag_ = false;
  bool in_block_ = false;
  friend class JSONNodeBlocks;
};

// The values a container owns, in order. A parse cuts the list from its
// blocks at the exact count; a later addition moves it to the heap.
class JSONChildren {
 public:
  JSONChildren() = default;
  ~JSONChildren();
  JSONChildren(const JSONChildren&) = delete;
  JSONChildren& operator=(const JSONChildren&) = delete;

  uint32_t GetCount() const { return count_; }
  JSONValue* Get(uint32_t index) const { return index < count_ ? items_[index] : nullptr; }
  // False when memory runs out.
  bool Push(JSONValue* value);
  void Pop() {
    if (count_) --count_;
  }
  // Takes the count values (the container owns them now) into a list of
  // exactly that size, in the blocks when they have room.
  bool Take(JSONNodeBlocks* blocks, JSONValue* const* values, uint32_t count);
  // Deletes every value.
  void DeleteAll();

 private:
  void FreeList();

  JSONValue** items_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  bool in_block_ = false;
};

// Members by exact name (duplicates kept, the first found by name) and in the
// order they were added. The object owns its member values. The table by
// name is built on the first lookup of a larger object: most parsed objects
// are only walked, and a table per object would cost more than the parse.
class JSONObject {
 public:
  static constexpr uint64_t kTypeMask = 1ull << 61;
  JSONObject() = default;
  ~JSONObject();
  JSONObject(const JSONObject&) = delete;
  JSONObject& operator=(const JSONObject&) = delete;
  static JSONObject* New(JSONNodeBlocks* blocks);
  static void operator delete(JSONObject* object, std::destroying_delete_t);

  // False when memory runs out; the value is then not taken.
  bool Add(const QEN_String& name, JSONValue* value);
  // The same with a shared name, of which the value takes one reference.
  bool Add(JSONName* name, JSONValue* value);
  // A parse's values, already named, taken at once into an empty object.
  bool TakeMembers(JSONNodeBlocks* blocks, JSONValue* const* values, uint32_t count) {
    return order_.Take(blocks, values, count);
  }
  uint32_t GetCount() const { return order_.GetCount(); }
  JSONValue* GetAt(uint32_t index) const;
  // Null when no member has that exact name.
  JSONValue* Find(const QEN_String& name) const;
  // The name of the member at index; false when there is none.
  bool GetKeyAt(uint32_t index, QEN_String& name) const;

  // Registered on first use, so parsing large texts does not fill the table.
  EngineHandle GetHandle();
  static JSONObject* FromHandle(EngineHandle handle);

  // Who holds the object: the value that owns it, or nobody for a free one.
  JSONValue* GetOwner() const { return owner_; }
  void SetOwner(JSONValue* owner) { owner_ = owner; }
  // The object whose member (directly or through arrays) holds this one.
  JSONObject* GetParent() const { return parent_; }
  void SetParent(JSONObject* parent) { parent_ = parent; }
  // The root of a document is held by its reader.
  bool IsRoot() const { return root_; }
  void SetRoot(bool on) { root_ = on; }

 private:
  JSONChildren order_;
  mutable QEN_HashTable* members_ = nullptr;
  EngineHandle handle_ = 0;
  JSONValue* owner_ = nullptr;
  JSONObject* parent_ = nullptr;
  bool root_ = false;
  bool in_block_ = false;
  friend class JSONNodeBlocks;
};

// Items in order; the array owns them.
class JSONArray {
 public:
  JSONArray() = default;
  ~JSONArray();
  JSONArray(const JSONArray&) = delete;
  JSONArray& operator=(const JSONArray&) = delete;
  static JSONArray* New(JSONNodeBlocks* blocks);
  static void operator delete(JSONArray* array, std::destroying_delete_t);

  bool Add(JSONValue* value);
  // A parse's items, taken at once (the array must be empty).
  bool TakeItems(JSONNodeBlocks* blocks, JSONValue* const* values, uint32_t count) {
    return items_.Take(blocks, values, count);
  }
  uint32_t GetCount() const { return items_.GetCount(); }
  JSONValue* GetAt(uint32_t index) const;

 private:
  JSONChildren items_;
  bool in_block_ = false;
  friend class JSONNodeBlocks;
};

class JSONReader {
 public:
  // The document handles scripts hold.
  static constexpr uint64_t kTypeMask = 1ull << 59;
  // Deeper nesting is refused, so no text can exhaust the stack.
  static constexpr int kMaxDepth = 512;

  JSONReader();
  ~JSONReader();
  JSONReader(const JSONReader&) = delete;
  JSONReader& operator=(const JSONReader&) = delete;

  // The root object, or null with the error record filled. The reader keeps
  // the root (a later Parse replaces it).
  JSONObject* Parse(const QEN_String& text);
  JSONObject* GetRoot() const { return root_; }
  void ToString(QEN_String& out) const;

  const QEN_String& GetErrorMessage() const { return error_message_; }
  int32_t GetErrorLine() const { return error_line_; }
  int32_t GetErrorColumn() const { return error_column_; }

  EngineHandle GetHandle() const { return handle_; }

 private:
  void SetRoot(JSONObject* root);

  QEN_String error_message_;
  int32_t error_line_ = 0;
  int32_t error_column_ = 0;
  JSONObject* root_ = nullptr;
  EngineHandle handle_ = 0;
};

// The printed forms: "{ "name" : value, ... }", "[ a, b ]", numbers "%f".
// Names and strings escape '"', '\\', control characters and UTF-16 units
// above 255, so what is printed reads back equal; other bytes are copied.
void JSONPrintObject(const JSONObject* object, std::string& out);
void JSONPrintValue(const JSONValue* value, std::string& out);
