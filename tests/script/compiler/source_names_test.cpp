// Source positions share their path, file and function names: the sentences
// of one function hold one copy. The sharing must not mix names up between
// functions, nor change what a report says or what a saved class writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "script/runtime/qen_script_object.h"
#include "tests/script/compiler/class_compile_support.h"
#include "tests/script/runtime/script_context_test_support.h"
#include "tests/support/test_support.h"

namespace {

const char* const kSource =
    "class S {\n"                           // 1
    "  properties:\n"                       // 2
    "    v : int = 0;\n"                    // 3
    "  function First(a : int) : int {\n"   // 4
    "    b = a + 1;\n"                      // 5
    "    v = b;\n"                          // 6
    "    return b;\n"                       // 7
    "  }\n"                                 // 8
    "  function Second(a : int) : int {\n"  // 9
    "    c = a * 2;\n"                      // 10
    "    c = c / (v - 2);\n"                // 11
    "    return c;\n"                       // 12
    "  }\n"                                 // 13
    "  state \"Run\" {\n"                   // 14
    "    v = First(1);\n"                   // 15
    "    w = Second(2);\n"                  // 16
    "  }\n"                                 // 17
    "}\n";

struct Expected {
  const char* body;
  std::vector<int> lines;  // of its sentences, in order
};

const Expected kBodies[] = {{"First", {5, 6, 7}}, {"Second", {10, 11, 12}}, {"Run", {15, 16}}};

// Reports with the running position's names, as a game's error line shows them.
class NamesContext : public st::RecordingContext {
 public:
  void MessageHook(const char* text, const char* prefix, bool trace, bool error, QEN_String* out) override {
    st::RecordingContext::MessageHook(text, prefix, trace, error, out);
    const ScriptDebugInfo* at = GetRunningContext() ? GetRunningContext()->GetSourcePosition() : nullptr;
    where.push_back(at ? std::string(at->PathName().CStr()) + at->FileName().CStr() + ":" + std::to_string(at->line) +
                             " in " + at->FunctionName().CStr()
                       : "-");
  }
  std::vector<std::string> where;
};

class SourceNamesTest : public sc::ClassCompileTest {
 protected:
  static QEN_ScriptObjectBody* Body(QEN_ScriptObject* c, const char* name) {
    if (QEN_ScriptObjectBody* f = Function(c, name)) return f;
    return c->GetStateByName(QEN_String(name));
  }
  static const ScriptDebugInfo* At(QEN_ScriptObjectBody* body, uint32_t i) {
    return static_cast<const QEN_ScriptSentence*>(body->sentences.Get(static_cast<int32_t>(i)))->debug_info;
  }
  // Every top sentence names its own function, the file and its line; one
  // function's positions share a names record, two functions' never do.
  static void ExpectPositions(QEN_ScriptObject* c, const char* path, const char* file) {
    const ScriptDebugInfo* previous_first = nullptr;
    for (const Expected& expected : kBodies) {
      SCOPED_TRACE(expected.body);
      QEN_ScriptObjectBody* body = Body(c, expected.body);
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(body->sentences.GetCount(), expected.lines.size());
      for (uint32_t i = 0; i < expected.lines.size(); ++i) {
        const ScriptDebugInfo* at = At(body, i);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->line, expected.lines[i]);
        EXPECT_STREQ(at->PathName().CStr(), path);
        EXPECT_STREQ(at->FileName().CStr(), file);
        EXPECT_STREQ(at->FunctionName().CStr(), expected.body);
        EXPECT_TRUE(at->SharesNamesWith(*At(body, 0)));
      }
      if (previous_first) {
        EXPECT_FALSE(At(body, 0)->SharesNamesWith(*previous_first));
      }
      previous_first = At(body, 0);
    }
  }
  std::string SaveClass(QEN_ScriptObject* c, const std::string& path) {
    {
      File out(path.c_str(), "wb");
      out.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
      c->Save(out);
    }
    return kt::ReadFileText(path);
  }
  QEN_ScriptObject* Load(const std::string& bytes, const char* path) {
    loaded_bytes_ = bytes;
    File file;
    file.OpenMemory(loaded_bytes_.data(), static_cast<uint32_t>(loaded_bytes_.size()), 0, false);
    QEN_ScriptObject* c = script_.CompileStream(&file, QEN_String(path));
    if (c) compiled_.push_back(c);
    return c;
  }
  std::string loaded_bytes_;
};

TEST_F(SourceNamesTest, EachFunctionsSentencesShareTheirOwnNames) {
  QEN_ScriptObject* c = Compile(kSource, "games/s.pi");
  ASSERT_NE(c, nullptr) << Error();
  ExpectPositions(c, "games/", "s.pi");
}

TEST_F(SourceNamesTest, AReportNamesTheFunctionAndLineItStopsIn) {
  QEN_ScriptObject* c = Compile(kSource, "games/s.pi");
  ASSERT_NE(c, nullptr) << Error();
  NamesContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Run")), nullptr));
  context.Run();
  ASSERT_EQ(context.where.size(), 1u);
  EXPECT_EQ(context.where[0], "games/s.pi:11 in Second");
  EXPECT_EQ(context.Message(0), "Division by zero");
}

// The loaded positions read the same names (shared again per function), and
// a loaded class saved and loaded once more writes the same bytes. (A call's
// value is read back with the pointer type, so the compiled class's own file
// differs from the loaded one's in those type bytes only.)
TEST_F(SourceNamesTest, ASavedClassLoadsWithTheSameNamesAndSavesTheSameBytes) {
  QEN_ScriptObject* c = Compile(kSource, "games/s.pi");
  ASSERT_NE(c, nullptr) << Error();
  kt::TempDir dir;
  std::string first = SaveClass(c, dir.File("s.pi.obj"));
  QEN_ScriptObject* loaded = Load(first, "games/s.pi.obj");
  ASSERT_NE(loaded, nullptr) << Error();
  ExpectPositions(loaded, "games/", "s.pi");
  std::string second = SaveClass(loaded, dir.File("again.pi.obj"));
  ASSERT_EQ(first.size(), second.size());
  QEN_ScriptObject* again = Load(second, "games/again.pi.obj");
  ASSERT_NE(again, nullptr) << Error();
  ExpectPositions(again, "games/", "s.pi");
  EXPECT_EQ(SaveClass(again, dir.File("third.pi.obj")), second);
}

// Code added to a running class names its own function; copying a position
// keeps its names.
TEST_F(SourceNamesTest, AddedCodeAndCopiesKeepTheirNames) {
  QEN_ScriptObject* c = Compile(kSource, "games/s.pi");
  ASSERT_NE(c, nullptr) << Error();
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, nullptr, nullptr));
  ASSERT_TRUE(context.AddCode(QEN_String("function Third(a : int) : int {\n  d = a;\n  return d;\n}"))) << Error();
  QEN_ScriptObjectBody* third = Body(c, "Third");
  ASSERT_NE(third, nullptr);
  ASSERT_EQ(third->sentences.GetCount(), 2u);
  EXPECT_STREQ(At(third, 0)->FunctionName().CStr(), "Third");
  EXPECT_STREQ(At(third, 1)->FunctionName().CStr(), "Third");
  EXPECT_FALSE(At(third, 0)->SharesNamesWith(*At(Body(c, "First"), 0)));
  EXPECT_STREQ(At(Body(c, "First"), 0)->FunctionName().CStr(), "First");

  ScriptDebugInfo copy(*At(third, 1));
  EXPECT_EQ(copy.line, At(third, 1)->line);
  EXPECT_STREQ(copy.FunctionName().CStr(), "Third");
  ScriptDebugInfo assigned(QEN_String("x/"), QEN_String("y.pi"), QEN_String("Z"), 1, 2);
  assigned = copy;
  EXPECT_STREQ(assigned.PathName().CStr(), At(third, 1)->PathName().CStr());
  EXPECT_STREQ(assigned.FunctionName().CStr(), "Third");
}

}  // namespace
