// Shared set-up of the script runtime tests: an initialised compiler object
// with the game's script tables installed, a class scope for loading records,
// and value helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/containers/qen_hash_table.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_host.h"

namespace st {

inline std::string Text(const QEN_ScriptValue& value) {
  QEN_String out;
  value.GetString(out);
  return std::string(out.CStr());
}

inline std::string Text(const QEN_String& text) { return std::string(text.CStr()); }

// The script engine as the shell sets it up: the game's tables installed, the
// compiler object initialised (heap mode). The tables go before the script, as
// the game's go before its compiler object's pool.
class ScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
  }
  void TearDown() override {
    SetScriptHostTables(nullptr);
    SetScriptErrorReporter(nullptr);
  }

  QEN_Script script_;
  ScriptHostTables tables_;
};

// A class scope with its own property tables, as a compiled class has.
class TestScope : public ScriptClassScope {
 public:
  explicit TestScope(QEN_Script* script) : script_(script) {
    for (QEN_HashTable& table : tables_) table.SetCaseSensitive(false);
  }
  ~TestScope() override {
    for (QEN_HashTable& table : tables_)
      table.Free([](QEN_HashEntry*, void* value, void*) { delete static_cast<QEN_ScriptObjectProperty*>(value); });
  }

  QEN_ScriptObjectProperty* Add(Table table, const char* name) {
    auto* property = new QEN_ScriptObjectProperty(QEN_String(name));
    tables_[table].Add(QEN_String(name), property);
    return property;
  }

  QEN_Script* GetScopeScript() override { return script_; }
  QEN_ScriptObjectProperty* FindScopeProperty(Table table, const QEN_String& name) override {
    return static_cast<QEN_ScriptObjectProperty*>(tables_[table].Find(name));
  }
  void* GetScopeClass() override { return this; }
  int64_t GetFunctionId(const void* function) override {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(function));
  }
  void AddCallFixup(uint64_t function_id, QEN_ScriptSentenceCall* call) override {
    fixups.push_back({function_id, call});
  }

  std::vector<std::pair<uint64_t, QEN_ScriptSentenceCall*>> fixups;

 private:
  QEN_Script* script_;
  QEN_HashTable tables_[4];
};

}  // namespace st
