// QEN_ScriptObject: one compiled script class, as the compiler made it or the
// class loader read it back from a compiled class file. It holds the member
// tables, the bodies (states and functions), the locals of all its bodies, its
// base and inner classes, and answers the lookups running instances make.
// Classes are resources: whoever makes one files it in category 24, and a class
// holds one reference on each of its base and inner classes.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/containers/resource_system.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_name.h"
#include "script/runtime/script_slot_names_ref.h"

class File;
class NativeClass;
class QEN_Script;
class QEN_ScriptList;
class QEN_ScriptObject;
class QEN_ScriptObjectBody;
class QEN_ScriptObjectFunction;
class QEN_ScriptObjectProperty;
class QEN_ScriptObjectState;
class QEN_ScriptSentenceCall;
class QEN_ScriptValue;
struct QEN_HashEntry;
struct ScriptSlotNames;

// Magic word of compiled class files.
constexpr uint32_t kScriptClassFileMagic = 0xbb00bb00u;
// Resource category of compiled classes and the type mask they carry.
constexpr int32_t kScriptClassResourceCategory = RESOURCE_SCRIPT_CLASS;
constexpr uint64_t kScriptClassTypeMask = 1ull << 43;

class QEN_ScriptObject;
// The compiled class's engine handle, registered the first time a script
// asks for it (the class gives it up when destroyed); 0 for null.
uint32_t ScriptClassHandle(QEN_ScriptObject* script_class);

// What registering a function asks of the compiler: its error report and its
// override check (which puts a call of the base version first in the override).
// The compiler installs them; without them errors go to the log and an
// override is accepted when the argument counts agree.
struct ScriptClassCompilerHooks {
  void (*report_error)(QEN_Script* script, int code, const QEN_String& text) = nullptr;
  bool (*check_override)(QEN_Script* script, QEN_ScriptObject* base, QEN_ScriptObjectFunction* function,
                         QEN_ScriptObjectFunction* base_function) = nullptr;
};
void SetScriptClassCompilerHooks(const ScriptClassCompilerHooks* hooks);

// Counts the changes of which function a name finds in any class (a
// function added or removed, a base added, an override's entries given
// back): a table of functions found by name holds until the next one.
inline std::atomic<uint32_t> g_script_function_set_changes{0};
inline uint32_t ScriptFunctionSetChanges() { return g_script_function_set_changes.load(std::memory_order_relaxed); }
inline void NoteScriptFunctionSetChange() { g_script_function_set_changes.fetch_add(1, std::memory_order_relaxed); }
// Notes the change when it leaves scope, after the change is made, at every
// return: a cache rebuilt in between would otherwise keep the old lookup.
struct ScriptFunctionSetChange {
  ScriptFunctionSetChange() = default;
  ScriptFunctionSetChange(const ScriptFunctionSetChange&) = delete;
  ScriptFunctionSetChange& operator=(const ScriptFunctionSetChange&) = delete;
  ~ScriptFunctionSetChange() { NoteScriptFunctionSetChange(); }
};

class QEN_ScriptObject : public QEN_ResourceObject, public ScriptClassScope {
 public:
  explicit QEN_ScriptObject(QEN_Script* script);
  ~QEN_ScriptObject() override;
  QEN_ScriptObject(const QEN_ScriptObject&) = delete;
  QEN_ScriptObject& operator=(const QEN_ScriptObject&) = delete;

  // --- Compiled class file (the magic word is the caller's). Load fills an
  // empty class; false (and a log line) for a damaged file, after which the
  // caller deletes the class: nothing of it has been filed.
  void Save(File& stream) const;
  bool Load(File& stream);

  // --- Names and identity
  const QEN_String& GetName() const { return name_; }
  // The same, shared: pointers to its instances hold it without a copy.
  const ScriptName& GetSharedName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  // The resource name: the source file's name, or the saved one of a loaded class.
  const QEN_String& GetResourceName() const { return name; }
  void SetResourceName(const QEN_String& text) { name = text; }
  const QEN_String& GetPackage() const { return package_; }
  void SetPackage(const QEN_String& package) { package_ = package; }
  const QEN_String& GetSourceFile() const { return source_file_; }
  void SetSourceFile(const QEN_String& file) { source_file_ = file; }
  NativeClass* GetNativeBase() const { return native_base_; }
  void SetNativeBase(NativeClass* base) { native_base_ = base; }
  int32_t GetClassId() const;
  int32_t GetOwnClassId() const { return class_id_; }
  void SetClassId(int32_t id) { class_id_ = id; }
  int32_t GetSerial() const { return serial_; }
  QEN_Script* GetScript() const { return script_; }
  QEN_ScriptObject* GetOuterClass() const { return outer_; }

  // Files a class in the resource registry (category 24), and releases the
  // reference a holder has on one.
  static void FileResource(QEN_ScriptObject* script_class);
  static void ReleaseResource(QEN_ScriptObject* script_class);

  // Source span, reserved word and counters carried by the file.
  int32_t source_start = 0;
  int32_t source_end = 0;
  int32_t first_line = 0;
  int32_t reserved = 0;
  int32_t max_locals = 0;
  uint16_t next_property_index = 0;
  int32_t next_constant_value = 0;

  // --- Members. Each Add adopts the property (classes: takes the reference).
  bool AddProperty(QEN_ScriptObjectProperty* property);
  bool AddConstant(QEN_ScriptObjectProperty* property);
  bool AddGlobal(QEN_ScriptObjectProperty* property);
  // A global the engine's script-global table owns (the class filed it
  // there): found through the class like its own, not deleted with it.
  bool AddSharedGlobal(QEN_ScriptObjectProperty* property);
  // Takes the globals the class filed in the engine's table back out of it
  // (a class that failed to compile leaves nothing there): the class owns
  // them again and deletes them with itself.
  void WithdrawSharedGlobals();
  // Binds an external to the engine's script-global table under the package
  // followed by its name; the given property's value is assigned to the
  // global and the property is deleted.
  bool BindExternal(QEN_ScriptObjectProperty* property);
  // Appends a local of one of the class's bodies; the class owns it.
  bool AddLocal(QEN_ScriptObjectProperty* local);
  bool AddState(QEN_ScriptObjectState* state);
  bool AddBaseClass(QEN_ScriptObject* base);
  bool AddInnerClass(QEN_ScriptObject* inner);
  // Enters a function body in the functions-by-id table (the class owns it).
  bool AddFunctionBody(QEN_ScriptObjectFunction* function);

  uint32_t GetBaseCount() const { return bases_.GetCount(); }
  QEN_ScriptObject* GetBase(uint32_t i) const;
  uint32_t GetInnerCount() const { return inners_.GetCount(); }
  QEN_ScriptObject* GetInner(uint32_t i) const;
  uint32_t GetStateCount() const { return states_.GetCount(); }
  QEN_ScriptObjectState* GetState(uint32_t i) const;
  uint32_t GetLocalCount() const { return locals_.GetCount(); }
  QEN_ScriptObjectProperty* GetLocal(uint32_t i) const;
  uint32_t GetFunctionBodyCount() const { return functions_by_id_.GetCount(); }
  QEN_ScriptObjectFunction* GetFunctionBody(uint32_t i) const;
  const QEN_HashTable& GetPropertyTable() const { return properties_; }
  const QEN_HashTable& GetConstantTable() const { return constants_; }
  const QEN_HashTable& GetGlobalTable() const { return globals_; }
  const QEN_HashTable& GetExternalTable() const { return externals_; }
  const QEN_HashTable& GetFunctionTable() const { return functions_; }
  const QEN_HashTable& GetVirtualFunctionTable() const { return virtual_functions_; }
  uint32_t GetCallFixupCount() const { return call_fixups_.GetCount(); }

  // --- Lookups (null, false or 0 when nothing matches)
  QEN_ScriptObjectProperty* FindProperty(const QEN_String& name) const;
  QEN_ScriptObjectProperty* FindLocal(const QEN_String& name) const;
  QEN_ScriptObjectProperty* FindConstant(const QEN_String& name) const;
  QEN_ScriptObjectProperty* FindGlobal(const QEN_String& name) const;
  QEN_ScriptObjectProperty* FindExternal(const QEN_String& name) const;
  QEN_ScriptObjectState* GetStateByName(const QEN_String& name) const;
  QEN_ScriptObjectState* FindState(const QEN_String& name, QEN_ScriptObject** declaring = nullptr) const;
  QEN_ScriptObjectFunction* FindFunctionById(int64_t id) const;
  QEN_ScriptObject* FindInnerClass(const QEN_String& name) const;
  QEN_ScriptObject* FindClassInHierarchy(const QEN_String& name) const;
  QEN_ScriptObject* FindClassByPath(const QEN_String& path) const;
  QEN_HashEntry* LookupFunction(const QEN_String& name, bool bases_only, const QEN_String& filter, int32_t n,
                                bool no_pending, bool exact);
  QEN_ScriptObjectFunction* FindFunction(const QEN_String& name, bool bases_only, const QEN_String& filter,
                                         int32_t n, bool no_pending, bool exact);
  // The function a call of that name and count reaches (n = -1: any count).
  QEN_ScriptObjectFunction* FindFunction(const QEN_String& name, int32_t n = -1) {
    return FindFunction(name, false, QEN_String(), n, false, false);
  }

  // --- Properties by index and counts
  QEN_ScriptObjectProperty* GetProperty(uint16_t index) const;
  int32_t GetNumProperties(bool with_bases, bool with_locals) const;
  QEN_ScriptObjectProperty* FindPropertyByIndex(uint16_t index, bool with_bases) const;
  int32_t GetMaxLocals() const;
  // Bit 0 a defined function, bit 1 a property, bit 2 a global of that name.
  int32_t GetMemberKinds(const QEN_String& name);
  int32_t GetDerivationDistance(int32_t class_id) const;
  int32_t GetDerivationDistanceByName(const QEN_String& name) const;
  int32_t SizeOf(const QEN_String& path) const;

  // --- Functions
  bool AddFunction(const QEN_String& name, QEN_ScriptObjectFunction* function, int32_t n, bool check_bases);
  bool RemoveFunction(const QEN_String& name);
  // A compiled call whose target must follow later overrides (keyed by the sentence).
  bool AddCompiledCallFixup(QEN_ScriptSentenceCall* call);
  // A call folded away before its target was resolved: the fixup must not outlive it.
  void ForgetCompiledCallFixup(const QEN_ScriptSentenceCall* call);
  void ResolveCallTargets();
  void ResolveLoadedCallTargets();

  // --- Typed property access by name
  int32_t GetPropertyInt(const QEN_String& name, int32_t fallback) const;
  float GetPropertyFloat(const QEN_String& name, float fallback) const;
  double GetPropertyDouble(const QEN_String& name, double fallback) const;
  QEN_String& GetPropertyString(QEN_String& out, const QEN_String& name, const QEN_String& fallback) const;
  uint32_t GetPropertyHandle(const QEN_String& name) const;
  int32_t SetPropertyInt(const QEN_String& name, int32_t value);
  int32_t SetPropertyFloat(const QEN_String& name, float value);
  int32_t SetPropertyDouble(const QEN_String& name, double value);
  int32_t SetPropertyString(const QEN_String& name, const QEN_String& value);
  int32_t SetPropertyHandle(const QEN_String& name, uint32_t handle);
  // Items of list properties: an expression list's items through their value,
  // a value list's items directly. An index past the end, or a property that
  // is not a list, gives the default (getters) or 0 (setters).
  int32_t GetPropertyListCount(const QEN_String& name) const;
  int32_t GetPropertyListInt(const QEN_String& name, uint32_t index, int32_t fallback) const;
  float GetPropertyListFloat(const QEN_String& name, uint32_t index, float fallback) const;
  double GetPropertyListDouble(const QEN_String& name, uint32_t index, double fallback) const;
  QEN_String& GetPropertyListString(QEN_String& out, const QEN_String& name, uint32_t index,
                                    const QEN_String& fallback) const;
  int32_t SetPropertyListInt(const QEN_String& name, uint32_t index, int32_t value);
  int32_t SetPropertyListFloat(const QEN_String& name, uint32_t index, float value);
  int32_t SetPropertyListDouble(const QEN_String& name, uint32_t index, double value);
  int32_t SetPropertyListString(const QEN_String& name, uint32_t index, const QEN_String& value);
  int32_t SetPropertyListHandle(const QEN_String& name, uint32_t index, uint32_t handle);
  // Whole list properties, always copied deep, so the class and the caller never
  // share an item. GetPropertyList makes out a list of the property's type
  // (expression items cloned, value items copied into new values of out's
  // context); a property that is not a list gives an empty value list, a
  // missing one a copy of the fallback (a value list). out owns what it holds.
  QEN_ScriptValue& GetPropertyList(QEN_ScriptValue& out, const QEN_String& name,
                                   const QEN_ScriptList& fallback) const;
  // Replaces the property's value by a copy of a TYPE_LIST or TYPE_LIST_VALUES
  // value (the copy is made before the old value goes, so the source may live
  // inside the property). 0, nothing changed, when there is no such property
  // or the source is not a list.
  int32_t SetPropertyList(const QEN_String& name, const QEN_ScriptValue& list);

  // --- The name index its instances share while their slots are as binding left them.
  const ScriptSlotNamesRef& GetInstanceSlotNames() const { return instance_slot_names_; }
  void SetInstanceSlotNames(ScriptSlotNamesRef names) { instance_slot_names_ = std::move(names); }

  // --- What a host keeps once for all the instances of the class (the
  // functions it calls on each by name), numbered from 0 in the order set.
  // Every table set is kept as long as the class: an instance holds the
  // number of the one it found (the functions it names are the class's
  // anyway). The current one is the newest, until any class's functions
  // change: -1 then, or while there is none.
  int32_t CurrentHostTable() const {
    return !host_tables_.empty() && host_table_changes_ == ScriptFunctionSetChanges()
               ? static_cast<int32_t>(host_tables_.size() - 1)
               : -1;
  }
  const void* HostTable(uint32_t number) const { return host_tables_[number].get(); }
  // The new current table's number. Past the given count the newest is
  // replaced instead, so numbers stay below it.
  uint32_t SetHostTable(std::shared_ptr<const void> table, uint32_t max_count) {
    if (host_tables_.empty() || host_tables_.size() < max_count) host_tables_.push_back(std::move(table));
    else host_tables_.back() = std::move(table);
    host_table_changes_ = ScriptFunctionSetChanges();
    return static_cast<uint32_t>(host_tables_.size() - 1);
  }
  // The "==" and "!=" operator functions of its instances (one argument),
  // looked up again only after a change of any class's functions.
  void FindEqualityOperators(QEN_ScriptObjectFunction** equal, QEN_ScriptObjectFunction** not_equal);

  // --- ScriptClassScope: what records being saved or loaded ask of the class
  QEN_Script* GetScopeScript() override { return script_; }
  QEN_ScriptObjectProperty* FindScopeProperty(Table table, const QEN_String& name) override;
  void* GetScopeClass() override { return this; }
  int64_t GetFunctionId(const void* function) override;
  void AddCallFixup(uint64_t function_id, QEN_ScriptSentenceCall* call) override;
  QEN_ScriptObjectState* FindScopeState(const QEN_String& name) override;
  // The body whose locals loaded references resolve against.
  QEN_ScriptObjectBody* GetLoadingBody() const { return loading_body_; }
  void SetLoadingBody(QEN_ScriptObjectBody* body) { loading_body_ = body; }

 private:
  bool LoadMembers(File& stream);
  bool LoadPropertyTable(File& stream, QEN_HashTable& table);
  bool LoadExternals(File& stream);
  bool LoadClassList(File& stream, bool inner);
  bool LoadFunctions(File& stream);
  bool LoadStates(File& stream);
  void ResolveScriptAccessors();
  void SaveHeader(File& stream) const;
  void ReportError(int code, const QEN_String& text);
  bool CheckOverride(QEN_ScriptObject* base, QEN_ScriptObjectFunction* function,
                     QEN_ScriptObjectFunction* base_function);
  void RestoreOverriddenEntries();
  void UnbindExternals();
  QEN_ScriptValue* FindListItem(const QEN_String& name, uint32_t index) const;
  QEN_HashEntry* LookupOwnFunction(const QEN_String& name, int32_t n, bool no_pending, bool exact);

  NativeClass* native_base_ = nullptr;
  int32_t class_id_ = 0;
  int32_t serial_ = 0;
  ScriptName name_;
  QEN_String source_file_;
  QEN_String package_;
  QEN_HashArray call_fixups_;  // function id (or sentence address) -> call sentence
  QEN_Array inners_{0, 8};
  QEN_Array bases_{0, 8};
  QEN_HashTable properties_;
  QEN_HashTable constants_;
  QEN_HashTable globals_;
  QEN_Array shared_globals_{0, 4};  // values of globals_ the engine's table owns
  QEN_HashTable externals_;  // exact keys; values are shared engine globals
  QEN_HashTable functions_;
  QEN_HashTable virtual_functions_;
  QEN_Array locals_{0, 8};
  QEN_Array states_{0, 8};
  QEN_HashArray functions_by_id_;  // full 64-bit ids
  // Removed functions: calls linked to them may still hold them (or run them).
  QEN_Array retired_functions_{0, 4};
  QEN_ScriptObject* outer_ = nullptr;
  QEN_Script* script_ = nullptr;
  QEN_ScriptObjectBody* loading_body_ = nullptr;
  ScriptSlotNamesRef instance_slot_names_;
  std::vector<std::shared_ptr<const void>> host_tables_;
  uint32_t host_table_changes_ = 0;
  bool equality_known_ = false;
  uint32_t equality_changes_ = 0;
  QEN_ScriptObjectFunction* equal_operator_ = nullptr;
  QEN_ScriptObjectFunction* not_equal_operator_ = nullptr;
};
