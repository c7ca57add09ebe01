// Hand-built compiled classes for the class and class-file tests: functions,
// properties and the file round trip, as the compiler and the compile tool
// would make them.
#pragma once
#include <string>

#include "foundation/files/file.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"

namespace st {

// A function of n arguments (minimum n unless given, maximum n unless given).
inline QEN_ScriptObjectFunction* MakeFunction(QEN_Script* script, const char* name, int n, int min = -1,
                                              int max = -1) {
  auto* function = new QEN_ScriptObjectFunction(script);
  function->name = name;
  for (int i = 0; i < n; ++i) {
    auto* argument = new ScriptArgument();
    argument->name = ("a" + std::to_string(i)).c_str();
    function->AddArgument(argument);
  }
  function->min_args = static_cast<uint16_t>(min < 0 ? n : min);
  function->max_args = static_cast<uint16_t>(max < 0 ? n : max);
  return function;
}

// Registers a function in its class as the compiler does: owned by id, then by name.
inline bool Define(QEN_ScriptObject& owner, QEN_ScriptObjectFunction* function, bool check_bases = false) {
  owner.AddFunctionBody(function);
  return owner.AddFunction(function->name, function, static_cast<int32_t>(function->GetArgumentCount()),
                           check_bases);
}

inline QEN_ScriptObjectProperty* IntProperty(const char* name, int value, uint16_t index = 0) {
  auto* property = new QEN_ScriptObjectProperty(QEN_String(name));
  property->SetInt(value);
  property->SetPropertyIndex(index);
  return property;
}

// The compile tool's file: the magic word, then the class record.
inline void SaveClassFile(const std::string& path, const QEN_ScriptObject& script_class) {
  File out;
  out.Open(path.c_str(), "wb");
  out.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
  script_class.Save(out);
  out.Close();
}

// The source loader's side: a new class for the script, or null (deleted)
// when the file is not a compiled class or does not load.
inline QEN_ScriptObject* LoadClassFile(const std::string& path, QEN_Script* script) {
  File in;
  if (in.Open(path.c_str(), "rb") != -1) return nullptr;
  if (in.GetSize() < 4 || static_cast<uint32_t>(in.ReadInt()) != kScriptClassFileMagic) return nullptr;
  auto* loaded = new QEN_ScriptObject(script);
  if (!loaded->Load(in)) {
    delete loaded;
    return nullptr;
  }
  return loaded;
}

}  // namespace st
