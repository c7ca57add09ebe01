// Units compiled from files whose compile is interrupted: by a class compiled
// on demand in the middle of a declaration, or by an error (a directive that
// fails inside a declaration, a call to a function nothing declares). The
// unit must come out as it was, or fail cleanly with the right report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/compiler/disk_script_support.h"

namespace {

class CompileRecoveryTest : public sc::DiskScriptTest {
 protected:
  static int ConstantOf(QEN_ScriptObject* c, const char* name) {
    QEN_ScriptObjectProperty* constant = c->FindConstant(QEN_String(name));
    return constant ? constant->GetInt() : -1;
  }
};

const char* kOther = R"(class Other {
  constants:
    BASE = 40;
}
)";

// The nested compile runs in the middle of a constants section and of a
// state body; the unit's section numbering, its line map and its top class
// must be as they were when it returns.
TEST_F(CompileRecoveryTest, AClassCompiledOnDemandLeavesTheOuterUnitAsItWas) {
  Write("Other.pi", kOther);
  QEN_ScriptObject* c = Compile("Main.pi", R"(class Main {
  constants:
    FIRST = Other.BASE;
    SECOND;
  properties:
    x : int = 0;
  state "Run" {
    x = Other.BASE + SECOND;
  }
}
)");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(script_.asked, (std::vector<std::string>{root_ + "Other.pi"}));
  EXPECT_EQ(ConstantOf(c, "FIRST"), 40);
  EXPECT_EQ(ConstantOf(c, "SECOND"), 41);
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("x"))->GetInt(), 81);
  const auto* sentence = static_cast<const QEN_ScriptSentence*>(c->GetState(0)->sentences.Get(0));
  ASSERT_NE(sentence->debug_info, nullptr);
  EXPECT_EQ(sentence->debug_info->line, 8);
  EXPECT_EQ(std::string(sentence->debug_info->FileName().CStr()), "Main.pi");
}

// After the nested compile the unit goes on, and its errors still name its
// own file and line; a class file that does not exist fails the unit cleanly.
TEST_F(CompileRecoveryTest, ErrorsAfterAnOnDemandCompileNameTheirOwnPlace) {
  Write("Other.pi", kOther);
  struct Case {
    const char* name;
    const char* text;
    int code;
    int line;
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Late.pi", "class Late {\n  properties:\n    x : int = Other.BASE;\n    y : int = ;\n}\n", 8, 4, "Late.pi",
       "Waiting for a Double, Float, Integer, String, List or Pointer and found <;>"},
      {"Body.pi", "class Body {\n  state \"Run\" {\n    x = Other.BASE;\n    y = ;\n  }\n}\n", 17, 4, "Body.pi",
       "Waiting for a Double, Float, Integer or String or Identifier and found <;>"},
      {"Gone.pi", "class Gone {\n  properties:\n    x : int = Missing.BASE;\n}\n", 109, 0, "Missing.pi",
       "File not found: <" + root_ + "Missing.pi>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile(c.name, c.text), nullptr) << c.name;
    EXPECT_EQ(Code(), c.code) << c.name << ": " << Error();
    if (c.line) {
      EXPECT_EQ(script_.GetErrorRecord().line, c.line) << c.name;
    }
    EXPECT_EQ(Error(), c.message) << c.name;
    EXPECT_EQ(std::string(script_.GetErrorRecord().file.CStr()), c.file) << c.name;
    EXPECT_EQ(compiler_.GetTopClass(), nullptr) << c.name;
  }
}

// A directive that fails while a declaration is being read records its
// error; the parsers above it unwind before the class is dropped, and
// nothing of the unit is left behind.
TEST_F(CompileRecoveryTest, DirectiveErrorsInsideADeclarationFailTheUnitCleanly) {
  struct Case {
    const char* text;
    int code;
  };
  const std::vector<Case> cases = {
      {"class S #bogus { }", 70},
      {"class#", 70},
      {"class S#", 70},
      {"class S #include \"missing.pi\"\n { }\n", 90},
      {"class S implements Other #bogus\n { }\n", 70},
      {"class S {\n  state \"A\" {\n    w = Other.\n#bogus\nBASE;\n  }\n}\n", 70},
      {"class S {\n  properties:\n    a = 1 + \n#include \"missing.pi\"\n 2;\n}\n", 90},
      {"class S {\n  globals:\n    g = 1 +\n#endif\n 2;\n}\n", 70},
      {"class S {\n  properties:\n    p : int = Other.BASE\n#bogus\n;\n}\n", 70},
      {"class S {\n  state \"A\" {\n    w = Other.BASE\n#bogus\n;\n  }\n}\n", 70},
      {"class S {\n  function f(x)\n#endif\n  { }\n}\n", 70},
      {"class S {\n  function f(a = 1 +\n#endif\n 2) { }\n}\n", 70},
      {"class S {\n  function f(x) { if (x) { x = 2; }\n#macro M(a) a + 1\n }\n}\n", 91},
  };
  Write("Other.pi", kOther);
  for (const Case& c : cases) {
    EXPECT_EQ(Compile("S.pi", c.text), nullptr) << c.text;
    EXPECT_EQ(Code(), c.code) << c.text << ": " << Error();
    EXPECT_EQ(ResourceSystem::Find("S.pi", kScriptClassResourceCategory), nullptr) << c.text;
    EXPECT_EQ(compiler_.GetLexer().current_class, nullptr) << c.text;
    EXPECT_EQ(compiler_.GetPendingCallCount(), 0u) << c.text;
    EXPECT_EQ(compiler_.GetImplicitExternalCount(), 0u) << c.text;
  }
}

// A unit that fails on a name nothing declares (error 16) leaves no trace of
// its unresolved names: the next compile on the same compiler resolves its
// own, a function declared after its use as a function pointer, or, with
// unknown names as globals, a global.
TEST_F(CompileRecoveryTest, UnknownNamesOfAFailedUnitDoNotReachTheNextCompile) {
  EXPECT_EQ(Compile("A.pi", "class A {\n  function g() {\n    x = h;\n    y = k;\n  }\n}\n"), nullptr);
  EXPECT_EQ(Code(), 16) << Error();
  EXPECT_EQ(compiler_.GetImplicitExternalCount(), 0u);

  QEN_ScriptObject* b = Compile("B.pi", "class B {\n  function g() {\n    p = f;\n  }\n  function f() { }\n}\n");
  ASSERT_NE(b, nullptr) << Error();
  QEN_ScriptObjectProperty* pointer = b->FindConstant(QEN_String("f"));
  ASSERT_NE(pointer, nullptr);
  ASSERT_NE(pointer->GetHandleRecord(), nullptr);
  EXPECT_EQ(pointer->GetHandleRecord()->target, b->FindFunction(QEN_String("f")));

  script_.GetSwitches().unknown_vars_as_globals = 1;
  QEN_ScriptObject* c = Compile("C.pi", "class C {\n  function g() {\n    z = unknown;\n  }\n}\n");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(Code(), -1) << Error();
  EXPECT_EQ(compiler_.GetImplicitExternalCount(), 0u);
}

// A call to a function that nothing declares is reported where its
// statement starts (the column after its first token, as every position),
// not where its argument list was read.
TEST_F(CompileRecoveryTest, AnUndeclaredFunctionIsReportedAtItsStatement) {
  struct Case {
    const char* text;
    int line;
    int column;
  };
  const std::vector<Case> cases = {
      {"class A {\n  function f() {\n    n = 1;\n    g          (1, 2);\n  }\n}\n", 4, 6},
      {"class A {\n  state \"Run\" {\n\n      Later    (\n 7);\n  }\n}\n", 4, 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile("A.pi", c.text), nullptr) << c.text;
    EXPECT_EQ(Code(), 95) << c.text << ": " << Error();
    EXPECT_EQ(script_.GetErrorRecord().line, c.line) << c.text;
    EXPECT_EQ(script_.GetErrorRecord().column, c.column) << c.text;
    EXPECT_EQ(std::string(script_.GetErrorRecord().file.CStr()), "A.pi") << c.text;
  }
}

}  // namespace
