// What a plug-in library (or a host program) hands the engine to describe its
// natives and constants, and the exports a plug-in library may have. Plug-ins
// include this header: the records have this platform's one 64-bit layout,
// checked below, so a plug-in built against it agrees with the engine.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/runtime/script_extern_value.h"

struct PluginFunctionRecord {
  char name[256];  // the native's script name and the name of its export
  int32_t min_args;
  int32_t max_args;  // -1: any number
  uint8_t return_type;
  uint8_t reserved[7];
  ScriptPluginFunction function;  // the engine writes it from the export
};

struct PluginConstantRecord {
  char name[256];
  int32_t type;  // 6 integer, 11 float, 13 text; others are ignored
  int32_t reserved;
  ScriptExternValue value;  // kind and owned cleared by the engine before each call
};

static_assert(offsetof(PluginFunctionRecord, min_args) == 256);
static_assert(offsetof(PluginFunctionRecord, max_args) == 260);
static_assert(offsetof(PluginFunctionRecord, return_type) == 264);
static_assert(offsetof(PluginFunctionRecord, function) == 272);
static_assert(sizeof(PluginFunctionRecord) == 280);
static_assert(offsetof(PluginConstantRecord, type) == 256);
static_assert(offsetof(PluginConstantRecord, value) == 264);
static_assert(sizeof(PluginConstantRecord) == 296);

using PluginCountFunction = uint32_t (*)();
using PluginFunctionInfo = int32_t (*)(uint32_t index, PluginFunctionRecord* record);
using PluginConstantInfo = int32_t (*)(uint32_t index, PluginConstantRecord* record);
using PluginAllocate = void* (*)(size_t size);
using PluginFree = void (*)(void* block);
// One log line, written as given (the text is never a format).
using PluginLog = void (*)(const char* text);
using PluginInit = void (*)(PluginAllocate allocate, PluginFree release, PluginLog log);
using PluginFinal = void (*)();
