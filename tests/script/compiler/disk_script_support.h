// A fixture for whole programs compiled from files: the sources are written
// to a fresh folder, compiled through CompileFile, and classes other classes
// name are compiled from that folder on demand, as the game does.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"
#include "tests/support/test_support.h"

namespace sc {

class FolderScript : public QEN_Script {
 public:
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t) override {
    std::string path = name.CStr();
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    asked.push_back(path);
    return CompileFile(QEN_String(), QEN_String(path.c_str()));
  }
  std::vector<std::string> asked;
};

class DiskScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
    root_ = dir_.path() + "/";
    script_.SetDefaultScriptFolder(QEN_String(root_.c_str()));
    library_ = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library_));
  }
  void TearDown() override {
    for (QEN_ScriptObject* c : compiled_) QEN_ScriptObject::ReleaseResource(c);
    compiled_.clear();
    // Classes compiled on demand stay filed for later users: they go here.
    ResourceSystem::DeleteCategory(kScriptClassResourceCategory);
    script_.Release();
    SetScriptHostTables(nullptr);
  }

  void Write(const std::string& name, const std::string& text) { kt::WriteFileText(dir_.File(name), text); }

  // Writes the unit and compiles it from its file.
  QEN_ScriptObject* Compile(const std::string& name, const std::string& text) {
    Write(name, text);
    QEN_ScriptObject* c = compiler_.CompileFile(QEN_String(root_.c_str()), QEN_String(name.c_str()));
    if (c) compiled_.push_back(c);
    return c;
  }
  int Code() const { return script_.HasCompileError() ? script_.GetErrorCode() : -1; }
  std::string Error() const { return script_.GetErrorText().CStr(); }

  ScriptHostTables tables_;
  FolderScript script_;
  ScriptCompiler compiler_{script_};
  NativeLibrary* library_ = nullptr;
  kt::TempDir dir_;
  std::string root_;
  std::vector<QEN_ScriptObject*> compiled_;
};

}  // namespace sc
