// A plug-in library for the plug-in table's tests: two natives out of four
// records (one export is missing, the fourth record fails), three constants
// (one of a type the engine ignores), and Init and Final that log text
// that would be harmful as a format.
#include <cstring>

#include "script/runtime/plugin_records.h"

namespace {

PluginLog g_log = nullptr;

struct FunctionEntry {
  const char* name;
  int32_t min_args, max_args;
};
constexpr FunctionEntry kFunctions[] = {{"Plug_Add", 2, 2}, {"Plug_Missing", 0, 0}, {"Plug_Count", 0, -1}};

}  // namespace

extern "C" {

uint32_t GetNumberOfFunctions() { return 4; }

int32_t GetFunctionInfo(uint32_t index, PluginFunctionRecord* record) {
  if (index >= sizeof kFunctions / sizeof kFunctions[0]) return 0;
  strcpy(record->name, kFunctions[index].name);
  record->min_args = kFunctions[index].min_args;
  record->max_args = kFunctions[index].max_args;
  record->return_type = 7;  // int
  return 1;
}

uint32_t GetNumberOfConstants() { return 3; }

int32_t GetConstantInfo(uint32_t index, PluginConstantRecord* record) {
  switch (index) {
    case 0:
      strcpy(record->name, "PLUG_SEVEN");
      record->type = 6;
      record->value.value.i32 = 7;
      return 1;
    case 1:
      strcpy(record->name, "PLUG_NAME");
      record->type = 13;
      record->value.data = const_cast<char*>("sample");
      return 1;
    case 2:
      strcpy(record->name, "PLUG_IGNORED");
      record->type = 7;
      return 1;
    default:
      return 0;
  }
}

void Init(PluginAllocate, PluginFree, PluginLog log) {
  g_log = log;
  // Its text is logged as it is: none of it is a format.
  g_log("sample plugin init 1 %s %n 100%");
}

void Final() {
  if (g_log) g_log("sample plugin final");
}

void Plug_Add(ScriptExternValue* arguments, int32_t count, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = count == 2 ? arguments[0].value.i64 + arguments[1].value.i64 : -1;
}

void Plug_Count(ScriptExternValue*, int32_t count, ScriptExternValue* result) {
  result->kind = SCRIPT_EXTERN_INT;
  result->value.i64 = count;
}

}  // extern "C"
