// Variable references in every kind of place — locals, properties, globals,
// by-reference arguments, states, index steps on lists, texts, getters and
// call results — read and report the same whether the class was compiled
// from its text, replayed from its token cache or loaded from its class file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/files/file.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/compiler/disk_script_support.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/support/test_support.h"

namespace {

const char* const kReferenceProgram = R"(class Refs {
  globals:
    counter : int;
  properties:
    t : string = "";
    p : int = 4;
    l : list;
    g : list = @(SetG, GetG);
  function SetG(x) { p = x; }
  function GetG(i) { return i * 10; }
  function Bump(&x : int, by : int) : int { x = x + by; return x; }
  function Pair(a : int) { return [a, a + 1]; }
  state "Locals" { a = 3; b = a * p; a += b; t = "" + a + "," + b; }
  state "Global" { counter = 5; counter++; t = "" + counter; }
  state "ByReference" { n = 1; Bump(n, 2); Bump(p, n); t = "" + n + "," + p; }
  state "Indexes" { l = [[1, 2], [3, 4]]; m = "xyz"; k = 1; t = "" + l[k][0] + l[0][k] + m[k] + g[2] + Pair(7)[1]; }
  state "Writes" { l = [1, 2, 3]; l[1] = 9; q = [[0, 0]]; q[0][1] = 5; t = "" + l[1] + q[0][1]; }
  state "Faults" { m = "ab"; k = 5;
    t = "" + m[k]; }
}
)";

struct ReferenceRow {
  const char* state;
  const char* t;
  const char* report;  // the only report, or none
  int line;            // its line
};

const ReferenceRow kReferenceRows[] = {
    {"Locals", "15,12", nullptr, 0},    {"Global", "6", nullptr, 0},
    {"ByReference", "3,7", nullptr, 0}, {"Indexes", "32121208", nullptr, 0},
    {"Writes", "95", nullptr, 0},       {"Faults", "0", "Index out of bounds in <String> with index <5/2>", 19},
};

// Reports with the line the running sentence started on.
class ReferenceLineContext : public st::RecordingContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool trace, bool error, QEN_String* out) override {
    st::RecordingContext::MessageHook(text, prefix, trace, error, out);
    const ScriptDebugInfo* at = GetRunningContext() ? GetRunningContext()->GetSourcePosition() : nullptr;
    lines.push_back(at ? at->line : -1);
  }
  std::vector<int> lines;
};

void ExpectReferenceRows(QEN_ScriptObject* c, const char* form, const std::string& error, bool lines = true) {
  SCOPED_TRACE(form);
  ASSERT_NE(c, nullptr) << error;
  for (const ReferenceRow& row : kReferenceRows) {
    SCOPED_TRACE(row.state);
    ReferenceLineContext context;
    ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String(row.state)), nullptr));
    context.Run();
    QEN_String text;
    context.FindProperty(QEN_String("t"))->GetString(text);
    EXPECT_EQ(std::string(text.CStr()), row.t);
    if (row.report) {
      ASSERT_EQ(context.reports.size(), 1u);
      EXPECT_EQ(context.Message(0), row.report);
      if (lines) {
        EXPECT_EQ(context.lines[0], row.line);
      }
    } else {
      EXPECT_TRUE(context.reports.empty()) << context.Message(0);
    }
  }
}

class VariableReferenceFormsTest : public sc::ClassCompileTest {
 protected:
  void ExpectRows(QEN_ScriptObject* c, const char* form) { ExpectReferenceRows(c, form, Error()); }
  std::string SaveClass(QEN_ScriptObject* c, const std::string& path) {
    {
      File out(path.c_str(), "wb");
      out.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
      c->Save(out);
    }
    return kt::ReadFileText(path);
  }
  QEN_ScriptObject* LoadBytes(const std::string& bytes) {
    held_.push_back(bytes);
    File file;
    file.OpenMemory(held_.back().data(), static_cast<uint32_t>(held_.back().size()), 0, false);
    QEN_ScriptObject* c = script_.CompileStream(&file, QEN_String("refs.pi.obj"));
    if (c) compiled_.push_back(c);
    return c;
  }
  // Every address step under the node, and those of them with index steps.
  static void CountSteps(const QEN_ScriptExpression* node, uint32_t& steps, uint32_t& indexed) {
    if (!node) return;
    if (node->IsLeaf()) {
      CountSteps(node->Value(), steps, indexed);
      return;
    }
    CountSteps(node->Left(), steps, indexed);
    CountSteps(node->Right(), steps, indexed);
  }
  static void CountSteps(const QEN_ScriptValue* value, uint32_t& steps, uint32_t& indexed) {
    if (!value) return;
    const QEN_Array& addresses = value->GetAddresses();
    for (uint32_t i = 0; i < addresses.GetCount(); ++i) {
      auto* step = static_cast<const QEN_ScriptAddress*>(addresses.Get(static_cast<int32_t>(i)));
      ++steps;
      EXPECT_EQ(step->indexes.Array() != nullptr, !step->indexes.IsEmpty());
      if (step->indexes.IsEmpty()) continue;
      ++indexed;
      for (uint32_t j = 0; j < step->indexes.GetCount(); ++j)
        CountSteps(static_cast<const QEN_ScriptExpression*>(step->indexes.Get(static_cast<int32_t>(j))), steps,
                   indexed);
    }
  }
  // Steps and indexed steps of a state's assignments.
  static std::pair<uint32_t, uint32_t> StepCounts(QEN_ScriptObject* c, const char* state) {
    uint32_t steps = 0;
    uint32_t indexed = 0;
    QEN_ScriptObjectBody* body = c->GetStateByName(QEN_String(state));
    EXPECT_NE(body, nullptr);
    for (uint32_t i = 0; body && i < body->sentences.GetCount(); ++i) {
      auto* sentence = static_cast<const QEN_ScriptSentence*>(body->sentences.Get(static_cast<int32_t>(i)));
      EXPECT_EQ(sentence->Shape(), QEN_ScriptSentenceAssignation::kShape);
      if (sentence->Shape() != QEN_ScriptSentenceAssignation::kShape) continue;
      auto* assignment = static_cast<const QEN_ScriptSentenceAssignation*>(sentence);
      CountSteps(assignment->target, steps, indexed);
      CountSteps(assignment->expression, steps, indexed);
    }
    return {steps, indexed};
  }
  std::vector<std::string> held_;
};

TEST_F(VariableReferenceFormsTest, CompiledTextReadsAndReportsEachForm) {
  ExpectRows(Compile(kReferenceProgram, "refs.pi"), "text");
}

TEST_F(VariableReferenceFormsTest, ClassFileRoundTripKeepsEveryStepAndItsBytes) {
  QEN_ScriptObject* c = Compile(kReferenceProgram, "refs.pi");
  ASSERT_NE(c, nullptr) << Error();
  kt::TempDir dir;
  QEN_ScriptObject* loaded = LoadBytes(SaveClass(c, dir.File("a.obj")));
  ExpectRows(loaded, ".obj");
  ASSERT_NE(loaded, nullptr);
  // The index steps survive the file: as many steps, as many of them indexed.
  EXPECT_EQ(StepCounts(loaded, "Indexes"), StepCounts(c, "Indexes"));
  EXPECT_EQ(StepCounts(loaded, "Writes"), StepCounts(c, "Writes"));
  std::string second = SaveClass(loaded, dir.File("b.obj"));
  QEN_ScriptObject* again = LoadBytes(second);
  ExpectRows(again, ".obj twice");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SaveClass(again, dir.File("c.obj")), second);
}

class ReferenceCacheTest : public sc::DiskScriptTest {};

TEST_F(ReferenceCacheTest, TokenCacheReplayGivesTheSameClass) {
  script_.SetTokenCacheWriter(true);
  QEN_ScriptObject* compiled = Compile("refs.pi", kReferenceProgram);
  script_.SetTokenCacheWriter(false);
  ExpectReferenceRows(compiled, "file", Error());
  ASSERT_NE(compiled, nullptr);
  ASSERT_FALSE(kt::ReadFileText(dir_.File("refs.pi.pic")).empty());
  QEN_ScriptObject* replayed = script_.CompileFile(QEN_String(root_.c_str()), QEN_String("refs.pi.pic"));
  if (replayed) compiled_.push_back(replayed);
  // Replayed tokens carry no source lines (the cache holds none): only the
  // texts are compared.
  ExpectReferenceRows(replayed, ".pic", Error(), false);
}

// Plain names hold no index list; stepped names hold theirs, in the compiled
// class and in the loaded one.
TEST_F(VariableReferenceFormsTest, OnlyIndexedStepsHoldIndexLists) {
  QEN_ScriptObject* c = Compile(kReferenceProgram, "refs.pi");
  ASSERT_NE(c, nullptr) << Error();
  kt::TempDir dir;
  QEN_ScriptObject* loaded = LoadBytes(SaveClass(c, dir.File("a.obj")));
  ASSERT_NE(loaded, nullptr) << Error();
  for (QEN_ScriptObject* form : {c, loaded}) {
    auto [steps, indexed] = StepCounts(form, "Indexes");
    EXPECT_GT(steps, indexed);
    EXPECT_GE(indexed, 4u);  // l[k][0], l[0][k], m[k], g[2]
  }
}

}  // namespace
