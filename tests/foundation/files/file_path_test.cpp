#include <gtest/gtest.h>

#include <string>

#include "foundation/files/file_path.h"
#include "foundation/core/qen_string.h"
#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

std::string S(const QEN_String& s) { return s.CStr(); }

}  // namespace

TEST(FilePath, SplitPathTable) {
  struct Case {
    const char* text;
    const char* drive;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:/games/x/main.pi", "C:", "/games/x/", "main", ".pi"},
      {"C:\\games\\x\\main.pi", "C:", "\\games\\x\\", "main", ".pi"},
      {"http://host.com/a/b/page.html", "http:", "//host.com/a/b/", "page", ".html"},
      {"archive.tar.gz", "", "", "archive.tar", ".gz"},
      {"dir.old/readme", "", "dir.old/", "readme", ""},
      {"scripts/.hidden", "", "scripts/", "", ".hidden"},
      {"a/b/", "", "a/b/", "", ""},
      {"name", "", "", "name", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    char drive[kFilePathFieldSize], directory[kFilePathFieldSize], name[kFilePathFieldSize],
        extension[kFilePathFieldSize];
    SplitPath(c.text, drive, directory, name, extension);
    EXPECT_STREQ(drive, c.drive) << c.text;
    EXPECT_STREQ(directory, c.directory) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
    EXPECT_STREQ(extension, c.extension) << c.text;
  }
  char drive[kFilePathFieldSize];
  SplitPath("only/the/drive:is/wanted.x", drive, nullptr, nullptr, nullptr);
  EXPECT_STREQ(drive, "only/the/drive:");
}

TEST(FilePath, PartsAreCutTo255Characters) {
  std::string longer = std::string(300, 'd') + "/" + std::string(300, 'n') + ".ext";
  FilePath p(longer.c_str());
  EXPECT_EQ(std::string(p.directory), std::string(255, 'd'));
  EXPECT_EQ(std::string(p.name), std::string(255, 'n'));
  EXPECT_STREQ(p.extension, ".ext");
}

TEST(FilePath, CollapsingKeepsTheFirstSeparatorOfEachRun) {
  FilePath p("a//b\\\\c/file.txt", true);
  EXPECT_STREQ(p.directory, "a/b\\c/");
  FilePath q(QEN_String("a//b/x"));
  EXPECT_STREQ(q.directory, "a//b/");
  FilePath empty(QEN_String(""), true);
  EXPECT_STREQ(empty.name, "");
}

TEST(FilePath, PiecesAndFolders) {
  FilePath p("C:/games/demo/main.pi");
  EXPECT_EQ(S(p.GetFileName()), "main.pi");
  EXPECT_EQ(S(p.GetFolder()), "C:/games/demo/");
  EXPECT_EQ(S(p.GetFullPath()), "C:/games/demo/main.pi");
  EXPECT_EQ(S(p.GetLastFolder()), "demo");
  EXPECT_EQ(S(p.GetFirstFolder()), "");
  EXPECT_EQ(S(FilePath("a/b/c/x").GetLastFolder()), "c");
  EXPECT_EQ(S(FilePath("a/b/c/x").GetFirstFolder()), "a");
  EXPECT_EQ(S(FilePath("x").GetLastFolder()), "");
  char small[8];
  EXPECT_STREQ(p.ToBuffer(small, sizeof small), "C:/game");
}

TEST(FilePath, ExistsLooksOnDiskIgnoringCase) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("Main.PI"), "x");
  EXPECT_TRUE(FilePath((dir.path() + "/main.pi").c_str()).Exists());
  EXPECT_FALSE(FilePath((dir.path() + "/other.pi").c_str()).Exists());
}

TEST(FilePath, FullPathWithSlashAppendsTheSeparatorWhenThereIsRoom) {
  char buffer[64];
  EXPECT_STREQ(FullPathWithSlash(buffer, "/a/b/../c", sizeof buffer), "/a/c/");
  EXPECT_STREQ(FullPathWithSlash(buffer, "/a/c/", sizeof buffer), "/a/c/");
  EXPECT_STREQ(FullPathWithSlash(buffer, "/abc", 5), "/abc");  // no room for the slash
  EXPECT_EQ(FullPathWithSlash(buffer, "/abcdef", 5), nullptr);
  EXPECT_EQ(std::string(FullPathWithSlash(buffer, nullptr, sizeof buffer)), plat::CurrentDir() + "/");
}

TEST(FilePath, GetFolderNameTable) {
  struct Case {
    const char* folder;
    const char* path;
    const char* folder_out;
    const char* path_out;
  } cases[] = {
      {"scripts/", "$lib/util.pi", "lib/", "util.pi"},
      {"scripts/", "sub/util.pi", "scripts/sub/", "util.pi"},
      {"scripts/", "util.pi", "scripts/", "util.pi"},
      {"scripts/", "/abs/x.pi", "/abs/", "x.pi"},
      {"scripts/", "./here/x.pi", "./here/", "x.pi"},
      {"scripts/", "C:\\games\\x.pi", "C:\\games\\", "x.pi"},
      {"scripts/", "http://host/a/x.pi", "http://host/a/", "x.pi"},
  };
  for (const Case& c : cases) {
    QEN_String folder(c.folder), path(c.path);
    GetFolderName(folder, path);
    EXPECT_EQ(S(folder), c.folder_out) << c.path;
    EXPECT_EQ(S(path), c.path_out) << c.path;
  }
}

TEST(FilePath, GetFolderNameRefusesAnOverlongPath) {
  kt::LogCapture capture;
  QEN_String folder("keep/");
  QEN_String path(std::string(1289, 'a').c_str());
  GetFolderName(folder, path);
  EXPECT_TRUE(capture.Contains("GetFolderName string overlapped"));
  EXPECT_EQ(S(folder), "keep/");
  EXPECT_EQ(path.GetLength(), 0);
  QEN_String fits(std::string(1288, 'a').c_str());
  capture.Clear();
  GetFolderName(folder, fits);
  EXPECT_FALSE(capture.Contains("overlapped"));
}
