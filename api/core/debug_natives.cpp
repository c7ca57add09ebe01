// The Debug natives: diagnostic lines, object and buffer dumps, assertions,
// traces, watches, the debugger's step and run, and thin entries to the
// game's profiler, leak trace, report and console.
#include "api/core/debug_natives.h"

#include <cstdio>
#include <string>

#include "api/core/container_text.h"
#include "api/core/debug_host.h"
#include "api/core/native_args.h"
#include "api/core/native_host.h"
#include "api/core/script_object_host.h"
#include "api/core/service_host.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "foundation/text/hex_dump.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace {

DebugHost* g_debug_host = nullptr;

// Each argument's text in 8-bit characters and a blank; null arguments add nothing.
std::string ArgumentsText(QEN_Array* arguments, uint32_t from) {
  std::string text;
  if (!arguments) return text;
  for (uint32_t i = from; i < arguments->GetCount(); ++i) {
    auto* value = static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
    // The null literal is a pointer without a handle.
    if (!value || (value->GetType() == TYPE_POINTER && value->GetPointerHandle() == 0)) continue;
    QEN_String piece;
    value->GetString(piece);
    if (piece.IsWide()) piece.ToNarrow();
    text += piece.CStr();
    text += ' ';
  }
  return text;
}

bool InDebugMode() { return g_debug_host && g_debug_host->DebugMode(); }

// The context hook with warnings on for the call.
void Message(QEN_ScriptContext* context, const std::string& text, const char* prefix, bool stack, QEN_String* out) {
  if (!context) return;
  bool was = g_debug_host->SetNoWarnings(false);
  context->MessageHook(text.c_str(), prefix, stack, false, out);
  g_debug_host->SetNoWarnings(was);
}

// The script context an object handle reaches: a script object or service,
// or the instance inside a container.
QEN_ScriptContext* ContextOfObject(EngineHandle handle, uint64_t mask) {
  if (mask & (kScriptClassObjectMask | kServiceHandleMask)) {
    void* object = HandleLookup(handle, 0);
    if (ServiceHost* services = GetNativeHost() ? GetNativeHost()->GetServiceHost() : nullptr)
      return services->ServiceContext(object);
    return nullptr;
  }
  if (mask & kContainerTypeMask) {
    auto* container = static_cast<Container*>(HandleLookup(handle, kContainerTypeMask));
    return container ? container->context : nullptr;
  }
  return nullptr;
}

template <void (DebugHost::*Call)()>
QEN_ScriptValue* HostCall(QEN_Array*, QEN_ScriptContext*) {
  if (g_debug_host) (g_debug_host->*Call)();
  return nullptr;
}

}  // namespace

void SetDebugHost(DebugHost* host) { g_debug_host = host; }
DebugHost* GetDebugHost() { return g_debug_host; }

namespace debug_natives {

using namespace native_args;

QEN_ScriptValue* DebugMsg(QEN_Array* a, QEN_ScriptContext* c) {
  if (InDebugMode()) Message(c, ArgumentsText(a, 0), "DebugMsg in ", false, nullptr);
  return nullptr;
}

QEN_ScriptValue* DebugGetMsg(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String result;
  if (InDebugMode()) {
    QEN_String prefix = Text(a, 0);
    if (prefix.IsWide()) prefix.ToNarrow();
    Message(c, ArgumentsText(a, 1), prefix.CStr(), false, &result);
  }
  return ReturnText(c, result);
}

QEN_ScriptValue* DebugLog(QEN_Array* a, QEN_ScriptContext*) {
  LogText(ArgumentsText(a, 0).c_str());
  return nullptr;
}

QEN_ScriptValue* DebugObj(QEN_Array* a, QEN_ScriptContext* c) {
  const EngineHandle handle = Handle(a, 0);
  if (!handle) {
    ReportScriptError(c, "Obj is null");
    return nullptr;
  }
  const uint64_t mask = HandleTypeMask(handle);
  QEN_ScriptContext* object = ContextOfObject(handle, mask);
  if (!object) {
    char text[64];
    std::snprintf(text, sizeof text, "ClassType wrong:%08X%08X", static_cast<unsigned>(mask >> 32),
                  static_cast<unsigned>(mask & 0xffffffffu));
    ReportScriptError(c, text);
    return nullptr;
  }
  QEN_String dump;
  ContainerToString(object->GetClass(), object, dump);
  if (dump.IsWide()) dump.ToNarrow();
  LogText(dump.CStr());
  return nullptr;
}

QEN_ScriptValue* DebugTrace(QEN_Array* a, QEN_ScriptContext* c) {
  if (g_debug_host) g_debug_host->SetTrace(c, Int(a, 0));
  return nullptr;
}

QEN_ScriptValue* DebugTraceAll(QEN_Array* a, QEN_ScriptContext*) {
  if (g_debug_host) g_debug_host->SetTraceAll(Int(a, 0));
  return nullptr;
}

QEN_ScriptValue* DebugBreakpoint(QEN_Array* a, QEN_ScriptContext* c) { return HostCall<&DebugHost::DebugStep>(a, c); }
QEN_ScriptValue* DebugRun(QEN_Array* a, QEN_ScriptContext* c) { return HostCall<&DebugHost::DebugRun>(a, c); }

QEN_ScriptValue* DebugAddWatch(QEN_Array* a, QEN_ScriptContext* c) {
  uint32_t watch = 0;
  const EngineHandle handle = Handle(a, 0);
  QEN_ScriptContext* object = handle ? ContextOfObject(handle, HandleTypeMask(handle)) : nullptr;
  if (g_debug_host && object) {
    const bool once = Value(a, 3) ? Int(a, 3) != 0 : true;
    watch = g_debug_host->AddWatch(object, Text(a, 1), Text(a, 2), once);
  }
  return ReturnHandle(c, watch);
}

QEN_ScriptValue* DebugRemoveWatch(QEN_Array* a, QEN_ScriptContext*) {
  if (g_debug_host) g_debug_host->RemoveWatch(Handle(a, 0));
  return nullptr;
}

QEN_ScriptValue* DebugStackTrace(QEN_Array*, QEN_ScriptContext* c) {
  if (InDebugMode()) g_debug_host->PrintStackTrace(c);
  return nullptr;
}

QEN_ScriptValue* DebugGetMemInfo(QEN_Array*, QEN_ScriptContext* c) {
  uint32_t figures[8] = {};
  if (g_debug_host) g_debug_host->GetMemInfo(figures);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = ReturnList(c, &list);
  for (uint32_t figure : figures) ScriptList_AddUInt(figure, list, c);
  return v;
}

QEN_ScriptValue* DebugProfileStart(QEN_Array* a, QEN_ScriptContext* c) {
  return HostCall<&DebugHost::ProfileStart>(a, c);
}
QEN_ScriptValue* DebugProfileEnd(QEN_Array* a, QEN_ScriptContext* c) { return HostCall<&DebugHost::ProfileEnd>(a, c); }
QEN_ScriptValue* DebugLeaksStart(QEN_Array* a, QEN_ScriptContext* c) {
  return HostCall<&DebugHost::StartLeakTrace>(a, c);
}
QEN_ScriptValue* DebugLeaksEnd(QEN_Array* a, QEN_ScriptContext* c) { return HostCall<&DebugHost::ReportLeaks>(a, c); }
QEN_ScriptValue* DebugReport(QEN_Array* a, QEN_ScriptContext* c) { return HostCall<&DebugHost::Report>(a, c); }
QEN_ScriptValue* DebugOpenConsole(QEN_Array* a, QEN_ScriptContext* c) {
  return HostCall<&DebugHost::OpenConsole>(a, c);
}
QEN_ScriptValue* DebugCloseConsole(QEN_Array* a, QEN_ScriptContext* c) {
  return HostCall<&DebugHost::CloseConsole>(a, c);
}

QEN_ScriptValue* DebugShowInfo(QEN_Array* a, QEN_ScriptContext*) {
  if (g_debug_host) g_debug_host->SetDebugLevel(Int(a, 0));
  return nullptr;
}

QEN_ScriptValue* DebugBuffer(QEN_Array* a, QEN_ScriptContext* c) {
  auto* buffer = Native_GetObjectAs<Buffer>(c, Handle(a, 0), Buffer::kTypeMask, "Buffer");
  if (!buffer) return nullptr;
  const uint32_t start = Value(a, 1) ? UInt(a, 1) : 0;
  const uint32_t count = Value(a, 2) ? UInt(a, 2) : buffer->GetSize();
  LogHexDump(buffer->GetData(), buffer->GetSize(), start, count);
  return nullptr;
}

QEN_ScriptValue* DebugAssert(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* condition = Value(a, 0);
  if (!InDebugMode() || (condition && condition->GetBool())) return nullptr;
  Log("Error in ASSERT");
  g_debug_host->PrintStackTrace(c);
  g_debug_host->Exit();
  return nullptr;
}

QEN_ScriptValue* DebugAction(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String result;
  if (g_debug_host) result = g_debug_host->DebugCommand(Text(a, 0));
  return ReturnText(c, result);
}

}  // namespace debug_natives
