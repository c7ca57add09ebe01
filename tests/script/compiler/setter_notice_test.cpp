// A property with a setter hears every change a compound assignment or a
// step makes, whichever way the target is written; a plain property next to
// it changes in place with nobody told.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

const char* kSetterProgram = R"(class Watched {
  properties:
    seen : int = 0;
    kept : int = 10;
    plain : int = 10;
    v : int = @(SetV, GetV);
  function SetV(x) { seen++; kept = x; }
  function GetV() { return kept; }
  state "Add" { v += 5; }
  state "Steps" { v++; v++; v--; }
  state "Mixed" { v -= 4; v *= 3; v /= 2; }
  state "ThroughThis" { this.v += 1; this.v++; }
  state "InLoop" { for (i = 0; i < 3; i++) { v += i; } }
  state "PlainBeside" { plain += 5; plain++; v += 0; }
}
)";

class SetterNoticeTest : public sc::ClassCompileTest {};

TEST_F(SetterNoticeTest, EveryCompoundChangeReachesTheSetter) {
  QEN_ScriptObject* c = Compile(kSetterProgram, "Watched.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    int seen;
    int kept;
    int plain;
  };
  const Case cases[] = {
      {"Add", 1, 15, 10},         {"Steps", 3, 11, 10},  {"Mixed", 3, 9, 10},
      {"ThroughThis", 2, 12, 10}, {"InLoop", 3, 13, 10}, {"PlainBeside", 1, 10, 16},
  };
  for (const Case& row : cases) {
    st::RecordingContext context;
    ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String(row.state)), nullptr)) << row.state;
    context.Run();
    EXPECT_EQ(context.FindProperty(QEN_String("seen"))->GetInt(), row.seen) << row.state;
    EXPECT_EQ(context.FindProperty(QEN_String("kept"))->GetInt(), row.kept) << row.state;
    EXPECT_EQ(context.FindProperty(QEN_String("plain"))->GetInt(), row.plain) << row.state;
    EXPECT_TRUE(context.reports.empty()) << row.state << ": " << context.Message(0);
  }
}

}  // namespace
