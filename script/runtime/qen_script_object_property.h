// QEN_ScriptObjectProperty: a named value slot. Class properties, constants,
// globals, locals, native-library constants, the engine's script globals and
// the instance slots of a context are all properties.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_value.h"

class File;
class QEN_ScriptExpression;
class ScriptClassScope;

// The read and write accessors of a property: each a function of the class or
// a native, named, with its resolved target (not owned).
struct ScriptPropertyAccessor {
  uint8_t script_function = 0;
  QEN_String name;
  void* target = nullptr;
};

struct ScriptPropertyAccessors {
  ScriptPropertyAccessors() = default;
  ~ScriptPropertyAccessors();
  ScriptPropertyAccessors(const ScriptPropertyAccessors&) = delete;
  ScriptPropertyAccessors& operator=(const ScriptPropertyAccessors&) = delete;
  ScriptPropertyAccessor getter;
  ScriptPropertyAccessor setter;
};

// What a property carries besides its value: its name, its index and what
// its declaration adds. A slot gets it only when it has a name, so locals
// carry none. The instance slots of a class share one record per declaration
// (name and index only) instead of each copying the name; a property that
// changes a shared record first takes a copy of its own.
struct ScriptPropertyInfo {
  ScriptPropertyInfo() = default;
  explicit ScriptPropertyInfo(const QEN_String& text) : name(text) {}
  ~ScriptPropertyInfo();
  ScriptPropertyInfo(const ScriptPropertyInfo&) = delete;
  ScriptPropertyInfo& operator=(const ScriptPropertyInfo&) = delete;
  // Only a record with nothing beyond its name is ever shared.
  bool NameOnly() const { return annotation.IsEmpty() && !accessors && !initialiser && reference_count == 0; }

  QEN_String name;
  QEN_String annotation;
  ScriptPropertyAccessors* accessors = nullptr;  // owned
  QEN_ScriptExpression* initialiser = nullptr;   // owned
  // The name-only record the instance slots of this declaration share,
  // made by the first instance; null until then.
  ScriptPropertyInfo* slot_record = nullptr;
  int32_t reference_count = 0;
  // The property's index: the sharers of a record all have this one.
  uint16_t index = 0;
  // Properties using the record; the last one frees it. Atomic: a class
  // compiled on a loading thread may be dropped there.
  std::atomic<uint32_t> users{1};
};

class QEN_ScriptObjectProperty : public QEN_ScriptValue {
 public:
  QEN_ScriptObjectProperty() : QEN_ScriptValue(PropertyTag{}) {}
  explicit QEN_ScriptObjectProperty(const QEN_String& name);
  ~QEN_ScriptObjectProperty();

  const QEN_String& GetName() const { return HasRecord() ? info_->name : kNoName; }
  void SetName(const QEN_String& name);
  // Takes the name of another property (an instance slot that of its
  // declaration) by sharing a name-only record with it, not by copying.
  void ShareName(const QEN_ScriptObjectProperty& from);
  // Whether this property and another use one record (their names are one).
  bool SharesInfoWith(const QEN_ScriptObjectProperty& other) const { return HasRecord() && info_ == other.info_; }
  const QEN_String& GetAnnotation() const { return HasRecord() ? info_->annotation : kNoName; }
  void SetAnnotation(const QEN_String& text);
  // Use count of a property shared as an engine script global.
  int32_t GetReferenceCount() const { return HasRecord() ? info_->reference_count : 0; }
  void SetReferenceCount(int32_t count);
  uint16_t GetPropertyIndex() const {
    const auto bits = reinterpret_cast<uintptr_t>(info_);
    return (bits & kIndexTag) ? static_cast<uint16_t>(bits >> 1) : info_->index;
  }
  void SetPropertyIndex(uint16_t index) {
    if (!HasRecord())
      info_ = Tagged(index);
    else if (info_->index != index)
      SetRecordIndex(index);
  }
  // The flag is kept beside the value: every plain access asks it.
  ScriptPropertyAccessors* GetAccessors() const { return has_accessors_ ? info_->accessors : nullptr; }
  void SetAccessors(ScriptPropertyAccessors* accessors);  // adopts, frees the old ones
  QEN_ScriptExpression* GetInitialiser() const { return HasRecord() ? info_->initialiser : nullptr; }
  void SetInitialiser(QEN_ScriptExpression* node);  // adopts, deletes the old one

  // The property record of compiled class files: the value record, the name,
  // the annotation, the index, the initialiser and the accessor names. Saving
  // may write another name (an external is saved under its name in the class).
  void SaveProperty(File& stream, ScriptClassScope* scope, const QEN_String* saved_name = nullptr) const;
  // Native accessors are resolved by name at once (false, with a log line, for
  // a name no library registers); function accessors are left to the class.
  bool LoadProperty(File& stream, ScriptClassScope* scope);

 private:
  static const QEN_String kNoName;
  // A slot without a record (a local) keeps its index in the record
  // pointer's place, shifted up past this bit: records are aligned, so the
  // bit is never set in a pointer, and the pointer is never null.
  static constexpr uintptr_t kIndexTag = 1;
  static ScriptPropertyInfo* Tagged(uint16_t index) {
    return reinterpret_cast<ScriptPropertyInfo*>((uintptr_t{index} << 1) | kIndexTag);
  }
  bool HasRecord() const { return !(reinterpret_cast<uintptr_t>(info_) & kIndexTag); }
  // The record; null for a slot without one.
  ScriptPropertyInfo* Info() const { return HasRecord() ? info_ : nullptr; }
  // The record, made or copied so that this property alone uses it; null
  // when memory runs out.
  ScriptPropertyInfo* OwnInfo();
  void DropInfo();
  // A record's index changed: a shared record is copied first.
  void SetRecordIndex(uint16_t index);

  ScriptPropertyInfo* info_ = Tagged(0);  // or the tagged index (see kIndexTag)
};

// Slots are arrays of these (every instance's properties, every call's
// locals): a value and the record pointer, which also carries the index.
static_assert(sizeof(QEN_ScriptObjectProperty) <= 48, "a property slot grew past 48 bytes");

inline QEN_ScriptObjectProperty* QEN_ScriptValue::AsProperty() {
  return is_property_ ? static_cast<QEN_ScriptObjectProperty*>(this) : nullptr;
}
inline const QEN_ScriptObjectProperty* QEN_ScriptValue::AsProperty() const {
  return is_property_ ? static_cast<const QEN_ScriptObjectProperty*>(this) : nullptr;
}
