// Calls: script functions with default, variadic and by-reference arguments,
// argument-count errors, recursion warnings and the depth cap, the frame-stack
// pool, natives (cached pure calls, plug-ins) and every pseudo call.
#include <gtest/gtest.h>

#include <cstring>

#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_extern_value.h"
#include "tests/script/runtime/script_sentence_builders.h"

namespace {

using namespace st;

class ScriptCallsTest : public RunTest {
 protected:
  // A run of one state holding the sentences; the context is kept.
  RecordingContext& RunOnce(Sentences sentences) {
    RecordingContext& context = Start(State("Initial", sentences));
    context.Run();
    return context;
  }
};

TEST_F(ScriptCallsTest, MissingArgumentsTakeTheirDefaultsAndTooManyAreError6) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptObjectProperty* bad = Property("bad", Int(5));
  QEN_ScriptObjectFunction* sum = Function("sum", 3);
  sum->min_args = 1;
  sum->max_args = 3;
  QEN_ScriptValue* fallback = NewScriptValueFor(nullptr);
  fallback->SetInt(1000);
  sum->GetArgument(2)->default_value = fallback;
  sum->sentences.Push(Return(Op(SCRIPT_OP_ADD, Op(SCRIPT_OP_ADD, Var(ArgumentLocal(sum, 0)), Var(ArgumentLocal(sum, 1))),
                                Var(ArgumentLocal(sum, 2)))));
  Publish(sum);
  RecordingContext& context =
      RunOnce({Set(r, CallValue(ScriptCall("sum", {Leaf(Int(1)), Leaf(Int(2))}))),
               Set(bad, CallValue(ScriptCall("sum", {Leaf(Int(1)), Leaf(Int(2)), Leaf(Int(3)), Leaf(Int(4))})))});
  EXPECT_EQ(Get("r"), 1003);
  EXPECT_EQ(Get("bad"), 5);  // the error unwinds before the store
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Function <Thing::sum> not exists with args number <4>");
}

TEST_F(ScriptCallsTest, VariadicExtrasFillTheLastLocalsAndGetReadsThem) {
  QEN_ScriptObjectProperty* count = Property("count");
  QEN_ScriptObjectProperty* first = Property("first");
  QEN_ScriptObjectProperty* beyond = Property("beyond", Int(5));
  QEN_ScriptObjectFunction* many = Function("many", 2, TYPE_VOID);
  many->max_args = SCRIPT_ANY_ARGUMENTS;
  many->sentences.Push(Set(count, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Text("@args"))}))));
  many->sentences.Push(Set(first, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Int(0))}))));
  many->sentences.Push(Set(beyond, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Int(3))}))));
  Publish(many);
  RecordingContext& context = RunOnce({ScriptCall(
      "many", {Leaf(Int(1)), Leaf(Int(2)), Leaf(Int(30)), Leaf(Int(40)), Leaf(Int(50))})});
  EXPECT_EQ(Get("count"), 3);
  EXPECT_EQ(Get("first"), 30);
  EXPECT_EQ(Get("beyond"), 0);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Get of unknown param <3>");
  EXPECT_FALSE(context.reports[0].error);
}

TEST_F(ScriptCallsTest, ByReferenceParametersWriteBackToTheCallersVariables) {
  QEN_ScriptObjectProperty* x = Property("x", Int(1));
  QEN_ScriptObjectFunction* bump = Function("bump", 1, TYPE_VOID);
  bump->GetArgument(0)->by_reference = 1;
  bump->by_reference_count = 1;
  bump->sentences.Push(AddTo(ArgumentLocal(bump, 0), 10));
  Publish(bump);
  // The caller's own local, passed from inside another function.
  QEN_ScriptObjectFunction* outer = Function("outer", 0, TYPE_INT);
  QEN_ScriptObjectProperty* local = Local(*class_, *outer, "v", 1);
  outer->sentences.Push(Set(local, Leaf(Int(5))));
  outer->sentences.Push(ScriptCall("bump", {Var(local)}));
  outer->sentences.Push(Return(Var(local)));
  Publish(outer);
  QEN_ScriptObjectProperty* r = Property("r");
  RecordingContext& context =
      RunOnce({ScriptCall("bump", {Var(x)}), ScriptCall("bump", {Leaf(Int(3))}), Set(r, CallValue(ScriptCall("outer", {})))});
  EXPECT_EQ(Get("x"), 11);
  EXPECT_EQ(Get("r"), 15);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptCallsTest, DeepRecursionWarnsOnceAtLevel100AndARunawayOneIsStopped) {
  QEN_ScriptObjectProperty* r = Property("r");
  // down(n): n <= 0 ? 0 : 1 + down(n - 1)
  QEN_ScriptObjectFunction* down = Function("down", 1);
  QEN_ScriptObjectProperty* n = ArgumentLocal(down, 0);
  down->sentences.Push(If(Op(SCRIPT_OP_LESSEQUAL, Var(n), Leaf(Int(0))), {Return(Leaf(Int(0)))}));
  down->sentences.Push(Return(Op(SCRIPT_OP_ADD, Leaf(Int(1)),
                                 CallValue(ScriptCall("down", {Op(SCRIPT_OP_SUB, Var(n), Leaf(Int(1)))})))));
  Publish(down);
  // forever(): forever()
  QEN_ScriptObjectFunction* forever = Function("forever", 0, TYPE_VOID);
  forever->sentences.Push(ScriptCall("forever", {}));
  Publish(forever);
  QEN_ScriptObjectState* deep = State("Deep", {Set(r, CallValue(ScriptCall("down", {Leaf(Int(300))})))});
  QEN_ScriptObjectState* runaway = State("Runaway", {ScriptCall("forever", {}), Inc(r)});
  RecordingContext& context = Start(deep);
  context.Run();
  EXPECT_EQ(Get("r"), 300);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Function recursive level warning in <down>");
  EXPECT_EQ(script_.GetCallDepth(), 0);
  EXPECT_EQ(down->recursion_depth, 0);

  context.reports.clear();
  context.SetState(context.GetFrames(), runaway);
  context.Run();
  EXPECT_EQ(Get("r"), 300);
  ASSERT_FALSE(context.reports.empty());
  EXPECT_EQ(context.Message(context.reports.size() - 1), "Stack Overbound");
  EXPECT_TRUE(context.reports.back().error);
  EXPECT_EQ(script_.GetCallDepth(), 0);
  EXPECT_EQ(forever->recursion_depth, 0);
  EXPECT_EQ(script_.GetLocalsUsed(), 0u);
}

TEST_F(ScriptCallsTest, APrivateFunctionOfAnotherObjectIsRefused) {
  QEN_ScriptObjectFunction* secret = Function("secret", 0);
  secret->flags = (secret->flags & ~SCRIPT_FUNCTION_ACCESS_MASK) | SCRIPT_SAFETYPE_PRIVATE;
  secret->sentences.Push(Return(Leaf(Int(1))));
  Publish(secret);
  Start(State("Initial", {}));
  RecordingContext other;
  other.Init(class_.get(), nullptr, nullptr);
  EXPECT_EQ(context_->CallFunction(secret, nullptr, nullptr, &other), nullptr);
  ASSERT_EQ(context_->reports.size(), 1u);
  EXPECT_EQ(context_->Message(0), "You can not access to this private function <secret>");
  QEN_ScriptValue* own = context_->CallFunction(secret, nullptr, nullptr, context_.get());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetInt(), 1);
}

TEST_F(ScriptCallsTest, CallsByNameReportWhatTheyCannotFind) {
  Start(State("Initial", {}));
  QEN_ScriptList arguments;
  context_->AddIntArgument(&arguments, 1, false);
  EXPECT_EQ(context_->CallFunctionByName(QEN_String("nope"), &arguments, nullptr, nullptr), nullptr);
  ASSERT_EQ(context_->reports.size(), 1u);
  EXPECT_EQ(context_->Message(0), "Function <nope> with args number <1> not found!");
  ReleaseScriptValue(arguments.GetValue(0));
}

TEST_F(ScriptCallsTest, NestedCallsUseThePoolAndDebugModeListsTheStacks) {
  QEN_ScriptObjectProperty* depth = Property("depth");
  QEN_ScriptObjectFunction* probe = Function("probe", 0, TYPE_VOID);
  probe->sentences.Push(Set(depth, CallValue(NativeCall("Depth", [](QEN_Array*, QEN_ScriptContext* c) -> QEN_ScriptValue* {
    QEN_ScriptValue* value = c->NewValue();
    value->SetInt(c->GetScript()->GetCallDepth() * 100 + c->GetScript()->GetFrameStackCount());
    return value;
  }, {}))));
  Publish(probe);
  QEN_ScriptObjectFunction* outer = Function("outer", 0, TYPE_VOID);
  outer->sentences.Push(ScriptCall("probe", {}));
  Publish(outer);
  script_.SetValueCounting(true);
  RecordingContext& context = RunOnce({ScriptCall("outer", {})});
  script_.SetValueCounting(false);
  // Two calls deep; debug mode lists the state's frames and both calls.
  EXPECT_EQ(Get("depth"), 203);
  EXPECT_EQ(script_.GetCallDepth(), 0);
  EXPECT_EQ(script_.GetFrameStackCount(), 0);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptCallsTest, ALaterOverrideRegisteredUnderTheSameEntryIsReached) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptObjectFunction* first = Function("f", 0);
  first->sentences.Push(Return(Leaf(Int(1))));
  Publish(first);
  QEN_ScriptObjectFunction* second = Function("f", 0);
  second->sentences.Push(Return(Leaf(Int(2))));
  ASSERT_NE(first->table_entry, nullptr);
  first->table_entry->value = second;
  QEN_ScriptSentenceCall* direct = ScriptCall("f", {}, first);
  direct->flags |= SCRIPT_CALL_DIRECT;
  QEN_ScriptObjectProperty* d = Property("d");
  RunOnce({Set(r, CallValue(ScriptCall("f", {}, first))), Set(d, CallValue(direct))});
  EXPECT_EQ(Get("r"), 2);
  EXPECT_EQ(Get("d"), 1);
}

// ---- Natives ----

int g_native_runs = 0;
QEN_ScriptValue* CountingNative(QEN_Array* arguments, QEN_ScriptContext* context) {
  ++g_native_runs;
  QEN_ScriptValue* value = context->NewValue();
  value->SetInt(static_cast<QEN_ScriptValue*>(arguments->Get(0))->GetInt() * 2);
  return value;
}

TEST_F(ScriptCallsTest, ACachedPureCallRunsItsNativeOnce) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptSentenceCall* call = NativeCall("twice", CountingNative, {Leaf(Int(21))});
  call->call_mode = 1;
  g_native_runs = 0;
  RecordingContext& context = RunOnce({AddTo(r, 0), Assign(SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL, r, CallValue(call))});
  context.Run();
  EXPECT_EQ(g_native_runs, 1);
  EXPECT_EQ(Get("r"), 84);
  EXPECT_EQ(call->call_mode, 2);
}

TEST_F(ScriptCallsTest, AnAliasCallGivesACopyOfItsValue) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptValue* alias = NewScriptValueFor(nullptr);
  alias->SetInt(55);
  QEN_ScriptSentenceCall* call = NativeCall("ALIAS", nullptr, {});
  call->call_mode = 3;
  call->target = alias;
  RunOnce({Set(r, CallValue(call))});
  EXPECT_EQ(Get("r"), 55);
  EXPECT_EQ(alias->GetInt(), 55);
  ReleaseScriptValue(alias);
}

TEST_F(ScriptCallsTest, AMissingNativeIsError6AndANullArgumentError19) {
  QEN_ScriptObjectProperty* r = Property("r", Int(3));
  QEN_ScriptObjectFunction* nothing = Function("nothing", 0, TYPE_VOID);
  nothing->sentences.Push(Simple(SCRIPT_SENTENCE_NOP));
  Publish(nothing);
  QEN_ScriptObjectState* missing = State("Missing", {NativeCall("Gone", nullptr, {Leaf(Int(1))})});
  QEN_ScriptObjectState* null_arg =
      State("NullArg", {Set(r, CallValue(NativeCall("Trace", TraceNative, {CallValue(ScriptCall("nothing", {}))})))});
  RecordingContext& context = Start(missing);
  context.Run();
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Function <Gone> not exists with args number <1>");
  context.reports.clear();
  context.SetState(context.GetFrames(), null_arg);
  context.Run();
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "function <Trace> argument <0> is null");
  EXPECT_EQ(Get("r"), 3);
}

void PluginJoin(ScriptExternValue* arguments, int32_t count, ScriptExternValue* result) {
  // text + number: "<text>:<number>"
  static char buffer[64];
  if (count != 2 || arguments[0].kind != SCRIPT_EXTERN_TEXT) return;
  std::snprintf(buffer, sizeof buffer, "%s:%d", static_cast<const char*>(arguments[0].data),
                static_cast<int>(arguments[1].value.i32));
  result->kind = SCRIPT_EXTERN_TEXT;
  result->owned = 0;
  result->value.u32 = static_cast<uint32_t>(std::strlen(buffer));
  result->data = buffer;
}

TEST_F(ScriptCallsTest, PluginFunctionsExchangeExternValueRecords) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptSentenceCall* call =
      MakeCall(SCRIPT_SENTENCE_CALL, "Join", reinterpret_cast<void*>(&PluginJoin), SCRIPT_CALL_PLUGIN,
               {Leaf(Text("ab")), Leaf(Int(42))});
  RecordingContext& context = RunOnce({Set(r, CallValue(call))});
  EXPECT_EQ(Text(*context.FindProperty(QEN_String("r"))), "ab:42");
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

// ---- Pseudo calls ----

TEST_F(ScriptCallsTest, CallPseudoCallCallsByNameWithAListOfArguments) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptObjectProperty* e25 = Property("e25", Int(9));
  QEN_ScriptObjectFunction* add = Function("add", 2);
  add->sentences.Push(Return(Op(SCRIPT_OP_ADD, Var(ArgumentLocal(add, 0)), Var(ArgumentLocal(add, 1)))));
  Publish(add);
  auto call_with = [](QEN_ScriptExpression* list) {
    return CallValue(Pseudo(SCRIPT_SENTENCE_CALL_CALL, "_call", {Leaf(Text("add")), list}));
  };
  QEN_ScriptObjectState* good = State("Good", {Set(r, call_with(ListLiteral({Leaf(Int(20)), Leaf(Int(22))})))});
  QEN_ScriptObjectState* not_list = State("NotList", {Set(e25, call_with(Leaf(Int(5))))});
  QEN_ScriptObjectState* unknown =
      State("Unknown", {Set(e25, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_CALL, "_call", {Leaf(Text("zzz"))})))});
  QEN_ScriptObjectState* fewer =
      State("Fewer", {Set(e25, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_CALL, "_call", {Leaf(Text("add"))})))});
  RecordingContext& context = Start(good);
  context.Run();
  EXPECT_EQ(Get("r"), 42);
  const char* expected[] = {"Attempt to call <add> with arguments not in list", "Function <zzz> not exists with args number <0>",
                            "Attempting to call the function <add> with less arguments than needed <2>"};
  QEN_ScriptObjectState* failing[] = {not_list, unknown, fewer};
  for (int i = 0; i < 3; ++i) {
    context.reports.clear();
    context.SetState(context.GetFrames(), failing[i]);
    context.Run();
    ASSERT_EQ(context.reports.size(), 1u) << i;
    EXPECT_EQ(context.Message(0), expected[i]);
  }
  EXPECT_EQ(Get("e25"), 9);  // errors unwind before the store
}

TEST_F(ScriptCallsTest, CallPseudoCallLooksAgainWhenTheNameChanges) {
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptObjectProperty* fn = Property("fn", Text("add"));
  QEN_ScriptObjectFunction* add = Function("add", 2);
  add->sentences.Push(Return(Op(SCRIPT_OP_ADD, Var(ArgumentLocal(add, 0)), Var(ArgumentLocal(add, 1)))));
  Publish(add);
  QEN_ScriptObjectFunction* sub = Function("sub", 2);
  sub->sentences.Push(Return(Op(SCRIPT_OP_SUB, Var(ArgumentLocal(sub, 0)), Var(ArgumentLocal(sub, 1)))));
  Publish(sub);
  RecordingContext& context = Start(State(
      "Initial", {Set(r, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_CALL, "_call",
                                          {Var(fn), ListLiteral({Leaf(Int(20)), Leaf(Int(22))})})))}));
  std::vector<int> seen;
  for (const char* name : {"add", "add", "sub", "add"}) {
    context.FindProperty(QEN_String("fn"))->SetString(QEN_String(name));
    context.Run();
    seen.push_back(Get("r"));
  }
  EXPECT_EQ(seen, (std::vector<int>{42, 42, -2, 42}));
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptCallsTest, SetGetUnsetClearAndImplementsWorkOnProperties) {
  QEN_ScriptObjectProperty* speed = Property("speed", Int(1));
  auto* constant = new QEN_ScriptObjectProperty(QEN_String("LIMIT"));
  constant->SetInt(10);
  class_->AddGlobal(constant);
  QEN_ScriptObjectProperty* results = Property("results", Values({}));
  QEN_ScriptValue score;
  score.SetInt(300);
  ASSERT_NE(script_.NewScriptGlobal(QEN_String("SCORE"), &score), nullptr);
  (void)speed;
  auto pseudo = [](int32_t kind, const char* name, std::initializer_list<QEN_ScriptExpression*> arguments) {
    return CallValue(Pseudo(kind, name, arguments));
  };
  auto record = [&](QEN_ScriptExpression* value) {
    return Assign(SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL, results, ListLiteral({value}));
  };
  RecordingContext& context = RunOnce({
      record(pseudo(SCRIPT_SENTENCE_CALL_SET, "_set", {Leaf(Text("speed")), Leaf(Int(5))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_SET, "_set", {Leaf(Text("fresh")), Leaf(Int(7))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_IMPLEMENTS, "_implements", {Leaf(Text("fresh"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Text("fresh"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Text("LIMIT"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Text("score"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_GET, "_get", {Leaf(Text("missing"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_UNSET, "_unset", {Leaf(Text("fresh"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_IMPLEMENTS, "_implements", {Leaf(Text("fresh"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_IMPLEMENTS, "_implements", {Leaf(Text("LIMIT"))})),
      record(pseudo(SCRIPT_SENTENCE_CALL_SET, "_set", {Leaf(Text("LIMIT")), Leaf(Int(1))})),
  });
  EXPECT_EQ(Get("speed"), 5);
  EXPECT_EQ(Text(*context.FindProperty(QEN_String("results"))), "[1, 2, 2, 7, 10, 300, 0, true, 0, 4]");
  ASSERT_EQ(context.reports.size(), 2u) << Messages();
  EXPECT_EQ(context.Message(0), "Get of unknown property <missing>");
  EXPECT_FALSE(context.reports[0].error);
  EXPECT_EQ(context.Message(1), "Constant declared <LIMIT>");
  EXPECT_TRUE(context.reports[1].error);
}

TEST_F(ScriptCallsTest, StateInstanceofSizeofTypeofAndClear) {
  QEN_ScriptObject* base = new QEN_ScriptObject(&script_);
  base->SetName(QEN_String("Creature"));
  class_->AddBaseClass(base);
  QEN_ScriptObjectProperty* name = Property("name", Text(""));
  QEN_ScriptObjectProperty* kind = Property("kind");
  QEN_ScriptObjectProperty* size = Property("size");
  QEN_ScriptObjectProperty* own = Property("own");
  QEN_ScriptObjectProperty* inherited = Property("inherited");
  QEN_ScriptObjectProperty* none = Property("none", Int(5));
  QEN_ScriptObjectProperty* text = Property("text", Text("hello"));
  auto pseudo = [](int32_t kind_code, const char* call, std::initializer_list<QEN_ScriptExpression*> arguments) {
    return CallValue(Pseudo(kind_code, call, arguments));
  };
  RecordingContext& context = RunOnce({
      Set(name, pseudo(SCRIPT_SENTENCE_CALL_STATE, "_state", {})),
      Set(kind, pseudo(SCRIPT_SENTENCE_CALL_TYPEOF, "_typeof", {Var(text)})),
      Set(size, pseudo(SCRIPT_SENTENCE_CALL_SIZEOF, "_sizeof", {Var(text)})),
      Set(own, pseudo(SCRIPT_SENTENCE_CALL_INSTANCEOF, "_instanceof", {Leaf(Text("thing"))})),
      Set(inherited, pseudo(SCRIPT_SENTENCE_CALL_INSTANCEOF, "_instanceof", {Leaf(Text("Creature"))})),
      Set(none, pseudo(SCRIPT_SENTENCE_CALL_INSTANCEOF, "_instanceof", {Leaf(Text("Rock"))})),
  });
  EXPECT_EQ(Text(*context.FindProperty(QEN_String("name"))), "Initial");
  EXPECT_EQ(Get("kind"), TYPE_STRING);
  QEN_ScriptValue probe;
  probe.SetString(QEN_String("hello"));
  EXPECT_EQ(Get("size"), probe.GetSize());
  EXPECT_EQ(Get("own"), 1);
  EXPECT_EQ(Get("inherited"), 2);
  EXPECT_EQ(Get("none"), 0);
  context.SetState(context.GetFrames(), State("Clearing", {Pseudo(SCRIPT_SENTENCE_CALL_SET, "_set", {Leaf(Text("extra")), Leaf(Int(1))}),
                                                           Pseudo(SCRIPT_SENTENCE_CALL_CLEAR, "_clear", {})}));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("extra")), nullptr);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptCallsTest, EvalAndRunGiveZeroWithoutACompiler) {
  QEN_ScriptObjectProperty* e = Property("e", Int(9));
  QEN_ScriptObjectProperty* r = Property("r", Int(9));
  QEN_ScriptObjectState* evaluating = State("Eval", {Set(e, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_EVAL, "_eval", {Leaf(Text("")) }))),
                                                     Inc(e)});
  QEN_ScriptObjectState* running = State("Run", {Set(r, CallValue(Pseudo(SCRIPT_SENTENCE_CALL_RUN, "_run", {Leaf(Text("n = 1;"))})))});
  RecordingContext& context = Start(evaluating);
  context.Run();
  EXPECT_EQ(Get("e"), 1);
  context.SetState(context.GetFrames(), running);
  context.Run();
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_TRUE(context.reports[0].error);
  EXPECT_EQ(Get("r"), 9);
}

}  // namespace

namespace {

using namespace st;

TEST_F(ScriptCallsTest, AnExportedScriptFunctionRunsOnTheContextThatExportedIt) {
  QEN_ScriptObjectProperty* hits = Property("hits");
  QEN_ScriptObjectProperty* r = Property("r");
  QEN_ScriptObjectFunction* hit = Function("hit", 1);
  hit->sentences.Push(Inc(hits));
  hit->sentences.Push(Return(Op(SCRIPT_OP_MUL, Var(ArgumentLocal(hit, 0)), Leaf(Int(3)))));
  Publish(hit);
  RecordingContext exporter;
  exporter.Init(class_.get(), nullptr, nullptr);
  NativeFunction record;
  record.kind = NATIVE_KIND_SCRIPT_FUNCTION;
  record.owner_context = &exporter;
  record.function = hit;
  QEN_ScriptSentenceCall* call = NativeCall("OnHit", nullptr, {Leaf(Int(14))});
  call->call_mode = 4;
  call->target = &record;
  RecordingContext& context = RunOnce({Set(r, CallValue(call))});
  EXPECT_EQ(Get("r"), 42);
  EXPECT_EQ(Get("hits"), 0);
  EXPECT_EQ(exporter.FindProperty(QEN_String("hits"))->GetInt(), 1);
  EXPECT_TRUE(context.reports.empty()) << Messages();
}

TEST_F(ScriptCallsTest, ACallByNameIsResolvedAgainForAnInstanceOfAnotherClass) {
  QEN_ScriptObjectFunction* mine = Function("value", 0);
  mine->sentences.Push(Return(Leaf(Int(1))));
  Publish(mine);
  std::unique_ptr<QEN_ScriptObject> other_class(new QEN_ScriptObject(&script_));
  other_class->SetName(QEN_String("Other"));
  auto* theirs = new QEN_ScriptObjectFunction(&script_);
  theirs->name = "value";
  theirs->owner_class = other_class.get();
  theirs->function_id = script_.NextFunctionId();
  Local(*other_class, *theirs, "__#hiddenvar#__value", 0);
  theirs->return_type = QEN_ScriptType(TYPE_INT, QEN_String());
  theirs->sentences.Push(Return(Leaf(Int(2))));
  other_class->AddFunctionBody(theirs);
  other_class->AddFunction(theirs->name, theirs, 0, false);
  std::unique_ptr<QEN_ScriptSentenceCall> call(ScriptCall("value", {}));
  RecordingContext& mine_context = Start(State("Initial", {}));
  RecordingContext other_context;
  other_context.Init(other_class.get(), nullptr, nullptr);
  std::vector<int> seen;
  for (QEN_ScriptContext* context : {static_cast<QEN_ScriptContext*>(&mine_context),
                                     static_cast<QEN_ScriptContext*>(&other_context),
                                     static_cast<QEN_ScriptContext*>(&mine_context)}) {
    QEN_ScriptValue* result = context->ExecuteCall(context->GetFrames(), call.get());
    seen.push_back(result ? result->GetInt() : -1);
    EXPECT_EQ(call->cached_class, context->GetClass()->GetSerial());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
  other_context.Clear();
}

}  // namespace
