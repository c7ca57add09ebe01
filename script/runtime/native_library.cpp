#include "script/runtime/native_library.h"

#include <new>

#include "foundation/core/handle_table.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

constexpr uint32_t AsCount(int32_t n) { return static_cast<uint32_t>(n); }

// Records per block: a library holds thousands of natives, so its blocks are
// large; most classes have a handful of methods (a few hundred with their
// bases'), so theirs start small and double.
constexpr uint32_t kFunctionBlock = 256;
constexpr uint32_t kFirstMethodBlock = 8;
constexpr uint32_t kMethodBlock = 64;

// The size of the block after `made` blocks: `first` doubling up to `most`.
constexpr uint32_t BlockSize(size_t made, uint32_t first, uint32_t most) {
  return made >= 8 || (first << made) >= most ? most : first << made;
}

// The next record of a set of blocks, or null when memory runs out.
template <typename Record>
Record* NextInBlocks(std::vector<Record*>& blocks, uint32_t& last_used, uint32_t first, uint32_t most) {
  if (blocks.empty() || last_used == BlockSize(blocks.size() - 1, first, most)) {
    auto* block = new (std::nothrow) Record[BlockSize(blocks.size(), first, most)];
    if (!block) return nullptr;
    blocks.push_back(block);
    last_used = 0;
  }
  return &blocks.back()[last_used++];
}

// "<class>_<member>", made in one allocation.
QEN_String MemberGlobalName(const QEN_String& class_name, const QEN_String& member) {
  QEN_String name;
  name.Reserve(static_cast<int>(class_name.GetLength() + 1 + member.GetLength()));
  name += class_name;
  name += '_';
  name += member;
  return name;
}

QEN_HashEntry* EntryAt(const QEN_Array& bucket, uint32_t i) {
  return static_cast<QEN_HashEntry*>(bucket.Get(static_cast<int32_t>(i)));
}

}  // namespace

void FreeNativeFunctionCallback(QEN_HashEntry*, void* value, void*) {
  auto* function = static_cast<NativeFunction*>(value);
  if (!function->in_block) delete function;
}

void FreeNativeClassCallback(QEN_HashEntry*, void* value, void*) {
  delete static_cast<NativeClass*>(value);
}

void DeleteConstantCallback(QEN_HashEntry*, void* value, void*) {
  delete static_cast<QEN_ScriptObjectProperty*>(value);
}

// ---- NativeClass ----

NativeClass::NativeClass(NativeLibrary* library, const QEN_String& name, int32_t class_id,
                         const QEN_String& description)
    : name_(name), library_(library), class_id_(class_id), description_(description) {}

uint32_t NativeClassHandle(NativeClass* native_class) {
  if (!native_class) return 0;
  if (EngineHandle handle = HandleOf(native_class)) return handle;
  return HandleRegister(native_class, NativeClass::kTypeMask);
}

NativeClass::~NativeClass() {
  if (EngineHandle handle = HandleOf(this)) HandleUnregister(handle);
  for (uint32_t i = 0; i < properties_.GetCount(); ++i) delete GetProperty(i);
  for (NativeMethod* block : method_blocks_) delete[] block;
}

NativeProperty* NativeClass::GetProperty(uint32_t i) const {
  return i < properties_.GetCount() ? static_cast<NativeProperty*>(properties_.Get(static_cast<int32_t>(i)))
                                    : nullptr;
}

NativeMethod* NativeClass::GetMethod(uint32_t i) const {
  return i < methods_.GetCount() ? static_cast<NativeMethod*>(methods_.Get(static_cast<int32_t>(i))) : nullptr;
}

NativeClass* NativeClass::GetBase(uint32_t i) const {
  return i < bases_.GetCount() ? static_cast<NativeClass*>(bases_.Get(static_cast<int32_t>(i))) : nullptr;
}

bool NativeClass::AddMethod(const QEN_String& name, NativeCallback callback, int32_t min_args,
                            int32_t max_args, const QEN_ScriptType& return_type, uint32_t flags) {
  library_->RegisterFunction(MemberGlobalName(name_, name), callback, min_args, max_args,
                             return_type, flags);
  NativeMethod* method = NextInBlocks(method_blocks_, last_method_block_used_, kFirstMethodBlock, kMethodBlock);
  if (!method) return true;
  method->name = name;
  method->min_args = AsCount(min_args);
  method->max_args = AsCount(max_args);
  method->return_type = return_type;
  method->callback = callback;
  method->flag = flags != 0 ? 1 : 0;
  methods_.Push(method);  // a record it cannot take stays unused in its block
  return true;
}

bool NativeClass::AddProperty(const QEN_String& name, const QEN_String& setter,
                              const QEN_String& getter) {
  for (uint32_t i = 0; i < properties_.GetCount(); ++i)
    if (GetProperty(i)->name == name) return false;
  auto* property = new (std::nothrow) NativeProperty{name, setter, getter};
  if (!property) return false;
  if (properties_.Push(property) < 0) {
    delete property;
    return false;
  }
  return true;
}

bool NativeClass::SetBase(NativeClass* base) {
  if (!base) return true;
  bases_.Push(base);
  // The base's methods become methods of this class under this class's name.
  uint32_t count = base->GetMethodCount();
  for (uint32_t i = 0; i < count; ++i) {
    const NativeMethod* source = base->GetMethod(i);
    library_->RegisterFunction(MemberGlobalName(name_, source->name), source->callback,
                               static_cast<int32_t>(source->min_args),
                               static_cast<int32_t>(source->max_args), source->return_type, 0);
    NativeMethod* copy = NextInBlocks(method_blocks_, last_method_block_used_, kFirstMethodBlock, kMethodBlock);
    if (!copy) continue;
    copy->name = source->name;
    copy->min_args = source->min_args;
    copy->max_args = source->max_args;
    copy->return_type = source->return_type;
    copy->callback = source->callback;
    copy->flag = 0;
    methods_.Push(copy);
  }
  return true;
}

// ---- NativeLibrary ----

NativeLibrary::NativeLibrary(QEN_Script* script) : script_(script) {
  classes_.SetCaseSensitive(false);
  functions_.SetCaseSensitive(false);
  constants_.SetCaseSensitive(false);
}

NativeLibrary::~NativeLibrary() {
  functions_.Free(FreeNativeFunctionCallback);
  classes_.Free(FreeNativeClassCallback);
  constants_.Free(DeleteConstantCallback);
  for (NativeFunction* block : function_blocks_) delete[] block;
}

NativeFunction* NativeLibrary::NewNativeRecord() {
  NativeFunction* function = NextInBlocks(function_blocks_, last_block_used_, kFunctionBlock, kFunctionBlock);
  if (function) function->in_block = 1;
  return function;
}

int NativeLibrary::RegisterFunction(const QEN_String& name, void* callback, int32_t min_args,
                                    int32_t max_args, const QEN_ScriptType& return_type,
                                    uint32_t flags, QEN_ScriptContext* owner_context) {
  NativeFunction* function = owner_context ? new (std::nothrow) NativeFunction() : NewNativeRecord();
  if (!function) return 0;
  function->min_args = AsCount(min_args);
  function->max_args = AsCount(max_args);
  function->return_type = return_type;
  function->plugin = (flags & NATIVE_FLAG_PLUGIN) ? 1 : 0;
  function->debug = (flags & NATIVE_FLAG_DEBUG) ? 1 : 0;
  if (owner_context) {
    function->kind = NATIVE_KIND_SCRIPT_FUNCTION;
    function->function = static_cast<QEN_ScriptObjectFunction*>(callback);
    function->owner_context = owner_context;
    function->target = function;
    has_script_functions_ = true;
  } else {
    function->kind = (flags & NATIVE_FLAG_PURE) ? NATIVE_KIND_PURE : NATIVE_KIND_NATIVE;
    function->target = callback;
  }
  if (!functions_.Add(name, function)) {
    FreeNativeFunctionCallback(nullptr, function, nullptr);  // a block record stays unused
    return 0;
  }
  return 1;
}

NativeClass* NativeLibrary::RegisterClass(const QEN_String& name, int32_t class_id,
                                          const QEN_String& description) {
  NativeClass* existing = FindClass(name);
  if (existing) {
    existing->SetClassId(class_id);
    existing->SetDescription(description);
    return existing;
  }
  auto* native_class = new (std::nothrow) NativeClass(this, name, class_id, description);
  if (!native_class) return nullptr;
  if (!classes_.Add(name, native_class)) {
    delete native_class;
    return nullptr;
  }
  return native_class;
}

void NativeLibrary::RemoveClass(NativeClass* native_class) {
  QEN_HashEntry* entry = native_class ? classes_.FindEntryByValue(native_class) : nullptr;
  if (entry) classes_.RemoveEntry(entry, FreeNativeClassCallback);
}

NativeClass* NativeLibrary::FindClass(const QEN_String& name) const {
  return static_cast<NativeClass*>(classes_.Find(name));
}

QEN_ScriptObjectProperty* NativeLibrary::FindConstant(const QEN_String& name) const {
  return static_cast<QEN_ScriptObjectProperty*>(constants_.Find(name));
}

QEN_ScriptObjectProperty* NativeLibrary::DefineConstant(const QEN_String& name, bool* existed) {
  QEN_ScriptObjectProperty* constant = FindConstant(name);
  *existed = constant != nullptr;
  if (constant) return constant;
  constant = new (std::nothrow) QEN_ScriptObjectProperty(name);
  if (!constant) return nullptr;
  constant->SetFlags2(constant->GetFlags2() | SCRIPT_FLAG2_CONSTANT);
  constant->SetFlags(constant->GetFlags() | SCRIPT_FLAG_GLOBAL);
  if (!constants_.Add(name, constant)) {
    delete constant;
    return nullptr;
  }
  return constant;
}

int NativeLibrary::RegisterIntConstant(const QEN_String& name, int32_t value) {
  bool existed;
  QEN_ScriptObjectProperty* constant = DefineConstant(name, &existed);
  if (!constant) return -1;
  int result = existed && constant->GetInt() != value ? -2 : -1;
  constant->SetInt(value);
  return result;
}

int NativeLibrary::RegisterFloatConstant(const QEN_String& name, float value) {
  bool existed;
  QEN_ScriptObjectProperty* constant = DefineConstant(name, &existed);
  if (!constant) return -1;
  int result = existed && constant->GetFloat() != value ? -2 : -1;
  constant->SetFloat(value);
  return result;
}

int NativeLibrary::RegisterDoubleConstant(const QEN_String& name, double value) {
  bool existed;
  QEN_ScriptObjectProperty* constant = DefineConstant(name, &existed);
  if (!constant) return -1;
  int result = existed && constant->GetDouble() != value ? -2 : -1;
  constant->SetDouble(value);
  return result;
}

int NativeLibrary::RegisterStringConstant(const QEN_String& name, const QEN_String& text) {
  bool existed;
  QEN_ScriptObjectProperty* constant = DefineConstant(name, &existed);
  if (!constant) return -1;
  int result = -1;
  if (existed) {
    QEN_String current;
    constant->GetString(current);
    // The engine string's comparison ignores ASCII case, as constants do.
    if (current != text) result = -2;
  }
  constant->SetString(text);
  return result;
}

bool NativeLibrary::RemoveConstant(const QEN_String& name) {
  QEN_HashEntry* entry = constants_.FindEntry(name);
  return entry && constants_.RemoveEntry(entry, DeleteConstantCallback);
}

NativeFunction* NativeLibrary::FindFunction(const QEN_String& name, int32_t count) const {
  if (count < 0) return static_cast<NativeFunction*>(functions_.Find(name));
  auto& table = const_cast<QEN_HashTable&>(functions_);
  const QEN_Array& bucket = *table.GetBucket(name);
  for (uint32_t i = 0; i < bucket.GetCount(); ++i) {
    QEN_HashEntry* entry = EntryAt(bucket, i);
    auto* function = static_cast<NativeFunction*>(entry->value);
    if (table.KeyEquals(name, entry) && function->Admits(AsCount(count))) return function;
  }
  return nullptr;
}

bool NativeLibrary::RemoveFunction(NativeFunction* function) {
  QEN_HashEntry* entry = function ? functions_.FindEntryByValue(function) : nullptr;
  return entry && functions_.RemoveEntry(entry, FreeNativeFunctionCallback);
}

void NativeLibrary::Assign(const NativeLibrary& other) {
  if (&other == this) return;
  name_ = other.name_;
  for (uint32_t i = 0; i < other.functions_.GetCount(); ++i) {
    QEN_HashEntry* entry = other.functions_.GetEntryAt(i);
    auto* function = static_cast<NativeFunction*>(entry->value);
    // Kind 4 records point at themselves: the copy gets no callback. A plug-in
    // function keeps its calling form; called as a native it would crash.
    void* target = function->kind == NATIVE_KIND_SCRIPT_FUNCTION ? nullptr : function->target;
    uint32_t flags = function->plugin ? NATIVE_FLAG_PLUGIN : 0;
    RegisterFunction(entry->key, target, static_cast<int32_t>(function->min_args),
                     static_cast<int32_t>(function->max_args), function->return_type, flags, nullptr);
  }
  for (uint32_t i = 0; i < other.classes_.GetCount(); ++i) {
    auto* native_class = static_cast<NativeClass*>(other.classes_.GetValueAt(i));
    RegisterClass(native_class->GetName(), native_class->GetClassId(), QEN_String());
  }
  for (uint32_t i = 0; i < other.constants_.GetCount(); ++i) {
    QEN_HashEntry* entry = other.constants_.GetEntryAt(i);
    auto* constant = static_cast<QEN_ScriptObjectProperty*>(entry->value);
    switch (constant->GetType()) {
      case TYPE_INT:
        RegisterIntConstant(entry->key, constant->GetInt());
        break;
      case TYPE_FLOAT:
        RegisterFloatConstant(entry->key, constant->GetFloat());
        break;
      case TYPE_DOUBLE:
        RegisterDoubleConstant(entry->key, constant->GetDouble());
        break;
      case TYPE_STRING: {
        QEN_String text;
        RegisterStringConstant(entry->key, constant->GetString(text));
        break;
      }
      default:
        break;
    }
  }
}
