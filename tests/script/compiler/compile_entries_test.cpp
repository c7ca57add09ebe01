// The compile entries used at run time and for streams, end to end: a stream
// holding source text or a compiled class, and expressions, blocks and added
// code compiled into a running context's class. Each returns its result, or
// null / false with the first error in the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/containers/resource_system.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/script_compiler_test_support.h"
#include "tests/support/test_support.h"

namespace {

class CompileEntriesTest : public sc::CompilerTest {
 protected:
  void TearDown() override {
    for (QEN_ScriptObject* c : classes_) QEN_ScriptObject::ReleaseResource(c);
    sc::CompilerTest::TearDown();
  }
  QEN_ScriptObject* Stream(const std::string& bytes, const char* path) {
    data_ = bytes;
    File file;
    file.OpenMemory(data_.data(), static_cast<uint32_t>(data_.size()), 0, false);
    QEN_ScriptObject* c = script_.CompileStream(&file, QEN_String(path));
    if (c) classes_.push_back(c);
    return c;
  }
  std::string Error() const { return script_.GetErrorText().CStr(); }
  // Writes the class as a compiled class file at path; the file's bytes.
  static std::string SaveClass(QEN_ScriptObject* c, const std::string& path) {
    {
      File out(path.c_str(), "wb");
      out.WriteInt(static_cast<int32_t>(kScriptClassFileMagic));
      c->Save(out);
    }
    return kt::ReadFileText(path);
  }

  std::vector<QEN_ScriptObject*> classes_;
  std::string data_;
};

TEST_F(CompileEntriesTest, StreamsCompileTextAndLoadCompiledClasses) {
  QEN_ScriptObject* text = Stream("class S { properties: v : int = 5; function Get() : int { return v; } }", "dir/s.pi");
  ASSERT_NE(text, nullptr) << Error();
  EXPECT_EQ(std::string(text->GetName().CStr()), "S");
  EXPECT_TRUE(ResourceSystem::IsResource(text));

  kt::TempDir dir;
  std::string path = dir.File("s.pi.obj");
  QEN_ScriptObject* loaded = Stream(SaveClass(text, path), "dir/s.pi.obj");
  ASSERT_NE(loaded, nullptr) << Error();
  EXPECT_NE(loaded, text);
  EXPECT_TRUE(ResourceSystem::IsResource(loaded));
  EXPECT_EQ(std::string(loaded->GetName().CStr()), "S");
  EXPECT_NE(loaded->FindFunction(QEN_String("Get"), false, QEN_String(), 0, true, false), nullptr);
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(loaded, nullptr, nullptr));
  QEN_Array frames(0, 8);
  QEN_ScriptValue* got = context.Evaluate(&frames, QEN_String("Get() * 2"));
  ASSERT_NE(got, nullptr) << Error();
  EXPECT_EQ(got->GetInt(), 10);

  // A faulty unit gives no class and the first error, located in the stream's path.
  EXPECT_EQ(Stream("class T {\n properties: v : int = ;\n}", "dir/t.pi"), nullptr);
  EXPECT_TRUE(script_.HasCompileError());
  EXPECT_NE(std::string(script_.GetErrorFile().CStr()).find("t.pi"), std::string::npos);
  EXPECT_EQ(script_.GetErrorRecord().line, 2);
  // A damaged compiled class gives no class either.
  EXPECT_EQ(Stream(std::string("\x00\xbb\x00\xbb\x03\x00", 6), "dir/bad.obj"), nullptr);
}

// A compiled class read from a stream leaves the stream just past its records,
// from memory and from a disk file alike, so what follows it can be read; and
// every cut of the class fails to load.
TEST_F(CompileEntriesTest, ACompiledClassLeavesItsStreamPastItsRecords) {
  QEN_ScriptObject* text =
      Stream("class S { properties: v : int = 5; function Get() : int { return v; } }", "dir/s.pi");
  ASSERT_NE(text, nullptr) << Error();
  kt::TempDir dir;
  std::string path = dir.File("s.pi.obj");
  const std::string saved = SaveClass(text, path);
  const std::string trailer = "after";
  {
    File out(path.c_str(), "ab");
    out.WriteBytes(trailer.data(), static_cast<uint32_t>(trailer.size()));
  }
  for (bool cached : {false, true}) {
    File file;
    ASSERT_NE(file.Open(path.c_str(), "rb", cached), 0);
    QEN_ScriptObject* loaded = script_.CompileStream(&file, QEN_String("dir/s.pi.obj"));
    ASSERT_NE(loaded, nullptr) << Error();
    classes_.push_back(loaded);
    EXPECT_EQ(file.Tell(), static_cast<int64_t>(saved.size())) << cached;
    char rest[8] = {};
    EXPECT_EQ(file.ReadBytes(rest, sizeof rest), trailer.size()) << cached;
    EXPECT_EQ(std::string(rest), trailer) << cached;
  }
  const size_t header = 4;
  for (size_t cut = header; cut < saved.size(); cut += 3) {
    kt::LogCapture log;
    EXPECT_EQ(Stream(saved.substr(0, cut), "dir/s.pi.obj"), nullptr) << cut;
  }
}

// A compiled class names its number of property slots; slot numbers are
// 16-bit, so a count past them is a damaged file, not one that wraps. The
// largest count loads, and a context of it has that many slots.
TEST_F(CompileEntriesTest, ACompiledClassWithMoreSlotsThanNumbersIsRefused) {
  QEN_ScriptObject* text = Stream("class S { properties: v : int = 5; }", "dir/s.pi");
  ASSERT_NE(text, nullptr) << Error();
  // A count no other field holds, to find it in the file.
  text->next_property_index = 0x4d2c;
  kt::TempDir dir;
  std::string path = dir.File("s.pi.obj");
  const std::string saved = SaveClass(text, path);
  const size_t at = saved.find(std::string("\x2c\x4d\x00\x00", 4));
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(saved.find(std::string("\x2c\x4d\x00\x00", 4), at + 1), std::string::npos);
  struct Case {
    const char* count;
    bool loads;
  } cases[] = {{"\xff\xff\x00\x00", true}, {"\x00\x00\x01\x00", false}, {"\xff\xff\xff\xff", false}};
  for (const Case& c : cases) {
    std::string bytes = saved;
    bytes.replace(at, 4, std::string(c.count, 4));
    kt::LogCapture log;
    QEN_ScriptObject* loaded = Stream(bytes, "dir/s.pi.obj");
    EXPECT_EQ(loaded != nullptr, c.loads);
    EXPECT_EQ(log.Contains("Compiled class -> damaged or truncated class record!"), !c.loads);
    if (!loaded) continue;
    EXPECT_EQ(loaded->next_property_index, 0xffff);
    QEN_ScriptContext context;
    ASSERT_TRUE(context.Init(loaded, nullptr, nullptr));
    EXPECT_EQ(context.FindProperty(QEN_String("v"))->GetInt(), 5);
    EXPECT_NE(context.GetPropertyAt(0xfffe), nullptr);
    EXPECT_EQ(context.GetPropertyAt(0xffff), nullptr);
  }
}

TEST_F(CompileEntriesTest, RuntimeEntriesWorkInTheContextsClass) {
  QEN_ScriptObject* c = script_.CompileString(QEN_String(R"(class Box {
      properties: n : int = 4;
      state "Idle" { nop; }
    })"), QEN_String("box.pi"));
  ASSERT_NE(c, nullptr) << Error();
  classes_.push_back(c);
  QEN_ScriptContext context;
  ASSERT_TRUE(context.Init(c, c->GetStateByName(QEN_String("Idle")), nullptr));

  QEN_ScriptExpression* tree = script_.CompileExpression(QEN_String("n * 2 + 1"), &context);
  ASSERT_NE(tree, nullptr) << Error();
  delete tree;
  QEN_Array frames(0, 8);
  QEN_ScriptValue* value = context.Evaluate(&frames, QEN_String("n * 2 + 1"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetInt(), 9);

  // Blocks outside any function share the one scratch state.
  ASSERT_TRUE(context.RunBlock(QEN_String("n = n + 1;"))) << Error();
  ASSERT_TRUE(context.RunBlock(QEN_String("n = n * 10;"))) << Error();
  EXPECT_EQ(context.FindProperty(QEN_String("n"))->GetInt(), 50);
  EXPECT_EQ(c->GetStateCount(), 2u);
  EXPECT_NE(c->GetStateByName(QEN_String("tmpState")), nullptr);

  // Failures: null or false, the first error kept, nothing added.
  struct Failure {
    const char* what;
    bool failed;
  } failures[] = {
      {"expression", script_.CompileExpression(QEN_String("n + * )"), &context) == nullptr},
      {"block", script_.CompileBlock(QEN_String("{ n = ; }"), &context) == nullptr},
      {"added code", !script_.AddCode(QEN_String("function Bad( { }"), &context)},
  };
  for (const Failure& f : failures) EXPECT_TRUE(f.failed) << f.what;
  EXPECT_TRUE(script_.HasCompileError());
  EXPECT_EQ(c->FindFunction(QEN_String("Bad"), false, QEN_String(), -1, true, false), nullptr);
  int code = script_.GetErrorCode();
  EXPECT_NE(code, 0);
  // Each entry starts with a clear record: a good compile after a bad one is clean.
  ASSERT_TRUE(script_.AddCode(QEN_String("function Good() : int { return n; }"), &context)) << Error();
  EXPECT_FALSE(script_.HasCompileError());
  value = context.Evaluate(&frames, QEN_String("Good()"));
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetInt(), 50);
}

}  // namespace
