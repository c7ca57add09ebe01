// Process-wide switches of the script runtime that the system parameters set:
// the integers a true or false bool converts to, and whether runtime errors
// are reported as warnings. Read from any thread, so they are atomics.
#pragma once
#include <cstdint>

void SetScriptTrueValue(int32_t value);
int32_t GetScriptTrueValue();
void SetScriptFalseValue(int32_t value);
int32_t GetScriptFalseValue();
void SetScriptErrorsAsWarnings(bool on);
bool GetScriptErrorsAsWarnings();
