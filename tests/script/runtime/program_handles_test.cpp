// Program handles: each kind resolves only as itself (or as its group), a
// record another family registered keeps its own handle, and freeing a record
// takes its number out of the table.
#include "script/runtime/program_handles.h"

#include <gtest/gtest.h>

#include "foundation/core/handle_table.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

struct KindCase {
  const char* name;
  ProgramKind kind;
  uint8_t shape;
};

const KindCase kKinds[] = {
    {"property", ProgramKind::kProperty, 0},
    {"value", ProgramKind::kValue, 0},
    {"state", ProgramKind::kState, 0},
    {"function", ProgramKind::kFunction, 0},
    {"parameter", ProgramKind::kParameter, 0},
    {"address", ProgramKind::kAddress, 0},
    {"accessors", ProgramKind::kAccessors, 0},
    {"expression", ProgramKind::kExpression, 0},
    {"condition", ProgramKind::kCondition, 0},
    {"if branch", ProgramKind::kIfBranch, 0},
    {"payload", ProgramKind::kPayload, 0},
    {"native", ProgramKind::kNative, 0},
    {"plain sentence", ProgramKind::kSentence, 0},
    {"call sentence", ProgramKind::kSentence, 2},
    {"for sentence", ProgramKind::kSentence, 7},
    {"native sentence", ProgramKind::kSentence, 12},
};

TEST(ProgramHandles, EachKindResolvesOnlyAsItselfOrItsGroup) {
  constexpr size_t kCount = sizeof(kKinds) / sizeof(kKinds[0]);
  int records[kCount] = {};
  EngineHandle handles[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    handles[i] = ProgramHandle(&records[i], ProgramKindMask(kKinds[i].kind, kKinds[i].shape));
    ASSERT_NE(handles[i], 0u) << kKinds[i].name;
  }
  for (size_t i = 0; i < kCount; ++i) {
    for (size_t j = 0; j < kCount; ++j) {
      void* found = ProgramObject(handles[i], ProgramKindMask(kKinds[j].kind, kKinds[j].shape));
      EXPECT_EQ(found, i == j ? &records[i] : nullptr) << kKinds[i].name << " read as " << kKinds[j].name;
      bool same_group = ProgramGroupMask(kKinds[i].kind) == ProgramGroupMask(kKinds[j].kind);
      EXPECT_EQ(ProgramObjectInGroup(handles[i], ProgramGroupMask(kKinds[j].kind)), same_group ? &records[i] : nullptr)
          << kKinds[i].name << " read in the group of " << kKinds[j].name;
    }
  }
  // Asking again gives the same number; the table keeps one entry per record.
  uint32_t live = HandleLiveCount();
  EXPECT_EQ(ProgramHandle(&records[3], ProgramKindMask(ProgramKind::kFunction)), handles[3]);
  EXPECT_EQ(HandleLiveCount(), live);
  for (size_t i = 0; i < kCount; ++i) ForgetProgramHandle(&records[i]);
  for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(HandleLookup(handles[i], 0), nullptr) << kKinds[i].name;
  EXPECT_EQ(HandleLiveCount(), live - kCount);
}

TEST(ProgramHandles, ARecordOfAnotherFamilyKeepsItsHandle) {
  int object = 0;
  EngineHandle own = HandleRegister(&object, 1ull << 48);
  EXPECT_EQ(ProgramHandle(&object, ProgramKindMask(ProgramKind::kPayload)), own);
  EXPECT_EQ(HandleTypeMask(own), 1ull << 48);
  // Freeing a record does not take another family's handle away.
  ForgetProgramHandle(&object);
  EXPECT_EQ(HandleLookup(own, 1ull << 48), &object);
  HandleUnregister(own);
}

TEST(ProgramHandles, AnAddressReusedUnderAnotherKindGetsANewNumber) {
  int record = 0;
  EngineHandle first = ProgramHandle(&record, ProgramKindMask(ProgramKind::kExpression));
  EngineHandle second = ProgramHandle(&record, ProgramKindMask(ProgramKind::kCondition));
  EXPECT_NE(first, second);
  EXPECT_EQ(HandleLookup(first, 0), nullptr);
  EXPECT_EQ(ProgramObject(second, ProgramKindMask(ProgramKind::kCondition)), &record);
  ForgetProgramHandle(&record);
}

TEST(ProgramHandles, FreedRecordsLeaveTheTable) {
  uint32_t live = HandleLiveCount();
  auto* sentence = new QEN_ScriptSentenceFor();
  auto* condition = new ScriptCondition();
  auto* leaf = new QEN_ScriptExpressionNOP();
  auto* value = new QEN_ScriptValue();
  value->SetString(QEN_String("payload"));
  value->MarkHandedOut();
  EngineHandle handles[] = {
      ProgramHandle(sentence, ProgramKindMask(ProgramKind::kSentence, sentence->Shape())),
      ProgramHandle(condition, ProgramKindMask(ProgramKind::kCondition)),
      ProgramHandle(leaf, ProgramKindMask(ProgramKind::kExpression)),
      ProgramHandle(value, ProgramKindMask(ProgramKind::kValue)),
      ProgramHandle(value->GetStringPtr(), ProgramKindMask(ProgramKind::kPayload)),
  };
  EXPECT_EQ(HandleLiveCount(), live + 5);
  delete sentence;
  delete condition;
  delete leaf;
  delete value;
  for (EngineHandle h : handles) EXPECT_EQ(HandleLookup(h, 0), nullptr);
  EXPECT_EQ(HandleLiveCount(), live);
}

}  // namespace
