// Loops calling the Dictionary natives run the same in the compact form,
// where their plain calls take the natives' fast forms, as in the tree
// walker: the same variables, the same reports at the same places and the
// same access counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "script/runtime/native_fast.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/script_access_counters.h"
#include "tests/script/runtime/access_counting_support.h"
#include "script/runtime/script_compact_form.h"
#include "script/runtime/script_host.h"

namespace {

// Each report with the source position it was made at.
class LoopReportContext : public QEN_ScriptContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool, bool error, QEN_String*) override {
    const ScriptDebugInfo* at = (GetRunningContext() ? GetRunningContext() : this)->GetSourcePosition();
    lines.push_back(std::string(prefix) + text + (error ? " [error]@" : "@") +
                    (at ? std::to_string(at->line) + ":" + std::to_string(at->column) : std::string("-")));
  }
  std::vector<std::string> lines;
};

// As the game reports a native's error: at the running sentence, the run ended.
void ReportAsTheGameDoes(QEN_ScriptContext* context, const char* text, bool warning) {
  if (!context) return;
  context->ReportErrorHere(SCRIPT_ERROR_TEXT, text, nullptr, warning);
  if (!warning) context->AbortRun();
}

struct LoopRow {
  const char* name;
  const char* body;  // the state's sentences; its first loop is the one watched
};

const LoopRow kLoopRows[] = {
    {"hits and misses, keys in any case",
     "d = Dictionary_New(); l = [\"a1\", \"b2\", \"A1\", \"\", \"zz\"]; Dictionary_InsertItem(d, \"a1\", 1); "
     "Dictionary_InsertItem(d, \"b2\", 2.5); "
     "for (r = 0; r < 3; r++) { for (i = 0; i < 5; i++) { k = l[i]; "
     "if (Dictionary_IsKey(d, k)) { Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + r); a++; } else { b++; } "
     "if !(Dictionary_IsKey(d, k)) { b += 10; } if (!Dictionary_IsKey(d, k)) { b += 100; } } } "
     "c = Dictionary_GetItem(d, \"a1\"); e = Dictionary_GetItem(d, \"b2\");"},
    {"stored values of every kind",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"l\", long(5)); Dictionary_InsertItem(d, \"f\", float(0.5)); "
     "Dictionary_InsertItem(d, \"t\", \"tx\"); Dictionary_InsertItem(d, \"s\", [1, 2]); Dictionary_InsertItem(d, \"n\", 1); "
     "for (i = 0; i < 4; i++) { Dictionary_SetItem(d, \"l\", Dictionary_GetItem(d, \"l\") * 3); "
     "Dictionary_SetItem(d, \"f\", Dictionary_GetItem(d, \"f\") + i); a = Dictionary_GetItem(d, \"t\") + i; "
     "if (Dictionary_GetItem(d, \"s\")) { b++; } Dictionary_SetItem(d, \"n\", i < 2); "
     "if (i == 2) { Dictionary_SetItem(d, \"t\", i * 0.25); } c = Dictionary_GetItem(d, \"n\"); } "
     "e = Dictionary_GetItem(d, \"l\"); g = Dictionary_GetItem(d, \"f\"); h = Dictionary_GetItem(d, \"t\");"},
    {"numbers over numbers of other types",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"m\", 3); Dictionary_InsertItem(d, \"w\", 2.5); "
     "Dictionary_InsertItem(d, \"q\", long(7)); for (i = 0; i < 4; i++) { "
     "Dictionary_SetItem(d, \"m\", Dictionary_GetItem(d, \"m\") * 0.5); Dictionary_SetItem(d, \"w\", i); "
     "Dictionary_SetItem(d, \"q\", Dictionary_GetItem(d, \"q\") + 1.5); a += Dictionary_GetItem(d, \"m\"); } "
     "b = Dictionary_GetItem(d, \"m\"); c = Dictionary_GetItem(d, \"w\"); e = Dictionary_GetItem(d, \"q\");"},
    {"number keys and values read from lists",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"12\", 1); Dictionary_InsertItem(d, \"x\", 0); l = [12, 2.5]; "
     "for (i = 0; i < 4; i++) { if (Dictionary_IsKey(d, i + 10)) { a += Dictionary_GetItem(d, 12); } "
     "Dictionary_SetItem(d, 12, i * 0.5); j = 1 - j; g = l[j]; Dictionary_SetItem(d, \"x\", g); b += Dictionary_GetItem(d, \"x\"); } "
     "c = Dictionary_GetItem(d, \"12\");"},
    {"inserts over present and new keys",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"k0\", 5); "
     "for (i = 0; i < 4; i++) { k = \"k\" + string(i % 2); Dictionary_InsertItem(d, k, i); "
     "Dictionary_InsertItem(d, \"k0\", Dictionary_GetItem(d, \"k0\") + 1); a += Dictionary_GetItemCount(d); } "
     "b = Dictionary_GetItem(d, \"k0\"); c = Dictionary_GetItem(d, \"k1\");"},
    {"exact keys", 
     "d = Dictionary_New(); Dictionary_SetCaseSensitive(d, 1); Dictionary_InsertItem(d, \"Ab\", 1); "
     "for (i = 0; i < 3; i++) { if (Dictionary_IsKey(d, \"ab\")) { a++; } if (Dictionary_IsKey(d, \"Ab\")) { b++; } "
     "Dictionary_SetItem(d, \"AB\", 9); c += Dictionary_GetItem(d, \"Ab\"); }"},
    {"long keys written over in place while the table changes",
     "d = Dictionary_New(); l = [\"entity_number1\", \"entity_number2\", \"Entity_number2\", \"entity_numbeR3\", "
     "\"fntity_number4\", \"entity_number44\", \"entity_nvmber5\", \"entity_number5\", \"entity_number5_\"]; "
     "for (r = 0; r < 5; r++) { "
     "if (r == 0) { for (j = 0; j < 20; j++) { Dictionary_InsertItem(d, \"entity_number\" + string(j), j); } } "
     "for (i = 0; i < 9; i++) { k = l[i]; "
     "if (Dictionary_IsKey(d, k)) { Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + 1); a++; } else { b++; } } "
     "if (r == 1) { Dictionary_SetCaseSensitive(d, 1); } if (r == 2) { Dictionary_DeleteItem(d, \"entity_number2\"); } "
     "if (r == 3) { Dictionary_Clear(d); Dictionary_InsertItem(d, \"entity_number5\", 50); "
     "Dictionary_InsertItem(d, \"entity_number44\", 40.5); } } "
     "c = Dictionary_GetItem(d, \"entity_number1\"); e = Dictionary_GetItem(d, \"entity_number5\"); "
     "g = Dictionary_GetItem(d, \"entity_number44\"); h = Dictionary_GetItemCount(d);"},
    {"new keys asked of indexed tables while they change",
     "l = [\"key1\", \"KEY1\", \"key39\", \"key40\", \"k\", \"key12345678901\", \"key12345678902\", "
     "\"Key123456789012345\", \"\", \"key7\", \"kez7\"]; "
     "for (r = 0; r < 7; r++) { "
     "if (r == 0) { d = Dictionary_New(); x = Dictionary_New(); for (m = 0; m < 40; m++) { "
     "Dictionary_InsertItem(d, \"key\" + string(m), m); Dictionary_InsertItem(x, \"KEY\" + string(m), 100 + m); } "
     "Dictionary_InsertItem(d, \"key12345678901\", 5); } "
     "for (i = 0; i < 11; i++) { k = l[i]; "
     "if (Dictionary_IsKey(d, k)) { a++; Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + r); } else { b++; } "
     "if (Dictionary_IsKey(x, k)) { g += Dictionary_GetItem(x, k); } } "
     "if (r == 1) { Dictionary_SetCaseSensitive(d, 1); } if (r == 2) { Dictionary_DeleteItem(d, \"key39\"); } "
     "if (r == 3) { Dictionary_SetCaseSensitive(d, 0); Dictionary_InsertItem(d, \"key40\", 1); } "
     "if (r == 4) { Dictionary_Delete(x); x = Dictionary_New(); Dictionary_InsertItem(x, \"key1\", 1000); } "
     "if (r == 5) { for (m = 0; m < 40; m++) { Dictionary_InsertItem(x, \"kez\" + string(m), m); } } } "
     "c = Dictionary_GetItem(d, \"key1\"); h = Dictionary_GetItem(d, \"key12345678901\"); "
     "e = Dictionary_GetItem(x, \"kez7\");"},
    {"a dictionary made and deleted each time round",
     "for (r = 0; r < 4; r++) { d = Dictionary_New(); Dictionary_InsertItem(d, \"key0\", 1); "
     "Dictionary_InsertItem(d, \"key\" + string(r % 2), r); "
     "if (Dictionary_IsKey(d, \"key1\")) { a += Dictionary_GetItem(d, \"key1\"); } else { b++; } "
     "Dictionary_SetItem(d, \"key0\", r * 10); c += Dictionary_GetItem(d, \"key0\"); Dictionary_Delete(d); }"},
    {"a deleted dictionary's error ends the run",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); Dictionary_Delete(d); "
     "for (i = 0; i < 3; i++) { a++; if (Dictionary_IsKey(d, \"x\")) { b++; } c++; } e = 1;"},
    {"a handle that is no pointer is reported",
     "h = 0; for (i = 0; i < 3; i++) { a++; b += Dictionary_GetItem(h, \"x\"); c++; } e = 1;"},
    {"a deleted dictionary given a number",
     "d = Dictionary_New(); Dictionary_Delete(d); for (i = 0; i < 3; i++) { a++; Dictionary_SetItem(d, \"x\", i); c++; }"},
    // Reports made at the start of a sentence or condition: by a call or a
    // list read first in it, after typed steps of another sentence.
    {"a condition's call reports at the condition",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); l = [\"x\", \"x\", \"x\", \"x\"]; "
     "for (i = 0; i < 4; i++) { a++; k = l[i]; if (Dictionary_IsKey(d, k)) { b += 2; } c++; "
     "if (i == 2) { Dictionary_Delete(d); } } e = 1;"},
    {"a sentence's first call reports at the sentence",
     "d = Dictionary_New(); f = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); Dictionary_InsertItem(f, \"x\", 5); "
     "l = [\"x\", \"x\", \"x\"]; for (i = 0; i < 3; i++) { k = l[i]; if (Dictionary_IsKey(d, k)) { "
     "Dictionary_SetItem(d, k, Dictionary_GetItem(f, k) + 1); a++; } if (i == 1) { Dictionary_Delete(f); } } e = 1;"},
    {"a list read past the end warns at its sentence",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); l = [\"x\", \"x\"]; "
     "for (i = 0; i < 4; i++) { a += 1; k = l[i]; if (Dictionary_IsKey(d, k)) { b++; } else { c++; } } e = 1;"},
    {"a loop on a call, its test run again and again",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); l = [\"x\", \"y\", \"x\"]; "
     "for (i = 0; i < 3; i++) { k = l[i]; "
     "for (j = 0; Dictionary_IsKey(d, k); j++) { a++; if (j > 1) { k = l[1]; } } "
     "for (j = 0; !Dictionary_IsKey(d, k); j++) { b++; k = l[0]; } c += Dictionary_GetItem(d, k); } "
     "g = Dictionary_GetItem(0, \"x\");"},
    // A text met past the jump on a call's outcome: the sentence goes to the
    // tree walker, and what the form counted of it is taken back.
    {"a text read after a key test",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"n\", 1); Dictionary_InsertItem(d, \"t\", \"tx\"); "
     "l = [\"n\", \"t\", \"n\", \"t\"]; for (i = 0; i < 4; i++) { k = l[i]; "
     "if (Dictionary_IsKey(d, k)) { Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + 1); } } "
     "a = Dictionary_GetItem(d, \"n\"); b = Dictionary_GetItem(d, \"t\");"},
    {"a division by zero warns between a loop's calls",
     "d = Dictionary_New(); Dictionary_InsertItem(d, \"x\", 1); l = [\"x\", \"x\", \"x\", \"x\"]; "
     "for (i = 0; i < 4; i++) { k = l[i]; if (Dictionary_IsKey(d, k)) { "
     "Dictionary_SetItem(d, k, Dictionary_GetItem(d, k) + 6 / (i - 2)); a++; } } c = Dictionary_GetItem(d, \"x\");"},
};

class DictionaryLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScriptHostTables(&tables_);
    script_.Init();
    library_ = new NativeLibrary(&script_);
    ASSERT_TRUE(script_.AddLibrary(library_));
    RegisterDictionaryNatives(library_);
    SetScriptErrorReporter(ReportAsTheGameDoes);
  }
  void TearDown() override {
    SetScriptErrorReporter(nullptr);
    FreeScriptContainers();
    for (QEN_ScriptObject* c : classes_) QEN_ScriptObject::ReleaseResource(c);
    script_.Release();
    SetScriptHostTables(nullptr);
  }

  QEN_ScriptObject* Compile(const std::string& body) {
    std::string text = std::string("class Loop {\n  properties:\n    a = 0; b = 0; c = 0; e = 0; g = 0; h = 0; j = 0;\n") +
                       "  state \"Run\" { " + body + " }\n}\n";
    QEN_ScriptObject* c = script_.CompileString(QEN_String(text.c_str()), QEN_String("Loop.pi"));
    if (c) classes_.push_back(c);
    return c;
  }

  // The variables a to h and the reports of a run of the state "Run".
  static std::vector<std::string> RunOnce(QEN_ScriptObject* c, bool compact) {
    LoopReportContext context;
    context.SetCompactForm(compact);
    EXPECT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
    context.Run();
    std::vector<std::string> seen;
    for (const char* name : {"a", "b", "c", "e", "g", "h"}) {
      QEN_ScriptObjectProperty* p = context.FindProperty(QEN_String(name));
      QEN_String text;
      if (p) p->GetString(text);
      seen.push_back(std::string(name) + "=" + (p ? std::to_string(p->GetType()) + ":" + text.CStr() : "?"));
    }
    seen.insert(seen.end(), context.lines.begin(), context.lines.end());
    FreeScriptContainers();
    return seen;
  }

  // Whether a run of the loop took the step loop that has the kept calls
  // and the items stored whole inline.
  static bool RanWide(const ScriptCompactLoop* form) {
    for (const auto& typed : form->typed) {
      if (typed->wide) return true;
    }
    return false;
  }

  static const ScriptCompactLoop* FirstLoopForm(QEN_ScriptObject* c) {
    QEN_ScriptObjectState* state = c->GetStateByName(QEN_String("Run"));
    for (uint32_t i = 0; state && i < state->sentences.GetCount(); ++i) {
      auto* s = static_cast<QEN_ScriptSentence*>(state->sentences.Get(static_cast<int32_t>(i)));
      if (auto* loop = SentenceAs<QEN_ScriptSentenceFor>(s)) return loop->compact;
    }
    return nullptr;
  }

  ScriptHostTables tables_;
  QEN_Script script_;
  NativeLibrary* library_ = nullptr;
  std::vector<QEN_ScriptObject*> classes_;
};

TEST_F(DictionaryLoopTest, TheNativesUsedInLoopsHaveFastForms) {
  native_fast::Form form;
  const std::pair<const char*, int32_t> natives[] = {
      {"Dictionary_IsKey", 2}, {"Dictionary_GetItem", 2}, {"Dictionary_SetItem", 3}, {"Dictionary_InsertItem", 3}};
  for (const auto& [name, arguments] : natives) {
    NativeFunction* native = library_->FindFunction(QEN_String(name), arguments);
    ASSERT_NE(native, nullptr) << name;
    EXPECT_TRUE(native_fast::Find(reinterpret_cast<const void*>(native->GetCallback()), &form)) << name;
  }
  NativeFunction* count = library_->FindFunction(QEN_String("Dictionary_GetItemCount"), 1);
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(native_fast::Find(reinterpret_cast<const void*>(count->GetCallback()), &form));
}

TEST_F(DictionaryLoopTest, SameVariablesAndReportsAsTheTreeWalker) {
  for (const LoopRow& row : kLoopRows) {
    QEN_ScriptObject* c = Compile(row.body);
    ASSERT_NE(c, nullptr) << row.name << ": " << script_.GetErrorText().CStr();
    std::vector<std::string> walked = RunOnce(c, false);
    std::vector<std::string> compact = RunOnce(c, true);
    EXPECT_EQ(compact, walked) << row.name;
    const ScriptCompactLoop* form = FirstLoopForm(c);
    ASSERT_NE(form, nullptr) << row.name << ": the loop is not translated";
    EXPECT_FALSE(form->fast_calls.empty()) << row.name;
  }
}

// Counted runs take the wide step loop too (kept calls, the jump on a call's
// outcome, items stored whole): each step there counts what the tree walker
// counts for it, and reports, a declining call or a warning midway come at
// the same places.
TEST_F(DictionaryLoopTest, AccessCountsAreTheTreeWalkers) {
  ScopedAccessCounting counting;
  auto counts = AllAccessCounts;
  for (const LoopRow& row : kLoopRows) {
    QEN_ScriptObject* c = Compile(row.body);
    ASSERT_NE(c, nullptr) << row.name;
    ResetScriptAccessCounts();
    std::vector<std::string> walked = RunOnce(c, false);
    std::vector<uint64_t> walked_counts = counts();
    ResetScriptAccessCounts();
    std::vector<std::string> compact = RunOnce(c, true);
    EXPECT_EQ(counts(), walked_counts) << row.name;
    EXPECT_EQ(compact, walked) << row.name;
    const ScriptCompactLoop* form = FirstLoopForm(c);
    ASSERT_NE(form, nullptr) << row.name;
    EXPECT_TRUE(RanWide(form)) << row.name;
  }
}

}  // namespace
