// Script functions published as natives of the first library. It lives with
// the compiler because a clash with an existing global function is reported
// as a compiler warning.
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_function.h"

namespace {

constexpr int32_t kMessageGlobalFunctionExists = 101;

// The registry's bounds of a script function: "any number" is -1 there.
int32_t RegistryMaximum(const QEN_ScriptObjectFunction* function) {
  return function->max_args == SCRIPT_ANY_ARGUMENTS ? -1 : static_cast<int32_t>(function->max_args);
}

}  // namespace

bool QEN_Script::AddGlobalFunction(const QEN_String& name, QEN_ScriptContext* context, const QEN_String& function_name,
                                   int32_t count) {
  NativeLibrary* library = GetLibrary(0);
  if (!library || !context) return false;
  QEN_ScriptObjectFunction* function = context->FindFunction(function_name, count);
  if (!function) return false;
  const uint32_t minimum = function->min_args;
  const auto maximum = static_cast<uint32_t>(RegistryMaximum(function));
  QEN_HashTable& functions = library->GetFunctions();
  QEN_Array* bucket = functions.GetBucket(name);
  for (uint32_t i = 0; i < bucket->GetCount(); ++i) {
    auto* entry = static_cast<QEN_HashEntry*>(bucket->Get(static_cast<int32_t>(i)));
    auto* existing = static_cast<NativeFunction*>(entry->value);
    if (!functions.KeyEquals(name, entry) || !existing) continue;
    if (existing->min_args == minimum && existing->max_args == maximum) {
      ScriptCompiler::Run(*this, [&](ScriptCompiler& compiler) {
        compiler.ReportCompileWarning(kMessageGlobalFunctionExists, name.CStr());
      });
      break;
    }
  }
  return library->RegisterFunction(name, static_cast<void*>(function), function->min_args, RegistryMaximum(function),
                                   function->return_type, 0, context) != 0;
}
