// A test fixture that compiles script classes from source and starts
// contexts of them; everything it made is freed when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/qen_string.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"

class StartedClassTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
  }
  void TearDown() override {
    for (QEN_ScriptContext* c : contexts_) delete c;
    for (QEN_ScriptObject* c : classes_) QEN_ScriptObject::ReleaseResource(c);
    script_.Release();
    SetScriptHostTables(nullptr);
  }

  // A context of the class the text compiles to, started in the named state
  // (none: no state); null when it does not compile or start.
  QEN_ScriptContext* StartClass(const std::string& text, const char* file, const char* state = nullptr) {
    QEN_ScriptObject* c = script_.CompileString(QEN_String(text.c_str()), QEN_String(file));
    if (!c) return nullptr;
    classes_.push_back(c);
    auto* context = new QEN_ScriptContext();
    contexts_.push_back(context);
    if (!context->Init(c, state ? c->GetStateByName(QEN_String(state)) : nullptr, nullptr)) return nullptr;
    return context;
  }
  std::string Error() const { return script_.GetErrorText().CStr(); }
  QEN_ScriptObject* LastClass() const { return classes_.back(); }

  ScriptHostTables tables_;
  QEN_Script script_;
  std::vector<QEN_ScriptObject*> classes_;
  std::vector<QEN_ScriptContext*> contexts_;
};
