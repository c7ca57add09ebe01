// Statements compiled into a function or a state of a small class and
// compared as printed sentence lists: assignments, calls, blocks, ifs, loops,
// switch and select, jumps, return, native text and source positions.
#include <string>
#include <vector>

#include "script/compiler/script_compiler.h"
#include "tests/script/compiler/script_tree_printer.h"

namespace {

using StatementTest = sc::WarningParserTest;

struct Case {
  const char* text;
  const char* sentences;
};

TEST_F(StatementTest, AssignmentsAndCallStatements) {
  const Case cases[] = {
      {"a = b + 1;", "[set3($a, ADD($b, int:1))]"},
      {"x = x;", "[]"},
      {"a.p = a.P;", "[]"},
      {"a[1] = a[1];", "[set3($a[int:1], $a[int:1])]"},
      {"a = b; ;; b = a;", "[set3($a, $b); set3($b, $a)]"},
      {"f();", "[call:f()]"},
      {"g();", "[call:g()]"},
      {"a.m(1);", "[set3($a.m(int:1))]"},
      {"a;", "[set3($a)]"},
      {"b = a++ + 1;", "[set3($b, ADD({set4($a)}, int:1))]"},
      {"b = (a += 2);", "[set3($b, {set6($a, int:2)})]"},
      {"p = new A.B(1);", "[set3($p, call:Class_New(str:\"A.B\", int:1))]"},
      {"p = new A::B;", "[set3($p, call:Class_New(str:\"A:B\"))]"},
      {"delete p;", "[call:Class_Delete($p)]"},
      {"DebugMsg(1);", "[]"},
      {"a = LIMIT;", "[set3($a, int:3)]"},
      {"++-7;", "[set4(int:-7)]"},  // the sign of a literal after a prefix
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Block(c.text), c.sentences) << c.text << ": " << Error();
  }
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(StatementTest, DebugNativesStayWhileValuesAreCounted) {
  script_.SetValueCounting(true);
  EXPECT_EQ(Block("DebugMsg(1);"), "[call:DebugMsg(int:1)]");
  script_.SetValueCounting(false);
}

TEST_F(StatementTest, EveryAssignmentOperatorHasItsKind) {
  EXPECT_EQ(Block("a += 1; a -= 1; a *= 1; a /= 1; a |= 1; a &= 1; a <<= 1; a >>= 1; a ^= 1;"
                  " a ||= 1; a &&= 1; a %= 1; a **= 1; ++a; --a; a++; a--;"),
            "[set6($a, int:1); set7($a, int:1); set8($a, int:1); set9($a, int:1); set10($a, int:1);"
            " set11($a, int:1); set12($a, int:1); set13($a, int:1); set14($a, int:1); set15($a, int:1);"
            " set16($a, int:1); set17($a, int:1); set18($a, int:1); set4($a); set5($a); set4($a); set5($a)]");
}

TEST_F(StatementTest, UndeclaredNamesBecomeLocalsOfTheBody) {
  EXPECT_EQ(Block("n = 5; t = \"s\"; n = n + 1;"), "[set3($n, int:5); set3($t, str:\"s\"); set3($n, ADD($n, int:1))]");
  QEN_ScriptObjectProperty* n = function_->FindLocal(QEN_String("n"));
  QEN_ScriptObjectProperty* t = function_->FindLocal(QEN_String("t"));
  ASSERT_NE(n, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(n->GetType(), TYPE_INT);
  EXPECT_EQ(t->GetType(), TYPE_STRING);
  EXPECT_EQ(n->GetPropertyIndex(), 0x8000);
  EXPECT_EQ(t->GetPropertyIndex(), 0x8001);
  EXPECT_EQ(class_->max_locals, 2);
  EXPECT_TRUE(warnings_.empty());
  EXPECT_EQ(Block("z++;"), "[set4($z)]");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Identifier <z> was not created");
}

TEST_F(StatementTest, ALocalCannotReadItselfInItsFirstValue) {
  EXPECT_EQ(Block("q = q + 1;"), "");
  EXPECT_EQ(Error(), "Identifier <q> was not initialized");
}

TEST_F(StatementTest, StatementErrors) {
  const struct {
    const char* text;
    int code;
    const char* message;
    int line;
  } cases[] = {
      {"a = b = c;", 4, "Waiting for ; and found <=>", 1},
      {"a = 1\nb = 2;", 4, "Waiting for ; and found <b>", 2},
      {"a b;", 3, "Waiting for = and found <b>", 1},
      {"LIMIT = 1;", 62, "Attempt to write over a constant <LIMIT>", 1},
      {"a = 1;\n  b = ;", 17, "Waiting for a Double, Float, Integer or String or Identifier and found <;>", 2},
      {"break;", 38, "Can't use Break", 1},
      {"continue;", 46, "Can't use Continue", 1},
      {"while (a) { switch (a) { case 1: continue; } } switch (a) { case 1: continue; }", 46, "Can't use Continue", 1},
      {"if a) b = 1;", 13, "Waiting for ( and found <a>", 1},
      {"if (a b = 1;", 14, "Waiting for ) and found <b>", 1},
      {"do { } until (a);", 50, "Waiting for While and found <until>", 1},
      {"for (;;) { }", 17, "Waiting for a Double, Float, Integer or String or Identifier and found <;>", 1},
      {"rep 3 { }", 13, "Waiting for ( and found <3>", 1},
      {"switch (a) case 1: ", 0, "Waiting for { and found <case>", 1},
      {"switch (a) { case 1 b = 1; }", 1, "Waiting for : and found <b>", 1},
      {"switch (a) { case != 5: }", 83, "Unexpected operator <!=>", 1},
      {"switch (a) { case 1: b = 1; ", 5, "Waiting for } and found <>", 1},
      {"select (a) { case b: }", 73, "Waiting for a positive integer number and found <not constant>", 1},
      {"select (a) { case -1: }", 73, "Waiting for a positive integer number and found <-1>", 1},
      {"select (a) { case 2: b = 1; case 1: b = 2; break; }", 94, "Case order is mandatory in a select statement", 1},
      {"nop", 4, "Waiting for ; and found <>", 1},
      {"} ", 4, "Waiting for ; and found <}>", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Block(c.text), "") << c.text;
    EXPECT_EQ(Code(), c.code) << c.text;
    EXPECT_EQ(Error(), c.message) << c.text;
    EXPECT_EQ(script_.GetErrorRecord().line, c.line) << c.text;
  }
}

TEST_F(StatementTest, BlocksAndIfs) {
  const Case cases[] = {
      {"{ { a = 1; } b = 2; }", "[block[block[set3($a, int:1)]; set3($b, int:2)]]"},
      {"if (a) b = 1;", "[if($a)[set3($b, int:1)]]"},
      {"if !(a) { b = 1; } else b = 2;", "[if(!$a)[set3($b, int:1)]else[set3($b, int:2)]]"},
      {"if (a) b = 1; else if (c) b = 2; else { b = 3; }",
       "[if($a)[set3($b, int:1)]($c)[set3($b, int:2)]else[set3($b, int:3)]]"},
      {"if (a) ;", "[if($a)[]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.text), c.sentences) << c.text << ": " << Error();
  EXPECT_EQ(compiler_.GetLexer().block_depth, 0);
}

TEST_F(StatementTest, Loops) {
  const Case cases[] = {
      {"while (a) { f(); }", "[rep($a)[call:f(); nop]]"},
      {"while (a) ;;", "[rep($a)[nop]]"},
      {"rep (3) f();", "[rep#int:3[call:f(); nop]]"},
      {"rep while !(a) { break; }", "[rep(!$a)[break; nop]]"},
      {"do { continue; } while (a);", "[do($a)[continue; nop]]"},
      {"for (i = 0; i < 3; i++) { f(); }", "[for(set3($i, int:0); LESS($i, int:3))[call:f(); set4($i)]]"},
      {"for (; a; ) f();", "[for(_; $a)[call:f()]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Block(c.text), c.sentences) << c.text << ": " << Error();
}

TEST_F(StatementTest, SwitchCasesAndDefault) {
  EXPECT_EQ(Block("switch (a) { case < 5: b = 1; break; case 7: case 8: b = 2; break;"
                  " case -3: case in c: { b = 4; } default: b = 3; }"),
            "[switch($a) case LESS(_, int:5):[set3($b, int:1); break] case EQUAL(_, int:7):[]"
            " case EQUAL(_, int:8):[set3($b, int:2); break] case EQUAL(_, int:-3):[]"
            " case IN(_, $c):[set3($b, int:4)] default:[set3($b, int:3)]]")
      << Error();
}

TEST_F(StatementTest, ACaseDirectlyBeforeTheDefaultGetsAnEmptyBody) {
  QEN_ScriptSentence* block =
      compiler_.CompileBlockIn(QEN_String("switch (a) { case 1: default: b = 3; }"), class_, function_, nullptr);
  ASSERT_NE(block, nullptr) << Error();
  auto* sw = static_cast<QEN_ScriptSentenceSwitch*>(static_cast<QEN_ScriptSentenceBlock*>(block)->body.Get(0));
  EXPECT_EQ(sw->case_values.GetCount(), 1u);
  EXPECT_EQ(sw->case_bodies.GetCount(), 1u);
  ASSERT_NE(sw->case_bodies.Get(0), nullptr);
  EXPECT_EQ(static_cast<QEN_Array*>(sw->case_bodies.Get(0))->GetCount(), 0u);
  EXPECT_EQ(sc::PrintSentences(sw->default_body), "[set3($b, int:3)]");
  delete block;
}

TEST_F(StatementTest, SelectStoresCasesByIndex) {
  EXPECT_EQ(Block("select (a) { case 2: b = 1; break; case LIMIT - 2: b = 2; break; default: b = 0; }"),
            "[select($a) case _:none case int:1:[set3($b, int:2); break] case int:2:[set3($b, int:1); break]"
            " default:[set3($b, int:0)]]")
      << Error();
  EXPECT_EQ(Block("select (a) { case 0: case 1: b = 1; }"), "[select($a) case int:0:[] case int:1:[set3($b, int:1)]]");
}

TEST_F(StatementTest, BreakInAStateBodyLeavesTheStateEvenAfterALoop) {
  EXPECT_EQ(StateBlock("break; while (a) { break; } break; switch (a) { case 1: break; } break;"),
            "[breakstate; rep($a)[break; nop]; breakstate; switch($a) case EQUAL(_, int:1):[break]; breakstate]")
      << Error();
}

TEST_F(StatementTest, ReturnChecksTheDeclaredType) {
  EXPECT_EQ(Block("return a + 1;"), "[return(ADD($a, int:1))]");
  EXPECT_TRUE(compiler_.GetHasReturn());
  EXPECT_EQ(Block("return;"), "");
  EXPECT_EQ(Error(), "Type mismatch with value returned in function <f>");
  QEN_ScriptObjectFunction* g = class_->FindFunction(QEN_String("g"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Block("return 1;", g), "");
  EXPECT_EQ(Code(), 80);
  EXPECT_EQ(Block("return;", g), "[return()]");

  QEN_ScriptObjectFunction* h = AddFunction("h", TYPE_UNDEFINED);
  EXPECT_EQ(Block("return 1.5;", h), "[return(float:1.5)]");
  EXPECT_EQ(h->return_type.type_code, TYPE_FLOAT);
  QEN_ScriptObjectFunction* k = AddFunction("k", TYPE_UNDEFINED);
  EXPECT_EQ(Block("return;", k), "[return()]");
  EXPECT_EQ(k->return_type.type_code, TYPE_VOID);

  script_.GetSwitches().error_if_no_return_type = 0;
  EXPECT_EQ(Block("return;"), "[return()]");
}

TEST_F(StatementTest, ReturnOnlyInsideABody) {
  QEN_String source("return;");
  compiler_.BeginSource(source);
  compiler_.SetInsideBody(false);
  compiler_.NextToken();
  EXPECT_EQ(compiler_.ParseStatement(), nullptr);
  EXPECT_EQ(Error(), "Use of return only in functions");
  compiler_.GetLexer().source = nullptr;
}

TEST_F(StatementTest, JumpsAndNativeText) {
  EXPECT_EQ(Block("nop; exit;"), "[nop; exit]");
  EXPECT_EQ(Block("native { line1\r\n  line2 } a = 1;"), "[native\" line1 \r\n  line2 \"; set3($a, int:1)]");
  EXPECT_EQ(Block("native {x}; a = 1;"), "[native\"x\"; set3($a, int:1)]");
  EXPECT_EQ(Block("native {x}b = 1;"), "[native\"x\"; set3($b, int:1)]");
}

TEST_F(StatementTest, SentencesCarryTheirSourcePositions) {
  QEN_ScriptSentence* block =
      compiler_.CompileBlockIn(QEN_String("a = 1;\n  if (a) {\n    f();\n  }"), class_, function_, nullptr);
  ASSERT_NE(block, nullptr) << Error();
  QEN_Array& body = static_cast<QEN_ScriptSentenceBlock*>(block)->body;
  ASSERT_EQ(body.GetCount(), 2u);
  auto* first = static_cast<QEN_ScriptSentence*>(body.Get(0));
  auto* second = static_cast<QEN_ScriptSentenceIfElse*>(body.Get(1));
  ASSERT_NE(first->debug_info, nullptr);
  ASSERT_NE(second->debug_info, nullptr);
  EXPECT_EQ(first->debug_info->line, 1);
  EXPECT_EQ(second->debug_info->line, 2);
  EXPECT_GT(second->debug_info->column, first->debug_info->column);
  EXPECT_STREQ(first->debug_info->FunctionName().CStr(), "f");
  auto* branch = static_cast<ScriptIfBranch*>(second->branches.Get(0));
  auto* call = static_cast<QEN_ScriptSentence*>(branch->body.Get(0));
  ASSERT_NE(call->debug_info, nullptr);
  EXPECT_EQ(call->debug_info->line, 3);
  delete block;

  script_.SetDebugInformation(false);
  block = compiler_.CompileBlockIn(QEN_String("a = 1; f();"), class_, function_, nullptr);
  ASSERT_NE(block, nullptr);
  for (uint32_t i = 0; i < static_cast<QEN_ScriptSentenceBlock*>(block)->body.GetCount(); ++i)
    EXPECT_EQ(static_cast<QEN_ScriptSentence*>(static_cast<QEN_ScriptSentenceBlock*>(block)->body.Get(i))->debug_info,
              nullptr);
  EXPECT_EQ(compiler_.GetLexer().last_debug_record, nullptr);
  delete block;
}

TEST_F(StatementTest, RunBlocksWithoutAFunctionGoIntoTheScratchState) {
  QEN_ScriptSentence* first = compiler_.CompileBlockIn(QEN_String("w = 1;"), class_, nullptr, nullptr);
  QEN_ScriptSentence* second = compiler_.CompileBlockIn(QEN_String("w = 2;"), class_, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  QEN_ScriptObjectState* scratch = class_->GetStateByName(QEN_String("tmpState"));
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(class_->GetStateCount(), 2u);  // Idle and the one scratch state
  EXPECT_NE(scratch->FindLocal(QEN_String("w")), nullptr);
  delete first;
  delete second;
}

// Every prefix of a program that uses each construct either compiles or
// stops with an error; none leaks or frees twice on its way out.
TEST_F(StatementTest, EveryTruncatedProgramFailsCleanly) {
  const std::string program =
      "a = b + f() * (c - 1); s.x[a ? 1 : 2].m(3, \"t\") += 4; q = new A.B(a, b); delete q;"
      " if (a == 1) { b++; } else if !(b) c--; else { nop; }"
      " while (a < 10) { a += 1; if (a) continue; } rep (2) { exit; } do { f(); } while (a);"
      " for (i = 0; i < 3; i++) { x = x; }"
      " switch (a) { case < 2: b = 1; break; case 3: case in c: { b = 2; } default: b = 3; break; }"
      " select (a) { case 0: break; case LIMIT: b = -a; break; default: }"
      " native { raw } return a ** 2 / 3 % 4 << 1 | 5 & 6 ^ 7;";
  ASSERT_NE(Block(program), "") << Error();
  for (size_t n = 0; n < program.size(); ++n) {
    compiler_.ClearError();
    std::string text = program.substr(0, n);
    std::string result = Block(text);
    EXPECT_TRUE(!result.empty() || script_.HasCompileError() || text.find_first_not_of(' ') == std::string::npos)
        << text;
  }
}

}  // namespace
