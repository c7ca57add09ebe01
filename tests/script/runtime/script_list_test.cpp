// Script lists: copy rules, typed access by index, and the result helpers
// natives build vectors, matrices and nested records with.
#include <gtest/gtest.h>

#include <cstddef>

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
