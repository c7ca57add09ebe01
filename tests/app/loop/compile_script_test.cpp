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

TEST_F(CompileScriptTest, PackageNamesResolveIntoTheirPackageFolders) {
  kt::RunCommand("mkdir -p '" + dir_.File("lib") + "' '" + dir_.File("kit") + "'");
  kt::WriteFileText(dir_.File("lib/Util.pi"), "class Util { properties: n : int = 1; }\n");
  kt::WriteFileText(dir_.File("kit/Tool.pi"), "class Tool { properties: n : int = 2; }\n");
  ASSERT_TRUE(game_.GetScript()->ImportPackage(folder_ + QEN_String("lib/"), QEN_String(), false));
  ASSERT_TRUE(game_.GetScript()->ImportPackage(folder_ + QEN_String("kit/*.pi"), QEN_String("kit"), false));
  const std::string root = folder_.CStr();
  struct Case {
    const char* name;
    std::string folder, file;
  };
  const Case cases[] = {
      {"Util", root + "lib/", "Util.pi"},      // a bare name a package provides
      {"kit:Tool", root + "kit/", "Tool.pi"},  // a prefixed name: the prefix is not part of the file
      {"Tool", root, "Tool.pi"},               // only under its prefix
      {"Util.pi", root, "Util.pi"},            // an extension skips the packages
      {"sub/Thing", root + "sub/", "Thing.pi"},
  };
  for (const Case& c : cases) {
    game_.Config().folders[FOLDER_SCRIPT] = folder_;
    QEN_String folder, name(c.name);
    game_.ResolveScriptPath(folder, name);
    EXPECT_EQ(std::string(folder.CStr()), c.folder) << c.name;
    EXPECT_EQ(std::string(name.CStr()), c.file) << c.name;
  }
  game_.Config().folders[FOLDER_SCRIPT] = folder_;
  QEN_ScriptObject* tool = Compile("kit:Tool");
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->FindProperty(QEN_String("n"))->GetInt(), 2);
  EXPECT_TRUE(game_.console.empty());
}
