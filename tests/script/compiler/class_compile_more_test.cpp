// More whole units compiled from text: the compiler's empty-value and
// conversion rules, native lookup by argument count, natives aliased to
// script globals, implemented classes named by string, partial classes taken
// from memory, #metadata across nested classes, the .pic writer's handling of
// duplicate names, and script classes standing for native classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/compiler/script_tree_printer.h"

namespace {

QEN_ScriptValue* Marker(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* Other(QEN_Array*, QEN_ScriptContext*) { return nullptr; }
QEN_ScriptValue* Third(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

using MoreClassTest = sc::ClassCompileTest;

// ---- Empty values and conversions ----

TEST_F(MoreClassTest, EmptyValuesFollowTheDescriptor) {
  struct Case {
    int32_t code;
    uint8_t type;
    const char* text;
  };
  const Case cases[] = {
      {TYPE_BOOL, TYPE_BOOL, "false"}, {TYPE_UBYTE, TYPE_UBYTE, "0"},      {TYPE_SHORT, TYPE_SHORT, "0"},
      {TYPE_LONG, TYPE_LONG, "0"},     {TYPE_DOUBLE, TYPE_DOUBLE, "0.000000"}, {TYPE_STRING, TYPE_STRING, ""},
      {TYPE_UNDEFINED, TYPE_UNDEFINED, nullptr}, {TYPE_VALUE, TYPE_VALUE, nullptr},
  };
  for (const Case& c : cases) {
    QEN_ScriptValue value;
    value.SetString(QEN_String("junk"));
    compiler_.SetEmptyValue(value, QEN_ScriptType(c.code, QEN_String()));
    EXPECT_EQ(value.GetType(), c.type) << c.code;
    if (!c.text) continue;
    QEN_String text;
    value.GetString(text);
    EXPECT_STREQ(text.CStr(), c.text) << c.code;
  }
  QEN_ScriptValue pointer;
  compiler_.SetEmptyValue(pointer, QEN_ScriptType(TYPE_POINTER, QEN_String("Hero")));
  QEN_String name;
  EXPECT_EQ(pointer.GetType(), TYPE_POINTER);
  EXPECT_EQ(pointer.GetPointerHandle(), 0u);
  EXPECT_STREQ(pointer.GetPointerClass(name).CStr(), "Hero");
  QEN_ScriptValue object;
  compiler_.SetEmptyValue(object, QEN_ScriptType(TYPE_OBJECT, QEN_String("Hero")));
  EXPECT_EQ(object.GetType(), TYPE_OBJECT);
  EXPECT_STREQ(object.GetObjectClass(name).CStr(), "Hero");
  QEN_ScriptValue buffer;
  compiler_.SetEmptyValue(buffer, QEN_ScriptType(TYPE_BUFFER, QEN_String()));
  EXPECT_EQ(buffer.GetType(), TYPE_BUFFER);
}

TEST_F(MoreClassTest, EmptyListsGetClonesOfTheSizeExpressions) {
  // list(float)[4][n]: two size expressions, each cloned into the value.
  QEN_ScriptType type(TYPE_LIST, TYPE_FLOAT, QEN_String());
  type.expressions = new QEN_Array();
  for (int32_t n : {4, 7}) {
    QEN_ScriptValue* size = script_.NewValue();
    size->SetInt(n);
    auto* leaf = new QEN_ScriptExpressionNOP();
    leaf->SetOwnsValue(true);
    leaf->SetValue(size);
    type.expressions->Push(leaf);
  }
  for (int32_t code : {TYPE_LIST, TYPE_LIST_VALUES}) {
    type.type_code = code;
    QEN_ScriptValue value;
    compiler_.SetEmptyValue(value, type);
    ASSERT_EQ(value.GetType(), code);
    QEN_ScriptList* list = value.GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->element_type.type_code, TYPE_FLOAT);
    ASSERT_EQ(list->element_type.GetExpressionCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      auto* mine = static_cast<QEN_ScriptExpression*>(list->element_type.expressions->Get(static_cast<int32_t>(i)));
      auto* theirs = static_cast<QEN_ScriptExpression*>(type.expressions->Get(static_cast<int32_t>(i)));
      EXPECT_NE(mine, theirs);
      ASSERT_TRUE(mine->IsLeaf());
      EXPECT_NE(mine->Value(), theirs->Value());
      EXPECT_EQ(mine->Value()->GetInt(), theirs->Value()->GetInt());
    }
  }
}

TEST_F(MoreClassTest, ConversionsFollowTheDescriptor) {
  QEN_ScriptValue source;
  source.SetDouble(300.75);
  struct Case {
    int32_t code;
    const char* text;
  };
  const Case cases[] = {{TYPE_BOOL, "true"},   {TYPE_UBYTE, "44"}, {TYPE_INT, "300"},
                        {TYPE_FLOAT, "300.75"}, {TYPE_STRING, "300.75"}};
  for (const Case& c : cases) {
    QEN_ScriptValue out;
    compiler_.ConvertValue(out, QEN_ScriptType(c.code, QEN_String()), source);
    EXPECT_EQ(out.GetType(), c.code);
    QEN_String text;
    out.GetString(text);
    EXPECT_EQ(std::string(text.CStr()).substr(0, std::string(c.text).size()), c.text) << c.code;
  }
  // A pointer keeps its handle and class.
  QEN_ScriptValue pointer;
  pointer.SetPointer(nullptr, 17, QEN_String("Hero"));
  QEN_ScriptValue copy;
  compiler_.ConvertValue(copy, QEN_ScriptType(TYPE_POINTER, QEN_String()), pointer);
  QEN_String name;
  EXPECT_EQ(copy.GetPointerHandle(), 17u);
  EXPECT_STREQ(copy.GetPointerClass(name).CStr(), "Hero");
  // A list converts to a list of values with its own items.
  QEN_ScriptList items(QEN_ScriptType(TYPE_INT, QEN_String()));
  QEN_ScriptValue list;
  list.SetList(items, true);
  QEN_ScriptValue values;
  compiler_.ConvertValue(values, QEN_ScriptType(TYPE_LIST_VALUES, QEN_String()), list);
  EXPECT_EQ(values.GetType(), TYPE_LIST_VALUES);
  ASSERT_NE(values.GetList(), nullptr);
  EXPECT_NE(values.GetList(), list.GetList());
  // A scalar cast to a list becomes its one item, as the interpreter does it.
  QEN_ScriptValue five;
  five.SetInt(5);
  QEN_ScriptValue wrapped;
  compiler_.ConvertValue(wrapped, QEN_ScriptType(TYPE_LIST, QEN_String()), five);
  ASSERT_EQ(wrapped.GetType(), TYPE_LIST);
  ASSERT_EQ(wrapped.GetList()->GetCount(), 1u);
  EXPECT_EQ(wrapped.GetList()->GetExpression(0)->Value()->GetInt(), 5);
  // A buffer is copied, not shared.
  QEN_ScriptValue bytes;
  bytes.SetBufferSize(4);
  QEN_ScriptValue bytes_copy;
  compiler_.ConvertValue(bytes_copy, QEN_ScriptType(TYPE_BUFFER, QEN_String()), bytes);
  ASSERT_EQ(bytes_copy.GetType(), TYPE_BUFFER);
  EXPECT_NE(bytes_copy.GetBuffer(), bytes.GetBuffer());
  // In place: the value is read before it is replaced.
  QEN_ScriptValue self;
  self.SetInt(65);
  compiler_.ConvertValue(self, QEN_ScriptType(TYPE_STRING, QEN_String()), self);
  EXPECT_STREQ(self.GetString(name).CStr(), "65");
}

TEST_F(MoreClassTest, DeclaredListsKeepTheirOwnSizeExpressions) {
  QEN_ScriptObject* c = Compile(R"(class A {
      properties:
        grid : list(int)[4][2 + 1];
        more : list(pointer(Hero))[8];
    })");
  ASSERT_NE(c, nullptr) << Error() << " line " << script_.GetErrorRecord().line;
  QEN_ScriptObjectProperty* grid = Table(c->GetPropertyTable(), "grid");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetType(), TYPE_LIST);
  QEN_ScriptList* list = grid->GetList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->element_type.type_code, TYPE_INT);
  ASSERT_EQ(list->element_type.GetExpressionCount(), 2u);
  auto* second = static_cast<QEN_ScriptExpression*>(list->element_type.expressions->Get(1));
  ASSERT_TRUE(second->IsLeaf());
  EXPECT_EQ(second->Value()->GetInt(), 3);
  QEN_ScriptList* pointers = Table(c->GetPropertyTable(), "more")->GetList();
  ASSERT_NE(pointers, nullptr);
  EXPECT_EQ(pointers->element_type.type_code, TYPE_POINTER);
  EXPECT_STREQ(pointers->element_type.class_name.CStr(), "Hero");
  EXPECT_EQ(pointers->element_type.GetExpressionCount(), 1u);
}

// ---- Natives ----

TEST_F(MoreClassTest, NativesAreFoundByTheirArgumentRange) {
  const QEN_ScriptType none(TYPE_VOID, QEN_String());
  library_->RegisterFunction(QEN_String("Pick"), Marker, 2, 2, none, 0);
  library_->RegisterFunction(QEN_String("Pick"), Other, 1, 3, none, 0);
  library_->RegisterFunction(QEN_String("Wide"), Third, 4, -1, none, 0);
  library_->RegisterFunction(QEN_String("Wide"), Marker, 0, 1, none, 0);
  struct Case {
    const char* name;
    int32_t count;
    void* target;
  };
  const Case cases[] = {
      {"Pick", 2, reinterpret_cast<void*>(&Marker)}, {"Pick", 3, reinterpret_cast<void*>(&Other)},
      {"Pick", 1, reinterpret_cast<void*>(&Other)},  {"Pick", 4, nullptr},
      {"pick", 3, reinterpret_cast<void*>(&Other)},  {"Wide", 1000, reinterpret_cast<void*>(&Third)},
      {"Wide", 1, reinterpret_cast<void*>(&Marker)}, {"Wide", 2, nullptr},
  };
  for (const Case& c : cases) {
    NativeFunction* found = script_.FindNative(QEN_String(c.name), c.count);
    EXPECT_EQ(found ? found->target : nullptr, c.target) << c.name << " " << c.count;
  }
  // Any count: the first registration of the name.
  ASSERT_NE(script_.FindNative(QEN_String("Pick"), -1), nullptr);
  EXPECT_EQ(script_.FindNative(QEN_String("Pick"), -1)->target, reinterpret_cast<void*>(&Marker));

  // A call compiles against the registration that admits its count.
  QEN_ScriptObject* c = Compile("class A { function f() { Pick(1, 2, 3); Pick(1, 2); } }");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(CallAt(Function(c, "f", 0), 0)->target, reinterpret_cast<void*>(&Other));
  EXPECT_EQ(CallAt(Function(c, "f", 0), 1)->target, reinterpret_cast<void*>(&Marker));
}

TEST_F(MoreClassTest, AliasedNativesCallTheirGlobal) {
  const QEN_ScriptType value(TYPE_VALUE, QEN_String());
  library_->RegisterFunction(QEN_String("OnHit"), Marker, 0, -1, value, 0);
  library_->RegisterFunction(QEN_String("OnMiss"), Other, 0, -1, value, 0);
  EXPECT_FALSE(script_.AliasNativeToGlobal(QEN_String("Absent"), QEN_String("g_absent")));
  ASSERT_TRUE(script_.AliasNativeToGlobal(QEN_String("OnHit"), QEN_String("g_hit")));
  QEN_ScriptObjectProperty* global = FindScriptGlobal(QEN_String("g_hit"));
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->GetType(), TYPE_INT);
  EXPECT_EQ(global->GetInt(), 0);
  // An alias whose registration names no global falls back to "__name__".
  NativeFunction* miss = script_.FindNative(QEN_String("OnMiss"), -1);
  miss->kind = NATIVE_KIND_ALIAS;
  QEN_ScriptObjectProperty* fallback = script_.NewScriptGlobal(QEN_String("__OnMiss__"), nullptr);
  ASSERT_NE(fallback, nullptr);

  QEN_ScriptObject* c = Compile("class A { function f() { OnHit(1); OnMiss(); } }");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptSentenceCall* hit = CallAt(Function(c, "f", 0), 0);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->call_mode, NATIVE_KIND_ALIAS);
  EXPECT_EQ(hit->target, global);
  QEN_ScriptSentenceCall* missed = CallAt(Function(c, "f", 0), 1);
  ASSERT_NE(missed, nullptr);
  EXPECT_EQ(missed->call_mode, NATIVE_KIND_ALIAS);
  EXPECT_EQ(missed->target, fallback);
}

TEST_F(MoreClassTest, NativeClassObjectsCarryTheNativeProperties) {
  const QEN_ScriptType none(TYPE_VOID, QEN_String());
  library_->RegisterFunction(QEN_String("Ship_SetSpeed"), Marker, 1, 1, none, 0);
  library_->RegisterFunction(QEN_String("Ship_GetSpeed"), Other, 0, 0, QEN_ScriptType(TYPE_FLOAT, QEN_String()), 0);
  library_->RegisterFunction(QEN_String("Body_SetMass"), Third, 1, 1, none, 0);
  library_->RegisterFunction(QEN_String("Body_GetMass"), Marker, 0, 0, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
  NativeClass* body = library_->RegisterClass(QEN_String("Body"), 3, QEN_String());
  NativeClass* ship = library_->RegisterClass(QEN_String("Ship"), 4, QEN_String());
  ASSERT_TRUE(body && ship);
  body->AddProperty(QEN_String("mass"), QEN_String("SetMass"), QEN_String("GetMass"));
  ship->AddProperty(QEN_String("speed"), QEN_String("SetSpeed"), QEN_String("GetSpeed"));
  ship->SetBase(body);

  int32_t units = script_.GetUnitCounter();
  QEN_ScriptObject* c = compiler_.NewNativeClassObject(QEN_String("Ship"));
  ASSERT_NE(c, nullptr);
  compiled_.push_back(c);
  EXPECT_EQ(script_.GetUnitCounter(), units + 1);
  EXPECT_STREQ(c->GetResourceName().CStr(), "Ship");
  QEN_ScriptObjectProperty* self = Table(c->GetPropertyTable(), "this");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->GetRefKind(), SCRIPT_REF_THIS);
  EXPECT_EQ(self->GetPropertyIndex(), 0);
  struct Expect {
    const char* name;
    int index;
    int type;
    void* setter;
    void* getter;
  };
  const Expect expected[] = {
      {"speed", 1, TYPE_FLOAT, reinterpret_cast<void*>(&Marker), reinterpret_cast<void*>(&Other)},
      {"mass", 2, TYPE_INT, reinterpret_cast<void*>(&Third), reinterpret_cast<void*>(&Marker)},
  };
  for (const Expect& e : expected) {
    QEN_ScriptObjectProperty* p = Table(c->GetPropertyTable(), e.name);
    ASSERT_NE(p, nullptr) << e.name;
    EXPECT_EQ(p->GetPropertyIndex(), e.index) << e.name;
    EXPECT_EQ(p->GetType(), e.type) << e.name;
    EXPECT_TRUE(p->GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT) << e.name;
    ASSERT_NE(p->GetAccessors(), nullptr) << e.name;
    EXPECT_EQ(p->GetAccessors()->setter.target, e.setter) << e.name;
    EXPECT_EQ(p->GetAccessors()->getter.target, e.getter) << e.name;
  }

  // A name no library knows gives a class with "this" alone.
  QEN_ScriptObject* bare = compiler_.NewNativeClassObject(QEN_String("Nothing"));
  ASSERT_NE(bare, nullptr);
  compiled_.push_back(bare);
  EXPECT_EQ(bare->GetPropertyTable().GetCount(), 1u);
}

// ---- Clauses ----

TEST_F(MoreClassTest, ImplementedClassesNamedByString) {
  script_.sources["Mover.pi"] = "class Mover { properties: speed : int = 2; }";
  QEN_ScriptObject* c = Compile("class Car implements \"Mover\" { properties: wheels : int; }");
  ASSERT_NE(c, nullptr) << Error();
  ASSERT_EQ(c->GetBaseCount(), 1u);
  EXPECT_TRUE(c->FindProperty(QEN_String("speed")));
  EXPECT_EQ(script_.asked, std::vector<std::string>{"Mover.pi"});

  // A string after the item names the package folder: the class comes from
  // there, and the string ends the clause.
  script_.asked.clear();
  script_.SetRelativePackageFolder(QEN_String("pkg/"));
  // The item goes to UserCompile as written (no extension added).
  script_.sources["pkg/Wheel"] = "class Wheel { properties: size : int; }";
  QEN_ScriptObject* d = Compile("class Bike implements Wheel \"pkg\" { }", "bike.pi");
  EXPECT_EQ(script_.asked, std::vector<std::string>{"pkg/Wheel"});
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(Code(), 0) << Error();
}

TEST_F(MoreClassTest, PartialOverAClassInMemoryCopiesItsDeclarations) {
  QEN_ScriptObject* c = Compile(R"(class Outer {
      class Base {
        properties: hp : int = 7;
        function Heal() : int { return hp + 1; }
      }
      class Copy partial Base {
        properties: own : int;
      }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObject* copy = c->FindClassByPath(QEN_String("Copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetBaseCount(), 0u);  // a partial is not an implemented class
  QEN_ScriptObjectProperty* hp = Table(copy->GetPropertyTable(), "hp");
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->GetInt(), 7);
  EXPECT_TRUE(Table(copy->GetPropertyTable(), "own"));
  // The function body comes in the second pass, compiled into the copy.
  QEN_ScriptObjectFunction* heal = Function(copy, "Heal", 0);
  ASSERT_NE(heal, nullptr);
  EXPECT_EQ(heal->sentences.GetCount(), 1u);
  EXPECT_NE(heal, Function(c->FindClassByPath(QEN_String("Base")), "Heal", 0));
}

// ---- Member details ----

TEST_F(MoreClassTest, MetadataCarriesAcrossNestedClasses) {
  QEN_ScriptObject* c = Compile(
      "class Outer {\n"
      "#metadata outer-note\n"
      "  properties: a : int;\n"
      "  class Inner {\n"
      "    properties: b : int;\n"
      "#metadata inner-note\n"
      "    properties: c : int;\n"
      "  }\n"
      "  properties: d : int;\n"
      "  function f() { }\n"
      "}\n");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObject* inner = c->FindClassByPath(QEN_String("Inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(Table(c->GetPropertyTable(), "a")->GetAnnotation().CStr(), "outer-note");
  EXPECT_STREQ(Table(inner->GetPropertyTable(), "b")->GetAnnotation().CStr(), "outer-note");
  EXPECT_STREQ(Table(inner->GetPropertyTable(), "c")->GetAnnotation().CStr(), "inner-note");
  // The text set inside the nested class is still in force after it.
  EXPECT_STREQ(Table(c->GetPropertyTable(), "d")->GetAnnotation().CStr(), "inner-note");
  EXPECT_STREQ(Function(c, "f", 0)->annotation.CStr(), "inner-note");
}

TEST_F(MoreClassTest, ThePicWriterDropsDuplicateNamesSilently) {
  const char* text = "class A { properties: x : int = 1; x : string; y : int; }";
  EXPECT_EQ(Compile(text), nullptr);
  EXPECT_EQ(Code(), 47);
  EXPECT_EQ(Error(), "Exists a property with the same name <x>");

  script_.SetTokenCacheWriter(true);
  QEN_ScriptObject* c = Compile(text);
  script_.SetTokenCacheWriter(false);
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObjectProperty* x = Table(c->GetPropertyTable(), "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->GetType(), TYPE_INT);  // the first declaration stays
  EXPECT_EQ(x->GetInt(), 1);
  EXPECT_TRUE(Table(c->GetPropertyTable(), "y"));
  // Other errors are still reported.
  script_.SetTokenCacheWriter(true);
  EXPECT_EQ(Compile("class B { properties: 5 : int; }"), nullptr);
  script_.SetTokenCacheWriter(false);
  EXPECT_EQ(Code(), 2);
}

}  // namespace
