// The interpreter's five variable-access counters, which the debug report
// prints. They count only while the switch is on: the script engine turns
// it on with its value counting (debug mode). The compact form counts too,
// step by step, what the tree walker would count for the same work, so an
// access is counted once whichever form runs it. Off, an access pays one
// relaxed load of the switch.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_types.h"

enum ScriptAccessKind : uint8_t {
  SCRIPT_ACCESS_LOCAL = 0,  // a parameter or local of a function call
  SCRIPT_ACCESS_BODY,       // a local of the running state's body
  SCRIPT_ACCESS_PROPERTY,   // a property of an object
  SCRIPT_ACCESS_CONSTANT,
  SCRIPT_ACCESS_GLOBAL,  // a script or engine global, or an external
  SCRIPT_ACCESS_KINDS
};

struct ScriptAccessCounters {
  std::atomic<bool> on{false};
  std::atomic<uint64_t> counts[SCRIPT_ACCESS_KINDS] = {};
};

inline ScriptAccessCounters g_script_access_counters;

inline void SetScriptAccessCounting(bool on) { g_script_access_counters.on.store(on, std::memory_order_relaxed); }
inline bool ScriptAccessCounting() { return g_script_access_counters.on.load(std::memory_order_relaxed); }
inline uint64_t ScriptAccessCount(ScriptAccessKind kind) {
  return g_script_access_counters.counts[kind].load(std::memory_order_relaxed);
}
inline void ResetScriptAccessCounts() {
  for (auto& count : g_script_access_counters.counts) count.store(0, std::memory_order_relaxed);
}

// Whether the context's running locals are its state's: a state's locals
// live as long as the state runs, the properties of its body.
inline bool ScriptRunsStateLocals(const QEN_ScriptContext* context) {
  const QEN_ScriptObjectState* state = context->GetCurrentState();
  return state && context->GetCurrentLocalNames() == &state->locals;
}

// The kind of an access through a compiled declaration, run by the context.
inline ScriptAccessKind ScriptAccessKindOf(const QEN_ScriptObjectProperty* declaration,
                                           const QEN_ScriptContext* context) {
  if (declaration->GetFlags() & (SCRIPT_FLAG_GLOBAL | SCRIPT_FLAG_EXTERNAL)) return SCRIPT_ACCESS_GLOBAL;
  if (declaration->IsConstant()) return SCRIPT_ACCESS_CONSTANT;
  if (!(declaration->GetPropertyIndex() & SCRIPT_LOCAL_INDEX_BIT)) return SCRIPT_ACCESS_PROPERTY;
  return ScriptRunsStateLocals(context) ? SCRIPT_ACCESS_BODY : SCRIPT_ACCESS_LOCAL;
}

[[gnu::noinline]] inline void CountScriptAccess(ScriptAccessKind kind) {
  g_script_access_counters.counts[kind].fetch_add(1, std::memory_order_relaxed);
}
// Several at once: the compact form adds up a run's accesses and counts
// them when the run ends.
inline void CountScriptAccesses(ScriptAccessKind kind, uint64_t n) {
  g_script_access_counters.counts[kind].fetch_add(n, std::memory_order_relaxed);
}

// One access through the one-step reference a plain-slot fast path took.
inline void CountPlainScriptAccess(const QEN_ScriptValue* reference, const QEN_ScriptContext* context) {
  if (!ScriptAccessCounting()) [[likely]]
    return;
  const auto* record = static_cast<const QEN_ScriptAddress*>(reference->GetAddresses().Get(0));
  CountScriptAccess(ScriptAccessKindOf(record->property, context));
}
