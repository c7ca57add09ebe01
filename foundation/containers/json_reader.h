// JSON texts as trees of values, read with the script language's lexical
// rules (its string escapes, number forms, comments and case-insensitive
// keywords) and printed back. Each reader scans with a state of its own, so
// reading JSON never touches a compile that runs at the same time.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class JSONObject;
class JSONArray;

enum JSONValueType : int32_t {
  JSON_NONE = 0,
  JSON_STRING = 1,
  JSON_NUMBER = 2,
  JSON_OBJECT = 3,
  JSON_ARRAY = 4,
  JSON_BOOL = 5,
  JSON_NULL = 6,
};

// One value; it owns its text, object or array.
class JSONValue {
 public:
  JSONValue() = default;
  ~JSONValue();
  JSONValue(const JSONValue&) = delete;
  JSONValue& operator=(const JSONValue&) = delete;

  int32_t GetType() const { return type_; }
  void GetString(QEN_String& out) const { out = text_; }
  const QEN_String& Text() const { return text_; }
  float GetNumber() const { return number_; }
  bool GetBool() const { return flag_; }
  JSONObject* GetObject() const { return object_; }
  JSONArray* GetArray() const { return array_; }
  // The member name under which an object holds the value.
  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }

  // Each setter first frees what the value held.
  void SetString(const QEN_String& text);
  void SetNumber(float x);
  void SetBool(bool b);
  void SetNull();
  // The value takes ownership.
  void SetObject(JSONObject* object);
  void SetArray(JSONArray* array);
  void Clear();

 private:
  int32_t type_ = JSON_NONE;
  QEN_String name_;
  QEN_String text_;
  float number_ = 0.0f;
  bool flag_ = false;
  JSONObject* object_ = nullptr;
  JSONArray* array_ = nullptr;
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

  // False when memory runs out; the value is then not taken.
  bool Add(const QEN_String& name, JSONValue* value);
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
  QEN_Array order_;
  mutable QEN_HashTable* members_ = nullptr;
  EngineHandle handle_ = 0;
  JSONValue* owner_ = nullptr;
  JSONObject* parent_ = nullptr;
  bool root_ = false;
};

// Items in order; the array owns them.
class JSONArray {
 public:
  JSONArray() = default;
  ~JSONArray();
  JSONArray(const JSONArray&) = delete;
  JSONArray& operator=(const JSONArray&) = delete;

  bool Add(JSONValue* value);
  uint32_t GetCount() const { return items_.GetCount(); }
  JSONValue* GetAt(uint32_t index) const;

 private:
  QEN_Array items_;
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
