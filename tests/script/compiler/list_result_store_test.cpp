// A list made by a call and stored in a variable: the variable takes the
// list itself, and the items of the list it held are freed at once instead
// of waiting on the release list until the next flush. What scripts read is
// what a copy gives.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

namespace {

const char* kProgram = R"(class Stores {
  properties:
    n : int = 0;
    s : int = 0;
    t = "";
    p = 0;
    kept = 0;
    l = 0;
  function Make(k) { return [k, "w" + string(k), k * 3]; }
  state "Kept" {
    p = Make(1);
    kept = p;
    p = Make(2);
    l = [0, 0];
    l[1] = Make(5);
    p[1] = Make(7);
    s = kept[0] * 1000 + p[0] * 100 + l[1][2] * 10 + _sizeof(p);
    t = kept[1] + p[1][1] + l[1][1];
  }
  state "Self" {
    p = Make(4);
    p = Make(p[2]);
    s = p[0] + p[2];
    t = p[1];
  }
}
)";

class ListResultStoreTest : public sc::ClassCompileTest {
 protected:
  QEN_ScriptObjectProperty* Slot(QEN_ScriptContext& context, const char* name) {
    QEN_ScriptObjectProperty* slot = context.FindProperty(QEN_String(name));
    EXPECT_NE(slot, nullptr) << name;
    return slot;
  }
  std::string Text(QEN_ScriptContext& context, const char* name) {
    QEN_String out;
    Slot(context, name)->GetString(out);
    return out.CStr();
  }
  // Runs the state with count n; gives how much the release list grew.
  int32_t Run(st::RecordingContext& context, QEN_ScriptObject* c, const char* state, int n) {
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String(state)), nullptr)) << state;
    Slot(context, "n")->SetInt(n);
    QEN_Script* script = c->GetScript();
    const int32_t before = script->GetGarbageCount();
    context.Run();
    EXPECT_TRUE(context.reports.empty()) << state << ": " << context.Message(0);
    return script->GetGarbageCount() - before;
  }
};

// A list value of the given items, each a new value of the script.
QEN_ScriptValue* ListOf(QEN_Script* script, std::initializer_list<int> numbers, bool pointer = false) {
  QEN_ScriptValue* value = script->NewValue();
  auto* list = new QEN_ScriptList();
  for (int n : numbers) {
    QEN_ScriptValue* item = script->NewValue();
    item->SetInt(n);
    list->Push(item);
  }
  if (pointer) {
    QEN_ScriptValue* item = script->NewValue();
    item->SetNullPointer();
    list->Push(item);
  }
  value->SetListValuesPointer(list);
  return value;
}

// A list on its way to release is taken, not copied; the numbers of the list
// the target held go back at once, while an object pointer still waits on
// the release list, and a list nothing has given up is copied as before.
TEST_F(ListResultStoreTest, TakenListsFreeReplacedNumbersAtOnce) {
  QEN_ScriptObject* c = Compile(kProgram, "Stores.pi");
  ASSERT_NE(c, nullptr) << Error();
  QEN_Script* script = c->GetScript();
  ASSERT_NE(script, nullptr);
  QEN_ScriptValue* target = ListOf(script, {1, 2, 3}, true);
  QEN_ScriptValue* result = ListOf(script, {7, 8});
  const QEN_ScriptList* taken = result->GetList();
  script->AddGarbage(result);
  const int32_t before = script->GetGarbageCount();
  ASSERT_TRUE(target->TakeList(*result));
  EXPECT_EQ(target->GetList(), taken);
  ASSERT_EQ(target->GetList()->GetCount(), 2u);
  EXPECT_EQ(target->GetList()->GetInt(1), 8);
  EXPECT_EQ(result->GetType(), TYPE_UNDEFINED);
  EXPECT_EQ(script->GetGarbageCount(), before + 1) << "only the pointer item waits";

  QEN_ScriptValue* kept = ListOf(script, {4});
  EXPECT_FALSE(target->TakeList(*kept)) << "a list still held is not taken";
  target->Assign(*kept);
  EXPECT_EQ(target->GetList()->GetInt(0), 4);
  EXPECT_NE(target->GetList(), kept->GetList());
  ReleaseScriptValue(kept);
  ReleaseScriptValue(target);
  script->FlushGarbage();
}

// A copy made before the store keeps its own items; a list stored into an
// item of another list, and into an item of itself, reads as a copy would.
TEST_F(ListResultStoreTest, StoredListsReadAsCopies) {
  QEN_ScriptObject* c = Compile(kProgram, "Stores.pi");
  ASSERT_NE(c, nullptr) << Error();
  st::RecordingContext context;
  Run(context, c, "Kept", 0);
  EXPECT_EQ(Slot(context, "s")->GetInt(), 1000 + 200 + 150 + 3);
  EXPECT_EQ(Text(context, "t"), "w1w7w5");

  st::RecordingContext self;
  Run(self, c, "Self", 0);
  EXPECT_EQ(Slot(self, "s")->GetInt(), 12 + 36);
  EXPECT_EQ(Text(self, "t"), "w12");
}

}  // namespace
