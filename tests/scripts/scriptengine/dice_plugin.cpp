// The plug-in the plugins script test loads, built by its fixtures with the
// system's compiler against the engine's public plug-in header. Built twice:
// complete, and (DICE_INCOMPLETE) with counts but no info exports, no Init
// and no Final.
#include <cstring>

#include "script/runtime/plugin_records.h"

extern "C" {

#ifndef DICE_INCOMPLETE
namespace {
// static: under extern "C" even this namespace's variable gets its plain global
// name, and GLib (now in the process) exports a g_log that would take its place.
static PluginLog g_log = nullptr;
}

uint32_t GetNumberOfFunctions() { return 3; }

int32_t GetFunctionInfo(uint32_t index, PluginFunctionRecord* record) {
  static const char* const kNames[] = {"Dice_Sum", "Dice_Missing", "Dice_Label"};
  if (index >= 3) return 0;
  strcpy(record->name, kNames[index]);
  record->min_args = index == 2 ? 1 : 2;
  record->max_args = index == 2 ? 1 : 2;
  record->return_type = index == 2 ? 13 : 7;
  return 1;
}

uint32_t GetNumberOfConstants() { return 4; }

int32_t GetConstantInfo(uint32_t index, PluginConstantRecord* record) {
  switch (index) {
    case 0:
      strcpy(record->name, "DICE_SIDES");
      record->type = 6;
      record->value.value.i32 = 6;
      return 1;
    case 1:
      strcpy(record->name, "DICE_HALF");
      record->type = 11;
      record->value.value.f32 = 0.5f;
      return 1;
    case 2:
      strcpy(record->name, "DICE_NAME");
      record->type = 13;
      record->value.data = const_cast<char*>("d6");
      return 1;
    case 3:
      strcpy(record->name, "DICE_SKIPPED");
      record->type = 7;
      record->value.value.i32 = 1;
      return 1;
    default: return 0;
  }
}

void Init(PluginAllocate, PluginFree, PluginLog log) {
  g_log = log;
  g_log("dice init");
}

void Final() {
  if (g_log) g_log("dice final");
}

void Dice_Sum(ScriptExternValue* arguments, int32_t count, ScriptExternValue* result) {
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += arguments[i].value.i32;
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = sum;
}

// Copies the text argument's first character, twice.
void Dice_Label(ScriptExternValue* arguments, int32_t count, ScriptExternValue* result) {
  static char label[3];
  const char* text =
      count > 0 && arguments[0].kind == SCRIPT_EXTERN_TEXT ? static_cast<const char*>(arguments[0].data) : "";
  label[0] = label[1] = text && text[0] ? text[0] : '-';
  label[2] = 0;
  result->kind = SCRIPT_EXTERN_TEXT;
  result->value.u32 = 2;
  result->data = label;
}
#else
uint32_t GetNumberOfFunctions() { return 2; }
uint32_t GetNumberOfConstants() { return 1; }
#endif

}  // extern "C"
