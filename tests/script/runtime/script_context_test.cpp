// The script context: binding to a class (slots, initialisers, class
// globals), the name index, dynamic properties, temporaries, argument
// builders, runtime error reports and the plug-in value records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_runtime_error.h"
#include "script/runtime/script_settings.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/script/runtime/script_tree_builders.h"
#include "tests/support/test_support.h"

namespace {

using st::Declare;
using st::Int;
using st::Leaf;
using st::Op;

class ContextTest : public st::ScriptTest {
 protected:
  QEN_ScriptObject* NewClass(const char* name) {
    auto* made = new QEN_ScriptObject(&script_);
    made->SetName(QEN_String(name));
    made->SetResourceName(QEN_String(name));
    return made;
  }
  // A state with one sentence, owned by the class.
  QEN_ScriptObjectState* AddState(QEN_ScriptObject& owner, const char* name) {
    auto* state = new QEN_ScriptObjectState(&script_);
    state->name = name;
    state->sentences.Push(new QEN_ScriptSentence(SCRIPT_SENTENCE_NOP));
    owner.AddState(state);
    return state;
  }
};

TEST_F(ContextTest, WithoutAClassOnlyThisExists) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  EXPECT_EQ(context.GetPropertyCount(), 1u);
  EXPECT_EQ(context.GetScript(), nullptr);
  QEN_ScriptObjectProperty* self = context.FindProperty(QEN_String("THIS"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->GetType(), TYPE_POINTER);
  EXPECT_EQ(self->GetPointerContext(), &context);
  QEN_String class_name;
  EXPECT_TRUE(self->GetPointerClass(class_name).IsEmpty());
  EXPECT_TRUE(self->GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT);
  EXPECT_GT(context.GetInitMemory(), 0);
}

TEST_F(ContextTest, BindingFillsSlotsAndRegistersTheContext) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  Declare(*ship, "speed", 1, Int(5));
  QEN_ScriptObjectProperty* secret = Declare(*ship, "secret", 2, st::Text("x"));
  secret->SetFlags(secret->GetFlags() | SCRIPT_SAFETYPE_PRIVATE);
  secret->SetFlags2(secret->GetFlags2() | SCRIPT_FLAG2_TYPED);
  QEN_ScriptObjectState* initial = AddState(*ship, "Initial");

  auto context = std::make_unique<st::RecordingContext>();
  int user = 0;
  ASSERT_TRUE(context->Init(ship.get(), initial, &user));
  EXPECT_EQ(context->GetScript(), &script_);
  EXPECT_TRUE(context->IsAlive());
  EXPECT_EQ(context->GetUserObject(), &user);
  EXPECT_EQ(context->GetCurrentState(), initial);
  EXPECT_EQ(context->GetFrames()->GetCount(), 1u);
  EXPECT_EQ(context->GetPropertyCount(), 3u);
  QEN_ScriptObjectProperty* speed = context->FindProperty(QEN_String("SPEED"));
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->GetInt(), 5);
  EXPECT_EQ(speed->GetContext(), context.get());
  QEN_ScriptObjectProperty* copy = context->GetPropertyAt(2);
  EXPECT_EQ(st::Text(*copy), "x");
  EXPECT_EQ(copy->GetFlags() & SCRIPT_SAFETYPE_MASK, SCRIPT_SAFETYPE_PRIVATE);
  EXPECT_TRUE(copy->GetFlags2() & SCRIPT_FLAG2_TYPED);
  QEN_String class_name;
  EXPECT_EQ(st::Text(context->GetPropertyAt(0)->GetPointerClass(class_name)), "Ship");

  context->Clear();
  EXPECT_FALSE(context->IsAlive());
  EXPECT_EQ(context->GetCurrentState(), nullptr);
}

TEST_F(ContextTest, AClassWithoutPropertiesStillHasThis) {
  std::unique_ptr<QEN_ScriptObject> empty(NewClass("Empty"));
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(empty.get(), nullptr, nullptr));
  EXPECT_EQ(context.GetPropertyCount(), 1u);
  EXPECT_NE(context.FindProperty(QEN_String("this")), nullptr);
}

TEST_F(ContextTest, DerivedDeclarationsOverwriteTheBaseAndInitialisersSeeEarlierValues) {
  QEN_ScriptObject* base = NewClass("Base");
  Declare(*base, "a", 1, Int(1));
  Declare(*base, "x", 2, Int(10));
  std::unique_ptr<QEN_ScriptObject> derived(NewClass("Derived"));
  derived->AddBaseClass(base);
  Declare(*derived, "b", 1, Int(2));
  QEN_ScriptObjectProperty* x = base->FindProperty(QEN_String("x"));
  QEN_ScriptObjectProperty* y = Declare(*derived, "y", 3, st::Undefined());
  y->SetInitialiser(Op(SCRIPT_OP_ADD, st::Var(x), Leaf(Int(1))));

  st::RecordingContext context;
  ASSERT_TRUE(context.Init(derived.get(), nullptr, nullptr));
  EXPECT_EQ(context.FindProperty(QEN_String("a")), nullptr);
  ASSERT_NE(context.FindProperty(QEN_String("b")), nullptr);
  EXPECT_EQ(context.FindProperty(QEN_String("b"))->GetInt(), 2);
  EXPECT_EQ(context.FindProperty(QEN_String("y"))->GetInt(), 11);
  EXPECT_TRUE(context.reports.empty());
}

TEST_F(ContextTest, ClassGlobalsAreInitialisedOnceByTheFirstInstance) {
  std::unique_ptr<QEN_ScriptObject> counter(NewClass("Counter"));
  auto* total = new QEN_ScriptObjectProperty(QEN_String("total"));
  total->SetFlags(SCRIPT_FLAG_GLOBAL);
  total->SetInitialiser(Op(SCRIPT_OP_MUL, Leaf(Int(6)), Leaf(Int(7))));
  counter->AddGlobal(total);

  st::RecordingContext first;
  ASSERT_TRUE(first.Init(counter.get(), nullptr, nullptr));
  EXPECT_EQ(total->GetInt(), 42);
  EXPECT_EQ(total->GetInitialiser(), nullptr);
  total->SetInt(99);
  st::RecordingContext second;
  ASSERT_TRUE(second.Init(counter.get(), nullptr, nullptr));
  EXPECT_EQ(total->GetInt(), 99);
}

TEST_F(ContextTest, OperatorFunctionsAreCachedAtInit) {
  std::unique_ptr<QEN_ScriptObject> money(NewClass("Money"));
  auto* equal = st::ReturningFunction(&script_, *money, "_operator_equal", 1,
                                      [](auto&) { return Leaf(Int(1)); });
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(money.get(), nullptr, nullptr));
  EXPECT_EQ(context.GetCachedEqualOperator(), equal);
  EXPECT_EQ(context.GetCachedNotEqualOperator(), nullptr);
}

TEST_F(ContextTest, AnOperatorAddedLaterReachesTheInstancesMadeAfterIt) {
  std::unique_ptr<QEN_ScriptObject> money(NewClass("Money"));
  st::RecordingContext first;
  ASSERT_TRUE(first.Init(money.get(), nullptr, nullptr));
  EXPECT_EQ(first.GetCachedNotEqualOperator(), nullptr);
  auto* not_equal = st::ReturningFunction(&script_, *money, "_operator_notequal", 1,
                                          [](auto&) { return Leaf(Int(0)); });
  st::RecordingContext second;
  ASSERT_TRUE(second.Init(money.get(), nullptr, nullptr));
  EXPECT_EQ(second.GetCachedNotEqualOperator(), not_equal);
  EXPECT_EQ(second.GetCachedEqualOperator(), nullptr);
  ASSERT_TRUE(money->RemoveFunction(QEN_String("_operator_notequal")));
  st::RecordingContext third;
  ASSERT_TRUE(third.Init(money.get(), nullptr, nullptr));
  EXPECT_EQ(third.GetCachedNotEqualOperator(), nullptr);
}

// A context bound again forgets what its last binding cached and the error
// it met, but keeps the trace a debugger set on it.
TEST_F(ContextTest, BindingAgainResetsTheCachedOperatorsAndTheError) {
  std::unique_ptr<QEN_ScriptObject> money(NewClass("Money"));
  auto* equal = st::ReturningFunction(&script_, *money, "_operator_equal", 1,
                                      [](auto&) { return Leaf(Int(1)); });
  auto* not_equal = st::ReturningFunction(&script_, *money, "_operator_notequal", 1,
                                          [](auto&) { return Leaf(Int(0)); });
  std::unique_ptr<QEN_ScriptObject> plain(NewClass("Plain"));
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(money.get(), nullptr, nullptr));
  EXPECT_EQ(context.GetCachedEqualOperator(), equal);
  EXPECT_EQ(context.GetCachedNotEqualOperator(), not_equal);
  context.SetTraceCounter(-1);
  ReportScriptRuntimeError(&context, SCRIPT_ERROR_TYPE_MISMATCH, QEN_String("int"), QEN_String("float"));
  EXPECT_EQ(context.GetLastError(), 24);

  ASSERT_TRUE(context.Init(plain.get(), nullptr, nullptr));
  EXPECT_EQ(context.GetCachedEqualOperator(), nullptr);
  EXPECT_EQ(context.GetCachedNotEqualOperator(), nullptr);
  EXPECT_EQ(context.GetLastError(), 0);
  EXPECT_EQ(context.GetTraceCounter(), -1);
  context.SetTraceCounter(0);
  EXPECT_EQ(context.GetTraceCounter(), 0);
}

TEST_F(ContextTest, DynamicProperties) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  EXPECT_EQ(context.AddProperty(QEN_String("THIS")), nullptr);
  for (int i = 0; i < 40; ++i) {
    QEN_ScriptObjectProperty* added = context.AddProperty(QEN_String(("p" + std::to_string(i)).c_str()));
    ASSERT_NE(added, nullptr);
    added->SetInt(i * 3);
  }
  EXPECT_EQ(context.GetPropertyCount(), 41u);
  for (int i = 0; i < 40; ++i) {
    QEN_ScriptObjectProperty* found = context.FindProperty(QEN_String(("P" + std::to_string(i)).c_str()));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->GetInt(), i * 3);
    EXPECT_EQ(found->GetPropertyIndex(), i + 1);
  }
  EXPECT_EQ(context.GetPropertySlot(41), nullptr);
  EXPECT_EQ(context.GetPropertySlot(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT + 1)), nullptr);

  EXPECT_FALSE(context.DelProperty(QEN_String("nothing")));
  EXPECT_TRUE(context.DelProperty(QEN_String("p39")));
  EXPECT_EQ(context.FindProperty(QEN_String("p39")), nullptr);
  // The slot stays, so the next property does not take over its index.
  EXPECT_EQ(context.AddProperty(QEN_String("late"))->GetPropertyIndex(), 41);
  EXPECT_EQ(context.Implements(QEN_String("late")), 2);

  ASSERT_TRUE(context.ClearProperties());
  EXPECT_EQ(context.GetPropertyCount(), 1u);
  EXPECT_EQ(context.FindProperty(QEN_String("p0")), nullptr);
  EXPECT_EQ(context.FindProperty(QEN_String("this"))->GetPointerContext(), &context);
}

// Slots grow up to the most a 15-bit address reaches and no further: the
// capacity is kept in 16 bits, so the largest array must still be recorded
// whole (the first and last values survive every move, and all are found).
TEST_F(ContextTest, SlotsGrowToTheLastAddressAndStop) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  auto name = [](uint32_t i) { return QEN_String(("s" + std::to_string(i)).c_str()); };
  uint32_t added = 0;
  while (QEN_ScriptObjectProperty* slot = context.AddProperty(name(added))) {
    slot->SetInt(static_cast<int32_t>(added) * 2);
    ++added;
    ASSERT_LE(added, 0x8000u);
  }
  EXPECT_EQ(context.GetPropertyCount(), 0x7FFFu);  // "this" and the added ones
  EXPECT_EQ(added, 0x7FFEu);
  EXPECT_EQ(context.GetPropertyCapacity(), 0x8000u);
  for (uint32_t i : {0u, 1u, 255u, 256u, added / 2, added - 1}) {
    QEN_ScriptObjectProperty* found = context.FindProperty(name(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->GetInt(), static_cast<int32_t>(i) * 2);
    EXPECT_EQ(found->GetPropertyIndex(), i + 1);
  }
  EXPECT_EQ(context.FindProperty(QEN_String("this"))->GetPointerContext(), &context);
  // Deleting one frees no address: the array is still full.
  ASSERT_TRUE(context.DelProperty(name(5)));
  EXPECT_EQ(context.AddProperty(QEN_String("late")), nullptr);
}

// Slot arrays of every size, small ones pooled and larger ones not: texts
// keep their values as the slots move from one to the next, and arrays freed
// in any order are handed out again whole.
TEST_F(ContextTest, SlotsKeepTheirValuesAcrossEverySizeOfArray) {
  std::vector<std::unique_ptr<st::RecordingContext>> contexts;
  for (int c = 0; c < 60; ++c) {
    contexts.push_back(std::make_unique<st::RecordingContext>());
    ASSERT_TRUE(contexts.back()->Init(nullptr, nullptr, nullptr));
  }
  auto name = [](int c, int i) { return QEN_String(("c" + std::to_string(c) + "_" + std::to_string(i)).c_str()); };
  // Context c gets c % 20 properties: arrays of 2, 4, 8, 16 and 32 slots.
  for (int c = 0; c < 60; ++c)
    for (int i = 0; i < c % 20; ++i) {
      QEN_ScriptObjectProperty* added = contexts[c]->AddProperty(name(c, i));
      ASSERT_NE(added, nullptr);
      added->SetString(name(c, i) + "=value");
    }
  // Every third goes, the rest are checked, then the freed ones come back.
  for (int c = 0; c < 60; c += 3) contexts[c].reset();
  for (int c = 0; c < 60; c += 3) {
    contexts[c] = std::make_unique<st::RecordingContext>();
    ASSERT_TRUE(contexts[c]->Init(nullptr, nullptr, nullptr));
    for (int i = 0; i < c % 7; ++i) contexts[c]->AddProperty(name(c, i))->SetString(name(c, i) + "=again");
  }
  for (int c = 0; c < 60; ++c) {
    const int count = c % 3 == 0 ? c % 7 : c % 20;
    ASSERT_EQ(contexts[c]->GetPropertyCount(), static_cast<uint32_t>(count + 1)) << c;
    EXPECT_EQ(contexts[c]->GetPropertyAt(0)->GetPointerContext(), contexts[c].get());
    for (int i = 0; i < count; ++i) {
      QEN_ScriptObjectProperty* found = contexts[c]->FindProperty(name(c, i));
      ASSERT_NE(found, nullptr) << c << " " << i;
      QEN_String text;
      EXPECT_EQ(st::Text(found->GetString(text)),
                st::Text(name(c, i) + (c % 3 == 0 ? "=again" : "=value")));
    }
  }
}

TEST_F(ContextTest, ADeletedPropertyStaysGoneWhenTheSlotsGrow) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  context.AddProperty(QEN_String("gone"))->SetInt(7);
  ASSERT_TRUE(context.DelProperty(QEN_String("gone")));
  // Enough new properties to move every slot and rebuild the name index.
  for (int i = 0; i < 20; ++i) ASSERT_NE(context.AddProperty(QEN_String(("q" + std::to_string(i)).c_str())), nullptr);
  EXPECT_EQ(context.FindProperty(QEN_String("gone")), nullptr);
  EXPECT_EQ(context.Implements(QEN_String("gone")), 0);
  EXPECT_NE(context.AddProperty(QEN_String("gone")), nullptr);
}

// Instances of a class share one name index until one of them changes its
// own properties; each must still answer with its own slots, and see only
// its own additions and deletions.
TEST_F(ContextTest, InstancesOfAClassKeepTheirOwnNamesWhileSharingTheIndex) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  Declare(*ship, "speed", 1, Int(5));
  Declare(*ship, "hp", 2, Int(9));
  auto a = std::make_unique<st::RecordingContext>();
  st::RecordingContext b;
  ASSERT_TRUE(a->Init(ship.get(), nullptr, nullptr));
  ASSERT_TRUE(b.Init(ship.get(), nullptr, nullptr));
  EXPECT_EQ(a->FindProperty(QEN_String("SPEED")), a->GetPropertyAt(1));
  EXPECT_EQ(b.FindProperty(QEN_String("speed")), b.GetPropertyAt(1));
  EXPECT_EQ(b.FindProperty(QEN_String("this"))->GetPointerContext(), &b);

  ASSERT_NE(a->AddProperty(QEN_String("extra")), nullptr);
  EXPECT_EQ(b.FindProperty(QEN_String("extra")), nullptr);
  EXPECT_EQ(a->FindProperty(QEN_String("hp")), a->GetPropertyAt(2));
  ASSERT_TRUE(b.DelProperty(QEN_String("hp")));
  EXPECT_EQ(b.FindProperty(QEN_String("hp")), nullptr);
  EXPECT_EQ(a->FindProperty(QEN_String("hp"))->GetInt(), 9);
  EXPECT_EQ(b.Implements(QEN_String("extra")), 0);
  EXPECT_NE(b.AddProperty(QEN_String("extra")), nullptr);

  // The instance that made the index goes; later ones still find the names.
  a.reset();
  st::RecordingContext c;
  ASSERT_TRUE(c.Init(ship.get(), nullptr, nullptr));
  EXPECT_EQ(c.FindProperty(QEN_String("hp")), c.GetPropertyAt(2));
  EXPECT_EQ(c.FindProperty(QEN_String("extra")), nullptr);

  // A property the class gains at run time: instances bound before keep
  // their slots' names, later ones find it.
  Declare(*ship, "shield", 3, Int(4));
  st::RecordingContext d;
  ASSERT_TRUE(d.Init(ship.get(), nullptr, nullptr));
  EXPECT_EQ(d.FindProperty(QEN_String("shield")), d.GetPropertyAt(3));
  EXPECT_EQ(c.FindProperty(QEN_String("shield")), nullptr);
  EXPECT_EQ(c.FindProperty(QEN_String("speed")), c.GetPropertyAt(1));
}

// Instance slots share their declaration's name (one record for all the
// instances), never its value, and never what only the declaration carries
// (annotation, accessors, initialiser): an instance slot still lacks them.
TEST_F(ContextTest, InstanceSlotsShareTheirNamesButNotTheirValuesOrDeclarations) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  QEN_ScriptObjectProperty* speed = Declare(*ship, "speed", 1, Int(5));
  QEN_ScriptObjectProperty* hp = Declare(*ship, "hp", 2, Int(9));
  hp->SetAnnotation(QEN_String("health"));
  auto* accessors = new ScriptPropertyAccessors();
  accessors->getter.name = "GetHp";
  hp->SetAccessors(accessors);
  st::RecordingContext a;
  st::RecordingContext b;
  ASSERT_TRUE(a.Init(ship.get(), nullptr, nullptr));
  ASSERT_TRUE(b.Init(ship.get(), nullptr, nullptr));
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(a.GetPropertyAt(i)->SharesInfoWith(*b.GetPropertyAt(i)));
    EXPECT_EQ(a.GetPropertyAt(i)->GetName(), b.GetPropertyAt(i)->GetName());
  }
  EXPECT_STREQ(a.GetPropertyAt(0)->GetName().CStr(), "this");
  EXPECT_STREQ(a.GetPropertyAt(2)->GetName().CStr(), "hp");
  EXPECT_EQ(a.GetPropertyAt(2)->GetAccessors(), nullptr);
  EXPECT_TRUE(a.GetPropertyAt(2)->GetAnnotation().IsEmpty());
  EXPECT_EQ(hp->GetAccessors(), accessors);
  EXPECT_STREQ(hp->GetAnnotation().CStr(), "health");

  a.GetPropertyAt(1)->SetInt(7);
  EXPECT_EQ(b.GetPropertyAt(1)->GetInt(), 5);
  EXPECT_EQ(speed->GetInt(), 5);

  // One instance renaming or unsetting its slot leaves the other's name.
  ASSERT_TRUE(a.DelProperty(QEN_String("speed")));
  EXPECT_TRUE(a.GetPropertyAt(1)->GetName().IsEmpty());
  EXPECT_STREQ(b.GetPropertyAt(1)->GetName().CStr(), "speed");
  EXPECT_STREQ(speed->GetName().CStr(), "speed");
  b.GetPropertyAt(2)->SetName(QEN_String("life"));
  EXPECT_STREQ(a.GetPropertyAt(2)->GetName().CStr(), "hp");
  EXPECT_STREQ(hp->GetName().CStr(), "hp");

  // The declaration renamed: bound instances keep the name they were given,
  // a later one takes the new name.
  speed->SetName(QEN_String("velocity"));
  st::RecordingContext c;
  ASSERT_TRUE(c.Init(ship.get(), nullptr, nullptr));
  EXPECT_STREQ(b.GetPropertyAt(1)->GetName().CStr(), "speed");
  EXPECT_STREQ(c.GetPropertyAt(1)->GetName().CStr(), "velocity");

  // Slots that grow keep their names, still without copies.
  ASSERT_NE(c.AddProperty(QEN_String("extra")), nullptr);
  ASSERT_NE(c.AddProperty(QEN_String("more")), nullptr);
  EXPECT_STREQ(c.GetPropertyAt(2)->GetName().CStr(), "hp");
  EXPECT_TRUE(c.GetPropertyAt(0)->SharesInfoWith(*a.GetPropertyAt(0)));
  EXPECT_EQ(c.FindProperty(QEN_String("hp")), c.GetPropertyAt(2));

  // The class goes while an instance lives: its slots keep their names.
  c.Clear();
  b.Clear();
  ship.reset();
  EXPECT_STREQ(a.GetPropertyAt(2)->GetName().CStr(), "hp");
  EXPECT_EQ(a.GetPropertyAt(2)->GetInt(), 9);
}

// A slot's index rides with its name record (or in the record's place when
// it has none): an index or a name changed on one slot never moves another
// slot's, shared record or not.
TEST_F(ContextTest, EachSlotKeepsItsOwnIndexWhateverItsNameRecord) {
  // Slots without a name keep every index, the local bit and 0 included.
  for (uint16_t index : {0, 1, 0x7fff, 0x8000, 0x8002, 0xffff}) {
    SCOPED_TRACE(index);
    QEN_ScriptObjectProperty slot;
    slot.SetPropertyIndex(index);
    EXPECT_EQ(slot.GetPropertyIndex(), index);
    EXPECT_TRUE(slot.GetName().IsEmpty());
    EXPECT_EQ(slot.GetInitialiser(), nullptr);
    // A name given later, and taken away again, leaves the index.
    slot.SetName(QEN_String("late"));
    EXPECT_EQ(slot.GetPropertyIndex(), index);
    slot.SetAnnotation(QEN_String("note"));
    slot.SetName(QEN_String());
    EXPECT_EQ(slot.GetPropertyIndex(), index);
  }

  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  QEN_ScriptObjectProperty* speed = Declare(*ship, "speed", 1, Int(5));
  QEN_ScriptObjectProperty* hp = Declare(*ship, "hp", 2, Int(9));
  hp->SetAnnotation(QEN_String("health"));  // its instances share a record made apart
  st::RecordingContext a;
  st::RecordingContext b;
  ASSERT_TRUE(a.Init(ship.get(), nullptr, nullptr));
  ASSERT_TRUE(b.Init(ship.get(), nullptr, nullptr));
  for (uint16_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.GetPropertyAt(i)->GetPropertyIndex(), i);
    EXPECT_TRUE(a.GetPropertyAt(i)->SharesInfoWith(*b.GetPropertyAt(i)));
  }

  // One instance's slot moved: the other instance and the declaration stay.
  for (uint16_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    a.GetPropertyAt(i)->SetPropertyIndex(static_cast<uint16_t>(40 + i));
    EXPECT_EQ(a.GetPropertyAt(i)->GetPropertyIndex(), 40 + i);
    EXPECT_EQ(a.GetPropertyAt(i)->GetName(), b.GetPropertyAt(i)->GetName());
    EXPECT_EQ(b.GetPropertyAt(i)->GetPropertyIndex(), i);
  }
  EXPECT_EQ(speed->GetPropertyIndex(), 1);
  EXPECT_EQ(hp->GetPropertyIndex(), 2);

  // A declaration moved (a class file loaded after a base): bound
  // instances keep their slots' indexes.
  speed->SetPropertyIndex(4);
  EXPECT_EQ(speed->GetPropertyIndex(), 4);
  EXPECT_STREQ(speed->GetName().CStr(), "speed");
  EXPECT_EQ(b.GetPropertyAt(1)->GetPropertyIndex(), 1);
  EXPECT_EQ(b.GetPropertyAt(2)->GetPropertyIndex(), 2);

  // A slot that takes the name of a property of another index keeps its own.
  QEN_ScriptObjectProperty slot;
  slot.SetPropertyIndex(7);
  slot.ShareName(*b.GetPropertyAt(1));
  EXPECT_EQ(slot.GetPropertyIndex(), 7);
  EXPECT_STREQ(slot.GetName().CStr(), "speed");
  EXPECT_EQ(b.GetPropertyAt(1)->GetPropertyIndex(), 1);
  slot.ShareName(*hp);
  EXPECT_EQ(slot.GetPropertyIndex(), 7);
  EXPECT_STREQ(slot.GetName().CStr(), "hp");
  EXPECT_TRUE(slot.GetAnnotation().IsEmpty());
  EXPECT_EQ(hp->GetPropertyIndex(), 2);
}

// Two slots of one name (a derived class declaring a base's name again):
// the older slot answers, before and after the instance takes its own index.
TEST_F(ContextTest, TheOlderOfTwoSameNamedSlotsAnswersWhetherTheIndexIsSharedOrOwn) {
  QEN_ScriptObject* base = NewClass("Base");
  Declare(*base, "x", 1, Int(1));
  std::unique_ptr<QEN_ScriptObject> derived(NewClass("Derived"));
  derived->AddBaseClass(base);
  Declare(*derived, "X", 2, Int(2));
  st::RecordingContext first;
  st::RecordingContext second;
  ASSERT_TRUE(first.Init(derived.get(), nullptr, nullptr));
  ASSERT_TRUE(second.Init(derived.get(), nullptr, nullptr));
  EXPECT_EQ(second.FindProperty(QEN_String("x")), second.GetPropertyAt(1));
  ASSERT_NE(second.AddProperty(QEN_String("y")), nullptr);
  EXPECT_EQ(second.FindProperty(QEN_String("x")), second.GetPropertyAt(1));
  ASSERT_TRUE(first.DelProperty(QEN_String("x")));
  EXPECT_EQ(first.GetPropertyAt(1)->GetName(), QEN_String());
  EXPECT_EQ(second.FindProperty(QEN_String("x"))->GetInt(), 1);
}

TEST_F(ContextTest, OutOfRangeAddressesLogAndGiveNothing) {
  kt::LogCapture log;
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  EXPECT_EQ(context.GetPropertySlot(3), nullptr);
  EXPECT_TRUE(log.Contains("GetContextProperty _addr(3) >= numProperties(1)!"));
  EXPECT_EQ(context.GetPropertySlot(static_cast<uint16_t>(SCRIPT_LOCAL_INDEX_BIT | 2)), nullptr);
  EXPECT_TRUE(log.Contains("GetContextProperty _addr(2) >= maxStack(0)!"));
}

TEST_F(ContextTest, TemporariesAreRegisteredOnceAndOutsideAStepGoToTheReleaseList) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  int32_t garbage = script_.GetGarbageCount();
  context.RegisterTemp(context.NewValue());
  EXPECT_EQ(script_.GetGarbageCount(), garbage + 1);

  ASSERT_TRUE(context.PushTemporaries());
  QEN_ScriptValue* value = context.NewValue();
  context.RegisterTemp(value);
  context.RegisterTemp(value);
  EXPECT_TRUE(value->IsQueued());
  context.PopTemporaries();  // a double registration would release it twice
  script_.FlushGarbage();
}

// The temporaries' stack: items keep their places across its growth, and a
// step's release leaves the step below it whole.
TEST_F(ContextTest, TemporaryStacksKeepTheirItemsAcrossGrowth) {
  ScriptWordStack stack;
  EXPECT_EQ(stack.Pop(), nullptr);
  int words[1000];
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(stack.Push(&words[i]), i);
  EXPECT_GE(stack.GetCapacity(), 1000u);
  stack.Set(500, &words[0]);
  EXPECT_EQ(stack.Get(500), &words[0]);
  EXPECT_EQ(stack.Get(999), &words[999]);
  for (int i = 999; i > 500; --i) ASSERT_EQ(stack.Pop(), &words[i]);
  EXPECT_EQ(stack.Pop(), &words[0]);
  EXPECT_EQ(stack.GetCount(), 500u);
  stack.Free();
  EXPECT_TRUE(stack.IsEmpty());
  EXPECT_EQ(stack.GetCapacity(), 0u);
  EXPECT_EQ(stack.Push(&words[1]), 0);

  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  ASSERT_TRUE(context.PushTemporaries());
  QEN_ScriptValue* outer[20];
  for (QEN_ScriptValue*& value : outer) {
    value = context.NewValue();
    value->SetInt(7);
    context.RegisterTemp(value);
  }
  ASSERT_TRUE(context.PushTemporaries());
  for (int i = 0; i < 300; ++i) context.RegisterTemp(context.NewValue());
  context.PopTemporaries();
  EXPECT_EQ(context.GetTemporaryDepth(), 1u);
  for (QEN_ScriptValue* value : outer) {
    EXPECT_TRUE(value->IsQueued());
    EXPECT_EQ(value->GetInt(), 7);
  }
  context.PopTemporaries();
  EXPECT_EQ(context.GetTemporaryDepth(), 0u);
}

// Empty stacks share one head: filling and emptying one leaves every other
// empty, and a stack freed starts again from nothing.
TEST_F(ContextTest, EmptyTemporaryStacksStayEmptyWhileAnotherFills) {
  ScriptWordStack a;
  ScriptWordStack b;
  int words[20];
  EXPECT_EQ(b.Pop(), nullptr);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(a.Push(&words[i]), i);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_EQ(a.Pop(), &words[19]);
  a.Free();
  ScriptWordStack c;
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(c.GetCapacity(), 0u);
  ASSERT_EQ(c.Push(&words[3]), 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(c.Get(0), &words[3]);

  // Two objects: the steps one opens are its own.
  st::RecordingContext one;
  st::RecordingContext other;
  ASSERT_TRUE(one.Init(nullptr, nullptr, nullptr));
  ASSERT_TRUE(other.Init(nullptr, nullptr, nullptr));
  ASSERT_TRUE(one.PushTemporaries());
  QEN_ScriptValue* kept = one.NewTempInt(5);
  EXPECT_EQ(one.GetTemporaryDepth(), 1u);
  EXPECT_EQ(other.GetTemporaryDepth(), 0u);
  ASSERT_TRUE(other.PushTemporaries());
  other.NewTempInt(6);
  other.PopTemporaries();
  EXPECT_EQ(kept->GetInt(), 5);
  EXPECT_TRUE(kept->IsQueued());
  one.PopTemporaries();
  EXPECT_EQ(one.GetTemporaryDepth(), 0u);
}

// A context takes a running record with its first step and gives it back
// when the last closes; one destroyed mid-step gives back its own too, and
// the next context to take that record finds nothing of the first in it.
TEST_F(ContextTest, ARunningRecordGivenBackCarriesNothingToTheNextContext) {
  auto first = std::make_unique<st::RecordingContext>();
  ASSERT_TRUE(first->Init(nullptr, nullptr, nullptr));
  EXPECT_FALSE(first->HasRunning());
  ASSERT_TRUE(first->PushTemporaries());
  EXPECT_TRUE(first->HasRunning());
  first->PopTemporaries();
  EXPECT_FALSE(first->HasRunning());

  QEN_ScriptObjectProperty locals[3];
  QEN_HashTable names;
  ASSERT_TRUE(first->PushTemporaries());
  ASSERT_TRUE(first->PushTemporaries());
  first->NewTempInt(4);
  first->SetCurrentLocals(locals, &names, 3);
  // Clearing the locals alone gives nothing back while a step is open.
  first->SetCurrentLocals(nullptr, nullptr, 0);
  EXPECT_TRUE(first->HasRunning());
  first->SetCurrentLocals(locals, &names, 3);
  first.reset();

  st::RecordingContext next;
  ASSERT_TRUE(next.Init(nullptr, nullptr, nullptr));
  ASSERT_TRUE(next.PushTemporaries());
  EXPECT_EQ(next.GetCurrentLocals(), nullptr);
  EXPECT_EQ(next.GetCurrentLocalNames(), nullptr);
  EXPECT_EQ(next.GetCurrentLocalCount(), 0u);
  EXPECT_EQ(next.GetTemporaryDepth(), 1u);
  EXPECT_EQ(next.GetRunDepth(), 0);
  QEN_ScriptValue* value = next.NewTempInt(9);
  EXPECT_TRUE(value->IsQueued());
  next.PopTemporaries();
  EXPECT_FALSE(next.HasRunning());
  // Locals set outside any run hold the record until they are cleared.
  next.SetCurrentLocals(locals, &names, 3);
  EXPECT_TRUE(next.HasRunning());
  EXPECT_EQ(next.GetCurrentLocals(), locals);
  next.SetCurrentLocals(nullptr, nullptr, 0);
  EXPECT_FALSE(next.HasRunning());
}

TEST_F(ContextTest, ArgumentBuilders) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  ASSERT_TRUE(context.PushTemporaries());
  QEN_ScriptList list;
  const uint8_t bytes[3] = {1, 2, 3};
  QEN_ScriptValue source;
  source.SetString(QEN_String("copied"));
  EXPECT_TRUE(context.AddIntArgument(&list, -4, true));
  EXPECT_TRUE(context.AddFloatArgument(&list, 1.5f, true));
  EXPECT_TRUE(context.AddStringArgument(&list, QEN_String(u"wide"), true));
  EXPECT_TRUE(context.AddPointerArgument(&list, nullptr, 77, true));
  EXPECT_TRUE(context.AddValueArgument(&list, source, true));
  EXPECT_TRUE(context.AddBufferArgument(&list, 3, bytes, true));
  ASSERT_EQ(list.GetCount(), 6u);
  EXPECT_EQ(list.GetInt(0), -4);
  EXPECT_FLOAT_EQ(list.GetFloat(1), 1.5f);
  QEN_String text;
  EXPECT_TRUE(list.GetString(text, 2).IsWide());
  EXPECT_EQ(list.GetValue(3)->GetPointerHandle(), 77u);
  EXPECT_EQ(st::Text(*list.GetValue(4)), "copied");
  Buffer* buffer = list.GetValue(5)->GetBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::memcmp(buffer->data, bytes, 3), 0);
  for (uint32_t i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetValue(i)->GetContext(), &context);
  context.PopTemporaries();
}

// ---- Runtime errors ----

TEST_F(ContextTest, ErrorTextsByCode) {
  struct Case {
    int32_t code;
    const char* text1;
    const char* text2;
    const char* expected;
  } cases[] = {
      {7, "c", nullptr, "Impossible access from object property <c>"},
      {3, "String", "5/5", "Index out of bounds in <String> with index <5/5>"},
      {18, nullptr, nullptr, "Division by zero"},
      {39, "f", "Not defined as (...)", "Calling function <f> with incorrect param number: <Not defined as (...)>"},
      {-1, "Context wrong! (id:8)", nullptr, "Context wrong! (id:8)"},
      {-1, "one", "two", "one two"},
      {-1, "100%s", nullptr, "100%s"},
      {40, "x", nullptr, ""},
      {0, "x", nullptr, ""},
  };
  char buffer[kScriptErrorMessageSize];
  for (const Case& c : cases) {
    QEN_ScriptContext::FormatErrorText(buffer, sizeof buffer, c.code, c.text1, c.text2);
    EXPECT_STREQ(buffer, c.expected) << c.code;
  }
  // Long texts are cut to the buffer.
  std::string long_text(5000, 'x');
  int32_t n = QEN_ScriptContext::FormatErrorText(buffer, sizeof buffer, 7, long_text.c_str(), nullptr);
  EXPECT_EQ(n, kScriptErrorMessageSize - 1);
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kScriptErrorMessageSize - 1));
}

TEST_F(ContextTest, AnErrorDropsTheStateFramesAndAWarningDoesNot) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  QEN_ScriptObjectState* initial = AddState(*ship, "Initial");
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), initial, nullptr));

  context.ReportErrorHere(SCRIPT_ERROR_DIVISION_BY_ZERO, nullptr, nullptr, true);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.reports[0].prefix, "Warning in ");
  EXPECT_FALSE(context.reports[0].error);
  EXPECT_EQ(context.reports[0].line, "STATE:Initial - PC:0000 - REPCOUNT:0000 - REPCOND:no - Division by zero");
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
  EXPECT_FALSE(context.GetStop());
  EXPECT_EQ(script_.GetErrorRecord().code, 18);

  context.ReportErrorHere(SCRIPT_ERROR_ACCESS_PROPERTY, "c", nullptr, false);
  ASSERT_EQ(context.reports.size(), 2u);
  EXPECT_EQ(context.reports[1].prefix, "Error in ");
  EXPECT_TRUE(context.reports[1].error);
  // The frames are gone before the line is composed: the short form.
  EXPECT_EQ(context.reports[1].line, "STATE:Initial - Impossible access from object property <c>");
  EXPECT_EQ(context.GetFrames()->GetCount(), 0u);
  EXPECT_EQ(context.GetCurrentState(), initial);
  EXPECT_TRUE(context.GetStop());
  EXPECT_TRUE(context.GetLeave());
  EXPECT_EQ(context.GetLastError(), 7);
  EXPECT_EQ(st::Text(script_.GetErrorRecord().text), "Impossible access from object property <c>");
}

TEST_F(ContextTest, ErrorsAsWarningsKeepTheStateRunning) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  QEN_ScriptObjectState* initial = AddState(*ship, "Initial");
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), initial, nullptr));
  SetScriptErrorsAsWarnings(true);
  context.ReportErrorHere(SCRIPT_ERROR_ACCESS_PROPERTY, "c", nullptr, false);
  SetScriptErrorsAsWarnings(false);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.reports[0].prefix, "Warning in ");
  EXPECT_EQ(context.GetFrames()->GetCount(), 1u);
  EXPECT_FALSE(context.GetStop());
}

TEST_F(ContextTest, TheSourcePositionReachesTheErrorRecordOnlyWhenThereIsOne) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), nullptr, nullptr));
  script_.GetErrorRecord().line = 123;
  context.ReportErrorHere(SCRIPT_ERROR_TEXT, "first", nullptr, true);
  EXPECT_EQ(script_.GetErrorRecord().line, 123);

  ScriptDebugInfo position(QEN_String(), QEN_String("ship.pi"), QEN_String("Move"), 9, 4);
  context.SetSourcePosition(&position);
  context.ReportErrorHere(SCRIPT_ERROR_TEXT, "second", nullptr, true);
  context.SetSourcePosition(nullptr);
  const ScriptCompileErrorRecord& record = script_.GetErrorRecord();
  EXPECT_EQ(record.line, 9);
  EXPECT_EQ(record.column, 4);
  EXPECT_EQ(st::Text(record.file), "ship.pi");
  EXPECT_EQ(st::Text(record.function), "Move");
  EXPECT_EQ(record.code, -1);
}

TEST_F(ContextTest, DescribePosition) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("ship.pi"));
  QEN_ScriptObjectState* initial = AddState(*ship, "Initial");
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), initial, nullptr));
  EXPECT_EQ(st::Text(context.DescribePosition(context.GetFrames())),
            "OBJ:ship.pi - STATE:Initial - PC:0000 - REPCOUNT:0000 - REPCOND:No");
  EXPECT_EQ(st::Text(context.DescribePosition(nullptr)), "OBJ:ship.pi - STATE:Initial");
  st::RecordingContext bare;
  EXPECT_EQ(st::Text(bare.DescribePosition(nullptr)), "STATE:");
}

TEST_F(ContextTest, LiveContextAndTypeMaskChecksApplyWhileASentenceRuns) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), nullptr, nullptr));
  st::RecordingContext stranger;  // never bound, so never live
  EXPECT_FALSE(context.CheckLiveContext(nullptr, 1));
  EXPECT_TRUE(context.CheckLiveContext(&stranger, 1));
  uint64_t mask = 0x100;
  EXPECT_TRUE(context.CheckTypeMask(&mask, 0x300));

  ScriptDebugInfo position;
  context.SetSourcePosition(&position);
  EXPECT_TRUE(context.CheckLiveContext(&context, 1));
  EXPECT_FALSE(context.CheckLiveContext(&stranger, 4));
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_EQ(context.Message(0), "Context wrong! (id:4)");
  EXPECT_FALSE(context.reports[0].error);
  EXPECT_FALSE(context.CheckTypeMask(&mask, 0x300));
  EXPECT_TRUE(context.CheckTypeMask(&mask, 0x100));
  uint64_t both = 0x300;
  EXPECT_FALSE(context.CheckTypeMask(&both, 0x100));  // the next bit up is set too
  EXPECT_FALSE(context.CheckTypeMask(nullptr, 0x100));
  context.SetSourcePosition(nullptr);
}

TEST_F(ContextTest, TypedSlotMismatchesReachTheReportByCode) {
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(nullptr, nullptr, nullptr));
  ReportScriptRuntimeError(&context, SCRIPT_ERROR_TYPE_MISMATCH, QEN_String("int"), QEN_String("float"));
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_TRUE(context.reports[0].error);
  EXPECT_EQ(context.Message(0), "Type mismatch accesing to value - Type1:<int> Type2:<float>");
  EXPECT_EQ(context.GetLastError(), 24);
}

// ---- "this" ----

// What a pointer value shows of itself: every accessor, and the bytes it saves.
struct PointerView {
  uint8_t type;
  QEN_ScriptContext* context;
  uint32_t handle;
  uint32_t serial;
  uint32_t number;
  std::string class_name;
  std::string saved;
  bool operator==(const PointerView&) const = default;
};

std::string SavedBytes(const QEN_ScriptValue& value, const std::string& path) {
  File out;
  EXPECT_EQ(out.Open(path.c_str(), "wb"), -1);
  value.Save(out, nullptr);
  out.Close();
  return kt::ReadFileText(path);
}

PointerView ViewOf(const QEN_ScriptValue& value, const std::string& path) {
  QEN_String name;
  value.GetPointerClass(name);
  return {value.GetType(),          value.GetPointerContext(), value.GetPointerHandle(),
          value.GetPointerSerial(), value.GetUInt(),           st::Text(name),
          SavedBytes(value, path)};
}

// An instance's "this" gets its record only when something asks for it; every
// way of reading it must see what a pointer made to the context at binding
// holds (the slot used to hold that pointer from the start).
TEST_F(ContextTest, ThisReadsAsThePointerMadeAtBindingWhateverReadsIt) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  Buffer user(1);
  st::RecordingContext context;
  ASSERT_TRUE(context.Init(ship.get(), nullptr, &user));
  QEN_ScriptObjectProperty* self = context.GetPropertyAt(0);
  ASSERT_NE(self, nullptr);
  QEN_ScriptValue made;
  made.SetContext(&context);
  made.SetPointer(&context, 0, ship->GetSharedName());
  made.SetFlags(self->GetFlags());  // the slot's own marks, saved with it
  made.SetFlags2(self->GetFlags2());
  ASSERT_EQ(made.GetPointerHandle(), user.GetHandle());
  ASSERT_NE(made.GetPointerSerial(), 0u);
  kt::TempDir dir;
  const std::string path = dir.File("value.rec");

  using Read = void (*)(const QEN_ScriptValue& from, QEN_ScriptContext* owner, QEN_ScriptValue& into);
  const struct {
    const char* how;
    Read read;
  } readings[] = {
      {"a copy", [](const QEN_ScriptValue& from, QEN_ScriptContext*, QEN_ScriptValue& into) { into.Assign(from); }},
      {"a copy over another pointer",
       [](const QEN_ScriptValue& from, QEN_ScriptContext*, QEN_ScriptValue& into) {
         into.SetPointer(nullptr, 77, QEN_String("Other"));
         into.Assign(from);
       }},
      {"a list item",
       [](const QEN_ScriptValue& from, QEN_ScriptContext* owner, QEN_ScriptValue& into) {
         QEN_ScriptList list;
         from.AppendToValueList(owner, &list);
         ASSERT_EQ(list.GetCount(), 1u);
         into.Assign(*list.GetValue(0));
         list.ReleaseValues();
       }},
      {"a conversion to a pointer",
       [](const QEN_ScriptValue& from, QEN_ScriptContext*, QEN_ScriptValue& into) {
         into.Assign(from);
         into.ConvertTo(TYPE_POINTER);
       }},
  };
  // Twice: before the slot has its record and after GetHandleRecord made it.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass ? "with the record made" : "before any record");
    EXPECT_EQ(ViewOf(*self, path), ViewOf(made, path));
    for (const auto& reading : readings) {
      SCOPED_TRACE(reading.how);
      QEN_ScriptValue from_slot, from_made;
      reading.read(*self, &context, from_slot);
      reading.read(made, &context, from_made);
      EXPECT_EQ(ViewOf(from_slot, path), ViewOf(from_made, path));
    }
    ScriptHandleRecord* record = self->GetHandleRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(self->GetHandleRecord(), record);  // made once, then the slot's own
    EXPECT_TRUE(record->name.SameAs(ship->GetSharedName()));
    EXPECT_EQ(record->context, &context);
  }
  // A record the slot was asked for is the one later readers see.
  self->GetHandleRecord()->handle = 1234;
  EXPECT_EQ(self->GetPointerHandle(), 1234u);
  QEN_ScriptValue copy;
  copy.Assign(*self);
  EXPECT_EQ(copy.GetPointerHandle(), 1234u);

  // A pointer that never held a record is no "this", whatever its context.
  QEN_ScriptValue declared;
  declared.SetContext(&context);
  declared.SetType(TYPE_POINTER);
  EXPECT_EQ(declared.GetPointerContext(), nullptr);
  EXPECT_EQ(declared.GetPointerHandle(), 0u);
  EXPECT_EQ(declared.GetHandleRecord(), nullptr);

  SavedBytes(*self, path);
  QEN_ScriptValue loaded;
  File in;
  ASSERT_EQ(in.Open(path.c_str(), "rb"), -1);
  ASSERT_TRUE(loaded.Load(in, nullptr));
  in.Close();
  QEN_String name;
  EXPECT_EQ(st::Text(loaded.GetPointerClass(name)), "Ship");
}

// The heap may hand a deleted context's block to the next one, so only the
// serial a copy of "this" recorded tells the old object from the new.
TEST_F(ContextTest, ACopyOfThisReadsDeadOnceItsObjectIsGoneWhateverTakesItsPlace) {
  std::unique_ptr<QEN_ScriptObject> ship(NewClass("Ship"));
  Buffer user(1);
  QEN_ScriptValue copies[2];
  QEN_ScriptContext* contexts[2] = {};
  for (int i = 0; i < 2; ++i) {
    contexts[i] = new QEN_ScriptContext();
    ASSERT_TRUE(contexts[i]->Init(ship.get(), nullptr, &user));
    copies[i].Assign(*contexts[i]->GetPropertyAt(0));
    EXPECT_EQ(copies[i].GetPointerContext(), contexts[i]);
    EXPECT_TRUE(script_.IsContextRegistered(contexts[i], copies[i].GetPointerSerial()));
    if (i == 0) delete contexts[0];
    EXPECT_FALSE(script_.IsContextRegistered(copies[0].GetPointerContext(), copies[0].GetPointerSerial()));
  }
  EXPECT_NE(copies[0].GetPointerSerial(), copies[1].GetPointerSerial());
  delete contexts[1];
  EXPECT_FALSE(script_.IsContextRegistered(copies[1].GetPointerContext(), copies[1].GetPointerSerial()));
}

// ---- Plug-in value records ----

class ExternTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    context_.Init(nullptr, nullptr, nullptr);
    context_.PushTemporaries();
  }
  void TearDown() override {
    context_.PopTemporaries();
    ContextTest::TearDown();
  }
  // Exports a value, imports the record back and compares their texts and types.
  void RoundTrip(const st::Setter& set, int kind, int type) {
    QEN_ScriptValue* value = context_.NewTempValue();
    set(*value);
    ScriptExternValue record{};
    context_.ExportValue(*value, record);
    EXPECT_EQ(record.kind, kind) << st::Text(*value);
    QEN_ScriptValue* back = context_.ImportValue(record);
    context_.RegisterTemp(back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), type);
    EXPECT_EQ(st::Text(*back), st::Text(*value));
    FreeScriptExternValue(record);
    EXPECT_EQ(record.kind, 0);
    EXPECT_EQ(record.owned, 0);
  }
  st::RecordingContext context_;
};

TEST_F(ExternTest, EveryKindRoundTrips) {
  RoundTrip(st::Bool(true), SCRIPT_EXTERN_BOOL, TYPE_BOOL);
  RoundTrip(st::Byte(-5), SCRIPT_EXTERN_BYTE, TYPE_BYTE);
  RoundTrip(st::UByte(250), SCRIPT_EXTERN_UBYTE, TYPE_UBYTE);
  RoundTrip(st::Short(-300), SCRIPT_EXTERN_SHORT, TYPE_SHORT);
  RoundTrip(st::UShort(60000), SCRIPT_EXTERN_USHORT, TYPE_USHORT);
  RoundTrip(st::Int(-70000), SCRIPT_EXTERN_INT, TYPE_INT);
  RoundTrip(st::UInt(4000000000u), SCRIPT_EXTERN_UINT, TYPE_UINT);
  RoundTrip(st::Long(-5000000000ll), SCRIPT_EXTERN_LONG, TYPE_LONG);
  RoundTrip(st::ULong(18000000000000000000ull), SCRIPT_EXTERN_ULONG, TYPE_ULONG);
  RoundTrip(st::Float(2.5f), SCRIPT_EXTERN_FLOAT, TYPE_FLOAT);
  RoundTrip(st::Double(-0.125), SCRIPT_EXTERN_DOUBLE, TYPE_DOUBLE);
  RoundTrip(st::Handle(1234), SCRIPT_EXTERN_HANDLE, TYPE_POINTER);
  RoundTrip(st::Text("hello"), SCRIPT_EXTERN_TEXT, TYPE_STRING);
  RoundTrip([](QEN_ScriptValue& v) { v.SetString(QEN_String(u"wide")); }, SCRIPT_EXTERN_WIDE_TEXT, TYPE_STRING);
  RoundTrip(st::Object("Gadget"), SCRIPT_EXTERN_OBJECT, TYPE_OBJECT);
  RoundTrip([](QEN_ScriptValue& v) { v.SetVoid(); }, SCRIPT_EXTERN_VOID, TYPE_VOID);
  RoundTrip(
      [](QEN_ScriptValue& v) {
        v.SetBufferSize(3);
        v.GetBuffer()->data[1] = 9;
      },
      SCRIPT_EXTERN_BUFFER, TYPE_BUFFER);
  RoundTrip(st::Values({st::Int(1), st::Text("two"), st::Values({st::Float(3.0f)})}), SCRIPT_EXTERN_LIST,
            TYPE_LIST_VALUES);
}

TEST_F(ExternTest, EmptyTextsUndefinedValuesAndUnknownKinds) {
  QEN_ScriptValue* empty = context_.NewTempValue();
  empty->SetString(QEN_String());
  ScriptExternValue record{};
  context_.ExportValue(*empty, record);
  EXPECT_EQ(record.kind, SCRIPT_EXTERN_TEXT);
  EXPECT_EQ(record.value.u64, 0u);
  EXPECT_EQ(record.data, nullptr);
  FreeScriptExternValue(record);

  ScriptExternValue untouched{};
  untouched.kind = 99;
  untouched.value.i32 = 5;
  QEN_ScriptValue* undefined = context_.NewTempValue();
  context_.ExportValue(*undefined, untouched);
  EXPECT_EQ(untouched.kind, 99);
  EXPECT_EQ(untouched.value.i32, 5);
  EXPECT_EQ(context_.ImportValue(untouched), nullptr);

  // A record from outside whose text pointer is null imports as the empty text.
  ScriptExternValue hostile{};
  hostile.kind = SCRIPT_EXTERN_TEXT;
  hostile.value.u64 = 1000;
  QEN_ScriptValue* text = context_.ImportValue(hostile);
  context_.RegisterTemp(text);
  EXPECT_EQ(st::Text(*text), "");
}

TEST_F(ExternTest, ImportArgumentsAppendsCopies) {
  ScriptExternValue records[2]{};
  records[0].kind = SCRIPT_EXTERN_INT;
  records[0].value.i32 = 7;
  records[1].kind = SCRIPT_EXTERN_DOUBLE;
  records[1].value.f64 = 0.5;
  QEN_ScriptList list;
  context_.ImportArguments(2, records, &list);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetInt(0), 7);
  EXPECT_EQ(list.GetValue(1)->GetDouble(), 0.5);
}

}  // namespace

// ---- Errors inside a running state ----

namespace {

int g_ticks = 0;

QEN_ScriptValue* Tick(QEN_Array*, QEN_ScriptContext*) {
  ++g_ticks;
  return nullptr;
}

QEN_ScriptSentenceCall* NativeCall(const char* name, NativeCallback callback) {
  auto* call = new QEN_ScriptSentenceCall();
  call->name = name;
  call->target = reinterpret_cast<void*>(callback);
  return call;
}

QEN_ScriptSentenceCall* ScriptCall(const char* name) {
  auto* call = new QEN_ScriptSentenceCall();
  call->name = name;
  call->flags = SCRIPT_CALL_SCRIPT_FUNCTION;
  return call;
}

class StateErrorTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    g_ticks = 0;
    ship_.reset(NewClass("Ship"));
    // Broken() reads a name that does not exist: error 7 inside a function.
    st::ReturningFunction(&script_, *ship_, "Broken", 0, [](auto&) { return st::Ref({st::Step("nothing")}); });
    state_ = new QEN_ScriptObjectState(&script_);
    state_->name = "Initial";
    state_->sentences.Push(NativeCall("Tick", &Tick));
    state_->sentences.Push(ScriptCall("Broken"));
    state_->sentences.Push(NativeCall("Tick", &Tick));
    ship_->AddState(state_);
    ASSERT_TRUE(context_.Init(ship_.get(), state_, nullptr));
  }
  void TearDown() override {
    SetScriptErrorsAsWarnings(false);
    context_.Clear();
    ship_.reset();
    ContextTest::TearDown();
  }
  std::unique_ptr<QEN_ScriptObject> ship_;
  QEN_ScriptObjectState* state_ = nullptr;
  st::RecordingContext context_;
};

TEST_F(StateErrorTest, AnErrorInAFunctionEndsTheUpdateAfterTheCallingSentence) {
  context_.ExecuteFrames(context_.GetFrames());
  EXPECT_EQ(g_ticks, 1);
  ASSERT_EQ(context_.reports.size(), 1u);
  EXPECT_TRUE(context_.reports[0].error);
  // Reported on the function's frame, which still exists.
  EXPECT_EQ(context_.reports[0].line,
            "STATE:Initial - PC:0001 - REPCOUNT:0000 - REPCOND:no - Impossible access from object property <nothing>");
  EXPECT_EQ(context_.GetFrames()->GetCount(), 0u);
  EXPECT_EQ(context_.GetCurrentState(), state_);
  // Without frames the next update runs nothing.
  context_.ExecuteFrames(context_.GetFrames());
  EXPECT_EQ(g_ticks, 1);
}

TEST_F(StateErrorTest, AsWarningsTheBlockGoesOnAndStartsAgainNextTime) {
  SetScriptErrorsAsWarnings(true);
  context_.ExecuteFrames(context_.GetFrames());
  EXPECT_EQ(g_ticks, 2);
  ASSERT_EQ(context_.reports.size(), 1u);
  EXPECT_EQ(context_.reports[0].prefix, "Warning in ");
  ASSERT_EQ(context_.GetFrames()->GetCount(), 1u);
  EXPECT_EQ(static_cast<ScriptFrame*>(context_.GetFrames()->Get(0))->program_counter, 0);
  context_.ExecuteFrames(context_.GetFrames());
  EXPECT_EQ(g_ticks, 4);
}

}  // namespace
