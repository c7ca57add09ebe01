// Reading v[i]: an element of a list, a text or a dictionary, read from a
// local or a property, gives the element itself; a wrong index reports once,
// with the variable's name and the index against the size, and the index
// expression runs once whatever the outcome.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

const char* kIndexProgram = R"(class Reads {
  properties:
    l : list;
    t : string = "";
    kept : list;
    g : list = @(SetG, GetG);
  function SetG(x) { kept = x; }
  function GetG(i) { return i * 10; }
  state "Local" { m = [10, 20, 30]; t = "" + m[0] + "," + m[2]; }
  state "Property" { l = [1.5, "x", 7]; t = "" + l[1] + l[2] + l[0]; }
  state "IndexRunsOnce" { l = [5, 6, 7]; k = 0; t = "" + l[k++] + k; }
  state "PastTheEnd" { l = [1, 2]; t = "" + l[2]; }
  state "Negative" { l = [1, 2]; k = -1; t = "" + l[k]; }
  state "LocalPastTheEnd" { m = []; t = "" + m[0]; }
  state "CountedOnce" { l = [1]; k = 3; t = "" + l[k++] + k; }
  state "TextItem" { s = "abc"; t = "" + s[1]; }
  state "Dictionary" { d = [["a", 1], ["b", 2]]; t = "" + d["b"]; }
  state "MissingKey" { l = [["a", 1]]; t = "" + l["c"]; }
  state "Nested" { l = [[1, 2], [3, 4]]; t = "" + l[1][0] + l[0][1]; }
  state "Getter" { t = "" + g[1]; }
  state "NotAList" { x = 5; t = "" + x[0]; }
  state "ItemKeepsItsType" { l = [2, 2.5]; t = "" + (l[0] / 4) + "," + (l[1] * 2); }
}
)";

class ListIndexTest : public sc::ClassCompileTest {};

TEST_F(ListIndexTest, EachFormReadsTheElementOrReportsOnce) {
  QEN_ScriptObject* c = Compile(kIndexProgram, "Reads.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Case {
    const char* state;
    const char* t;
    const char* report;  // the only report, or none
  };
  const Case cases[] = {
      {"Local", "10,30", nullptr},
      {"Property", "x71.500000", nullptr},
      {"IndexRunsOnce", "51", nullptr},
      {"PastTheEnd", "0", "Index out of bounds in <l> with index <2/2>"},
      {"Negative", "0", "Index out of bounds in <l> with index <-1/2>"},
      {"LocalPastTheEnd", "0", "Index out of bounds in <m> with index <0/0>"},
      {"CountedOnce", "04", "Index out of bounds in <l> with index <3/1>"},
      {"TextItem", "98", nullptr},
      {"Dictionary", "2", nullptr},
      {"MissingKey", "0", "Key <c> not found in the dictionary"},
      {"Nested", "32", nullptr},
      // A getter is given the index and answers for the element.
      {"Getter", "10", nullptr},
      {"NotAList", "", "Index only on Lists and Strings"},
      {"ItemKeepsItsType", "0,5.000000", nullptr},
  };
  for (const Case& row : cases) {
    st::RecordingContext context;
    ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String(row.state)), nullptr)) << row.state;
    context.Run();
    QEN_String text;
    context.FindProperty(QEN_String("t"))->GetString(text);
    EXPECT_EQ(std::string(text.CStr()), row.t) << row.state;
    if (row.report) {
      EXPECT_EQ(context.reports.size(), 1u) << row.state;
      EXPECT_EQ(context.Message(0), row.report) << row.state;
    } else {
      EXPECT_TRUE(context.reports.empty()) << row.state << ": " << context.Message(0);
    }
  }
}

}  // namespace
