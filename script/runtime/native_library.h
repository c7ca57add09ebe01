// The native registry: named tables of native functions, native classes and
// constants through which the engine reaches scripts. The engine fills one
// library named "API"; the compiler object keeps a built-in one first.
// Names ignore ASCII case; duplicate registrations are kept, and a lookup with
// an argument count takes the first entry whose range admits the count, so
// disjoint ranges behave as overloads.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_type.h"

class NativeLibrary;
class QEN_Script;
class QEN_ScriptContext;
class QEN_ScriptObjectFunction;
class QEN_ScriptObjectProperty;
class QEN_ScriptValue;

// A native: the argument values in call order and the calling context; the
// result is a value from that context, or null.
using NativeCallback = QEN_ScriptValue* (*)(QEN_Array* arguments, QEN_ScriptContext* context);

// Registration flag bits.
constexpr uint32_t NATIVE_FLAG_PLUGIN = 0x01;
constexpr uint32_t NATIVE_FLAG_PURE = 0x02;
constexpr uint32_t NATIVE_FLAG_DEBUG = 0x04;

// Entry kinds.
constexpr int32_t NATIVE_KIND_NATIVE = 0;
constexpr int32_t NATIVE_KIND_PURE = 1;
constexpr int32_t NATIVE_KIND_ALIAS = 3;
constexpr int32_t NATIVE_KIND_SCRIPT_FUNCTION = 4;

// Registered "any number of arguments".
constexpr uint32_t NATIVE_ANY_ARGUMENTS = 0xFFFFFFFFu;

struct NativeFunction {
  uint32_t min_args = 0;
  uint32_t max_args = 0;
  QEN_ScriptType return_type;
  // The callback of kinds 0 and 1 (a plug-in function when the plug-in flag is
  // set); the record itself for kind 4.
  void* target = nullptr;
  uint8_t plugin = 0;
  uint8_t debug = 0;
  // Natives live in their library's record blocks, freed with the library;
  // script functions (kind 4) come and go one by one.
  uint8_t in_block = 0;
  int32_t kind = NATIVE_KIND_NATIVE;
  QEN_ScriptObjectProperty* alias_global = nullptr;  // kind 3; not owned
  QEN_ScriptContext* owner_context = nullptr;         // kind 4; not owned
  QEN_ScriptObjectFunction* function = nullptr;       // kind 4; not owned

  bool Admits(uint32_t count) const { return min_args <= count && count <= max_args; }
  NativeCallback GetCallback() const {
    return kind <= NATIVE_KIND_PURE && !plugin ? reinterpret_cast<NativeCallback>(target) : nullptr;
  }
};

struct NativeProperty {
  QEN_String name;
  QEN_String setter;
  QEN_String getter;
};

struct NativeMethod {
  QEN_String name;
  uint32_t min_args = 0;
  uint32_t max_args = 0;
  QEN_ScriptType return_type;
  NativeCallback callback = nullptr;
  uint8_t flag = 0;  // 1 when registered with flags
};

class NativeClass {
 public:
  // Scripts may hold a class record by handle (registered on first use).
  static constexpr uint64_t kTypeMask = (1ull << 31) | (1ull << 28);

  NativeClass(NativeLibrary* library, const QEN_String& name, int32_t class_id,
              const QEN_String& description);
  ~NativeClass();
  NativeClass(const NativeClass&) = delete;
  NativeClass& operator=(const NativeClass&) = delete;

  // Registers the global function "<class>_<method>" and records the method.
  bool AddMethod(const QEN_String& name, NativeCallback callback, int32_t min_args,
                 int32_t max_args, const QEN_ScriptType& return_type, uint32_t flags);
  // False (nothing added) when a property of that name exists.
  bool AddProperty(const QEN_String& name, const QEN_String& setter, const QEN_String& getter);
  // Appends the base and takes a copy of each of its methods under this class's name.
  bool SetBase(NativeClass* base);

  const QEN_String& GetName() const { return name_; }
  NativeLibrary* GetLibrary() const { return library_; }
  int32_t GetClassId() const { return class_id_; }
  void SetClassId(int32_t id) { class_id_ = id; }
  const QEN_String& GetDescription() const { return description_; }
  void SetDescription(const QEN_String& text) { description_ = text; }
  uint32_t GetPropertyCount() const { return properties_.GetCount(); }
  NativeProperty* GetProperty(uint32_t i) const;
  uint32_t GetMethodCount() const { return methods_.GetCount(); }
  NativeMethod* GetMethod(uint32_t i) const;
  uint32_t GetBaseCount() const { return bases_.GetCount(); }
  NativeClass* GetBase(uint32_t i) const;

 private:
  QEN_String name_;
  NativeLibrary* library_;
  int32_t class_id_;
  QEN_Array properties_;  // owned NativeProperty
  QEN_Array methods_;     // NativeMethod, in method_blocks_
  std::vector<NativeMethod*> method_blocks_;  // owned arrays, growing in size
  uint32_t last_method_block_used_ = 0;
  QEN_Array bases_;       // not owned
  QEN_String description_;
};

class NativeLibrary {
 public:
  explicit NativeLibrary(QEN_Script* script);
  ~NativeLibrary();
  NativeLibrary(const NativeLibrary&) = delete;
  NativeLibrary& operator=(const NativeLibrary&) = delete;

  // 1 on success, 0 when the table cannot take the entry. With an owner
  // context the callback argument is a script function body (kind 4).
  int RegisterFunction(const QEN_String& name, void* callback, int32_t min_args, int32_t max_args,
                       const QEN_ScriptType& return_type, uint32_t flags,
                       QEN_ScriptContext* owner_context = nullptr);
  int RegisterFunction(const QEN_String& name, NativeCallback callback, int32_t min_args,
                       int32_t max_args, const QEN_ScriptType& return_type, uint32_t flags) {
    return RegisterFunction(name, reinterpret_cast<void*>(callback), min_args, max_args,
                            return_type, flags, nullptr);
  }
  // Whether a script function was ever registered here (kind 4): an
  // object going away looks for its own only then.
  bool HasScriptFunctions() const { return has_script_functions_; }
  NativeClass* RegisterClass(const QEN_String& name, int32_t class_id, const QEN_String& description);
  void RemoveClass(NativeClass* native_class);
  NativeClass* FindClass(const QEN_String& name) const;

  // -1 for a new constant or an unchanged value, -2 when a different value replaced it.
  int RegisterIntConstant(const QEN_String& name, int32_t value);
  int RegisterFloatConstant(const QEN_String& name, float value);
  int RegisterDoubleConstant(const QEN_String& name, double value);
  int RegisterStringConstant(const QEN_String& name, const QEN_String& text);
  bool RemoveConstant(const QEN_String& name);
  QEN_ScriptObjectProperty* FindConstant(const QEN_String& name) const;

  // Without a count (-1) the first entry of the name; else the first whose
  // range admits the count.
  NativeFunction* FindFunction(const QEN_String& name, int32_t count) const;
  // Removes and frees one entry.
  bool RemoveFunction(NativeFunction* function);

  void Assign(const NativeLibrary& other);

  QEN_Script* GetScript() const { return script_; }
  const QEN_String& GetName() const { return name_; }
  void SetName(const QEN_String& name) { name_ = name; }
  QEN_HashTable& GetClasses() { return classes_; }
  QEN_HashTable& GetFunctions() { return functions_; }
  QEN_HashTable& GetConstants() { return constants_; }
  const QEN_HashTable& GetClasses() const { return classes_; }
  const QEN_HashTable& GetFunctions() const { return functions_; }
  const QEN_HashTable& GetConstants() const { return constants_; }

 private:
  QEN_ScriptObjectProperty* DefineConstant(const QEN_String& name, bool* existed);
  // A cleared record from the blocks; null when memory runs out.
  NativeFunction* NewNativeRecord();

  QEN_Script* script_;
  QEN_String name_;
  QEN_HashTable classes_;
  QEN_HashTable functions_;
  QEN_HashTable constants_;
  bool has_script_functions_ = false;
  // Thousands of natives are registered at start: their records come from
  // arrays of kFunctionBlock, not one heap block each.
  std::vector<NativeFunction*> function_blocks_;
  uint32_t last_block_used_ = 0;
};

// The handle scripts hold a class record by; 0 for null.
uint32_t NativeClassHandle(NativeClass* native_class);

// Element-release callbacks for the library's tables.
void FreeNativeFunctionCallback(QEN_HashEntry* entry, void* value, void* user_data);
void FreeNativeClassCallback(QEN_HashEntry* entry, void* value, void* user_data);
void DeleteConstantCallback(QEN_HashEntry* entry, void* value, void* user_data);
