#include "script/runtime/qen_script_object_property.h"

#include <cstring>
#include <new>

#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_record_io.h"

ScriptPropertyAccessors::~ScriptPropertyAccessors() { ForgetProgramHandle(this); }

namespace {

// Exactly the same text: same width, same units, same case.
bool SameExactName(const QEN_String& a, const QEN_String& b) {
  if (&a == &b) return true;
  if (a.GetLength() != b.GetLength() || a.IsWide() != b.IsWide()) return false;
  size_t bytes = static_cast<size_t>(a.GetLength()) * (a.IsWide() ? 2 : 1);
  return bytes == 0 || std::memcmp(a.GetText(), b.GetText(), bytes) == 0;
}

void ReleasePropertyInfo(ScriptPropertyInfo* info) {
  if (info && info->users.fetch_sub(1, std::memory_order_acq_rel) == 1) delete info;
}

}  // namespace

ScriptPropertyInfo::~ScriptPropertyInfo() {
  delete accessors;
  delete initialiser;
  ReleasePropertyInfo(slot_record);
}

const QEN_String QEN_ScriptObjectProperty::kNoName;

QEN_ScriptObjectProperty::QEN_ScriptObjectProperty(const QEN_String& name) : QEN_ScriptValue(PropertyTag{}) {
  SetName(name);
}

QEN_ScriptObjectProperty::~QEN_ScriptObjectProperty() { DropInfo(); }

void QEN_ScriptObjectProperty::DropInfo() {
  const uint16_t index = GetPropertyIndex();
  ReleasePropertyInfo(Info());
  info_ = Tagged(index);
  has_accessors_ = 0;
}

ScriptPropertyInfo* QEN_ScriptObjectProperty::OwnInfo() {
  ScriptPropertyInfo* info = Info();
  if (info && info->users.load(std::memory_order_acquire) == 1) return info;
  // A shared record is a name-only one (see ShareName): the name and the
  // index are all to copy.
  auto* own = info ? new (std::nothrow) ScriptPropertyInfo(info->name) : new (std::nothrow) ScriptPropertyInfo();
  if (!own) return nullptr;
  own->index = GetPropertyIndex();
  DropInfo();
  info_ = own;
  return own;
}

void QEN_ScriptObjectProperty::SetRecordIndex(uint16_t index) {
  if (ScriptPropertyInfo* info = OwnInfo()) info->index = index;
}

void QEN_ScriptObjectProperty::SetName(const QEN_String& name) {
  if (!Info() && name.IsEmpty()) return;
  if (Info() && SameExactName(info_->name, name)) return;
  // Sharing records never change under their users; a declaration renamed
  // makes its instance record again.
  if (ScriptPropertyInfo* info = OwnInfo()) {
    info->name = name;
    ReleasePropertyInfo(info->slot_record);
    info->slot_record = nullptr;
  }
}

void QEN_ScriptObjectProperty::ShareName(const QEN_ScriptObjectProperty& from) {
  ScriptPropertyInfo* shared = from.Info();
  if (shared && !shared->NameOnly()) {
    if (!shared->slot_record) {
      shared->slot_record = new (std::nothrow) ScriptPropertyInfo(shared->name);
      if (shared->slot_record) shared->slot_record->index = shared->index;
    }
    shared = shared->slot_record;
  }
  if (shared && shared == info_) return;
  if (!shared) {
    SetName(from.GetName());
    return;
  }
  // The record carries the index: a property of another index takes a
  // name-only record of its own.
  if (const uint16_t index = GetPropertyIndex(); shared->index != index) {
    const QEN_String name = shared->name;
    DropInfo();
    SetName(name);
    return;
  }
  shared->users.fetch_add(1, std::memory_order_relaxed);
  DropInfo();
  info_ = shared;
}

void QEN_ScriptObjectProperty::SetAnnotation(const QEN_String& text) {
  if (!Info() && text.IsEmpty()) return;
  if (ScriptPropertyInfo* info = OwnInfo()) info->annotation = text;
}

void QEN_ScriptObjectProperty::SetReferenceCount(int32_t count) {
  if (!Info() && count == 0) return;
  if (ScriptPropertyInfo* info = OwnInfo()) info->reference_count = count;
}

void QEN_ScriptObjectProperty::SetAccessors(ScriptPropertyAccessors* accessors) {
  if (accessors == GetAccessors()) return;
  ScriptPropertyInfo* info = accessors || Info() ? OwnInfo() : nullptr;
  if (!info) {
    delete accessors;
    return;
  }
  delete info->accessors;
  info->accessors = accessors;
  has_accessors_ = accessors ? 1 : 0;
}

void QEN_ScriptObjectProperty::SetInitialiser(QEN_ScriptExpression* node) {
  if (node == GetInitialiser()) return;
  ScriptPropertyInfo* info = node || Info() ? OwnInfo() : nullptr;
  if (!info) {
    delete node;
    return;
  }
  delete info->initialiser;
  info->initialiser = node;
}

// ---- Property record ----

namespace {

void SaveAccessor(File& stream, const ScriptPropertyAccessor& accessor) {
  stream.WriteByte(accessor.script_function ? 1 : 0);
  stream.WriteSizedString(accessor.name);
}

bool LoadAccessor(File& stream, ScriptPropertyAccessor& accessor, ScriptClassScope* scope) {
  uint8_t flag;
  if (!ScriptReadByte(stream, flag) || !ScriptReadSizedString(stream, accessor.name)) return false;
  accessor.script_function = flag ? 1 : 0;
  accessor.target = nullptr;
  // A function of the class is found once the class's functions are loaded.
  if (accessor.script_function || accessor.name.IsEmpty()) return true;
  NativeFunction* native = FindScopeNative(scope, accessor.name);
  if (!native) return false;
  accessor.target = native->target;
  return true;
}

}  // namespace

void QEN_ScriptObjectProperty::SaveProperty(File& stream, ScriptClassScope* scope,
                                            const QEN_String* saved_name) const {
  QEN_ScriptValue::Save(stream, scope);
  stream.WriteSizedString(saved_name ? *saved_name : GetName());
  stream.WriteSizedString(GetAnnotation());
  stream.WriteInt(GetPropertyIndex());
  QEN_ScriptExpression* initialiser = GetInitialiser();
  stream.WriteByte(initialiser ? 1 : 0);
  if (initialiser) initialiser->Save(stream, scope);
  ScriptPropertyAccessors* accessors = GetAccessors();
  stream.WriteByte(accessors ? 1 : 0);
  if (!accessors) return;
  SaveAccessor(stream, accessors->getter);
  SaveAccessor(stream, accessors->setter);
}

bool QEN_ScriptObjectProperty::LoadProperty(File& stream, ScriptClassScope* scope) {
  int32_t index;
  uint8_t has;
  QEN_String name, annotation;
  if (!QEN_ScriptValue::Load(stream, scope) || !ScriptReadSizedString(stream, name) ||
      !ScriptReadSizedString(stream, annotation) || !ScriptReadInt(stream, index) ||
      !ScriptReadByte(stream, has)) {
    ScriptLogBadRecord("property");
    return false;
  }
  SetName(name);
  SetAnnotation(annotation);
  SetPropertyIndex(static_cast<uint16_t>(index));
  if (has) {
    QEN_ScriptExpression* node = ReadExpression(stream, scope);
    if (!node) return false;
    SetInitialiser(node);
  }
  if (!ScriptReadByte(stream, has)) {
    ScriptLogBadRecord("property");
    return false;
  }
  if (!has) return true;
  auto* accessors = new (std::nothrow) ScriptPropertyAccessors();
  if (!accessors) return false;
  SetAccessors(accessors);
  return LoadAccessor(stream, accessors->getter, scope) && LoadAccessor(stream, accessors->setter, scope);
}
