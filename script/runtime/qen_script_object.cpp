#include "script/runtime/qen_script_object.h"

#include <new>
#include <string>

#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_host.h"

namespace {

const ScriptClassCompilerHooks* g_hooks = nullptr;

constexpr int kErrorVirtualMismatch = 57;
constexpr int kErrorTwoTimesDeclared = 61;

void DeletePropertyEntry(QEN_HashEntry*, void* value, void*) {
  delete static_cast<QEN_ScriptObjectProperty*>(value);
}

void DeleteUnlessShared(QEN_HashEntry*, void* value, void* shared) {
  if (static_cast<QEN_Array*>(shared)->IndexOf(value) < 0) delete static_cast<QEN_ScriptObjectProperty*>(value);
}

int DeletePropertyItem(void* value, void*) {
  delete static_cast<QEN_ScriptObjectProperty*>(value);
  return 0;
}

int DeleteBodyItem(void* value, void*) {
  delete static_cast<QEN_ScriptObjectBody*>(value);
  return 0;
}

int ReleaseClassItem(void* value, void*) {
  QEN_ScriptObject::ReleaseResource(static_cast<QEN_ScriptObject*>(value));
  return 0;
}

bool SameName(const QEN_String& a, const QEN_String& b) { return a.CompareNoCase(b) == 0; }

QEN_String AtName(const QEN_String& name) {
  QEN_String at("@");
  at += name;
  return at;
}

// Sets or adds the entry of a name (the first one) to a value.
void PutFirst(QEN_HashTable& table, const QEN_String& name, void* value) {
  QEN_HashEntry* entry = table.FindEntry(name);
  if (entry)
    entry->value = value;
  else
    table.Add(name, value);
}

// The global of an external loses the reference a class held on it.
void DropGlobalReference(const QEN_String& key) {
  QEN_HashTable* table = GetScriptGlobalTable();
  QEN_HashEntry* entry = table ? table->FindEntry(key) : nullptr;
  if (!entry) return;
  auto* global = static_cast<QEN_ScriptObjectProperty*>(entry->value);
  global->SetReferenceCount(global->GetReferenceCount() - 1);
  if (global->GetReferenceCount() > 0) return;
  RetireScriptGlobal(entry);
}

// Removes the entries of a name that hold the value (or nothing).
void RemoveNameEntries(QEN_HashTable& table, const QEN_String& name, void* value) {
  QEN_Array* bucket = table.GetBucket(name);
  for (int32_t i = static_cast<int32_t>(bucket->GetCount()) - 1; i >= 0; --i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(i));
    if (table.KeyEquals(name, entry) && (entry->value == value || !entry->value)) table.RemoveEntry(entry);
  }
}

}  // namespace

void SetScriptClassCompilerHooks(const ScriptClassCompilerHooks* hooks) { g_hooks = hooks; }

// ---- Construction and release ----

uint32_t ScriptClassHandle(QEN_ScriptObject* script_class) {
  if (!script_class) return 0;
  if (EngineHandle handle = HandleOf(script_class)) return handle;
  return HandleRegister(script_class, kScriptClassTypeMask);
}

QEN_ScriptObject::QEN_ScriptObject(QEN_Script* script) : QEN_ResourceObject(kScriptClassTypeMask), script_(script) {
  properties_.SetCaseSensitive(false);
  constants_.SetCaseSensitive(false);
  globals_.SetCaseSensitive(false);
  functions_.SetCaseSensitive(false);
  virtual_functions_.SetCaseSensitive(false);
  if (script_) serial_ = script_->NextClassSerial();
}

QEN_ScriptObject::~QEN_ScriptObject() {
  // A script may have been handed this class by handle.
  if (EngineHandle handle = HandleOf(this)) HandleUnregister(handle);
  // Base classes may outlive this class: their entries must not keep reaching
  // overrides that die with it.
  RestoreOverriddenEntries();
  properties_.Free(DeletePropertyEntry);
  constants_.Free(DeletePropertyEntry);
  globals_.Free(DeleteUnlessShared, &shared_globals_);
  locals_.Free(DeletePropertyItem);
  states_.Free(DeleteBodyItem);
  functions_by_id_.Free(DeleteBodyItem);
  retired_functions_.Free(DeleteBodyItem);
  functions_.Free();
  virtual_functions_.Free();
  bases_.Free(ReleaseClassItem);
  inners_.Free(ReleaseClassItem);
  if (!package_.IsEmpty()) UnbindExternals();
  externals_.Free();
}

void QEN_ScriptObject::FileResource(QEN_ScriptObject* script_class) {
  ResourceSystem::Add(script_class, kScriptClassResourceCategory);
}

void QEN_ScriptObject::ReleaseResource(QEN_ScriptObject* script_class) {
  if (!script_class) return;
  // A class that was never filed belongs to its one holder.
  if (!ResourceSystem::IsResource(script_class)) {
    delete script_class;
    return;
  }
  ResourceSystem::Delete(script_class);
}

void QEN_ScriptObject::RestoreOverriddenEntries() {
  for (uint32_t i = 0; i < functions_.GetCount(); ++i) {
    QEN_HashEntry* entry = functions_.GetEntryAt(i);
    if (entry->key.GetLength() < 1 || entry->key.GetText()[0] != '@') continue;
    auto* inherited = static_cast<QEN_ScriptObjectFunction*>(entry->value);
    if (!inherited || !inherited->table_entry) continue;
    auto* current = static_cast<QEN_ScriptObjectFunction*>(inherited->table_entry->value);
    if (current && current->owner_class == this) {
      inherited->table_entry->value = inherited;
      NoteScriptFunctionChange();
      NoteScriptFunctionSetChange();
    }
  }
}

void QEN_ScriptObject::UnbindExternals() {
  for (uint32_t i = 0; i < externals_.GetCount(); ++i) {
    QEN_String key(package_);
    key += externals_.GetEntryAt(i)->key;
    DropGlobalReference(key);
  }
}

int32_t QEN_ScriptObject::GetClassId() const { return native_base_ ? native_base_->GetClassId() : class_id_; }

// ---- Members ----

bool QEN_ScriptObject::AddProperty(QEN_ScriptObjectProperty* property) {
  return property && properties_.Add(property->GetName(), property);
}

bool QEN_ScriptObject::AddConstant(QEN_ScriptObjectProperty* property) {
  return property && constants_.Add(property->GetName(), property);
}

bool QEN_ScriptObject::AddGlobal(QEN_ScriptObjectProperty* property) {
  return property && globals_.Add(property->GetName(), property);
}

bool QEN_ScriptObject::AddSharedGlobal(QEN_ScriptObjectProperty* property) {
  if (!property || shared_globals_.Push(property) < 0) return false;
  if (globals_.Add(property->GetName(), property)) return true;
  shared_globals_.Pop();
  return false;
}

void QEN_ScriptObject::WithdrawSharedGlobals() {
  QEN_HashTable* table = GetScriptGlobalTable();
  for (uint32_t i = shared_globals_.GetCount(); i-- > 0;) {
    // Only a global the table still holds is taken back; one it dropped is
    // no longer there to own.
    void* global = shared_globals_.Get(static_cast<int32_t>(i));
    QEN_HashEntry* entry = table ? table->FindEntryByValue(global) : nullptr;
    if (!entry) continue;
    table->RemoveEntry(entry);
    shared_globals_.RemoveAt(static_cast<int32_t>(i));
  }
}

bool QEN_ScriptObject::BindExternal(QEN_ScriptObjectProperty* property) {
  if (!property) return false;
  QEN_HashTable* table = GetScriptGlobalTable();
  if (!table) {
    Log("Compiled class -> no script-global table for external <%s>!", property->GetName().CStr());
    delete property;
    return false;
  }
  QEN_String key(package_);
  key += property->GetName();
  auto* global = static_cast<QEN_ScriptObjectProperty*>(table->Find(key));
  if (!global) {
    global = new (std::nothrow) QEN_ScriptObjectProperty(key);
    if (!global || !table->Add(key, global)) {
      delete global;
      delete property;
      return false;
    }
    global->SetFlags(global->GetFlags() | SCRIPT_FLAG_GLOBAL);
  }
  global->SetReferenceCount(global->GetReferenceCount() + 1);
  global->Assign(*property);
  bool added = externals_.Add(property->GetName(), global) != nullptr;
  if (!added) DropGlobalReference(key);
  delete property;
  return added;
}

bool QEN_ScriptObject::AddLocal(QEN_ScriptObjectProperty* local) { return local && locals_.Push(local) >= 0; }

bool QEN_ScriptObject::AddState(QEN_ScriptObjectState* state) { return state && states_.Push(state) >= 0; }

bool QEN_ScriptObject::AddBaseClass(QEN_ScriptObject* base) {
  const ScriptFunctionSetChange noted;
  return base && bases_.Push(base) >= 0;
}

bool QEN_ScriptObject::AddInnerClass(QEN_ScriptObject* inner) {
  if (!inner || inners_.Push(inner) < 0) return false;
  inner->outer_ = this;
  return true;
}

bool QEN_ScriptObject::AddFunctionBody(QEN_ScriptObjectFunction* function) {
  return function && functions_by_id_.Add(static_cast<uint64_t>(function->function_id), function);
}

QEN_ScriptObject* QEN_ScriptObject::GetBase(uint32_t i) const {
  return i < bases_.GetCount() ? static_cast<QEN_ScriptObject*>(bases_.Get(static_cast<int32_t>(i))) : nullptr;
}

QEN_ScriptObject* QEN_ScriptObject::GetInner(uint32_t i) const {
  return i < inners_.GetCount() ? static_cast<QEN_ScriptObject*>(inners_.Get(static_cast<int32_t>(i))) : nullptr;
}

QEN_ScriptObjectState* QEN_ScriptObject::GetState(uint32_t i) const {
  return i < states_.GetCount() ? static_cast<QEN_ScriptObjectState*>(states_.Get(static_cast<int32_t>(i)))
                                : nullptr;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::GetLocal(uint32_t i) const {
  return i < locals_.GetCount() ? static_cast<QEN_ScriptObjectProperty*>(locals_.Get(static_cast<int32_t>(i)))
                                : nullptr;
}

QEN_ScriptObjectFunction* QEN_ScriptObject::GetFunctionBody(uint32_t i) const {
  return i < functions_by_id_.GetCount()
             ? static_cast<QEN_ScriptObjectFunction*>(functions_by_id_.GetValueAt(static_cast<int32_t>(i)))
             : nullptr;
}

// ---- Lookups ----

QEN_ScriptObjectProperty* QEN_ScriptObject::FindProperty(const QEN_String& name) const {
  auto* found = static_cast<QEN_ScriptObjectProperty*>(properties_.Find(name));
  for (uint32_t i = 0; !found && i < GetBaseCount(); ++i) found = GetBase(i)->FindProperty(name);
  return found;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::FindLocal(const QEN_String& name) const {
  for (uint32_t i = 0; i < locals_.GetCount(); ++i) {
    auto* local = static_cast<QEN_ScriptObjectProperty*>(locals_.Get(static_cast<int32_t>(i)));
    if (SameName(local->GetName(), name)) return local;
  }
  QEN_ScriptObjectProperty* found = nullptr;
  for (uint32_t i = 0; !found && i < GetBaseCount(); ++i) found = GetBase(i)->FindLocal(name);
  return found;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::FindConstant(const QEN_String& name) const {
  auto* found = static_cast<QEN_ScriptObjectProperty*>(constants_.Find(name));
  for (uint32_t i = 0; !found && i < GetBaseCount(); ++i) found = GetBase(i)->FindConstant(name);
  return found;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::FindGlobal(const QEN_String& name) const {
  auto* found = static_cast<QEN_ScriptObjectProperty*>(globals_.Find(name));
  for (uint32_t i = 0; !found && i < GetBaseCount(); ++i) found = GetBase(i)->FindGlobal(name);
  if (!found && outer_) found = outer_->FindGlobal(name);
  return found;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::FindExternal(const QEN_String& name) const {
  return static_cast<QEN_ScriptObjectProperty*>(externals_.Find(name));
}

QEN_ScriptObjectState* QEN_ScriptObject::GetStateByName(const QEN_String& name) const {
  for (uint32_t i = 0; i < GetStateCount(); ++i)
    if (SameName(GetState(i)->GetName(), name)) return GetState(i);
  return nullptr;
}

QEN_ScriptObjectState* QEN_ScriptObject::FindState(const QEN_String& name, QEN_ScriptObject** declaring) const {
  QEN_ScriptObjectState* state = GetStateByName(name);
  if (state) {
    if (declaring) *declaring = const_cast<QEN_ScriptObject*>(this);
    return state;
  }
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    state = GetBase(i)->FindState(name, declaring);
    if (state) return state;
  }
  return nullptr;
}

QEN_ScriptObjectFunction* QEN_ScriptObject::FindFunctionById(int64_t id) const {
  auto* found = static_cast<QEN_ScriptObjectFunction*>(functions_by_id_.Find(static_cast<uint64_t>(id)));
  for (uint32_t i = 0; !found && i < GetBaseCount(); ++i) found = GetBase(i)->FindFunctionById(id);
  return found;
}

QEN_ScriptObject* QEN_ScriptObject::FindInnerClass(const QEN_String& name) const {
  const QEN_ScriptObject* outermost = this;
  for (const QEN_ScriptObject* c = this; c; c = c->outer_) {
    outermost = c;
    for (uint32_t i = 0; i < c->GetInnerCount(); ++i)
      if (SameName(c->GetInner(i)->GetName(), name)) return c->GetInner(i);
  }
  for (uint32_t i = 0; i < outermost->GetBaseCount(); ++i) {
    QEN_ScriptObject* found = outermost->GetBase(i)->FindInnerClass(name);
    if (found) return found;
  }
  return nullptr;
}

QEN_ScriptObject* QEN_ScriptObject::FindClassInHierarchy(const QEN_String& name) const {
  if (SameName(name_, name) || (native_base_ && SameName(native_base_->GetName(), name)))
    return const_cast<QEN_ScriptObject*>(this);
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    QEN_ScriptObject* found = GetBase(i)->FindClassInHierarchy(name);
    if (found) return found;
  }
  return nullptr;
}

QEN_ScriptObject* QEN_ScriptObject::FindClassByPath(const QEN_String& path) const {
  char drive[kFilePathFieldSize], name[kFilePathFieldSize];
  SplitPath(path.CStr(), drive, nullptr, name, nullptr);
  QEN_String package(drive);
  if (!package.IsEmpty()) {
    // The drive part ends with its colon.
    QEN_String wanted = package.Left(package.GetLength() - 1);
    if (!SameName(wanted, package_)) return nullptr;
  }
  const QEN_ScriptObject* reached = this;
  const char* part = name;
  while (*part && reached) {
    const char* dot = part;
    while (*dot && *dot != '.') ++dot;
    QEN_String piece(std::string(part, static_cast<size_t>(dot - part)).c_str());
    reached = reached->FindInnerClass(piece);
    part = *dot ? dot + 1 : dot;
  }
  return const_cast<QEN_ScriptObject*>(reached);
}

// ---- Function lookup and registration ----

QEN_HashEntry* QEN_ScriptObject::LookupOwnFunction(const QEN_String& name, int32_t n, bool no_pending,
                                                   bool exact) {
  if (n == -1) return functions_.FindEntry(name);
  uint32_t hash = functions_.KeyHash(name.GetText());
  QEN_Array* bucket = functions_.GetBucketOfHash(hash);
  QEN_HashEntry* pending = nullptr;
  for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    if (!functions_.KeyMatches(hash, name.GetText(), entry)) continue;
    auto* function = static_cast<QEN_ScriptObjectFunction*>(entry->value);
    if (!function) {
      if (!pending) pending = entry;
      continue;
    }
    if (function->Admits(n) && (!exact || n == function->max_args || function->max_args == SCRIPT_ANY_ARGUMENTS))
      return entry;
  }
  return no_pending ? nullptr : pending;
}

QEN_HashEntry* QEN_ScriptObject::LookupFunction(const QEN_String& name, bool bases_only, const QEN_String& filter,
                                                int32_t n, bool no_pending, bool exact) {
  if (!bases_only) {
    QEN_HashEntry* entry = LookupOwnFunction(name, n, no_pending, exact);
    if (entry) return entry;
  }
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    QEN_ScriptObject* base = GetBase(i);
    if (!filter.IsEmpty() && !SameName(base->GetName(), filter)) continue;
    // The filter picks a direct base; inside it every base is searched.
    QEN_HashEntry* entry = base->LookupFunction(name, false, QEN_String(), n, no_pending, exact);
    if (!entry && bases_only) entry = base->LookupFunction(name, true, QEN_String(), n, no_pending, exact);
    if (entry) return entry;
  }
  return nullptr;
}

QEN_ScriptObjectFunction* QEN_ScriptObject::FindFunction(const QEN_String& name, bool bases_only,
                                                         const QEN_String& filter, int32_t n, bool no_pending,
                                                         bool exact) {
  QEN_HashEntry* entry = LookupFunction(name, bases_only, filter, n, no_pending, exact);
  auto* found = entry ? static_cast<QEN_ScriptObjectFunction*>(entry->value) : nullptr;
  if (!bases_only || !found) return found;
  // The definition the found function overrode, kept under "@name".
  QEN_String at = AtName(name);
  QEN_Array* bucket = functions_.GetBucket(at);
  for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
    auto* at_entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    auto* inherited = static_cast<QEN_ScriptObjectFunction*>(at_entry->value);
    if (!functions_.KeyEquals(at, at_entry) || !inherited) continue;
    if (inherited->min_args <= found->min_args && inherited->max_args >= found->max_args &&
        (!exact || inherited->max_args == n || inherited->max_args == SCRIPT_ANY_ARGUMENTS))
      return inherited;
  }
  return found;
}

void QEN_ScriptObject::FindEqualityOperators(QEN_ScriptObjectFunction** equal,
                                             QEN_ScriptObjectFunction** not_equal) {
  const uint32_t changes = ScriptFunctionSetChanges();
  if (!equality_known_ || equality_changes_ != changes) {
    equal_operator_ = FindFunction(QEN_String("_operator_equal"), 1);
    not_equal_operator_ = FindFunction(QEN_String("_operator_notequal"), 1);
    equality_known_ = true;
    equality_changes_ = changes;
  }
  *equal = equal_operator_;
  *not_equal = not_equal_operator_;
}

void QEN_ScriptObject::ReportError(int code, const QEN_String& text) {
  if (g_hooks && g_hooks->report_error) {
    g_hooks->report_error(script_, code, text);
    return;
  }
  Log("%s", text.CStr());
}

bool QEN_ScriptObject::CheckOverride(QEN_ScriptObject* base, QEN_ScriptObjectFunction* function,
                                     QEN_ScriptObjectFunction* base_function) {
  if (g_hooks && g_hooks->check_override) return g_hooks->check_override(script_, base, function, base_function);
  if (function->GetArgumentCount() == base_function->GetArgumentCount()) return true;
  QEN_String text;
  text.Format("Virtual function type mismatch <%s> in <%s>", function->GetName().CStr(),
              base->GetResourceName().CStr());
  ReportError(kErrorVirtualMismatch, text);
  return false;
}

bool QEN_ScriptObject::AddFunction(const QEN_String& name, QEN_ScriptObjectFunction* function, int32_t n,
                                   bool check_bases) {
  const ScriptFunctionSetChange noted;
  int32_t count = function ? static_cast<int32_t>(function->GetArgumentCount()) : n;
  QEN_HashEntry* entry = LookupFunction(name, false, QEN_String(), count, false, false);
  auto adopt = [&](QEN_HashEntry* under) {
    if (!function) return;
    function->table_entry = under;
    function->owner_class = this;
  };
  if (!entry) {
    virtual_functions_.Add(name, function);
    QEN_HashEntry* added = functions_.Add(name, function);
    if (!added) return false;
    adopt(added);
    return true;
  }
  auto* existing = static_cast<QEN_ScriptObjectFunction*>(entry->value);
  if (!existing) {
    if (function) {
      PutFirst(virtual_functions_, function->GetName(), function);
      adopt(entry);
      NoteScriptFunctionChange();
    }
    entry->value = function;
    return true;
  }
  if (existing->owner_class == this) {
    if (function && function->GetArgumentCount() == existing->GetArgumentCount()) {
      bool replaceable = (existing->flags & SCRIPT_FUNCTION_REPLACEABLE) ||
                         (script_ && script_->GetAllowRedefinition());
      if (!replaceable) {
        QEN_String text;
        text.Format("Function <%s> two times declared with <%u> args", name.CStr(),
                    static_cast<unsigned>(function->GetArgumentCount()));
        ReportError(kErrorTwoTimesDeclared, text);
        return false;
      }
      PutFirst(virtual_functions_, name, function);
      entry->value = function;
      adopt(entry);
      NoteScriptFunctionChange();
      return true;
    }
    QEN_HashEntry* added = functions_.Add(name, function);
    if (!added) return false;
    adopt(added);
    return true;
  }
  // An inherited function: this one overrides it. The base's entry is made to
  // reach the override, so the base's own calls reach it too.
  if (!function) return functions_.Add(name, nullptr) != nullptr;
  adopt(entry);
  virtual_functions_.Add(existing->GetName(), function);
  functions_.Add(AtName(existing->GetName()), existing);
  if (check_bases) {
    for (uint32_t i = 0; i < GetBaseCount(); ++i) {
      QEN_ScriptObject* base = GetBase(i);
      QEN_HashEntry* base_entry = base->LookupFunction(name, false, QEN_String(), function->min_args, false, false);
      auto* base_function = base_entry ? static_cast<QEN_ScriptObjectFunction*>(base_entry->value) : nullptr;
      if (base_function && !CheckOverride(base, function, base_function)) return false;
    }
  }
  entry->value = function;
  NoteScriptFunctionChange();
  return true;
}

bool QEN_ScriptObject::RemoveFunction(const QEN_String& name) {
  const ScriptFunctionSetChange noted;
  QEN_HashEntry* found = nullptr;
  QEN_Array* bucket = functions_.GetBucket(name);
  for (uint32_t i = 0; i < bucket->GetCount() && !found; ++i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    if (functions_.KeyEquals(name, entry)) found = entry;
  }
  auto* function = found ? static_cast<QEN_ScriptObjectFunction*>(found->value) : nullptr;
  // An override gives the base's entry back to the definition it replaced.
  if (function && function->table_entry && function->table_entry->value == function) {
    auto* inherited = static_cast<QEN_ScriptObjectFunction*>(functions_.Find(AtName(name)));
    if (inherited && inherited->table_entry == function->table_entry) function->table_entry->value = inherited;
  }
  // Only the entries of this function (or of the declaration) go: other
  // overloads of the name stay registered.
  RemoveNameEntries(functions_, name, function);
  RemoveNameEntries(virtual_functions_, name, function);
  if (!function) return found != nullptr;
  for (uint32_t i = 0; i < functions_by_id_.GetCount(); ++i) {
    if (functions_by_id_.GetValueAt(static_cast<int32_t>(i)) == function) {
      functions_by_id_.RemoveAt(static_cast<int32_t>(i));
      break;
    }
  }
  // Calls linked to it keep the pointer and one may be running it: it stays
  // until the class goes, marked so that those calls look the name up again.
  function->removed = 1;
  function->table_entry = nullptr;
  NoteScriptFunctionChange();
  ForgetProgramHandle(function);
  if (retired_functions_.Push(function) < 0) delete function;
  return true;
}

// ---- Call targets ----

bool QEN_ScriptObject::AddCompiledCallFixup(QEN_ScriptSentenceCall* call) {
  if (!call || !(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION) || !call->target || (call->flags & SCRIPT_CALL_DIRECT))
    return false;
  return call_fixups_.Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(call)), call) != nullptr;
}

void QEN_ScriptObject::ForgetCompiledCallFixup(const QEN_ScriptSentenceCall* call) {
  call_fixups_.RemoveKey(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(call)));
}

void QEN_ScriptObject::ResolveCallTargets() {
  for (uint32_t i = 0; i < call_fixups_.GetCount(); ++i) {
    auto* call = static_cast<QEN_ScriptSentenceCall*>(call_fixups_.GetValueAt(static_cast<int32_t>(i)));
    auto* function = static_cast<QEN_ScriptObjectFunction*>(call->target);
    if (function && function->table_entry && function->table_entry->value &&
        call->target != function->table_entry->value) {
      call->target = function->table_entry->value;
      NoteScriptFunctionChange();
    }
  }
  call_fixups_.Clear();
  for (uint32_t i = 0; i < GetBaseCount(); ++i) GetBase(i)->ResolveCallTargets();
}

void QEN_ScriptObject::ResolveLoadedCallTargets() {
  for (uint32_t i = 0; i < call_fixups_.GetCount(); ++i) {
    QEN_HashArrayEntry* entry = call_fixups_.GetEntryAt(static_cast<int32_t>(i));
    static_cast<QEN_ScriptSentenceCall*>(entry->value)->target = FindFunctionById(static_cast<int64_t>(entry->key));
    NoteScriptFunctionChange();
  }
  for (uint32_t i = 0; i < GetBaseCount(); ++i) GetBase(i)->ResolveLoadedCallTargets();
  call_fixups_.Clear();
}

// ---- Properties by index, counts, distances ----

QEN_ScriptObjectProperty* QEN_ScriptObject::GetProperty(uint16_t index) const {
  if (index & SCRIPT_LOCAL_INDEX_BIT) {
    uint32_t slot = index & 0x7fff;
    return slot < locals_.GetCount() ? static_cast<QEN_ScriptObjectProperty*>(locals_.Get(static_cast<int32_t>(slot)))
                                     : nullptr;
  }
  return index < properties_.GetCount() ? static_cast<QEN_ScriptObjectProperty*>(properties_.GetValueAt(index))
                                        : nullptr;
}

int32_t QEN_ScriptObject::GetNumProperties(bool with_bases, bool with_locals) const {
  int32_t count = static_cast<int32_t>(properties_.GetCount());
  if (with_locals) count += static_cast<int32_t>(locals_.GetCount());
  for (uint32_t i = 0; with_bases && i < GetBaseCount(); ++i) count += GetBase(i)->GetNumProperties(true, with_locals);
  return count;
}

QEN_ScriptObjectProperty* QEN_ScriptObject::FindPropertyByIndex(uint16_t index, bool with_bases) const {
  if (index & SCRIPT_LOCAL_INDEX_BIT) {
    for (uint32_t i = 0; i < locals_.GetCount(); ++i) {
      auto* local = static_cast<QEN_ScriptObjectProperty*>(locals_.Get(static_cast<int32_t>(i)));
      if (local->GetPropertyIndex() == index) return local;
    }
  } else {
    for (uint32_t i = 0; i < properties_.GetCount(); ++i) {
      auto* property = static_cast<QEN_ScriptObjectProperty*>(properties_.GetValueAt(i));
      if (property->GetPropertyIndex() == index) return property;
    }
  }
  QEN_ScriptObjectProperty* found = nullptr;
  for (uint32_t i = 0; with_bases && !found && i < GetBaseCount(); ++i)
    found = GetBase(i)->FindPropertyByIndex(index, true);
  return found;
}

int32_t QEN_ScriptObject::GetMaxLocals() const {
  int32_t most = max_locals;
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    int32_t base = GetBase(i)->GetMaxLocals();
    if (base > most) most = base;
  }
  return most;
}

int32_t QEN_ScriptObject::GetMemberKinds(const QEN_String& name) {
  int32_t kinds = 0;
  QEN_HashEntry* entry = LookupFunction(name, false, QEN_String(), -1, false, false);
  if (entry && entry->value) kinds |= 1;
  if (FindProperty(name)) kinds |= 2;
  if (FindGlobal(name)) kinds |= 4;
  return kinds;
}

int32_t QEN_ScriptObject::GetDerivationDistance(int32_t class_id) const {
  if (class_id_ == class_id || (native_base_ && native_base_->GetClassId() == class_id)) return 1;
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    int32_t d = GetBase(i)->GetDerivationDistance(class_id);
    if (d) return d + static_cast<int32_t>(i) + 1;
  }
  return 0;
}

int32_t QEN_ScriptObject::GetDerivationDistanceByName(const QEN_String& name) const {
  if (SameName(name_, name) || (native_base_ && SameName(native_base_->GetName(), name))) return 1;
  for (uint32_t i = 0; i < GetBaseCount(); ++i) {
    int32_t d = GetBase(i)->GetDerivationDistanceByName(name);
    if (d) return d + static_cast<int32_t>(i) + 1;
  }
  return 0;
}

int32_t QEN_ScriptObject::SizeOf(const QEN_String& path) const {
  if (path.IsEmpty() || SameName(path, QEN_String("this"))) {
    int32_t size = 0;
    for (uint32_t i = 0; i < properties_.GetCount(); ++i)
      size += static_cast<QEN_ScriptObjectProperty*>(properties_.GetValueAt(i))->GetSize();
    return size;
  }
  QEN_ScriptObject* target = FindClassByPath(path);
  return target ? target->SizeOf(QEN_String()) : 0;
}

// ---- Scope of records being saved or loaded ----

QEN_ScriptObjectProperty* QEN_ScriptObject::FindScopeProperty(Table table, const QEN_String& name) {
  switch (table) {
    case kProperties:
      return static_cast<QEN_ScriptObjectProperty*>(properties_.Find(name));
    case kBodyLocals:
      return loading_body_ ? loading_body_->FindLocal(name) : nullptr;
    case kGlobals:
      return static_cast<QEN_ScriptObjectProperty*>(globals_.Find(name));
    case kConstants:
      return static_cast<QEN_ScriptObjectProperty*>(constants_.Find(name));
  }
  return nullptr;
}

int64_t QEN_ScriptObject::GetFunctionId(const void* function) {
  return function ? static_cast<const QEN_ScriptObjectFunction*>(function)->function_id : 0;
}

void QEN_ScriptObject::AddCallFixup(uint64_t function_id, QEN_ScriptSentenceCall* call) {
  call_fixups_.Add(function_id, call);
}

QEN_ScriptObjectState* QEN_ScriptObject::FindScopeState(const QEN_String& name) {
  QEN_ScriptObjectState* state = GetStateByName(name);
  for (uint32_t i = 0; !state && i < GetBaseCount(); ++i) state = GetBase(i)->FindState(name);
  return state;
}
