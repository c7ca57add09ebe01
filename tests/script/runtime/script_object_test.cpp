// Compiled classes: function registration, overloads and overrides, and the
// lookups running instances and engine code make.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_sentence.h"
#include "tests/script/runtime/script_class_builders.h"
#include "tests/script/runtime/script_runtime_test_support.h"
#include "tests/support/test_support.h"

namespace {

using st::Define;
using st::MakeFunction;

class ScriptObjectTest : public st::ScriptTest {
 protected:
  void SetUp() override {
    st::ScriptTest::SetUp();
    errors_.clear();
    hooks_.report_error = [](QEN_Script*, int code, const QEN_String& text) {
      errors_.push_back(std::to_string(code) + " " + text.CStr());
    };
    SetScriptClassCompilerHooks(&hooks_);
  }
  void TearDown() override {
    SetScriptClassCompilerHooks(nullptr);
    st::ScriptTest::TearDown();
  }
  QEN_ScriptObject* NewClass(const char* name) {
    auto* made = new QEN_ScriptObject(&script_);
    made->SetName(QEN_String(name));
    made->SetResourceName(QEN_String(name));
    return made;
  }

  static std::vector<std::string> errors_;
  ScriptClassCompilerHooks hooks_;
};
std::vector<std::string> ScriptObjectTest::errors_;

TEST_F(ScriptObjectTest, OverloadsAreChosenByArgumentCount) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  auto* one = MakeFunction(&script_, "f", 1);
  auto* two = MakeFunction(&script_, "f", 2);
  ASSERT_TRUE(Define(*c, one));
  ASSERT_TRUE(Define(*c, two));
  QEN_String f("F");  // names ignore case
  EXPECT_EQ(c->FindFunction(f, 1), one);
  EXPECT_EQ(c->FindFunction(f, 2), two);
  EXPECT_EQ(c->FindFunction(f, 3), nullptr);
  EXPECT_EQ(c->LookupFunction(f, false, QEN_String(), -1, false, false), c->GetFunctionTable().FindEntry(f));
  EXPECT_EQ(one->owner_class, c.get());
  EXPECT_NE(one->table_entry, two->table_entry);

  auto* any = MakeFunction(&script_, "log", 1, 1, SCRIPT_ANY_ARGUMENTS);
  ASSERT_TRUE(Define(*c, any));
  EXPECT_EQ(c->FindFunction(QEN_String("log"), 9), any);
  EXPECT_EQ(c->FindFunction(QEN_String("log"), false, QEN_String(), 9, false, true), any);
  EXPECT_EQ(c->FindFunction(QEN_String("log"), 0), nullptr);
  // A declaration without a body is found as pending, and its definition fills it.
  ASSERT_TRUE(c->AddFunction(QEN_String("later"), nullptr, 0, false));
  QEN_HashEntry* pending = c->LookupFunction(QEN_String("later"), false, QEN_String(), 0, false, false);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->value, nullptr);
  EXPECT_EQ(c->LookupFunction(QEN_String("later"), false, QEN_String(), 0, true, false), nullptr);
  EXPECT_EQ(c->GetMemberKinds(QEN_String("later")) & 1, 0);
  auto* later = MakeFunction(&script_, "later", 0);
  ASSERT_TRUE(Define(*c, later));
  EXPECT_EQ(pending->value, later);
  EXPECT_EQ(c->GetMemberKinds(QEN_String("later")) & 1, 1);
}

TEST_F(ScriptObjectTest, RedefinitionNeedsTheReplaceableFlagOrTheSwitch) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  auto* first = MakeFunction(&script_, "f", 1);
  ASSERT_TRUE(Define(*c, first));
  auto* second = MakeFunction(&script_, "f", 1);
  ASSERT_TRUE(Define(*c, second));  // the first still had flag 0x40
  EXPECT_EQ(c->FindFunction(QEN_String("f"), 1), second);

  second->flags = 0;
  auto* third = MakeFunction(&script_, "f", 1);
  c->AddFunctionBody(third);
  EXPECT_FALSE(c->AddFunction(QEN_String("f"), third, 1, false));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "61 Function <f> two times declared with <1> args");
  EXPECT_EQ(c->FindFunction(QEN_String("f"), 1), second);

  script_.SetAllowRedefinition(true);
  EXPECT_TRUE(c->AddFunction(QEN_String("f"), third, 1, false));
  EXPECT_EQ(c->FindFunction(QEN_String("f"), 1), third);
}

TEST_F(ScriptObjectTest, OverridesKeepTheInheritedFunctionAsAtName) {
  QEN_ScriptObject* base = NewClass("Base");
  auto* inherited = MakeFunction(&script_, "Move", 1);
  ASSERT_TRUE(Define(*base, inherited));
  QEN_ScriptObject::FileResource(base);
  // A second holder keeps the base alive after the derived class goes.
  ASSERT_EQ(ResourceSystem::Find("Base", kScriptClassResourceCategory), base);

  auto* derived = NewClass("Derived");
  ASSERT_TRUE(derived->AddBaseClass(base));
  auto* override_fn = MakeFunction(&script_, "Move", 1);
  ASSERT_TRUE(Define(*derived, override_fn, true));
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(derived->GetFunctionTable().Find(QEN_String("@Move")), inherited);
  EXPECT_EQ(derived->FindFunction(QEN_String("Move"), 1), override_fn);
  EXPECT_EQ(derived->FindFunction(QEN_String("Move"), true, QEN_String(), 1, false, false), inherited);
  // The base's own calls reach the override too.
  EXPECT_EQ(base->FindFunction(QEN_String("Move"), 1), override_fn);
  EXPECT_EQ(derived->GetVirtualFunctionTable().Find(QEN_String("Move")), override_fn);

  // The base outlives the derived class and gets its own function back.
  delete derived;
  EXPECT_EQ(base->FindFunction(QEN_String("Move"), 1), inherited);
  EXPECT_TRUE(ResourceSystem::Delete(base, true));
}

TEST_F(ScriptObjectTest, AnOverrideWithOtherArgumentsFailsTheCheck) {
  std::unique_ptr<QEN_ScriptObject> derived(NewClass("Derived"));
  QEN_ScriptObject* base = NewClass("Base");
  ASSERT_TRUE(Define(*base, MakeFunction(&script_, "Say", 1, 1, SCRIPT_ANY_ARGUMENTS)));
  derived->AddBaseClass(base);
  auto* narrow = MakeFunction(&script_, "Say", 2);
  derived->AddFunctionBody(narrow);
  EXPECT_FALSE(derived->AddFunction(QEN_String("Say"), narrow, 2, true));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "57 Virtual function type mismatch <Say> in <Base>");
}

TEST_F(ScriptObjectTest, RemoveFunctionDeletesItAndForgetsTheName) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  ASSERT_TRUE(Define(*c, MakeFunction(&script_, "gone", 0)));
  auto* kept = MakeFunction(&script_, "gone", 2);
  ASSERT_TRUE(Define(*c, kept));
  EXPECT_EQ(c->GetFunctionBodyCount(), 2u);
  EXPECT_TRUE(c->RemoveFunction(QEN_String("GONE")));
  EXPECT_EQ(c->GetFunctionBodyCount(), 1u);
  EXPECT_EQ(c->FindFunction(QEN_String("gone"), 0), nullptr);
  // The other overload stays reachable through a live entry.
  EXPECT_EQ(c->FindFunction(QEN_String("gone"), 2), kept);
  EXPECT_EQ(kept->table_entry->value, kept);
  EXPECT_TRUE(c->RemoveFunction(QEN_String("gone")));
  EXPECT_FALSE(c->RemoveFunction(QEN_String("gone")));
}

TEST_F(ScriptObjectTest, GlobalsReachOuterClassesAndPropertiesDoNot) {
  std::unique_ptr<QEN_ScriptObject> outer(NewClass("Outer"));
  outer->AddGlobal(st::IntProperty("shared", 1));
  outer->AddProperty(st::IntProperty("own", 2));
  outer->AddConstant(st::IntProperty("LIMIT", 3));
  QEN_ScriptObject* inner = NewClass("Inner");
  outer->AddInnerClass(inner);
  EXPECT_NE(inner->FindGlobal(QEN_String("SHARED")), nullptr);
  EXPECT_EQ(inner->FindProperty(QEN_String("own")), nullptr);
  EXPECT_EQ(inner->FindConstant(QEN_String("LIMIT")), nullptr);
  EXPECT_EQ(inner->GetMemberKinds(QEN_String("shared")), 4);
  EXPECT_EQ(outer->GetMemberKinds(QEN_String("own")), 2);
}

TEST_F(ScriptObjectTest, ClassPaths) {
  std::unique_ptr<QEN_ScriptObject> top(NewClass("Top"));
  top->SetPackage(QEN_String("game"));
  QEN_ScriptObject* inner = NewClass("Inner");
  QEN_ScriptObject* deep = NewClass("Deep");
  top->AddInnerClass(inner);
  inner->AddInnerClass(deep);
  struct Case {
    const char* path;
    QEN_ScriptObject* expected;
  };
  const Case cases[] = {
      {"Inner", inner},           {"GAME:Inner", inner},   {"other:Inner", nullptr},
      {"Inner.Deep", inner},      {"Inner.Deep.x", deep},  {"Missing", nullptr},
      {"folder/Inner.pi", inner},
  };
  for (const Case& c : cases) EXPECT_EQ(top->FindClassByPath(QEN_String(c.path)), c.expected) << c.path;
  // Inner classes see the inner classes of their outer classes.
  EXPECT_EQ(deep->FindInnerClass(QEN_String("inner")), inner);
}

TEST_F(ScriptObjectTest, DerivationDistanceAndHierarchy) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  c->SetClassId(100);
  QEN_ScriptObject* first = NewClass("First");
  first->SetClassId(200);
  QEN_ScriptObject* second = NewClass("Second");
  second->SetClassId(300);
  QEN_ScriptObject* grand = NewClass("Grand");
  grand->SetClassId(400);
  second->AddBaseClass(grand);
  c->AddBaseClass(first);
  c->AddBaseClass(second);
  EXPECT_EQ(c->GetDerivationDistance(100), 1);
  EXPECT_EQ(c->GetDerivationDistance(200), 2);
  EXPECT_EQ(c->GetDerivationDistance(300), 3);
  EXPECT_EQ(c->GetDerivationDistance(400), 4);
  EXPECT_EQ(c->GetDerivationDistance(500), 0);
  EXPECT_EQ(c->GetDerivationDistanceByName(QEN_String("second")), 3);
  EXPECT_EQ(c->FindClassInHierarchy(QEN_String("GRAND")), grand);

  // A native base gives its id and name.
  auto* library = new NativeLibrary(&script_);
  script_.AddLibrary(library);
  NativeClass* sprite = library->RegisterClass(QEN_String("Sprite"), 77, QEN_String());
  first->SetNativeBase(sprite);
  EXPECT_EQ(first->GetClassId(), 77);
  EXPECT_EQ(c->GetDerivationDistance(77), 2);
  EXPECT_EQ(c->FindClassInHierarchy(QEN_String("sprite")), first);
}

TEST_F(ScriptObjectTest, PropertiesByNameIndexAndSize) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  c->AddProperty(st::IntProperty("hp", 10, 0));
  auto* speed = new QEN_ScriptObjectProperty(QEN_String("speed"));
  speed->SetDouble(2.5);
  speed->SetPropertyIndex(1);
  c->AddProperty(speed);
  c->AddLocal(st::IntProperty("tmp", 0, 0x8000));
  EXPECT_EQ(c->SizeOf(QEN_String()), 12);
  EXPECT_EQ(c->SizeOf(QEN_String("this")), 12);
  EXPECT_EQ(c->GetNumProperties(false, true), 3);
  EXPECT_EQ(c->GetProperty(0x8000)->GetName(), QEN_String("tmp"));
  EXPECT_EQ(c->GetProperty(0x8001), nullptr);
  EXPECT_EQ(c->GetProperty(7), nullptr);
  EXPECT_EQ(c->FindPropertyByIndex(1, false), speed);
  EXPECT_EQ(c->FindLocal(QEN_String("TMP")), c->GetProperty(0x8000));

  EXPECT_EQ(c->GetPropertyInt(QEN_String("HP"), -1), 10);
  EXPECT_EQ(c->GetPropertyInt(QEN_String("none"), -1), -1);
  EXPECT_DOUBLE_EQ(c->GetPropertyDouble(QEN_String("speed"), 0), 2.5);
  EXPECT_EQ(c->SetPropertyString(QEN_String("hp"), QEN_String("full")), 1);
  QEN_String text;
  EXPECT_EQ(st::Text(c->GetPropertyString(text, QEN_String("hp"), QEN_String("x"))), "full");
  EXPECT_EQ(c->SetPropertyInt(QEN_String("none"), 1), 0);
  EXPECT_EQ(c->SetPropertyHandle(QEN_String("speed"), 42), 1);
  EXPECT_EQ(c->GetPropertyHandle(QEN_String("speed")), 42u);
}

TEST_F(ScriptObjectTest, ListPropertyItems) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  auto* values = new QEN_ScriptObjectProperty(QEN_String("values"));
  QEN_ScriptList items;
  for (int i = 0; i < 2; ++i) {
    auto* item = new QEN_ScriptValue();
    item->SetInt(10 + i);
    items.Push(item);
  }
  values->SetListValues(items, false);
  c->AddProperty(values);
  c->AddProperty(st::IntProperty("plain", 1));
  EXPECT_EQ(c->GetPropertyListCount(QEN_String("values")), 2);
  EXPECT_EQ(c->GetPropertyListInt(QEN_String("values"), 1, -1), 11);
  EXPECT_EQ(c->GetPropertyListInt(QEN_String("values"), 2, -1), -1);  // past the end
  EXPECT_EQ(c->GetPropertyListInt(QEN_String("plain"), 0, -1), -1);   // not a list
  EXPECT_EQ(c->SetPropertyListString(QEN_String("values"), 0, QEN_String("a")), 1);
  QEN_String text;
  EXPECT_EQ(st::Text(c->GetPropertyListString(text, QEN_String("values"), 0, QEN_String())), "a");
  EXPECT_EQ(c->SetPropertyListInt(QEN_String("values"), 5, 1), 0);
  EXPECT_EQ(c->SetPropertyListInt(QEN_String("plain"), 0, 1), 0);
}

TEST_F(ScriptObjectTest, CompiledCallsFollowLaterOverrides) {
  QEN_ScriptObject* base = NewClass("Base");
  auto* inherited = MakeFunction(&script_, "Hit", 0);
  Define(*base, inherited);
  std::unique_ptr<QEN_ScriptObject> derived(NewClass("Derived"));
  derived->AddBaseClass(base);
  // Calls compiled before the override: one that follows it, one bound to its target.
  QEN_ScriptSentenceCall following, bound;
  following.flags = SCRIPT_CALL_SCRIPT_FUNCTION;
  following.target = inherited;
  bound.flags = SCRIPT_CALL_SCRIPT_FUNCTION | SCRIPT_CALL_DIRECT;
  bound.target = inherited;
  EXPECT_TRUE(derived->AddCompiledCallFixup(&following));
  EXPECT_FALSE(derived->AddCompiledCallFixup(&bound));
  auto* override_fn = MakeFunction(&script_, "Hit", 0);
  ASSERT_TRUE(Define(*derived, override_fn, true));
  derived->ResolveCallTargets();
  EXPECT_EQ(following.target, override_fn);
  EXPECT_EQ(bound.target, inherited);
  EXPECT_EQ(derived->GetCallFixupCount(), 0u);
}

}  // namespace

// A host's tables are numbered in the order set and all kept; only the
// newest is current, and not once any class's functions changed. Past the
// count asked for, the newest is replaced: numbers never reach the count.
TEST_F(ScriptObjectTest, HostTablesAreNumberedKeptAndCappedAtTheCountAsked) {
  std::unique_ptr<QEN_ScriptObject> c(NewClass("C"));
  EXPECT_EQ(c->CurrentHostTable(), -1);
  std::vector<std::shared_ptr<int>> tables;
  for (int i = 0; i < 4; ++i) tables.push_back(std::make_shared<int>(i));

  EXPECT_EQ(c->SetHostTable(tables[0], 3), 0u);
  EXPECT_EQ(c->CurrentHostTable(), 0);
  NoteScriptFunctionSetChange();
  EXPECT_EQ(c->CurrentHostTable(), -1);
  EXPECT_EQ(c->SetHostTable(tables[1], 3), 1u);
  EXPECT_EQ(c->SetHostTable(tables[2], 3), 2u);
  EXPECT_EQ(c->CurrentHostTable(), 2);
  EXPECT_EQ(c->SetHostTable(tables[3], 3), 2u);  // at the cap: the newest is replaced
  EXPECT_EQ(c->CurrentHostTable(), 2);

  const int expected[] = {0, 1, 3};
  for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(*static_cast<const int*>(c->HostTable(n)), expected[n]) << n;
  EXPECT_EQ(tables[2].use_count(), 1);  // the replaced one is let go
  EXPECT_EQ(tables[0].use_count(), 2);  // the others stay with the class
}
