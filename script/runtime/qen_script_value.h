// QEN_ScriptValue: the one value type of the script language. Every variable,
// property, constant, temporary, argument and result is one. Scalars up to 32
// bits live in the payload word, 64-bit numbers in their own cell; everything
// larger is an owned record.
//
// Scripts keep engine objects in 32-bit words, so the word of a pointer value
// is a handle of the engine-wide handle table, never an address. What a
// reference designates inside the runtime (a property, a class, an element of
// a text) is a real pointer and is kept beside the handle, never in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "foundation/containers/qen_array.h"
#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/script_name.h"
#include "script/runtime/script_types.h"

class Buffer;
class File;
class QEN_Script;
class QEN_ScriptContext;
class QEN_ScriptExpression;
class QEN_ScriptList;
class QEN_ScriptObjectProperty;
class QEN_ScriptSentence;
class QEN_ScriptAddress;
class ScriptClassScope;
namespace script_compact {
class Runner;
class ListAccess;
class TextAccess;
}
namespace native_fast {
class ValueAccess;
}

// Payload of TYPE_POINTER values and of the property, this and global references.
struct ScriptHandleRecord : PooledObject {
  ScriptName name;                       // class name of a pointer, referenced name of a reference
  QEN_ScriptContext* context = nullptr;  // not owned
  uint32_t handle = 0;                   // the word scripts see
  uint32_t serial = 0;                   // the context's live serial when the pointer was made (0: not known)
  // The runtime's referent: the property of a property or global reference, the
  // class of a this reference, the element record of an element reference
  // (owned only then), or what the compiler points a pointer constant at.
  void* target = nullptr;
};

// Payload of TYPE_OBJECT values.
struct ScriptObjectRecord {
  QEN_String class_name;
  uint32_t instance = 0;
};

// One character of a text or one byte of a buffer, for writing through.
struct ScriptElementRef {
  static constexpr uint8_t kText = 0;
  static constexpr uint8_t kBuffer = 1;
  uint8_t container_kind = kText;
  void* container = nullptr;  // the QEN_String or the Buffer; not owned
  uint32_t index = 0;
};

// No virtual functions: a table pointer would add 8 bytes to every value and
// list item. The one derived class, the property, is told apart by a bit, and
// delete destroys and frees either by that bit.
class QEN_ScriptValue {
 public:
  QEN_ScriptValue() = default;
  ~QEN_ScriptValue();
  QEN_ScriptValue(const QEN_ScriptValue&) = delete;
  QEN_ScriptValue& operator=(const QEN_ScriptValue&) = delete;
  // Values come from a pool of value-sized blocks (a list holds one per
  // item); properties come from the heap.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  // What delete runs: the destructor of what the value is, then the free.
  static void operator delete(QEN_ScriptValue* value, std::destroying_delete_t) noexcept;
  // Only for a constructor that throws inside new.
  static void operator delete(void* block, size_t size) noexcept;

  // The property this value is, or null (defined inline with the property:
  // a file that asks includes its header).
  inline QEN_ScriptObjectProperty* AsProperty();
  inline const QEN_ScriptObjectProperty* AsProperty() const;

  // --- Flags, type and owner
  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  uint8_t GetRefKind() const { return flags_ & SCRIPT_REF_MASK; }
  uint8_t GetFlags2() const { return flags2_; }
  void SetFlags2(uint8_t flags) { flags2_ = flags; }
  bool IsQueued() const { return (flags_ & SCRIPT_FLAG_QUEUED) != 0; }
  bool IsConstant() const { return (flags2_ & SCRIPT_FLAG2_CONSTANT) != 0; }
  uint8_t GetType() const { return type_; }
  QEN_ScriptContext* GetContext() const { return context_; }
  void SetContext(QEN_ScriptContext* context) { context_ = context; }
  // The address records (none for most values: their array is made by the first).
  const QEN_Array& GetAddresses() const { return addresses_ ? *addresses_ : kNoAddresses; }
  bool HasAddresses() const { return addresses_ != nullptr; }
  void AddAddress(QEN_ScriptAddress* address);  // the value owns it from then on

  // Reflection gave a script a handle to this value or to its payload: both
  // handles go when the value is released or destroyed (a payload's handle
  // already when the payload is freed).
  void MarkHandedOut() { handed_out_ = 1; }
  bool IsHandedOut() const { return handed_out_ != 0; }
  void ForgetHandles() {
    if (handed_out_) DropHandles();
  }

  // --- Setters (each clears the value first, except where noted)
  void SetBool(int b);
  void SetByte(int b);
  void SetUByte(int b);
  void SetShort(int s);
  void SetUShort(int s);
  void SetInt(int32_t n);
  void SetUInt(uint32_t n);
  void SetLong(uint32_t low, uint32_t high);
  void SetULong(uint32_t low, uint32_t high);
  void SetFloat(float x);
  void SetDouble(double x);
  void SetString(const QEN_String& text);
  void SetString(QEN_String&& text);
  void SetPointer(QEN_ScriptContext* owner, uint32_t handle, const QEN_String& class_name);
  void SetPointer(QEN_ScriptContext* owner, uint32_t handle, const ScriptName& class_name);
  // A pointer holding the null handle with no class name: what natives answer for "no object".
  void SetNullPointer() { SetPointer(nullptr, 0, QEN_String()); }
  // What SetPointer(owner, 0, owner's class name) gives, for the value's own
  // context (an instance's "this" slot): the record is made only when
  // something needs it, from the handle and serial given here. Most objects
  // never read their "this", so they carry no record for it.
  void SetSelfPointer(uint32_t handle, uint32_t serial);
  // A self pointer whose record is not made yet.
  bool IsSelfPending() const { return type_ == TYPE_POINTER && !data_ && (cell_ & kSelfPending) != 0; }
  void SetObject(const QEN_String& class_name, uint32_t instance);
  void SetBuffer(const Buffer* source);
  void SetBufferSize(uint32_t n);
  void SetBufferPointer(Buffer* buffer);  // adopts
  void SetList(const QEN_ScriptList& list, bool deep);
  void SetListValues(const QEN_ScriptList& list, bool deep);
  void SetListPointer(QEN_ScriptList* list);        // adopts
  void SetListValuesPointer(QEN_ScriptList* list);  // adopts
  void AppendListValues(const QEN_ScriptList& list);
  void SetVoid();
  // These four do not clear.
  void SetType(uint8_t code) { type_ = code; }
  void SetPointerContext(QEN_ScriptContext* context);
  void SetPointerClass(const QEN_String& name);
  void SetObjectClass(const QEN_String& name);

  // References (the compiler and member access make them). A property, this or
  // global reference gets a new handle record; a function or sentence reference
  // adopts the sentence; an element reference adopts the element record.
  void SetReference(uint8_t kind, const QEN_String& name, QEN_ScriptContext* context, void* target);
  // The same, taking the name's buffer (the parser's own copy of a name).
  void SetReference(uint8_t kind, QEN_String&& name, QEN_ScriptContext* context, void* target);
  void SetSentenceReference(uint8_t kind, QEN_ScriptSentence* sentence);
  void SetElementReference(ScriptElementRef* element);
  // Marks an item returned by member access (kind 0x40); the payload stays.
  void MarkListElement() { flags_ = (flags_ & ~SCRIPT_REF_MASK) | SCRIPT_REF_LIST_ELEMENT; }

  // Raw payload word of scalar types, for code that sets the type itself.
  uint32_t GetWord() const { return word_; }
  void SetWord(uint32_t word) { word_ = word; }

  // --- Direct accessors (no conversion)
  QEN_String* GetStringPtr() const;
  QEN_ScriptList* GetList() const;
  Buffer* GetBuffer() const;  // a pointer's handle resolves through the handle table
  QEN_ScriptContext* GetPointerContext() const;
  uint32_t GetPointerHandle() const;
  // The pointed context's live serial the pointer recorded (0: not known).
  uint32_t GetPointerSerial() const;
  QEN_String& GetPointerClass(QEN_String& out) const;
  QEN_String& GetObjectClass(QEN_String& out) const;
  QEN_ScriptAddress* GetLastAddress() const;
  bool IsExternal() const;
  // The handle record of a pointer or of a property, this, global or element
  // reference; null for every other value. A pending self pointer gets its
  // record here: the caller may keep or change it.
  ScriptHandleRecord* GetHandleRecord() const;
  // The runtime referent of a reference (see ScriptHandleRecord::target).
  void* GetReferenceTarget() const;
  QEN_ScriptObjectProperty* GetReferencedProperty() const;
  QEN_ScriptSentence* GetReferencedSentence() const;
  ScriptElementRef* GetElementReference() const;

  // --- Converting getters
  bool GetBool() const;
  int8_t GetByte() const;
  uint8_t GetUByte() const;
  int16_t GetShort() const;
  uint16_t GetUShort() const;
  int32_t GetInt() const { return type_ == TYPE_INT ? static_cast<int32_t>(word_) : static_cast<int32_t>(NarrowWord()); }
  uint32_t GetUInt() const;
  uint32_t GetPointer() const { return GetUInt(); }
  uint32_t GetHandle() const { return GetUInt(); }
  int64_t GetLong() const {
    return type_ == TYPE_LONG && !OwnsRecord() ? static_cast<int64_t>(cell_) : WideNumber(false);
  }
  uint64_t GetULong() const;
  float GetFloat() const {
    if (type_ != TYPE_FLOAT) return ConvertToFloat();
    float x;
    __builtin_memcpy(&x, &word_, 4);
    return x;
  }
  double GetDouble() const {
    if (type_ != TYPE_DOUBLE || OwnsRecord()) return ConvertToDouble();
    double x;
    __builtin_memcpy(&x, &cell_, 8);
    return x;
  }
  QEN_String& GetString(QEN_String& out) const;

  // --- Whole value
  // A value with no payload record and no addresses clears without a call:
  // scalars are most of what the interpreter clears.
  void Clear() {
    bool blank = type_ == TYPE_UNDEFINED && word_ == 0 && cell_ == 0;
    if (data_ || (addresses_ && !blank)) {
      ClearHeld();
      return;
    }
    flags_ &= ~SCRIPT_REF_MASK;
    type_ = TYPE_UNDEFINED;
    word_ = 0;
    cell_ = 0;
  }
  void ClearAddresses() {
    if (addresses_) FreeAddresses();
  }
  int32_t GetSize() const;
  bool IsList() const { return type_ == TYPE_LIST || type_ == TYPE_LIST_VALUES; }
  bool IsNumber() const { return type_ >= TYPE_UBYTE && type_ <= TYPE_DOUBLE; }

  // --- Copy, conversion and records
  // The assignment of a value list nothing reads after it (a temporary of
  // the running step, or a value waiting for release): this value takes the
  // list and its items instead of copies, with the result Assign would give,
  // and the items of the list it held are freed at once where nothing can
  // still reach them. False, nothing changed, when the list cannot be taken
  // that way (Assign then copies).
  bool TakeList(QEN_ScriptValue& source);
  void Assign(const QEN_ScriptValue& source) {
    // A plain number into a value that holds nothing to free: arguments,
    // results and counters, most of what the interpreter copies.
    if (source.type_ >= TYPE_BOOL && source.type_ <= TYPE_DOUBLE && source.GetRefKind() == SCRIPT_REF_NONE &&
        !source.addresses_ && !data_ && !addresses_ && &source != this) {
      uint32_t word = source.word_;
      uint64_t cell = 0;
      switch (source.type_) {
        case TYPE_BOOL:
        case TYPE_UBYTE:
        case TYPE_BYTE: word &= 0xFF; break;
        case TYPE_USHORT:
        case TYPE_SHORT: word &= 0xFFFF; break;
        case TYPE_ULONG:
        case TYPE_LONG:
        case TYPE_DOUBLE:
          word = 0;
          cell = source.cell_;
          break;
        default: break;
      }
      flags_ &= kKeptOnAssign;
      type_ = source.type_;
      word_ = word;
      cell_ = cell;
      return;
    }
    AssignCopy(source);
  }
  void ConvertTo(uint8_t target);
  QEN_ScriptExpression* CloneExpression(const QEN_ScriptExpression* node) const;
  void AppendToExpressionList(QEN_ScriptContext* context, QEN_ScriptList* list) const;
  void AppendToValueList(QEN_ScriptContext* context, QEN_ScriptList* list) const;
  void Save(File& stream, ScriptClassScope* scope) const;
  // False when the record is short or inconsistent; the value then holds what
  // was read so far (everything it holds is owned and freed normally).
  bool Load(File& stream, ScriptClassScope* scope);

 private:
  friend class script_compact::Runner;  // reads and stores plain numbers in place
  friend class script_compact::ListAccess;  // reads and makes number items in place
  friend class script_compact::TextAccess;  // appends to a text in place
  friend class native_fast::ValueAccess;    // natives' fast forms read and store plain numbers in place
  // What a value keeps of its own flags when it takes another's content: its
  // attributes and its release state.
  static constexpr uint8_t kKeptOnAssign =
      SCRIPT_SAFETYPE_MASK | SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL | SCRIPT_FLAG_QUEUED;
  void AssignCopy(const QEN_ScriptValue& source);
  // A pending self pointer keeps its handle in the word and its serial in the
  // cell's high half, over this mark: everything that clears or refills the
  // value zeroes the cell, so no other pointer can read as pending.
  static constexpr uint64_t kSelfPending = 1;
  // The record a pending self pointer stands for: written over a record, or
  // in a new one (null when memory runs out).
  void FillSelfRecord(ScriptHandleRecord& record) const;
  ScriptHandleRecord* NewSelfRecord() const;
  // Gives a pending self pointer its record; null when memory runs out.
  ScriptHandleRecord* MakeSelfRecord();
  const ScriptHandleRecord* HeldPointerRecord() const;
  bool OwnsRecord() const {
    uint8_t ref = GetRefKind();
    return ScriptRefOwnsHandleRecord(ref) || ScriptRefOwnsSentence(ref);
  }
  void ClearHeld();
  // What a value without records reads: one shared empty array.
  static const QEN_Array kNoAddresses;
  void DropHandles();
  void FreeAddresses();
  double ConvertToDouble() const;
  float ConvertToFloat() const;
  int64_t WideNumber(bool unsigned_target) const;
  uint32_t NarrowWord() const;
  uint64_t Cell() const;
  ScriptObjectRecord* ObjectRecord() const;
  void SetCell(uint8_t type, uint64_t bits);
  // Clear, then the value held in the word.
  void SetScalar(uint8_t type, uint32_t word);
  // Clear, then take the payload (nothing when it is null) under the reference kind.
  void AdoptPayload(uint8_t type, void* payload, uint8_t ref_kind = SCRIPT_REF_NONE);
  void CopyPayloadFrom(const QEN_ScriptValue& source);
  void CopyReferencePayload(const QEN_ScriptValue& source);
  void SaveBody(File& stream, ScriptClassScope* scope) const;
  bool LoadBody(File& stream, ScriptClassScope* scope);
  void FreeReferencePayload();
  void FreeTypePayload();

  friend class QEN_ScriptObjectProperty;  // sets its bit and its accessor flag
  struct PropertyTag {};
  // The property's own: its bit goes out with the other flag bytes in one store.
  explicit QEN_ScriptValue(PropertyTag) : is_property_(1) {}

  uint8_t flags_ = 0;
  uint8_t type_ = TYPE_UNDEFINED;
  uint8_t flags2_ = 0;
  uint8_t handed_out_ : 1 = 0;  // a script was given a handle to it or its payload
  uint8_t is_property_ : 1 = 0;  // set for life by the property's constructor
  // A property's accessor flag, kept here because every plain access asks it.
  uint8_t has_accessors_ : 1 = 0;
  // Scalars live in the word, 64-bit numbers in the cell, records behind the
  // pointer; none of them alias. The word sits beside the flag bytes so a
  // value takes 40 bytes: the compiler makes one per operand, a list one per item.
  uint32_t word_ = 0;
  // Null or a non-empty array of owned records: most values have none, and
  // an empty array inline would take 32 bytes of every value.
  QEN_Array* addresses_ = nullptr;
  uint64_t cell_ = 0;
  void* data_ = nullptr;
  QEN_ScriptContext* context_ = nullptr;
};

// Every operand of a compiled class and every list item is one: the size is
// part of the compile's memory and of a long list's.
static_assert(sizeof(QEN_ScriptValue) <= 40, "a value grew past 40 bytes");

// A new value for a context: from the context (which owns it), else from the
// current script's allocator, else from the heap. Null when memory runs out.
QEN_ScriptValue* NewScriptValueFor(QEN_ScriptContext* context);

// Releases a value that nothing else will release: to the current script's
// release list, or destroyed when there is no script.
void ReleaseScriptValue(QEN_ScriptValue* value);
// ReleaseScriptValue of every value of an array, first to last.
void ReleaseScriptValues(const QEN_Array& values);
// Element-release callback: hands each value of an array to the release list.
int ReleaseToGarbageCallback(void* value, void* user_data);
