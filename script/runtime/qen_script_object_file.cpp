// The compiled class file: one class record with everything the class owns,
// its base and inner classes included. Loading checks every count and text
// against the bytes left, caps the nesting of classes, and leaves nothing of a
// damaged class filed: the caller deletes the class, which releases the base
// and inner classes it had filed.
#include <new>

#include "foundation/files/file.h"
#include "foundation/files/file_path.h"
#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_record_io.h"

namespace {

constexpr int32_t kMaxClassNesting = 64;
// Value record (7), name, annotation, index and two flags.
constexpr uint32_t kMinPropertyRecordSize = 21;
// Four texts, nine words and eight list counts.
constexpr uint32_t kMinClassRecord = 84;
// Body: name, kind, two counts, sentence count; function: flags, annotation,
// two bounds, argument count, a type record and the id.
constexpr uint32_t kMinStateRecord = 17;
constexpr uint32_t kMinFunctionRecord = kMinStateRecord + 1 + 4 + 8 + 4 + 10 + 8;

// Counts the classes being loaded; the outermost one resolves the calls.
class ClassNesting {
 public:
  explicit ClassNesting(int32_t& depth) : depth_(depth) { ++depth_; }
  ~ClassNesting() { --depth_; }
  ClassNesting(const ClassNesting&) = delete;
  ClassNesting& operator=(const ClassNesting&) = delete;

 private:
  int32_t& depth_;
};

void SaveTable(File& stream, const QEN_HashTable& table, QEN_ScriptObject& owner, bool keys_as_names) {
  stream.WriteInt(static_cast<int32_t>(table.GetCount()));
  for (uint32_t i = 0; i < table.GetCount(); ++i) {
    QEN_HashEntry* entry = table.GetEntryAt(i);
    static_cast<const QEN_ScriptObjectProperty*>(entry->value)
        ->SaveProperty(stream, &owner, keys_as_names ? &entry->key : nullptr);
  }
}

bool ReadHeaderText(File& stream, QEN_String& out) {
  if (ScriptReadSizedString(stream, out)) return true;
  ScriptLogBadRecord("class");
  return false;
}

bool ReadHeaderInt(File& stream, int32_t& out) {
  if (ScriptReadInt(stream, out)) return true;
  ScriptLogBadRecord("class");
  return false;
}

}  // namespace

// ---- Save ----

void QEN_ScriptObject::SaveHeader(File& stream) const {
  stream.WriteSizedString(native_base_ ? native_base_->GetName() : QEN_String());
  stream.WriteInt(class_id_);
  stream.WriteSizedString(name_);
  stream.WriteInt(source_start);
  stream.WriteInt(source_end);
  stream.WriteInt(first_line);
  stream.WriteSizedString(source_file_);
  stream.WriteSizedString(FilePath(GetResourceName()).GetName());
  stream.WriteInt(reserved);
  stream.WriteSizedString(package_);
  stream.WriteInt(max_locals);
  stream.WriteInt(next_property_index);
  stream.WriteInt(next_constant_value);
}

void QEN_ScriptObject::Save(File& stream) const {
  // Records take the class as their scope; saving changes nothing in it.
  auto& self = const_cast<QEN_ScriptObject&>(*this);
  SaveHeader(stream);
  SaveTable(stream, properties_, self, false);
  SaveTable(stream, constants_, self, false);
  SaveTable(stream, globals_, self, false);
  SaveTable(stream, externals_, self, true);
  stream.WriteInt(static_cast<int32_t>(GetBaseCount()));
  for (uint32_t i = 0; i < GetBaseCount(); ++i) GetBase(i)->Save(stream);
  stream.WriteInt(static_cast<int32_t>(GetInnerCount()));
  for (uint32_t i = 0; i < GetInnerCount(); ++i) GetInner(i)->Save(stream);
  stream.WriteInt(static_cast<int32_t>(GetFunctionBodyCount()));
  for (uint32_t i = 0; i < GetFunctionBodyCount(); ++i) GetFunctionBody(i)->Save(stream, self);
  stream.WriteInt(static_cast<int32_t>(GetStateCount()));
  for (uint32_t i = 0; i < GetStateCount(); ++i) GetState(i)->Save(stream, self);
}

// ---- Load ----

bool QEN_ScriptObject::Load(File& stream) {
  if (!script_) {
    Log("Compiled class -> no script engine to load into!");
    return false;
  }
  int32_t& depth = script_->ClassLoadDepth();
  if (depth >= kMaxClassNesting) {
    Log("Compiled class -> classes nested too deeply!");
    return false;
  }
  QEN_String native_name, resource_name, class_name;
  int32_t next_index = 0;
  if (!ReadHeaderText(stream, native_name) || !ReadHeaderInt(stream, class_id_)) return false;
  if (!native_name.IsEmpty()) native_base_ = script_->FindNativeClass(native_name);
  serial_ = script_->NextClassSerial();
  if (!ReadHeaderText(stream, class_name) || !ReadHeaderInt(stream, source_start) || !ReadHeaderInt(stream, source_end) ||
      !ReadHeaderInt(stream, first_line) || !ReadHeaderText(stream, source_file_) ||
      !ReadHeaderText(stream, resource_name) || !ReadHeaderInt(stream, reserved) ||
      !ReadHeaderText(stream, package_) || !ReadHeaderInt(stream, max_locals) ||
      !ReadHeaderInt(stream, next_index) || !ReadHeaderInt(stream, next_constant_value))
    return false;
  name_ = class_name;
  // Slot numbers are 16-bit: a count past them would wrap.
  if (next_index < 0 || next_index > 0xFFFF - script_->GetPropertyIndexBase()) {
    ScriptLogBadRecord("class");
    return false;
  }
  if (!resource_name.IsEmpty()) SetResourceName(resource_name);
  next_property_index = static_cast<uint16_t>(script_->GetPropertyIndexBase() + next_index);

  bool ok;
  {
    ClassNesting nesting(depth);
    ok = LoadMembers(stream);
    loading_body_ = nullptr;
  }
  if (!ok) return false;
  ResolveScriptAccessors();
  if (depth == 0) ResolveLoadedCallTargets();
  return true;
}

bool QEN_ScriptObject::LoadMembers(File& stream) {
  return LoadPropertyTable(stream, properties_) && LoadPropertyTable(stream, constants_) &&
         LoadPropertyTable(stream, globals_) && LoadExternals(stream) && LoadClassList(stream, false) &&
         LoadClassList(stream, true) && LoadFunctions(stream) && LoadStates(stream);
}

bool QEN_ScriptObject::LoadPropertyTable(File& stream, QEN_HashTable& table) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinPropertyRecordSize)) {
    ScriptLogBadRecord("property list");
    return false;
  }
  uint16_t base = script_->GetPropertyIndexBase();
  for (uint32_t i = 0; i < count; ++i) {
    auto* property = new (std::nothrow) QEN_ScriptObjectProperty();
    if (!property) return false;
    if (!property->LoadProperty(stream, this) || !table.Add(property->GetName(), property)) {
      delete property;
      return false;
    }
    property->SetPropertyIndex(static_cast<uint16_t>(property->GetPropertyIndex() + base));
  }
  return true;
}

bool QEN_ScriptObject::LoadExternals(File& stream) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinPropertyRecordSize)) {
    ScriptLogBadRecord("property list");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* property = new (std::nothrow) QEN_ScriptObjectProperty();
    if (!property) return false;
    if (!property->LoadProperty(stream, this)) {
      delete property;
      return false;
    }
    if (!BindExternal(property)) return false;
  }
  return true;
}

bool QEN_ScriptObject::LoadClassList(File& stream, bool inner) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinClassRecord)) {
    ScriptLogBadRecord("class list");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* loaded = new (std::nothrow) QEN_ScriptObject(script_);
    if (!loaded) return false;
    // Lookups made while it loads already see its outer class.
    if (inner) loaded->outer_ = this;
    if (!loaded->Load(stream)) {
      delete loaded;
      return false;
    }
    loaded->class_id_ = script_->NextClassSerial();
    FileResource(loaded);
    bool added = inner ? AddInnerClass(loaded) : AddBaseClass(loaded);
    if (!added) {
      ReleaseResource(loaded);
      return false;
    }
  }
  return true;
}

bool QEN_ScriptObject::LoadFunctions(File& stream) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinFunctionRecord)) {
    ScriptLogBadRecord("function list");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* function = new (std::nothrow) QEN_ScriptObjectFunction(script_);
    if (!function) return false;
    if (!function->Load(stream, *this) || !AddFunctionBody(function)) {
      delete function;
      return false;
    }
    if (!AddFunction(function->GetName(), function, static_cast<int32_t>(function->GetArgumentCount()), false)) {
      Log("Compiled class -> function <%s> cannot be registered!", function->GetName().CStr());
      return false;
    }
  }
  return true;
}

bool QEN_ScriptObject::LoadStates(File& stream) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinStateRecord)) {
    ScriptLogBadRecord("state list");
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto* state = new (std::nothrow) QEN_ScriptObjectState(script_);
    if (!state) return false;
    if (!AddState(state)) {
      delete state;
      return false;
    }
    if (!state->Load(stream, *this)) return false;
  }
  return true;
}

// Accessors that name a function of the class can only be found once the
// class's functions are loaded.
void QEN_ScriptObject::ResolveScriptAccessors() {
  auto resolve = [this](QEN_ScriptObjectProperty* property) {
    ScriptPropertyAccessors* accessors = property->GetAccessors();
    if (!accessors) return;
    for (ScriptPropertyAccessor* accessor : {&accessors->getter, &accessors->setter})
      if (accessor->script_function && !accessor->target && !accessor->name.IsEmpty())
        accessor->target = FindFunction(accessor->name);
  };
  for (const QEN_HashTable* table : {&properties_, &constants_, &globals_})
    for (uint32_t i = 0; i < table->GetCount(); ++i)
      resolve(static_cast<QEN_ScriptObjectProperty*>(table->GetValueAt(i)));
  for (uint32_t i = 0; i < locals_.GetCount(); ++i)
    resolve(static_cast<QEN_ScriptObjectProperty*>(locals_.Get(static_cast<int32_t>(i))));
}
