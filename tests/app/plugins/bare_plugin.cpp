// A plug-in library whose records go wrong in the ways a careless plug-in
// can: a function record fails at index 2 of 5, a constant's name fills its
// 256 bytes without a terminator, the constant count is too high, and there
// is no Final. Built a second time without the info exports and Init.
#include <cstring>

#include "script/runtime/plugin_records.h"

extern "C" {

uint32_t GetNumberOfFunctions() { return 5; }
uint32_t GetNumberOfConstants() { return 3; }

#ifndef KOLVEN_PLUGIN_WITHOUT_INFO
int32_t GetFunctionInfo(uint32_t index, PluginFunctionRecord* record) {
  static const char* const kNames[] = {"Bare_One", "Bare_Two"};
  if (index >= 2) return 0;
  strcpy(record->name, kNames[index]);
  record->min_args = record->max_args = 0;
  record->return_type = 7;  // int
  return 1;
}

int32_t GetConstantInfo(uint32_t index, PluginConstantRecord* record) {
  switch (index) {
    case 0:
      memset(record->name, 'K', sizeof record->name);
      record->type = 6;
      record->value.value.i32 = 5;
      return 1;
    case 1:
      strcpy(record->name, "BARE_HALF");
      record->type = 11;
      record->value.value.f32 = 0.5f;
      return 1;
    default: return 0;
  }
}

void Init(PluginAllocate, PluginFree, PluginLog log) { log("bare init"); }
#endif

void Bare_One(ScriptExternValue*, int32_t, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = 1;
}

void Bare_Two(ScriptExternValue*, int32_t, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = 2;
}

// Exported, but its record is past the one that failed.
void Bare_Three(ScriptExternValue*, int32_t, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = 3;
}

}  // extern "C"
