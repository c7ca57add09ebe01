// Appending to lists with "+=": the target gets its own copies of what is
// appended, whichever form the right side takes (a literal, another list, the
// list itself, nested lists), and appending literals in a loop leaves nothing
// behind in the release list.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

const char* kAppendProgram = R"(class Appends {
  properties:
    n : int = 0;
    l : list;
    a : list;
    t : string = "";
    seen : int = 0;
    kept : list;
    w : list = @(SetW, GetW);
    li : list(int);
    u : value;
  function Grow() : int { l = [5, 6]; return 7; }
  function Textify() : int { u = "ab"; return 3; }
  function SetW(x) { seen++; kept = x; }
  function GetW() { return kept; }
  state "Many" { l = [1]; l += [2, 3]; }
  state "Empty" { l = [1]; l += []; }
  state "Nested" { l = []; l += [[1, 2], []]; }
  state "LiteralOfItself" { m = [1]; m += [m, m]; l = m; }
  state "ListItself" { l = [1, 2]; l += l; }
  state "ItemIsCopy" { a = [1]; l = []; l += [a]; a += [2]; }
  state "OtherIsCopy" { a = [1, 2]; l = [0]; l += a; a[0] = 5; l[2] = 6; }
  state "Mixed" { x = 4; l = []; l += [x, "t", 1.5, x + 1]; x = 9; }
  state "Count" { l = [1]; l += 2; }
  state "Loop" { l = []; for (i = 0; i < 4; i++) { l += [i * 10]; } l[1] = 7; a = l; a[0] = 8; }
  state "Sum" { l = []; for (i = 0; i < n; i++) { l += [i]; } s = 0; for (i = 0; i < n; i++) { s += l[i]; } t = "" + s; }
  state "TextTarget" { t = "abc"; t += [5]; }
  state "TargetChanged" { l = [1]; l += [Grow(), 8]; }
  state "Undefined" { z += [3, 4]; l = z; }
  state "Setter" { w += [3]; w += [4, 5]; l = kept; t = "" + seen; }
  state "NineItems" { l = [0]; l += [1, 2, 3, 4, 5, 6, 7, 8, 9]; }
  state "TypedItems" { li = [1]; li += [2, 3]; l = li; }
  state "BecomesText" { u = [1]; u += [Textify(), 8]; t = "<" + u + ">"; }
  state "OfItselfInLoop" { m = [1]; for (i = 0; i < 2; i++) { m += [m]; } l = m; }
}
)";

class ListAppendTest : public sc::ClassCompileTest {
 protected:
  // Runs the state to its end with the count n; the reports are left in the context.
  void RunState(st::RecordingContext& context, QEN_ScriptObject* c, const char* state, int n) {
    ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String(state)), nullptr)) << state;
    context.FindProperty(QEN_String("n"))->SetInt(n);
    context.Run();
  }
  static std::string Text(st::RecordingContext& context, const char* name) {
    QEN_String text;
    context.FindProperty(QEN_String(name))->GetString(text);
    return text.CStr();
  }
};

TEST_F(ListAppendTest, EachFormAppendsCopiesOfItsItems) {
  QEN_ScriptObject* c = Compile(kAppendProgram, "Appends.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    const char* l;
    const char* a;
    const char* t;
    const char* report;  // the first report, or none
  };
  const Case cases[] = {
      {"Many", "[1, 2, 3]", "", "", nullptr},
      {"Empty", "[1]", "", "", nullptr},
      {"Nested", "[[1, 2], []]", "", "", nullptr},
      // Both items are copies of the list as it was before the append.
      {"LiteralOfItself", "[1, [1], [1]]", "", "", nullptr},
      {"ListItself", "[1, 2, 1, 2]", "", "", nullptr},
      {"ItemIsCopy", "[[1]]", "[1, 2]", "", nullptr},
      {"OtherIsCopy", "[0, 1, 6]", "[5, 2]", "", nullptr},
      {"Mixed", "[4, \"t\", 1.500000, 5]", "", "", nullptr},
      {"Count", "[1, 0, 0]", "", "", nullptr},
      {"Loop", "[0, 7, 20, 30]", "[8, 7, 20, 30]", "", nullptr},
      // A text target given a list empties itself and reserves room.
      {"TextTarget", "", "", "", nullptr},
      // The call gives the target a new list before the items reach it.
      {"TargetChanged", "[5, 6, 7, 8]", "", "", nullptr},
      {"Undefined", "", "", "", "Operator <+=> not supported"},
      // The setter hears each append, with the getter's list plus the items.
      {"Setter", "[3, 4, 5]", "", "2", nullptr},
      {"NineItems", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]", "", "", nullptr},
      {"TypedItems", "[1, 2, 3]", "", "", nullptr},
      // The call turns the target into a text before the items arrive.
      {"BecomesText", "", "", "<>", nullptr},
      {"OfItselfInLoop", "[1, [1], [1, [1]]]", "", "", nullptr},
  };
  for (const Case& row : cases) {
    st::RecordingContext context;
    RunState(context, c, row.state, 0);
    EXPECT_EQ(Text(context, "l"), row.l) << row.state;
    EXPECT_EQ(Text(context, "a"), row.a) << row.state;
    EXPECT_EQ(Text(context, "t"), row.t) << row.state;
    if (row.report)
      EXPECT_EQ(context.Message(0), row.report) << row.state;
    else
      EXPECT_TRUE(context.reports.empty()) << row.state << ": " << context.Message(0);
  }
}

// Each literal's item goes into the list; nothing of the literal waits in
// the release list afterwards, however many appends ran.
TEST_F(ListAppendTest, LiteralAppendsQueueNothing) {
  QEN_ScriptObject* c = Compile(kAppendProgram, "Appends.pi");
  ASSERT_NE(c, nullptr) << Error();
  for (int n : {10, 2000}) {
    st::RecordingContext context;
    script_.FlushGarbage();
    int32_t queued = script_.GetGarbageCount();
    RunState(context, c, "Sum", n);
    EXPECT_EQ(Text(context, "t"), std::to_string(static_cast<long long>(n) * (n - 1) / 2)) << n;
    QEN_ScriptList* list = context.FindProperty(QEN_String("l"))->GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), static_cast<uint32_t>(n));
    EXPECT_LT(script_.GetGarbageCount() - queued, 10) << n;
    EXPECT_TRUE(context.reports.empty()) << context.Message(0);
  }
}

}  // namespace
