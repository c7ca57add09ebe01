// Fills the engine's native library "API": the core functions and constants,
// every family registrar in its fixed order, and the core classes.
#pragma once
#include <cstdint>

class NativeLibrary;

// debug_value is the value of __DEBUG__ (1, plus 2 for trace, 4 for the
// profiler, 8 for leak tracing); 0 leaves __DEBUG__ undefined, as it is while
// script debugging is off.
void RegisterAllNatives(NativeLibrary* library, int32_t debug_value);

// The same registration, calling step after each group of it with the
// group's family name (the natives reference walks the tables this way).
using NativeFamilyStep = void (*)(const char* family, void* user);
void RegisterAllNatives(NativeLibrary* library, int32_t debug_value, NativeFamilyStep step, void* user);
