#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> ListNames(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  plat::DirListing listing;
  if (!listing.Open(folder, pattern)) return names;
  plat::DirEntry entry;
  while (listing.Next(&entry)) names.push_back(entry.name);
  return names;
}

}  // namespace

TEST(PlatformFs, MatchSpecFollowsTheShellRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"readme.txt", "*.txt", true},     {"README.TXT", "*.txt", true},  {"readme.txt", "*.png", false},
      {"readme", "*.*", true},           {"a.b.c", "*.c", true},         {"abc", "a?c", true},
      {"ac", "a?c", false},              {"abc", "*", true},             {"", "*", true},
      {"x.png", "*.txt;*.png", true},    {"x.png", "*.txt; *.png", true}, {"x.gif", "*.txt;*.png", false},
      {"abcabc", "*abc", true},          {"abcab", "*abc", false},       {"a", "", false},
      {"data.pak", "DATA.*", true},      {"\xC9t\xC9", "\xE9t\xE9", false},  // only ASCII folds
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::MatchSpec(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(PlatformFs, NormalizeTurnsBackslashesAndDropsTheDrive) {
  EXPECT_EQ(plat::NormalizePath("C:\\games\\x\\main.pi"), "/games/x/main.pi");
  EXPECT_EQ(plat::NormalizePath("d:rel\\a"), "rel/a");
  EXPECT_EQ(plat::NormalizePath("a/b\\c"), "a/b/c");
  EXPECT_EQ(plat::NormalizePath("1:x"), "1:x");
}

TEST(PlatformFs, ResolvesEachElementIgnoringCase) {
  kt::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("Data").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.File("Data/Tex").c_str(), 0777), 0);
  kt::WriteFileText(dir.File("Data/Tex/Logo.PNG"), "x");

  EXPECT_EQ(plat::ResolvePath(dir.path() + "\\data\\TEX\\logo.png"), dir.File("Data/Tex/Logo.PNG"));
  EXPECT_EQ(plat::ResolvePath("C:" + dir.path() + "/DATA/tex/"), dir.File("Data/Tex/"));
  // A missing element leaves the path as normalised, so the caller's call fails.
  EXPECT_EQ(plat::ResolvePath(dir.path() + "/data/none/logo.png"), dir.path() + "/data/none/logo.png");
  // Creating keeps a new last element as given and matches the folders.
  EXPECT_EQ(plat::ResolvePath(dir.path() + "/data/tex/New.txt", true), dir.File("Data/Tex/New.txt"));
  // An existing file is matched when creating, so it is replaced rather than doubled.
  EXPECT_EQ(plat::ResolvePath(dir.path() + "/data/tex/LOGO.png", true), dir.File("Data/Tex/Logo.PNG"));

  FILE* f = plat::OpenFile(dir.path() + "/DATA/TEX/LOGO.PNG", "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

TEST(PlatformFs, ListingIsSortedWithDotEntriesFirstAndFiltered) {
  kt::TempDir dir;
  for (const char* name : {"b.txt", "A.txt", "c.png", "a2.TXT"}) kt::WriteFileText(dir.File(name), "1");
  EXPECT_EQ(ListNames(dir.path(), "*.*"),
            (std::vector<std::string>{".", "..", "A.txt", "a2.TXT", "b.txt", "c.png"}));
  EXPECT_EQ(ListNames(dir.path(), "*.txt"), (std::vector<std::string>{"A.txt", "a2.TXT", "b.txt"}));
  EXPECT_TRUE(ListNames(dir.path(), "*.gif").empty());
  EXPECT_TRUE(ListNames(dir.File("missing"), "*").empty());
}

TEST(PlatformFs, StatReportsLinksFoldersAndReadOnlyFiles) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("f"), "12345");
  ASSERT_EQ(mkdir(dir.File("d").c_str(), 0777), 0);
  ASSERT_EQ(symlink(dir.File("d").c_str(), dir.File("link").c_str()), 0);
  plat::FileStat st;
  ASSERT_TRUE(plat::StatPath(dir.File("f"), &st));
  EXPECT_EQ(st.size, 5u);
  EXPECT_FALSE(st.is_dir);
  ASSERT_TRUE(plat::StatPath(dir.File("link"), &st));
  EXPECT_TRUE(st.is_dir);
  EXPECT_TRUE(st.is_link);
  // A dangling link is still there: it is described by itself.
  ASSERT_EQ(symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);
  ASSERT_TRUE(plat::StatPath(dir.File("dangling"), &st));
  EXPECT_TRUE(st.is_link);
  EXPECT_FALSE(st.is_dir);
  ASSERT_TRUE(plat::SetReadOnly(dir.File("f"), true));
  ASSERT_TRUE(plat::StatPath(dir.File("F"), &st));
  EXPECT_TRUE(st.read_only);
  ASSERT_TRUE(plat::SetReadOnly(dir.File("f"), false));
  ASSERT_TRUE(plat::StatPath(dir.File("f"), &st));
  EXPECT_FALSE(st.read_only);
  EXPECT_FALSE(plat::StatPath(dir.File("nothing"), &st));
}

TEST(PlatformFs, DeletingALinkLeavesItsTarget) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("target.txt"), "keep");
  ASSERT_EQ(symlink(dir.File("target.txt").c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0777), 0);
  EXPECT_TRUE(plat::DeleteFile(dir.File("link.txt")));
  EXPECT_EQ(kt::ReadFileText(dir.File("target.txt")), "keep");
  EXPECT_FALSE(plat::DeleteFile(dir.File("folder")));
}

TEST(PlatformFs, CopyReplacesButNeverTruncatesItselfAndMoveRefusesAnExistingTarget) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("a"), "alpha");
  kt::WriteFileText(dir.File("b"), "old contents");
  EXPECT_TRUE(plat::CopyFile(dir.File("a"), dir.File("b")));
  EXPECT_EQ(kt::ReadFileText(dir.File("b")), "alpha");
  EXPECT_FALSE(plat::CopyFile(dir.File("a"), dir.File("A")));  // the same file, found ignoring case
  EXPECT_EQ(kt::ReadFileText(dir.File("a")), "alpha");
  EXPECT_FALSE(plat::MoveFile(dir.File("a"), dir.File("b")));
  EXPECT_TRUE(plat::MoveFile(dir.File("a"), dir.File("c")));
  EXPECT_EQ(kt::ReadFileText(dir.File("c")), "alpha");
  EXPECT_TRUE(plat::RenameFile(dir.File("c"), dir.File("b")));
  EXPECT_EQ(kt::ReadFileText(dir.File("b")), "alpha");
}

TEST(PlatformFs, AbsolutePathCleansDotsWithoutTouchingTheDisk) {
  EXPECT_EQ(plat::AbsolutePath("/a/./b/../c"), "/a/c");
  EXPECT_EQ(plat::AbsolutePath("\\a\\b\\"), "/a/b/");
  EXPECT_EQ(plat::AbsolutePath("/../.."), "/");
  EXPECT_EQ(plat::AbsolutePath("x/y"), plat::CurrentDir() + "/x/y");
}

TEST(PlatformFs, TempFilesAreNewAndCarryThePrefix) {
  kt::TempDir dir;
  std::string a = plat::MakeTempFile(dir.path(), "tmp");
  std::string b = plat::MakeTempFile(dir.path(), "tmp");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir.path() + "/tmp", 0), 0u);
  EXPECT_EQ(access(a.c_str(), F_OK), 0);
  EXPECT_EQ(plat::TempFolder().back(), '/');
  EXPECT_EQ(plat::MakeTempFile(dir.File("missing"), "tmp"), "");
}
