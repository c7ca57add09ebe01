// The reflection natives where a script cannot reach: every native against
// numbers that are not its handles, records freed under a script's handles,
// values going back to the pool, bodies compiled without debug information, a
// declaration without a body ending the function search, the size of a class
// asking a pointer's instance, index expressions evaluated in the calling
// context, and the one message of the family.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "api/core/native_registrars.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/api/core/started_class_test.h"

namespace {

std::vector<std::string> g_reports;
void RecordReport(QEN_ScriptContext*, const char* text, bool) { g_reports.emplace_back(text); }

class ReflectionTest : public StartedClassTest {
 protected:
  void SetUp() override {
    StartedClassTest::SetUp();
    library_ = new NativeLibrary(&script_);
    RegisterScriptReflectionNatives(library_);
    g_reports.clear();
    SetScriptErrorReporter(RecordReport);
  }
  void TearDown() override {
    SetScriptErrorReporter(nullptr);
    if (caller_) caller_->PopTemporaries();
    delete library_;
    StartedClassTest::TearDown();
  }

  // A started context that the natives are called from.
  QEN_ScriptContext* Caller() {
    if (!caller_) {
      caller_ = StartClass("class Caller { properties: n : int = 3; }", "caller.pi");
      if (caller_) caller_->PushTemporaries();
    }
    return caller_;
  }
  QEN_ScriptValue* Temp() {
    QEN_ScriptValue* v = Caller()->NewValue();
    Caller()->RegisterTemp(v);
    return v;
  }
  QEN_ScriptValue* Int(int32_t n) {
    QEN_ScriptValue* v = Temp();
    v->SetInt(n);
    return v;
  }
  QEN_ScriptValue* Text(const char* text) {
    QEN_ScriptValue* v = Temp();
    v->SetString(QEN_String(text));
    return v;
  }
  QEN_ScriptValue* Handle(EngineHandle h) {
    QEN_ScriptValue* v = Temp();
    v->SetPointer(nullptr, h, QEN_String());
    return v;
  }
  QEN_ScriptValue* CallWith(NativeFunction* native, QEN_Array& list) {
    QEN_ScriptValue* result = native->GetCallback()(&list, Caller());
    if (result) Caller()->RegisterTemp(result);
    return result;
  }
  QEN_ScriptValue* Call(const char* name, std::initializer_list<QEN_ScriptValue*> arguments) {
    QEN_Array list(0, 8);
    for (QEN_ScriptValue* v : arguments) list.Push(v);
    NativeFunction* native = library_->FindFunction(QEN_String(name), static_cast<int32_t>(list.GetCount()));
    EXPECT_NE(native, nullptr) << name;
    return native ? CallWith(native, list) : nullptr;
  }
  EngineHandle HandleOf(const char* name, std::initializer_list<QEN_ScriptValue*> arguments) {
    QEN_ScriptValue* v = Call(name, arguments);
    return v ? v->GetPointerHandle() : 0;
  }
  std::string TextOf(QEN_ScriptValue* v) {
    QEN_String out;
    if (v) v->GetString(out);
    return out.CStr();
  }
  // Whether v is what a native of that name and declared type answers for a
  // number it cannot use.
  static ::testing::AssertionResult IsNeutral(const std::string& name, const NativeFunction& native,
                                              QEN_ScriptValue* v) {
    if (!v) return ::testing::AssertionFailure() << "no result";
    static const char* const kTypeLists[] = {"ScriptFunction_GetRetType",     "ScriptFunctionParam_GetType",
                                             "ScriptValue_GetType",           "ScriptSentence_GetType",
                                             "ScriptSentenceCast_GetRetType", "ScriptSentenceCall_GetRetType"};
    QEN_String text;
    switch (native.return_type.type_code) {
      case TYPE_INT: {
        int32_t want = name == "ScriptObject_GetPropertyIndex" || name == "ScriptObject_GetConstantIndex" ? -1 : 0;
        if (v->GetType() == TYPE_INT && v->GetInt() == want) return ::testing::AssertionSuccess();
        break;
      }
      case TYPE_BOOL: {
        // Two of them are declared bool and answer an integer.
        bool integer = name == "ScriptSentenceCall_IsVirtualized" || name == "ScriptSentenceCall_IsImported";
        if (v->GetType() == (integer ? TYPE_INT : TYPE_BOOL) && !v->GetBool()) return ::testing::AssertionSuccess();
        break;
      }
      case TYPE_STRING:
        if (v->GetType() == TYPE_STRING && v->GetString(text).IsEmpty()) return ::testing::AssertionSuccess();
        break;
      case TYPE_POINTER:
        // The one pointer native answering a text.
        if (name == "Script_GetPackagePath") {
          if (v->GetType() == TYPE_STRING && v->GetString(text).IsEmpty()) return ::testing::AssertionSuccess();
        } else if (v->GetType() == TYPE_POINTER && v->GetPointerHandle() == 0) {
          return ::testing::AssertionSuccess();
        }
        break;
      case TYPE_LIST_VALUES: {
        QEN_ScriptList* list = v->GetType() == TYPE_LIST_VALUES ? v->GetList() : nullptr;
        if (!list) break;
        bool type_list = false;
        for (const char* t : kTypeLists) type_list = type_list || name == t;
        if (!type_list && list->GetCount() == 0) return ::testing::AssertionSuccess();
        if (type_list && list->GetCount() == 3 && list->GetInt(0) == 0 && list->GetInt(1) == 0 &&
            list->GetString(text, 2).IsEmpty())
          return ::testing::AssertionSuccess();
        break;
      }
      case TYPE_VALUE:
        if (v->GetType() == TYPE_INT && v->GetInt() == 0) return ::testing::AssertionSuccess();
        break;
    }
    return ::testing::AssertionFailure() << "type " << int(v->GetType()) << " value " << v->GetString(text).CStr();
  }
  // Calls every native with bad as its first argument (0 for the others),
  // except the natives whose first argument accepts it.
  void ExpectAllNeutral(EngineHandle bad, const char* accepting_prefix, const char* what) {
    const QEN_HashTable& functions = library_->GetFunctions();
    ASSERT_GT(functions.GetCount(), 0u);
    for (uint32_t i = 0; i < functions.GetCount(); ++i) {
      QEN_HashEntry* entry = functions.GetEntryAt(i);
      auto* native = static_cast<NativeFunction*>(entry->value);
      std::string name = entry->key.CStr();
      // Their first argument is any value or an index, not a handle.
      if (name == "ScriptValue_ToPointer" || name.rfind("Script_", 0) == 0) continue;
      if (accepting_prefix && name.rfind(accepting_prefix, 0) == 0) continue;
      QEN_Array list(0, 8);
      for (uint32_t a = 0; a < native->min_args; ++a) list.Push(a == 0 ? Handle(bad) : Int(0));
      EXPECT_TRUE(IsNeutral(name, *native, CallWith(native, list))) << name << " with " << what;
    }
    EXPECT_TRUE(g_reports.empty()) << g_reports.front();
  }

  NativeLibrary* library_ = nullptr;
  QEN_ScriptContext* caller_ = nullptr;
};

const char kProgram[] = R"(class Prog {
  properties:
    x : int = 1;
    hp : int = @(SetHp, GetHp);
  function SetHp(v : int) { x = v; }
  function GetHp() : int { return x; }
  function Walk(a : int, s : string = "d") {
    if (a > 1) { x = 2; } else x = 3;
    x = a * 2;
  }
})";

TEST_F(ReflectionTest, NumbersThatAreNotAHandleOfTheKindGiveNeutralResults) {
  ASSERT_NE(StartClass(kProgram, "prog.pi"), nullptr) << Error();
  EngineHandle k = ScriptClassHandle(LastClass());
  EngineHandle walk = HandleOf("ScriptObject_GetFunctionByName", {Handle(k), Text("Walk")});
  EngineHandle choice = HandleOf("ScriptBody_GetSentence", {Handle(walk), Int(0)});
  EngineHandle branch = HandleOf("ScriptSentenceIfElse_GetIf", {Handle(choice), Int(0)});
  ASSERT_NE(branch, 0u);

  // A slot that held a record and was given up.
  int stale_record = 0;
  EngineHandle stale = ProgramHandle(&stale_record, ProgramKindMask(ProgramKind::kExpression));
  ForgetProgramHandle(&stale_record);
  int foreign_object = 0;
  EngineHandle foreign = HandleRegister(&foreign_object, 1ull << 48);

  ExpectAllNeutral(0, nullptr, "the null handle");
  ExpectAllNeutral(0x7FFFFFFF, nullptr, "a number never handed out");
  ExpectAllNeutral(stale, nullptr, "a freed record's handle");
  ExpectAllNeutral(foreign, nullptr, "another engine object");
  ExpectAllNeutral(k, "ScriptObject_", "a class");
  ExpectAllNeutral(branch, "ScriptSentenceIf_", "an if branch");
  HandleUnregister(foreign);
}

TEST_F(ReflectionTest, HandlesOfARecordGoWithTheRecord) {
  ASSERT_NE(Caller(), nullptr) << Error();
  uint32_t live_before = HandleLiveCount();
  QEN_ScriptObject* prog = script_.CompileString(QEN_String(kProgram), QEN_String("prog.pi"));
  ASSERT_NE(prog, nullptr) << Error();
  EngineHandle k = ScriptClassHandle(prog);
  EngineHandle walk = HandleOf("ScriptObject_GetFunctionByName", {Handle(k), Text("Walk")});
  EngineHandle choice = HandleOf("ScriptBody_GetSentence", {Handle(walk), Int(0)});
  EngineHandle branch = HandleOf("ScriptSentenceIfElse_GetIf", {Handle(choice), Int(0)});
  EngineHandle condition = HandleOf("ScriptSentenceIf_GetCondition", {Handle(branch)});
  EngineHandle expression = HandleOf("ScriptCondition_GetExpression", {Handle(condition)});
  EngineHandle leaf = HandleOf("ScriptExpression_GetExpr2", {Handle(expression)});
  EngineHandle value = HandleOf("ScriptExpression_GetValue", {Handle(leaf)});
  EngineHandle parameter = HandleOf("ScriptFunction_GetParam", {Handle(walk), Int(1)});
  EngineHandle fallback = HandleOf("ScriptFunctionParam_GetDefValue", {Handle(parameter)});
  EngineHandle hp = HandleOf("ScriptObject_FindProperty", {Handle(k), Text("hp")});
  EngineHandle accessors = HandleOf("ScriptProperty_GetShortCut", {Handle(hp)});
  EngineHandle target = HandleOf("ScriptSentenceAssignation_GetValue",
                                 {Handle(HandleOf("ScriptBody_GetSentence", {Handle(walk), Int(1)}))});
  EngineHandle address = Call("ScriptValue_GetIndices", {Handle(target)})->GetList()->GetPointer(0);
  const EngineHandle all[] = {k,     walk,      choice,   branch, condition, expression, leaf,
                              value, parameter, fallback, hp,     accessors, target,     address};
  for (EngineHandle h : all) ASSERT_NE(h, 0u);
  // The same record is found under the same number again.
  EXPECT_EQ(HandleOf("ScriptObject_GetFunctionByName", {Handle(k), Text("walk")}), walk);
  EXPECT_EQ(HandleOf("ScriptSentenceIfElse_GetIf", {Handle(choice), Int(0)}), branch);
  EXPECT_EQ(TextOf(Call("ScriptFunctionParam_GetName", {Handle(parameter)})), "s");
  EXPECT_EQ(TextOf(Call("ScriptValue_GetValue", {Handle(fallback)})), "d");

  QEN_ScriptObject::ReleaseResource(prog);
  script_.FlushGarbage();
  for (EngineHandle h : all) EXPECT_EQ(HandleLookup(h, 0), nullptr) << h;
  EXPECT_EQ(TextOf(Call("ScriptFunction_GetName", {Handle(walk)})), "");
  EXPECT_EQ(Call("ScriptSentence_GetCode", {Handle(choice)})->GetInt(), 0);
  EXPECT_EQ(Call("ScriptValue_GetValue", {Handle(fallback)})->GetInt(), 0);
  EXPECT_EQ(Call("ScriptShortCut_GetFunctionGet", {Handle(accessors)})->GetList()->GetCount(), 0u);
  EXPECT_EQ(TextOf(Call("ScriptAddress_GetName", {Handle(address)})), "");
  // Nothing of the program is left in the table.
  EXPECT_EQ(HandleLiveCount(), live_before);
}

TEST_F(ReflectionTest, AValueBackInThePoolIsNoLongerTheOneHandedOut) {
  QEN_ScriptContext* caller = Caller();
  ASSERT_NE(caller, nullptr) << Error();
  caller->PushTemporaries();
  QEN_ScriptValue* temporary = Temp();
  temporary->SetString(QEN_String("kept"));
  EngineHandle value = HandleOf("ScriptValue_ToPointer", {temporary});
  EngineHandle payload = HandleOf("ScriptValue_GetData", {Handle(value)});
  ASSERT_NE(value, 0u);
  ASSERT_NE(payload, 0u);
  EXPECT_EQ(TextOf(Call("ScriptValue_GetValue", {Handle(value)})), "kept");
  // A new payload replaces the old one: its handle goes, the value's stays.
  temporary->SetString(QEN_String("other"));
  EXPECT_EQ(HandleLookup(payload, 0), nullptr);
  EXPECT_EQ(TextOf(Call("ScriptValue_GetValue", {Handle(value)})), "other");
  caller->PopTemporaries();
  script_.FlushGarbage();
  EXPECT_EQ(HandleLookup(value, 0), nullptr);
  // The next value may reuse the memory; the old number does not reach it.
  QEN_ScriptValue* reused = Temp();
  reused->SetInt(5);
  EXPECT_EQ(Call("ScriptValue_GetValue", {Handle(value)})->GetInt(), 0);
}

TEST_F(ReflectionTest, DebugRecordsOnlyWhenCompiledWithDebugInformation) {
  for (bool debug : {true, false}) {
    script_.SetDebugInformation(debug);
    QEN_ScriptObject* prog = script_.CompileString(QEN_String(kProgram), QEN_String(debug ? "on.pi" : "off.pi"));
    ASSERT_NE(prog, nullptr) << Error();
    EngineHandle walk = HandleOf("ScriptObject_GetFunctionByName", {Handle(ScriptClassHandle(prog)), Text("Walk")});
    for (int32_t i = 0; i < 2; ++i) {
      QEN_ScriptList* info =
          Call("ScriptSentence_GetDebugInfo", {Handle(HandleOf("ScriptBody_GetSentence", {Handle(walk), Int(i)}))})
              ->GetList();
      ASSERT_NE(info, nullptr);
      if (!debug) {
        EXPECT_EQ(info->GetCount(), 0u);
        continue;
      }
      ASSERT_EQ(info->GetCount(), 5u);
      QEN_String text;
      EXPECT_STREQ(info->GetString(text, 1).CStr(), "on.pi");
      EXPECT_STREQ(info->GetString(text, 2).CStr(), "Walk");
      EXPECT_EQ(info->GetInt(3), 8 + i);
      EXPECT_GT(info->GetInt(4), 0);
    }
    QEN_ScriptObject::ReleaseResource(prog);
  }
}

TEST_F(ReflectionTest, FindFunctionFollowsCountsExactnessBasesAndStopsAtADeclaration) {
  ASSERT_NE(StartClass(R"(class Outer {
      class B { function Shout() { } function Pair(a, b, c) { } }
      class D implements B {
        function Pair(a) { }
        function Pair(a, b) { }
        function Opt(a, b = 1) { }
        function Many(a, ...) { }
      }
    })",
                       "outer.pi"),
            nullptr)
      << Error();
  QEN_ScriptObject* d = LastClass()->FindClassByPath(QEN_String("D"));
  QEN_ScriptObject* b = LastClass()->FindClassByPath(QEN_String("B"));
  ASSERT_NE(d, nullptr);
  auto find = [&](const char* name, const std::vector<QEN_ScriptValue*>& more) -> int {
    QEN_Array list(0, 8);
    list.Push(Handle(ScriptClassHandle(d)));
    list.Push(Text(name));
    for (QEN_ScriptValue* v : more) list.Push(v);
    auto* f = static_cast<QEN_ScriptObjectFunction*>(ProgramObject(
        CallWith(library_->FindFunction(QEN_String("ScriptObject_FindFunction"), static_cast<int32_t>(list.GetCount())),
                 list)
            ->GetPointerHandle(),
        ProgramKindMask(ProgramKind::kFunction)));
    if (!f) return -1;
    // Argument range and owner identify the overload: min*10 + max, base ones + 100.
    return (f->owner_class == b ? 100 : 0) + (f->max_args == SCRIPT_ANY_ARGUMENTS ? 9 : f->max_args) + f->min_args * 10;
  };
  struct Case {
    const char* name;
    std::vector<int32_t> count;  // none, or the count, or the count and exact
    int want;
  };
  const Case cases[] = {
      {"Pair", {}, 11},       {"Pair", {1}, 11},    {"Pair", {2}, 22},   {"pair", {2, 1}, 22},
      {"Pair", {1, 1}, 11},   {"Pair", {3}, 133},   {"Pair", {4}, -1},   {"Pair", {-1}, 11},
      {"Opt", {1}, 12},       {"Opt", {1, 1}, -1},  {"Opt", {2, 1}, 12}, {"Shout", {}, 100},
      {"Shout", {0, 1}, 100}, {"Many", {7, 1}, 19}, {"Many", {0}, -1},   {"Missing", {}, -1},
  };
  for (const Case& c : cases) {
    std::vector<QEN_ScriptValue*> more;
    for (int32_t n : c.count) more.push_back(Int(n));
    EXPECT_EQ(find(c.name, more), c.want) << c.name << " " << (c.count.empty() ? -2 : c.count[0]);
  }
  // A declaration without a body in the class ends the search: the base's
  // Shout is not reached, with or without a count.
  const_cast<QEN_HashTable&>(d->GetFunctionTable()).Add(QEN_String("Shout"), nullptr);
  EXPECT_EQ(find("Shout", {}), -1);
  EXPECT_EQ(find("Shout", {Int(0)}), -1);
  const_cast<QEN_HashTable&>(d->GetFunctionTable()).Remove(QEN_String("Shout"));
  EXPECT_EQ(find("Shout", {Int(0)}), 100);
}

TEST_F(ReflectionTest, SizeOfAClassAsksThePointedInstanceForItsSize) {
  QEN_ScriptContext* sized = StartClass("class Sized { function _operator_sizeof() : int { return 40; } }", "sized.pi");
  ASSERT_NE(sized, nullptr) << Error();
  ASSERT_NE(StartClass("class Holder { properties: p; n : int; }", "holder.pi"), nullptr) << Error();
  QEN_ScriptObject* holder = LastClass();
  EngineHandle k = ScriptClassHandle(holder);
  int32_t plain = Call("ScriptObject_GetSizeOfClass", {Handle(k), Text("")})->GetInt();
  EXPECT_EQ(plain, 4);
  QEN_ScriptObjectProperty* p = holder->FindProperty(QEN_String("p"));
  ASSERT_NE(p, nullptr);
  p->SetPointer(sized, 0, QEN_String("Sized"));
  EXPECT_EQ(Call("ScriptObject_GetSizeOfClass", {Handle(k), Text("this")})->GetInt(), plain + 40);
  // A pointer without an instance has no size.
  p->SetPointer(nullptr, 0, QEN_String("Sized"));
  EXPECT_EQ(Call("ScriptObject_GetSizeOfClass", {Handle(k), Text("")})->GetInt(), plain);
}

TEST_F(ReflectionTest, ListIndicesAreEvaluatedWhenAsked) {
  QEN_ScriptContext* grid_context =
      StartClass("class Grid { properties: n : int = 3; grid : list(int)[2][n + 1]; }", "grid.pi");
  ASSERT_NE(grid_context, nullptr) << Error();
  caller_ = grid_context;
  caller_->PushTemporaries();
  EngineHandle grid = HandleOf("ScriptObject_FindProperty", {Handle(ScriptClassHandle(LastClass())), Text("grid")});
  auto indices = [&]() {
    std::string text;
    QEN_ScriptList* list = Call("ScriptValue_GetListIndices", {Handle(grid)})->GetList();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) text += std::to_string(list->GetInt(i)) + " ";
    return text;
  };
  EXPECT_EQ(indices(), "2 4 ");
  caller_->FindProperty(QEN_String("n"))->SetInt(9);
  EXPECT_EQ(indices(), "2 10 ");
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ReflectionTest, AValueThatIsNotAnExpressionListIsReportedOnce) {
  struct Case {
    const char* native;
    QEN_ScriptValue* value;
    size_t reports;
  };
  QEN_ScriptValue* values = Temp();
  QEN_ScriptList* list = new QEN_ScriptList();
  values->SetListValuesPointer(list);
  const Case cases[] = {
      {"ScriptValue_GetList", Text("t"), 1},
      {"ScriptValue_GetListIndices", Int(3), 1},
      {"ScriptValue_GetList", values, 1},
      {"ScriptValue_GetListIndices", values, 1},
  };
  for (const Case& c : cases) {
    g_reports.clear();
    QEN_ScriptValue* result = Call(c.native, {Handle(HandleOf("ScriptValue_ToPointer", {c.value}))});
    ASSERT_EQ(g_reports.size(), c.reports) << c.native;
    EXPECT_EQ(g_reports[0], "Value is not a list of expressions");
    ASSERT_NE(result->GetList(), nullptr);
    EXPECT_EQ(result->GetList()->GetCount(), 0u);
  }
  g_reports.clear();
  EXPECT_EQ(Call("ScriptValue_GetList", {Handle(0)})->GetList()->GetCount(), 0u);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(ReflectionTest, ConstantsHaveTheirValues) {
  struct Case {
    const char* name;
    int32_t value;
  };
  const Case cases[] = {
      {"SCRIPT_SAFETYPE_PUBLIC", 0},
      {"SCRIPT_SAFETYPE_PRIVATE", 1},
      {"SCRIPT_SAFETYPE_PROTECTED", 2},
      {"SCRIPT_SAFETYPE_HIDDEN", 3},
      {"SCRIPT_REF_PROPERTY", 16},
      {"SCRIPT_REF_FUNCTION", 32},
      {"SCRIPT_REF_THIS", 48},
      {"SCRIPT_REF_SENTENCE", 80},
      {"SCRIPT_REF_GLOBAL", 96},
      {"SCRIPT_SENTENCE_REPEAT", 1},
      {"SCRIPT_SENTENCE_CALL_SET", 33},
      {"SCRIPT_SENTENCE_CALL_GET", 36},
      {"SCRIPT_SENTENCE_CALL_TYPEOF", 39},
      {"SCRIPT_SENTENCE_CALLSTATE", 42},
      {"SCRIPT_SENTENCE_NATIVE", 47},
      {"SCRIPT_OP_NOP", 0},
      {"SCRIPT_OP_NOP1", 23},
      {"SCRIPT_OP_NOP2", 24},
      {"SCRIPT_OP_EQUAL_CS", 25},
      {"SCRIPT_OP_POW", 22},
      {"SCRIPT_OP_IN", 21},
  };
  for (const Case& c : cases) {
    QEN_ScriptObjectProperty* constant = library_->FindConstant(QEN_String(c.name));
    ASSERT_NE(constant, nullptr) << c.name;
    EXPECT_EQ(constant->GetInt(), c.value) << c.name;
  }
  // The pseudo calls _unset, _clear, _eval and _run have no constant.
  for (const char* name : {"SCRIPT_SENTENCE_CALL_UNSET", "SCRIPT_SENTENCE_CALL_CLEAR", "SCRIPT_SENTENCE_CALL_EVAL",
                           "SCRIPT_SENTENCE_CALL_RUN"})
    EXPECT_EQ(library_->FindConstant(QEN_String(name)), nullptr) << name;
}

}  // namespace
