// Script lists: copy rules, typed access by index, and the result helpers
// natives build vectors, matrices and nested records with.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_extern_value.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

using st::Text;

class ScriptListTest : public st::ScriptTest {
 protected:
  QEN_ScriptContext context_;
};

TEST_F(ScriptListTest, NewListsAreEmptyWithKindWord16) {
  QEN_ScriptList list;
  EXPECT_EQ(list.kind_word, 16u);
  EXPECT_EQ(list.second_word, 0u);
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.Items().GetGrowStep(), 8);
  EXPECT_EQ(list.element_type.type_code, TYPE_UNDEFINED);
  QEN_ScriptList typed(QEN_ScriptType(TYPE_POINTER, QEN_String("Sprite")));
  EXPECT_EQ(typed.element_type.type_code, TYPE_POINTER);
  EXPECT_EQ(Text(typed.element_type.class_name), "Sprite");
}

TEST_F(ScriptListTest, CopiesShareItemsAndLeaveThemAlone) {
  auto* source = new QEN_ScriptValue();
  source->SetListValuesPointer(new QEN_ScriptList(QEN_ScriptType(TYPE_INT, QEN_String())));
  ScriptList_AddInt(5, source->GetList(), &context_);
  source->GetList()->second_word = 3;
  {
    QEN_ScriptList copy(*source->GetList());
    EXPECT_EQ(copy.GetValue(0), source->GetList()->GetValue(0));
    EXPECT_EQ(copy.second_word, 3u);
    EXPECT_EQ(copy.element_type.type_code, TYPE_INT);
    QEN_ScriptList assigned;
    assigned = copy;
    assigned = assigned;
    EXPECT_EQ(assigned.element_type.type_code, TYPE_INT);
    EXPECT_EQ(assigned.GetValue(0), copy.GetValue(0));
  }
  EXPECT_EQ(source->GetList()->GetInt(0), 5);  // the copies did not free it
  delete source;
}

TEST_F(ScriptListTest, TypedAccessGivesNeutralResultsPastTheEnd) {
  QEN_ScriptList list;
  ScriptList_AddInt(-4, &list, &context_);
  ScriptList_AddString(QEN_String("hi"), &list, &context_);
  Buffer engine(3);
  ScriptList_AddPointer(nullptr, engine.GetHandle(), &list, &context_);
  ScriptList_AddBool(true, &list, &context_);
  EXPECT_EQ(list.GetType(0), TYPE_INT);
  EXPECT_EQ(list.GetInt(0), -4);
  EXPECT_EQ(list.GetUInt(0), 0xFFFFFFFCu);
  EXPECT_EQ(list.GetFloat(0), -4.0f);
  EXPECT_EQ(list.GetSize(1), 2);
  QEN_String out("stale");
  EXPECT_EQ(Text(list.GetString(out, 1)), "hi");
  EXPECT_EQ(list.GetBuffer(0), nullptr);
  EXPECT_EQ(list.GetBuffer(2), &engine);  // a pointer item's handle
  EXPECT_EQ(list.GetPointer(2), engine.GetHandle());
  EXPECT_TRUE(list.GetBool(3));
  EXPECT_EQ(list.GetValue(0)->GetContext(), &context_);
  for (uint32_t past : {4u, 5u, 1000u}) {
    EXPECT_EQ(list.GetType(past), 0);
    EXPECT_EQ(list.GetInt(past), 0);
    EXPECT_EQ(list.GetUInt(past), 0u);
    EXPECT_EQ(list.GetFloat(past), 0.0f);
    EXPECT_FALSE(list.GetBool(past));
    EXPECT_EQ(list.GetSize(past), 0);
    EXPECT_EQ(Text(list.GetString(out, past)), "");
    EXPECT_EQ(list.GetBuffer(past), nullptr);
    EXPECT_EQ(list.GetPointerContext(past), nullptr);
  }
  list.Items().Clear(ReleaseToGarbageCallback);
}

// Compact int items stand for the values the compact append made: typed
// reads, the value made on demand (once, in place) and its list-element mark.
TEST_F(ScriptListTest, CompactIntsReadAsTheValuesTheyStandFor) {
  const int32_t ints[] = {0, 1, -1, INT32_MIN, INT32_MAX, 123456, -77};
  QEN_ScriptList compact;
  QEN_ScriptList values;
  for (int32_t n : ints) {
    ASSERT_TRUE(compact.PushCompactInt(n, &context_));
    QEN_ScriptValue* v = context_.NewValue();
    ASSERT_NE(v, nullptr);
    v->SetInt(n);
    values.Push(v);
  }
  ASSERT_EQ(compact.GetCount(), values.GetCount());
  for (uint32_t i = 0; i < compact.GetCount(); ++i) {
    SCOPED_TRACE(ints[i]);
    EXPECT_EQ(compact.GetType(i), values.GetType(i));
    EXPECT_EQ(compact.GetInt(i), values.GetInt(i));
    int32_t read = 0;
    EXPECT_FALSE(values.ReadCompactInt(i, &read));
    // Every other item is read by index first, which marks it.
    bool marked = i % 2 == 1;
    if (marked) {
      ASSERT_TRUE(compact.ReadCompactInt(i, &read));
      EXPECT_EQ(read, ints[i]);
      values.GetValue(i)->MarkListElement();
    }
    EXPECT_EQ(compact.GetUInt(i), values.GetUInt(i));
    EXPECT_EQ(compact.GetFloat(i), values.GetFloat(i));
    EXPECT_EQ(compact.GetBool(i), values.GetBool(i));
    QEN_String a, b;
    EXPECT_EQ(Text(compact.GetString(a, i)), Text(values.GetString(b, i)));
    QEN_ScriptValue* made = compact.GetValue(i);
    const QEN_ScriptValue* want = values.GetValue(i);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(compact.GetValue(i), made) << "made once";
    EXPECT_FALSE(compact.ReadCompactInt(i, &read)) << "a value item now";
    EXPECT_EQ(made->GetType(), want->GetType());
    EXPECT_EQ(made->GetWord(), want->GetWord());
    EXPECT_EQ(made->GetFlags(), want->GetFlags());
    EXPECT_EQ(made->GetFlags2(), want->GetFlags2());
    EXPECT_EQ(made->GetRefKind(), marked ? SCRIPT_REF_LIST_ELEMENT : SCRIPT_REF_NONE);
    EXPECT_EQ(made->GetContext(), &context_);
    EXPECT_FALSE(made->HasAddresses());
  }
  compact.ReleaseValues();
  values.ReleaseValues();
}

// A copy or a join shares the values of the items: compact items are made
// values first, so a change through one list shows in the other.
TEST_F(ScriptListTest, CopiesAndJoinsOfCompactItemsShareTheirValues) {
  QEN_ScriptList first;
  QEN_ScriptList second;
  for (int32_t n : {5, 6, 7}) {
    ASSERT_TRUE(first.PushCompactInt(n, &context_));
    ASSERT_TRUE(second.PushCompactInt(n * 10, &context_));
  }
  // Each list is copied or joined before any of its values is made.
  QEN_ScriptList* joined = first.Concat(second);
  ASSERT_NE(joined, nullptr);
  ASSERT_EQ(joined->GetCount(), 6u);
  QEN_ScriptList third;
  QEN_ScriptList fourth;
  for (int32_t n : {1, 2, 3}) {
    ASSERT_TRUE(third.PushCompactInt(n, &context_));
    ASSERT_TRUE(fourth.PushCompactInt(-n, &context_));
  }
  QEN_ScriptList copy(third);
  QEN_ScriptList assigned;
  assigned = fourth;
  for (uint32_t i = 0; i < 3; ++i) {
    QEN_ScriptValue* v = first.GetValue(i);
    QEN_ScriptValue* w = second.GetValue(i);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(joined->GetValue(i), v);
    EXPECT_EQ(joined->GetValue(i + 3), w);
    EXPECT_EQ(copy.GetValue(i), third.GetValue(i));
    EXPECT_EQ(assigned.GetValue(i), fourth.GetValue(i));
  }
  joined->GetValue(1)->SetInt(99);
  EXPECT_EQ(first.GetInt(1), 99);
  joined->GetValue(5)->SetInt(-1);
  EXPECT_EQ(second.GetInt(2), -1);
  copy.GetValue(0)->SetInt(42);
  EXPECT_EQ(third.GetInt(0), 42);
  assigned.GetValue(2)->SetInt(43);
  EXPECT_EQ(fourth.GetInt(2), 43);
  delete joined;
  for (QEN_ScriptList* list : {&first, &second, &third, &fourth}) list->ReleaseValues();
}

// A list value copied into another value (an assignment) copies compact
// items as words, marks with them, and leaves the source's items compact;
// each item, once made a value, is what a copy of the made value would be.
TEST_F(ScriptListTest, ValueCopiesKeepCompactItemsAndMarks) {
  QEN_ScriptValue source;
  source.SetContext(&context_);
  QEN_ScriptList* items = ScriptList_MakeValue(&source);
  ASSERT_NE(items, nullptr);
  const int32_t ints[] = {4, -9, INT32_MAX, 0};
  for (int32_t n : ints) ASSERT_TRUE(items->PushCompactInt(n, &context_));
  int32_t read = 0;
  ASSERT_TRUE(items->ReadCompactInt(1, &read));  // marked, as an indexed read marks it
  QEN_ScriptValue copy;
  copy.SetContext(&context_);
  copy.Assign(source);
  QEN_ScriptList* copied = copy.GetList();
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, items);
  ASSERT_EQ(copied->GetCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    int32_t n = 0, m = 0;
    bool marked = false, source_marked = false;
    ASSERT_TRUE(copied->PeekCompactInt(i, &n, &marked)) << "copied as a word";
    ASSERT_TRUE(items->PeekCompactInt(i, &m, &source_marked)) << "the source untouched";
    EXPECT_EQ(n, ints[i]);
    EXPECT_EQ(m, ints[i]);
    EXPECT_EQ(marked, i == 1);
    EXPECT_EQ(source_marked, i == 1);
    QEN_ScriptValue* made = copied->GetValue(i);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, items->GetValue(i)) << "each list has its own values";
    EXPECT_EQ(made->GetInt(), ints[i]);
    EXPECT_EQ(made->GetRefKind(), i == 1 ? SCRIPT_REF_LIST_ELEMENT : SCRIPT_REF_NONE);
    EXPECT_EQ(made->GetContext(), &context_);
  }
  copied->GetValue(0)->SetInt(77);
  EXPECT_EQ(items->GetInt(0), 4) << "a change to the copy stays there";
  copy.Clear();
  source.Clear();
}

// Removing or releasing items hands on only values: a compact item holds
// nothing to release.
TEST_F(ScriptListTest, TakeAndReleaseHandOnlyValues) {
  QEN_ScriptList list;
  ASSERT_TRUE(list.PushCompactInt(1, &context_));
  QEN_ScriptValue* second = context_.NewValue();
  ASSERT_NE(second, nullptr);
  second->SetInt(2);
  list.Push(second);
  ASSERT_TRUE(list.PushCompactInt(3, &context_));
  QEN_ScriptValue* fourth = context_.NewValue();
  ASSERT_NE(fourth, nullptr);
  fourth->SetString(QEN_String("four"));
  list.Push(fourth);
  ASSERT_TRUE(list.PushCompactInt(5, &context_));
  EXPECT_EQ(list.Take(0), nullptr);
  EXPECT_EQ(list.Take(0), second);
  ReleaseScriptValue(second);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetInt(0), 3);
  EXPECT_EQ(list.GetValue(1), fourth);
  EXPECT_EQ(list.GetInt(2), 5);
  int32_t before = script_.GetGarbageCount();
  list.ReleaseValues();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(script_.GetGarbageCount(), before + 1) << "only the text went to the release list";
  EXPECT_TRUE(fourth->IsQueued());
}

// The values of compact items all belong to one context: another context's
// int goes in as a value of its own until the compact items are made values.
TEST_F(ScriptListTest, CompactItemsKeepOneContext) {
  QEN_ScriptContext other;
  QEN_ScriptList list;
  ASSERT_TRUE(list.PushCompactInt(1, &context_));
  EXPECT_FALSE(list.PushCompactInt(2, &other));
  EXPECT_EQ(list.GetCount(), 1u);
  const QEN_Array& raw = list.Items();
  ASSERT_EQ(raw.GetCount(), 1u);
  auto* made = static_cast<QEN_ScriptValue*>(raw.Get(0));
  EXPECT_EQ(made->GetInt(), 1);
  EXPECT_EQ(made->GetContext(), &context_);
  ASSERT_TRUE(list.PushCompactInt(2, &other));
  EXPECT_EQ(list.GetValue(1)->GetContext(), &other);
  EXPECT_EQ(list.GetValue(0), made);
  list.ReleaseValues();
}

TEST_F(ScriptListTest, HelpersAppendInComponentOrder) {
  QEN_ScriptValue result;
  QEN_ScriptList* list = ScriptList_MakeValue(&result);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ScriptList_AddFloat2(1, 2, list, &context_), 1);
  EXPECT_EQ(ScriptList_AddVec3(Vec3(3, 4, 5), list, &context_), 4);
  const float rect[4] = {6, 7, 8, 9};
  EXPECT_EQ(ScriptList_AddVec4(rect, list, &context_), 8);
  EXPECT_EQ(ScriptList_AddFloat4(10, 11, 12, 13, list, &context_), 12);
  EXPECT_EQ(ScriptList_AddVec2(Vec2(14, 15), list, &context_), 14);
  EXPECT_EQ(ScriptList_AddFloat3(16, 17, 18, list, &context_), 17);
  EXPECT_EQ(ScriptList_AddLong(1, 2, list, &context_), 18);
  EXPECT_EQ(ScriptList_AddULong(3, 0, list, &context_), 19);
  EXPECT_EQ(ScriptList_AddUInt(7, list, &context_), 20);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(list->GetFloat(static_cast<uint32_t>(i)), static_cast<float>(i + 1));
  EXPECT_EQ(list->GetValue(18)->GetLong(), 0x200000001LL);
  EXPECT_EQ(list->GetType(19), TYPE_ULONG);
  EXPECT_EQ(list->GetType(20), TYPE_UINT);
  EXPECT_EQ(ScriptList_AddInt(1, nullptr, &context_), -1);
}

TEST_F(ScriptListTest, AddCopyAndNestedLists) {
  QEN_ScriptValue result;
  QEN_ScriptList* list = ScriptList_MakeValue(&result);
  QEN_ScriptList* first = ScriptList_AddList(list, &context_);
  QEN_ScriptList* second = ScriptList_AddList(list, &context_);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ScriptList_AddInt(1, first, &context_);
  EXPECT_EQ(second->GetCount(), 0u);
  QEN_ScriptValue text;
  text.SetString(QEN_String("copied"));
  EXPECT_EQ(ScriptList_AddCopy(text, list, &context_), 2);
  EXPECT_NE(list->GetValue(2), &text);
  EXPECT_EQ(Text(result), "[[1], [], \"copied\"]");
}

TEST_F(ScriptListTest, ValueMakersReplaceWhatTheValueHeld) {
  QEN_ScriptValue result;
  result.SetString(QEN_String("old"));
  Matrix identity;
  identity.Set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  ScriptList_SetValueMatrix(identity, &result, &context_);
  EXPECT_EQ(Text(result),
            "[1.000000, 0.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000, 0.000000, 1.000000, "
            "0.000000, 0.000000, 0.000000]");
  Matrix translation;
  translation.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  ScriptList_SetValueMatrix(translation, &result, &context_);
  const float expected[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(result.GetList()->GetFloat(i), expected[i]);

  ScriptList_SetValueVec2(Vec2(1, 2), &result, &context_);
  EXPECT_EQ(result.GetList()->GetCount(), 2u);
  ScriptList_SetValueVec3(Vec3(1, 2, 3), &result, &context_);
  EXPECT_EQ(result.GetList()->GetCount(), 3u);
  const float four[4] = {4, 3, 2, 1};
  ScriptList_SetValueVec4(four, &result, &context_);
  EXPECT_EQ(result.GetList()->GetFloat(0), 4.0f);
  ScriptList_SetValueFloat4(9, 8, 7, 6, &result, &context_);
  EXPECT_EQ(result.GetList()->GetFloat(3), 6.0f);
  EXPECT_EQ(result.GetType(), TYPE_LIST_VALUES);
}

TEST_F(ScriptListTest, ElementTypeCopiesCloneTheirExpressions) {
  QEN_ScriptType sized(TYPE_LIST_VALUES, TYPE_INT, QEN_String());
  sized.expressions = new QEN_Array(0, 8);
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* size = new QEN_ScriptValue();
  size->SetInt(4);
  leaf->SetValue(size);
  sized.expressions->Push(leaf);
  QEN_ScriptList list(sized);
  ASSERT_EQ(list.element_type.GetExpressionCount(), 1u);
  auto* copied = static_cast<QEN_ScriptExpression*>(list.element_type.expressions->Get(0));
  EXPECT_NE(copied, leaf);
  EXPECT_EQ(copied->Value()->GetInt(), 4);
  list.SetElementType(list.element_type);  // itself: unchanged
  EXPECT_EQ(list.element_type.expressions->Get(0), copied);
  list.SetElementType(QEN_ScriptType(TYPE_FLOAT, QEN_String()));
  EXPECT_EQ(list.element_type.expressions, nullptr);
  QEN_ScriptType empty_list(TYPE_INT, QEN_String());
  empty_list.expressions = new QEN_Array(0, 8);  // an empty list copies as none
  QEN_ScriptType copy(empty_list);
  EXPECT_EQ(copy.expressions, nullptr);
}

TEST(ScriptExternValueLayout, IsTheSharedSixtyFourBitRecord) {
  EXPECT_EQ(sizeof(ScriptExternValue), 32u);
  EXPECT_EQ(offsetof(ScriptExternValue, owned), 4u);
  EXPECT_EQ(offsetof(ScriptExternValue, value), 8u);
  EXPECT_EQ(offsetof(ScriptExternValue, data), 16u);
  EXPECT_EQ(offsetof(ScriptExternValue, class_name), 24u);
  ScriptExternValue record{};
  record.kind = SCRIPT_EXTERN_LONG;
  record.value.i64 = 0x0000000100000002LL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(bytes[8], 2);   // low word first
  EXPECT_EQ(bytes[12], 1);
}

}  // namespace
