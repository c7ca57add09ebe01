#include "script/runtime/native_handles.h"

#include "foundation/core/qen_string.h"
#include "script/runtime/script_host.h"

namespace {
uint64_t JoinMask(uint32_t low, uint32_t high) {
  return (static_cast<uint64_t>(high) << 32) | low;
}
}  // namespace

bool Native_IsValidObject(EngineHandle handle, uint32_t mask_low, uint32_t mask_high) {
  return handle != 0 && HandleLookup(handle, JoinMask(mask_low, mask_high)) != nullptr;
}

bool Native_HasTypeMask(EngineHandle handle, uint32_t mask_low, uint32_t mask_high) {
  return Native_IsValidObject(handle, mask_low, mask_high);
}

void* Native_GetObject(QEN_ScriptContext* context, EngineHandle handle, uint64_t mask,
                       const char* kind) {
  void* object = handle ? HandleLookup(handle, mask) : nullptr;
  if (!object) Native_ReportBadPointer(context, kind);
  return object;
}

void Native_ReportBadPointer(QEN_ScriptContext* context, const char* kind) {
  QEN_String text = QEN_String(kind ? kind : "") + " is Bad Pointer";
  ReportScriptError(context, text.CStr());
}
