// The compile and test tools of the kolven program, run on real script
// folders: each delivery form must load and run again with its line numbers,
// files already processed are copied as they are, dot folders are skipped
// and failing files are logged and left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "tests/support/test_support.h"

#ifndef KOLVEN_PROGRAM
#error "KOLVEN_PROGRAM must name the built program"
#endif

namespace {

const char* const kMain =
    "// a comment on the first line\n"
    "/* a block comment\n"
    "   over two lines */ class Main {\n"
    "  state \"Initial\" {\n"
    "    DebugLog(\"delivered\", 7); // after the code\n"
    "    DebugMsg(\"where\");\n"
    "    System_Exit();\n"
    "  }\n"
    "}\n";

uint32_t FirstWord(const std::string& path) {
  const std::string bytes = kt::ReadFileText(path);
  if (bytes.size() < 4) return 0;
  return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 | static_cast<uint8_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int Kolven(const kt::TempDir& dir, const std::string& arguments) {
  return kt::RunCommand("cd '" + dir.path() +
                        "' && KOLVEN_TEST_CLOCK=2026-01-01T00:00:00Z SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" +
                        KOLVEN_PROGRAM "' " + arguments + " > stdout.txt 2>&1");
}

// A source folder: the main script, a file already packed, a plain data
// file, a sub-folder and a dot folder.
void MakeSources(const kt::TempDir& dir) {
  mkdir(dir.File("src").c_str(), 0755);
  mkdir(dir.File("src/sub").c_str(), 0755);
  mkdir(dir.File("src/.svn").c_str(), 0755);
  mkdir(dir.File("out").c_str(), 0755);
  kt::WriteFileText(dir.File("src/main.pi"), kMain);
  kt::WriteFileText(dir.File("src/packed.pi"), std::string("\x00\xff\x00\xff", 4) + "not a real block");
  kt::WriteFileText(dir.File("src/data.txt"), "plain data");
  kt::WriteFileText(dir.File("src/sub/inner.pi"), "class Inner { properties: n : int = 1; }\n");
  kt::WriteFileText(dir.File("src/.svn/entries.pi"), "class Entries { }\n");
}

}  // namespace

TEST(ScriptTools, EveryCompileMethodGivesAFormThatRunsWithItsLineNumbers) {
  struct Case {
    int method;
    uint32_t magic;
    bool keeps_columns;  // a replayed token cache places every sentence at 1, 1
  };
  const Case cases[] = {{0, 0xff00ff00u, true}, {1, 0xaa00aa00u, false}, {2, 0xbb00bb00u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    kt::TempDir dir;
    MakeSources(dir);
    // Compiled with the debug switch, so the debug natives stay in the forms.
    EXPECT_EQ(Kolven(dir, "-debug -log log.txt -compile_method " + std::to_string(c.method) +
                              " -compile_recursive 'src/*' out/"),
              0);
    const std::string log = kt::ReadFileText(dir.File("log.txt"));
    EXPECT_NE(log.find("Compiling File src/main.pi -> out/main.pi\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Compiling Folder src/sub/ -> out/sub/\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Ignored .svn!!\n"), std::string::npos) << log;
    EXPECT_FALSE(Exists(dir.File("out/.svn")));
    EXPECT_EQ(FirstWord(dir.File("out/main.pi")), c.magic);
    EXPECT_EQ(FirstWord(dir.File("out/sub/inner.pi")), c.magic);
    // Files already processed and other files are copied unchanged.
    EXPECT_EQ(kt::ReadFileText(dir.File("out/packed.pi")), kt::ReadFileText(dir.File("src/packed.pi")));
    EXPECT_EQ(kt::ReadFileText(dir.File("out/data.txt")), "plain data");
    // Nothing is left beside the sources.
    EXPECT_EQ(kt::ReadFileText(dir.File("src/main.pi")), kMain);
    for (const char* side :
         {"src/main.pi.pic", "src/main.pi.obj", "src/main.pi- clean.txt", "src/main.pi- clean.txt.cbb"})
      EXPECT_FALSE(Exists(dir.File(side))) << side;

    EXPECT_EQ(Kolven(dir, "-log run.txt -run out/main.pi -debug -noSound"), 0);
    const std::string run = kt::ReadFileText(dir.File("run.txt"));
    EXPECT_NE(run.find("delivered 7 \n"), std::string::npos) << run;
    // The comments were blanked line for line: the message keeps line 6.
    EXPECT_NE(run.find(c.keeps_columns ? "DebugMsg in main.pi(6, 13)" : "DebugMsg in main.pi("), std::string::npos)
        << run;
  }
}

// Without the debug switch a statement calling a debug-only native compiles
// to nothing: the compiled class keeps only the exit.
TEST(ScriptTools, DebugNativesCompileToNothingWithoutTheDebugSwitch) {
  kt::TempDir dir;
  MakeSources(dir);
  EXPECT_EQ(Kolven(dir, "-log log.txt -compile_method 2 -compile 'src/main.pi' out/"), 0);
  EXPECT_EQ(FirstWord(dir.File("out/main.pi")), 0xbb00bb00u);
  EXPECT_EQ(Kolven(dir, "-log run.txt -run out/main.pi -debug -noSound"), 0);
  const std::string run = kt::ReadFileText(dir.File("run.txt"));
  EXPECT_EQ(run.find("delivered"), std::string::npos) << run;
  EXPECT_EQ(run.find("DebugMsg in"), std::string::npos) << run;
}

TEST(ScriptTools, WithoutRecursionEverySubFolderIsIgnored) {
  kt::TempDir dir;
  MakeSources(dir);
  EXPECT_EQ(Kolven(dir, "-log log.txt -compile 'src/*.pi' out/"), 0);
  const std::string log = kt::ReadFileText(dir.File("log.txt"));
  EXPECT_EQ(log.find("Compiling Folder"), std::string::npos) << log;
  EXPECT_FALSE(Exists(dir.File("out/sub")));
  EXPECT_EQ(FirstWord(dir.File("out/main.pi")), 0xff00ff00u);
  EXPECT_FALSE(Exists(dir.File("out/data.txt"))) << "the pattern names .pi files only";
}

TEST(ScriptTools, AFileThatFailsIsLoggedAndLeftOut) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    kt::TempDir dir;
    MakeSources(dir);
    kt::WriteFileText(dir.File("src/broken.pi"), "class Broken {\n  properties: x : int = ;\n}\n");
    EXPECT_EQ(Kolven(dir, "-log log.txt -compile_method " + std::to_string(method) + " -compile 'src/*' out/"), 1);
    const std::string log = kt::ReadFileText(dir.File("log.txt"));
    EXPECT_NE(log.find("Compile error! "), std::string::npos) << log;
    EXPECT_NE(log.find(" in line:2\n"), std::string::npos) << log;
    EXPECT_FALSE(Exists(dir.File("out/broken.pi")));
    EXPECT_FALSE(Exists(dir.File("src/broken.pi.pic")));
    EXPECT_FALSE(Exists(dir.File("src/broken.pi.obj")));
    // The tool went on with the other files.
    EXPECT_TRUE(Exists(dir.File("out/main.pi")));
  }
}

TEST(ScriptTools, TestToolLogsEachFailingFileWithItsFullPath) {
  kt::TempDir dir;
  MakeSources(dir);
  kt::WriteFileText(dir.File("src/broken.pi"), "class Broken {\n  properties: x : int = ;\n}\n");
  kt::WriteFileText(dir.File("src/sub/bad.pi"), "class Bad { state }\n");
  EXPECT_EQ(Kolven(dir, "-log log.txt -test_begin -test 'src/*.pi' -test 'src/sub/*.pi' -test_end"), 1);
  const std::string log = kt::ReadFileText(dir.File("log.txt"));
  EXPECT_NE(log.find("Error in " + dir.path() + "/src/broken.pi(2, "), std::string::npos) << log;
  EXPECT_NE(log.find("Error in " + dir.path() + "/src/sub/bad.pi(1, "), std::string::npos) << log;
  EXPECT_EQ(log.find("main.pi("), std::string::npos) << log;
  EXPECT_EQ(log.find("inner.pi("), std::string::npos) << log;

  // A single -test that passes completes the tool.
  EXPECT_EQ(Kolven(dir, "-log log2.txt -test 'src/sub/inner.pi'"), 0);
}
