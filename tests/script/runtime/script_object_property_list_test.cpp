// Whole list properties of a compiled class copied out and in: every item
// type survives the round trip, nested lists and texts are copied deep, and
// the class and the caller never share an item afterwards. Value counting is
// on, so each test also checks that every value it made was released once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "foundation/containers/buffer.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

class ScriptObjectPropertyListTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    script_.SetValueCounting(true);
  }
  void TearDown() override {
    // Everything the test made has been destroyed by now: all its values must
    // have come back, each once.
    script_.FlushGarbage();
    EXPECT_EQ(script_.GetLiveValues(), 0);
    script_.SetValueCounting(false);
    st::ScriptTest::TearDown();
  }

  std::unique_ptr<QEN_ScriptObject> NewClass() {
    auto made = std::make_unique<QEN_ScriptObject>(&script_);
    made->SetName(QEN_String("C"));
    auto* list = new QEN_ScriptObjectProperty(QEN_String("items"));
    list->SetListValues(QEN_ScriptList(), true);
    made->AddProperty(list);
    auto* plain = new QEN_ScriptObjectProperty(QEN_String("plain"));
    plain->SetInt(5);
    made->AddProperty(plain);
    return made;
  }

  QEN_ScriptValue* Item(const QEN_ScriptValue& list, uint32_t i) {
    return list.GetList() ? list.GetList()->GetValue(i) : nullptr;
  }
};

// A leaf expression holding a new value filled by the caller.
QEN_ScriptExpression* Leaf(const std::function<void(QEN_ScriptValue&)>& fill) {
  QEN_ScriptValue* value = NewScriptValueFor(nullptr);
  fill(*value);
  auto* leaf = new QEN_ScriptExpressionNOP();
  leaf->SetValue(value);
  return leaf;
}

struct ItemCase {
  const char* label;
  uint8_t type;
  std::function<void(QEN_ScriptValue&)> fill;
};

TEST_F(ScriptObjectPropertyListTest, EveryItemTypeMakesTheRoundTripAsItsOwnCopy) {
  const ItemCase cases[] = {
      {"bool", TYPE_BOOL, [](QEN_ScriptValue& v) { v.SetBool(1); }},
      {"ubyte", TYPE_UBYTE, [](QEN_ScriptValue& v) { v.SetUByte(200); }},
      {"byte", TYPE_BYTE, [](QEN_ScriptValue& v) { v.SetByte(-5); }},
      {"ushort", TYPE_USHORT, [](QEN_ScriptValue& v) { v.SetUShort(60000); }},
      {"short", TYPE_SHORT, [](QEN_ScriptValue& v) { v.SetShort(-300); }},
      {"uint", TYPE_UINT, [](QEN_ScriptValue& v) { v.SetUInt(4000000000u); }},
      {"int", TYPE_INT, [](QEN_ScriptValue& v) { v.SetInt(-7); }},
      {"ulong", TYPE_ULONG, [](QEN_ScriptValue& v) { v.SetULong(0xffffffffu, 3); }},
      {"long", TYPE_LONG, [](QEN_ScriptValue& v) { v.SetLong(1, 0x80000000u); }},
      {"float", TYPE_FLOAT, [](QEN_ScriptValue& v) { v.SetFloat(1.5f); }},
      {"double", TYPE_DOUBLE, [](QEN_ScriptValue& v) { v.SetDouble(2.25); }},
      {"string", TYPE_STRING, [](QEN_ScriptValue& v) { v.SetString(QEN_String("some text")); }},
      {"pointer", TYPE_POINTER, [](QEN_ScriptValue& v) { v.SetPointer(nullptr, 42, QEN_String("Sprite")); }},
      {"object", TYPE_OBJECT, [](QEN_ScriptValue& v) { v.SetObject(QEN_String("Enemy"), 9); }},
      {"buffer", TYPE_BUFFER,
       [](QEN_ScriptValue& v) {
         v.SetBufferSize(3);
         std::memcpy(v.GetBuffer()->data, "abc", 3);
       }},
      {"list", TYPE_LIST_VALUES,
       [](QEN_ScriptValue& v) { ScriptList_AddInt(17, ScriptList_MakeValue(&v), nullptr); }},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto owner = NewClass();
    const QEN_String name("ITEMS");  // names ignore case
    std::string expected;
    {
      QEN_ScriptValue probe;
      c.fill(probe);
      expected = st::Text(probe);
    }
    {
      QEN_ScriptValue source;
      QEN_ScriptList* items = ScriptList_MakeValue(&source);
      ScriptList_AddInt(1, items, nullptr);
      ScriptList_AddInt(0, items, nullptr);
      c.fill(*items->GetValue(1));

      ASSERT_EQ(owner->SetPropertyList(name, source), 1);
      QEN_ScriptObjectProperty* property = owner->FindProperty(name);
      ASSERT_EQ(property->GetType(), TYPE_LIST_VALUES);
      ASSERT_EQ(owner->GetPropertyListCount(name), 2);
      QEN_ScriptValue* stored = Item(*property, 1);
      EXPECT_NE(stored, items->GetValue(1));
      EXPECT_EQ(stored->GetType(), c.type);
      EXPECT_EQ(st::Text(*stored), expected);

      QEN_ScriptValue out;
      owner->GetPropertyList(out, name, QEN_ScriptList());
      ASSERT_EQ(out.GetType(), TYPE_LIST_VALUES);
      ASSERT_EQ(out.GetList()->GetCount(), 2u);
      QEN_ScriptValue* copied = Item(out, 1);
      EXPECT_NE(copied, stored);
      EXPECT_EQ(copied->GetType(), c.type);
      EXPECT_EQ(st::Text(*copied), expected);
      if (c.type == TYPE_POINTER) {
        QEN_String class_name;
        EXPECT_EQ(st::Text(copied->GetPointerClass(class_name)), "Sprite");
        EXPECT_EQ(copied->GetPointerHandle(), 42u);
      }
      if (c.type == TYPE_BUFFER) {
        ASSERT_NE(copied->GetBuffer(), stored->GetBuffer());
        ASSERT_EQ(copied->GetBuffer()->size, 3u);
        EXPECT_EQ(std::memcmp(copied->GetBuffer()->data, "abc", 3), 0);
      }
      // Changing the caller's side later leaves the class's copy alone.
      items->GetValue(1)->SetInt(-1);
      copied->SetInt(-2);
      EXPECT_EQ(st::Text(*stored), expected);
    }
    // The source and the copy taken out are gone; the property still reads.
    EXPECT_EQ(st::Text(*Item(*owner->FindProperty(name), 1)), expected);
    // Items past the end stay out of reach after the copy.
    EXPECT_EQ(owner->GetPropertyListInt(name, 2, -9), -9);
    EXPECT_EQ(owner->SetPropertyListInt(name, 2, 1), 0);
  }
}

TEST_F(ScriptObjectPropertyListTest, MissingPropertiesAndValuesThatAreNoLists) {
  auto owner = NewClass();
  QEN_ScriptValue fallback;
  QEN_ScriptList* defaults = ScriptList_MakeValue(&fallback);
  ScriptList_AddString(QEN_String("default"), defaults, nullptr);
  ScriptList_AddFloat(0.5f, defaults, nullptr);

  // A missing property gives a copy of the fallback, not the fallback's items.
  QEN_ScriptValue out;
  owner->GetPropertyList(out, QEN_String("none"), *defaults);
  ASSERT_EQ(out.GetType(), TYPE_LIST_VALUES);
  EXPECT_EQ(st::Text(out), st::Text(fallback));
  ASSERT_NE(Item(out, 0), defaults->GetValue(0));
  Item(out, 0)->SetString(QEN_String("changed"));
  QEN_String text;
  EXPECT_EQ(st::Text(defaults->GetString(text, 0)), "default");

  // A property that is not a list gives an empty value list; what out held
  // before is released (the count in TearDown sees it).
  owner->GetPropertyList(out, QEN_String("plain"), *defaults);
  ASSERT_EQ(out.GetType(), TYPE_LIST_VALUES);
  EXPECT_EQ(out.GetList()->GetCount(), 0u);

  // Setting: no property, or a source that is no list, changes nothing.
  EXPECT_EQ(owner->SetPropertyList(QEN_String("none"), fallback), 0);
  QEN_ScriptValue number;
  number.SetInt(3);
  EXPECT_EQ(owner->SetPropertyList(QEN_String("plain"), number), 0);
  EXPECT_EQ(owner->GetPropertyInt(QEN_String("plain"), -1), 5);

  // Any found property takes the list, whatever it held before.
  EXPECT_EQ(owner->SetPropertyList(QEN_String("plain"), fallback), 1);
  EXPECT_EQ(owner->GetPropertyListCount(QEN_String("plain")), 2);
  EXPECT_EQ(st::Text(owner->GetPropertyListString(text, QEN_String("plain"), 0, QEN_String())), "default");
}

TEST_F(ScriptObjectPropertyListTest, NestedListsAndTextsAreCopiedDeepBothWays) {
  auto owner = NewClass();
  const QEN_String name("items");
  QEN_String expected;
  {
    // ["a", [1, "b", [2.5]], "c"]
    QEN_ScriptValue source;
    QEN_ScriptList* top = ScriptList_MakeValue(&source);
    ScriptList_AddString(QEN_String("a"), top, nullptr);
    QEN_ScriptList* middle = ScriptList_AddList(top, nullptr);
    ScriptList_AddInt(1, middle, nullptr);
    ScriptList_AddString(QEN_String("b"), middle, nullptr);
    ScriptList_AddFloat(2.5f, ScriptList_AddList(middle, nullptr), nullptr);
    ScriptList_AddString(QEN_String("c"), top, nullptr);
    source.GetString(expected);
    ASSERT_EQ(st::Text(expected), R"(["a", [1, "b", [2.500000]], "c"])");

    ASSERT_EQ(owner->SetPropertyList(name, source), 1);
    EXPECT_EQ(st::Text(*owner->FindProperty(name)), st::Text(expected));
    // Deep changes to the source after the copy do not reach the class.
    middle->GetValue(1)->SetString(QEN_String("changed"));
    middle->GetValue(2)->GetList()->GetValue(0)->SetInt(99);
    EXPECT_EQ(st::Text(*owner->FindProperty(name)), st::Text(expected));
  }
  // The source is destroyed: the class's copy must not have pointed into it.
  EXPECT_EQ(st::Text(*owner->FindProperty(name)), st::Text(expected));

  QEN_ScriptValue out;
  owner->GetPropertyList(out, name, QEN_ScriptList());
  EXPECT_EQ(st::Text(out), st::Text(expected));
  QEN_ScriptValue* out_middle = Item(out, 1);
  QEN_ScriptValue* class_middle = Item(*owner->FindProperty(name), 1);
  ASSERT_NE(out_middle->GetList(), class_middle->GetList());
  ASSERT_NE(Item(*out_middle, 2)->GetList(), Item(*class_middle, 2)->GetList());
  // Writing into the copy taken out leaves the class alone, and the other way round.
  Item(*out_middle, 1)->SetString(QEN_String("mine"));
  Item(*Item(*out_middle, 2), 0)->SetInt(7);
  EXPECT_EQ(st::Text(*owner->FindProperty(name)), st::Text(expected));
  const std::string taken_out = st::Text(out);
  EXPECT_EQ(owner->SetPropertyListString(name, 0, QEN_String("z")), 1);
  EXPECT_EQ(st::Text(out), taken_out);
  // The class goes first; the copy taken out is still whole.
  owner.reset();
  EXPECT_EQ(st::Text(out), taken_out);
}

TEST_F(ScriptObjectPropertyListTest, ExpressionListsKeepTheirNodes) {
  auto owner = NewClass();
  const QEN_String name("items");
  QEN_ScriptValue source;
  {
    auto* list = new QEN_ScriptList();
    list->Push(Leaf([](QEN_ScriptValue& v) { v.SetInt(3); }));
    auto* sum = new QEN_ScriptExpressionOP(SCRIPT_OP_ADD);
    sum->SetLeft(Leaf([](QEN_ScriptValue& v) { v.SetInt(1); }));
    sum->SetRight(Leaf([](QEN_ScriptValue& v) { v.SetString(QEN_String("s")); }));
    list->Push(sum);
    list->Push(Leaf([](QEN_ScriptValue& v) {
      ScriptList_AddString(QEN_String("in"), ScriptList_MakeValue(&v), nullptr);
    }));
    source.SetListPointer(list);
  }
  const QEN_ScriptList& from = *source.GetList();

  ASSERT_EQ(owner->SetPropertyList(name, source), 1);
  const QEN_ScriptObjectProperty* property = owner->FindProperty(name);
  ASSERT_EQ(property->GetType(), TYPE_LIST);
  const QEN_ScriptList& stored = *property->GetList();
  ASSERT_EQ(stored.GetCount(), 3u);
  EXPECT_EQ(owner->GetPropertyListInt(name, 0, -1), 3);
  EXPECT_EQ(owner->GetPropertyListInt(name, 1, -1), -1);  // an operator node has no value
  const QEN_ScriptExpression* stored_sum = stored.GetExpression(1);
  ASSERT_NE(stored_sum, from.GetExpression(1));
  EXPECT_EQ(stored_sum->GetKind(), SCRIPT_OP_ADD);
  ASSERT_NE(stored_sum->Left()->Value(), from.GetExpression(1)->Left()->Value());
  EXPECT_EQ(st::Text(*stored_sum->Right()->Value()), "s");
  ASSERT_NE(stored.GetExpression(2)->Value()->GetList(), from.GetExpression(2)->Value()->GetList());

  from.GetExpression(0)->Value()->SetInt(30);
  EXPECT_EQ(owner->GetPropertyListInt(name, 0, -1), 3);

  QEN_ScriptValue out;
  owner->GetPropertyList(out, name, QEN_ScriptList());
  ASSERT_EQ(out.GetType(), TYPE_LIST);
  ASSERT_EQ(out.GetList()->GetCount(), 3u);
  const QEN_ScriptExpression* out_sum = out.GetList()->GetExpression(1);
  ASSERT_NE(out_sum, stored_sum);
  EXPECT_EQ(out_sum->GetKind(), SCRIPT_OP_ADD);
  EXPECT_EQ(out_sum->Left()->Value()->GetInt(), 1);
  out.GetList()->GetExpression(0)->Value()->SetInt(4);
  EXPECT_EQ(owner->GetPropertyListInt(name, 0, -1), 3);
}

TEST_F(ScriptObjectPropertyListTest, ASourceInsideThePropertyIsCopiedBeforeItGoes) {
  auto owner = NewClass();
  const QEN_String name("items");
  {
    QEN_ScriptValue source;
    QEN_ScriptList* top = ScriptList_MakeValue(&source);
    ScriptList_AddInt(1, top, nullptr);
    QEN_ScriptList* inner = ScriptList_AddList(top, nullptr);
    ScriptList_AddInt(2, inner, nullptr);
    ScriptList_AddString(QEN_String("x"), inner, nullptr);
    ASSERT_EQ(owner->SetPropertyList(name, source), 1);
  }
  QEN_ScriptObjectProperty* property = owner->FindProperty(name);
  const std::string inner_text = st::Text(*Item(*property, 1));

  // The property as its own source keeps its content.
  const std::string whole = st::Text(*property);
  EXPECT_EQ(owner->SetPropertyList(name, *property), 1);
  EXPECT_EQ(st::Text(*property), whole);

  // An item of the property as the source: the item dies with the old value,
  // so the copy has to be complete first.
  EXPECT_EQ(owner->SetPropertyList(name, *Item(*property, 1)), 1);
  EXPECT_EQ(st::Text(*property), inner_text);
  EXPECT_EQ(owner->GetPropertyListCount(name), 2);
}

}  // namespace
