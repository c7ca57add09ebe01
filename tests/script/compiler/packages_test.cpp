#include <string>

#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "foundation/files/pack_mount.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/native_library.h"
#include "tests/script/compiler/script_compiler_test_support.h"
#include "tests/support/test_support.h"

namespace {

class PackagesTest : public sc::CompilerTest {
 protected:
  void SetUp() override {
    sc::CompilerTest::SetUp();
    root_ = dir_.path() + "/";
    script_.SetDefaultScriptFolder(QEN_String(root_.c_str()));
    static std::vector<std::string>* sink = &warnings_;
    sink->clear();
    script_.SetCompileWarningHook([](QEN_Script*, const char* text) { sink->push_back(text); });
  }
  void TearDown() override {
    RemoveAllZIP(1);
    script_.SetCompileWarningHook(nullptr);
    sc::CompilerTest::TearDown();
  }

  void Write(const std::string& name, const std::string& text = "class X {}") {
    kt::RunCommand("mkdir -p \"$(dirname '" + dir_.File(name) + "')\"");
    kt::WriteFileText(dir_.File(name), text);
  }

  int Count(const char* key) {
    int n = 0;
    QEN_HashTable& files = tables_.package_files;
    for (uint32_t i = 0; i < files.GetCount(); ++i)
      if (files.GetEntryAt(i)->key.CompareNoCase(QEN_String(key)) == 0) ++n;
    return n;
  }

  std::string FolderOf(const char* key) {
    auto* folder = static_cast<QEN_String*>(tables_.package_files.Find(key));
    return folder ? folder->CStr() : "<none>";
  }

  std::string ImportCount(const std::string& key) {
    auto* count = static_cast<QEN_String*>(tables_.package_folders.Find(key.c_str()));
    return count ? count->CStr() : "<none>";
  }

  kt::TempDir dir_;
  std::string root_;
  static inline std::vector<std::string> warnings_;
};

TEST_F(PackagesTest, FolderImportCountsAndRemovalUndoes) {
  Write("lib/a.pi");
  Write("lib/B.PI");
  Write("lib/notes.txt", "x");
  Write("lib/sub/c.pi");
  Write("lib/.hidden/d.pi");
  ASSERT_TRUE(script_.ImportPackage(QEN_String("lib/"), QEN_String(), false));
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(Count("B"), 1);
  EXPECT_EQ(Count("notes"), 0);
  EXPECT_EQ(Count("c"), 1);  // the empty file part scans subfolders
  EXPECT_EQ(Count("d"), 0);  // never a folder whose name starts with "."
  EXPECT_EQ(FolderOf("a"), root_ + "lib/");
  EXPECT_EQ(FolderOf("c"), root_ + "lib/sub/");
  EXPECT_EQ(ImportCount(root_ + "lib/"), "1");

  ASSERT_TRUE(script_.ImportPackage(QEN_String("lib/"), QEN_String(), false));
  EXPECT_FALSE(script_.HasCompileError());
  EXPECT_EQ(Count("a"), 2);
  EXPECT_EQ(ImportCount(root_ + "lib/"), "2");
  script_.ImportPackage(QEN_String("lib/"), QEN_String(), true);
  EXPECT_EQ(Count("a"), 1);
  EXPECT_EQ(ImportCount(root_ + "lib/"), "1");
  script_.ImportPackage(QEN_String("lib/"), QEN_String(), true);
  EXPECT_EQ(Count("a"), 0);
  EXPECT_EQ(Count("c"), 0);
  EXPECT_EQ(tables_.package_folders.GetCount(), 0u);
  EXPECT_EQ(tables_.package_files.GetCount(), 0u);

  // A file part is the filter, and no subfolder is scanned.
  script_.ImportPackage(QEN_String("lib/*.pi"), QEN_String("lib"), false);
  EXPECT_EQ(Count("lib:a"), 1);
  EXPECT_EQ(Count("lib:c"), 0);
}

TEST_F(PackagesTest, DuplicateNamesAcrossPackagesAreError79) {
  Write("one/util.pi");
  Write("two/util.pi");
  Write("two/other.pi");
  script_.ImportPackage(QEN_String("one/"), QEN_String(), false);
  script_.ImportPackage(QEN_String("two/"), QEN_String(), false);
  EXPECT_EQ(script_.GetErrorCode(), 79);
  std::string expected = "Package exists, names duplicated! <" + root_ + "one/util.pi> - <" + root_ + "two/>";
  EXPECT_EQ(std::string(script_.GetErrorText().CStr()), expected);
  EXPECT_EQ(Count("other"), 1);  // the scan goes on
  EXPECT_EQ(FolderOf("util"), root_ + "one/");
}

TEST_F(PackagesTest, MissingFolderIsWarning78) {
  script_.ImportPackage(QEN_String("absent/"), QEN_String(), false);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Package not found <" + root_ + "absent/*.*>");
  EXPECT_FALSE(script_.HasCompileError());
}

TEST_F(PackagesTest, PacksAreMountedAndScannedWhole) {
  Write("src/ui/Button.pi");
  Write("src/ui/deep/Slider.pi");
  Write("src/readme.txt", "r");
  ASSERT_EQ(kt::RunCommand("cd '" + dir_.File("src") + "' && zip -q -r ../ui.zip . && cp ../ui.zip ../ui.app"), 0);
  ASSERT_TRUE(script_.ImportPackage(QEN_String("ui.zip"), QEN_String("ui"), false));
  EXPECT_EQ(Count("ui:Button"), 1);
  EXPECT_EQ(Count("ui:Slider"), 1);
  EXPECT_EQ(FolderOf("ui:Button"), "ui/");
  EXPECT_EQ(FolderOf("ui:Slider"), "ui/deep/");
  std::string pack = root_ + "ui.zip";
  EXPECT_GE(FindZIP(pack.c_str()), 0);

  script_.ImportPackage(QEN_String("ui.zip"), QEN_String("ui"), true);
  EXPECT_EQ(Count("ui:Button"), 0);
  EXPECT_GE(FindZIP(pack.c_str()), 0);  // removal leaves the pack mounted

  ASSERT_TRUE(script_.ImportPackage(QEN_String("UI.APP"), QEN_String("app"), false) ||
              script_.ImportPackage(QEN_String("ui.app"), QEN_String("app"), false));
  EXPECT_EQ(Count("app:Button"), 1);

  // A scrambled pack carries its key as its last byte; key 0 leaves it plain.
  ASSERT_EQ(kt::RunCommand("cd '" + dir_.path() + "' && cp ui.zip game.pak && printf '\\000' >> game.pak"), 0);
  ASSERT_TRUE(script_.ImportPackage(QEN_String("game.pak"), QEN_String("pak"), false));
  EXPECT_EQ(Count("pak:Button"), 1);

  EXPECT_FALSE(script_.ImportPackage(QEN_String("missing.zip"), QEN_String(), false));
}

TEST_F(PackagesTest, ClassFilesResolveThroughTheTable) {
  script_.SetPackagePrefix(QEN_String("game."));
  tables_.package_files.Add(QEN_String("game.ui:Button"), new QEN_String("lib/ui/"));
  tables_.package_files.Add(QEN_String("game.Button"), new QEN_String("lib/plain/"));
  QEN_String folder;
  QEN_String name("Button");
  compiler_.ResolveClassFile(folder, name);
  EXPECT_EQ(std::string(folder.CStr()), "lib/plain/");
  EXPECT_EQ(std::string(name.CStr()), "Button.pi");
  QEN_String unknown("sub/Thing.obj");
  compiler_.ResolveClassFile(folder, unknown);
  EXPECT_EQ(std::string(folder.CStr()), root_);
  EXPECT_EQ(std::string(unknown.CStr()), "sub/Thing.pi");
}

TEST_F(PackagesTest, ImportPackageStatementAtTheTokenLevel) {
  Write("pk/p.pi");
  std::string text = std::string("package \"") + "pk/" + "\" ;; ; next";
  source_ = text.c_str();
  compiler_.BeginSource(source_);
  compiler_.NextToken();
  EXPECT_TRUE(compiler_.ParseImportPackage());
  EXPECT_EQ(std::string(compiler_.GetLexer().token.text.CStr()), "next");
  EXPECT_EQ(Count("p"), 1);

  const struct {
    const char* text;
    int32_t code;
    const char* message;
  } bad[] = {{"package ident", 11, "Waiting for a string and found <ident>"},
             {"module \"x\"", 77, "Waiting for PACKAGE and found <module>"}};
  for (const auto& c : bad) {
    compiler_.ClearError();
    source_ = c.text;
    compiler_.BeginSource(source_);
    compiler_.NextToken();
    EXPECT_FALSE(compiler_.ParseImportPackage());
    EXPECT_EQ(script_.GetErrorCode(), c.code);
    EXPECT_EQ(std::string(script_.GetErrorText().CStr()), c.message);
  }
}

TEST_F(PackagesTest, HighlighterGoesToItsOwnFileAndTheLogStays) {
  std::string log_path = dir_.File("game_log.txt");
  QEN_String previous_log = LogGetFileName();
  ASSERT_TRUE(LogOpen(log_path.c_str(), false));
  int32_t mode = LogGetMode();
  LogSetMode(0);
  Log("before the export");
  ASSERT_TRUE(script_.ExportHighlighter(QEN_String(root_.c_str())));
  Log("after the export");
  LogClose();
  LogSetMode(mode);
  LogOpen(previous_log.CStr(), false);
  std::string log = kt::ReadFileText(log_path);
  EXPECT_NE(log.find("before the export"), std::string::npos);
  EXPECT_NE(log.find("after the export"), std::string::npos);

  std::string ini = kt::ReadFileText(dir_.File("vudoduzoz-pspad.ini"));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = ini.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(ini.substr(start, end - start));
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[0], "; PSPad user HighLighter definition file");
  EXPECT_EQ(lines[2], "Name = VUDOduzoz");
  EXPECT_EQ(lines[18], "CodeExplorer = ftCPP");
  ASSERT_EQ(lines[19], "[KeyWords]");
  EXPECT_EQ(lines[20], "_call=");
  EXPECT_EQ(lines[83], "while=");
  ASSERT_EQ(lines[84], "[ReservedWords]");
  size_t functions = 0;
  while (functions < lines.size() && lines[functions] != "[KeyWords2]") ++functions;
  ASSERT_LT(functions, lines.size());
  NativeLibrary* builtin = script_.GetLibrary(0);
  EXPECT_EQ(functions - 85, builtin->GetConstants().GetCount());
  EXPECT_EQ(lines.size() - functions - 1, builtin->GetFunctions().GetCount());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NUM_PI="), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "isnan="), lines.end());
}

TEST_F(PackagesTest, ListingGoesToTheLog) {
  kt::LogCapture log;
  script_.ExportListing();
  const std::vector<std::string>& lines = log.lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "==============================================");
  EXPECT_EQ(lines[1], "= CONSTANTS                                  =");
  EXPECT_EQ(lines[1].size(), 46u);
  EXPECT_TRUE(log.Contains("TYPE_UNDEFINED="));
  EXPECT_TRUE(log.Contains("= FUNCTIONS                                  ="));
  EXPECT_TRUE(log.Contains("range="));
}

}  // namespace
