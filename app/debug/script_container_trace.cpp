#include "app/debug/script_container_trace.h"

#include "app/debug/game_leak_trace.h"
#include "foundation/core/qen_string.h"

namespace {

// The container natives call back through a plain function.
GameLeakTrace* g_target = nullptr;

}  // namespace

void SetScriptContainerTraceTarget(GameLeakTrace* trace) { g_target = trace; }

GameLeakTrace* ScriptContainerTraceTarget() { return g_target; }

void TraceScriptContainer(QEN_ScriptContext* context, const char* label, void* object, bool add) {
  if (!g_target) return;
  if (add)
    g_target->Add(context, QEN_String(label), object);
  else
    g_target->Remove(object);
}
