// The native registry: functions with argument ranges and flags, lookup rules,
// constants, classes with methods, properties and bases, script functions
// published as globals, aliases and library copies.
#include <gtest/gtest.h>

#include <string>

#include "script/runtime/native_library.h"
#include "tests/script/runtime/script_runtime_test_support.h"

namespace {

using st::Text;

QEN_ScriptValue* One(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* Two(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* Three(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* BaseMove(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* OwnMove(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

void* Target(NativeCallback callback) { return reinterpret_cast<void*>(callback); }

class NativeLibraryTest : public st::ScriptTest {
 protected:
  NativeLibrary& api() { return *api_; }
  void SetUp() override {
    st::ScriptTest::SetUp();
    api_ = new NativeLibrary(&script_);
    api_->SetName(QEN_String("API"));
    ASSERT_TRUE(script_.AddLibrary(api_));
  }
  NativeLibrary* api_ = nullptr;
  const QEN_ScriptType kInt{TYPE_INT, QEN_String()};
};

TEST_F(NativeLibraryTest, RegistrationRecordsRangesTypeAndFlags) {
  QEN_ScriptType list_type(TYPE_LIST_VALUES, TYPE_FLOAT, QEN_String("Vec3"));
  EXPECT_EQ(api().RegisterFunction(QEN_String("Vec_New"), One, 0, 3, list_type, 0), 1);
  EXPECT_EQ(api().RegisterFunction(QEN_String("abs"), Two, 1, 1, kInt, NATIVE_FLAG_PURE), 1);
  EXPECT_EQ(api().RegisterFunction(QEN_String("DebugMsg"), Three, 1, -1, kInt, NATIVE_FLAG_DEBUG), 1);
  EXPECT_EQ(api().RegisterFunction(QEN_String("Plugin_Do"), Three, 0, 2, kInt, NATIVE_FLAG_PLUGIN), 1);

  NativeFunction* vec = api().FindFunction(QEN_String("Vec_New"), -1);
  ASSERT_NE(vec, nullptr);
  EXPECT_EQ(vec->min_args, 0u);
  EXPECT_EQ(vec->max_args, 3u);
  EXPECT_EQ(vec->kind, NATIVE_KIND_NATIVE);
  EXPECT_EQ(vec->target, Target(One));
  EXPECT_EQ(vec->GetCallback(), One);
  EXPECT_EQ(vec->return_type.type_code, TYPE_LIST_VALUES);
  EXPECT_EQ(vec->return_type.element_type_code, TYPE_FLOAT);
  EXPECT_EQ(Text(vec->return_type.class_name), "Vec3");

  NativeFunction* pure = api().FindFunction(QEN_String("abs"), 1);
  EXPECT_EQ(pure->kind, NATIVE_KIND_PURE);
  EXPECT_EQ(pure->GetCallback(), Two);
  NativeFunction* debug = api().FindFunction(QEN_String("DebugMsg"), 5);
  EXPECT_EQ(debug->debug, 1);
  EXPECT_EQ(debug->max_args, NATIVE_ANY_ARGUMENTS);
  NativeFunction* plugin = api().FindFunction(QEN_String("Plugin_Do"), 1);
  EXPECT_EQ(plugin->plugin, 1);
  EXPECT_EQ(plugin->GetCallback(), nullptr);  // not callable with the native form
  EXPECT_EQ(plugin->target, Target(Three));
}

TEST_F(NativeLibraryTest, DisjointRangesAreOverloadsAndTheFirstEntryWins) {
  api().RegisterFunction(QEN_String("Foo"), One, 1, 1, kInt, 0);
  api().RegisterFunction(QEN_String("Foo"), Two, 2, 2, kInt, 0);
  api().RegisterFunction(QEN_String("Foo"), Three, 1, 2, kInt, 0);  // overlaps: never found
  struct Case {
    const char* name;
    int32_t count;
    NativeCallback expected;
  } cases[] = {
      {"Foo", 1, One}, {"FOO", 2, Two}, {"foo", -1, One}, {"Foo", 3, nullptr}, {"Foo", 0, nullptr},
      {"Fo", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.count));
    NativeFunction* found = script_.FindNative(QEN_String(c.name), c.count);
    EXPECT_EQ(found ? found->GetCallback() : nullptr, c.expected);
  }
}

TEST_F(NativeLibraryTest, AnyNumberAdmitsEveryCountFromTheMinimum) {
  api().RegisterFunction(QEN_String("Print"), One, 0, -1, kInt, 0);
  api().RegisterFunction(QEN_String("Join"), Two, 2, -1, kInt, 0);
  EXPECT_NE(script_.FindNative(QEN_String("Print"), 0), nullptr);
  EXPECT_NE(script_.FindNative(QEN_String("Print"), 1000), nullptr);
  EXPECT_EQ(script_.FindNative(QEN_String("Join"), 1), nullptr);
  EXPECT_NE(script_.FindNative(QEN_String("Join"), 2), nullptr);
}

TEST_F(NativeLibraryTest, LibrariesAreSearchedInAttachmentOrder) {
  NativeLibrary* builtin = script_.GetLibrary(0);
  builtin->RegisterFunction(QEN_String("convert"), One, 1, 1, kInt, NATIVE_FLAG_PURE);
  api().RegisterFunction(QEN_String("convert"), Two, 1, 1, kInt, 0);
  api().RegisterFunction(QEN_String("Sprite_New"), Three, 0, 0, kInt, 0);
  EXPECT_EQ(script_.FindNative(QEN_String("CONVERT"), 1)->GetCallback(), One);
  EXPECT_EQ(script_.FindNative(QEN_String("sprite_new"), 0)->GetCallback(), Three);
  EXPECT_FALSE(script_.AddLibrary(nullptr));
  EXPECT_TRUE(script_.AddLibrary(api_));  // already attached: kept once
  EXPECT_EQ(script_.GetLibraryCount(), 2);
  EXPECT_EQ(script_.FindLibrary(QEN_String("api")), api_);
  EXPECT_EQ(script_.FindLibrary(QEN_String("APIS")), nullptr);
}

TEST_F(NativeLibraryTest, ConstantsKeepTheirLastValueAndReportChanges) {
  EXPECT_EQ(api().RegisterIntConstant(QEN_String("X"), 5), -1);
  EXPECT_EQ(api().RegisterIntConstant(QEN_String("x"), 5), -1);
  EXPECT_EQ(api().RegisterIntConstant(QEN_String("X"), 6), -2);
  QEN_ScriptObjectProperty* x = api().FindConstant(QEN_String("X"));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetInt(), 6);
  EXPECT_TRUE(x->IsConstant());
  EXPECT_EQ(x->GetFlags() & SCRIPT_FLAG_GLOBAL, SCRIPT_FLAG_GLOBAL);
  EXPECT_EQ(Text(x->GetName()), "X");
  EXPECT_EQ(api().GetConstants().GetCount(), 1u);

  EXPECT_EQ(api().RegisterFloatConstant(QEN_String("PI"), 3.14f), -1);
  EXPECT_EQ(api().RegisterFloatConstant(QEN_String("PI"), 3.14f), -1);
  EXPECT_EQ(api().RegisterFloatConstant(QEN_String("PI"), 3.0f), -2);
  EXPECT_EQ(api().RegisterDoubleConstant(QEN_String("E"), 2.5), -1);
  EXPECT_EQ(api().RegisterDoubleConstant(QEN_String("E"), 2.75), -2);
  EXPECT_EQ(api().FindConstant(QEN_String("E"))->GetDouble(), 2.75);
  EXPECT_EQ(api().RegisterStringConstant(QEN_String("NAME"), QEN_String("Kolven")), -1);
  EXPECT_EQ(api().RegisterStringConstant(QEN_String("NAME"), QEN_String("KOLVEN")), -1);  // case ignored
  EXPECT_EQ(api().RegisterStringConstant(QEN_String("NAME"), QEN_String("Other")), -2);
  EXPECT_EQ(Text(*api().FindConstant(QEN_String("name"))), "Other");
  // A constant redefined with another kind of value takes that kind.
  EXPECT_EQ(api().RegisterIntConstant(QEN_String("PI"), 3), -1);
  EXPECT_EQ(api().FindConstant(QEN_String("PI"))->GetType(), TYPE_INT);

  EXPECT_TRUE(api().RemoveConstant(QEN_String("x")));
  EXPECT_FALSE(api().RemoveConstant(QEN_String("X")));
  EXPECT_EQ(api().FindConstant(QEN_String("X")), nullptr);
}

TEST_F(NativeLibraryTest, ClassMethodsBecomeGlobalFunctionsAndBasesComeFirst) {
  NativeClass* object = api().RegisterClass(QEN_String("SceneObj"), 1, QEN_String("base"));
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->AddMethod(QEN_String("Move"), BaseMove, 2, 2, kInt, 0));
  EXPECT_TRUE(object->AddMethod(QEN_String("Hide"), One, 0, 0, kInt, NATIVE_FLAG_PURE));
  EXPECT_EQ(object->GetMethod(1)->flag, 1);

  NativeClass* actor = api().RegisterClass(QEN_String("Actor"), 2, QEN_String("derived"));
  EXPECT_TRUE(actor->SetBase(object));
  EXPECT_TRUE(actor->AddMethod(QEN_String("Move"), OwnMove, 2, 2, kInt, 0));
  EXPECT_EQ(actor->GetBaseCount(), 1u);
  EXPECT_EQ(actor->GetBase(0), object);
  ASSERT_EQ(actor->GetMethodCount(), 3u);
  EXPECT_EQ(actor->GetMethod(0)->callback, BaseMove);
  EXPECT_EQ(actor->GetMethod(0)->flag, 0);  // copies carry no flags
  EXPECT_EQ(actor->GetMethod(1)->flag, 0);

  // The base's copy was registered first, so it is the one found.
  EXPECT_EQ(script_.FindNative(QEN_String("Actor_Move"), 2)->GetCallback(), BaseMove);
  EXPECT_EQ(script_.FindNative(QEN_String("actor_hide"), 0)->GetCallback(), One);
  EXPECT_EQ(script_.FindNative(QEN_String("SceneObj_Move"), 2)->GetCallback(), BaseMove);
  EXPECT_EQ(api().FindClass(QEN_String("ACTOR")), actor);
  EXPECT_EQ(script_.FindNativeClass(QEN_String("sceneobj")), object);
}

TEST_F(NativeLibraryTest, RegisteringAClassAgainUpdatesIt) {
  NativeClass* first = api().RegisterClass(QEN_String("Light"), 4, QEN_String("old"));
  NativeClass* again = api().RegisterClass(QEN_String("LIGHT"), 9, QEN_String("new"));
  EXPECT_EQ(first, again);
  EXPECT_EQ(again->GetClassId(), 9);
  EXPECT_EQ(Text(again->GetDescription()), "new");
  EXPECT_EQ(api().GetClasses().GetCount(), 1u);
  api().RemoveClass(again);
  EXPECT_EQ(api().FindClass(QEN_String("Light")), nullptr);
  NativeClass stray(&api(), QEN_String("Stray"), -1, QEN_String());
  api().RemoveClass(&stray);  // not registered: nothing happens
  api().RemoveClass(nullptr);
}

TEST_F(NativeLibraryTest, PropertiesAreUniqueIgnoringCase) {
  NativeClass* camera = api().RegisterClass(QEN_String("Camera"), 3, QEN_String());
  EXPECT_TRUE(camera->AddProperty(QEN_String("fov"), QEN_String("Camera_SetFov"), QEN_String("Camera_GetFov")));
  EXPECT_FALSE(camera->AddProperty(QEN_String("FOV"), QEN_String("x"), QEN_String("y")));
  ASSERT_EQ(camera->GetPropertyCount(), 1u);
  EXPECT_EQ(Text(camera->GetProperty(0)->setter), "Camera_SetFov");
  EXPECT_EQ(Text(camera->GetProperty(0)->getter), "Camera_GetFov");
  EXPECT_EQ(camera->GetProperty(5), nullptr);
}

TEST_F(NativeLibraryTest, ScriptFunctionsOfAContextAreRemovedWithIt) {
  NativeLibrary* builtin = script_.GetLibrary(0);
  QEN_ScriptContext owner, other;
  int body_a = 0, body_b = 0, body_c = 0;
  builtin->RegisterFunction(QEN_String("OnHit"), &body_a, 1, 1, kInt, 0, &owner);
  builtin->RegisterFunction(QEN_String("OnMiss"), &body_b, 0, 0, kInt, 0, &owner);
  builtin->RegisterFunction(QEN_String("Other"), &body_c, 0, 0, kInt, 0, &other);
  NativeFunction* hit = script_.FindNative(QEN_String("onhit"), 1);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->kind, NATIVE_KIND_SCRIPT_FUNCTION);
  EXPECT_EQ(hit->owner_context, &owner);
  EXPECT_EQ(hit->target, hit);
  EXPECT_EQ(static_cast<void*>(hit->function), &body_a);
  EXPECT_EQ(hit->GetCallback(), nullptr);

  EXPECT_FALSE(script_.RemoveGlobalFunctions(QEN_String("Other"), &owner));  // not its function
  EXPECT_TRUE(script_.RemoveGlobalFunctions(QEN_String("OnHit"), &owner));
  EXPECT_EQ(script_.FindNative(QEN_String("OnHit"), -1), nullptr);
  EXPECT_TRUE(script_.RemoveGlobalFunctions(QEN_String(), &owner));
  EXPECT_EQ(script_.FindNative(QEN_String("OnMiss"), -1), nullptr);
  EXPECT_NE(script_.FindNative(QEN_String("Other"), -1), nullptr);
  EXPECT_FALSE(script_.RemoveGlobalFunctions(QEN_String(), &owner));
}

TEST_F(NativeLibraryTest, AliasYieldsAScriptGlobal) {
  api().RegisterFunction(QEN_String("GetLevel"), One, 0, 0, kInt, 0);
  EXPECT_FALSE(script_.AliasNativeToGlobal(QEN_String("Missing"), QEN_String("level")));
  EXPECT_TRUE(script_.AliasNativeToGlobal(QEN_String("getlevel"), QEN_String("level")));
  NativeFunction* alias = script_.FindNative(QEN_String("GetLevel"), 0);
  EXPECT_EQ(alias->kind, NATIVE_KIND_ALIAS);
  ASSERT_NE(alias->alias_global, nullptr);
  EXPECT_EQ(alias->alias_global, FindScriptGlobal(QEN_String("LEVEL")));
  EXPECT_EQ(alias->alias_global->GetType(), TYPE_INT);
  EXPECT_EQ(alias->alias_global->GetInt(), 0);
  EXPECT_EQ(alias->alias_global->GetReferenceCount(), 1);

  // An existing global keeps its value.
  QEN_ScriptValue seven;
  seven.SetInt(7);
  script_.NewScriptGlobal(QEN_String("lives"), &seven);
  api().RegisterFunction(QEN_String("GetLives"), Two, 0, 0, kInt, 0);
  EXPECT_TRUE(script_.AliasNativeToGlobal(QEN_String("GetLives"), QEN_String("lives")));
  EXPECT_EQ(script_.FindNative(QEN_String("GetLives"), 0)->alias_global->GetInt(), 7);
}

TEST_F(NativeLibraryTest, AssignCopiesFunctionsClassesAndPlainConstants) {
  NativeLibrary defines(&script_);
  defines.SetName(QEN_String("defines"));
  defines.RegisterFunction(QEN_String("A"), One, 1, 2, kInt, NATIVE_FLAG_PURE | NATIVE_FLAG_DEBUG);
  defines.RegisterFunction(QEN_String("P"), Two, 0, 0, kInt, NATIVE_FLAG_PLUGIN);
  QEN_ScriptContext owner;
  int body = 0;
  defines.RegisterFunction(QEN_String("S"), &body, 0, 0, kInt, 0, &owner);
  NativeClass* source_class = defines.RegisterClass(QEN_String("Thing"), 12, QEN_String("text"));
  source_class->AddMethod(QEN_String("Go"), Three, 0, 0, kInt, 0);
  defines.RegisterIntConstant(QEN_String("DEBUG"), 1);
  defines.RegisterFloatConstant(QEN_String("SCALE"), 0.5f);
  defines.RegisterDoubleConstant(QEN_String("BIG"), 1e20);
  defines.RegisterStringConstant(QEN_String("MODE"), QEN_String("fast"));
  defines.RegisterIntConstant(QEN_String("BYTE"), 1);
  defines.FindConstant(QEN_String("BYTE"))->SetByte(3);  // a kind Assign does not carry

  NativeLibrary copy(&script_);
  copy.Assign(defines);
  copy.Assign(copy);  // itself: nothing
  EXPECT_EQ(Text(copy.GetName()), "defines");
  NativeFunction* a = copy.FindFunction(QEN_String("A"), 2);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, NATIVE_KIND_NATIVE);  // flags are not copied
  EXPECT_EQ(a->debug, 0);
  EXPECT_EQ(a->GetCallback(), One);
  // A plug-in function keeps its calling form; a script function loses its owner.
  EXPECT_EQ(copy.FindFunction(QEN_String("P"), 0)->plugin, 1);
  NativeFunction* s = copy.FindFunction(QEN_String("S"), 0);
  EXPECT_EQ(s->kind, NATIVE_KIND_NATIVE);
  EXPECT_EQ(s->target, nullptr);
  EXPECT_EQ(s->owner_context, nullptr);
  // Classes come without members or description: their methods were copied as functions.
  NativeClass* thing = copy.FindClass(QEN_String("Thing"));
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->GetClassId(), 12);
  EXPECT_EQ(thing->GetMethodCount(), 0u);
  EXPECT_EQ(Text(thing->GetDescription()), "");
  EXPECT_NE(copy.FindFunction(QEN_String("Thing_Go"), 0), nullptr);
  EXPECT_EQ(copy.FindConstant(QEN_String("DEBUG"))->GetInt(), 1);
  EXPECT_EQ(copy.FindConstant(QEN_String("SCALE"))->GetFloat(), 0.5f);
  EXPECT_EQ(copy.FindConstant(QEN_String("BIG"))->GetDouble(), 1e20);
  EXPECT_EQ(Text(*copy.FindConstant(QEN_String("MODE"))), "fast");
  EXPECT_EQ(copy.FindConstant(QEN_String("BYTE")), nullptr);
}

TEST_F(NativeLibraryTest, RemovingAFunctionFreesOnlyThatEntry) {
  api().RegisterFunction(QEN_String("Dup"), One, 0, 0, kInt, 0);
  api().RegisterFunction(QEN_String("Dup"), Two, 1, 1, kInt, 0);
  NativeFunction* first = api().FindFunction(QEN_String("Dup"), 0);
  EXPECT_TRUE(api().RemoveFunction(first));
  EXPECT_EQ(api().FindFunction(QEN_String("Dup"), -1)->GetCallback(), Two);
  EXPECT_FALSE(api().RemoveFunction(nullptr));
}

// Among hundreds of native records each keeps its own range, flags and
// callback, removing one leaves its neighbours, and script functions among
// them go one by one with their context.
TEST_F(NativeLibraryTest, RecordsStayDistinctAcrossBlocks) {
  constexpr int kCount = 700;
  // Script functions are removed by their context from the first library.
  NativeLibrary& lib = *script_.GetLibrary(0);
  QEN_ScriptContext owner;
  int body = 0;
  NativeCallback callbacks[] = {One, Two, Three};
  for (int i = 0; i < kCount; ++i) {
    const QEN_String name(("N" + std::to_string(i)).c_str());
    lib.RegisterFunction(name, callbacks[i % 3], i % 5, i % 5 + i % 7, kInt, i % 4 == 0 ? NATIVE_FLAG_PURE : 0);
    if (i % 100 == 50) lib.RegisterFunction(QEN_String(("S" + std::to_string(i)).c_str()), &body, 0, 0, kInt, 0, &owner);
  }
  EXPECT_TRUE(lib.RemoveFunction(lib.FindFunction(QEN_String("N300"), -1)));
  EXPECT_TRUE(script_.RemoveGlobalFunctions(QEN_String(), &owner));
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    NativeFunction* f = lib.FindFunction(QEN_String(("n" + std::to_string(i)).c_str()), -1);
    if (i == 300) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetCallback(), callbacks[i % 3]);
    EXPECT_EQ(f->min_args, static_cast<uint32_t>(i % 5));
    EXPECT_EQ(f->max_args, static_cast<uint32_t>(i % 5 + i % 7));
    EXPECT_EQ(f->kind, i % 4 == 0 ? NATIVE_KIND_PURE : NATIVE_KIND_NATIVE);
    if (i % 100 == 50) {
      EXPECT_EQ(lib.FindFunction(QEN_String(("S" + std::to_string(i)).c_str()), -1), nullptr);
    }
  }
}

// A class of many methods, and a class that takes them
// all from it as its base.
TEST_F(NativeLibraryTest, ManyMethodsAndTheirCopiesKeepTheirOrder) {
  constexpr int kMethods = 150;
  NativeClass* base = api().RegisterClass(QEN_String("Wide"), 1, QEN_String());
  ASSERT_NE(base, nullptr);
  for (int i = 0; i < kMethods; ++i)
    base->AddMethod(QEN_String(("M" + std::to_string(i)).c_str()), i % 2 ? One : Two, i % 3, i % 3 + 1, kInt, 0);
  NativeClass* derived = api().RegisterClass(QEN_String("Deriv"), 2, QEN_String());
  ASSERT_NE(derived, nullptr);
  derived->SetBase(base);
  ASSERT_EQ(base->GetMethodCount(), static_cast<uint32_t>(kMethods));
  ASSERT_EQ(derived->GetMethodCount(), static_cast<uint32_t>(kMethods));
  for (int i = 0; i < kMethods; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "M" + std::to_string(i);
    EXPECT_EQ(Text(derived->GetMethod(i)->name), name);
    EXPECT_EQ(derived->GetMethod(i)->callback, base->GetMethod(i)->callback);
    EXPECT_EQ(derived->GetMethod(i)->min_args, static_cast<uint32_t>(i % 3));
    NativeFunction* global = script_.FindNative(QEN_String(("deriv_" + name).c_str()), i % 3);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->GetCallback(), i % 2 ? One : Two);
  }
}

}  // namespace
