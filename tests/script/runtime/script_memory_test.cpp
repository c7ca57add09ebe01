// Value memory: pool and heap allocators, counting, the release list and its
// re-entrancy rule, the memory report, and the locals stack with its frames.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/core/memory.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_frame.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

class ScriptMemoryTest : public st::ScriptTest {
 protected:
  QEN_ScriptValue* NewList(QEN_Script& script, int items) {
    QEN_ScriptValue* list = script.NewValue();
    list->SetListValuesPointer(new QEN_ScriptList());
    for (int i = 0; i < items; ++i) {
      QEN_ScriptValue* item = script.NewValue();
      item->SetInt(i);
      list->GetList()->Push(item);
    }
    return list;
  }
};

TEST_F(ScriptMemoryTest, HeapModeCountsOnlyWhileCounting) {
  QEN_ScriptValue* a = script_.NewValue();
  EXPECT_EQ(script_.GetLiveValues(), 0);
  script_.SetValueCounting(true);
  QEN_ScriptValue* b = script_.NewValue();
  QEN_ScriptValue* c = script_.NewValue();
  EXPECT_EQ(script_.GetLiveValues(), 2);
  EXPECT_EQ(script_.GetPeakValues(), 2);
  script_.AddGarbage(b);
  script_.AddGarbage(c);
  EXPECT_EQ(script_.GetGarbageCount(), 2);
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetLiveValues(), 0);
  EXPECT_EQ(script_.GetPeakValues(), 2);
  EXPECT_EQ(script_.GetGarbageCount(), 0);
  EXPECT_EQ(script_.GetGarbageCapacity(), 0);  // the buffer goes with each flush
  script_.SetValueCounting(false);
  script_.AddGarbage(a);
  script_.FlushGarbage();
}

TEST_F(ScriptMemoryTest, AddGarbageIgnoresNullAndQueuedValues) {
  QEN_ScriptValue* v = script_.NewValue();
  script_.AddGarbage(nullptr);
  script_.AddGarbage(v);
  script_.AddGarbage(v);
  EXPECT_TRUE(v->IsQueued());
  EXPECT_EQ(script_.GetGarbageCount(), 1);
  script_.FlushGarbage();
  script_.FlushGarbage();  // a second flush finds nothing
  EXPECT_EQ(script_.GetGarbageCount(), 0);
}

TEST_F(ScriptMemoryTest, PoolModeRecyclesValuesLastInFirstOut) {
  kt::LogCapture log;
  script_.SetValueCounting(true);
  ASSERT_TRUE(script_.SetValuePool(2));
  EXPECT_TRUE(log.Contains("Script running with pool 2 values"));
  EXPECT_EQ(script_.GetFreePoolValues(), 2);
  QEN_ScriptValue* first = script_.NewValue();
  QEN_ScriptValue* second = script_.NewValue();
  EXPECT_EQ(second + 1, first);  // handed out from the block's last value down
  EXPECT_FALSE(first->IsQueued());
  EXPECT_EQ(script_.GetFreePoolValues(), 0);
  // The third allocation grows a second block of two.
  QEN_ScriptValue* third = script_.NewValue();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(script_.GetFreePoolValues(), 1);
  EXPECT_EQ(script_.GetLiveValues(), 3);

  first->SetString(QEN_String("held"));
  first->SetFlags2(SCRIPT_FLAG2_CONSTANT);
  script_.AddGarbage(first);
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetFreePoolValues(), 2);
  EXPECT_EQ(script_.GetLiveValues(), 2);
  QEN_ScriptValue* again = script_.NewValue();
  EXPECT_EQ(again, first);  // last released, first reused
  EXPECT_EQ(again->GetType(), TYPE_UNDEFINED);
  EXPECT_EQ(again->GetFlags2(), 0);
  EXPECT_EQ(again->GetFlags(), 0);
  EXPECT_EQ(again->GetContext(), nullptr);

  for (QEN_ScriptValue* v : {second, third, again}) script_.AddGarbage(v);
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetLiveValues(), 0);
}

TEST_F(ScriptMemoryTest, ReleasedPoolValueCannotBeReleasedTwice) {
  script_.SetValuePool(4);
  QEN_ScriptValue* v = script_.NewValue();
  script_.AddGarbage(v);
  script_.FlushGarbage();
  int32_t free_values = script_.GetFreePoolValues();
  script_.AddGarbage(v);  // already resting in the free pool: ignored
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetFreePoolValues(), free_values);
}

TEST_F(ScriptMemoryTest, PoolOfZeroIsHeapModeWithoutTheLine) {
  kt::LogCapture log;
  script_.SetValuePool(0);
  EXPECT_FALSE(log.Contains("Script running with pool"));
  EXPECT_EQ(script_.GetPoolSize(), 0);
  QEN_ScriptValue* v = script_.NewValue();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(script_.GetFreePoolValues(), 0);
  script_.AddGarbage(v);
  EXPECT_EQ(script_.GetGarbageCapacity(), QEN_Script::kHeapReleaseGrowStep);
  script_.FlushGarbage();
}

TEST_F(ScriptMemoryTest, ValueListClearedDuringAFlushReleasesItsItemsAtOnce) {
  for (int pool : {0, 8}) {
    SCOPED_TRACE(pool);
    script_.SetValuePool(pool);
    script_.SetValueCounting(true);
    QEN_ScriptValue* list = NewList(script_, 3);
    EXPECT_EQ(script_.GetLiveValues(), 4);
    script_.AddGarbage(list);
    script_.FlushGarbage();
    // The items went through the release list while it was being walked and
    // were released at once, not queued.
    EXPECT_EQ(script_.GetGarbageCount(), 0);
    EXPECT_EQ(script_.GetLiveValues(), 0);
    if (pool) {
      EXPECT_EQ(script_.GetFreePoolValues(), 8);
    }
  }
}

TEST_F(ScriptMemoryTest, ValueListClearedOutsideAFlushQueuesItsItems) {
  QEN_ScriptValue* list = NewList(script_, 2);
  list->Clear();
  EXPECT_EQ(script_.GetGarbageCount(), 2);
  script_.AddGarbage(list);
  script_.FlushGarbage();
}

// Values are blocks of a pool: made and destroyed again and again they take
// nothing more from the heap, while a property (a larger value) is a heap
// block of its own, freed through the base class as well.
TEST_F(ScriptMemoryTest, ValuesReuseTheirBlocksAndPropertiesUseTheHeap) {
  delete new QEN_ScriptValue();  // the pool is made once
  int32_t mallocs = MemGetMallocCount();
  int32_t frees = MemGetFreeCount();
  for (int i = 0; i < 1000; ++i) {
    QEN_ScriptValue* value = i % 2 ? new (std::nothrow) QEN_ScriptValue() : new QEN_ScriptValue();
    ASSERT_NE(value, nullptr);
    value->SetInt(i);
    EXPECT_EQ(value->GetInt(), i);
    delete value;
  }
  EXPECT_EQ(MemGetMallocCount(), mallocs);
  EXPECT_EQ(MemGetFreeCount(), frees);

  QEN_ScriptValue* property = new QEN_ScriptObjectProperty();
  EXPECT_EQ(MemGetMallocCount(), mallocs + 1);
  property->SetInt(7);
  delete property;
  EXPECT_EQ(MemGetFreeCount(), frees + 1);
}

// A value knows whether it is a property without a virtual table: delete
// through a value pointer still runs the property's own destructor, which
// frees its record (name, annotation, accessors), and a plain value is none.
TEST_F(ScriptMemoryTest, PropertyDeletedThroughAValueFreesItsRecord) {
  QEN_ScriptValue plain;
  EXPECT_EQ(plain.AsProperty(), nullptr);
  QEN_ScriptObjectProperty slots[2];
  EXPECT_EQ(slots[1].AsProperty(), &slots[1]);

  uint32_t used = MemGetUsed();
  int32_t frees = MemGetFreeCount();
  QEN_ScriptValue* value = new QEN_ScriptObjectProperty(QEN_String("speed"));
  ASSERT_EQ(value->AsProperty(), static_cast<QEN_ScriptObjectProperty*>(value));
  value->AsProperty()->SetAnnotation(QEN_String("metres a second"));
  value->AsProperty()->SetAccessors(new ScriptPropertyAccessors());
  value->SetString(QEN_String("a text long enough to need a block of its own"));
  EXPECT_NE(value->AsProperty()->GetAccessors(), nullptr);
  const QEN_ScriptValue* seen = value;
  EXPECT_EQ(seen->AsProperty()->GetName(), "speed");
  delete value;
  EXPECT_EQ(MemGetUsed(), used);
  EXPECT_GT(MemGetFreeCount(), frees);
}

// Clearing a list queues each item once: an item already queued, and an
// empty slot, are passed over.
TEST_F(ScriptMemoryTest, ValueListClearedQueuesOnlyItemsNotQueuedYet) {
  QEN_ScriptValue* list = NewList(script_, 3);
  list->GetList()->Push(nullptr);
  script_.AddGarbage(list->GetList()->GetValue(1));
  EXPECT_EQ(script_.GetGarbageCount(), 1);
  list->Clear();
  EXPECT_EQ(script_.GetGarbageCount(), 3);
  script_.AddGarbage(list);
  script_.FlushGarbage();  // the sanitizer sees any value released twice
  EXPECT_EQ(script_.GetGarbageCount(), 0);
}

TEST_F(ScriptMemoryTest, HeapValueReleasedInPoolModeIsFreedWithThePool) {
  QEN_ScriptValue* heap_value = script_.NewValue();  // heap mode
  script_.SetValuePool(2);
  script_.AddGarbage(heap_value);  // released into the free pool
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetFreePoolValues(), 3);
  script_.FreeValuePool();  // LeakSanitizer checks that it is gone
  EXPECT_EQ(script_.GetFreePoolValues(), 0);
  EXPECT_EQ(script_.GetPoolSize(), 0);
}

TEST_F(ScriptMemoryTest, FreeValuePoolSurvivesValuesStillHoldingPooledItems) {
  script_.SetValuePool(4);
  QEN_ScriptValue* list = NewList(script_, 5);  // spans two blocks
  (void)list;
  script_.FreeValuePool();  // must not touch a destroyed block
  EXPECT_EQ(script_.GetPoolSize(), 0);
}

TEST_F(ScriptMemoryTest, MemoryReportIsLoggedOnceAndStopsReleases) {
  kt::LogCapture log;
  script_.SetValueCounting(true);
  QEN_ScriptValue* queued = script_.NewValue();
  script_.AddGarbage(queued);
  QEN_ScriptContext context;
  script_.RegisterContext(&context);
  script_.ReportMemory();
  const std::vector<std::string> expected = {
      "##########################",
      "###### MEMORY ERROR ######",
      "##########################",
      "##########################",
      "Mem: 0(Max:1)/0",
      "##########################",
      "MemValueStatMax : 1",
  };
  ASSERT_GE(log.lines().size(), expected.size() + 2);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log.lines()[i], expected[i]);
  uint32_t used = MemGetUsed();
  EXPECT_EQ(log.lines()[7].rfind("MemUsed : ", 0), 0u);
  EXPECT_NE(log.lines()[7].find(" bytes / "), std::string::npos);
  EXPECT_NE(log.lines()[7].find(" kbytes"), std::string::npos);
  (void)used;
  EXPECT_EQ(log.lines()[8], "Contexts: 1");
  EXPECT_TRUE(script_.HasMemoryError());
  EXPECT_EQ(script_.GetGarbageCount(), 0);  // the queued value was released by the report

  // A second report logs nothing; values queued from now on are kept.
  log.Clear();
  script_.ReportMemory();
  EXPECT_TRUE(log.lines().empty());
  QEN_ScriptValue* kept = script_.NewValue();
  script_.AddGarbage(kept);
  EXPECT_TRUE(kept->IsQueued());
  EXPECT_EQ(script_.GetGarbageCount(), 0);
  script_.FlushGarbage();
  EXPECT_EQ(kept->GetType(), TYPE_UNDEFINED);  // still alive: never released
  delete kept;
  script_.UnregisterContext(&context);
  // Only the start-up clears the flag.
  script_.Init();
  EXPECT_FALSE(script_.HasMemoryError());
}

TEST_F(ScriptMemoryTest, PoolThatCannotBeAllocatedReportsAndGivesNull) {
  kt::LogCapture log;
  QEN_ScriptValue* heap_value = script_.NewValue();
  // A pool this large cannot be allocated, and its release list cannot grow.
  script_.SetValuePool(0x7FFFFFFF);
  EXPECT_TRUE(log.Contains("ValueArrayPool can't be created!"));
  log.Clear();
  script_.AddGarbage(heap_value);
  ASSERT_GE(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0], "SCRIPT -> CRITICAL ERROR(2) MEMORY PROBLEM!!! GARBAGE COLLECTOR FULL!!!");
  EXPECT_EQ(log.lines()[1], "##########################");
  EXPECT_TRUE(log.Contains("###### MEMORY ERROR ######"));
  EXPECT_TRUE(heap_value->IsQueued());  // stays marked, never released
  delete heap_value;
  log.Clear();
  EXPECT_EQ(script_.NewValue(), nullptr);
  EXPECT_TRUE(log.Contains("ValueArrayPool can't be created!"));
  EXPECT_FALSE(log.Contains("###### MEMORY ERROR ######"));  // reported once only
  script_.SetValuePool(0);
}

TEST_F(ScriptMemoryTest, TemporariesAreReleasedWhenTheirStepEnds) {
  script_.SetValuePool(8);
  script_.SetValueCounting(true);
  QEN_ScriptContext context;
  context.SetScript(&script_);
  ASSERT_TRUE(context.PushTemporaries());
  QEN_ScriptValue* a = context.NewTempValue();
  QEN_ScriptValue* b = context.NewValue();
  context.RegisterTemp(b);
  context.RegisterTemp(b);  // once only
  context.RegisterTemp(nullptr);
  EXPECT_TRUE(a->IsQueued());
  ASSERT_TRUE(context.PushTemporaries());  // a nested step
  QEN_ScriptValue* inner = context.NewTempValue();
  inner->SetString(QEN_String("inner"));
  EXPECT_EQ(context.GetTemporaryDepth(), 2u);
  context.PopTemporaries();
  EXPECT_EQ(script_.GetLiveValues(), 2);
  EXPECT_EQ(inner->GetType(), TYPE_UNDEFINED);  // back in the pool, cleared
  context.PopTemporaries();
  EXPECT_EQ(script_.GetLiveValues(), 0);
  EXPECT_EQ(script_.GetFreePoolValues(), 8);
  EXPECT_EQ(script_.GetGarbageCount(), 0);

  // Outside any step a temporary goes to the release list.
  QEN_ScriptValue* loose = context.NewTempValue();
  EXPECT_TRUE(loose->IsQueued());
  EXPECT_EQ(script_.GetGarbageCount(), 1);
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetLiveValues(), 0);
}

TEST_F(ScriptMemoryTest, ContextReleasesTheTemporariesOfUnfinishedSteps) {
  auto* context = new QEN_ScriptContext();
  context->PushTemporaries();
  context->NewTempValue()->SetString(QEN_String("left over"));
  context->PushTemporaries();
  context->NewTempValue();
  delete context;  // LeakSanitizer checks that both were released
}

TEST_F(ScriptMemoryTest, LocalsStackLendsSlotsAndReportsOverflow) {
  kt::LogCapture log;
  EXPECT_EQ(script_.GetLocalsCapacity(), QEN_Script::kLocalsStackSize);
  QEN_ScriptObjectProperty* base = script_.GetLocalsStack();
  EXPECT_EQ(script_.TakeLocals(1022), base);
  EXPECT_EQ(base[0].GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT, SCRIPT_FLAG2_PROPERTY_SLOT);
  // 1022 used: one more stays below the capacity.
  EXPECT_EQ(script_.TakeLocals(1), base + 1022);
  EXPECT_TRUE(log.lines().empty());
  // 1023 used: one more reaches the capacity and is refused with the line.
  EXPECT_EQ(script_.TakeLocals(1), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "[ENTER] Stack Overbound - StackPC: 1024 - StackMAX: 1024");
  EXPECT_EQ(script_.GetLocalsUsed(), 1023u);
  script_.ReturnLocals(1023);
  EXPECT_EQ(script_.GetLocalsUsed(), 0u);
  EXPECT_EQ(script_.TakeLocals(2), base);
  EXPECT_EQ(script_.TakeLocals(3), base + 2);
  script_.ReturnLocals(5);
  // A request far past the end reports the top it asked for.
  log.Clear();
  EXPECT_EQ(script_.TakeLocals(2000), nullptr);
  EXPECT_EQ(log.lines().at(0), "[ENTER] Stack Overbound - StackPC: 2000 - StackMAX: 1024");
  EXPECT_EQ(script_.GetLocalsUsed(), 0u);
}

TEST_F(ScriptMemoryTest, FrameLocalsComeFromTheStackOrTheHeap) {
  QEN_ScriptContext context;
  context.SetScript(&script_);
  ScriptFrame* frame = ScriptFrame::New();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->locals, nullptr);
  EXPECT_EQ(frame->program_counter, 0);
  frame->AllocateLocals(true, &context, 3);
  EXPECT_EQ(frame->from_stack, 1);
  EXPECT_EQ(frame->locals, script_.GetLocalsStack());
  EXPECT_EQ(frame->owner, &context);
  EXPECT_EQ(frame->locals[2].GetPropertyIndex(), 0x8002);
  EXPECT_EQ(frame->locals[2].GetContext(), &context);
  EXPECT_EQ(script_.GetLocalsUsed(), 3u);

  ScriptFrame* state = ScriptFrame::New();
  state->AllocateLocals(false, &context, 2);
  EXPECT_EQ(state->from_stack, 0);
  EXPECT_EQ(state->locals[1].GetPropertyIndex(), 0x8001);
  EXPECT_EQ(state->locals[1].GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT, SCRIPT_FLAG2_PROPERTY_SLOT);
  state->locals[0].SetString(QEN_String("heap local"));
  ScriptFrame::Delete(state);

  ScriptFrame::Delete(frame);
  EXPECT_EQ(script_.GetLocalsUsed(), 0u);
}

TEST_F(ScriptMemoryTest, FullStackFallsBackToHeapLocals) {
  kt::LogCapture log;
  QEN_ScriptContext context;
  context.SetScript(&script_);
  QEN_ScriptObjectProperty* held = script_.TakeLocals(1020);
  ASSERT_NE(held, nullptr);
  ScriptFrame* frame = ScriptFrame::New();
  frame->AllocateLocals(true, &context, 8);
  EXPECT_TRUE(log.Contains("[ENTER] Stack Overbound - StackPC: 1028 - StackMAX: 1024"));
  ASSERT_NE(frame->locals, nullptr);
  EXPECT_EQ(frame->from_stack, 0);
  // No slot past the stack: the frame's slots are its own.
  QEN_ScriptObjectProperty* stack_end = script_.GetLocalsStack() + script_.GetLocalsCapacity();
  EXPECT_TRUE(frame->locals >= stack_end || frame->locals + 8 <= script_.GetLocalsStack());
  for (int i = 0; i < 8; ++i) frame->locals[i].SetInt(i);
  ScriptFrame::Delete(frame);
  EXPECT_EQ(script_.GetLocalsUsed(), 1020u);  // a heap frame gives nothing back
  script_.ReturnLocals(1020);
}

TEST_F(ScriptMemoryTest, NoLocalsForZeroAndHeapLocalsWithoutAScript) {
  ScriptFrame* frame = ScriptFrame::New();
  frame->AllocateLocals(true, nullptr, 0);
  EXPECT_EQ(frame->locals, nullptr);
  QEN_ScriptContext classless;  // no script: no stack to borrow from
  frame->AllocateLocals(true, &classless, 2);
  EXPECT_EQ(frame->from_stack, 0);
  EXPECT_NE(frame->locals, nullptr);
  ScriptFrame::Delete(frame);
}

TEST_F(ScriptMemoryTest, ContextValuesComeFromItsScript) {
  script_.SetValuePool(4);
  QEN_ScriptContext context;
  context.SetScript(&script_);
  QEN_ScriptValue* v = context.NewValue();
  EXPECT_EQ(v->GetContext(), &context);
  EXPECT_EQ(script_.GetFreePoolValues(), 3);
  script_.AddGarbage(v);
  script_.FlushGarbage();
  EXPECT_EQ(script_.GetFreePoolValues(), 4);
}

TEST_F(ScriptMemoryTest, ReleaseTearsEverythingDownAndInitStartsAgain) {
  script_.SetValuePool(3);
  QEN_ScriptValue* v = script_.NewValue();
  script_.AddGarbage(v);
  script_.Release();
  EXPECT_FALSE(script_.IsInitialised());
  EXPECT_EQ(script_.GetLibraryCount(), 0);
  EXPECT_EQ(script_.GetLocalsCapacity(), 0u);
  script_.Init();
  EXPECT_EQ(script_.GetLibraryCount(), 1);
  EXPECT_EQ(script_.GetPoolSize(), 0);
  EXPECT_EQ(script_.GetLocalsCapacity(), 1024u);
}

}  // namespace
