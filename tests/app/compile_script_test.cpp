// The class cache: a second compile comes from the cache, a reference leads
// to the named class with the referring values copied over, and a reference
// cycle fails instead of recursing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/game.h"
#include "foundation/containers/qen_array.h"
#include "foundation/files/file_system.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "tests/support/test_support.h"

namespace {

class CacheGame : public Game {
 public:
  void ConsoleError(const char* text) override { console.push_back(text); }
  std::vector<std::string> console;
};

class CompileScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    FileSystemInit();
    game_.SetupScriptEngine(nullptr);
    folder_ = QEN_String((dir_.path() + "/").c_str());
  }
  void TearDown() override { FileSystemExit(); }
  QEN_ScriptObject* Compile(const char* name, QEN_Array* referring = nullptr) {
    return game_.CompileScript(folder_, QEN_String(name), referring, nullptr);
  }
  kt::TempDir dir_;
  CacheGame game_;
  QEN_String folder_;
};

}  // namespace

TEST_F(CompileScriptTest, SecondCompileComesFromTheCache) {
  kt::WriteFileText(dir_.File("Plain.pi"), "class Plain { properties: n : int = 4; }\n");
  QEN_ScriptObject* first = Compile("Plain");
  ASSERT_NE(first, nullptr);
  kt::WriteFileText(dir_.File("Plain.pi"), "this no longer compiles\n");
  EXPECT_EQ(Compile("Plain"), first);
  EXPECT_TRUE(game_.console.empty());
}

TEST_F(CompileScriptTest, ReferenceLeadsToTheNamedClassWithCopiedValues) {
  kt::WriteFileText(dir_.File("Skin.pi"),
                    "class Skin { properties: ScriptRef : string = \"Base\"; colour : int = 7; }\n");
  kt::WriteFileText(dir_.File("Base.pi"), "class Base { properties: colour : int = 1; size : int = 2; }\n");
  QEN_Array referring;
  QEN_ScriptObject* result = Compile("Skin", &referring);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetName(), QEN_String("Base"));
  EXPECT_EQ(result->FindProperty(QEN_String("colour"))->GetInt(), 7);
  EXPECT_EQ(result->FindProperty(QEN_String("size"))->GetInt(), 2);
  EXPECT_EQ(referring.GetCount(), 1u);
  QEN_ScriptObject::ReleaseResource(static_cast<QEN_ScriptObject*>(referring.Get(0)));
}

TEST_F(CompileScriptTest, ReferenceCycleFails) {
  kt::WriteFileText(dir_.File("A.pi"), "class A { properties: ScriptRef : string = \"B\"; }\n");
  kt::WriteFileText(dir_.File("B.pi"), "class B { properties: ScriptRef : string = \"A\"; }\n");
  EXPECT_EQ(Compile("A"), nullptr);
  ASSERT_FALSE(game_.console.empty());
  EXPECT_EQ(game_.console.back(), "Compiler Error");
}

TEST_F(CompileScriptTest, ClassThatDoesNotCompileGivesNull) {
  kt::WriteFileText(dir_.File("Bad.pi"), "class Bad { properties: \n");
  EXPECT_EQ(Compile("Bad"), nullptr);
  EXPECT_EQ(game_.console, (std::vector<std::string>{"Compiler Error"}));
}
