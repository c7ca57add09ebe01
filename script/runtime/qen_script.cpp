// QEN_Script: construction, set-up and tear-down of the runtime's part, the
// virtual operations and the native-library lookups.
#include "script/runtime/qen_script.h"

#include <atomic>
#include <new>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/runtime/builtin_library.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_settings.h"

namespace {
std::atomic<QEN_Script*> g_current{nullptr};
// Set by the compiler library when it is linked in.
QEN_Script::CompilerPart g_compiler_init = nullptr;
QEN_Script::CompilerPart g_compiler_release = nullptr;
}  // namespace

void QEN_Script::SetCompilerParts(CompilerPart init, CompilerPart release) {
  g_compiler_init = init;
  g_compiler_release = release;
}

QEN_Script::QEN_Script() { g_current = this; }

QEN_Script::~QEN_Script() {
  Release();
  QEN_Script* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

QEN_Script* QEN_Script::GetCurrent() { return g_current; }

bool QEN_Script::ImportModule(const QEN_String&) { return true; }

QEN_ScriptObject* QEN_Script::UserCompile(const QEN_String&, int32_t) { return nullptr; }

void QEN_Script::Notify(void*) {}

File* QEN_Script::OpenFile(const QEN_String& folder, const QEN_String& name) {
  return FileSystemOpen(folder, name, true, 0);
}

void QEN_Script::CloseFile(File* stream) {
  if (stream) FileSystemClose(stream);
}

void QEN_Script::Init() {
  // A second set-up without a tear-down would attach a second built-in library.
  if (initialised_) Release();
  release_lock_.Create();
  SetScriptTrueValue(1);
  SetScriptFalseValue(0);
  live_ = 0;
  peak_ = 0;
  pool_size_ = 0;
  value_counting_ = 0;
  memory_error_ = 0;
  flushing_depth_ = 0;
  heap_cache_owner_ = std::this_thread::get_id();
  auto* builtin = new (std::nothrow) NativeLibrary(this);
  if (builtin) FillBuiltinLibrary(builtin);
  if (builtin && !AddLibrary(builtin)) delete builtin;
  SelectAllocator();
  AllocateLocalsStack(kLocalsStackSize);
  if (g_compiler_init) (this->*g_compiler_init)();
  initialised_ = true;
}

ScriptDebugInfo* QEN_Script::SharedSourceNames() {
  if (compile_owner_.load() != std::this_thread::get_id()) return nullptr;
  if (!source_names_) source_names_ = new (std::nothrow) ScriptDebugInfo();
  return source_names_;
}

void QEN_Script::Release() {
  delete source_names_;
  source_names_ = nullptr;
  if (g_compiler_release) (this->*g_compiler_release)();
  FlushGarbage();
  for (uint32_t i = libraries_.GetCount(); i-- > 0;)
    delete static_cast<NativeLibrary*>(libraries_.Get(static_cast<int32_t>(i)));
  libraries_.Free();
  FreeLocalsStack();
  FreeValuePool();
  // Values released after this are destroyed: nothing would free the cache.
  heap_cache_owner_ = std::thread::id();
  ClearFrameStacks();
  FreeCallStackPool();
  relative_package_folder_.Clear();
  package_prefix_.Clear();
  release_lock_.Destroy();
  initialised_ = false;
}

bool QEN_Script::AddLibrary(NativeLibrary* library) {
  if (!library) return false;
  if (libraries_.IndexOf(library) >= 0) return true;
  return libraries_.Push(library) >= 0;
}

NativeLibrary* QEN_Script::GetLibrary(int32_t i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= libraries_.GetCount()) return nullptr;
  return static_cast<NativeLibrary*>(libraries_.Get(i));
}

NativeLibrary* QEN_Script::FindLibrary(const QEN_String& name) const {
  for (uint32_t i = 0; i < libraries_.GetCount(); ++i) {
    auto* library = static_cast<NativeLibrary*>(libraries_.Get(static_cast<int32_t>(i)));
    if (library && library->GetName().CompareNoCase(name) == 0) return library;
  }
  return nullptr;
}

NativeFunction* QEN_Script::FindNative(const QEN_String& name, int32_t count) const {
  for (int32_t i = 0; i < GetLibraryCount(); ++i) {
    NativeFunction* function = GetLibrary(i)->FindFunction(name, count);
    if (function) return function;
  }
  return nullptr;
}

NativeClass* QEN_Script::FindNativeClass(const QEN_String& name) const {
  for (int32_t i = 0; i < GetLibraryCount(); ++i) {
    NativeClass* native_class = GetLibrary(i)->FindClass(name);
    if (native_class) return native_class;
  }
  return nullptr;
}

bool QEN_Script::AliasNativeToGlobal(const QEN_String& native_name, const QEN_String& global_name) {
  NativeFunction* function = FindNative(native_name, -1);
  if (!function) return false;
  QEN_ScriptObjectProperty* global = FindScriptGlobal(global_name);
  if (!global) {
    // A global made here starts as the integer 0.
    global = NewScriptGlobal(global_name, nullptr);
    if (global) global->SetInt(0);
  }
  function->kind = NATIVE_KIND_ALIAS;
  function->alias_global = global;
  return true;
}

bool QEN_Script::RemoveGlobalFunctions(const QEN_String& name, QEN_ScriptContext* context) {
  NativeLibrary* library = GetLibrary(0);
  if (!library || !context || !library->HasScriptFunctions()) return false;
  QEN_HashTable& functions = library->GetFunctions();
  if (!name.IsEmpty()) {
    auto* function = static_cast<NativeFunction*>(functions.Find(name));
    if (!function || function->owner_context != context) return false;
    return library->RemoveFunction(function);
  }
  bool removed = false;
  // From the last position down: a removal shifts only the later positions.
  for (uint32_t i = functions.GetCount(); i-- > 0;) {
    auto* function = static_cast<NativeFunction*>(functions.GetValueAt(i));
    if (function->owner_context != context) continue;
    functions.RemoveAt(i, FreeNativeFunctionCallback);
    removed = true;
  }
  return removed;
}

QEN_ScriptExpression* QEN_Script::CloneExpression(const QEN_ScriptExpression* node) {
  return CloneScriptExpression(node, nullptr, this);
}
