// Whole units compiled from text: classes with their clauses, sections,
// states and functions, name lookup, calls and pseudo functions, list and
// buffer literals, and small programs run through the interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/resource_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/compiler/script_tree_printer.h"

namespace {

QEN_ScriptValue* Sum(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t total = 0;
  for (uint32_t i = 0; i < arguments->GetCount(); ++i)
    total += static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)))->GetInt();
  QEN_ScriptValue* result = NewScriptValueFor(context);
  if (result) result->SetInt(total);
  return result;
}

class ClassTest : public sc::ClassCompileTest {
 protected:
  void SetUp() override {
    sc::ClassCompileTest::SetUp();
    if (HasFatalFailure()) return;
    library_->RegisterFunction(QEN_String("Class_New"), sc::NoNative, 1, -1,
                               QEN_ScriptType(TYPE_POINTER, QEN_String()), 0);
    library_->RegisterFunction(QEN_String("Class_Delete"), sc::NoNative, 1, 2,
                               QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    library_->RegisterFunction(QEN_String("Beep"), sc::NoNative, 0, 1, QEN_ScriptType(TYPE_VOID, QEN_String()), 0);
    library_->RegisterFunction(QEN_String("Sum"), Sum, 0, -1, QEN_ScriptType(TYPE_INT, QEN_String()), 0);
    library_->RegisterIntConstant(QEN_String("LIB_TEN"), 10);
  }

  static QEN_ScriptSentenceCall* FirstCall(const QEN_Array& sentences) {
    for (uint32_t i = 0; i < sentences.GetCount(); ++i) {
      auto* sentence = static_cast<QEN_ScriptSentence*>(sentences.Get(static_cast<int32_t>(i)));
      if (auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(sentence)) return call;
    }
    return nullptr;
  }
};

// ---- Units, sections, states, functions ----

TEST_F(ClassTest, AUnitFillsTheClassTables) {
  QEN_ScriptObject* c = Compile(R"(
    namespace game;
    class Player {
      properties:
        hp : int = 5;
        name : string = "bob";
        small : byte = 100;
      constants:
        A; B; C = 10; D;
      defines:
        MAXP = 4;
      state "Idle" { hp = hp + 1; }
      private function Hit(amount : int, scale : int = 2) : int { hp = hp - amount * scale; return hp; }
      function Reset() { hp = 5; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(std::string(c->GetName().CStr()), "Player");
  EXPECT_EQ(std::string(c->GetPackage().CStr()), "game");
  // "this" first, then the properties in order; constants take no index.
  EXPECT_EQ(Table(c->GetPropertyTable(), "this")->GetPropertyIndex(), 0);
  EXPECT_EQ(Table(c->GetPropertyTable(), "hp")->GetPropertyIndex(), 1);
  EXPECT_EQ(Table(c->GetPropertyTable(), "small")->GetPropertyIndex(), 3);
  EXPECT_EQ(c->next_property_index, 4);
  EXPECT_EQ(Table(c->GetPropertyTable(), "hp")->GetInt(), 5);
  EXPECT_EQ(Table(c->GetPropertyTable(), "small")->GetType(), TYPE_BYTE);
  const char* names[] = {"A", "B", "C", "D"};
  const int values[] = {0, 1, 10, 11};
  for (int i = 0; i < 4; ++i) {
    QEN_ScriptObjectProperty* constant = Table(c->GetConstantTable(), names[i]);
    ASSERT_NE(constant, nullptr) << names[i];
    EXPECT_EQ(constant->GetInt(), values[i]) << names[i];
    EXPECT_TRUE(constant->IsConstant());
  }
  // Defines are engine-wide, filed under the package.
  QEN_ScriptObjectProperty* define = FindScriptGlobal(QEN_String("gameMAXP"));
  ASSERT_NE(define, nullptr);
  EXPECT_EQ(define->GetInt(), 4);
  EXPECT_TRUE(define->IsConstant());
  ASSERT_EQ(c->GetStateCount(), 1u);
  EXPECT_EQ(std::string(c->GetState(0)->name.CStr()), "Idle");
  EXPECT_EQ(c->GetState(0)->sentences.GetCount(), 1u);

  QEN_ScriptObjectFunction* hit = Function(c, "Hit", 1);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, Function(c, "Hit", 2));
  EXPECT_EQ(hit->min_args, 1);
  EXPECT_EQ(hit->max_args, 2);
  EXPECT_EQ(hit->flags & 3, 1);  // private
  EXPECT_EQ(hit->return_type.type_code, TYPE_INT);
  ASSERT_NE(hit->GetArgument(1)->default_value, nullptr);
  EXPECT_EQ(hit->GetArgument(1)->default_value->GetInt(), 2);
  EXPECT_TRUE(hit->FindLocal(QEN_String("__#hiddenvar#__Hit")));
  EXPECT_EQ(hit->result_local, 2);
  QEN_ScriptObjectFunction* reset = Function(c, "Reset", 0);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->flags & 3, 0);  // the access word applied to one function only
  EXPECT_EQ(reset->return_type.type_code, TYPE_VOID);
  EXPECT_EQ(reset->result_local, -1);
}

TEST_F(ClassTest, ClassesWithoutBodyOrNameAndNested) {
  QEN_ScriptObject* bare = Compile("class A;");
  ASSERT_NE(bare, nullptr) << Error();
  EXPECT_EQ(bare->GetPropertyTable().GetCount(), 1u);
  QEN_ScriptObject* unnamed = Compile("class { }");
  ASSERT_NE(unnamed, nullptr) << Error();
  EXPECT_EQ(std::string(unnamed->GetName().CStr()), "UNKNOWN");

  QEN_ScriptObject* outer = Compile(R"(class Outer {
      class Inner { constants: K = 7; function Twice(x : int) : int { return x * 2; } };
      properties: p : int = 1;
    })");
  ASSERT_NE(outer, nullptr) << Error();
  ASSERT_EQ(outer->GetInnerCount(), 1u);
  QEN_ScriptObject* inner = outer->GetInner(0);
  EXPECT_EQ(inner->GetOuterClass(), outer);
  EXPECT_EQ(inner->first_line, 2);
  EXPECT_TRUE(Function(inner, "Twice", 1));
  EXPECT_EQ(outer->FindClassByPath(QEN_String("Inner")), inner);
  EXPECT_TRUE(Table(outer->GetPropertyTable(), "p"));
}

TEST_F(ClassTest, ErrorsOfUnitsSectionsAndFunctions) {
  struct Case {
    const char* text;
    int code;
    const char* message;  // "" when only the code is checked
  };
  const Case cases[] = {
      {"state \"x\" { }", 25, "Token Unknown <state>, where is CLASS?"},
      {"class A { } extra", 100, "There are unexpected tokens out of the class. Found: <extra>"},
      {"class A < Base ;", 83, "Unexpected operator <;> . Suggest: Use '>'"},
      {"class A foo { }", 22, "Waiting for implements, partial or { and found <foo>"},
      {"class A { state \"S\" { } state \"S\" { } }", 39, "Exists a state <S> with the same name"},
      {"class A { state S { } }", 11, "Waiting for a string and found <S>"},
      {"class A { function f(a, A) { } }", 74,
       "Another argument has been declared with the same name <A> in function <f>"},
      {"class A { function f(a = 1, b) { } }", 60, "You should define default arguments"},
      {"class A { function f() : int { } }", 76, "Unexpected return type <int> in function <f>. No returns found"},
      {"class A { function f(a) { } function f(b, c = 1) { } }", 41,
       "Exists a function <f> with the same name and compatible argument number"},
      {"class A { function f(a : int = \"t\") { } }", 82, "Type mismatch with value assignated to variable <a>"},
      {"class A { properties: x : int; x : int; }", 47, "Exists a property with the same name <x>"},
      {"class A { properties: x : int }", 4, "Waiting for ; and found <}>"},
      {"class A { function g() { x = h; } }", 16, "Identifier <h> was not created"},
      {"class A { function g() { f(1); } function f(a, b) { } }", 67,
       "Function <f> not declared with <1> argument number"},
      {"class A { function g() { nothing(); } }", 95, "Function <nothing> not declared"},
      {"class A { function g() { Beep(1, 2); } }", 67, "Function <Beep> not declared with <2> argument number"},
      {"class A { function g() { y = Beep(); } }", 44, "The function <Beep> no return value"},
      {"class A { function g() { _state(1); } }", 95, "Function <_state> not declared"},
      {"class A { constants: C = Sum(1); }", 84, "Constant value is not valid in <C>"},
      {"import \"mod\"; class A { }", 25, ""},
      {"class A { globals: g : int; defines: g = 2; }", 47, "Exists a property with the same name <g>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compile(c.text), nullptr) << c.text;
    EXPECT_EQ(Code(), c.code) << c.text << ": " << Error();
    if (*c.message) {
      EXPECT_EQ(Error(), c.message) << c.text;
    }
  }
}

TEST_F(ClassTest, DefinesRedefineEngineDefinesAndNativesCanBeHidden) {
  ASSERT_NE(Compile("class A { defines: LEVEL = 1; }", "a.pi"), nullptr) << Error();
  ASSERT_NE(Compile("class B { defines: LEVEL = 5; function g() : int { return LEVEL; } }", "b.pi"), nullptr)
      << Error();
  EXPECT_EQ(FindScriptGlobal(QEN_String("LEVEL"))->GetInt(), 5);
  // With natives off by name, a native call is pending and its name counts as declared.
  script_.GetSwitches().enable_use_of_api = 0;
  EXPECT_EQ(Compile("class C { function g() { Sum(1); } }", "c.pi"), nullptr);
  EXPECT_EQ(Code(), 67);
}

TEST_F(ClassTest, WarningsDoNotStopTheUnit) {
  ASSERT_NE(Compile("class A { properties: b : byte = 300; }"), nullptr);
  EXPECT_EQ(Error(), "Truncation in the conversion of a number of type <int> to <byte>");
  script_.GetSwitches().unknown_vars_as_globals = 1;
  QEN_ScriptObject* c = Compile("class B { function g() { nothing(); y = unknown; } }");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_FALSE(script_.HasCompileError());
}

TEST_F(ClassTest, VirtualStatesCallTheBaseState) {
  script_.sources["Base.pi"] = "class Base { state \"Run\" { nop; } }";
  QEN_ScriptObject* c = Compile(R"(class Derived implements Base {
      state virtual "Run" { nop; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  ASSERT_EQ(c->GetBaseCount(), 1u);
  QEN_ScriptObjectState* run = c->GetStateByName(QEN_String("Run"));
  ASSERT_NE(run, nullptr);
  auto* first = dynamic_cast<QEN_ScriptSentenceCallState*>(static_cast<QEN_ScriptSentence*>(run->sentences.Get(0)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->state, c->GetBase(0)->GetStateByName(QEN_String("Run")));
  // Without "virtual" the state replaces the base's and calls nothing.
  QEN_ScriptObject* plain = Compile("class Other implements Base { state \"Run\" { nop; } }", "other.pi");
  ASSERT_NE(plain, nullptr) << Error();
  EXPECT_EQ(plain->GetStateByName(QEN_String("Run"))->sentences.GetCount(), 1u);
}

TEST_F(ClassTest, ImplementsClausesKeepTheirWordAndCheckClashes) {
  // In-memory classes after a comma are still implemented classes.
  QEN_ScriptObject* c = Compile(R"(class Outer {
      class B { properties: b : int; }
      class C { properties: c : int; }
      class D implements B, C { }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObject* d = c->FindClassByPath(QEN_String("D"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetBaseCount(), 2u);
  EXPECT_TRUE(d->FindProperty(QEN_String("c")));

  script_.sources["X.pi"] = "class X { properties: x : int; }";
  script_.sources["Y.pi"] = "class Y { properties: x : int; }";
  EXPECT_EQ(Compile("class Z implements X implements Y { }"), nullptr);
  EXPECT_EQ(Code(), 93);
  EXPECT_EQ(Error(), "Exists a property with the same name <x> in the module <Y>");

  EXPECT_EQ(Compile("class Self implements Self { }", "Self.pi"), nullptr);
  EXPECT_EQ(Code(), 97);
  EXPECT_EQ(Compile("class Self partial Self { }", "Self.pi"), nullptr);
  EXPECT_EQ(Code(), 98);
}

TEST_F(ClassTest, NativeClassComesFromTheImplementedClass) {
  NativeLibrary* library = script_.GetLibrary(1);
  NativeClass* sprite = library->RegisterClass(QEN_String("Sprite"), 12, QEN_String());
  ASSERT_NE(sprite, nullptr);
  script_.sources["Sprite.pi"] = "class Sprite { }";
  QEN_ScriptObject* c = Compile("class Hero < > implements Sprite { }");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(c->GetNativeBase(), sprite);
  EXPECT_EQ(c->GetClassId(), 12);
}

TEST_F(ClassTest, PartialSourcesAddDeclarationsThenBodies) {
  script_.sources["more.pi"] = R"(class Game {
      properties: extra : int = 3;
      function Bonus() : int { return extra + base; }
    })";
  QEN_ScriptObject* c = Compile(R"(class Game partial "more.pi" {
      properties: base : int = 1;
      function Total() : int { return Bonus() + 1; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_TRUE(Table(c->GetPropertyTable(), "extra"));
  QEN_ScriptObjectFunction* bonus = Function(c, "Bonus", 0);
  ASSERT_NE(bonus, nullptr);
  EXPECT_EQ(bonus->sentences.GetCount(), 1u);
  // The call written in the class body reaches the function of the partial source.
  auto* total = static_cast<QEN_ScriptSentenceReturn*>(Function(c, "Total", 0)->sentences.Get(0));
  auto* call = dynamic_cast<QEN_ScriptSentenceCall*>(total->expression->Left()->Value()->GetReferencedSentence());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->target, bonus);
  EXPECT_EQ(call->declared_type.type_code, TYPE_INT);

  EXPECT_EQ(Compile("class Game partial \"absent.pi\" { }", "g2.pi"), nullptr);
  EXPECT_EQ(Code(), 103);
}

TEST_F(ClassTest, AccessorsBindToFunctionsDeclaredLater) {
  QEN_ScriptObject* c = Compile(R"(class A {
      properties:
        hp : int = @(SetHp, GetHp);
        raw : int;
      function SetHp(v : int) { raw = v; }
      function GetHp() : int { return raw; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  ScriptPropertyAccessors* accessors = Table(c->GetPropertyTable(), "hp")->GetAccessors();
  ASSERT_NE(accessors, nullptr);
  EXPECT_EQ(accessors->setter.target, Function(c, "SetHp", 1));
  EXPECT_EQ(accessors->getter.target, Function(c, "GetHp", 0));
  EXPECT_TRUE(accessors->getter.script_function);
}

TEST_F(ClassTest, NativeTextKeepsItsLinesAndObeysConditionals) {
  QEN_ScriptObject* c = Compile("class A { function g() { native { a # b\r\n#if 0\r\nhidden\r\n#endif\r\nc } } }");
  ASSERT_NE(c, nullptr) << Error();
  auto* native = dynamic_cast<QEN_ScriptSentenceNative*>(
      static_cast<QEN_ScriptSentence*>(Function(c, "g", 0)->sentences.Get(0)));
  ASSERT_NE(native, nullptr);
  std::string code = native->code.CStr();
  EXPECT_NE(code.find("a # b"), std::string::npos) << code;
  EXPECT_EQ(code.find("hidden"), std::string::npos) << code;
  EXPECT_NE(code.find("c "), std::string::npos) << code;
}

TEST_F(ClassTest, OverridesKeepTheInheritedFunctionUnderAtName) {
  script_.sources["Base.pi"] = "class Base { function Speak(a : int) : int { return a; } }";
  QEN_ScriptObject* c = Compile("class Dog implements Base { virtual Speak(a : int) : int { return a + 1; } }");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObject* base = c->GetBase(0);
  QEN_ScriptObjectFunction* inherited = static_cast<QEN_ScriptObjectFunction*>(
      c->GetFunctionTable().Find(QEN_String("@Speak")));
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(inherited->owner_class, base);
  QEN_ScriptObjectFunction* speak = Function(c, "Speak", 1);
  ASSERT_NE(speak, nullptr);
  EXPECT_EQ(speak->owner_class, c);
  // The virtual override starts with a call of the base version.
  QEN_ScriptSentenceCall* first = FirstCall(speak->sentences);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->target, inherited);
  EXPECT_EQ(first->flags & SCRIPT_CALL_DIRECT, SCRIPT_CALL_DIRECT);
  EXPECT_EQ(sc::PrintArguments(*first), "($a)");

  // An override whose parameters differ from the base version's.
  script_.sources["Base2.pi"] = "class Base2 { function Speak(a : int, b : int = 0) : int { return a; } }";
  EXPECT_EQ(Compile("class Cat implements Base2 { virtual Speak(a : int) : int { return a; } }", "cat.pi"), nullptr);
  EXPECT_EQ(Code(), 57);
}

// ---- Calls ----

TEST_F(ClassTest, EveryPendingCallOfANameIsCompleted) {
  QEN_ScriptObject* c = Compile(R"(class A {
      function g() { x = f(1); y = f(2); z = f(3); }
      function f(a : int) : string { return "s"; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObjectFunction* g = Function(c, "g", 0);
  QEN_ScriptObjectFunction* f = Function(c, "f", 1);
  for (uint32_t i = 0; i < 3; ++i) {
    QEN_ScriptSentenceCall* call = CallAt(g, i);
    ASSERT_NE(call, nullptr) << i;
    EXPECT_EQ(call->target, f) << i;
    EXPECT_EQ(call->declared_type.type_code, TYPE_STRING) << i;
    EXPECT_TRUE(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION) << i;
  }
  EXPECT_EQ(compiler_.GetPendingCallCount(), 0u);
}

TEST_F(ClassTest, VariadicCallsBeyondTheDeclaredParametersResolveAtTheEnd) {
  QEN_ScriptObject* c = Compile(R"(class A {
      function v(a, ...) : int { return a; }
      function g() { x = v(1); y = v(1, 2, 3); }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObjectFunction* v = Function(c, "v", 1);
  EXPECT_EQ(v->max_args, SCRIPT_ANY_ARGUMENTS);
  QEN_ScriptObjectFunction* g = Function(c, "g", 0);
  EXPECT_EQ(CallAt(g, 0)->target, v);
  EXPECT_EQ(CallAt(g, 1)->target, v);
}

TEST_F(ClassTest, PseudoFunctionsAndNativesCompileToTheirForms) {
  QEN_ScriptObject* c = Compile(R"(class A {
      properties: p : int; o;
      function g() {
        _call("f"); _implements("B"); _change("S"); s = _state(); _set("p", 1); _unset("p"); _clear();
        v = _get("p"); _instanceof("A"); n = _sizeof(p); t = typeof(p); e = _eval("1"); _run("p = 1;");
        k = Sum(1, 2); m = Sum(p); o.Method(1, 2);
        q = new Game.Player(1, 2);
      }
    })");
  ASSERT_NE(c, nullptr) << Error() << " line " << script_.GetErrorRecord().line;
  QEN_ScriptObjectFunction* g = Function(c, "g", 0);
  struct Expect {
    int kind;
    int type;
  };
  const Expect expected[] = {
      {SCRIPT_SENTENCE_CALL_CALL, TYPE_VALUE},         {SCRIPT_SENTENCE_CALL_IMPLEMENTS, TYPE_INT},
      {SCRIPT_SENTENCE_CALL_CHANGE, TYPE_INT},         {SCRIPT_SENTENCE_CALL_STATE, TYPE_STRING},
      {SCRIPT_SENTENCE_CALL_SET, TYPE_INT},            {SCRIPT_SENTENCE_CALL_UNSET, TYPE_BOOL},
      {SCRIPT_SENTENCE_CALL_CLEAR, TYPE_BOOL},         {SCRIPT_SENTENCE_CALL_GET, TYPE_VALUE},
      {SCRIPT_SENTENCE_CALL_INSTANCEOF, TYPE_INT},     {SCRIPT_SENTENCE_CALL_SIZEOF, TYPE_INT},
      {SCRIPT_SENTENCE_CALL_TYPEOF, TYPE_INT},         {SCRIPT_SENTENCE_CALL_EVAL, TYPE_VALUE},
      {SCRIPT_SENTENCE_CALL_RUN, TYPE_INT},
  };
  for (uint32_t i = 0; i < 13; ++i) {
    QEN_ScriptSentenceCall* call = CallAt(g, i);
    ASSERT_NE(call, nullptr) << i;
    EXPECT_EQ(call->kind, expected[i].kind) << i;
    EXPECT_EQ(call->declared_type.type_code, expected[i].type) << i;
    EXPECT_EQ(call->target, nullptr) << i;
  }
  EXPECT_FALSE(CallAt(g, 9)->flags & SCRIPT_CALL_EVALUATE_ARGUMENTS);  // _sizeof evaluates its own
  EXPECT_TRUE(CallAt(g, 4)->flags & SCRIPT_CALL_EVALUATE_ARGUMENTS);
  QEN_ScriptSentenceCall* sum = CallAt(g, 13);
  EXPECT_EQ(sum->target, reinterpret_cast<void*>(&Sum));
  EXPECT_FALSE(sum->flags & SCRIPT_CALL_SCRIPT_FUNCTION);
  EXPECT_EQ(sum->declared_type.type_code, TYPE_INT);
  QEN_ScriptSentenceCall* created = CallAt(g, 16);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(std::string(created->name.CStr()), "Class_New");
  EXPECT_EQ(sc::PrintArguments(*created), "(str:\"Game.Player\", int:1, int:2)");
}

TEST_F(ClassTest, NamesResolveInTheirOrder) {
  QEN_ScriptObjectProperty* global = script_.NewScriptGlobal(QEN_String("netTimeout"), nullptr);
  ASSERT_NE(global, nullptr);
  global->SetInt(30);
  QEN_ScriptObject* c = Compile(R"(namespace net; class A {
      properties: x : int = 1; Timeout2 : int;
      function f(x : int) : int { return x; }
      function g() : int { return Timeout + LIB_TEN; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  // A parameter hides the property of the same name.
  auto* ret = static_cast<QEN_ScriptSentenceReturn*>(Function(c, "f", 1)->sentences.Get(0));
  const QEN_ScriptValue* x = ret->expression->Value();
  EXPECT_TRUE(x->GetReferencedProperty()->GetPropertyIndex() & SCRIPT_LOCAL_INDEX_BIT);
  // A package-qualified engine global, then a library constant.
  auto* sum = static_cast<QEN_ScriptSentenceReturn*>(Function(c, "g", 0)->sentences.Get(0));
  EXPECT_EQ(sc::PrintExpr(sum->expression), "ADD(g$Timeout, int:10)");
  EXPECT_EQ(sum->expression->Left()->Value()->GetReferencedProperty(), global);
}

TEST_F(ClassTest, BareFunctionAndClassNamesBecomePointersAtTheUnitEnd) {
  QEN_ScriptObject* c = Compile(R"(class A {
      function g() { p = later; q = Inner; }
      function later() { }
      class Inner { }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptObjectProperty* later = Table(c->GetConstantTable(), "later");
  ASSERT_NE(later, nullptr);
  QEN_String kind;
  later->GetPointerClass(kind);
  EXPECT_EQ(std::string(kind.CStr()), "@function_ptr");
  EXPECT_EQ(later->GetHandleRecord()->target, Function(c, "later", 0));
  QEN_ScriptObjectProperty* inner = Table(c->GetConstantTable(), "Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetHandleRecord()->target, c->GetInner(0));
  EXPECT_EQ(compiler_.GetImplicitExternalCount(), 0u);
}

// ---- Literals and casts ----

TEST_F(ClassTest, ListAndBufferLiterals) {
  script_.sources["three.bin"] = std::string("\x01\x80\xff", 3);
  QEN_ScriptObject* c = Compile(R"(class A {
      constants: SIZE = 16;
      properties:
        ints = [1, 2]; mixed = [1, 2.5]; gaps = [1, ^, 2,]; zeros = [@4@, 7]; bytes = [@"three.bin"@];
        empty = []; buf = {1, 2, 300}; sized = {@SIZE@}; nothing = {};
    })");
  ASSERT_NE(c, nullptr) << Error();
  auto list = [&](const char* name) { return Table(c->GetPropertyTable(), name)->GetList(); };
  EXPECT_EQ(list("ints")->element_type.type_code, TYPE_INT);
  EXPECT_EQ(list("mixed")->element_type.type_code, TYPE_VALUE);
  EXPECT_EQ(list("gaps")->GetCount(), 2u);
  ASSERT_EQ(list("zeros")->GetCount(), 5u);
  EXPECT_EQ(list("zeros")->element_type.type_code, TYPE_INT);
  EXPECT_EQ(list("zeros")->GetExpression(0)->Value()->GetInt(), 0);
  ASSERT_EQ(list("bytes")->GetCount(), 3u);
  EXPECT_EQ(list("bytes")->GetExpression(1)->Value()->GetInt(), 128);
  EXPECT_EQ(list("bytes")->GetExpression(2)->Value()->GetInt(), 255);
  EXPECT_EQ(list("empty")->GetCount(), 0u);
  EXPECT_EQ(list("empty")->element_type.type_code, TYPE_UNDEFINED);
  Buffer* buf = Table(c->GetPropertyTable(), "buf")->GetBuffer();
  ASSERT_NE(buf, nullptr);
  ASSERT_EQ(buf->GetSize(), 3u);
  EXPECT_EQ(buf->GetData()[2], 44);
  EXPECT_EQ(Table(c->GetPropertyTable(), "sized")->GetBuffer()->GetSize(), 0u);
  EXPECT_EQ(Table(c->GetPropertyTable(), "nothing")->GetBuffer()->GetSize(), 0u);

  std::string big = "class B { properties: big = {";
  for (int i = 0; i < 2000; ++i) big += std::to_string(i % 256) + ",";
  big += "}; }";
  QEN_ScriptObject* b = Compile(big, "big.pi");
  ASSERT_NE(b, nullptr) << Error();
  Buffer* large = Table(b->GetPropertyTable(), "big")->GetBuffer();
  ASSERT_EQ(large->GetSize(), 2000u);
  EXPECT_EQ(large->GetData()[1999], 1999 % 256);

  struct Case {
    const char* text;
    int code;
  };
  const Case bad[] = {
      {"class E { properties: l = [@\"missing.bin\"@]; }", 49},
      {"class E { properties: l = [@4]; }", 55},
      {"class E { properties: l = [@x@]; }", 9},
      {"class E { properties: l = [1 2]; }", 18},
      {"class E { properties: x : int; b = {1 + x}; }", 9},
  };
  for (const Case& c2 : bad) {
    EXPECT_EQ(Compile(c2.text, "e.pi"), nullptr) << c2.text;
    EXPECT_EQ(Code(), c2.code) << c2.text << ": " << Error();
  }
}

TEST_F(ClassTest, CastsAndTypedDeclarations) {
  QEN_ScriptObject* c = Compile(R"(class A {
      properties:
        who = pointer(Player);
        names : list(string)[4];
        hero : pointer(Game.Hero);
      function g(v) { p = pointer(Player) v; n = object(int) v; l = list(int) v; h = function(a) { return a; }; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_String class_name;
  Table(c->GetPropertyTable(), "who")->GetPointerClass(class_name);
  EXPECT_EQ(std::string(class_name.CStr()), "Player");
  Table(c->GetPropertyTable(), "hero")->GetPointerClass(class_name);
  EXPECT_EQ(std::string(class_name.CStr()), "Game.Hero");
  QEN_ScriptList* names = Table(c->GetPropertyTable(), "names")->GetList();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->element_type.type_code, TYPE_STRING);
  EXPECT_EQ(names->element_type.GetExpressionCount(), 1u);
  QEN_ScriptObjectFunction* g = Function(c, "g", 1);
  ASSERT_NE(g, nullptr);
  const int casts[] = {TYPE_POINTER, TYPE_INT, TYPE_LIST};
  for (uint32_t i = 0; i < 3; ++i) {
    auto* assign = static_cast<QEN_ScriptSentenceAssignation*>(g->sentences.Get(static_cast<int32_t>(i)));
    auto* cast = dynamic_cast<QEN_ScriptSentenceCast*>(assign->expression->Value()->GetReferencedSentence());
    ASSERT_NE(cast, nullptr) << i;
    EXPECT_EQ(cast->target_type.type_code, casts[i]) << i;
  }
  // The anonymous function is filed under its hidden name; the operand is that name.
  QEN_ScriptObjectFunction* hidden = Function(c, "__#hiddenfun#__0", 1);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->flags & 3, 3);
  auto* assign = static_cast<QEN_ScriptSentenceAssignation*>(g->sentences.Get(3));
  EXPECT_EQ(sc::PrintExpr(assign->expression), "str:\"__#hiddenfun#__0\"");

  EXPECT_EQ(Compile("class B { function g(v) { n = object(pointer(A)) v; } }", "b.pi"), nullptr);
  EXPECT_EQ(Code(), 52);
}

TEST_F(ClassTest, ExternalsAreReplacedByALaterPropertyOfTheSameType) {
  QEN_ScriptObject* c = Compile(R"(class A {
      externals: shared : int;
      properties: shared : int = 2;
    })");
  ASSERT_NE(c, nullptr) << Error();
  EXPECT_EQ(c->GetExternalTable().Find(QEN_String("shared")), nullptr);
  EXPECT_EQ(Table(c->GetPropertyTable(), "shared")->GetInt(), 2);
  EXPECT_EQ(Compile("class B { externals: e : int; properties: e : string; }", "b.pi"), nullptr);
  EXPECT_EQ(Code(), 21);
}

TEST_F(ClassTest, RunTimeCompilesReadOnlyRelativeNames) {
  script_.sources["three.bin"] = "abc";
  QEN_ScriptObject* c = Compile("class A { properties: l; }");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptExpression* allowed = compiler_.CompileExpressionIn(QEN_String("[@\"three.bin\"@]"), c, nullptr, nullptr);
  ASSERT_NE(allowed, nullptr) << Error();
  EXPECT_EQ(allowed->Value()->GetList()->GetCount(), 3u);
  delete allowed;
  const char* refused[] = {"/etc/passwd", "../three.bin", "C:three.bin", "a/../../b"};
  for (const char* name : refused) {
    std::string text = std::string("[@\"") + name + "\"@]";
    script_.opened.clear();
    QEN_ScriptExpression* tree = compiler_.CompileExpressionIn(QEN_String(text.c_str()), c, nullptr, nullptr);
    EXPECT_EQ(tree, nullptr) << name;
    delete tree;
    EXPECT_EQ(Code(), 49) << name;
    EXPECT_TRUE(script_.opened.empty()) << name;
  }
}

// ---- Programs that run ----

TEST_F(ClassTest, ACompiledClassRunsThroughTheInterpreter) {
  QEN_ScriptObject* c = Compile(R"(class Counter {
      properties:
        n : int = 0;
        total : int = 0;
        last : int = 0;
      state "Start" {
        n = n + 1;
        total = Add(total, n);
        last = Sum(n, 100, Twice(n));
      }
      function Add(a : int, b : int) : int { return a + b; }
      function Twice(a : int) : int { return a * 2; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Start")), nullptr));
  for (int i = 0; i < 3; ++i) context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("n"))->GetInt(), 3);
  EXPECT_EQ(context.FindProperty(QEN_String("total"))->GetInt(), 6);
  EXPECT_EQ(context.FindProperty(QEN_String("last"))->GetInt(), 109);
}

TEST_F(ClassTest, RunTimeCompilesWorkInTheContextsClass) {
  QEN_ScriptObject* c = Compile(R"(class Box {
      properties: n : int = 1;
      state "Idle" { nop; }
      function Bump(by : int) : int { n = n + by; return n; }
    })");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Idle")), nullptr));
  ASSERT_TRUE(context.RunBlock(QEN_String("n = Bump(4) * 10;"))) << Error();
  EXPECT_EQ(context.FindProperty(QEN_String("n"))->GetInt(), 50);
  ASSERT_TRUE(context.AddCode(QEN_String("function Triple(a : int) : int { return a * 3; }"))) << Error();
  ASSERT_TRUE(Function(c, "Triple", 1));
  ASSERT_TRUE(context.RunBlock(QEN_String("n = Triple(n);"))) << Error();
  EXPECT_EQ(context.FindProperty(QEN_String("n"))->GetInt(), 150);
}

}  // namespace
