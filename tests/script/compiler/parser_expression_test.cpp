// Expressions compiled inside a small class and compared as printed trees:
// precedence, unary operators, operands, the conditional operator, constant
// folding and algebraic simplification.
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "script/compiler/script_parser_internal.h"
#include "script/runtime/script_host.h"
#include "tests/script/compiler/script_tree_printer.h"

namespace {

using ExpressionTest = sc::WarningParserTest;

struct Case {
  const char* text;
  const char* tree;
};

TEST_F(ExpressionTest, PrecedenceAndAssociativity) {
  const Case cases[] = {
      {"a + b * c", "ADD($a, MUL($b, $c))"},
      {"a ** b ** c", "POW(POW($a, $b), $c)"},
      {"a * b in c", "IN(MUL($a, $b), $c)"},
      {"a - b - c", "SUB(SUB($a, $b), $c)"},
      {"a == b & c", "AND(EQUAL($a, $b), $c)"},
      {"a & b == c", "AND($a, EQUAL($b, $c))"},
      {"a ^ b == c", "EQUAL(XOR($a, $b), $c)"},
      {"a && b | c", "OR(LOGAND($a, $b), $c)"},
      {"a << b + c", "LSHIFT($a, ADD($b, $c))"},
      {"a < b <> c", "NOTEQUAL(LESS($a, $b), $c)"},
      {"a === b || a >= c", "LOGOR(EQUAL_CS($a, $b), GE($a, $c))"},
      {"(a + b) * c", "MUL(ADD($a, $b), $c)"},
      {"!a + b", "ADD(LOGNOT($a), $b)"},
      {"~a % b", "MOD(NOT($a), $b)"},
      {"-x", "SUB(int:0, $x)"},
      {"+x", "NOP2(int:0, $x)"},  // unary plus, then 0 + x simplified
      {"-by", "SUB(byte:0, $by)"},
      {"-d * a", "MUL(SUB(double:0, $d), $a)"},
      {"-fl", "SUB(float:0, $fl)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text;
    EXPECT_FALSE(script_.HasCompileError()) << c.text << ": " << Error();
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ExpressionTest, UnaryZeroIsConstantAndNodesHaveTheRightShape) {
  QEN_ScriptExpression* tree = compiler_.CompileExpressionIn(QEN_String("-x"), class_, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->Left(), nullptr);
  EXPECT_TRUE(tree->Left()->Value()->IsConstant());
  delete tree;
  tree = compiler_.CompileExpressionIn(QEN_String("!a"), class_, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetKind(), SCRIPT_OP_LOGNOT);
  EXPECT_NE(tree->Left(), nullptr);
  EXPECT_EQ(tree->Right(), nullptr);  // the operand sits on the left
  delete tree;
}

// Each binary operator binds at its own level: it takes the tighter level's
// operators as operands on both sides and is taken by the looser one's.
TEST_F(ExpressionTest, EveryBinaryOperatorBindsAtItsLevel) {
  const Case cases[] = {
      {"a - b / c", "SUB($a, DIV($b, $c))"},
      {"a / b - c", "SUB(DIV($a, $b), $c)"},
      {"a % b + c % d", "ADD(MOD($a, $b), MOD($c, $d))"},
      {"a ** b * c", "MUL(POW($a, $b), $c)"},
      {"a - b >> c + d", "RSHIFT(SUB($a, $b), ADD($c, $d))"},
      {"a << b ^ c >> d", "RSHIFT(XOR(LSHIFT($a, $b), $c), $d)"},
      {"a >> b > c << d", "GREAT(RSHIFT($a, $b), LSHIFT($c, $d))"},
      {"a <= b != c >= d", "GE(NOTEQUAL(LE($a, $b), $c), $d)"},
      {"a > b === c", "EQUAL_CS(GREAT($a, $b), $c)"},
      {"a != b && c < d", "LOGAND(NOTEQUAL($a, $b), LESS($c, $d))"},
      {"a | b || c & d", "AND(LOGOR(OR($a, $b), $c), $d)"},
      {"a == b in c", "EQUAL($a, IN($b, $c))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text;
    EXPECT_FALSE(script_.HasCompileError()) << c.text << ": " << Error();
  }
}

// The parser's test of a name against a word: ASCII case is ignored in every
// letter, the first included, and nothing else is; wide names compare too.
TEST(ParserNames, SameNameIgnoresAsciiCaseOnly) {
  struct NameCase {
    QEN_String name;
    const char* word;
    bool same;
  };
  const NameCase cases[] = {
      {QEN_String("new"), "new", true},     {QEN_String("NEW"), "new", true},
      {QEN_String("nEw"), "new", true},     {QEN_String("List"), "list", true},
      {QEN_String("newx"), "new", false},   {QEN_String("ne"), "new", false},
      {QEN_String(""), "new", false},       {QEN_String(), "new", false},
      {QEN_String("mew"), "new", false},    {QEN_String("_new"), "new", false},
      {QEN_String("new"), "delete", false}, {QEN_String("@x"), "`x", false},
      {QEN_String("[a"), "{a", false},      {QEN_String("\xC9t"), "\xE9t", false},
      {QEN_String(u"NEW"), "new", true},    {QEN_String(u"n\u00e9w"), "new", false},
      {QEN_String(u"xew"), "new", false},   {QEN_String(u"Pointer"), "pointer", true},
      {QEN_String("new"), "NEW", true},     {QEN_String("object"), "Object", true},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(script_parser::SameName(c.name, c.word), c.same)
        << (c.name.IsWide() ? "wide " : "") << c.name.GetLength() << " units / " << c.word;
  }
}

TEST_F(ExpressionTest, UnarySignOnATextWarns) {
  EXPECT_EQ(Expr("-s"), "SUB(int:0, $s)");
  EXPECT_EQ(Expr("+s"), "ADD(int:0, $s)");
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_EQ(warnings_[0], "Operator <-> is ambiguous with type:13");
  EXPECT_EQ(warnings_[1], "Operator <+> is ambiguous with type:");
  EXPECT_FALSE(script_.HasCompileError());
}

TEST_F(ExpressionTest, OperandsWithMembersIndexesAndCalls) {
  const Case cases[] = {
      {"a.m(1)[2].n", "$a.m(int:1)[int:2].n"},
      {"a[b + 1][c]", "$a[ADD($b, int:1)][$c]"},
      {"s.len", "$s.len"},
      {"f() + a", "ADD(call:f(), $a)"},
      {"Beep(a, 2)", "call:Beep($a, int:2)"},
      {"f", "ptr:@function_ptr"},
      {"int", "int:0"},
      {"LIMIT + a", "ADD(int:3, $a)"},
      {"LIB_TEN * a", "MUL(int:10, $a)"},
      {"\"t\" + s", "ADD(str:\"t\", $s)"},
      {"null", "ptr:"},
      {"true", "bool:1"},
      {"new Foo()", "call:Class_New(str:\"Foo\")"},
      {"NEW Foo()", "call:Class_New(str:\"Foo\")"},  // the word in any case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text << ": " << Error();
  }
}

// Chains longer than the parser keeps at hand run into its overflow list:
// every step stays, in order, with its indexes and calls.
TEST_F(ExpressionTest, LongMemberChainsKeepEveryStepInOrder) {
  const Case cases[] = {
      {"a.b.c.d", "$a.b.c.d"},
      {"a.b.c.d.e", "$a.b.c.d.e"},
      {"a.b.c.d.e.g.h.i.j", "$a.b.c.d.e.g.h.i.j"},
      {"a[1].b[2].c.d.e.g(3)[4] + 1", "ADD($a[int:1].b[int:2].c.d.e.g(int:3)[int:4], int:1)"},
      {"f()[0].b.c.d.e.g", "call:f()[int:0].b.c.d.e.g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text << ": " << Error();
    EXPECT_FALSE(script_.HasCompileError()) << c.text << ": " << Error();
  }
}

// Indexes written after a call belong to its result: they sit in a step of
// their own, ahead of any member step, and nothing of them is dropped.
TEST_F(ExpressionTest, IndexesAfterACallIndexItsResult) {
  const Case cases[] = {
      {"f()[1]", "call:f()[int:1]"},
      {"f()[1] - 3", "SUB(call:f()[int:1], int:3)"},
      {"f()[1][a]", "call:f()[int:1][$a]"},
      {"f()[a + 1].n", "call:f()[ADD($a, int:1)].n"},
      {"f()[0].m(2)[1]", "call:f()[int:0].m(int:2)[int:1]"},
      {"f().n[2]", "call:f().n[int:2]"},
      {"f()[f()[0]]", "call:f()[call:f()[int:0]]"},
      {"a.m(1)[2][3] * 2", "MUL($a.m(int:1)[int:2][int:3], int:2)"},
      {"b * Class_New(1)[0]", "MUL($b, call:Class_New(int:1)[int:0])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text << ": " << Error();
    EXPECT_FALSE(script_.HasCompileError()) << c.text << ": " << Error();
  }
  QEN_ScriptExpression* tree = compiler_.CompileExpressionIn(QEN_String("f()[1][2]"), class_, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  const QEN_Array& steps = tree->Value()->GetAddresses();
  ASSERT_EQ(steps.GetCount(), 1u);
  auto* step = static_cast<const QEN_ScriptAddress*>(steps.Get(0));
  EXPECT_EQ(step->property, nullptr);
  EXPECT_EQ(step->call, nullptr);
  EXPECT_TRUE(step->name.IsEmpty());
  EXPECT_EQ(step->indexes.GetCount(), 2u);
  delete tree;
}

// An element of a call's result has no type before the run: a local it
// initialises stays untyped, unary minus takes an int zero without a warning,
// and a cast call keeps its index instead of folding to the whole value.
TEST_F(ExpressionTest, AnElementOfACallResultIsOfNoKnownType) {
  AddFunction("items", TYPE_LIST_VALUES);
  EXPECT_EQ(Expr("-items()[1]"), "SUB(int:0, call:items()[int:1])");
  EXPECT_EQ(Expr("-items()"), "SUB(int:0, call:items())");
  EXPECT_EQ(warnings_.size(), 1u);  // only the whole list is ambiguous
  EXPECT_EQ(warnings_.empty() ? std::string() : warnings_.back(), "Operator <-> is ambiguous with type:16");
  EXPECT_EQ(Expr("string(12)[1]"), "call:string(int:12)[int:1]");
  EXPECT_EQ(Expr("string(12)"), "str:\"12\"");
  EXPECT_EQ(Block("e = items()[1]; w = items();"), "[set3($e, call:items()[int:1]); set3($w, call:items())]");
  auto* e = static_cast<QEN_ScriptObjectProperty*>(function_->locals.Find(QEN_String("e")));
  auto* w = static_cast<QEN_ScriptObjectProperty*>(function_->locals.Find(QEN_String("w")));
  ASSERT_NE(e, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(e->GetType(), TYPE_VALUE);  // not the whole result's list type
  EXPECT_EQ(w->GetType(), TYPE_LIST_VALUES);
}

TEST_F(ExpressionTest, ConstantsPreservedOnRequest) {
  script_.GetSwitches().constants_preserve = 1;
  EXPECT_EQ(Expr("LIMIT + a"), "ADD($LIMIT, $a)");
  script_.GetSwitches().constants_preserve = 0;
  EXPECT_EQ(Expr("LIMIT + a"), "ADD(int:3, $a)");
}

TEST_F(ExpressionTest, UndeclaredNameBecomesAnImplicitExternal) {
  EXPECT_EQ(Expr("zz + 1"), "ADD($zz, int:1)");
  EXPECT_EQ(Expr("zz.q"), "$zz.q");
  ASSERT_EQ(compiler_.GetImplicitExternalCount(), 1u);
  QEN_ScriptObjectProperty* external = compiler_.GetImplicitExternal(0);
  EXPECT_STREQ(external->GetName().CStr(), "zz");
  EXPECT_TRUE(external->IsExternal());
}

TEST_F(ExpressionTest, ConditionalBecomesASentenceReference) {
  EXPECT_EQ(Expr("a ? b : c"), "{?($a, $b, $c)}");
  // Nested in the else branch: right association.
  EXPECT_EQ(Expr("a ? b : c ? x : y"), "{?($a, $b, {?($c, $x, $y)})}");
  EXPECT_EQ(Expr("a ? 1 + 2 : 3"), "{?($a, int:3, int:3)}");
  EXPECT_EQ(Expr("(a ? 1 : 2.5)"), "{?($a, int:1, float:2.5)}");  // typejuggling on: no check
}

TEST_F(ExpressionTest, ConditionalBranchTypesMustMatchWithoutTypeJuggling) {
  script_.GetSwitches().type_juggling = 0;
  EXPECT_EQ(Expr("a ? 1 : 2.5"), "");
  EXPECT_EQ(Code(), 19);
  EXPECT_EQ(Error(), "Type mismatch in conditional expression");
  EXPECT_EQ(Expr("a ? 1 : 2"), "{?($a, int:1, int:2)}");
}

TEST_F(ExpressionTest, SyntaxErrors) {
  const struct {
    const char* text;
    int code;
    const char* message;
  } cases[] = {
      {"(a + b", 14, "Waiting for ) and found <>"},
      {"a ? b c", 1, "Waiting for : and found <c>"},
      {"a + ;", 17, "Waiting for a Double, Float, Integer or String or Identifier and found <;>"},
      {"a[1", 29, "Waiting for ] and found <>"},
      {"Beep(1 2)", 18, "Waiting for , and found <2>"},
      {"Beep(1", 18, "Waiting for , and found <>"},
      {"a.(b)", 2, "Waiting for an identifier and found <(> TokenType:20"},
      {"Nope::a", 59, "There are not implemented objets"},
      {"g() + 1", 44, "The function <g> no return value"},
      {"{ @4 1 }", 55, "Waiting for an @ token and found <1>"},
      {"{ @x@ 1 }", 9, "Waiting for an integer and found <x>"},
  };
  // A declared buffer size from script text is capped: 4 GB is refused as an
  // allocation failure rather than reserved.
  EXPECT_EQ(Expr("{ @4000000000@ 1 }"), "");
  EXPECT_EQ(Code(), 15);
  for (const auto& c : cases) {
    EXPECT_EQ(Expr(c.text), "") << c.text;
    EXPECT_EQ(Code(), c.code) << c.text;
    EXPECT_EQ(Error(), c.message) << c.text;
  }
}

TEST_F(ExpressionTest, FoldsConstantsWithTheInterpretersRules) {
  const Case cases[] = {
      {"1 + 2", "int:3"},
      {"ubyte(200) + ubyte(100)", "ubyte:44"},
      {"1 + 2.5", "float:3.5"},
      {"1 + 2L", "long:3"},
      {"7 / 2", "int:3"},
      {"-7 / 2", "int:-3"},
      {"-7 % 2", "int:-1"},
      {"7.5 % 2", "float:1.5"},
      {"2147483647 + 1", "int:-2147483648"},
      {"\"abc\" + 1", "str:\"abc1\""},
      {"\"a-b-c\" - \"-\"", "str:\"abc\""},
      {"\"A-b\" - \"a\"", "str:\"A-b\""},  // removal compares exactly
      {"\"hello\" - 2", "str:\"hel\""},
      {"\"ab\" * 3", "str:\"\""},
      {"\"ABC\" == \"abc\"", "bool:1"},
      {"\"ABC\" === \"abc\"", "bool:0"},
      {"\"ABC\" != \"abc\"", "bool:0"},
      {"\"abc\" < \"ABD\"", "bool:1"},
      {"1 == 1.5", "bool:0"},
      {"1.5 == 1", "bool:0"},
      {"2 < 10", "bool:1"},
      {"uint(-1) > uint(1)", "bool:1"},  // compared as unsigned
      {"2 ** 10", "int:1024"},
      {"2 ** -1", "int:0"},
      {"2 ** 31", "int:-2147483648"},
      {"2.0 ** 0.5", "float:1.41421354"},
      {"true + true", "undef"},
      {"1 << 33", "int:2"},
      {"-8 >> 1", "int:-4"},
      {"uint(-8) >> 28", "uint:15"},
      {"1L << 64", "long:0"},
      {"~0", "int:-1"},
      {"!0", "bool:1"},
      {"!\"\"", "bool:1"},
      {"3 & 5", "int:1"},
      {"3 | 5", "int:7"},
      {"3 ^ 5", "int:6"},
      {"true ^ false", "bool:1"},
      {"\"abc\" & \"abd\"", "str:\"ab\""},
      {"~\"abc\"", "str:\"cba\""},
      {"0 && 1", "bool:0"},
      {"2 || 0", "bool:1"},
      {"\"x\" || \"\"", "bool:1"},
      {"int(3.7)", "int:3"},
      {"string(12)", "str:\"12\""},
      {"5 / 1e-50L", "double:5e+50"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expr(c.text), c.tree) << c.text << ": " << Error();
    EXPECT_FALSE(script_.HasCompileError()) << c.text;
  }
}

TEST_F(ExpressionTest, FoldedResultsAreConstant) {
  QEN_ScriptExpression* tree = compiler_.CompileExpressionIn(QEN_String("1 + 2"), class_, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->IsLeaf());
  EXPECT_TRUE(tree->Value()->IsConstant());
  delete tree;
}

TEST_F(ExpressionTest, LeavesToTheInterpreterWhatOnlyItCanDo) {
  const Case cases[] = {
      {"\"hello\" - 9", "SUB(str:\"hello\", int:9)"},  // out of range: a run-time error
      {"null == null", "EQUAL(ptr:, ptr:)"},           // pointer comparison hooks
      {"1 in \"a1\"", "IN(int:1, str:\"a1\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expr(c.text), c.tree) << c.text;
}

TEST_F(ExpressionTest, TextComparisonFollowsTheStrcasecmpSwitch) {
  script_.GetSwitches().string_case_compare = 1;
  EXPECT_EQ(Expr("\"ABC\" == \"abc\""), "bool:0");
  EXPECT_EQ(Expr("\"ABC\" == \"ABC\""), "bool:1");
}

TEST_F(ExpressionTest, DivisionByZeroIsACompileError) {
  for (const char* text : {"5 / 0", "5 % 0", "5 / 0.0", "a + 5 / (2 - 2)", "\"a\" / \"b\"", "5 / 1e-50"}) {
    EXPECT_EQ(Expr(text), "") << text;
    EXPECT_EQ(Code(), 89) << text;
    EXPECT_EQ(Error(), "Division by zero") << text;
  }
}

TEST_F(ExpressionTest, NoFoldingWhileMacroArgumentsAreRead) {
  compiler_.SetMacroArgumentScan(true);
  EXPECT_EQ(Expr("1 + 2"), "ADD(int:1, int:2)");
  compiler_.SetMacroArgumentScan(false);
  script_.SetConstantFolding(false);
  EXPECT_EQ(Expr("1 + 2"), "ADD(int:1, int:2)");
}

TEST_F(ExpressionTest, SimplifiesIdentitiesInsideAClass) {
  const Case cases[] = {
      {"x + 0", "NOP1($x, int:0)"}, {"0 + x", "NOP2(int:0, $x)"}, {"x - 0", "NOP1($x, int:0)"},
      {"0 - x", "SUB(int:0, $x)"},  {"x * 1", "NOP1($x, int:1)"}, {"1.0 * d", "NOP2(float:1, $d)"},
      {"x * 0", "int:0"},           {"fl * 0", "float:0"},        {"d * 0", "double:0"},
      {"by & 0", "byte:0"},         {"x | -1", "int:-1"},         {"x & -1", "NOP1($x, int:-1)"},
      {"x | 0", "NOP1($x, int:0)"}, {"s + 0", "ADD($s, int:0)"},  {"true * x", "MUL(bool:1, $x)"},
      {"x + a", "ADD($x, $a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expr(c.text), c.tree) << c.text;
}

TEST_F(ExpressionTest, SimplificationKeepsOperandsWithEffects) {
  EXPECT_EQ(Expr("f() * 0"), "MUL(call:f(), int:0)");
  EXPECT_EQ(Expr("0 & f()"), "AND(int:0, call:f())");
  EXPECT_EQ(Expr("a[f()] * 0"), "MUL($a[call:f()], int:0)");
  EXPECT_EQ(Expr("(a ? b : c) * 0"), "MUL({?($a, $b, $c)}, int:0)");
  EXPECT_EQ(Expr("a.m() | -1"), "OR($a.m(), int:-1)");
  // A keep operator keeps both children, so the call still runs.
  EXPECT_EQ(Expr("f() + 0"), "NOP1(call:f(), int:0)");
}

TEST_F(ExpressionTest, ZeroAndOneAreTestedInTheWorkingType) {
  EXPECT_EQ(Expr("x + 1e-50L"), "ADD($x, double:1e-50)");
  EXPECT_EQ(Expr("x * 1e-50L"), "MUL($x, double:1e-50)");
  EXPECT_EQ(Expr("x * 1.0000001L"), "MUL($x, double:1.0000001)");
  EXPECT_EQ(Expr("x * 1.5"), "MUL($x, float:1.5)");
}

TEST_F(ExpressionTest, ReadsAConstantOfAnotherCompiledClass) {
  auto* other = new QEN_ScriptObject(&script_);
  other->SetName(QEN_String("Other"));
  other->SetResourceName(QEN_String("Other.pi"));
  auto* max = new QEN_ScriptObjectProperty(QEN_String("MAX"));
  max->SetInt(7);
  other->AddConstant(max);
  QEN_ScriptObject::FileResource(other);
  uint32_t filed = ResourceSystem::Count(kScriptClassResourceCategory);
  EXPECT_EQ(Expr("Other.MAX + 1"), "int:8");
  // A member the class does not have: the name is an external read later.
  EXPECT_EQ(Expr("Other.NOPE"), "$Other.NOPE");
  EXPECT_EQ(ResourceSystem::Count(kScriptClassResourceCategory), filed);
  EXPECT_TRUE(ResourceSystem::Delete(other));  // the reference taken for the lookup was given back
}

TEST_F(ExpressionTest, AQualifiedCallMustNameOneImplementedClass) {
  auto make_base = [&](const char* name) {
    auto* base = new QEN_ScriptObject(&script_);
    base->SetName(QEN_String(name));
    auto* function = new QEN_ScriptObjectFunction(&script_);
    function->name = "h";
    function->return_type = QEN_ScriptType(TYPE_INT, QEN_String());
    base->AddFunctionBody(function);
    base->AddFunction(function->name, function, 0, false);
    class_->AddBaseClass(base);
  };
  make_base("One");
  EXPECT_EQ(Expr("::h() + One::h()"), "ADD(call:h(), call:h())") << Error();
  make_base("Two");
  EXPECT_EQ(Expr("::h()"), "");
  EXPECT_EQ(Error(), "The function <h> matches with <2> options");
  EXPECT_EQ(Expr("Two::h()"), "call:h()") << Error();
  EXPECT_EQ(Expr("Three::x"), "");
  EXPECT_EQ(Error(), "Class <Three> not found");
  EXPECT_EQ(Expr("One::zz"), "");
  EXPECT_EQ(Error(), "Property <One::zz> not found");
}

// A compiler whose on-demand compiles are recorded and find nothing.
class AskingScript : public sc::MemoryScript {
 public:
  std::vector<std::string> asked;
  QEN_ScriptObject* UserCompile(const QEN_String& name, int32_t) override {
    asked.push_back(name.CStr());
    return nullptr;
  }
};

TEST(ClassConstantTest, AMissingClassIsCompiledOnDemandUnderBothNames) {
  ScriptHostTables tables;
  SetScriptHostTables(&tables);
  {
    AskingScript script;
    script.Init();
    script.SetDefaultScriptFolder(QEN_String("src/"));
    QEN_ScriptExpression* tree = script.CompileExpressionIn(QEN_String("Lib.X"), nullptr, nullptr, nullptr);
    EXPECT_EQ(script.asked, (std::vector<std::string>{"src/Lib.pi", "$src/Lib.pi"}));
    // Without a class nothing can stand for Lib, so its member cannot be read.
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(std::string(script.GetErrorText().CStr()), "Identifier <X> was not created");
    delete tree;
    script.Release();
  }
  SetScriptHostTables(nullptr);
}

TEST_F(ExpressionTest, EveryTruncatedExpressionFailsCleanly) {
  const std::string text =
      "-(a + b[c * 2].m(x, \"s\", f())) ** 2 == !y && (s ? 1.5 : d) <= ~by | a++ >> (c += 3) in \"abc\" - 1";
  ASSERT_NE(Expr(text), "") << Error();
  for (size_t n = 1; n < text.size(); ++n) {
    compiler_.ClearError();
    std::string prefix = text.substr(0, n);
    EXPECT_TRUE(!Expr(prefix).empty() || script_.HasCompileError()) << prefix;
  }
}

}  // namespace
