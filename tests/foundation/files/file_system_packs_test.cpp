// The file system over mounted packs: listings, extraction and pack-entry Files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/files/pack_mount.h"
#include "tests/foundation/files/pack_test_util.h"
#include "tests/support/test_support.h"

namespace {

class FileSystemPacksTest : public testing::Test {
 protected:
  void SetUp() override {
    // zip -r also stores the folder entries gfx/ and gfx/sub/.
    std::string src = dir_.File("src");
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"readme.txt", "one\r\ntwo\rthree\r\n"},
             {"notes.txt", "notes"},
             {"logo.png", "logo"},
             {"gfx/a.png", "png a"},
             {"gfx/b.txt", "text b"},
             {"gfx/sub/c.png", "png c"}})
      packtest::WriteBytes(src + "/" + name, text);
    pack_ = dir_.File("pack.zip");
    ASSERT_EQ(kt::RunCommand("cd '" + src + "' && zip -q -r '" + pack_ + "' ."), 0);
  }
  void TearDown() override {
    RemoveAllZIP(1);
    SetZIPExclusionTag("");
  }

  std::vector<std::string> List(const char* folder, const char* pattern) {
    std::vector<std::string> names;
    FileInfo info;
    FileFindHandle* h = FileSystemFindFirst(folder, pattern, &info, true);
    if (!h) return names;
    do names.push_back(std::string(info.name.CStr()) + (info.flags == FILE_INFO_DIRECTORY ? "/" : ""));
    while (FileSystemFindNext(h, &info));
    FileSystemFindClose(h);
    return names;
  }

  kt::TempDir dir_;
  std::string pack_;
};

}  // namespace

TEST_F(FileSystemPacksTest, ListingsShowOneFolderLevelAndApplyThePatternToEveryEntry) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));
  EXPECT_EQ(List("gfx/", "*.png"), (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(List("gfx/", "*"), (std::vector<std::string>{"a.png", "b.txt", "sub/"}));
  // A folder that starts with '.' is a disk folder.
  EXPECT_TRUE(List("./gfx/", "*.*").empty());
  EXPECT_EQ(List("", "*.txt"), (std::vector<std::string>{"notes.txt", "readme.txt"}));
  EXPECT_EQ(List("", "*"), (std::vector<std::string>{"gfx/", "logo.png", "notes.txt", "readme.txt"}));
  EXPECT_EQ(List("gfx/sub/", "C.PNG"), (std::vector<std::string>{"c.png"}));

  FileInfo info;
  FileFindHandle* h = FileSystemFindFirst("gfx/", "a.png", &info, true);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.flags, FILE_INFO_FILE);
  EXPECT_NE(info.writeTime, 0u);  // the entry's DOS time and date word
  FileSystemFindClose(h);
  // Without the packs flag only the disk is listed.
  EXPECT_EQ(FileSystemFindFirst("gfx/", "*.png", &info, false), nullptr);
}

// A listing keeps the reader of its pack: removing the pack mid-listing lets
// the listing run to its end.
TEST_F(FileSystemPacksTest, AListingOutlivesTheRemovalOfItsPack) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));
  FileInfo info;
  FileFindHandle* h = FileSystemFindFirst("gfx/", "*", &info, true);
  ASSERT_NE(h, nullptr);
  std::vector<std::string> names{info.name.CStr()};
  RemoveAllZIP(1);
  EXPECT_TRUE(List("gfx/", "*").empty());
  while (FileSystemFindNext(h, &info)) names.push_back(info.name.CStr());
  FileSystemFindClose(h);
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.txt", "sub"}));
}

TEST_F(FileSystemPacksTest, ATaggedPackIsListedOnlyUnderItsTag) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "demo", 0, -1));
  EXPECT_TRUE(List("gfx/", "*.png").empty());
  EXPECT_FALSE(FileSystemExists("gfx/", "a.png"));
  SetZIPExclusionTag("DEMO");
  EXPECT_EQ(List("gfx/", "*.png"), (std::vector<std::string>{"a.png"}));
  EXPECT_TRUE(FileSystemExists("gfx/", "a.png"));
}

TEST_F(FileSystemPacksTest, PackEntriesReadLinesAndSeekThroughTheReader) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));
  File* f = FileSystemOpen("", "readme.txt", true, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetMode(), FILE_MODE_PACK_ENTRY);
  EXPECT_FALSE(f->IsCached());
  EXPECT_EQ(FileSystemGetLastPackIndex(), 0);
  EXPECT_EQ(f->GetSize(), 16);
  QEN_String line;
  EXPECT_EQ(f->ReadText(line, 64, true), 3);
  EXPECT_TRUE(line == "one");
  // In CR LF mode the lone CR stays and its lookahead goes back into the entry.
  EXPECT_EQ(f->ReadText(line, 64, false), 11);
  EXPECT_TRUE(line == "two\rthree\r\n");
  EXPECT_EQ(f->ReadText(line, 64, true), 0);
  EXPECT_TRUE(f->IsEOF());
  EXPECT_EQ(f->SeekTo(5), 0);
  EXPECT_EQ(f->Tell(), 5);
  EXPECT_EQ(f->ReadByte(), 't');
  EXPECT_EQ(f->WriteBytes("x", 1), 0u);  // entries are read-only
  FileSystemClose(f);

  // Aliases apply to pack entries too.
  FileSystemAddAlias(".bmp", ".png");
  f = FileSystemOpen("gfx/", "a.bmp", true, 0);
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(f->ReadBytes(text, 7), 5u);
  EXPECT_STREQ(text, "png a");
  FileSystemClose(f);
  FileSystemRemoveAlias(".bmp", ".png");
}

TEST_F(FileSystemPacksTest, ExtractCopiesPackEntriesAndTheFolderVersionSkipsFolders) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));
  kt::LogCapture capture;
  std::string target = dir_.File("out/deeper/");
  EXPECT_TRUE(FileSystemExtractFolder("gfx/", "*", target.c_str()));
  EXPECT_EQ(kt::ReadFileText(target + "a.png"), "png a");
  EXPECT_EQ(kt::ReadFileText(target + "b.txt"), "text b");
  EXPECT_FALSE(FileSystemIsDirectory((target + "sub").c_str()));
  EXPECT_TRUE(capture.Contains("FileSystem::Extract ok to file <" + target + ">"));
  // A target with a file name renames the copy.
  std::string renamed = dir_.File("out/logo-copy.png");
  EXPECT_TRUE(FileSystem::Extract("", "logo.png", renamed.c_str()));
  EXPECT_EQ(kt::ReadFileText(renamed), "logo");
  capture.Clear();
  std::string blocked = dir_.File("out/deeper/a.png/x.png");  // a file stands where the folder should be
  EXPECT_FALSE(FileSystem::Extract("", "logo.png", blocked.c_str()));
  EXPECT_TRUE(capture.Contains("FileSystem::Extract error writting to file <" + blocked + ">"));
  EXPECT_FALSE(FileSystemExtractFolder("nowhere/", "*", target.c_str()));
}

TEST_F(FileSystemPacksTest, EndingTheFileSystemUnmountsEveryPack) {
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(pack_.c_str(), "", "", "", 0, -1));  // two references
  ASSERT_EQ(GetZIPCount(), 1);
  FileSystemInit();  // a restart ends the running file system first
  EXPECT_EQ(GetZIPCount(), 0);
  EXPECT_FALSE(FileSystemExists("", "notes.txt"));
}
