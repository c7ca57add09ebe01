// States, the run loop and every sentence kind: one update runs the state's
// block once; state changes take effect at the next update; loops, if,
// switch, select and the jumps push and pop frames as the block needs.
#include <gtest/gtest.h>

#include <memory>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_host.h"
#include "tests/script/runtime/script_sentence_builders.h"

namespace {

using namespace st;

class ScriptRunTest : public RunTest {};

TEST_F(ScriptRunTest, EachRunExecutesTheStateBlockOnce) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectState* initial = State("Initial", {Inc(n)});
  RecordingContext& context = Start(initial);
  for (int i = 1; i <= 3; ++i) {
    context.Run();
    EXPECT_EQ(Get("n"), i);
  }
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
  EXPECT_EQ(context.GetRunDepth(), 0);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

// An object made without a state carries no frame stack until something
// needs one; the stack made then runs the state it changes to.
TEST_F(ScriptRunTest, AnObjectStartedWithoutAStateRunsTheStateItChangesToLater) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectState* initial = State("Initial", {Inc(n)});
  RecordingContext& context = Start(nullptr);
  context.Run();
  EXPECT_EQ(Get("n"), 0);
  ASSERT_TRUE(context.ChangeState(context.GetFrames(), QEN_String("Initial")));
  context.Run();
  context.Run();
  EXPECT_EQ(Get("n"), 2);
  EXPECT_EQ(context.GetCurrentState(), initial);
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
  context.ClearFrames();
  context.Run();
  EXPECT_EQ(Get("n"), 2);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

// Within an update pass a state runs once however many callers ask; the
// next pass runs it again, and outside a pass every ask runs it. A context
// that ran and ends within the pass is forgotten by it (the pass's end must
// not touch it), and none of this makes the record of rare fields.
TEST_F(ScriptRunTest, AStateRunsOncePerUpdatePassAndAContextEndedInThePassIsForgotten) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectState* initial = State("Initial", {Inc(n)});
  RecordingContext& context = Start(initial);
  {
    QEN_ScriptContext::UpdatePass pass;
    auto ended = std::make_unique<RecordingContext>();
    ASSERT_TRUE(ended->Init(class_.get(), initial, nullptr));
    EXPECT_TRUE(ended->RunOncePerPass());
    EXPECT_TRUE(context.RunOncePerPass());
    EXPECT_FALSE(context.RunOncePerPass());
    EXPECT_FALSE(ended->RunOncePerPass());
    ended.reset();
    EXPECT_FALSE(context.RunOncePerPass());
  }
  EXPECT_EQ(Get("n"), 1);
  {
    QEN_ScriptContext::UpdatePass pass;
    EXPECT_TRUE(context.RunOncePerPass());
    EXPECT_FALSE(context.RunOncePerPass());
  }
  EXPECT_EQ(Get("n"), 2);
  EXPECT_TRUE(context.RunOncePerPass());
  EXPECT_TRUE(context.RunOncePerPass());
  EXPECT_EQ(Get("n"), 4);
  EXPECT_FALSE(context.HasExtras());
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptRunTest, AnEmptyStateAndNoStateRunNothing) {
  QEN_ScriptObjectState* empty = State("Empty", {});
  RecordingContext& context = Start(empty);
  context.Run();
  EXPECT_EQ(context.GetCurrentState(), empty);
  context.ClearFrames();
  context.Run();
  EXPECT_EQ(context.GetCurrentState(), nullptr);
  EXPECT_TRUE(context.reports.empty());
}

TEST_F(ScriptRunTest, AStateChangeEndsTheUpdateAndTheNewStateRunsNextTime) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* m = Property("m");
  QEN_ScriptObjectState* initial =
      State("Initial", {Inc(n), Pseudo(SCRIPT_SENTENCE_CALL_CHANGE, "_change", {Leaf(Text("Other"))}), AddTo(n, 100)});
  QEN_ScriptObjectState* other = State("Other", {Inc(m)});
  RecordingContext& context = Start(initial);
  context.Run();
  EXPECT_EQ(Get("n"), 1);
  EXPECT_EQ(Get("m"), 0);
  EXPECT_EQ(context.GetCurrentState(), other);
  context.Run();
  EXPECT_EQ(Get("n"), 1);
  EXPECT_EQ(Get("m"), 1);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptRunTest, SetStateToTheCurrentStateRestartsNothing) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectState* initial = State("Initial", {Inc(n)});
  RecordingContext& context = Start(initial);
  auto* frame = static_cast<ScriptFrame*>(context.GetFrames()->Get(0));
  frame->program_counter = 1;
  EXPECT_TRUE(context.SetState(context.GetFrames(), initial));
  EXPECT_EQ(context.GetFrames()->Get(0), frame);
  EXPECT_EQ(frame->program_counter, 1);
  EXPECT_FALSE(context.GetStop());
  EXPECT_FALSE(context.SetState(context.GetFrames(), nullptr));
}

TEST_F(ScriptRunTest, ChangeStateFindsBaseStatesAndWarnsForUnknownOnes) {
  QEN_ScriptObject* base = new QEN_ScriptObject(&script_);
  base->SetName(QEN_String("Base"));
  auto* inherited = new QEN_ScriptObjectState(&script_);
  inherited->name = "Walk";
  base->AddState(inherited);
  class_->AddBaseClass(base);
  QEN_ScriptObjectState* initial = State("Initial", {});
  RecordingContext& context = Start(initial);
  EXPECT_TRUE(context.ChangeState(context.GetFrames(), QEN_String("walk")));
  EXPECT_EQ(context.GetCurrentState(), inherited);
  EXPECT_FALSE(context.ChangeState(context.GetFrames(), QEN_String("Fly")));
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "State <Fly> not found!");
  EXPECT_FALSE(context.reports[0].error);
  EXPECT_EQ(context.GetCurrentState(), inherited);
}

TEST_F(ScriptRunTest, AfterARuntimeErrorNothingRunsUntilTheStateChanges) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* u = Property("u", Undefined());
  QEN_ScriptObjectProperty* m = Property("m");
  QEN_ScriptObjectState* initial = State("Initial", {Inc(n), AddTo(u, 1), Inc(n)});
  QEN_ScriptObjectState* other = State("Other", {Inc(m)});
  RecordingContext& context = Start(initial);
  context.Run();
  EXPECT_EQ(Get("n"), 1);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Operator <+=> not supported");
  EXPECT_TRUE(context.reports[0].error);
  EXPECT_EQ(context.GetCurrentState(), initial);
  context.Run();
  context.SetState(context.GetFrames(), initial);
  context.Run();
  EXPECT_EQ(Get("n"), 1);
  context.SetState(context.GetFrames(), other);
  context.Run();
  EXPECT_EQ(Get("m"), 1);
}

TEST_F(ScriptRunTest, AStateChangeInsideAFunctionTakesEffectWhenTheOutermostCallReturns) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectState* other = State("Other", {});
  QEN_ScriptObjectFunction* inner = Function("inner", 0, TYPE_VOID);
  inner->sentences.Push(Pseudo(SCRIPT_SENTENCE_CALL_CHANGE, "_change", {Leaf(Text("Other"))}));
  inner->sentences.Push(AddTo(n, 10));
  Publish(inner);
  QEN_ScriptObjectFunction* outer = Function("outer", 0, TYPE_VOID);
  outer->sentences.Push(ScriptCall("inner", {}));
  outer->sentences.Push(AddTo(n, 100));
  Publish(outer);
  QEN_ScriptObjectState* initial = State("Initial", {ScriptCall("outer", {}), AddTo(n, 1000)});
  RecordingContext& context = Start(initial);
  context.Run();
  EXPECT_EQ(Get("n"), 110);
  EXPECT_EQ(context.GetCurrentState(), other);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

// ---- Loops ----

TEST_F(ScriptRunTest, RepRunsItsBodyCountTimesAndAtLeastOnce) {
  struct Row {
    QEN_ScriptExpression* count;
    int runs;
  };
  const std::vector<Row> rows = {{Leaf(Int(3)), 3}, {Leaf(Int(1)), 1},         {Leaf(Int(0)), 1},
                                 {Leaf(Int(-5)), 1}, {Leaf(Int(INT32_MIN)), 1}, {nullptr, 1}};
  auto* state = new QEN_ScriptObjectState(&script_);
  state->name = "Initial";
  for (size_t i = 0; i < rows.size(); ++i) {
    QEN_ScriptObjectProperty* n = Property(("n" + std::to_string(i)).c_str());
    state->sentences.Push(Rep(rows[i].count, {Inc(n)}));
  }
  class_->AddState(state);
  RecordingContext& context = Start(state);
  context.Run();
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Get(("n" + std::to_string(i)).c_str()), rows[i].runs) << i;
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptRunTest, WhileTestsFirstAndDoWhileRunsOnce) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* m = Property("m");
  QEN_ScriptObjectProperty* k = Property("k");
  RecordingContext& context = Start(State(
      "Initial", {While(Leaf(Bool(false)), {Inc(n)}), DoWhile(Leaf(Bool(false)), {Inc(m)}),
                  While(Op(SCRIPT_OP_LESS, Var(k), Leaf(Int(4))), {Inc(k)})}));
  context.Run();
  EXPECT_EQ(Get("n"), 0);
  EXPECT_EQ(Get("m"), 1);
  EXPECT_EQ(Get("k"), 4);
}

TEST_F(ScriptRunTest, ForRunsTheStepAfterEachRoundAndContinueStillStepsIt) {
  QEN_ScriptObjectProperty* i = Property("i");
  QEN_ScriptObjectProperty* n = Property("n");
  RecordingContext& context =
      Start(State("Initial", {For(Set(i, Leaf(Int(0))), Op(SCRIPT_OP_LESS, Var(i), Leaf(Int(3))), Inc(i),
                                  {Inc(n), If(Op(SCRIPT_OP_EQUAL, Var(i), Leaf(Int(1))), {Simple(SCRIPT_SENTENCE_CONTINUE)}),
                                   AddTo(n, 10)})}));
  context.Run();
  EXPECT_EQ(Get("i"), 3);
  EXPECT_EQ(Get("n"), 3 + 20);
}

TEST_F(ScriptRunTest, AConditionWithoutAValueIsAnErrorAndFalse) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectFunction* nothing = Function("nothing", 0, TYPE_VOID);
  nothing->sentences.Push(Simple(SCRIPT_SENTENCE_NOP));
  Publish(nothing);
  RecordingContext& context = Start(State("Initial", {While(CallValue(ScriptCall("nothing", {})), {Inc(n)})}));
  context.Run();
  EXPECT_EQ(Get("n"), 0);
  ASSERT_FALSE(context.reports.empty());
  EXPECT_EQ(context.Message(0),
            "ExecuteCondition -> Execute Expression -> Value is null! You are not returning a value in a function");
}

TEST_F(ScriptRunTest, BreakLeavesTheLoopFromNestedBlocksAndTheSentencesAfterItRun) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* after = Property("after");
  RecordingContext& context =
      Start(State("Initial", {Rep(Leaf(Int(10)), {Inc(n), If(Op(SCRIPT_OP_EQUAL, Var(n), Leaf(Int(4))),
                                                               {Block({Simple(SCRIPT_SENTENCE_BREAK)})})}),
                              Inc(after)}));
  context.Run();
  EXPECT_EQ(Get("n"), 4);
  EXPECT_EQ(Get("after"), 1);
}

// A rep in its last round has no count left; it is still the loop that break
// and continue stop at, so the sentences after it run.
TEST_F(ScriptRunTest, BreakAndContinueInTheLastRoundOfARepStayInsideIt) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* after = Property("after");
  QEN_ScriptObjectProperty* outer = Property("outer");
  RecordingContext& context = Start(State(
      "Initial",
      {Rep(Leaf(Int(2)), {Inc(outer), Rep(Leaf(Int(3)), {Inc(n), If(Op(SCRIPT_OP_EQUAL, Var(n), Leaf(Int(3))),
                                                                      {Simple(SCRIPT_SENTENCE_BREAK)})}),
                          Rep(Leaf(Int(1)), {Simple(SCRIPT_SENTENCE_CONTINUE), AddTo(n, 100)}), Inc(after)})}));
  context.Run();
  EXPECT_EQ(Get("outer"), 2);
  EXPECT_EQ(Get("n"), 6);
  EXPECT_EQ(Get("after"), 2);
}

// ---- if, switch and select ----

TEST_F(ScriptRunTest, IfChoosesTheFirstTrueBranchElseTheElseBody) {
  QEN_ScriptObjectProperty* x = Property("x");
  auto* sentence = new QEN_ScriptSentenceIfElse();
  for (int i = 1; i <= 2; ++i) {
    auto* branch = new ScriptIfBranch();
    branch->condition = Condition(Op(SCRIPT_OP_EQUAL, Var(x), Leaf(Int(i))));
    branch->body.Push(Trace(i));
    sentence->branches.Push(branch);
  }
  sentence->else_body.Push(Trace(9));
  RecordingContext& context = Start(State("Initial", {sentence, If(Leaf(Bool(true)), {})}));
  for (int value : {2, 1, 5}) {
    context.FindProperty(QEN_String("x"))->SetInt(value);
    context.Run();
  }
  EXPECT_EQ(TraceLog(), (std::vector<int>{2, 1, 9}));
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
}

TEST_F(ScriptRunTest, SwitchFallsThroughToLaterCasesAndTheDefault) {
  QEN_ScriptObjectProperty* x = Property("x");
  QEN_ScriptObjectProperty* tests = Property("tests");
  // The selector counts how often it is evaluated.
  auto selector = [&] { return CallValue(NativeCall("Sel", [](QEN_Array*, QEN_ScriptContext* c) -> QEN_ScriptValue* {
    QEN_ScriptObjectProperty* counter = c->FindProperty(QEN_String("tests"));
    counter->SetInt(counter->GetInt() + 1);
    QEN_ScriptValue* value = c->NewValue();
    value->SetInt(c->FindProperty(QEN_String("x"))->GetInt());
    return value;
  }, {})); };
  QEN_ScriptSentence* plain = Switch(SCRIPT_SENTENCE_SWITCH, selector(),
                                     {{CaseOp(SCRIPT_OP_EQUAL, 1), {Trace(1)}}, {CaseOp(SCRIPT_OP_EQUAL, 2), {Trace(2)}}},
                                     {Trace(3)});
  QEN_ScriptSentence* breaking = Switch(SCRIPT_SENTENCE_SWITCH, Var(x),
                                        {{CaseOp(SCRIPT_OP_EQUAL, 1), {Trace(11), Simple(SCRIPT_SENTENCE_BREAK)}},
                                         {CaseOp(SCRIPT_OP_GREAT, 5), {Trace(12)}}},
                                        {Trace(13)});
  RecordingContext& context = Start(State("Initial", {plain, breaking}));
  for (int value : {1, 9, 2}) {
    context.FindProperty(QEN_String("x"))->SetInt(value);
    context.Run();
  }
  EXPECT_EQ(TraceLog(), (std::vector<int>{1, 2, 3, 11, 3, 12, 13, 2, 3, 13}));
  EXPECT_EQ(Get("tests"), 1 + 2 + 2);
  (void)tests;
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptRunTest, SelectRunsOneBodyThePassingEmptyCasesOnward) {
  QEN_ScriptObjectProperty* x = Property("x");
  auto make = [&](QEN_ScriptExpression* selector) {
    return Switch(SCRIPT_SENTENCE_SELECT, selector,
                  {{Leaf(Int(0)), {Trace(0)}}, {nullptr, {}, true}, {Leaf(Int(2)), {}}, {Leaf(Int(3)), {Trace(3)}}},
                  {Trace(9)});
  };
  QEN_ScriptObjectFunction* nothing = Function("nothing", 0, TYPE_VOID);
  nothing->sentences.Push(Simple(SCRIPT_SENTENCE_NOP));
  Publish(nothing);
  RecordingContext& context = Start(State("Initial", {make(Var(x))}));
  for (int value : {0, 2, 1, -1, 3, 7}) {
    context.FindProperty(QEN_String("x"))->SetInt(value);
    context.Run();
  }
  EXPECT_EQ(TraceLog(), (std::vector<int>{0, 3, 9, 9, 3, 9}));
  TraceLog().clear();
  context.SetState(context.GetFrames(), State("NoValue", {make(CallValue(ScriptCall("nothing", {})))}));
  context.Run();
  EXPECT_EQ(TraceLog(), (std::vector<int>{9}));
}

TEST_F(ScriptRunTest, ContinueInsideASwitchContinuesTheEnclosingLoop) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* skipped = Property("skipped");
  RecordingContext& context = Start(State(
      "Initial", {Rep(Leaf(Int(3)), {Inc(n), Switch(SCRIPT_SENTENCE_SWITCH, Var(n),
                                                    {{CaseOp(SCRIPT_OP_GREAT, 0), {Simple(SCRIPT_SENTENCE_CONTINUE)}}},
                                                    {}),
                                     Inc(skipped)})}));
  context.Run();
  EXPECT_EQ(Get("n"), 3);
  EXPECT_EQ(Get("skipped"), 0);
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
}

// ---- Jumps and state sentences ----

TEST_F(ScriptRunTest, ReturnInAStateEndsTheUpdateAndTheBlockStartsAgain) {
  QEN_ScriptObjectProperty* n = Property("n");
  RecordingContext& context =
      Start(State("Initial", {Trace(1), Rep(Leaf(Int(5)), {Block({Return(Var(n))})}), Trace(2)}));
  context.Run();
  context.Run();
  EXPECT_EQ(TraceLog(), (std::vector<int>{1, 1}));
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptRunTest, ExitAndAStateLevelBreakLeaveNoState) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* m = Property("m");
  QEN_ScriptObjectState* exiting = State("Exiting", {Inc(n), Block({Simple(SCRIPT_SENTENCE_EXIT)}), Inc(n)});
  QEN_ScriptObjectState* breaking = State("Breaking", {Inc(m), Simple(SCRIPT_SENTENCE_BREAKSTATE), Inc(m)});
  RecordingContext& context = Start(exiting);
  context.Run();
  EXPECT_EQ(context.GetCurrentState(), nullptr);
  EXPECT_TRUE(context.GetFrames()->IsEmpty());
  context.Run();
  EXPECT_EQ(Get("n"), 1);
  context.SetState(context.GetFrames(), breaking);
  context.Run();
  EXPECT_EQ(context.GetCurrentState(), nullptr);
  context.Run();
  EXPECT_EQ(Get("m"), 1);
}

TEST_F(ScriptRunTest, ExitInsideAFunctionEndsTheCallerToo) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectFunction* quit = Function("quit", 0, TYPE_INT);
  quit->sentences.Push(Simple(SCRIPT_SENTENCE_EXIT));
  Publish(quit);
  RecordingContext& context = Start(State("Initial", {ScriptCall("quit", {}), Inc(n)}));
  context.Run();
  EXPECT_EQ(Get("n"), 0);
  EXPECT_EQ(context.GetCurrentState(), nullptr);
  EXPECT_EQ(script_.GetCallDepth(), 0);
}

TEST_F(ScriptRunTest, AVirtualStateRunsItsBaseStateFirstOnEveryUpdate) {
  QEN_ScriptObjectProperty* a = Property("a");
  QEN_ScriptObjectProperty* b = Property("b");
  QEN_ScriptObjectState* base = State("BaseWalk", {Inc(a), Trace(1)});
  auto* call = new QEN_ScriptSentenceCallState();
  call->state = base;
  QEN_ScriptObjectState* walk = State("Walk", {call, Inc(b), Trace(2)});
  RecordingContext& context = Start(walk);
  context.Run();
  context.Run();
  EXPECT_EQ(Get("a"), 2);
  EXPECT_EQ(Get("b"), 2);
  EXPECT_EQ(TraceLog(), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(context.GetCurrentState(), walk);
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
}

TEST_F(ScriptRunTest, AnErrorInACalledBaseStateStopsTheCallingStateToo) {
  QEN_ScriptObjectProperty* u = Property("u", Undefined());
  QEN_ScriptObjectProperty* b = Property("b");
  QEN_ScriptObjectState* base = State("BaseWalk", {Inc(u)});
  auto* call = new QEN_ScriptSentenceCallState();
  call->state = base;
  QEN_ScriptObjectState* walk = State("Walk", {call, Inc(b)});
  RecordingContext& context = Start(walk);
  context.Run();
  context.Run();
  EXPECT_EQ(Get("b"), 0);
  EXPECT_EQ(context.GetCurrentState(), walk);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Operator <++> not supported");
}

TEST_F(ScriptRunTest, UnknownKindsAndTheCastSentenceOnlyMoveTheSourcePosition) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptSentence* odd = Simple(48);
  odd->debug_info = new ScriptDebugInfo();
  odd->debug_info->line = 42;
  auto* cast = new QEN_ScriptSentenceCast();
  cast->expression = Op(SCRIPT_OP_ADD, Var(n), Leaf(Int(1)));
  RecordingContext& context = Start(State("Initial", {Simple(0), cast, Simple(SCRIPT_SENTENCE_NATIVE), odd}));
  context.Run();
  ASSERT_NE(context.GetSourcePosition(), nullptr);
  EXPECT_EQ(context.GetSourcePosition()->line, 42);
  EXPECT_EQ(Get("n"), 0);
  EXPECT_TRUE(context.reports.empty());
}

// ---- Background mode ----

int g_idle_frames = 0;
QEN_ScriptContext* g_idle_context = nullptr;
int32_t g_idle_depth_seen = -1;  // the least depth any idle frame saw
bool CountIdleFrame() {
  int32_t depth = g_idle_context ? g_idle_context->GetIdleDepth() : -1;
  if (g_idle_depth_seen < 0 || depth < g_idle_depth_seen) g_idle_depth_seen = depth;
  return ++g_idle_frames >= 3;
}

TEST_F(ScriptRunTest, BackgroundModeRunsAnEngineFrameEachTimeALoopRestartsAndStopsOnQuit) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* after = Property("after");
  RecordingContext& context = Start(State("Initial", {While(Leaf(Bool(true)), {Inc(n)}), Inc(after)}));
  g_idle_frames = 0;
  g_idle_context = &context;
  g_idle_depth_seen = -1;
  SetScriptIdleFrame(CountIdleFrame);
  context.SetBackgroundMode(true);
  context.Run();
  SetScriptIdleFrame(nullptr);
  g_idle_context = nullptr;
  EXPECT_EQ(g_idle_frames, 3);
  // Meanwhile the context counted as blocked (what a service asks before
  // running its update again).
  EXPECT_EQ(g_idle_depth_seen, 1);
  EXPECT_EQ(Get("n"), 3);
  EXPECT_EQ(Get("after"), 0);
  EXPECT_EQ(context.GetIdleDepth(), 0);
  EXPECT_EQ(context.GetRunDepth(), 0);
}

// ---- Run-time compiles without a compiler attached ----

TEST_F(ScriptRunTest, RunTimeCompilesFailCleanlyWithoutACompiler) {
  QEN_ScriptObjectProperty* r = Property("r");
  RecordingContext& context = Start(State("Initial", {
      Set(r, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_EVAL, "_eval", {Leaf(Text("1+1"))})))}));
  EXPECT_FALSE(context.RunBlock(QEN_String("x = 1;")));
  EXPECT_FALSE(context.AddCode(QEN_String("function f() {}")));
  context.Run();
  EXPECT_EQ(Get("r"), 0);
}

}  // namespace

namespace {

using namespace st;

// Stand-ins for the compiler: the "text" names what to build.
QEN_ScriptObjectProperty* g_block_target = nullptr;
QEN_ScriptExpression* FakeExpression(QEN_Script*, const QEN_String& text, QEN_ScriptContext*) {
  if (text == "bad") return nullptr;
  return Leaf(Int(static_cast<int32_t>(text.GetLength())));  // a leaf: its value dies with it
}
QEN_ScriptSentence* FakeBlock(QEN_Script*, const QEN_String& text, QEN_ScriptContext*) {
  if (!(text == "{bump}") || !g_block_target) return nullptr;
  return Block({AddTo(g_block_target, 5), Simple(SCRIPT_SENTENCE_RETURN), AddTo(g_block_target, 100)});
}
bool FakeAddCode(QEN_Script*, const QEN_String& text, QEN_ScriptContext*) { return text == "ok"; }

class ScriptRunTimeCompileTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    QEN_Script::RuntimeCompilers compilers;
    compilers.compile_expression = FakeExpression;
    compilers.compile_block = FakeBlock;
    compilers.add_code = FakeAddCode;
    QEN_Script::SetRuntimeCompilers(compilers);
  }
  void TearDown() override {
    QEN_Script::SetRuntimeCompilers(QEN_Script::RuntimeCompilers());
    g_block_target = nullptr;
    RunTest::TearDown();
  }
};

TEST_F(ScriptRunTimeCompileTest, RunBlockRunsTheCompiledBlockAndKeepsTheCallersFlags) {
  QEN_ScriptObjectProperty* n = Property("n");
  g_block_target = n;
  RecordingContext& context = Start(State("Initial", {}));
  context.SetFlags(true, false, true);
  EXPECT_TRUE(context.RunBlock(QEN_String("bump")));
  EXPECT_EQ(Get("n"), 5);
  EXPECT_TRUE(context.GetBreak());
  EXPECT_FALSE(context.GetLeave());
  EXPECT_TRUE(context.GetStop());
  EXPECT_FALSE(context.RunBlock(QEN_String("other")));
  EXPECT_TRUE(context.AddCode(QEN_String("ok")));
}

TEST_F(ScriptRunTimeCompileTest, EvalAndRunPseudoCallsUseTheCompiler) {
  QEN_ScriptObjectProperty* n = Property("n");
  QEN_ScriptObjectProperty* e = Property("e");
  QEN_ScriptObjectProperty* ran = Property("ran");
  QEN_ScriptObjectProperty* failed = Property("failed", Int(9));
  g_block_target = n;
  RecordingContext& context = Start(State(
      "Initial", {Set(e, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_EVAL, "_eval", {Leaf(Text("four"))}))),
                  Set(ran, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_RUN, "_run", {Leaf(Text("bump"))}))),
                  Set(failed, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_EVAL, "_eval", {Leaf(Text("bad"))})))}));
  context.Run();
  EXPECT_EQ(Get("e"), 4);
  EXPECT_EQ(Get("ran"), 1);
  EXPECT_EQ(Get("n"), 5);
  EXPECT_EQ(Get("failed"), 0);
  EXPECT_TRUE(context.reports.empty()) << Messages();  // no compile error was recorded
}

TEST_F(ScriptRunTest, CopyPropertiesFromCopiesDeclaredPropertiesByName) {
  Property("a", Int(1));
  Property("b", Text("x"));
  QEN_ScriptObjectState* idle = State("Idle", {});
  RecordingContext& target = Start(idle);
  RecordingContext source;
  source.Init(class_.get(), nullptr, nullptr);
  source.FindProperty(QEN_String("a"))->SetInt(41);
  source.FindProperty(QEN_String("b"))->SetString(QEN_String("copied"));
  source.AddProperty(QEN_String("dynamic"))->SetInt(3);
  target.CopyPropertiesFrom(&source, nullptr);
  EXPECT_EQ(Get("a"), 41);
  EXPECT_EQ(Text(*target.FindProperty(QEN_String("b"))), "copied");
  EXPECT_EQ(target.FindProperty(QEN_String("dynamic")), nullptr);
  EXPECT_EQ(target.FindProperty(QEN_String("this"))->GetPointerContext(), &target);
}

}  // namespace
