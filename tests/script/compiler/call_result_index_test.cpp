// Indexes written after a call, a method call or a native call apply to the
// call's result, alone, chained, mixed with member steps and inside other
// expressions; the compiled class keeps them through its class file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace call_result_index {

const char* kCalls = R"(class Calls {
  properties:
    r = 0;
    me = null;
    items = [7, 8, 9];
  function Numbers() { return [10, 20, 30]; }
  function Grid() { return [[1, 2], [3, 4]]; }
  function Text() { return "abc"; }
  function Dict() { return [["a", 1], ["b", 2]]; }
  function Me() { return this; }
  function Objects() { return [this]; }
  state "Element" { r = Numbers()[1]; }
  state "Arithmetic" { r = Numbers()[1] - 3; }
  state "BothSides" { r = Numbers()[2] - Numbers()[0] * 2; }
  state "Chained" { r = Grid()[1][0] * 10 + Grid()[0][1]; }
  state "IndexFromACall" { r = Numbers()[Numbers()[0] / 10]; }
  state "Local" { e = Numbers()[2]; e = e - 5; r = e; }
  state "Condition" { r = 0; if (Numbers()[1] == 20) r = 1; }
  state "Text" { r = Text()[1]; }
  state "Key" { r = Dict()["B"]; }
  state "Native" { r = range(10, 15)[2] + range(10, 15)[4]; }
  state "Method" { r = Me().Numbers()[2] + Me().Grid()[1][1]; }
  state "PropertyMethod" { me = this; r = me.Numbers()[0] + me.Grid()[0][1]; }
  state "MemberElement" { r = Me().items[1]; }
  state "ElementMember" { r = Objects()[0].items[2] * 100 + Objects()[0].Numbers()[0]; }
  state "Outside" { r = 5; r = Numbers()[3] + 1; }
  state "NotAnObject" { r = 5; r = Numbers()[0].items + 1; }
}
)";

struct Case {
  const char* state;
  int r;
  const char* warning;  // empty: no report
};

const std::vector<Case> kCases = {
    {"Element", 20, ""},
    {"Arithmetic", 17, ""},
    {"BothSides", 10, ""},
    {"Chained", 32, ""},
    {"IndexFromACall", 20, ""},
    {"Local", 25, ""},
    {"Condition", 1, ""},
    {"Text", 'b', ""},
    {"Key", 2, ""},
    {"Native", 26, ""},
    {"Method", 34, ""},
    {"PropertyMethod", 12, ""},
    {"MemberElement", 8, ""},
    {"ElementMember", 910, ""},
    {"Outside", 0, "Index out of bounds in <Unknown> with index <3/3>"},
    {"NotAnObject", 0, "Context wrong!"},
};

class CallResultIndexTest : public sc::DiskScriptTest {
 protected:
  void RunCases(QEN_ScriptObject* c, const char* form) {
    for (const Case& row : kCases) {
      st::RecordingContext context;
      ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String(row.state)), nullptr)) << form << row.state;
      context.Run();
      QEN_ScriptObjectProperty* r = context.FindProperty(QEN_String("r"));
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetInt(), row.r) << form << row.state;
      if (row.warning[0]) {
        ASSERT_EQ(context.reports.size(), 1u) << form << row.state;
        EXPECT_EQ(context.Message(0), row.warning) << form << row.state;
        EXPECT_FALSE(context.reports[0].error) << form << row.state;
      } else {
        EXPECT_TRUE(context.reports.empty()) << form << row.state << ": " << context.Message(0);
      }
    }
  }
};

TEST_F(CallResultIndexTest, IndexesApplyToTheResultOfTheCall) {
  QEN_ScriptObject* c = Compile("Calls.pi", kCalls);
  ASSERT_NE(c, nullptr) << Error();
  RunCases(c, "text: ");
}

// The step that holds the result's indexes names nothing; the class file
// must bring it back as it was.
TEST_F(CallResultIndexTest, TheClassFileKeepsTheIndexes) {
  QEN_ScriptObject* c = Compile("Calls.pi", kCalls);
  ASSERT_NE(c, nullptr) << Error();
  {
    File file(dir_.File("Calls.obj").c_str(), "wb");
    file.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
    c->Save(file);
  }
  QEN_ScriptObject* loaded = script_.CompileFile(QEN_String(root_.c_str()), QEN_String("Calls.obj"));
  ASSERT_NE(loaded, nullptr) << Error();
  compiled_.push_back(loaded);
  RunCases(loaded, "class file: ");
}

}  // namespace call_result_index
