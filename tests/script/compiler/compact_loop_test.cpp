// Numeric loops run in a compact translated form. Each program here runs
// twice on the same compiled class, once with the form and once through the
// tree walker alone, and both runs must leave the same variables (type and
// value) and make the same reports, word for word, at the same source
// positions. The loops outside the form must stay untranslated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/handle_table.h"
#include "script/runtime/native_fast.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_access_counters.h"
#include "tests/script/runtime/access_counting_support.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"

// Empties the store the natives with fast forms keep (further down).
void ForgetFastStore();

namespace {

// Reports with the source position the context had when each was made.
class PositionContext : public st::RecordingContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool trace, bool error, QEN_String* out) override {
    st::RecordingContext::MessageHook(text, prefix, trace, error, out);
    // The position the error record takes: the running context's, else this one's.
    const ScriptDebugInfo* at = (GetRunningContext() ? GetRunningContext() : this)->GetSourcePosition();
    positions.push_back(at ? std::to_string(at->line) + ":" + std::to_string(at->column) : "-");
  }
  // The reports with their positions added to seen, the class's file name
  // (which differs between the runs compared) left out.
  void AddLines(const std::string& file, std::vector<std::string>* seen) const {
    for (size_t i = 0; i < reports.size(); ++i) {
      std::string line = reports[i].line + "@" + positions[i];
      if (size_t at = line.find(file); at != std::string::npos) line.erase(at, file.size());
      seen->push_back(line);
    }
  }
  // Where the run stopped, then every report with its prefix and position.
  void AddEndAndReports(std::vector<std::string>* seen) const {
    const ScriptDebugInfo* at = GetSourcePosition();
    seen->push_back("end@" + (at ? std::to_string(at->line) + ":" + std::to_string(at->column) : std::string("-")));
    for (size_t i = 0; i < reports.size(); ++i) {
      const st::Report& r = reports[i];
      seen->push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + positions[i]);
    }
  }
  std::vector<std::string> positions;
};

// The properties every case may set; the state "Run" holds the case.
const char* const kProperties =
    "  properties:\n"
    "    n : int = 7; big : int = 2147483600; lw : long = 0; fl : float = 0; db : double = 0;\n"
    "    a = 0; b = 0; c = 0; d = 0; e = 0; f = 0; g = 0; h = 0; text : string = \"x\";\n";

struct Case {
  const char* name;
  const char* body;  // the state's sentences
  bool compact;      // the first loop of the state is translated
};

// Functions some cases call: their loops run on a call's own locals.
const char* const kFunctions =
    "  function Sum(k : int) : long { t = lw; for (j = 0; j < k; j++) { t += j * j; if (t > 1000) { return t; } } "
    "return t; }\n"
    "  function Halves(x : double) : double { while (x > 1) { x /= 2; } return x; }\n";

const Case kCases[] = {
    {"int sum", "s = 0; for (i = 0; i < n; i++) { s += i; } a = s; b = i;", true},
    {"long sum", "s = lw; i = 0; while (i < 100) { s += i * 3; i++; } a = s;", true},
    {"float steps", "x = fl; for (i = 0; i < 50; i++) { x = x * 1.5 + 0.25; x -= 1; } a = x; fl = x;", true},
    {"single precision", "fl = 0.1; for (i = 0; i < 40; i++) { fl = fl * fl + 0.3; fl /= 1.1; } a = fl;", true},
    {"double steps", "x = 0.5; y = 2.0; for (i = 0; i < 30; i++) { x = x * y - x / 3.0; y -= 0.01; } a = x; b = y;",
     true},
    {"mixed promotion",
     "p = 0; q = lw; r = fl; for (i = 0; i < 20; i++) { p = p + i * 2.5; q = q + i; r = r + i; "
     "q *= 3; } a = p; b = q; c = r;",
     true},
    {"negative ints widen",
     "q = lw; w = lw; v = fl; for (i = 0; i < 20; i++) { q = q + (i - 15); w += i - 12; "
     "w -= 0 - i; v = v + (3 - i); } a = q; b = w; c = v;",
     true},
    {"int overflow wraps", "x = big; for (i = 0; i < 200; i++) { x = x + 1000; x *= 3; } a = x;", true},
    {"long overflow wraps",
     "x = lw + 9223372036854775000; for (i = 0; i < 5; i++) { x += 1000; } a = x; "
     "y = lw - 9223372036854775000; for (j = 0; j < 5; j++) { y -= 10000; } b = y;",
     true},
    {"smallest int by -1",
     "x = 0 - 2147483647 - 1; m = 0 - 1; for (i = 0; i < 2; i++) { a = x / m; b = x % m; "
     "x = x / m; } c = x;",
     true},
    {"division by zero",
     "z = 0; x = 10; for (i = 0; i < 3; i++) { a = x / z; b = x % z; c = 2.5 / z; d = 7 / (i - 1); "
     "x /= z; x %= z; } e = x;",
     true},
    {"division by a tiny double",
     "x = 8.0; t = 1e-60; for (i = 0; i < 2; i++) { a = x / t; b = 3 / t; x /= t; } c = x;", true},
    {"float compound by zero", "x = 4.5; for (i = 0; i < 2; i++) { x /= 0.0; x += 1; } a = x;", true},
    {"break and continue",
     "s = 0; for (i = 0; i < 100; i++) { if (i % 3 == 0) { continue; } if (i > 20) { break; } "
     "s += i; } a = s; b = i;",
     true},
    {"while with break inside block",
     "i = 0; s = 0; while (1) { i++; { s += i; if (s > 50) { break; } } } a = s; "
     "b = i;",
     true},
    {"do while", "i = 10; s = 0; do { s += i; i--; } while (i > 0); a = s; b = i;", true},
    {"nested loops",
     "s = 0; for (y = 0; y < 12; y++) { for (x = 0; x < y; x++) { if (x == 3) { continue; } "
     "s += x * y; if (s > 400) { break; } } } a = s; b = x; c = y;",
     true},
    {"else if chain",
     "s = 0; for (i = 0; i < 30; i++) { if (i < 5) { s += 1; } else if (i < 10) { s += 10; } "
     "else if (!(i < 20)) { s += 100; } else { s -= 1; } } a = s;",
     true},
    {"logic and truths",
     "s = 0; k = 0; for (i = 0; i < 40; i++) { if (i > 3 && i < 9 || i == 30) { s += i; } "
     "if (!(i % 2) && i > 10) { k++; } t = i < 20; } a = s; b = k; c = t;",
     true},
    {"numeric condition", "k = 5; s = 0; while (k) { s += k; k--; } a = s; x = 2.5; while (x) { x = 0; } b = x;", true},
    {"nan is true", "s = 0; z = 0.0; x = z / z; for (i = 0; i < 3 && x; i++) { s++; } a = s;", true},
    {"comparisons by type",
     "s = 0; for (i = 0; i < 10; i++) { if (i < 4.5) { s += 1; } if (lw + i >= 5) { s += 10; } "
     "if (fl + i != 3) { s += 100; } if (i == 7.0) { s += 1000; } } a = s;",
     true},
    {"local changes type", "x = 1; for (i = 0; i < 6; i++) { x = x + 0.5; x = x * 2; } a = x;", true},
    {"variable holding a text", "x = 1; for (i = 0; i < 4; i++) { x = x + 1; if (i == 1) { a = x; } } b = x;", true},
    {"return inside", "s = 0; for (i = 0; i < 100; i++) { s += i; if (s > 30) { a = s; return; } } a = -1;", true},
    {"undefined before assignment", "for (i = 0; i < 3; i++) { u = i * 2; w = u + 1; } a = u; b = w;", true},
    {"compound on an undefined variable", "for (i = 0; i < 3; i++) { v += 1; } a = i;", true},
    {"loops in functions",
     "for (i = 0; i < 3; i++) { a = i; } b = Sum(10); c = Sum(40); d = Halves(1000.0); "
     "e = Halves(3);",
     true},
    {"a call declines", "s = 0; for (i = 0; i < 5; i++) { s += _sizeof(text); } a = s;", false},
    {"text append", "t = \"\"; for (i = 0; i < 5; i++) { t += \"ab\"; } a = _sizeof(t);", true},
    // The form leaves appends of numbers to a text to the tree walker.
    {"text appends of counts", "t = text; k = 2; for (i = 0; i < 6; i++) { t += i; t += \"b\"; t += k; } a = t;", false},
    {"typed text property appends", "c = text; for (i = 0; i < 4; i++) { text += i; text += \"q\"; } a = text; b = c;",
     false},
};

class CompactLoopTest : public sc::ClassCompileTest {
 protected:
  void TearDown() override {
    ForgetFastStore();
    sc::ClassCompileTest::TearDown();
  }
  struct Outcome {
    std::vector<std::string> variables;
    std::vector<std::string> reports;
  };

  static std::string Describe(const QEN_ScriptValue* v) {
    QEN_String text;
    v->GetString(text);
    return std::to_string(v->GetType()) + ":" + text.CStr();
  }

  // Runs the state "Run" of a fresh context with the form on or off.
  Outcome RunOnce(QEN_ScriptObject* c, bool compact) {
    PositionContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
    context.Run();
    Outcome outcome;
    for (const char* name : {"a", "b", "c", "d", "e", "fl", "lw"}) {
      QEN_ScriptObjectProperty* p = context.FindProperty(QEN_String(name));
      outcome.variables.push_back(std::string(name) + "=" + (p ? Describe(p) : "?"));
    }
    for (size_t i = 0; i < context.reports.size(); ++i) {
      const st::Report& r = context.reports[i];
      outcome.reports.push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + context.positions[i]);
    }
    return outcome;
  }

  // Runs c through the tree walker and then with the form, accesses
  // counted (counting on): both outcomes and what each run counted.
  struct CountedRuns {
    Outcome walked, compact;
    std::vector<uint64_t> walked_counts, compact_counts;
  };
  CountedRuns RunBothCounted(QEN_ScriptObject* c) {
    CountedRuns runs;
    ResetScriptAccessCounts();
    runs.walked = RunOnce(c, false);
    runs.walked_counts = AllAccessCounts();
    ResetScriptAccessCounts();
    runs.compact = RunOnce(c, true);
    runs.compact_counts = AllAccessCounts();
    return runs;
  }

  // Both runs of c, counted, with the same counts, variables and reports.
  CountedRuns ExpectCountedAlike(QEN_ScriptObject* c, const std::string& name) {
    CountedRuns runs = RunBothCounted(c);
    EXPECT_EQ(runs.compact_counts, runs.walked_counts) << name;
    EXPECT_EQ(runs.compact.variables, runs.walked.variables) << name;
    EXPECT_EQ(runs.compact.reports, runs.walked.reports) << name;
    return runs;
  }

  // The first loop sentence of the state "Run".
  static QEN_ScriptSentence* FirstLoop(QEN_ScriptObject* c) {
    QEN_ScriptObjectState* state = c->GetStateByName(QEN_String("Run"));
    return state ? FirstLoopIn(state->sentences) : nullptr;
  }
  static QEN_ScriptSentence* FirstLoopIn(const QEN_Array& sentences) {
    for (uint32_t i = 0; i < sentences.GetCount(); ++i) {
      auto* s = static_cast<QEN_ScriptSentence*>(sentences.Get(static_cast<int32_t>(i)));
      if (s &&
          (s->kind == SCRIPT_SENTENCE_FOR || s->kind == SCRIPT_SENTENCE_REPEAT || s->kind == SCRIPT_SENTENCE_DOWHILE))
        return s;
    }
    return nullptr;
  }
  static bool Translated(QEN_ScriptSentence* loop) {
    if (auto* f = SentenceAs<QEN_ScriptSentenceFor>(loop)) return f->compact != nullptr;
    if (auto* r = SentenceAs<QEN_ScriptSentenceRepeat>(loop)) return r->compact != nullptr;
    return false;
  }

  // Compiles a class whose state "Run" holds a case's sentences, runs it
  // through the tree walker and then with the form, and compares the named
  // variables, where the run stopped and the reports. The loop watched is
  // the state's first, else the first of the named function.
  void ExpectSameRuns(const std::string& source, const char* function, const char* name, bool translated,
                      std::initializer_list<const char*> variables);
};

TEST_F(CompactLoopTest, SameVariablesAndReportsAsTheTreeWalker) {
  for (const Case& row : kCases) {
    std::string source =
        std::string("class Loops {\n") + kProperties + kFunctions + "  state \"Run\" { " + row.body + " }\n}\n";
    QEN_ScriptObject* c = Compile(source, "Loops.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    QEN_ScriptSentence* loop = FirstLoop(c);
    ASSERT_NE(loop, nullptr) << row.name;
    Outcome walked = RunOnce(c, false);
    EXPECT_FALSE(Translated(loop)) << row.name << ": translated with the form off";
    Outcome compact = RunOnce(c, true);
    EXPECT_EQ(Translated(loop), row.compact) << row.name;
    EXPECT_EQ(compact.variables, walked.variables) << row.name;
    EXPECT_EQ(compact.reports, walked.reports) << row.name;
    // The functions run translated when a case calls them: the whole body.
    bool calls = std::string(row.body).find("Sum(") != std::string::npos;
    for (const char* name : {"Sum", "Halves"}) {
      QEN_ScriptObjectFunction* function = Function(c, name);
      ASSERT_NE(function, nullptr) << name;
      EXPECT_EQ(function->compact != nullptr, calls) << row.name << ": " << name;
    }
  }
}

// The access counters: a script counts the same accesses whichever form
// runs it (the form runs while they count, each step counting what the
// tree walker counts for it), and every kind the cases touch is counted.
TEST_F(CompactLoopTest, AccessCountsAreTheTreeWalkers) {
  ScopedAccessCounting counting;
  for (const Case& row : kCases) {
    std::string source =
        std::string("class Loops {\n") + kProperties + kFunctions + "  state \"Run\" { " + row.body + " }\n}\n";
    QEN_ScriptObject* c = Compile(source, "Loops.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    const CountedRuns runs = ExpectCountedAlike(c, row.name);
    EXPECT_EQ(Translated(FirstLoop(c)), row.compact) << row.name << ": the form while counting";
    // Every case loops over locals of the state.
    EXPECT_GT(runs.walked_counts[SCRIPT_ACCESS_BODY], 0u) << row.name;
  }
}

// Each access of a small loop, counted by hand: s and i are locals of the
// state, x and y of a function call, a a property; the condition runs four
// times.
TEST_F(CompactLoopTest, AccessCountsOfALoop) {
  QEN_ScriptObject* c = Compile(R"(class Counted {
  properties:
    a = 0;
  function Twice(x) { y = x; return y + x; }
  state "Run" { s = 0; for (i = 0; i < 3; i++) { s += i; } a = s + Twice(a); }
}
)",
                                "Counted.pi");
  ASSERT_NE(c, nullptr) << Error();
  SetScriptAccessCounting(true);
  ResetScriptAccessCounts();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  SetScriptAccessCounting(false);
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetInt(), 3);
  EXPECT_EQ(ScriptAccessCount(SCRIPT_ACCESS_BODY), 16u);
  EXPECT_EQ(ScriptAccessCount(SCRIPT_ACCESS_LOCAL), 4u);
  EXPECT_EQ(ScriptAccessCount(SCRIPT_ACCESS_PROPERTY), 2u);
  EXPECT_EQ(ScriptAccessCount(SCRIPT_ACCESS_CONSTANT), 0u);
  EXPECT_EQ(ScriptAccessCount(SCRIPT_ACCESS_GLOBAL), 0u);
}

// Loops whose variables hold one type from the start run typed steps; a
// change of type (a store, a compound widening its target, a call, a
// division by zero) must give what the tree walker gives.
const Case kTypedCases[] = {
    {"a slot changes type mid-loop",
     "x = 1; s = 0; for (i = 0; i < 10; i++) { x = x + 1; if (i == 4) { x = x * 0.5; } s = x * 2; } a = x; b = s;",
     true},
    {"a compound widens its target",
     "w = 3; for (i = 0; i < 6; i++) { w += 1; if (i == 2) { w += lw + 5; } if (i == 4) { w *= db + 1.5; } } a = w;",
     true},
    {"a callee changes a property's type",
     "g = 1; s = 0; for (i = 0; i < 6; i++) { Mutate(i); s += g; g += 1; } a = s; b = g;", true},
    {"a callee gives a text to a property", "g = 1; s = 0; for (i = 0; i < 5; i++) { Spoil(i); s += i; } a = s; b = i;",
     true},
    {"int wraps in a fused comparison", "x = big; for (i = 0; x > 0; i++) { x += 10; } a = i; b = x;", true},
    {"a counter wraps past the largest int", "k = 0; for (i = big + 40; i > 0; i++) { k++; } a = k; b = i;", true},
    {"long wraps in a fused comparison",
     "x = lw + 9223372036854775800; k = 0; while (x > 0) { x += 3; k++; } a = k; b = x;", true},
    {"division by zero in typed steps",
     "s = 0.5; r = fl + 4; for (i = 0; i < 4; i++) { q = 5.5 / (db + i - 2); s += q; r /= (fl + 2 - i); "
     "t = r / (fl + 1 - i); } a = s; b = r; c = t; d = q;",
     true},
    {"smallest int by -1 in typed steps",
     "m = 0 - 2147483647 - 1; k = 0; for (i = 0; i < 3; i++) { a = m / (i - 1); b = m % (0 - 1); m *= 0 - 1; "
     "k += m; } c = m; d = k;",
     true},
    {"single precision rounds each step",
     "f = fl + 0.1; for (i = 0; i < 30; i++) { f = f * 1.1 + 0.3; f += i; f *= 0.9; g = f / 3; f -= g; } a = f; "
     "b = g;",
     true},
    {"mixed comparisons in conditions",
     "s = 0; k = lw; for (i = 0; i < 4.5; i++) { if (fl + i >= lw + 3) { s += 1; } if (k + 0.5 < i) { s += 10; } "
     "if (db + i == i) { s += 100; } if (i != k) { s += 1000; } k += 2; } a = s; "
     "x = 0.25; while (lw + x < 7.5) { x *= 2; } b = x;",
     true},
    {"break and continue on fused branches",
     "s = 0.0; for (i = 0; i < 50; i++) { if (i > 30) { break; } if (i % 2 == 1) { continue; } s += 1.5; } a = s; "
     "b = i;",
     true},
    {"nested typed loops",
     "c = 0; for (y = 0; y < 8; y++) { ci = 0.5 * y - 1.0; for (x = 0; x < 8; x++) { zr = 0.0; k = 0; "
     "while (k < 20 && zr * zr < 4.0) { zr = zr * zr + ci; k++; } if (k == 20) { c++; } } } a = c; b = zr;",
     true},
    {"calls inside typed loops",
     "s = lw; x = 1.0; g = 0; for (i = 0; i < 10; i++) { Sq(i); s += i; Bump(i); x = x * 1.5; } a = s; b = x; c = g;",
     true},
    {"&& chains in conditions",
     "s = 0; i = 0; j = 10; while (i < 8 && j > 2 && (i + j) % 7 != 3) { i++; j--; s += i * j; } a = s; b = i; "
     "k = 0; do { k++; } while (k < 10 && !(k == 6)); c = k; for (m = 0; m < 20 && s < 150; m++) { s += m; } d = m; "
     "for (m = 0; m < 9; m++) { if (m > 2 && m < 6) { s += 100; } else if (m > 6 && (m < 8 || m == 8)) { s -= 1; } } "
     "e = s;",
     true},
    {"a slow variable in an && condition",
     "g = 1; s = 0; for (i = 0; i < 6 && g != 0; i++) { s += i; Spoil(i); } a = s; b = i; c = g;", true},
    {"&& stops before a call",
     "g = 0; a = Walk(3); b = g; c = Walk(0); d = g; e = Walk(9); for (i = 0; i < 3; i++) { Bump(i); } h = g;", true},
    {"|| chains in conditions",
     "s = 0; for (i = 0; i < 12; i++) { if (i < 2 || i == 5 || (i > 7 && i < 10)) { s += 1; } "
     "else if (!(i == 3) || i > 100) { s += 10; } } a = s; k = 0; while (k < 3 || k == 3) { k++; } b = k; "
     "m = 0; do { m++; } while (m < 4 || m == 6); c = m; m = 4; do { m += 2; } while (m < 3 || m == 6 || m == 8); "
     "d = m; j = 0; while (j < 20 && (j % 3 != 0 || j < 9)) { j++; } "
     "for (q = 0.5; (q < 3 || q == 4.5) && q < 10; q += 1.5) { s += 100; } e = j * 1000 + s;",
     true},
    {"slow variables on each side of ||",
     "g = 1; s = 0; for (i = 0; (g == 9 || i < 6) && i < 20; i++) { s += i; Spoil(i); } a = s; b = i; "
     "g = 1; for (i = 0; (i < 6 || g == 9) && i < 20; i++) { s += i; Spoil(i); } c = s; d = i; "
     "g = 1; for (i = 0; i < 4 || g == 9; i++) { s += i; Spoil(i); } e = s;",
     true},
    {"|| stops before a call",
     "g = 0; a = Either(3); b = g; c = Either(0); d = g; e = Ahead(3); "
     "for (i = 0; i < 3 || i == 4; i++) { Bump(i); } h = g * 100 + i;",
     true},
    {"a callee adds properties, moving the slots",
     "b = 0; c = 0.5; for (i = 0; i < 40; i++) { Sprout(i); b = b + i; c += 2; } a = b + c;", true},
    {"truths kept in a variable",
     "s = 0; for (i = 0; i < 6; i++) { t = i < 3; if (t) { s += 1; } u = !t || i == 5; } a = s; b = t; c = u;", true},
};

// Functions the typed cases call.
const char* const kTypedFunctions =
    "  function Mutate(k : int) { if (k == 3) { g = 2.5; } }\n"
    "  function Spoil(k : int) { if (k == 2) { g = text; } }\n"
    "  function Sq(k : int) : int { return k * k; }\n"
    "  function Bump(k : int) { g += k; }\n"
    "  function Count(k : int) : int { g++; return k * k; }\n"
    "  function Walk(k : int) : int { j = 0; while (j < k && Count(j) < 5) { j++; } return j; }\n"
    "  function Either(k : int) : int { j = 0; while ((j < k || Count(j) < 4) && j < 30) { j++; } return j; }\n"
    "  function Sprout(k : int) { _set(\"p\" + k, k); }\n"
    "  function Ahead(k : int) : int { j = 0; while ((Count(j) < 4 || j < k) && j < 30) { j++; } return j; }\n";

// Every operator on every pair of number types, in a loop whose variables
// hold those types from the start; the divisor passes through zero.
std::vector<std::pair<std::string, std::string>> OperatorCases() {
  const char* const types[][2] = {{"int", "3"}, {"long", "lw + 3"}, {"float", "fl + 3"}, {"double", "db + 3"}};
  std::vector<std::pair<std::string, std::string>> cases;
  for (const auto& left : types) {
    for (const auto& right : types) {
      std::string pair = std::string(left[0]) + "/" + right[0];
      for (const char* op : {"+", "-", "*", "/", "%"}) {
        cases.emplace_back(pair + " " + op, std::string("x = ") + left[1] + " + 4; y = " + right[1] +
                                                "; w = " + left[1] + "; s = 0; for (i = 0; i < 6; i++) { r = x " + op +
                                                " y; s = s + r; w " + op +
                                                "= y; x += 3; y -= 1; } a = s; b = w; "
                                                "c = r; d = x; e = y;");
      }
      for (const char* op : {"<", "<=", ">", ">=", "==", "!="}) {
        cases.emplace_back(pair + " " + op, std::string("x = ") + left[1] + "; y = " + right[1] +
                                                "; s = 0; k = 0; i = 0; while (i < 9) { i++; x -= 1; if (x " + op +
                                                " y) { s += 1; continue; } if (i > 7) { break; } t = y " + op +
                                                " x; k += 2; } a = s; b = x; c = k; d = t;");
      }
    }
  }
  return cases;
}

// Whether one of the typed forms the loop made has the mark.
bool AnyTypedForm(QEN_ScriptSentence* loop, bool script_compact::TypedForm::*mark) {
  ScriptCompactLoop* form = nullptr;
  if (auto* f = SentenceAs<QEN_ScriptSentenceFor>(loop)) form = f->compact;
  if (auto* r = SentenceAs<QEN_ScriptSentenceRepeat>(loop)) form = r->compact;
  if (!form) return false;
  for (const auto& typed : form->typed) {
    if ((*typed).*mark) return true;
  }
  return false;
}

// Whether the loop ran a typed form with some typed step in it.
bool RanTyped(QEN_ScriptSentence* loop) { return AnyTypedForm(loop, &script_compact::TypedForm::any); }

// Whether a run of the loop took the wide step loop: kept fast calls and
// items stored whole run there.
bool RanWide(QEN_ScriptSentence* loop) { return AnyTypedForm(loop, &script_compact::TypedForm::wide); }

struct CallCase {
  const char* name;
  const char* functions;  // the class's functions
  const char* body;       // the state's sentences
  const char* compact;    // a function whose body is translated after the run ("" for none)
  const char* walked;     // a called function left to the tree walker ("" for none)
};

// Calls of functions whose bodies are numbers only: their locals are no
// heap values and no frame stack is taken, which must not show.
const CallCase kCallCases[] = {
    {"recursion", "  function Fib(k : int) : int { if (k < 2) { return k; } return Fib(k - 1) + Fib(k - 2); }\n",
     "a = Fib(15); b = Fib(1); c = Fib(n);", "Fib", ""},
    {"values come back as they are",
     "  function Back(x) : int { return x; }\n"
     "  function Mix(x : int, y : long, z : float, w : double) : double { return x + y * z - w / 2; }\n"
     "  function Wide(x : float) : long { return x * 3; }\n",
     "a = Back(2.5); b = Back(lw + 7); c = Back(fl + 0.5); d = Mix(1, lw + 2, fl + 1.5, 3.0); e = Wide(1.25); "
     "fl = Back(big) + Back(1);",
     "Mix", ""},
    {"int wraps inside a callee", "  function Grow(x : int) : int { return x * 3 + big; }\n",
     "a = Grow(big); b = Grow(0 - big);", "Grow", ""},
    {"an untyped function", "  function Half(x) { if (x > 1) { return x / 2; } return x * 2; }\n",
     "a = Half(5.0); b = Half(0.25); c = Half(lw + 9);", "Half", ""},
    {"a function without result ignores its return expression", "  function Side(x : int) { c += x; return x / 0; }\n",
     "c = 1; Side(4); Side(5); a = c;", "Side", ""},
    {"warnings inside a callee",
     "  function Div(x : int, y : int) : int { q = x / y; if (q == 0) { q = 7 % y; } return q + 1; }\n"
     "  function Loop(k : int) : double { t = 1.0; for (j = 0; j < k; j++) { t = t / (j - 1); } return t; }\n",
     "a = Div(7, 0); b = Div(9, 3); c = Loop(3); d = Div(8, 2) + 9 / (n - 7);", "Div", ""},
    {"depth limit", "  function Deep(k : int) : int { return Deep(k + 1); }\n", "a = 5; a = Deep(0); b = 1;", "Deep",
     ""},
    {"depth limit inside an expression", "  function Deep(k : int) : int { return Deep(k + 1) + 1; }\n",
     "a = 5; a = Deep(0); b = 1;", "Deep", ""},
    {"depth limit in the first call of a sum",
     "  function Over(k : int) : int { if (k < 0) { return 0; } return Over(k + 1) + Over(k - 1); }\n",
     "a = 5; a = Over(0); b = 1;", "Over", ""},
    {"depth limit in the first call of a difference or product",
     "  function Less(k : int) : int { if (k < 0) { return 0; } return Less(k + 1) - Less(k - 1); }\n"
     "  function Times(k : int) : int { if (k < 0) { return 1; } return Times(k + 1) * Times(k - 1); }\n",
     "a = 5; a = Less(0); b = 1; c = Times(0); d = 2;", "Less", ""},
    {"depth limit one call deeper in a sum",
     "  function Step(k : int) : int { return Over(k); }\n"
     "  function Over(k : int) : int { if (k < 0) { return 0; } return Step(k + 1) + Over(k - 1); }\n",
     "a = 5; a = Over(0); b = 1;", "Over", ""},
    {"depth limit in the first call of a sum in a body with a loop",
     "  function Loopy(k : int) : int { s = 0; for (j = 0; j < 1; j++) { s += j; } if (k < s) { return 0; } "
     "return Loopy(k + 1) + Loopy(k - 1); }\n",
     "a = 5; a = Loopy(0); b = 1;", "Loopy", ""},
    {"depth limit one call deeper in a sum, through a body with a loop",
     "  function Pass(k : int) : int { s = 0; for (j = 0; j < 1; j++) { s += j; } return Again(k + s); }\n"
     "  function Again(k : int) : int { if (k < 0) { return 0; } return Pass(k + 1) + Again(k - 1); }\n",
     "a = 5; a = Again(0); b = 1;", "Pass", ""},
    {"recursion warning", "  function Down(k : int) : int { if (k == 0) { return 0; } return Down(k - 1) + 1; }\n",
     "a = Down(150); b = Down(120); c = Down(20);", "Down", ""},
    {"calls mixed with loops",
     "  function Sq(x : int) : int { return x * x; }\n"
     "  function Tri(k : int) : long { s = 0; for (j = 1; j <= k; j++) { s += Sq(j); if (s > 200) { break; } } "
     "return s; }\n"
     "  function Bump(x : int) { g += x; }\n",
     "g = 0; for (i = 0; i < 6; i++) { Bump(i); h = i; } a = Tri(4); b = Tri(100); c = g;", "Tri", ""},
    {"a callee changes a property's type in a typed loop inside a function",
     "  function Mutate(k : int) { if (k == 3) { g = 2.5; } }\n"
     "  function Sum(n : int) : int { s = 0; for (i = 0; i < n; i++) { Mutate(i); g += 1; s += i; } return s; }\n",
     "g = 1; a = Sum(6); b = g; g = 1; c = Sum(6); d = g; g = 0.5; e = Sum(3); h = g;", "", ""},
    // A state's typed loop: after each call, the variables whose types its
    // steps rely on are checked, a counter among them.
    {"a callee changes the types a state's typed loop relies on",
     "  function Mutate(k : int) { if (k == 3) { g = 2.5; } }\n"
     "  function Skip(k : int) { if (k == 2) { a = 3.5; } if (k == 4) { c = lw + 2; } }\n",
     "g = 1; for (i = 0; i < 6; i++) { Mutate(i); g += 1; h = g * 2; } b = g; "
     "c = 0; for (a = 0; a < 6; a++) { Skip(a); c += 1; d = c + a; e = i; }",
     "Skip", ""},
    // A variable compared with a constant of each number type: the constant
    // read as a double when the variable holds one, as the walker reads it.
    {"a variable compared with constants of each type",
     "  function Cmp(k : int) : int { r = k; if (g > 2) { r += 1; } if (g <= 2.5) { r += 10; } "
     "if (g == 0.1) { r += 100; } if (g != 3.0L) { r += 1000; } if (g < 3000000000) { r += 10000; } "
     "if (g >= fl) { r += 100000; } return r; }\n",
     "g = 1.0L / 10.0L; a = Cmp(0); g = 2.5L; b = Cmp(1); g = 3.0L; c = Cmp(2); g = 0.1; d = Cmp(3); "
     "g = 5; e = Cmp(4); g = lw + 4000000000; h = Cmp(5); g = 0.0L / db; lw = Cmp(6);",
     "Cmp", ""},
    {"a loop around a void call", "  function Bump(x : int) { g += x * 2; }\n",
     "g = 0; for (i = 0; i < 9; i++) { Bump(i); } a = g; for (i = 0; i < 3; i++) { Bump(i); g += text; } b = g;",
     "Bump", ""},
    {"a default argument goes through the tree walker",
     "  function Def(x : int, y : int = 5) : int { return x + y; }\n", "a = Def(1, 2); b = Def(1);", "Def", ""},
    {"a by-reference parameter declines", "  function Twice(&x : int) : int { x = x * 2; return x; }\n",
     "v = 3; a = Twice(v); b = v;", "", "Twice"},
    {"a by-reference callee of a translated caller",
     "  function Twice(&x : int) : int { x = x * 2; return x; }\n"
     "  function Outer(k : int) : int { v = k + 1; w = Twice(v); return v * 100 + w; }\n",
     "a = Outer(4); b = Outer(lw + 1);", "", "Outer"},
    {"a by-reference callee's result left unused by a translated caller",
     "  function Twice(&x : int) : int { x = x * 2; return x; }\n"
     "  function Outer(k : int) : int { v = k + 1; Twice(v); Twice(v); return v * 100 + k; }\n",
     "a = Outer(4); b = Outer(lw + 1);", "Outer", "Twice"},
    {"a local unset on a path declines", "  function Unset(k : int) : int { if (k > 0) { t = 5; } return t + k; }\n",
     "a = Unset(2);", "", "Unset"},
    {"a text argument goes through the tree walker", "  function Len(x) : int { return x + 1; }\n",
     "a = Len(text); b = Len(4);", "Len", ""},
    {"a callee with a native call declines", "  function Size(x : int) : int { return x + _sizeof(text); }\n",
     "a = Size(4);", "", "Size"},
    // Calls between bodies of numbers run inside one step loop: each callee
    // still names its own position, and its caller's is back after it.
    {"a nested callee's warning, then its caller's",
     "  function Inner(x : int) : int { return 7 / x; }\n"
     "  function Outer(x : int) : int { y = Inner(x - 1) + 1; return Inner(y) + 5 % (x - x); }\n"
     "  function Back(x) : int { return x; }\n"
     "  function Via(x : double) : double { return Back(x) * 2 + Back(x + 1); }\n",
     "a = Outer(1); b = Outer(3); c = Inner(0); d = Via(1.25); e = Via(lw + 4);", "Outer", ""},
    {"a nested chain with the depth limit deep inside",
     "  function Deep(k : int) : int { if (k > 1000) { return k; } return Mid(k) + 1; }\n"
     "  function Mid(k : int) : int { return Deep(k + 1) * 1; }\n",
     "a = 5; a = Deep(0); b = 1;", "Mid", ""},
    {"a state change inside a callee of nested calls",
     "  function Leaf(x : int) : int { _change(\"Other\"); return x + 1; }\n"
     "  function Mid(x : int) : int { return Leaf(x) * 2; }\n"
     "  function Top(x : int) : int { return Mid(x) + Mid(x + 1); }\n"
     "  state \"Other\" { d = 9; }\n",
     "a = Top(2); b = 1;", "", "Top"},
    {"a state change inside a callee of nested calls, its result unused",
     "  function Leaf(x : int) : int { _change(\"Other\"); return x + 1; }\n"
     "  function Mid(x : int) : int { Leaf(x); return x * 2; }\n"
     "  function Top(x : int) : int { return Mid(x) + Mid(x + 1); }\n"
     "  state \"Other\" { d = 9; }\n",
     "a = Top(2); b = 1;", "Top", "Leaf"},
    {"a state change under a translated loop's call",
     "  function Leaf(x : int) : int { if (x == 2) { _change(\"Other\"); } return x; }\n"
     "  function Flip(x : int) { Leaf(x + 1); }\n"
     "  state \"Other\" { d = 9; }\n",
     "for (i = 0; i < 5; i++) { Flip(i); a = i; } b = 1;", "Flip", "Leaf"},
    {"an error under nested calls unwinds them all",
     "  function Leaf(x : int) : int { t = x; return t.total; }\n"
     "  function Mid(x : int) : int { return Leaf(x) * 2; }\n"
     "  function Top(x : int) : int { return Mid(x) + Mid(x + 1); }\n",
     "a = 3; a = Top(2); b = 1;", "", "Top"},
    {"an error under nested calls unwinds them all, its result unused",
     "  function Leaf(x : int) : int { t = x; return t.total; }\n"
     "  function Mid(x : int) : int { Leaf(x); return x * 2; }\n"
     "  function Top(x : int) : int { return Mid(x) + Mid(x + 1); }\n",
     "a = 3; a = Top(2); b = 1;", "Top", "Leaf"},
    // The int steps of a body check their registers' types as they run:
    // other numbers take the general steps, int sums still wrap.
    {"int steps meet longs, floats, doubles and texts",
     "  function Fb(k) { if (k < 2) { return k; } return Fb(k - 1) + Fb(k - 2); }\n"
     "  function Mix(k) { if (k >= 3) { return k * 2 - 1; } return k * 3 + k; }\n",
     "a = Fb(lw + 9); b = Fb(db + 6.5); c = Fb(fl + 5.25); d = Fb(text); e = Fb(8); f = Mix(lw + 4); "
     "g = Mix(db + 1.5); h = Mix(text);",
     "Fb", ""},
    // Each comparison of an int local with an int constant, at and around
    // the ends of the int range; other number types take the general test.
    {"an int compared with constants at the ends of the range",
     "  function Ends(k) { s = 0; if (k < 2147483647) { s += 1; } if (k <= 2147483647) { s += 2; } "
     "if (k > 2147483647) { s += 4; } if (k >= 2147483647) { s += 8; } if (k == 2147483647) { s += 16; } "
     "if (k != 2147483647) { s += 32; } if (k < -2147483647) { s += 64; } if (k <= -2147483647) { s += 128; } "
     "if (k > -2147483647) { s += 256; } if (k >= -2147483647) { s += 512; } if (k == -2147483647) { s += 1024; } "
     "if (k != -2147483647) { s += 2048; } return s; }\n"
     "  function Near(k) { s = 0; if (k < -3) { s += 1; } if (k <= -3) { s += 2; } if (k > -3) { s += 4; } "
     "if (k >= -3) { s += 8; } if (k == -3) { s += 16; } if (k != -3) { s += 32; } if (k < 0) { s += 64; } "
     "if (k <= 0) { s += 128; } if (k > 0) { s += 256; } if (k >= 0) { s += 512; } if (k == 0) { s += 1024; } "
     "if (k != 0) { s += 2048; } return s; }\n"
     "  function Both(k) { return Ends(k) * 4096 + Near(k); }\n",
     "m = 0 - big - 48; a = Both(m) * 4096 + Both(m + 1); b = Both(0 - 4) * 4096 + Both(0 - 3); "
     "c = Both(0 - 2) * 4096 + Both(0); d = Both(1) * 4096 + Both(big + 46); e = Both(big + 47); "
     "lw = Both(lw + 2147483647) * 4096 + Both(lw - 3); fl = Both(0.5 - 3) + Both(db - 3.0) * 4096;",
     "Both", ""},
    {"a nested call leaving a default argument to the tree walker",
     "  function Def(x : int, y : int = 5) : int { return x / (y - 5); }\n"
     "  function Use(k : int) : int { Def(k); Def(k, 6); Def(k + 1); return k; }\n",
     "a = Use(4); b = Use(n);", "Use", ""},
    // The second side of && is a comparison of its own: falling through it
    // returns, jumping from it goes on.
    {"int comparisons falling to a return",
     "  function Band(k) { if (k > 0 && k < 5) { return k; } if (k == 7 || k != 9 && k >= 20) { return k * 2; } "
     "return 0 - k; }\n"
     "  function Sum(k : int) : int { return Band(k) * 1000 + Band(k + 3) * 10 + Band(k * 4); }\n",
     "a = Sum(1); b = Sum(4); c = Sum(9) + Sum(0); d = Band(lw + 3) + Band(2.5); e = Sum(n) + Band(db + 20);", "Sum",
     ""},
    {"an int sum of two calls wraps",
     "  function Huge(k : int) : int { if (k < 1) { return 2000000000; } return Huge(k - 1) + Huge(k - 1); }\n"
     "  function Low(k : int) : int { if (k > 0) { return 0 - 2000000000; } return Low(k + 1) - Huge(0) * 2; }\n",
     "a = Huge(1); b = Huge(3); c = Low(0); d = Low(5);", "Huge", ""},
    // A sum of two calls returned at once is worked as the second call
    // comes back: other numbers than ints take the general steps, the
    // object stopped in the second call ends the callers there.
    {"a sum of two calls returned at once meets other numbers",
     "  function Half(k : int) { if (k < 1) { return 0.5; } return Half(k - 1) + Half(k - 2); }\n"
     "  function Lg(k : int, w : long) : long { if (k < 2) { return w + k; } return Lg(k - 1, w) + Lg(k - 2, w); }\n"
     "  function Odd(k : int) { if (k < 1) { return 1.5; } if (k < 3) { return k; } "
     "return Odd(k - 1) + Odd(k - 3); }\n",
     "a = Half(4); b = Half(0); c = Lg(5, lw + 2000000000); d = Odd(6); e = Odd(2); f = Lg(4, lw + 1);", "Odd", ""},
    {"the depth limit in the second call of a sum returned at once",
     "  function Deep(k : int) : int { if (k < 0) { return 0; } return Deep(k - 1) + Deep(k + 1); }\n",
     "a = 5; a = Deep(0); b = 1;", "Deep", ""},
    {"callees giving other numbers than ints to an int sum",
     "  function Half(k : int) { if (k < 1) { return 0.5; } return k; }\n"
     "  function Wide(k : int) : long { return k; }\n"
     "  function Sum(k : int) { return Half(k) + Half(k - 1) + Wide(k) * 2; }\n"
     "  function Mean(k : int) : double { return (Half(k) + Wide(k - 1)) / 2; }\n",
     "a = Sum(1); b = Sum(0); c = Sum(5); d = Mean(0); e = Mean(4);", "Sum", ""},
    // The callers of a call that stopped the object end with it: none of
    // them goes on to its next step (here a warning of its own).
    {"an error under nested calls ends every caller at the call",
     "  function Leaf(x : int) : int { t = x; return t.total; }\n"
     "  function Mid(x : int) : int { y = Leaf(x) * 2; return y + 3 / (x - x); }\n"
     "  function Top(x : int) : int { z = Mid(x) + 1; return z + 5 % (x - x); }\n",
     "a = 3; a = Top(2); b = 1;", "", "Top"},
    {"an error under nested calls ends every caller at the call, its result unused",
     "  function Leaf(x : int) : int { t = x; return t.total; }\n"
     "  function Mid(x : int) : int { Leaf(x); y = x * 2; return y + 3 / (x - x); }\n"
     "  function Top(x : int) : int { z = Mid(x) + 1; return z + 5 % (x - x); }\n",
     "a = 3; a = Top(2); b = 1;", "Top", "Leaf"},
    // Each argument of a nested call lands in its own parameter, whatever
    // it is read from: a parameter, a constant or a worked value.
    {"nested calls binding each argument in its place",
     "  function Mix(p : int, q : double, r : int) : double { return p * 100 + q * 10 + r; }\n"
     "  function Use(x : int) : double { return Mix(x, 2.5, x + 1) + Mix(7, x, 3) * 1000; }\n",
     "a = Use(4); b = Use(n); c = Use(big);", "Use", ""},
    {"nested calls with void callees and results left unused",
     "  function Note(x : int) { return x / 0; }\n"
     "  function Pair(x : int, y : int) : int { Note(x); Pair2(y, x); return x * 10 + y; }\n"
     "  function Pair2(x : int, y : int) : int { return x - y; }\n",
     "a = Pair(3, 4); b = Pair(n, 1);", "Pair", ""},
    // A callee that may give something other than a number leaves its
    // caller to the tree walker, which uses the real value.
    {"a callee giving a text to a sum",
     "  function Word(k) { if (k < 1) { return \"w\"; } return k; }\n"
     "  function Use(k : int) { return Word(k) + 1; }\n",
     "a = Use(0); b = Use(3);", "", "Use"},
    {"callees giving a list, a null pointer and a text to compare",
     "  function Items(k) { if (k < 1) { return [k, 2]; } return k; }\n"
     "  function Nothing(k) { if (k < 1) { return null; } return k; }\n"
     "  function Word(k) { if (k < 1) { return \"w\"; } return k; }\n"
     "  function Listed(k : int) { return Items(k); }\n"
     "  function Empty(k : int) { t = Nothing(k); return t; }\n"
     "  function Same(k : int) { if (Word(k) == \"w\") { return 1; } return 2; }\n",
     "a = Listed(0); b = Listed(4); c = Empty(0); d = Empty(5); e = Same(0); f = Same(2);", "", "Same"},
    {"a text from an inner call of nested calls",
     "  function Word(k) { if (k < 1) { return \"w\"; } return k; }\n"
     "  function Inner(k : int) { return Word(k - 1); }\n"
     "  function Outer(k : int) { t = Inner(k) + 1; return t * 1; }\n",
     "a = Outer(1); b = Outer(3);", "", "Outer"},
    {"a text into a typed loop's call",
     "  function Word(k) { if (k < 1) { return \"w\"; } return k; }\n"
     "  function Join(n : int) { s = 0; for (i = 0; i < n; i++) { s = s + Word(i); } return s; }\n",
     "a = Join(3); b = Join(0);", "", "Join"},
    // A callee's first return or declared type says nothing of its later
    // returns: only a callee whose own body is in the form gives numbers.
    {"an untyped callee giving a text on a later return",
     "  function Late(k) { if (k > 0) { return k; } return \"w\"; }\n"
     "  function Use(k : int) { return Late(k) + 1; }\n",
     "a = Use(0); b = Use(3); c = Use(n - 9);", "", "Use"},
    {"a callee typed by its first return giving a text on a later return",
     "  function Late(k : int) { if (k > 0) { return k * 2; } return \"w\"; }\n"
     "  function Use(k : int) { return Late(k) + 1; }\n",
     "a = Use(0); b = Use(3); c = Use(n - 9);", "", "Use"},
    {"a callee declared int giving a text on a later return",
     "  function Ti(k) : int { if (k > 0) { return k; } return \"w\"; }\n"
     "  function Use(k : int) : int { t = Ti(k) * 2; return t + 1; }\n",
     "a = Use(0); b = Use(3); c = Use(n - 9);", "", "Use"},
    {"a later text return under nested calls",
     "  function Late(k) { if (k > 0) { return k; } return \"w\"; }\n"
     "  function Ti(k) : int { if (k > 0) { return k; } return \"w\"; }\n"
     "  function Inner(k : int) : int { return Late(k - 1) + Ti(k - 2); }\n"
     "  function Outer(k : int) { t = Inner(k) + 1; return t * 1; }\n",
     "a = Outer(1); b = Outer(2); c = Outer(5);", "", "Outer"},
    // A (calls B, B calls C, C calls A): C and B are translated while A
    // is, taking A's returns for numbers; A then fails and takes both down.
    {"callees that assumed a caller still being translated",
     "  function A(k) { if (k > 0) { return B(k - 1) + 1; } return \"w\"; }\n"
     "  function B(k : int) : int { return C(k) + 1; }\n"
     "  function C(k : int) : int { return A(k) * 2; }\n",
     "a = A(2); b = B(1); c = C(0); d = B(0);", "", "B"},
    {"callees that assumed a caller still being translated, which fails early",
     "  function A(k) { if (k > 0) { return C(k - 1) + 1; } return \"w\"; }\n"
     "  function C(k : int) : int { return A(k) * 2; }\n",
     "a = A(2); c = C(0); d = C(1);", "", "C"},
    {"a text default argument of a callee in the form",
     "  function Def(x : int, y = \"s\") { return x + y; }\n"
     "  function Use(k : int) { return Def(k) + 1; }\n",
     "a = Use(2); b = Def(1, 2);", "Def", "Use"},
    // Results of types narrower than int meet int locals: in compounds,
    // comparisons, stored, and handed through nested calls.
    {"a bool result added to an int",
     "  function Odd(k : int) : bool { return k % 2 == 1; }\n"
     "  function Count() { t = 0; for (i = 0; i < 5; i++) { t += Odd(i); } return t; }\n",
     "a = Count(); b = Odd(3); c = Odd(4);", "", ""},
    {"narrow results in int compounds",
     "  function Odd(k : int) : bool { return k % 2 == 1; }\n"
     "  function Small(k : int) : byte { return k * 60 - 100; }\n"
     "  function Wide(k : int) : uint { return k - 2; }\n"
     "  function Signed(k : int) : short { return k * 20000; }\n"
     "  function Tiny(k : int) : ushort { return k * 30000 - 1; }\n"
     "  function Mix() { t = 1; for (i = 0; i < 6; i++) { t += Odd(i); t += Small(i); t *= Wide(i); } return t; }\n"
     "  function Sub() { t = 7; for (i = 0; i < 4; i++) { t -= Signed(i); t += Tiny(i); t /= Odd(i) + 1; } "
     "return t; }\n",
     "a = Mix(); b = Sub(); c = Small(5); d = Wide(1); e = Signed(3); f = Tiny(3);", "", ""},
    {"narrow results compared, stored and passed on",
     "  function Odd(k : int) : bool { return k % 2 == 1; }\n"
     "  function Small(k : int) : byte { return k * 60 - 100; }\n"
     "  function Wide(k : int) : uint { return k - 2; }\n"
     "  function Keep(k : int) : byte { return Small(k); }\n"
     "  function Pass(k : int) : int { return Wide(k) + Keep(k) * 2; }\n"
     "  function Test(k : int) { s = 0; if (Odd(k) == 1) { s += 10; } if (Small(k) > 100) { s += 100; } "
     "if (Wide(k) < 5) { s += 1000; } v = Small(k); w = v + Odd(k); return s + w * 3; }\n",
     "a = Test(1); b = Test(2); c = Test(0); d = Pass(1); e = Pass(4); f = Keep(3) + 1; g = Pass(0) * 1.5;", "", ""},
    // What a stretch of nested calls may not take as settled between two
    // of its calls: the object stopped, the recursion warning's depth.
    {"exit inside a callee of nested calls",
     "  function Leaf(x : int) { if (x == 3) { exit; } d = d * 10 + x; }\n"
     "  function Mid(x : int) : int { Leaf(x); return x * 2; }\n"
     "  function Top(x : int) : int { return Mid(x) + Mid(x + 1) + Mid(x + 2); }\n",
     "a = Top(5); b = Top(0); c = 1;", "Mid", "Leaf"},
    {"the recursion warning at exactly its depth under nested calls",
     "  function Down(k : int) : int { if (k < 1) { return 0; } return Down(k - 1) + 1; }\n"
     "  function Via(k : int) : int { return Down(k) * 1000 + Down(k - 1); }\n",
     "a = Down(98); b = Down(99); c = Down(100); d = Via(99); e = Via(100); lw = Via(101);", "Via", ""},
    {"a warning in an argument of a nested call",
     "  function Leaf(x : int) : int {\n t = x + 1;\n return t * 2; }\n"
     "  function Mid(x : int) : int {\n y = Leaf(x / (x - 2));\n return Leaf(x % (x - 3)) + y; }\n",
     "a = Mid(2) + Mid(3); b = Mid(5);", "Mid", ""},
    // B, translated first, has A translated taking B's returns for numbers;
    // B then fails on its later text return and takes A's form down.
    {"a cycle whose first caller fails after its callee assumed it",
     "  function B(k) { if (k < 6) { return A(k) + 1; } return \"w\"; }\n"
     "  function A(k : int) : int { if (k < 1) { return 0; } return B(k - 1) * 2; }\n",
     "b = B(3); a = A(4); c = B(9); d = A(7);", "", "A"},
    // X runs in the form before Y is first called: Y's translation (taking
    // X's returns for numbers) has Z translated taking Y's, then fails on
    // its text return; Z's form goes, X's stays and goes on running.
    {"a callee first translated while its caller runs, failing with a callee of its own",
     "  function X(k : int) : int { if (k < 1) { return 0; } Y(k - 1); return X(k - 1) + 1; }\n"
     "  function Y(k) { if (k < 0) { return 1; } if (k < 3) { return Z(k) + X(k); } return \"w\"; }\n"
     "  function Z(k : int) : int { return Y(k - 1) * 2; }\n",
     "a = X(5); b = Y(2); c = Y(4); d = Z(5); e = X(2) + Z(1);", "X", "Z"},
    {"an int compared with the smallest int",
     "  function Low(k) { s = 0; if (k < -2147483647 - 1) { s += 1; } if (k <= -2147483647 - 1) { s += 2; } "
     "if (k > -2147483647 - 1) { s += 4; } if (k >= -2147483647 - 1) { s += 8; } "
     "if (k == -2147483647 - 1) { s += 16; } if (k != -2147483647 - 1) { s += 32; } return s; }\n"
     "  function Both(k) { return Low(k) * 100 + Low(k + 1); }\n",
     "m = 0 - big - 48; a = Both(m - 1); b = Both(m); c = Both(big + 47); d = Both(0); e = Both(lw - 2147483648);",
     "Both", ""},
    // A return's own position, whatever its expression: a warning in it, a
    // register it gives back at once after a comparison or an int step.
    {"returns on lines of their own",
     "  function R(k : int) : int {\n t = k * 3;\n u = k + 100;\n if (k < 2)\n { return t; }\n if (k > 2 && t < 9)\n"
     " { return u; }\n if (k == 9 || t != 27 && u >= 105)\n { return t; }\n if (!(k > 5) || k == 9)\n"
     " { return t / (k - 4); }\n return t - 1; }\n"
     "  function S(k : int) : int {\n u = R(k) + R(k + 1);\n return u + R(k + 2) / (k - k); }\n",
     "a = S(0) * 1000 + S(1); b = S(2) * 1000 + S(3); c = S(7) * 1000 + S(8); d = R(lw + 4) + R(db + 9); "
     "e = S(n - 7) * 1000 + S(9);",
     "S", ""},
    // A double meeting an int, a long, a float or a double, on properties
    // and parameters: added, multiplied, compared (a truth too) as widened.
    {"doubles with the other number types",
     "  function Move(dt) { db = db + fl * dt; if (db > 10 || db < 0) { fl = -fl; } h = db - lw * 2; g = n * db; "
     "if (!(db >= 3) || h < -1.5) { e = e + 1; } f = dt * 0.5 + dt; return db; }\n",
     "fl = 1.5; lw = 3; for (i = 0; i < 12; i++) { Move(0.5); Move(2); } a = Move(fl); b = Move(lw); c = Move(n);",
     "Move", ""},
    // The double steps: a property or a double constant among the
    // operands, met by each number type, by two ints (which stay ints and
    // wrap) and by a comparison checking its own properties.
    {"double steps meeting every number type and two ints",
     "  function Mix(k) { s = big + big; t = db * k - k * 0.5; if (db >= k) { e = e + 1; } if (fl != db) { e = e + 10; } "
     "u = lw * db - fl; if (lw < db || n == db) { e = e + 100; } w = n * k + db; return s + t + u + w; }\n",
     "db = 2.5; fl = 2.5; lw = 4; a = Mix(2); db = 0.5; b = Mix(3); lw = 0 - 2147483648; c = Mix(db); fl = 1.25; "
     "d = Mix(fl); db = 7; d = d + Mix(lw) + Mix(big) + Mix(n);",
     "Mix", ""},
    {"doubles with the other number types in registers",
     "  function Cross(x : double, y) { if (!(x < y)) { return x * y - (y + x); } return y - x * 0.5; }\n",
     "d = Cross(2.5, 3) + Cross(0.25, lw + 3) + Cross(db, fl) + Cross(1, 2147483647) + Cross(fl - 1.5, 7);",
     "Cross", ""},
};

TEST_F(CompactLoopTest, CallsGiveTheTreeWalkersVariablesAndReports) {
  for (const CallCase& row : kCallCases) {
    std::string source = std::string("class Calls {\n") + kProperties + row.functions + "  state \"Run\" { " +
                         row.body + " }\n}\n";
    QEN_ScriptObject* c = Compile(source, "Calls.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    Outcome walked = RunOnce(c, false);
    Outcome compact = RunOnce(c, true);
    EXPECT_EQ(compact.variables, walked.variables) << row.name;
    EXPECT_EQ(compact.reports, walked.reports) << row.name;
    if (*row.compact) {
      QEN_ScriptObjectFunction* function = Function(c, row.compact);
      ASSERT_NE(function, nullptr) << row.name;
      EXPECT_NE(function->compact, nullptr) << row.name << ": " << row.compact;
    }
    if (*row.walked) {
      QEN_ScriptObjectFunction* function = Function(c, row.walked);
      ASSERT_NE(function, nullptr) << row.name;
      EXPECT_EQ(function->compact, nullptr) << row.name << ": " << row.walked;
    }
    // A loop whose sentences are calls and numbers is translated.
    if (QEN_ScriptSentence* loop = FirstLoop(c)) {
      EXPECT_TRUE(Translated(loop)) << row.name;
    }
  }
}

// o.f(i) as a loop's sentence: the loop is translated and the method runs
// on the other object in the form; a warning in it is that object's; a null
// pointer gives the tree walker's error and ends the state.
TEST_F(CompactLoopTest, MethodCallsOnAnotherObject) {
  QEN_ScriptObject* counter_class = Compile(R"(class Counter {
  properties: total : long = 0;
  function Add(x : int) : int { total += x; return x; }
  function Split(x : int) : int { total += 12 / x; return x; }
}
)",
                                            "Counter.pi");
  ASSERT_NE(counter_class, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class Caller {
  properties: total : long = 0; a = 0; b = 0; c = 0; d = 0; e = 0; o : pointer(Counter); p : pointer(Counter);
  state "Run" {
    for (i = 0; i < 5; i++) { o.Add(i); }
    a = o.total;
    for (i = -1; i < 3; i++) { o.Split(i); d = i; }
    b = o.total;
    for (i = 0; i < 3; i++) { e = i; p.Add(i); }
    c = 1;
  }
}
)",
                                "Caller.pi");
  ASSERT_NE(c, nullptr) << Error();
  // counted: the access counters' figures follow the lines.
  auto run = [&](bool compact, bool counted = false) {
    if (counted) {
      SetScriptAccessCounting(true);
      ResetScriptAccessCounts();
    }
    PositionContext counter;
    counter.SetCompactForm(compact);
    PositionContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(StartWithCallee(context, c, "Run", counter, counter_class));
    context.Run();
    SetScriptAccessCounting(false);
    std::vector<std::string> seen;
    // The caller's own total is laid out as the callee's: a call run on the
    // wrong object shows there.
    for (const char* name : {"a", "b", "c", "d", "e", "total"})
      seen.push_back(std::string(name) + "=" + Describe(context.FindProperty(QEN_String(name))));
    seen.push_back("total=" + Describe(counter.FindProperty(QEN_String("total"))));
    for (PositionContext* who : {&context, &counter}) {
      for (size_t i = 0; i < who->reports.size(); ++i) {
        const st::Report& r = who->reports[i];
        seen.push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + who->positions[i]);
      }
    }
    if (counted) {
      for (int kind = 0; kind < SCRIPT_ACCESS_KINDS; ++kind)
        seen.push_back("count " + std::to_string(kind) + "=" + std::to_string(ScriptAccessCount(ScriptAccessKind(kind))));
    }
    return seen;
  };
  std::vector<std::string> walked = run(false);
  EXPECT_FALSE(Translated(FirstLoop(c)));
  std::vector<std::string> compact = run(true);
  EXPECT_EQ(compact, walked);
  // Counted, the pointer calls count what the tree walker counts for them.
  EXPECT_EQ(run(true, true), run(false, true));
  EXPECT_TRUE(Translated(FirstLoop(c)));
  EXPECT_NE(Function(counter_class, "Add")->compact, nullptr);
  // The answers themselves: 0+1+2+3+4, then 12/-1 + (÷ 0: the warning) + 12 + 6.
  ASSERT_GE(walked.size(), 9u);
  EXPECT_EQ(walked[0], "a=9:10");
  EXPECT_EQ(walked[5], "total=9:0");
  EXPECT_EQ(walked[6], "total=9:16");
  EXPECT_EQ(walked[2], "c=7:0");
  EXPECT_NE(walked[7].find("Impossible access from object property <Add>"), std::string::npos) << walked[7];
  EXPECT_NE(walked[8].find("Division by zero"), std::string::npos) << walked[8];
}

// A function removed and compiled anew while a translated caller holds a
// call linked to it: the caller reaches the new body, and with no body in
// its place reports the unknown function as the tree walker does.
TEST_F(CompactLoopTest, CalleeReplacedUnderATranslatedCaller) {
  auto run = [&](bool compact) {
    QEN_ScriptObject* c = Compile(std::string("class Swap {\n") + kProperties + R"(
  function Value(k : int) : int { return k + 1; }
  function Outer(k : int) : int { return Value(k) * 10 + 3; }
  state "Run" { a = Outer(n); }
}
)",
                                  compact ? "SwapOn.pi" : "SwapOff.pi");
    std::vector<std::string> seen;
    EXPECT_NE(c, nullptr) << Error();
    if (!c) return seen;
    PositionContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
    auto note = [&] {
      seen.push_back(Describe(context.FindProperty(QEN_String("a"))));
      seen.push_back(Function(c, "Outer") && Function(c, "Outer")->compact ? "outer translated" : "outer walked");
    };
    context.Run();
    note();
    EXPECT_TRUE(c->RemoveFunction(QEN_String("Value")));
    EXPECT_TRUE(context.AddCode(QEN_String("function Value(k : int) : int { return k * k; }"))) << Error();
    context.SetState(context.GetFrames(), c->GetStateByName(QEN_String("Run")));
    context.Run();
    note();
    EXPECT_TRUE(c->RemoveFunction(QEN_String("Value")));
    context.SetState(context.GetFrames(), c->GetStateByName(QEN_String("Run")));
    context.Run();
    note();
    for (size_t i = 0; i < context.reports.size(); ++i) {
      const st::Report& r = context.reports[i];
      seen.push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + context.positions[i]);
    }
    return seen;
  };
  std::vector<std::string> walked = run(false);
  std::vector<std::string> compact = run(true);
  ASSERT_EQ(walked.size(), 7u);
  EXPECT_EQ(walked[0], "7:83");
  EXPECT_EQ(walked[2], "7:493");
  EXPECT_EQ(walked[1], "outer walked");
  EXPECT_NE(walked[6].find("Value> not exists"), std::string::npos) << walked[6];
  ASSERT_EQ(compact.size(), walked.size());
  EXPECT_EQ(compact[1], "outer translated");
  // The classes' file names differ, nothing else.
  std::string error = compact[6];
  error.replace(error.find("SwapOn.pi"), 9, "SwapOff.pi");
  EXPECT_EQ(error, walked[6]);
  for (size_t i : {0u, 2u, 4u}) EXPECT_EQ(compact[i], walked[i]) << i;
}

// Callees a caller's translation took numbers from, changed between runs
// (each change: "-Name" removes a function, then any code after "|" is
// added; the state runs again after each): every run equals the tree
// walker's. A run reaching a removed function stops the object. Odd and
// Even take numbers from each other, Odd from Value too: Odd, checked
// first, finds Even good while Even finds Odd so. Outer takes
// Value's result, Deep takes Mid's (which takes Value's), and the loop
// takes Value's inside a state.
struct CalleeChange {
  const char* name;
  std::vector<const char*> changes;
};

const char* const kTextValue = "function Value(k : int) : int { if (k > 100) { return k; } return \"w\"; }";
const char* const kSquareValue = "function Value(k : int) : int { return k * k; }";

const CalleeChange kCalleeChanges[] = {
    {"replaced by one giving a text", {"-Value|function Value(k : int) : int { return \"w\"; }"}},
    {"replaced by one giving a text on a late return",
     {"-Value|function Value(k : int) : int { if (k > 100) { return k; } return \"w\"; }"}},
    {"removed", {"-Value|"}},
    {"replaced by one giving numbers", {"-Value|function Value(k : int) : int { return k * k; }"}},
    {"replaced and replaced back",
     {"-Value|function Value(k : int) : int { return \"w\"; }",
      "-Value|function Value(k : int) : int { return k * k; }"}},
    {"middle callee replaced", {"-Mid|function Mid(k : int) : int { return \"m\"; }"}},
    {"a callee's callee replaced twice",
     {"-Value|function Value(k : int) : int { return 0.5 * k; }",
      "-Value|function Value(k : int) : int { return \"v\"; }"}},
};

TEST_F(CompactLoopTest, CalleesChangedBetweenRuns) {
  int serial = 0;
  for (const CalleeChange& row : kCalleeChanges) {
    auto run = [&](bool compact) {
      std::string file = "Changed" + std::to_string(++serial) + ".pi";
      QEN_ScriptObject* c = Compile(std::string("class Changed {\n") + kProperties + R"(
  function Value(k : int) : int { return k + 1; }
  function Mid(k : int) : int { return Value(k) + 2; }
  function Outer(k : int) : int { return Value(k) * 10 + 3; }
  function Deep(k : int) : int { return Mid(k) * 100; }
  function Odd(k : int) : int { if (k > 0) { return Even(k - 1) + Value(k); } return 0; }
  function Even(k : int) : int { if (k > 0) { return Odd(k - 1) * 2; } return 1; }
  state "Run" {
    a = Outer(n); b = Deep(n); c = 0; for (i = 0; i < 3; i++) { c = c + Value(i); }
    d = Odd(3); e = Even(3);
  }
}
)",
                                    file.c_str());
      std::vector<std::string> seen;
      EXPECT_NE(c, nullptr) << Error();
      if (!c) return seen;
      PositionContext context;
      context.SetCompactForm(compact);
      EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
      auto note = [&] {
        context.Run();
        for (const char* name : {"a", "b", "c", "d", "e"})
          seen.push_back(Describe(context.FindProperty(QEN_String(name))));
      };
      note();
      if (compact) {
        // The callers rest on their callees' numbers from the first run on.
        EXPECT_NE(Function(c, "Outer")->compact, nullptr) << row.name;
        EXPECT_NE(Function(c, "Deep")->compact, nullptr) << row.name;
        EXPECT_NE(Function(c, "Even")->compact, nullptr) << row.name;
      }
      for (const std::string change : row.changes) {
        size_t bar = change.find('|');
        EXPECT_TRUE(c->RemoveFunction(QEN_String(change.substr(1, bar - 1).c_str()))) << row.name;
        if (bar + 1 < change.size()) {
          EXPECT_TRUE(context.AddCode(QEN_String(change.substr(bar + 1).c_str()))) << row.name << ": " << Error();
        }
        context.SetState(context.GetFrames(), c->GetStateByName(QEN_String("Run")));
        note();
      }
      context.AddLines(file, &seen);
      return seen;
    };
    std::vector<std::string> walked = run(false);
    std::vector<std::string> compact = run(true);
    EXPECT_EQ(compact, walked) << row.name;
    EXPECT_GE(walked.size(), 5 * (row.changes.size() + 1)) << row.name;
  }
}

// A callee changed by a callee while the caller's translation runs (here
// by the hook of the first warning): the running translations finish
// unharmed, and the next call of the caller equals the tree walker's.
TEST_F(CompactLoopTest, CalleeReplacedWhileItsCallerRuns) {
  class SwappingContext : public PositionContext {
   public:
    void MessageHook(const char* text, const char* prefix, bool trace, bool error, QEN_String* out) override {
      PositionContext::MessageHook(text, prefix, trace, error, out);
      if (swapped) return;
      swapped = true;
      if (!GetClass()->RemoveFunction(QEN_String("Value"))) failures.push_back("removed");
      if (!AddCode(QEN_String(replacement))) failures.push_back("added");
    }
    const char* replacement = "";
    bool swapped = false;
    std::vector<std::string> failures;
  };
  struct Row {
    const char* name;
    const char* outer;  // Outer's body
    const char* value;  // Value's body
    std::vector<const char*> replacements;
  };
  // The same run of Outer calling the replaced Value again is left out for
  // a replacement giving a text: its number register cannot hold one.
  const Row rows[] = {
      {"by a later callee", "return Value(k) * 10 + Warn(k);", "return k + 1;", {kTextValue, kSquareValue}},
      {"by itself", "return Value(k) * 10 + 3;", "w = k / (k - k); return k + 1;", {kTextValue, kSquareValue}},
      {"by itself, called twice",
       "return Value(k) * 10 + Value(k + 1);",
       "w = k / (k - k); return k + 1;",
       {kSquareValue}},
      // Outer's form is found stale by its own call of itself, while the
      // outer call still runs in it.
      {"by a callee, the caller calling itself after",
       "if (k > 5) { return Warn(k) + Outer(k - 1) * 2 + Value(k); } return Value(k);",
       "return k + 1;",
       {kSquareValue}},
  };
  int serial = 0;
  for (const Row& row : rows) {
    for (const char* replacement : row.replacements) {
      auto run = [&](bool compact) {
        std::string file = "Swapped" + std::to_string(++serial) + ".pi";
        QEN_ScriptObject* c = Compile(
            std::string("class Swapped {\n") + kProperties + "  function Value(k : int) : int { " + row.value +
                " }\n  function Warn(k : int) : int { return k / (k - k); }\n" + "  function Outer(k : int) : int { " +
                row.outer + " }\n" + "  state \"Run\" { a = Outer(n); b = Outer(n); c = Outer(n); }\n}\n",
            file.c_str());
        std::vector<std::string> seen;
        EXPECT_NE(c, nullptr) << Error();
        if (!c) return seen;
        SwappingContext context;
        context.replacement = replacement;
        context.SetCompactForm(compact);
        EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
        context.Run();
        EXPECT_TRUE(context.swapped) << row.name;
        EXPECT_EQ(context.failures, std::vector<std::string>()) << row.name << ": " << Error();
        for (const char* name : {"a", "b", "c"}) seen.push_back(Describe(context.FindProperty(QEN_String(name))));
        context.AddLines(file, &seen);
        return seen;
      };
      std::vector<std::string> walked = run(false);
      std::vector<std::string> compact = run(true);
      EXPECT_EQ(compact, walked) << row.name << " / " << replacement;
    }
  }
}

// The profiler turned on part way through a run of nested calls (here by
// the first warning): every later call is the tree walker's and is timed,
// whether the warning came from a callee run outside the caller's loop, from
// one nested in it or from the caller itself.
TEST_F(CompactLoopTest, ProfilerTurnedOnBetweenNestedCalls) {
  class ProfiledContext : public PositionContext {
   public:
    void MessageHook(const char* text, const char* prefix, bool trace, bool error, QEN_String* out) override {
      PositionContext::MessageHook(text, prefix, trace, error, out);
      GetScript()->SetProfiling(true);
    }
    void* ProfileBegin(void* subject, const QEN_String& name, bool kind) override {
      timed.push_back(name.CStr());
      return nullptr;
    }
    std::vector<std::string> timed;
  };
  QEN_ScriptObject* c = Compile(std::string("class Timed {\n") + kProperties + R"(
  function Mid(x : int) : int { return x + 1; }
  function Warn(x : int) : int { for (j = 0; j < 1; j++) { x = x / 0; } return x; }
  function Top(x : int) : int { y = Mid(x); w = Warn(x); z = Mid(x + 1); return y * 100 + w * 10 + z; }
  function Self(x : int) : int { y = Mid(x); w = y / (x - x); z = Mid(x + 2); return y * 100 + w * 10 + z; }
  function Inner(x : int) : int { return x / (x - x); }
  function Chain(x : int) : int { y = Mid(x); w = Inner(x); z = Mid(x + 1); return y * 100 + w * 10 + z; }
  state "Run" { a = Top(3); b = Mid(1); }
  state "Own" { a = Self(3); b = Mid(1); }
  state "Nested" { a = Chain(3); b = Mid(1); }
}
)",
                                "Timed.pi");
  ASSERT_NE(c, nullptr) << Error();
  for (const char* state : {"Run", "Own", "Nested"}) {
    auto run = [&](bool compact) {
      ProfiledContext context;
      context.SetCompactForm(compact);
      EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String(state)), nullptr));
      context.Run();
      context.GetScript()->SetProfiling(false);
      std::vector<std::string> seen = context.timed;
      for (const char* name : {"a", "b"}) seen.push_back(Describe(context.FindProperty(QEN_String(name))));
      for (size_t i = 0; i < context.reports.size(); ++i)
        seen.push_back(context.reports[i].line + "@" + context.positions[i]);
      return seen;
    };
    std::vector<std::string> walked = run(false);
    std::vector<std::string> compact = run(true);
    EXPECT_EQ(compact, walked) << state;
    // The second Mid call is timed, and so is the call from the state after.
    EXPECT_GE(std::count(walked.begin(), walked.end(), std::string("Mid")), 2) << state;
  }
  EXPECT_NE(Function(c, "Top")->compact, nullptr);
  EXPECT_NE(Function(c, "Self")->compact, nullptr);
  EXPECT_NE(Function(c, "Chain")->compact, nullptr);
  EXPECT_NE(Function(c, "Inner")->compact, nullptr);
}

// A private function reached from a function its class passed on to
// another class: refused there with the tree walker's warning, made on an
// object of its own class.
TEST_F(CompactLoopTest, PrivateCalleeOfAnInheritedFunction) {
  script_.sources["Base.pi"] = std::string("class Base {\n") + kProperties + R"(
  private function Sec(k : int) : int { return k + 1; }
  function Pub(k : int) : int { return Sec(k) * 2 + Sec(k + 1); }
  state "Run" { a = Pub(3); b = Pub(n); }
}
)";
  QEN_ScriptObject* derived = Compile(R"(class Derived implements Base {
  state "Run" { a = Pub(3); b = Pub(n); c = 1; }
}
)",
                                      "Derived.pi");
  ASSERT_NE(derived, nullptr) << Error();
  ASSERT_EQ(derived->GetBaseCount(), 1u);
  QEN_ScriptObject* base = derived->GetBase(0);
  for (QEN_ScriptObject* c : {base, derived}) {
    Outcome walked = RunOnce(c, false);
    Outcome compact = RunOnce(c, true);
    EXPECT_EQ(compact.variables, walked.variables) << c->GetName().CStr();
    EXPECT_EQ(compact.reports, walked.reports) << c->GetName().CStr();
    // Its own objects call it; the other class's are told they may not.
    EXPECT_EQ(walked.reports.empty(), c == base) << c->GetName().CStr();
  }
  EXPECT_NE(Function(base, "Pub")->compact, nullptr);
  EXPECT_NE(Function(base, "Sec")->compact, nullptr);
}

TEST_F(CompactLoopTest, TypedStepsGiveTheTreeWalkersVariablesAndReports) {
  std::vector<std::pair<std::string, std::string>> rows = OperatorCases();
  for (const Case& row : kTypedCases) rows.emplace_back(row.name, row.body);
  for (const auto& [name, body] : rows) {
    std::string source =
        std::string("class Typed {\n") + kProperties + kTypedFunctions + "  state \"Run\" { " + body + " }\n}\n";
    QEN_ScriptObject* c = Compile(source, "Typed.pi");
    ASSERT_NE(c, nullptr) << name << ": " << Error();
    QEN_ScriptSentence* loop = FirstLoop(c);
    ASSERT_NE(loop, nullptr) << name;
    Outcome walked = RunOnce(c, false);
    Outcome compact = RunOnce(c, true);
    EXPECT_TRUE(Translated(loop)) << name;
    EXPECT_TRUE(RanTyped(loop)) << name;
    EXPECT_EQ(compact.variables, walked.variables) << name;
    EXPECT_EQ(compact.reports, walked.reports) << name;
  }
}

// A state's sentences and whether its first loop is translated.
struct LoopCase {
  const char* name;
  const char* body;  // the state's sentences
  bool compact;      // the first loop of the state is translated
};

// Loops reading number items of a list variable and appending numbers to
// it: every way off the plain path goes through the tree walker, which
// must not show in the variables, the lists' items or the reports.
const LoopCase kListCases[] = {
    {"reads at 0, the last, -1 and past the end",
     "l = [3, 4.5, lw + 6, fl + 1.25]; s = 0; for (i = 0; i < 4; i++) { s += l[i]; } a = s; "
     "for (i = 3; i >= 0 - 1; i--) { b = l[i]; } c = l[3]; for (i = 0; i < 6; i++) { d = l[i] + 1; e = i; }",
     true},
    // Items whose number types only the run knows, in typed arithmetic.
    {"items of every number type in arithmetic and comparisons",
     "l = [3, 4.5, lw + 6, fl + 1.25, 0]; db = 0.5; for (i = 0; i < 5; i++) { a = l[i] * db; b = l[i] < 4; "
     "c = l[i] + n; d = n - l[4 - i]; e += 2 * l[i]; }",
     true},
    {"a non-number item", "l = [1, \"two\", 3, 4]; s = 0; for (i = 0; i < 4; i++) { s += l[i]; b = i; } a = s;", true},
    // Texts over texts: each a copy of its item, wide or not, the item untouched by what follows.
    {"text items stored over texts",
     "l = [\"ab\", \"a longer text than the first\", \"\\u00e9t\\u00e9\", 5, \"z\"]; a = \"start\"; "
     "for (i = 0; i < 5; i++) { a = l[i]; text = l[4 - i]; b += 1; } a += \"!\"; text += \"?\"; c = l; d = a;",
     true},
    {"a list changed by a call inside the loop",
     "l = [1, 2, 3, 4]; s = 0; for (i = 0; i < 4; i++) { if (i == 2) { Shrink(); } s += l[i]; } a = s; "
     "l = [5, 6, 7]; for (i = 0; i < 3; i++) { b += l[i]; if (i == 1) { Textify(); } } c = b;",
     true},
    {"the list variable reassigned", "l = [1, 2]; for (i = 0; i < 3; i++) { a += l[0]; l = 5; } b = l;", false},
    {"a list given anew in the loop", "for (i = 0; i < 3; i++) { l = [i, 2]; a += l[0]; }", false},
    {"appends to typed lists of another element type",
     "li = [1]; for (i = 0; i < 3; i++) { li += [0.5 * i]; } ld = [0.5]; for (i = 0; i < 3; i++) { ld += [i]; } "
     "for (i = 0; i < 2; i++) { li += [i]; }",
     true},
    {"appends to typed lists of their own element type",
     "li = [1]; for (i = 0; i < 3; i++) { li += [i]; li += [2 * i]; } ld = [0.5]; "
     "for (i = 0; i < 3; i++) { ld += [0.5 * i]; ld += [db + i]; } a = li[2]; b = ld[3];",
     true},
    {"appends of each number type",
     "l = []; for (i = 0; i < 3; i++) { l += [i]; l += [lw + i]; l += [fl + i]; l += [db + i]; l += [i * 1.5]; } "
     "a = l[4]; b = l[11];",
     true},
    {"a text in place of a list",
     "u = \"abc\"; for (i = 0; i < 4; i++) { a = u[i]; u += [i]; } for (i = 0; i < 2; i++) { b = text[i]; } "
     "for (i = 0; i < 2; i++) { c = n[i]; }",
     true},
    {"nested loops",
     "l = []; for (i = 0; i < 4; i++) { for (j = 0; j < i; j++) { l += [i * 10 + j]; } } s = 0; "
     "for (i = 0; i < 6; i++) { for (j = 0; j <= i; j++) { s += l[j] * l[i]; } } a = s;",
     true},
    {"a local list and a property list",
     "k = []; for (i = 0; i < 5; i++) { k += [i * i]; l += [k[i] + 1]; } m = k; i = 0; "
     "while (l[i] < 10) { i++; } b = i; i = 0; while (m[i] < 100 && i < 5) { i++; } c = i; "
     "m = [1, \"2\", 3]; i = 0; while (m[i] != 5 && i < 3) { i++; } d = i;",
     true},
    {"the same list appended to itself",
     "l = [2]; for (i = 0; i < 4; i++) { l += [2 * l[i]]; } m = [1]; for (i = 0; i < 2; i++) { m += [m]; }", true},
    {"a whole list read as a number declines", "l = [1]; for (i = 0; i < 2; i++) { a = l[0]; b = l + 1; }", false},
    {"a warning before a read keeps the loop with the walker",
     "z = 0; l = [1, \"x\"]; for (i = 0; i < 2; i++) { a = 5 / z + l[i]; }", false},
    {"a warning after a read is made once",
     "z = 0; l = [1, \"x\", 3]; for (i = 0; i < 3; i++) { a = l[i] + 5 / z; b += l[i] * 2; }", true},
    {"indexes of other types",
     "l = [4, 5, 6]; for (i = 0; i < 3; i++) { a += l[i * 1.0]; b += l[lw + i]; c += l[fl + i]; }", true},
    {"a loop in a function with a list local", "a = SumOf(4); b = SumOf(0);", true},
    {"a register used before for a number of another type",
     "l = [1.5, 2, lw + 3, fl + 0.25]; for (i = 0; i < 4; i++) { b = i * 2; a += l[i] + 1; c = l[i] * l[i]; }", true},
    {"a list in place of a number item", "l = [[1], 2]; for (i = 0; i < 2; i++) { a = l[i]; b += i; }", true},
    {"a call's result beside a read keeps the loop with the walker",
     "l = [1, \"x\", 3]; for (i = 0; i < 3; i++) { a += Bump() + l[i]; } "
     "m = [5]; for (i = 0; i < 2; i++) { m += [Bump() + m[i + 1]]; }",
     false},
    {"list items added into each number type",
     "k = [2147483600, 2, 3]; w = [lw + 5, 7, lw - 9]; g = [fl + 0.5, 2, lw + 3]; h = [db + 0.25, fl + 1.5, lw + 2, "
     "4]; "
     "s = 0; for (i = 0; i < 3; i++) { s += k[i]; s *= k[i]; s -= k[i]; } a = s; "
     "q = lw; for (i = 0; i < 3; i++) { q += w[i]; q *= k[i]; q -= w[i]; q += k[i]; } b = q; "
     "f = fl; for (i = 0; i < 3; i++) { f += g[i]; f *= g[i]; f -= w[i]; } c = f; "
     "x = db; for (i = 0; i < 4; i++) { x += h[i]; x *= h[i]; x -= h[i]; } d = x;",
     true},
    {"a wider item part way through the sums",
     "l = [1, 2, lw + 3, fl + 4.5, db + 5.25, 6]; s = 0; for (i = 0; i < 6; i++) { s += l[i]; b = i; } a = s; "
     "q = lw; for (i = 0; i < 6; i++) { q -= l[i]; } c = q; f = fl; for (i = 0; i < 6; i++) { f *= l[i]; } d = f; "
     "l = [1, \"x\", 2]; x = db; for (i = 0; i < 3; i++) { x += l[i]; } e = x;",
     true},
    {"the bench's append and sum",
     "l = []; for (i = 0; i < n; i++) { l += [i]; } s = lw; "
     "for (i = 0; i < n; i++) { s += l[i]; } a = s; b = i;",
     true},
    {"an item read and appended as it is",
     "m = [1, 2.5, lw + 3]; l = []; for (i = 0; i < 3; i++) { l += [m[i]]; } for (i = 0; i < 3; i++) { l += [n]; }",
     true},
    // Int items the loop appended, then worked on by the tree walker.
    {"appended ints changed in place",
     "l = []; for (i = 0; i < 5; i++) { l += [i * 3]; } l[1] += 10; l[2]++; l[3] = l[3] * 2; l[4] -= lw + 1; "
     "a = l[1]; b = l[2]; c = l[0] + l[4]; d = l[3];",
     true},
    {"an appended int passed by reference", "l = []; for (i = 0; i < 3; i++) { l += [i]; } a = AddTo(l[1], 20); b = l;",
     true},
    {"an appended int written after a call grows its list",
     "l = []; for (i = 0; i < 3; i++) { l += [i]; } l[1] += Grow(20); a = l[1]; b = l[22]; "
     "for (i = 0; i < 2; i++) { e += l[i]; l += [i]; } d = l[1]; c = l[24];",
     true},
    {"a copy and a join of appended ints, then an item changed",
     "l = []; for (i = 0; i < 4; i++) { l += [i]; } m = l; m[0] += 7; u = l + m; u[1] += 5; l[3] += 9; "
     "a = l[0]; b = m[1]; c = l[1]; d = u[3]; e = u[7];",
     true},
    {"appended ints removed, inserted and shifted",
     "l = []; for (i = 0; i < 8; i++) { l += [i + 1]; } l /= 2; l *= 1; l -= 1; l--; l++; l -= [4]; "
     "a = l[0]; b = l[1]; l <<= 1; c = l[0]; l >>= 2; d = l[1]; m = []; for (i = 0; i < 3; i++) { m += [i]; } "
     "m -= 5; e = m;",
     true},
    {"appended ints reversed and compared",
     "l = []; for (i = 0; i < 4; i++) { l += [i * i]; } m = ~l; a = l[0]; b = m[3]; "
     "k = []; for (i = 0; i < 4; i++) { k += [i * i]; } c = k == [0, 1, 4, 9]; d = k != l; e = k == m;",
     true},
    {"appended ints beside longs, floats and texts",
     "l = []; for (i = 0; i < 3; i++) { l += [i]; l += [lw + i]; l += [fl + i]; } l += [\"z\"]; l += [text]; "
     "for (i = 0; i < 9; i++) { a += l[i]; } b = l[3]; c = l[9]; d = l[10]; e = l;",
     true},
    {"the list freed while a reference to an appended int lives",
     "l = []; for (i = 0; i < 4; i++) { l += [i + 5]; } a = Drop(l[2]); b = l; c = a;", true},
    // The walker's copy of an item read as it is keeps the item's
    // list-element mark, and so does a copy of that copy, until a number is
    // written over it.
    {"items stored and appended as they are, then changed",
     "l = [4, lw + 5, 2.5, 6]; for (i = 0; i < 4; i++) { a = l[i]; b = l[i]; b++; c = l[i]; c += 2; d = (l[i]); "
     "e = a; m += [a]; m += [l[i] * 1]; m += [(l[i])]; }",
     true},
    {"a marked copy stored into itself and copied on",
     "l = [3, 4]; for (i = 0; i < 2; i++) { a = l[i]; a = a; b = a; c = b; c = c + 0; d = l[i]; d = i; }", true},
    {"text items stored as they are",
     "l = [\"ab\", \"c\", 4, \"d\"]; for (i = 0; i < 4; i++) { b = l[i]; u = l[i]; c = u; e += i; } a = b; d = u;",
     true},
    // Typed steps go on past a text stored whole: what they knew of the
    // variable's type is forgotten from there on.
    {"a number variable given texts and numbers in turn",
     "l = [1, \"ab\", 2.5, \"c\", lw + 4]; b = 7; for (i = 0; i < 5; i++) { b = l[i]; c = b + 1; d += i; e = b; } "
     "a = b;",
     true},
    {"a text item stored, then the variable counted",
     "l = [\"ab\", 3, \"c\"]; b = 2; for (i = 0; i < 3; i++) { b = l[i]; b++; c += b; d = i * 2; } a = b;", true},
    {"appended ints of two lists read in one loop",
     "l = []; m = []; for (i = 0; i < 4; i++) { l += [i]; m += [10 - i]; } "
     "for (i = 0; i < 4; i++) { a += l[i] * m[i]; } u = m; b = u[2]; c = l[3] + m[0];",
     true},
};

// Lists are compared item by item with each item's type and reference kind
// (which shows an item's list-element mark).
std::string DescribeDeep(const QEN_ScriptValue* v) {
  const QEN_ScriptList* list = v->GetType() == TYPE_LIST_VALUES ? v->GetList() : nullptr;
  if (!list) {
    QEN_String text;
    v->GetString(text);
    return std::to_string(v->GetType()) + "/" + std::to_string(v->GetRefKind()) + ":" + text.CStr();
  }
  std::string out = "[";
  for (uint32_t i = 0; i < list->GetCount(); ++i)
    out += (i ? ", " : "") + (list->GetValue(i) ? DescribeDeep(list->GetValue(i)) : std::string("null"));
  return out + "]";
}

const char* const kListHeader =
      "class Lists {\n"
      "  properties:\n"
      "    n : int = 7; lw : long = 0; fl : float = 0; db : double = 0;\n"
      "    a = 0; b = 0; c = 0; d = 0; e = 0; text : string = \"x\";\n"
      "    l : list; m : list; li : list(int); ld : list(double); u : value;\n"
      "  function Shrink() { l = [9]; }\n"
      "  function Textify() { l = \"ab\"; }\n"
      "  function Bump() : int { e += 1; return e; }\n"
      "  function SumOf(k : int) : int { q = []; for (i = 0; i < k; i++) { q += [i]; } s = 0;"
      " for (i = 0; i <= k; i++) { s += q[i]; } return s; }\n"
      "  function AddTo(&x : int, k : int) : int { for (j = 0; j < k; j++) { l += [j]; } x += 100; return x; }\n"
      "  function Drop(&x : int) : int { l = 5; x += 1; return x; }\n"
      "  function Grow(k : int) : int { for (j = 0; j < k; j++) { l += [j]; } return k; }\n";

TEST_F(CompactLoopTest, ListStepsGiveTheTreeWalkersVariablesAndReports) {
  const char* header = kListHeader;
  for (const LoopCase& row : kListCases)
    ExpectSameRuns(std::string(header) + "  state \"Run\" { " + row.body + " }\n}\n", "SumOf", row.name, row.compact,
                   {"a", "b", "c", "d", "e", "l", "m", "li", "ld", "u"});
}

// Appending numbers and summing the items into a long stay in the typed
// steps: the list steps and the sum of an item of a type known only at run
// time do not leave them.
TEST_F(CompactLoopTest, ListAppendAndSumRunTyped) {
  QEN_ScriptObject* c = Compile(std::string("class Sums {\n") + kProperties + R"(  state "Run" {
    l = []; for (i = 0; i < n; i++) { l += [i]; }
    s = lw; for (i = 0; i < n; i++) { s += l[i]; } a = s;
  }
}
)",
                                "Sums.pi");
  ASSERT_NE(c, nullptr) << Error();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetType(), TYPE_LONG);
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetLong(), 21);
  const QEN_Array& sentences = c->GetStateByName(QEN_String("Run"))->sentences;
  std::vector<uint8_t> kinds;
  std::vector<uint16_t> guarded;  // the compound kinds behind guards
  for (uint32_t i = 0; i < sentences.GetCount(); ++i) {
    auto* loop =
        SentenceAs<QEN_ScriptSentenceFor>(static_cast<QEN_ScriptSentence*>(sentences.Get(static_cast<int32_t>(i))));
    if (!loop) continue;
    ASSERT_NE(loop->compact, nullptr);
    ASSERT_EQ(loop->compact->typed.size(), 1u);
    for (const script_compact::TypedStep& step : loop->compact->typed[0]->steps) {
      kinds.push_back(step.kind);
      if (step.kind == script_compact::kCompoundGuarded) guarded.push_back(step.b);
    }
  }
  auto has = [&](uint8_t kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  EXPECT_TRUE(has(script_compact::kListAppendItem));
  EXPECT_TRUE(has(script_compact::kListReadItem));
  EXPECT_EQ(guarded, std::vector<uint16_t>{script_compact::kAddToLong});
}

// A text with its width, length and spare room; anything else by type and text.
std::string DescribeText(const QEN_ScriptValue* v) {
  const QEN_String* text = v->GetType() == TYPE_STRING ? v->GetStringPtr() : nullptr;
  if (!text) return DescribeDeep(v);
  std::string out = std::string(text->IsWide() ? "wide:" : "narrow:") + std::to_string(text->GetLength()) + "/" +
                    std::to_string(text->GetCapacity()) + ":";
  for (int i = 0; i < text->GetLength(); ++i)
    out += text->IsWide() ? std::to_string(text->GetWideText()[i]) + " " : std::string(1, text->At(i));
  return out;
}

void CompactLoopTest::ExpectSameRuns(const std::string& source, const char* function, const char* name, bool translated,
                                     std::initializer_list<const char*> variables) {
  QEN_ScriptObject* c = Compile(source, "Case.pi");
  ASSERT_NE(c, nullptr) << name << ": " << Error();
  QEN_ScriptSentence* loop = FirstLoop(c);
  if (!loop) {
    QEN_ScriptObjectFunction* f = Function(c, function);
    loop = f ? FirstLoopIn(f->sentences) : nullptr;
  }
  ASSERT_NE(loop, nullptr) << name;
  auto run = [&](bool compact) {
    PositionContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
    context.Run();
    std::vector<std::string> seen;
    for (const char* variable : variables) {
      QEN_ScriptObjectProperty* p = context.FindProperty(QEN_String(variable));
      seen.push_back(std::string(variable) + "=" + (p ? DescribeText(p) : "?"));
    }
    context.AddEndAndReports(&seen);
    return seen;
  };
  std::vector<std::string> walked = run(false);
  EXPECT_FALSE(Translated(loop)) << name << ": translated with the form off";
  std::vector<std::string> compact = run(true);
  EXPECT_EQ(Translated(loop), translated) << name;
  EXPECT_EQ(compact, walked) << name;
}

struct TextCase {
  const char* name;
  const char* body;  // the state's sentences
  bool compact;      // the first loop of the state (or else of Twice) is translated
};

// Loops appending text constants to text variables: a target that holds no
// text of its own goes through the tree walker, and the texts must come out
// the same, width and spare room included.
const TextCase kTextCases[] = {
    {"the bench's append", "t = \"\"; for (i = 0; i < n; i++) { t += \"ab\"; } a = _sizeof(t); b = t;", true},
    {"a typed text property grows in place", "for (i = 0; i < 40; i++) { text += \"yz\"; } a = _sizeof(text);", true},
    {"a wide constant onto a narrow text",
     "g = \"ab\"; for (i = 0; i < 3; i++) { g += \"\\u20AC!\"; g += \"c\"; } a = _sizeof(g);", true},
    {"a narrow constant onto a wide text", "g = \"\\u20AC\"; for (i = 0; i < 20; i++) { g += \"cd\"; } a = _sizeof(g);",
     true},
    {"an empty constant and an empty text",
     "g = \"\"; for (i = 0; i < 3; i++) { g += \"\"; } a = _sizeof(g); text = \"\"; "
     "for (i = 0; i < 3; i++) { text += \"q\"; }",
     true},
    {"a number target",
     "g = 5; for (i = 0; i < 3; i++) { g += \"ab\"; } d = 2.5; for (i = 0; i < 2; i++) { d += \"x\"; }", true},
    {"a list target", "l = [1]; for (i = 0; i < 3; i++) { l += \"ab\"; }", true},
    {"a null pointer target", "for (i = 0; i < 3; i++) { p += \"ab\"; b = i; }", true},
    {"an undefined variable", "for (i = 0; i < 3; i++) { v += \"ab\"; } a = v;", true},
    {"the target changes type under a call",
     "g = \"\"; for (i = 0; i < 6; i++) { g += \"ab\"; if (i == 2) { Numberize(); } if (i == 4) { Listify(); } "
     "c = i; } a = i;",
     true},
    {"a reference target", "g = \"x\"; Twice(g); a = g;", true},
    {"a number appended to a text", "g = \"\"; for (i = 0; i < 3; i++) { g += 5; } a = _sizeof(g);", true},
    {"a warning in the condition after the append",
     "i = 0; g = \"\"; while (i < 3 + 1 / z) { i++; g += \"ab\"; } a = i;", true},
    {"nested loops",
     "g = \"\"; for (y = 0; y < 4; y++) { for (x = 0; x < y; x++) { g += \"x\"; if (x == 2) { break; } } "
     "g += \"|\"; } a = _sizeof(g);",
     true},
    {"a text variable appended", "s = \"ab\"; g = \"\"; for (i = 0; i < n; i++) { g += s; } a = _sizeof(g);", true},
    {"typed and untyped text variables appended to each other",
     "g = \"q\"; for (i = 0; i < 5; i++) { g += text; text += g; } a = _sizeof(text);", true},
    {"a wide text variable onto a narrow one", "s = \"\\u20AC\"; g = \"a\"; for (i = 0; i < 4; i++) { g += s; }", true},
    {"a text appended to itself", "g = \"ab\"; for (i = 0; i < 3; i++) { g += g; } a = _sizeof(g);", true},
    {"a number variable onto a text", "g = \"a\"; k = 3; for (i = 0; i < 3; i++) { g += k; } a = _sizeof(g);", true},
    {"a text variable onto a number", "g = 1; s = \"x\"; for (i = 0; i < 3; i++) { g += s; b += i; }", true},
    {"a text variable that becomes a number", "s = \"ab\"; g = \"\"; for (i = 0; i < 4; i++) { g += s; s += i; }",
     true},
    {"a text variable stored to as well", "s = \"ab\"; g = \"\"; for (i = 0; i < 3; i++) { g += s; s = i; }", true},
    {"a typed text property stored to as well", "g = \"\"; for (i = 0; i < 3; i++) { g += text; text = i; }", true},
    {"a text variable taken away", "g = \"abcabc\"; s = \"b\"; for (i = 0; i < 2; i++) { g -= s; g += s; }", true},
    {"a text read as a number declines", "g = \"a\"; for (i = 0; i < 3; i++) { g += \"b\"; a = g + 1; }", false},
    {"a text assigned in the loop declines", "for (i = 0; i < 3; i++) { g = \"a\"; g += \"b\"; }", false},
    {"a property with accessors declines", "for (i = 0; i < 3; i++) { w += \"ab\"; } a = w;", false},
};

const char* const kTextHeader =
      "class Texts {\n"
      "  properties:\n"
      "    n : int = 7; z : int = 0; a = 0; b = 0; c = 0; d = 0; g = 0;\n"
      "    text : string = \"x\"; l : list; p : pointer(Texts); kept : string = \"\"; w : string = @(SetW, GetW);\n"
      "  function SetW(x) { kept = x; }\n"
      "  function GetW() { return kept; }\n"
      "  function Numberize() { g = 7; }\n"
      "  function Listify() { g = [1]; }\n"
      "  function Twice(&x) { for (i = 0; i < 3; i++) { x += \"ab\"; } }\n";

TEST_F(CompactLoopTest, TextStepsGiveTheTreeWalkersVariablesAndReports) {
  const char* header = kTextHeader;
  for (const TextCase& row : kTextCases) {
    ExpectSameRuns(std::string(header) + "  state \"Run\" { " + row.body + " }\n}\n", "Twice", row.name, row.compact,
                   {"a", "b", "c", "d", "g", "text", "l", "p", "kept"});
  }
}

// The bench's append runs in the typed steps, the text step among them.
TEST_F(CompactLoopTest, TextAppendRunsTyped) {
  QEN_ScriptObject* c = Compile(std::string("class Appends {\n") + kProperties + R"(  state "Run" {
    t = ""; for (i = 0; i < n; i++) { t += "ab"; } a = _sizeof(t);
  }
}
)",
                                "Appends.pi");
  ASSERT_NE(c, nullptr) << Error();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetInt(), 14);
  auto* loop = SentenceAs<QEN_ScriptSentenceFor>(FirstLoop(c));
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(loop->compact, nullptr);
  ASSERT_EQ(loop->compact->typed.size(), 1u);
  const std::vector<script_compact::TypedStep>& steps = loop->compact->typed[0]->steps;
  EXPECT_EQ(std::count_if(
                steps.begin(), steps.end(),
                [](const script_compact::TypedStep& step) { return step.kind == script_compact::kTextAppendInPlace; }),
            1);
}

// Typed steps compute by the rules themselves, not only as the tree walker
// does: single precision, wrap, and the division warning with int 0.
TEST_F(CompactLoopTest, TypedResultsAreTheRulesOnes) {
  QEN_ScriptObject* c = Compile(std::string("class Rules {\n") + kProperties + R"(  state "Run" {
    f = fl + 0.1; for (i = 0; i < 3; i++) { f = f * 1.1 + 0.3; } a = f;
    x = big; for (i = 0; x > 0; i++) { x += 10; } b = x;
    q = db + 1; for (i = 0; i < 2; i++) { q = q / (db + i); } c = q;
    s = lw; for (i = 0; i < 5; i++) { s += i * 1000000000; } d = s;
  }
}
)",
                                "TypedRules.pi");
  ASSERT_NE(c, nullptr) << Error();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  float f = 0.0f + 0.1f;
  for (int i = 0; i < 3; ++i) f = f * 1.1f + 0.3f;
  const QEN_ScriptValue* a = context.FindProperty(QEN_String("a"));
  EXPECT_EQ(a->GetType(), TYPE_FLOAT);
  EXPECT_EQ(a->GetFloat(), f);
  const QEN_ScriptValue* b = context.FindProperty(QEN_String("b"));
  EXPECT_EQ(b->GetType(), TYPE_INT);
  EXPECT_EQ(b->GetInt(), static_cast<int32_t>(2147483600u + 50u));
  // 1.0 / 0.0 warns and gives int 0; int 0 / 1.0 is then a double again.
  const QEN_ScriptValue* q = context.FindProperty(QEN_String("c"));
  EXPECT_EQ(q->GetType(), TYPE_DOUBLE);
  EXPECT_EQ(q->GetDouble(), 0.0);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_NE(context.reports[0].line.find("Division by zero"), std::string::npos) << context.reports[0].line;
  // i * 1000000000 wraps as an int before it is added to the long.
  int64_t s = 0;
  for (int32_t i = 0; i < 5; ++i) s += static_cast<int32_t>(static_cast<uint32_t>(i) * 1000000000u);
  const QEN_ScriptValue* d = context.FindProperty(QEN_String("d"));
  EXPECT_EQ(d->GetType(), TYPE_LONG);
  EXPECT_EQ(d->GetLong(), s);
}

// Spot checks that the compared runs compute what they should, so that the
// comparison above cannot pass on two equal wrong answers.
TEST_F(CompactLoopTest, ResultsAreTheRulesOnes) {
  QEN_ScriptObject* c = Compile(std::string("class Loops {\n") + kProperties + R"(  state "Run" {
    s = 0; for (i = 0; i < n; i++) { s += i; } a = s;
    x = big; for (i = 0; i < 2; i++) { x = x + 100; } b = x;
    z = 0; y = 9; for (i = 0; i < 1; i++) { y = y / z; } c = y;
    f = fl + 0.1; for (i = 0; i < 1; i++) { f = f * 3; } d = f;
  }
}
)",
                                "Rules.pi");
  ASSERT_NE(c, nullptr) << Error();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetInt(), 21);
  const QEN_ScriptValue* b = context.FindProperty(QEN_String("b"));
  EXPECT_EQ(b->GetType(), TYPE_INT);
  EXPECT_EQ(b->GetInt(), static_cast<int32_t>(2147483600u + 200u));
  const QEN_ScriptValue* y = context.FindProperty(QEN_String("c"));
  EXPECT_EQ(y->GetType(), TYPE_INT);
  EXPECT_EQ(y->GetInt(), 0);
  ASSERT_EQ(context.reports.size(), 1u);
  EXPECT_FALSE(context.reports[0].error);
  const QEN_ScriptValue* f = context.FindProperty(QEN_String("d"));
  EXPECT_EQ(f->GetType(), TYPE_FLOAT);
  EXPECT_EQ(f->GetFloat(), (0.0f + 0.1f) * 3.0f);
}

// A property with a setter hears every write: its loop stays with the tree
// walker, and the setter runs as often either way.
TEST_F(CompactLoopTest, PropertyWithSetterDeclines) {
  QEN_ScriptObject* c = Compile(R"(class Watched {
  properties:
    seen : int = 0;
    kept : int = 0;
    v : int = @(SetV, GetV);
  function SetV(x) { seen++; kept = x; }
  function GetV() { return kept; }
  state "Run" { for (i = 0; i < 5; i++) { v = i; } }
}
)",
                                "Watched.pi");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptSentence* loop = FirstLoop(c);
  ASSERT_NE(loop, nullptr);
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_FALSE(Translated(loop));
  EXPECT_EQ(context.FindProperty(QEN_String("seen"))->GetInt(), 5);
  EXPECT_EQ(context.FindProperty(QEN_String("kept"))->GetInt(), 4);
}

}  // namespace

// ---- Natives called in a loop ----
// Each call of a test native is logged with its arguments as it saw them:
// both runs must make the same calls, in the same order, with the same values.
std::vector<std::string> g_native_calls;
std::map<std::string, int32_t> g_native_store;

std::string Text(const QEN_ScriptValue* v) {
  QEN_String text;
  v->GetString(text);
  return text.CStr();
}
std::string Seen(const char* name, QEN_Array* arguments) {
  std::string line = std::string(name) + "(";
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) {
    auto* v = static_cast<const QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
    line += std::to_string(v->GetType()) + ":" + Text(v) + (i + 1 < arguments->GetCount() ? "," : "");
  }
  g_native_calls.push_back(line + ")");
  return line;
}
const QEN_ScriptValue* Argument(QEN_Array* arguments, int32_t i) {
  return static_cast<const QEN_ScriptValue*>(arguments->Get(i));
}
QEN_ScriptValue* IntResult(QEN_ScriptContext* context, int32_t n) {
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetInt(n);
  return r;
}

QEN_ScriptValue* NNote(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Note", arguments);
  return nullptr;
}
QEN_ScriptValue* NOdd(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Odd", arguments);
  return IntResult(context, Argument(arguments, 0)->GetInt() % 2);
}
QEN_ScriptValue* NBelow(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Below", arguments);
  return IntResult(context, Argument(arguments, 0)->GetInt() < Argument(arguments, 1)->GetInt() ? 1 : 0);
}
QEN_ScriptValue* NPut(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Put", arguments);
  g_native_store[Text(Argument(arguments, 0))] = Argument(arguments, 1)->GetInt();
  return nullptr;
}
QEN_ScriptValue* NHas(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Has", arguments);
  return IntResult(context, g_native_store.count(Text(Argument(arguments, 0))) ? 1 : 0);
}
// The stored number, or a text for a key not there.
QEN_ScriptValue* NGet(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Get", arguments);
  auto found = g_native_store.find(Text(Argument(arguments, 0)));
  if (found != g_native_store.end()) return IntResult(context, found->second);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetString(QEN_String("none"));
  return r;
}
QEN_ScriptValue* NDigits(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Digits", arguments);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetString(QEN_String(std::to_string(Argument(arguments, 0)->GetInt()).c_str()));
  return r;
}
QEN_ScriptValue* NNothing(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Nothing", arguments);
  return nullptr;
}
QEN_ScriptValue* NHandle(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Handle", arguments);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetPointer(nullptr, 4321, QEN_String());
  return r;
}
// Fails as a native's script error does: reported, and the run aborted.
QEN_ScriptValue* NFail(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Fail", arguments);
  if (Argument(arguments, 0)->GetInt() == 2) {
    context->ReportErrorHere(SCRIPT_ERROR_TEXT, "native failed", nullptr, false);
    context->AbortRun();
  }
  return nullptr;
}
// Whether a handle names a live object; one that does not is reported as a
// native reports a bad pointer, and the run aborted.
QEN_ScriptValue* NLive(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Live", arguments);
  if (HandleLookup(Argument(arguments, 0)->GetPointerHandle(), 0)) return IntResult(context, 1);
  context->ReportErrorHere(SCRIPT_ERROR_TEXT, "Live is Bad Pointer", nullptr, false);
  context->AbortRun();
  return IntResult(context, 0);
}
// A list of the number and a text of it.
QEN_ScriptValue* NPair(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Pair", arguments);
  QEN_ScriptValue* r = context->NewValue();
  QEN_ScriptList* list = r ? ScriptList_MakeValue(r) : nullptr;
  int32_t n = Argument(arguments, 0)->GetInt();
  ScriptList_AddInt(n, list, context);
  ScriptList_AddString(QEN_String(("p" + std::to_string(n)).c_str()), list, context);
  return r;
}
// Writes into the value it was given.
QEN_ScriptValue* NBump(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Bump", arguments);
  auto* v = static_cast<QEN_ScriptValue*>(arguments->Get(0));
  v->SetInt(v->GetInt() + 10);
  return nullptr;
}
// Gives the running object's property a a text.
QEN_ScriptValue* NRetype(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("Retype", arguments);
  if (QEN_ScriptObjectProperty* a = context->FindProperty(QEN_String("a"))) a->SetString(QEN_String("t"));
  return nullptr;
}

// Gives back the value it was given (owned by the call, not a new one).
QEN_ScriptValue* NSame(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Same", arguments);
  return static_cast<QEN_ScriptValue*>(arguments->Get(0));
}
// Turns the values it was given into texts.
QEN_ScriptValue* NSpell(QEN_Array* arguments, QEN_ScriptContext*) {
  Seen("Spell", arguments);
  for (uint32_t i = 0; i < arguments->GetCount(); ++i) {
    auto* v = static_cast<QEN_ScriptValue*>(arguments->Get(static_cast<int32_t>(i)));
    v->SetString(QEN_String(("s" + Text(v)).c_str()));
  }
  return nullptr;
}

// A store of the dictionary's shape under the handle N_Handle gives, its
// natives with fast forms taking the plain calls (that handle, a text key, a
// stored plain number). A fast form logs the call it takes as the ordinary
// native logs it, so both runs show the same calls either way; the calls
// the fast forms took are counted.
std::map<std::string, std::unique_ptr<QEN_ScriptValue>> g_fast_store;
int g_fast_taken = 0;
constexpr uint32_t kStoreHandle = 4321;

// The handle the ordinary call was given, read as the dictionary's natives
// read it; another than the store's is reported as they report it.
bool StoreHandle(QEN_Array* arguments, QEN_ScriptContext* context, const char* name) {
  const QEN_ScriptValue* h = Argument(arguments, 0);
  if ((h->GetType() == TYPE_POINTER ? h->GetPointerHandle() : h->GetPointer()) == kStoreHandle) return true;
  context->ReportErrorHere(SCRIPT_ERROR_TEXT, (std::string(name) + " is Bad Pointer").c_str(), nullptr, false);
  return false;
}
QEN_ScriptValue* Stored(QEN_Array* arguments) {
  auto found = g_fast_store.find(Text(Argument(arguments, 1)));
  return found == g_fast_store.end() ? nullptr : found->second.get();
}
QEN_ScriptValue* FHas(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("FHas", arguments);
  return IntResult(context, StoreHandle(arguments, context, "F_Has") && Stored(arguments) ? 1 : 0);
}
// A copy of the stored value; an int 0 for a key not there.
QEN_ScriptValue* FGet(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("FGet", arguments);
  QEN_ScriptValue* stored = StoreHandle(arguments, context, "F_Get") ? Stored(arguments) : nullptr;
  if (!stored) return IntResult(context, 0);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->Assign(*stored);
  return r;
}
// Stores a copy under the key, over what is there.
QEN_ScriptValue* FPut(QEN_Array* arguments, QEN_ScriptContext* context) {
  Seen("FPut", arguments);
  if (!StoreHandle(arguments, context, "F_Put")) return nullptr;
  std::unique_ptr<QEN_ScriptValue>& stored = g_fast_store[Text(Argument(arguments, 1))];
  if (!stored) stored = std::make_unique<QEN_ScriptValue>();
  stored->Assign(*Argument(arguments, 2));
  return nullptr;
}
QEN_ScriptValue* FClear(QEN_Array*, QEN_ScriptContext*) {
  g_fast_store.clear();
  return nullptr;
}
void ForgetFastStore() { g_fast_store.clear(); }
// F_Has's work through another callback, which has no fast form.
QEN_ScriptValue* FHasPlain(QEN_Array* arguments, QEN_ScriptContext* context) {
  g_native_calls.push_back("plain");
  return FHas(arguments, context);
}
// The call N_Swap turns to FHasPlain.
QEN_ScriptSentenceCall* g_swapped = nullptr;
QEN_ScriptValue* NSwap(QEN_Array*, QEN_ScriptContext*) {
  if (g_swapped) g_swapped->target = reinterpret_cast<void*>(FHasPlain);
  return nullptr;
}
QEN_ScriptValue* NProfile(QEN_Array*, QEN_ScriptContext* context) {
  context->GetScript()->SetProfiling(true);
  return nullptr;
}

// Logs a call a fast form took as Seen logs the ordinary call: a number
// argument as the value it would have been passed in.
void SeenFast(const char* name, const native_fast::Argument* arguments, uint32_t count) {
  std::string line = std::string(name) + "(";
  for (uint32_t i = 0; i < count; ++i) {
    const native_fast::Argument& argument = arguments[i];
    QEN_ScriptValue number;
    switch (argument.number.tag) {
      case TYPE_INT: number.SetInt(argument.number.i); break;
      case TYPE_LONG: {
        auto bits = static_cast<uint64_t>(argument.number.l);
        number.SetLong(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
        break;
      }
      case TYPE_FLOAT: number.SetFloat(argument.number.f); break;
      case TYPE_DOUBLE: number.SetDouble(argument.number.d); break;
      default: number.SetBool(argument.number.i); break;
    }
    const QEN_ScriptValue* v = argument.value ? argument.value : &number;
    line += std::to_string(v->GetType()) + ":" + Text(v) + (i + 1 < count ? "," : "");
  }
  g_native_calls.push_back(line + ")");
  ++g_fast_taken;
}
// The stored value of a plain call; false when the call is not plain.
bool FastStored(const native_fast::Argument* arguments, QEN_ScriptValue** stored) {
  uint32_t handle = 0;
  const QEN_String* key = native_fast::TextOf(arguments[1]);
  if (!key || !native_fast::HandleOf(arguments[0], &handle) || handle != kStoreHandle) return false;
  auto found = g_fast_store.find(key->CStr());
  *stored = found == g_fast_store.end() ? nullptr : found->second.get();
  return true;
}
bool FastHas(const native_fast::Argument* arguments, uint32_t count, native_fast::Number* result) {
  QEN_ScriptValue* stored = nullptr;
  if (count != 2 || !FastStored(arguments, &stored)) return false;
  SeenFast("FHas", arguments, count);
  *result = script_compact::MakeInt(stored ? 1 : 0);
  return true;
}
bool FastGet(const native_fast::Argument* arguments, uint32_t count, native_fast::Number* result) {
  QEN_ScriptValue* stored = nullptr;
  if (count != 2 || !FastStored(arguments, &stored) || !native_fast::ValueNumber(stored, result)) return false;
  SeenFast("FGet", arguments, count);
  return true;
}
bool FastPut(const native_fast::Argument* arguments, uint32_t count, native_fast::Number*) {
  QEN_ScriptValue* stored = nullptr;
  native_fast::Number number;
  if (count != 3 || !FastStored(arguments, &stored) || !native_fast::NumberOf(arguments[2], &number) ||
      !native_fast::AssignNumber(stored, number))
    return false;
  SeenFast("FPut", arguments, count);
  return true;
}

void RegisterTestNatives(NativeLibrary* library) {
  struct Entry {
    const char* name;
    NativeCallback callback;
    int32_t min, max;
    int32_t result;
  };
  const Entry entries[] = {
      {"N_Note", NNote, 1, 4, TYPE_VOID},        {"N_Odd", NOdd, 1, 1, TYPE_INT},
      {"N_Below", NBelow, 2, 2, TYPE_INT},       {"N_Put", NPut, 2, 2, TYPE_VOID},
      {"N_Has", NHas, 1, 1, TYPE_INT},           {"N_Get", NGet, 1, 1, TYPE_VALUE},
      {"N_Digits", NDigits, 1, 1, TYPE_STRING},  {"N_Nothing", NNothing, 0, 0, TYPE_INT},
      {"N_Handle", NHandle, 0, 0, TYPE_POINTER}, {"N_Fail", NFail, 1, 1, TYPE_VOID},
      {"N_Bump", NBump, 1, 1, TYPE_VOID},        {"N_Retype", NRetype, 0, 0, TYPE_VOID},
      {"N_Live", NLive, 1, 1, TYPE_INT},         {"N_Pair", NPair, 1, 1, TYPE_LIST_VALUES},
      {"N_Same", NSame, 1, 1, TYPE_VALUE},       {"N_Spell", NSpell, 1, 3, TYPE_VOID},
      {"F_Has", FHas, 2, 2, TYPE_INT},           {"F_Get", FGet, 2, 2, TYPE_VALUE},
      {"F_Put", FPut, 3, 3, TYPE_VOID},          {"F_Clear", FClear, 0, 0, TYPE_VOID},
      {"N_Swap", NSwap, 0, 0, TYPE_VOID},        {"N_Profile", NProfile, 0, 0, TYPE_VOID},
  };
  for (const Entry& e : entries)
    ASSERT_EQ(library->RegisterFunction(QEN_String(e.name), e.callback, e.min, e.max,
                                        QEN_ScriptType(e.result, QEN_String()), 0),
              1)
        << e.name;
  native_fast::Register(reinterpret_cast<const void*>(FHas), FastHas, native_fast::Gives::kInt);
  native_fast::Register(reinterpret_cast<const void*>(FGet), FastGet, native_fast::Gives::kNumber);
  native_fast::Register(reinterpret_cast<const void*>(FPut), FastPut, native_fast::Gives::kNothing);
}

// Loops calling natives with texts, handles and numbers: made in the form
// where the call's operands are plain, handed whole to the tree walker
// where they are not, and either way the same calls, variables and reports.
const LoopCase kNativeCases[] = {
    {"texts, handles and numbers passed",
     "h = N_Handle(); for (i = 0; i < 3; i++) { N_Note(text, i, h, \"lit\"); N_Note(i * 2.5, lw + i, fl, 7); "
     "N_Note(i < 2, db); a += i; } b = h;",
     true},
    {"a native deciding an if", "for (i = 0; i < 6; i++) { if (N_Odd(i)) { a += i; } else { b += 1; } }", true},
    {"natives in loop conditions, plain and negated",
     "i = 0; while (N_Below(i, 4)) { i++; if (!N_Odd(i)) { c += i; } } a = i; "
     "do { b++; } while (!N_Below(5, b)); d = 0; for (e = 0; N_Below(e, 3); e++) { d += e; }",
     true},
    {"natives deciding conditions negated before their brackets",
     "for (i = 0; i < 6; i++) { if !(N_Odd(i - 3)) { a += i; } else { b += 1; } if (N_Odd(i - 3)) { e++; } } "
     "c = 0; while !(N_Below(5, c)) { c++; } do { d++; } while !(N_Below(3, d));",
     true},
    {"the dictionary's shape",
     "k = [\"x\", \"y\", \"z\", \"w\"]; N_Put(\"x\", 1); N_Put(\"z\", 5); "
     "for (r = 0; r < 3; r++) { for (i = 0; i < 4; i++) { g = k[i]; if (N_Has(g)) { N_Put(g, N_Get(g) + 1); } } } "
     "a = N_Get(\"x\"); b = N_Get(\"z\"); c = N_Get(\"w\"); d = g;",
     true},
    {"results of other types deciding an if",
     "for (i = 0; i < 4; i++) { if (N_Digits(i)) { a += 1; } if (N_Nothing()) { b += 1; } if (N_Handle()) { c++; } }",
     true},
    {"a native's error ends the run", "for (i = 0; i < 5; i++) { N_Fail(i); a += i; } b = 1;", true},
    {"a native's error in a condition ends the run",
     "for (i = 0; i < 5; i++) { if (N_Odd(i)) { N_Fail(i + 1); } a += i; } b = 1;", true},
    {"a stale handle's error in a condition ends the run",
     "h = N_Handle(); for (i = 0; i < 3; i++) { a += i; if (N_Live(h)) { b++; } c++; } d = 1;", true},
    {"a native writing into the variable given", "c = 1; for (i = 0; i < 3; i++) { N_Bump(c); d += c; }", true},
    {"a native giving a number variable a text",
     "for (i = 0; i < 5; i++) { a += i; if (i == 2) { N_Retype(); } b += i; } c = a;", true},
    {"a list passed as it is", "l = [1, 2]; for (i = 0; i < 3; i++) { N_Note(l, i); l += [i]; } a = l;", true},
    {"a warning before the call is made once", "for (i = 0; i < 2; i++) { N_Note(5 / z, text); a += i; }", true},
    {"results taken as numbers, a text among them",
     "N_Put(\"x\", 3); for (i = 0; i < 3; i++) { a = N_Odd(i) + i; b += N_Get(\"x\"); c = N_Get(\"q\"); }", true},
    // A sentence handed over after some of its natives ran: none is called twice.
    {"a text result after a number in one sentence",
     "N_Put(\"x\", 2); for (i = 0; i < 3; i++) { a = N_Get(\"x\") + N_Get(\"q\") + i; b += i; }", true},
    {"a list item that is no number after a native's number",
     "l = [1, \"t\", 3]; for (i = 0; i < 3; i++) { a = N_Odd(i) * 10 + l[i]; b += i; }", true},
    {"a list operand after a native's number",
     "l = [1]; for (i = 0; i < 3; i++) { N_Note(l, N_Odd(i) + 1); c = N_Odd(i) + N_Odd(i + 1); }", true},
    {"natives' numbers in conditions",
     "N_Put(\"x\", 2); for (i = 0; i < 5; i++) { if (N_Get(\"x\") + i > 3) { a++; } "
     "while (N_Odd(b) * 2 < 1) { b++; } if (N_Get(\"q\") == \"none\") { c++; } }",
     true},
    {"natives giving nothing or failing inside an expression",
     "h = N_Handle(); for (i = 0; i < 5; i++) { a = N_Nothing(); b = N_Odd(i) + N_Nothing(); c += i; "
     "if (i == 3) { d = N_Odd(i) + N_Live(h); } }",
     true},
    {"a native on a side of && that may not run", "for (i = 0; i < 4; i++) { a = i > 1 && N_Odd(i); c += i; }",
     true},
    {"a warning after a native's number", "for (i = 0; i < 2; i++) { a = N_Odd(i + 1) / z; N_Note(b / z); c += i; }",
     true},
    {"nested natives giving numbers",
     "N_Put(\"x\", 4); for (i = 0; i < 3; i++) { N_Put(\"x\", N_Get(\"x\") + N_Odd(N_Get(\"x\") + i)); }",
     true},
    {"a native's result given to another", "for (i = 0; i < 2; i++) { N_Note(N_Digits(i), string(i)); a += i; }",
     true},
    {"a native beside a pseudo call that only looks",
     "for (i = 0; i < 2; i++) { N_Note(_sizeof(text), _typeof(i)); a += i; }", true},
    {"natives' results stored, whatever they are",
     "for (i = 0; i < 4; i++) { g = N_Digits(i); l = N_Pair(i * 3); a += l[0]; b = _sizeof(l[1]) + int(l[0]); "
     "h = N_Handle(); c = N_Nothing(); e = N_Odd(i); d += e; } ",
     true},
    {"natives' results stored into typed variables",
     "for (i = 0; i < 3; i++) { n = N_Digits(i + 5); db = N_Odd(i); text = N_Odd(i); fl = N_Pair(i); a += n; }",
     true},
    {"a stored native's operand that is a list", "l = [2]; for (i = 0; i < 2; i++) { g = N_Pair(l); l = i; }", true},
    // A number operand's value serves the next call in its place too.
    {"a native giving back the number it was given",
     "for (i = 0; i < 3; i++) { a += N_Same(i * 2); b = N_Same(i + 0.5); if (N_Same(i - 1)) { c++; } "
     "N_Note(i * 3, d); d = N_Same(d + 1) + N_Same(db + i); }",
     true},
    {"a native turning the number it was given into a text",
     "for (i = 0; i < 3; i++) { N_Spell(i * 2); N_Note(i + 1, i * 1.5); c += N_Odd(i + 1); N_Spell(i + 0.5); N_Bump(i + 4); }",
     true},
    // Numbers in later places turned into texts, one place left a number.
    {"a native turning numbers in later places into texts",
     "for (i = 0; i < 3; i++) { N_Spell(d, i * 2, i + 1); N_Note(d, i * 3, i + 2); N_Spell(i + 7, d, db + i); "
     "N_Note(i + 5, i * 4, i - 1); }",
     true},
    {"numbers of other types in one argument place",
     "for (i = 0; i < 4; i++) { N_Note(i * 2.5); N_Note(lw + i); N_Note(i < 2); N_Note(db * i); a += N_Odd(i + 1); }",
     true},
    // Natives with fast forms: the plain calls taken by them, every other
    // made the ordinary way, with its reports.
    {"fast forms: hits and misses",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); F_Put(h, \"z\", 2.5); l = [\"x\", \"y\", \"z\", \"X\"]; "
     "for (r = 0; r < 3; r++) { for (i = 0; i < 4; i++) { g = l[i]; "
     "if (F_Has(h, g)) { F_Put(h, g, F_Get(h, g) + r); a++; } else { b++; } if !(F_Has(h, g)) { b += 10; } if (!F_Has(h, g)) { b += 100; } } } "
     "c = F_Get(h, \"x\"); d = F_Get(h, \"z\"); e = F_Get(h, \"y\");",
     true},
    {"fast forms: a stored value that is no number",
     "F_Clear(); h = N_Handle(); F_Put(h, \"t\", \"tx\"); F_Put(h, \"u\", l); F_Put(h, \"x\", 1); F_Put(h, \"w\", \"w\"); "
     "for (i = 0; i < 4; i++) { a = F_Get(h, \"t\") + i; if (F_Get(h, \"u\")) { b++; } "
     "if (i == 2) { F_Put(h, \"t\", i); } F_Put(h, \"x\", \"s\"); F_Put(h, \"x\", i); c += F_Get(h, \"x\"); "
     "g = F_Get(h, \"x\") + F_Get(h, \"w\"); } "
     "d = F_Get(h, \"t\"); e = F_Get(h, \"u\");",
     true},
    {"fast forms: bad handles",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); "
     "for (i = 0; i < 3; i++) { if (F_Has(i, \"x\")) { a++; } b += F_Get(0, \"x\"); F_Put(text, \"x\", i); "
     "c += F_Get(h, \"x\"); }",
     true},
    {"fast forms: number keys and keys read from a list",
     "F_Clear(); h = N_Handle(); F_Put(h, \"5\", 7); F_Put(h, \"x\", 1); l = [\"x\", 5]; "
     "for (i = 0; i < 4; i++) { if (F_Has(h, i + 4)) { a += F_Get(h, 5); } F_Put(h, 5, i * 0.5); "
     "b += F_Get(h, l[0]); if (F_Has(h, l[1])) { c++; } } d = F_Get(h, \"5\");",
     true},
    {"fast forms: numbers of every type in and out",
     "F_Clear(); h = N_Handle(); F_Put(h, \"l\", lw); F_Put(h, \"f\", fl); F_Put(h, \"d\", db); F_Put(h, \"n\", n); F_Put(h, \"m\", 3); "
     "l = [3, 4.5]; for (i = 0; i < 4; i++) { F_Put(h, \"l\", F_Get(h, \"l\") + i); F_Put(h, \"f\", F_Get(h, \"f\") * 2); "
     "F_Put(h, \"d\", F_Get(h, \"d\") - fl); F_Put(h, \"n\", i < 2); e = 1 - e; g = l[e]; F_Put(h, \"x\", g); "
     "F_Put(h, \"x\", g + 0); F_Put(h, \"n\", n); n += F_Get(h, \"n\"); F_Put(h, \"m\", F_Get(h, \"m\") * 0.5); } "
     "a = F_Get(h, \"l\"); b = F_Get(h, \"f\"); c = F_Get(h, \"d\") + F_Get(h, \"m\"); d = F_Get(h, \"x\") + n;",
     true},
    // Loops of numbers, the fast forms' steps among their typed steps.
    {"fast forms in a typed loop: texts read from a list, hits and misses",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); F_Put(h, \"y\", 2.5); l = [\"x\", \"y\", \"q\"]; "
     "for (i = 0; i < 9; i++) { j = i % 3; g = l[j]; if (F_Has(h, g)) { F_Put(h, g, F_Get(h, g) + i); a += 2; } "
     "else { b++; } c += i; } d = F_Get(h, \"x\"); e = F_Get(h, \"y\");",
     true},
    {"fast forms' numbers in typed arithmetic and comparisons",
     "F_Clear(); h = N_Handle(); F_Put(h, \"i\", 3); F_Put(h, \"l\", lw); F_Put(h, \"f\", fl); F_Put(h, \"d\", db); "
     "for (i = 0; i < 6; i++) { a = F_Get(h, \"i\") * i - F_Get(h, \"l\"); b = i + F_Get(h, \"f\"); "
     "c = (F_Get(h, \"d\") < i) + (i >= F_Get(h, \"i\")) + c; d = F_Get(h, \"i\") % 2 + F_Get(h, \"l\") / 2; "
     "e = F_Get(h, \"f\") - F_Get(h, \"d\") * F_Get(h, \"l\"); n += a; } g = F_Get(h, \"i\") / z;",
     true},
    // Only typed steps between the calls: each call after the first runs
    // with its checks made before.
    {"fast forms deciding negated conditions in a typed loop",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); "
     "for (i = 0; i < 5; i++) { if !(F_Has(h, \"y\")) { a++; } if !(F_Has(h, \"x\")) { b += 10; } "
     "if (F_Has(h, \"x\")) { c += i; } }",
     true},
    // The tree walker finishing a sentence takes the number the typed
    // loop's fast call gave before in it, rather than calling it again.
    {"a fast form's number taken over by the tree walker later in its sentence",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); l = [1, 2, 3, \"t\", 4]; "
     "for (i = 0; i < 5; i++) { c += F_Get(h, \"x\") + l[i]; F_Put(h, \"x\", i + 2); }",
     true},
    {"a fast form's int divided and taken modulo",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 7); "
     "for (i = 1; i < 5; i++) { a += F_Get(h, \"x\") % i; b += F_Get(h, \"x\") / i; c += F_Get(h, \"x\") * i; }",
     true},
    {"a fast form's number divided by zero midway",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 6); "
     "for (i = 0; i < 4; i++) { z = 2 - i; a += F_Get(h, \"x\") / z; b = F_Get(h, \"x\") % z; c += i; }",
     true},
    // A call the fast form declines midway, made the ordinary way: the tree
    // walker finishes its sentence, changing a typed variable's type.
    {"a fast form declining midway changes a typed variable's type",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 2); "
     "for (i = 0; i < 5; i++) { if (i == 2) { F_Put(h, \"x\", \"t\"); } a = 0; a += F_Get(h, \"x\"); "
     "if (F_Has(h, \"x\")) { b += i; } c += i; d = a; } e = F_Get(h, \"x\");",
     true},
    {"fast forms declining for a bad handle and a text stored",
     "F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1); g = h; "
     "for (i = 0; i < 4; i++) { if (i == 1) { g = i; } if (i == 2) { g = h; F_Put(h, \"x\", \"s\"); } "
     "if (F_Has(g, \"x\")) { a += 1; } b += F_Get(g, \"x\"); c += i; }",
     true},
    {"a text read from a list into a variable later read as a number",
     "F_Clear(); h = N_Handle(); l = [1, \"t\", 2.5, \"u\"]; "
     "for (i = 0; i < 4; i++) { g = l[i]; F_Put(h, \"k\", g); a += F_Get(h, \"k\"); b = g; c += i; }",
     true},
    // More fast calls than a typed run keeps the arguments of: the later
    // ones gather theirs per call. Numbers of every type computed.
    {"fast forms past the kept arguments",
     "F_Clear(); h = N_Handle(); for (i = 0; i < 3; i++) { "
     "F_Put(h, \"k0\", i); F_Put(h, \"k1\", i * 2.5); F_Put(h, \"k2\", lw + i); F_Put(h, \"k3\", fl * i); "
     "F_Put(h, \"k4\", i); F_Put(h, \"k5\", i * 2.5); F_Put(h, \"k6\", lw + i); F_Put(h, \"k7\", fl * i); "
     "F_Put(h, \"k8\", i); F_Put(h, \"k9\", i * 2.5); F_Put(h, \"k10\", lw + i); F_Put(h, \"k11\", fl * i); "
     "F_Put(h, \"k12\", i); F_Put(h, \"k13\", i * 2.5); F_Put(h, \"k14\", lw + i); F_Put(h, \"k15\", fl * i); "
     "F_Put(h, \"k16\", i); "
     "a += F_Get(h, \"k0\") + F_Get(h, \"k16\"); b = F_Get(h, \"k1\") + F_Get(h, \"k14\"); "
     "c = F_Get(h, \"k2\") * F_Get(h, \"k15\"); d += F_Get(h, \"k3\"); } e = F_Get(h, \"k13\");",
     true},
    {"a loop without natives stays declined", "for (i = 0; i < 2; i++) { g = \"a\"; a += i; }", false},
};

const char* const kNativeHeader =
    "class Natives {\n"
    "  properties:\n"
    "    n : int = 7; lw : long = 5; fl : float = 0.5; db : double = 0.25; z = 0;\n"
    "    a = 0; b = 0; c = 0; d = 0; e = 0; g = 0; h = 0; text : string = \"tx\"; l : list;\n";

TEST_F(CompactLoopTest, NativeCallsGiveTheTreeWalkersCallsVariablesAndReports) {
  RegisterTestNatives(library_);
  for (const LoopCase& row : kNativeCases) {
    QEN_ScriptObject* c = Compile(std::string(kNativeHeader) + "  state \"Run\" { " + row.body + " }\n}\n", "Case.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    QEN_ScriptSentence* loop = FirstLoop(c);
    ASSERT_NE(loop, nullptr) << row.name;
    auto run = [&](bool compact) {
      g_native_calls.clear();
      g_native_store.clear();
      PositionContext context;
      context.SetCompactForm(compact);
      EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
      context.Run();
      std::vector<std::string> seen = g_native_calls;
      for (const char* name : {"a", "b", "c", "d", "e", "g", "h", "l", "text"}) {
        QEN_ScriptObjectProperty* p = context.FindProperty(QEN_String(name));
        seen.push_back(std::string(name) + "=" + (p ? DescribeDeep(p) : "?"));
      }
      context.AddEndAndReports(&seen);
      return seen;
    };
    std::vector<std::string> walked = run(false);
    EXPECT_FALSE(Translated(loop)) << row.name << ": translated with the form off";
    std::vector<std::string> compact = run(true);
    EXPECT_EQ(Translated(loop), row.compact) << row.name;
    EXPECT_EQ(compact, walked) << row.name;
  }
}

// A loop of numbers calling natives runs typed: the natives' steps are
// guarded steps of the typed form (a native's number inside another's
// arguments too, the sentence not handed over), and the truth a native
// gives is a known bool to the jump after it.
TEST_F(CompactLoopTest, NativeCallsKeepTheTypedSteps) {
  RegisterTestNatives(library_);
  QEN_ScriptObject* c = Compile(std::string(kNativeHeader) + R"(  state "Run" {
    N_Put("x", 1); s = 0;
    for (i = 0; i < 40; i++) { if (N_Odd(i)) { N_Put("x", N_Get("x") + i); s += 2; } }
    a = N_Get("x"); b = s;
  }
}
)",
                                "Typed.pi");
  ASSERT_NE(c, nullptr) << Error();
  g_native_store.clear();
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetInt(), 401);
  EXPECT_EQ(context.FindProperty(QEN_String("b"))->GetInt(), 40);
  EXPECT_TRUE(context.reports.empty());
  auto* loop = SentenceAs<QEN_ScriptSentenceFor>(FirstLoop(c));
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(loop->compact, nullptr);
  ASSERT_EQ(loop->compact->typed.size(), 1u);
  std::vector<uint8_t> kinds;
  for (const script_compact::TypedStep& step : loop->compact->typed[0]->steps) kinds.push_back(step.kind);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kTreeGuarded), 3);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kJumpIfFalseBool), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kAddToInt), 1);
  for (const script_compact::Step& step : loop->compact->steps) EXPECT_NE(step.kind, script_compact::kHandSentence);
}

// A dictionary-shaped loop whose natives all have fast forms: their steps,
// the text read from a list and the arithmetic on a native's number are
// typed steps, and the fast forms take every plain call.
TEST_F(CompactLoopTest, FastFormsRunAmongTheTypedSteps) {
  RegisterTestNatives(library_);
  QEN_ScriptObject* c = Compile(std::string(kNativeHeader) + R"(  state "Run" {
    F_Clear(); h = N_Handle(); l = ["x", "y", "z"]; F_Put(h, "x", 1); F_Put(h, "z", 4);
    for (i = 0; i < 30; i++) { j = i % 3; g = l[j]; if (F_Has(h, g)) { F_Put(h, g, F_Get(h, g) + 1); } }
    a = F_Get(h, "x"); b = F_Get(h, "z");
  }
}
)",
                                "Fast.pi");
  ASSERT_NE(c, nullptr) << Error();
  g_fast_taken = 0;
  PositionContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  EXPECT_TRUE(context.reports.empty());
  EXPECT_EQ(context.FindProperty(QEN_String("a"))->GetInt(), 11);
  EXPECT_EQ(context.FindProperty(QEN_String("b"))->GetInt(), 14);
  // Per round: the key tested; a key there read and written.
  EXPECT_EQ(g_fast_taken, 30 + 2 * 20);
  auto* loop = SentenceAs<QEN_ScriptSentenceFor>(FirstLoop(c));
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(loop->compact, nullptr);
  ASSERT_EQ(loop->compact->typed.size(), 1u);
  const script_compact::TypedForm& typed = *loop->compact->typed[0];
  EXPECT_FALSE(typed.tree);
  std::vector<uint8_t> kinds;
  for (const script_compact::TypedStep& step : typed.steps) kinds.push_back(step.kind);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kNativeFast), 3);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kBinaryGuarded), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kTreeGuarded), 0);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), script_compact::kListReadItem), 1);
}

// A typed loop's fast calls checked once while only typed steps run: a
// call turned to another callback or profiling switched on (between runs,
// or midway by a native), and a fast form declining midway, each leave
// the calls from then on to the ordinary way, as the tree walker makes
// them: the same calls, timings, variables, reports and access counts.
TEST_F(CompactLoopTest, FastFormsFollowChangesMidRun) {
  class ProfiledContext : public PositionContext {
   public:
    void* ProfileBegin(void*, const QEN_String& name, bool) override {
      timed.push_back(name.CStr());
      return nullptr;
    }
    std::vector<std::string> timed;
  };
  struct Counting {
    explicit Counting(bool on) { SetScriptAccessCounting(on); }
    ~Counting() { SetScriptAccessCounting(false); }
  };
  RegisterTestNatives(library_);
  struct Row {
    const char* name;
    const char* midway;  // run when i == 3
    bool swapped_before;
    bool profiled_before;
    int taken;  // calls the fast forms take with the form on
  };
  // Per round: F_Has x, F_Get, F_Put (its number computed), F_Has y, all
  // plain.
  const Row rows[] = {
      {"nothing changes", "", false, false, 6 * 4},
      {"a call turned to another callback midway", "N_Swap();", false, false, 3 * 4 + 3 * 3},
      {"a call turned to another callback before the run", "", true, false, 6 * 3},
      {"profiling switched on midway", "N_Profile();", false, false, 3 * 4},
      {"profiling on before the run", "", false, true, 0},
      // The text stored: F_Get and F_Put decline, d becomes a text, and
      // from then on its sentence is the tree walker's (F_Get with it).
      {"a fast form declining midway", "F_Put(h, \"x\", \"s\");", false, false, 3 * 4 + 2 + 2 * 3},
  };
  for (const Row& row : rows) {
    QEN_ScriptObject* c = Compile(std::string(kNativeHeader) + "  state \"Run\" {\n"
                                      "    F_Clear(); h = N_Handle(); F_Put(h, \"x\", 1);\n"
                                      "    for (i = 0; i < 6; i++) { if (i == 3) { " + row.midway + " } "
                                      "if (F_Has(h, \"x\")) { d += F_Get(h, \"x\"); F_Put(h, \"x\", i * 2 + b); } "
                                      "if (F_Has(h, \"y\")) { a++; } b += i; }\n"
                                      "    c = F_Get(h, \"x\");\n  }\n}\n",
                                  "Changes.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    // The first F_Has call of the loop, found in its translation.
    auto find_call = [&]() -> QEN_ScriptSentenceCall* {
      auto* loop = SentenceAs<QEN_ScriptSentenceFor>(FirstLoop(c));
      if (!loop || !loop->compact) return nullptr;
      for (const script_compact::Step& step : loop->compact->steps) {
        auto* call = static_cast<QEN_ScriptSentenceCall*>(const_cast<void*>(step.subject));
        if (step.kind == script_compact::kNative && call->target == reinterpret_cast<void*>(FHas)) return call;
      }
      return nullptr;
    };
    for (bool counting : {false, true}) {
      auto run = [&](bool compact, int* taken, bool as_row = true) {
        Counting counted(counting);
        ResetScriptAccessCounts();
        g_native_calls.clear();
        g_fast_taken = 0;
        ProfiledContext context;
        context.SetCompactForm(compact);
        EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
        context.GetScript()->SetProfiling(as_row && row.profiled_before);
        if (g_swapped) g_swapped->target = reinterpret_cast<void*>(as_row && row.swapped_before ? FHasPlain : FHas);
        context.Run();
        context.GetScript()->SetProfiling(false);
        *taken = g_fast_taken;
        std::vector<std::string> seen = g_native_calls;
        seen.insert(seen.end(), context.timed.begin(), context.timed.end());
        for (const char* name : {"a", "b", "c", "d"}) {
          QEN_ScriptObjectProperty* p = context.FindProperty(QEN_String(name));
          seen.push_back(std::string(name) + "=" + (p ? DescribeDeep(p) : "?"));
        }
        context.AddEndAndReports(&seen);
        for (uint64_t count : AllAccessCounts()) seen.push_back(std::to_string(count));
        return seen;
      };
      // A run with the form makes the translation the swap needs.
      g_swapped = nullptr;
      int taken = 0;
      run(true, &taken, false);
      g_swapped = find_call();
      ASSERT_NE(g_swapped, nullptr) << row.name;
      std::vector<std::string> walked = run(false, &taken);
      EXPECT_EQ(taken, 0) << row.name;
      std::vector<std::string> compact = run(true, &taken);
      EXPECT_EQ(compact, walked) << row.name << " counting " << counting;
      EXPECT_EQ(taken, row.taken) << row.name << " counting " << counting;
      EXPECT_TRUE(RanTyped(FirstLoop(c))) << row.name;
      g_swapped->target = reinterpret_cast<void*>(FHas);
      g_swapped = nullptr;
    }
  }
}

// The fast forms take the plain calls of a loop run in the form, counted
// or not, and none while the tree walker runs it; what they leave is the
// same either way.
TEST_F(CompactLoopTest, FastFormsTakeThePlainCallsOnly) {
  struct Counting {
    explicit Counting(bool on) { SetScriptAccessCounting(on); }
    ~Counting() { SetScriptAccessCounting(false); }
  };
  RegisterTestNatives(library_);
  QEN_ScriptObject* c = Compile(std::string(kNativeHeader) + R"(  state "Run" {
    F_Clear(); h = N_Handle(); F_Put(h, "x", 1); F_Put(h, "t", "tx"); l = ["x", "y", "t"];
    for (r = 0; r < 4; r++) {
      for (i = 0; i < 3; i++) { g = l[i]; if (F_Has(h, g)) { F_Put(h, g, F_Get(h, g) + 1); } }
    }
    a = F_Get(h, "x"); b = F_Get(h, "t");
  }
}
)",
                                "Fast.pi");
  ASSERT_NE(c, nullptr) << Error();
  struct Row {
    bool compact;
    bool counting;
    int taken;
  };
  // Per round: three key tests, and x read and written; t's text result
  // sends its sentence to the tree walker, which makes both calls.
  const Row rows[] = {{true, false, 4 * (3 + 2)}, {false, false, 0}, {true, true, 4 * (3 + 2)}};
  std::vector<std::string> first;
  for (const Row& row : rows) {
    Counting counting(row.counting);
    g_native_calls.clear();
    g_fast_taken = 0;
    Outcome outcome = RunOnce(c, row.compact);
    EXPECT_EQ(g_fast_taken, row.taken) << row.compact << row.counting;
    EXPECT_EQ(outcome.variables[0], "a=" + std::to_string(TYPE_INT) + ":5");
    EXPECT_EQ(outcome.variables[1], "b=" + std::to_string(TYPE_STRING) + ":tx1111");
    EXPECT_TRUE(outcome.reports.empty());
    if (first.empty())
      first = g_native_calls;
    else
      EXPECT_EQ(g_native_calls, first) << row.compact << row.counting;
  }
}

// The access counters over every table above: calls nested in the form or
// made through the tree walker, list and text steps handing their sentence
// over, typed cases run in typed steps while counting. The form runs and
// counts what the tree walker counts, and leaves the same variables.
TEST_F(CompactLoopTest, AccessCountsAreTheTreeWalkersInEveryTable) {
  ScopedAccessCounting counting;
  std::vector<std::pair<std::string, std::string>> sources;  // name, class source
  auto state = [](const std::string& body) { return "  state \"Run\" { " + body + " }\n}\n"; };
  for (const auto& [name, body] : OperatorCases())
    sources.emplace_back(name, std::string("class Typed {\n") + kProperties + kTypedFunctions + state(body));
  for (const Case& row : kTypedCases)
    sources.emplace_back(row.name, std::string("class Typed {\n") + kProperties + kTypedFunctions + state(row.body));
  for (const CallCase& row : kCallCases)
    sources.emplace_back(row.name, std::string("class Calls {\n") + kProperties + row.functions + state(row.body));
  for (const LoopCase& row : kListCases) sources.emplace_back(row.name, kListHeader + state(row.body));
  for (const TextCase& row : kTextCases) sources.emplace_back(row.name, kTextHeader + state(row.body));
  RegisterTestNatives(library_);
  for (const LoopCase& row : kNativeCases) sources.emplace_back(row.name, kNativeHeader + state(row.body));
  size_t translated = 0;
  size_t typed = 0;
  size_t wide = 0;
  for (const auto& [name, source] : sources) {
    QEN_ScriptObject* c = Compile(source, "Counted.pi");
    ASSERT_NE(c, nullptr) << name << ": " << Error();
    const CountedRuns runs = ExpectCountedAlike(c, name);
    if (QEN_ScriptSentence* loop = FirstLoop(c)) {
      translated += Translated(loop) ? 1 : 0;
      typed += RanTyped(loop) ? 1 : 0;
      wide += RanWide(loop) ? 1 : 0;
    }
  }
  // The form ran most of them while counting, most with typed steps, the
  // natives' and the list reads' loops in the wide step loop.
  EXPECT_GT(translated, sources.size() / 2);
  EXPECT_GT(typed, sources.size() / 2);
  EXPECT_GT(wide, 0u);
}

// Loops the typed steps take while accesses are counted: each typed step
// counts what its general step counts, also where the run goes on through
// the general steps midway (a guard failing after a call, a division by
// zero, a list read past the end handing its sentence, typed parts and
// all, to the tree walker) and where it leaves the loop early.
const Case kCountedTypedCases[] = {
    {"doubles bouncing", "x = db + 0.5; v = 1.5; for (i = 0; i < 40; i++) { x = x + v * 0.5; "
     "if (x > 10 || x < 0) { v = -v; } } a = x; b = v;", true},
    {"ints with an early break", "s = 0; k = 3; for (i = 0; i < 50; i++) { s += i * k; k = k - 1; "
     "if (s > 200) { break; } } a = s; b = i; c = k;", true},
    {"an early return", "s = 0.5; for (i = 0; i < 50; i++) { s = s * 1.5 + i; if (s > 300) { a = s; return; } } "
     "a = 0 - 1;", true},
    {"list appends and reads", "l = [1, 2]; s = 0; for (i = 0; i < 9; i++) { l += [i * 2]; s += l[i] * 3; } "
     "a = s; b = l[10];", true},
    {"a read past the end after typed steps", "l = [4, 5, 6]; s = 0; for (i = 0; i < 5; i++) { "
     "s += i * 2 + l[i]; k = i; } a = s; b = k;", true},
    {"calls with typed arguments", "g = 0; s = 0; for (i = 0; i < 8; i++) { Sq(i * 2 + 1); Bump(i + 1); s += g; } "
     "a = s; b = g;", true},
    {"a guard failing after a call midway", "g = 1; s = 0; for (i = 0; i < 6; i++) { Mutate(i); s += g * 2; "
     "g += 1; } a = s; b = g;", true},
    {"a division by zero midway", "s = 0.0; for (i = 0; i < 5; i++) { s += 6 / (i - 2) + 0.5; k = i * i; } "
     "a = s; b = k;", true},
};

TEST_F(CompactLoopTest, CountedRunsTakeTheTypedSteps) {
  ScopedAccessCounting counting;
  for (const Case& row : kCountedTypedCases) {
    std::string source =
        std::string("class Typed {\n") + kProperties + kTypedFunctions + "  state \"Run\" { " + row.body + " }\n}\n";
    QEN_ScriptObject* c = Compile(source, "Counted.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    const CountedRuns runs = ExpectCountedAlike(c, row.name);
    EXPECT_GT(runs.walked_counts[SCRIPT_ACCESS_BODY], 0u) << row.name;
    // Its only run with the form was counted: the typed form was made for it.
    EXPECT_EQ(Translated(FirstLoop(c)), row.compact) << row.name;
    EXPECT_EQ(RanTyped(FirstLoop(c)), row.compact) << row.name;
  }
}

// Method calls on objects read out of a list, the body bouncing doubles
// (a game's update): counted, the caller's typed steps and the method's
// double steps count what the tree walker counts; a null object's call,
// its argument worked out by typed steps, goes to the tree walker whole
// (its error ends the state).
TEST_F(CompactLoopTest, CountedMethodCallsOnObjectsOfAList) {
  QEN_ScriptObject* mover_class = Compile(R"(class Mover {
  properties: x : double = 3; v : double = 1.0; total : long = 0;
  function Update(dt) { x = x + v * dt; if (x > 6 || x < 0) { v = -v; } }
  function Add(k : int) : int { total += k; return k; }
}
)",
                                          "Mover.pi");
  ASSERT_NE(mover_class, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class Mover2 {
  properties: a = 0; b = 0; c = 0; d = 0; e = 0; o : pointer(Mover); p : pointer(Mover);
  state "Run" {
    objs = [o, p, o];
    for (i = 0; i < 13; i++) { k = i % 2 * 2; q = objs[k]; q.Update(0.75); }
    a = o.x;
    b = o.v;
    for (i = 0; i < 2; i++) { k = i * 2; q = objs[k]; d = q.Add(i * 3 + 1); }
    c = o.total;
    for (i = 0; i < 4; i++) { e = i; q = objs[i % 3]; q.Add(i * 3 + 1); }
    c = 0;
  }
}
)",
                                "Mover2.pi");
  ASSERT_NE(c, nullptr) << Error();
  auto run = [&](bool compact) {
    SetScriptAccessCounting(true);
    ResetScriptAccessCounts();
    PositionContext mover;
    mover.SetCompactForm(compact);
    PositionContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(StartWithCallee(context, c, "Run", mover, mover_class));
    context.Run();
    SetScriptAccessCounting(false);
    std::vector<std::string> seen;
    for (const char* name : {"a", "b", "c", "d", "e"})
      seen.push_back(std::string(name) + "=" + Describe(context.FindProperty(QEN_String(name))));
    for (PositionContext* who : {&context, &mover}) {
      for (size_t i = 0; i < who->reports.size(); ++i) {
        const st::Report& r = who->reports[i];
        seen.push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + who->positions[i]);
      }
    }
    for (int kind = 0; kind < SCRIPT_ACCESS_KINDS; ++kind)
      seen.push_back("count " + std::to_string(kind) + "=" + std::to_string(ScriptAccessCount(ScriptAccessKind(kind))));
    // The answers themselves: 13 steps of 0.75 from 3 bounce off 6 and
    // end at 0.75 going down; 1 + 4 added; the null object stops at e = 1.
    QEN_ScriptObjectProperty* a = context.FindProperty(QEN_String("a"));
    EXPECT_EQ(a->GetType(), TYPE_DOUBLE);
    EXPECT_DOUBLE_EQ(a->GetDouble(), 0.75);
    EXPECT_DOUBLE_EQ(context.FindProperty(QEN_String("b"))->GetDouble(), -1.0);
    EXPECT_EQ(context.FindProperty(QEN_String("c"))->GetInt(), 5);
    EXPECT_EQ(context.FindProperty(QEN_String("d"))->GetInt(), 4);
    EXPECT_EQ(context.FindProperty(QEN_String("e"))->GetInt(), 1);
    return seen;
  };
  std::vector<std::string> walked = run(false);
  EXPECT_FALSE(Translated(FirstLoop(c)));
  std::vector<std::string> counted = run(true);
  EXPECT_EQ(counted, walked);
  EXPECT_TRUE(Translated(FirstLoop(c)));
  EXPECT_TRUE(RanTyped(FirstLoop(c)));
  EXPECT_NE(Function(mover_class, "Update")->compact, nullptr);
  EXPECT_NE(Function(mover_class, "Add")->compact, nullptr);
  // Each counted run counts the same again, the typed form made already.
  EXPECT_EQ(run(true), walked);
}

// o = objects[i] over a list holding objects and other things (an int, a
// text, a float, a null pointer): an object item goes straight into the
// call's variable when it holds an object already, anything else the usual way. The variables, each list
// item's type and mark, the reports and (counted) the accesses are the
// tree walker's; a call on the null pointer ends the state as it does
// there.
TEST_F(CompactLoopTest, ObjectItemsReadIntoTheCallsVariable) {
  QEN_ScriptObject* mover_class = Compile(R"(class Mover {
  properties: x : double = 3; v : double = 1.0; total : long = 0;
  function Add(k : int) : int { total += k; return k; }
}
)",
                                          "Mover.pi");
  ASSERT_NE(mover_class, nullptr) << Error();
  QEN_ScriptObject* c = Compile(R"(class Reader {
  properties: a = 0; b = 0; c = 0; d = 0; e = 0; o : pointer(Mover); p : pointer(Mover); n : pointer(Mover);
  state "Run" {
    objs = [o, p, 5, p, o, "t", o, p, 2.5, p, n];
    q = 7;
    for (i = 0; i < 8; i++) { q = objs[i]; if (i % 3 != 2) { q.Add(i + 1); d = d + i; } else { e = e + 1; } }
    a = q;
    for (i = 2; i < 9; i += 3) { q = objs[i]; c = c + 1; }
    b = q;
    for (i = 6; i < 11; i++) { q = objs[i]; if (i != 8) { q.Add(10); } e = i; }
    c = 0;
  }
}
)",
                                "Reader.pi");
  ASSERT_NE(c, nullptr) << Error();
  auto run = [&](bool compact, bool counted) {
    if (counted) {
      SetScriptAccessCounting(true);
      ResetScriptAccessCounts();
    }
    PositionContext first;
    PositionContext second;
    PositionContext context;
    for (PositionContext* who : {&first, &second, &context}) who->SetCompactForm(compact);
    EXPECT_TRUE(StartWithCallee(context, c, "Run", first, mover_class));
    EXPECT_TRUE(second.Init(mover_class, nullptr, nullptr));
    context.FindProperty(QEN_String("p"))->SetPointerContext(&second);
    context.Run();
    SetScriptAccessCounting(false);
    // A pointer is told by the object it reaches (handles differ per run).
    auto describe = [&](const QEN_ScriptValue* v) {
      std::string kind = std::to_string(v->GetType()) + "/" + std::to_string(v->GetRefKind()) + ":";
      if (v->GetType() != TYPE_POINTER) return kind + Describe(v);
      QEN_ScriptContext* to = v->GetPointerContext();
      return kind + (to == &first ? "first" : to == &second ? "second" : to ? "other" : "null");
    };
    std::vector<std::string> seen;
    for (const char* name : {"a", "b", "c", "d", "e"})
      seen.push_back(std::string(name) + "=" + describe(context.FindProperty(QEN_String(name))));
    seen.push_back("first=" + Describe(first.FindProperty(QEN_String("total"))));
    seen.push_back("second=" + Describe(second.FindProperty(QEN_String("total"))));
    for (PositionContext* who : {&context, &first, &second}) {
      for (size_t i = 0; i < who->reports.size(); ++i) {
        const st::Report& r = who->reports[i];
        seen.push_back(r.prefix + r.line + (r.error ? " [error] " : " ") + "@" + who->positions[i]);
      }
    }
    if (counted) {
      for (int kind = 0; kind < SCRIPT_ACCESS_KINDS; ++kind)
        seen.push_back("count " + std::to_string(kind) + "=" +
                       std::to_string(ScriptAccessCount(ScriptAccessKind(kind))));
    }
    return seen;
  };
  std::vector<std::string> walked = run(false, false);
  EXPECT_FALSE(Translated(FirstLoop(c)));
  EXPECT_EQ(run(true, false), walked);
  EXPECT_TRUE(Translated(FirstLoop(c)));
  EXPECT_TRUE(RanTyped(FirstLoop(c)));
  EXPECT_EQ(run(true, true), run(false, true));
  // The answers themselves: 1 + 5 + 7 + 10 on the first object, 2 + 4 +
  // 8 + 10 + 10 on the second, d = 0 + 1 + 3 + 4 + 6 + 7; q last held the
  // second object, then the float, each copied with the item's mark as a
  // list read copies it; the null pointer's call ends the state at e = 9.
  ASSERT_GE(walked.size(), 8u);
  const std::string marked = "/" + std::to_string(SCRIPT_REF_LIST_ELEMENT) + ":";
  EXPECT_EQ(walked[0], "a=" + std::to_string(TYPE_POINTER) + marked + "second");
  EXPECT_EQ(walked[1], "b=" + std::to_string(TYPE_FLOAT) + marked + std::to_string(TYPE_FLOAT) + ":2.500000");
  const std::string plain_int = std::to_string(TYPE_INT) + "/" + std::to_string(SCRIPT_REF_NONE) + ":" +
                                std::to_string(TYPE_INT) + ":";
  EXPECT_EQ(walked[3], "d=" + plain_int + "21");
  EXPECT_EQ(walked[4], "e=" + plain_int + "9");
  EXPECT_EQ(walked[5], "first=" + std::to_string(TYPE_LONG) + ":23");
  EXPECT_EQ(walked[6], "second=" + std::to_string(TYPE_LONG) + ":34");
  EXPECT_NE(walked[7].find("[error]"), std::string::npos) << walked[7];
}

// Methods on the object's own numbers called from a loop, their doubles
// and stores worked out in their own step loop: each variable's type,
// value and list-element mark (a store takes a read item's mark away), the
// list items appended from them, the reports and (counted) the accesses
// are the tree walker's.
const char* const kMethodHeader =
    "class Methods {\n"
    "  properties:\n"
    "    a = 0; b = 0; c = 0; d = 0; e = 0; x : double = 0.5; v : double = 1; k = 0; l = 0;\n"
    "  function Move(dt) { x = x + v * dt; if (x > 3 || x < 0) { v = -v; } }\n"
    "  function Count(s) { k = k + s; x = x * 2; }\n"
    "  function Split(s) { x = x / s; k = k % s; }\n";

const LoopCase kMethodCases[] = {
    {"a marked double given a double", "l = [1.5, 2.5]; x = l[0]; for (i = 0; i < 3; i++) { Move(0.5); } b = x; "
     "l += [x]; a = v;", true},
    {"a marked int given an int", "l = [4, 5]; k = l[1]; x = l[0]; for (i = 0; i < 4; i++) { Count(i); } b = k; "
     "c = x; l += [k]; l += [x];", true},
    {"doubles bouncing off both ends", "x = 2; for (i = 0; i < 19; i++) { Move(0.75); } a = x; b = v;", true},
    {"every number type as the argument", "for (i = 0; i < 5; i++) { Move(i * 0.25); Move(i); Move(x - 1); } "
     "a = x; b = v;", true},
    // The loop is the tree walker's; the method, called from it, is not.
    {"a text put in between calls", "for (i = 0; i < 4; i++) { Move(0.5); if (i == 1) { x = \"t\"; } } a = x;",
     false},
    {"divisions by zero in a method", "x = 9; k = 7; for (i = -1; i < 2; i++) { Split(i); d = x; e = k; }", true},
};

TEST_F(CompactLoopTest, MethodStepsGiveTheTreeWalkersVariablesAndMarks) {
  for (const LoopCase& row : kMethodCases) {
    std::string source = std::string(kMethodHeader) + "  state \"Run\" { " + row.body + " }\n}\n";
    ExpectSameRuns(source, "Move", row.name, row.compact, {"a", "b", "c", "d", "e", "x", "v", "k", "l"});
    ScopedAccessCounting counting;
    QEN_ScriptObject* c = Compile(source, "Counted.pi");
    ASSERT_NE(c, nullptr) << row.name << ": " << Error();
    const CountedRuns runs = ExpectCountedAlike(c, row.name);
    bool translated = false;
    for (const char* name : {"Move", "Count", "Split"}) translated = translated || Function(c, name)->compact;
    EXPECT_TRUE(translated) << row.name;
  }
}
