// QEN_ScriptObjectFunction: a function body of a compiled class, with its
// declared arguments, return type and the id by which call sentences of the
// compiled class file refer to it.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_type.h"

struct QEN_HashEntry;
class QEN_ScriptValue;
class ScriptCompactLoop;

// Function flag bits.
constexpr uint8_t SCRIPT_FUNCTION_ACCESS_MASK = 0x03;
// A later function of the same class with the same argument count replaces this one.
constexpr uint8_t SCRIPT_FUNCTION_REPLACEABLE = 0x40;
constexpr uint16_t SCRIPT_ANY_ARGUMENTS = 0xffff;

// Counts the changes of which function a linked call reaches (a function
// removed, a functions-table entry given another): a compact form trusting
// a callee's results checks its callees again after one. Never 0.
inline std::atomic<uint32_t> g_script_function_changes{1};
inline uint32_t ScriptFunctionChanges() { return g_script_function_changes.load(std::memory_order_relaxed); }
inline void NoteScriptFunctionChange() {
  if (g_script_function_changes.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
    g_script_function_changes.fetch_add(1, std::memory_order_relaxed);
}

struct ScriptArgument {
  ScriptArgument() = default;
  ~ScriptArgument();  // the default value goes to the release list
  ScriptArgument(const ScriptArgument&) = delete;
  ScriptArgument& operator=(const ScriptArgument&) = delete;

  uint8_t by_reference = 0;
  QEN_String name;
  QEN_ScriptType type;
  QEN_ScriptValue* default_value = nullptr;
};

class QEN_ScriptObjectFunction : public QEN_ScriptObjectBody {
 public:
  explicit QEN_ScriptObjectFunction(QEN_Script* script);
  ~QEN_ScriptObjectFunction() override;

  // The body record followed by the function's own fields; false when the
  // record is damaged. The class loader then registers the function.
  void Save(File& stream, QEN_ScriptObject& owner) const override;
  bool Load(File& stream, QEN_ScriptObject& owner) override;

  const QEN_String& GetAnnotation() const { return annotation; }
  void SetAnnotation(const QEN_String& text) { annotation = text; }
  uint32_t GetArgumentCount() const { return arguments.GetCount(); }
  ScriptArgument* GetArgument(uint32_t i) const;
  // Appends an argument record (owned from then on).
  bool AddArgument(ScriptArgument* argument);
  // Whether a call with n arguments may reach the function.
  bool Admits(int32_t n) const {
    return n >= min_args && (max_args == SCRIPT_ANY_ARGUMENTS || n <= max_args);
  }

  uint8_t flags = SCRIPT_FUNCTION_REPLACEABLE;
  QEN_String annotation;
  uint16_t min_args = 0;
  uint16_t max_args = 0;
  QEN_ScriptList arguments;  // owned ScriptArgument records
  QEN_ScriptObject* owner_class = nullptr;
  QEN_HashEntry* table_entry = nullptr;  // functions-table entry it is registered under
  // A call that brings the nesting to this depth warns once.
  static constexpr uint16_t kRecursionWarningDepth = 100;
  uint16_t recursion_depth = 0;
  QEN_ScriptType return_type;  // TYPE_VOID when the function returns nothing
  int32_t result_local = -1;
  int64_t function_id = 0;
  int32_t by_reference_count = 0;
  // Taken out of its class; calls linked to it look its name up instead.
  uint8_t removed = 0;
  // The body's compact translation (owned), made on the first call.
  ScriptCompactLoop* compact = nullptr;
  // The change count the translation was last found good under; 0 before
  // the first try.
  uint32_t compact_changes = 0;
  // A translation found no longer good: a run may still be inside it.
  ScriptCompactLoop* stale_compact = nullptr;
  QEN_Script* script = nullptr;
};
