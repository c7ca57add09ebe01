#include "script/runtime/script_settings.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_true_value{1};
std::atomic<int32_t> g_false_value{0};
std::atomic<bool> g_errors_as_warnings{false};
}  // namespace

void SetScriptTrueValue(int32_t value) { g_true_value = value; }
int32_t GetScriptTrueValue() { return g_true_value; }
void SetScriptFalseValue(int32_t value) { g_false_value = value; }
int32_t GetScriptFalseValue() { return g_false_value; }
void SetScriptErrorsAsWarnings(bool on) { g_errors_as_warnings = on; }
bool GetScriptErrorsAsWarnings() { return g_errors_as_warnings; }
