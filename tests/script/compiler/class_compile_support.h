// The fixture the whole-unit compile tests share: a compiler serving sources
// from memory, an empty native library, and the compiled classes released
// after each test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/script_compiler_test_support.h"

namespace sc {

// Implemented classes named by file are compiled on demand from memory; the
// names asked for are kept.
class ClassScript : public MemoryScript {
 public:
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t) override {
    std::string path = name.CStr();
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    asked.push_back(path);
    return CompileFile(QEN_String(), QEN_String(path.c_str()));
  }
  std::vector<std::string> asked;
};

class ClassCompileTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
    library_ = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library_));
  }
  void TearDown() override {
    for (QEN_ScriptObject* compiled : compiled_) QEN_ScriptObject::ReleaseResource(compiled);
    compiled_.clear();
    script_.Release();
    SetScriptHostTables(nullptr);
  }

  QEN_ScriptObject* Compile(const std::string& text, const char* path = "unit.pi") {
    QEN_ScriptObject* compiled = compiler_.CompileString(QEN_String(text.c_str()), QEN_String(path));
    if (compiled) compiled_.push_back(compiled);
    return compiled;
  }
  int Code() const { return script_.HasCompileError() ? script_.GetErrorCode() : -1; }
  std::string Error() const { return script_.GetErrorText().CStr(); }

  static QEN_ScriptObjectProperty* Table(const QEN_HashTable& table, const char* name) {
    return static_cast<QEN_ScriptObjectProperty*>(table.Find(QEN_String(name)));
  }
  static QEN_ScriptObjectFunction* Function(QEN_ScriptObject* c, const char* name, int n = -1) {
    return c->FindFunction(QEN_String(name), false, QEN_String(), n, true, false);
  }
  // Starts caller in the named state of caller_class, its pointer property
  // "o" on callee, a started instance of callee_class in no state.
  static testing::AssertionResult StartWithCallee(QEN_ScriptContext& caller, QEN_ScriptObject* caller_class,
                                                  const char* state, QEN_ScriptContext& callee,
                                                  QEN_ScriptObject* callee_class) {
    if (!callee.Init(callee_class, nullptr, nullptr)) return testing::AssertionFailure() << "callee did not start";
    if (!caller.Init(caller_class, caller_class->GetStateByName(QEN_String(state)), nullptr))
      return testing::AssertionFailure() << "caller did not start in " << state;
    QEN_ScriptObjectProperty* o = caller.FindProperty(QEN_String("o"));
    if (!o) return testing::AssertionFailure() << "caller has no property o";
    o->SetPointerContext(&callee);
    return testing::AssertionSuccess();
  }
  // The call of an expression statement "x = call" or a bare call statement.
  static QEN_ScriptSentenceCall* CallAt(QEN_ScriptObjectBody* body, uint32_t i) {
    auto* sentence = static_cast<QEN_ScriptSentence*>(body->sentences.Get(static_cast<int32_t>(i)));
    if (auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(sentence)) return call;
    auto* assign = dynamic_cast<QEN_ScriptSentenceAssignation*>(sentence);
    if (!assign || !assign->expression || !assign->expression->IsLeaf()) return nullptr;
    return dynamic_cast<QEN_ScriptSentenceCall*>(assign->expression->Value()->GetReferencedSentence());
  }

  ScriptHostTables tables_;
  ClassScript script_;
  ScriptCompiler compiler_{script_};
  NativeLibrary* library_ = nullptr;
  std::vector<QEN_ScriptObject*> compiled_;
};

}  // namespace sc
