#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "tests/support/test_support.h"

namespace {

std::string ReadAll(File* f) {
  std::string out;
  char block[256];
  while (uint32_t got = f->ReadBytes(block, sizeof block)) out.append(block, got);
  return out;
}

std::string OpenAndRead(const std::string& folder, const std::string& name) {
  File* f = FileSystemOpen(folder.c_str(), name.c_str(), true, 0);
  if (!f) return "<none>";
  std::string text = ReadAll(f);
  FileSystemClose(f);
  return text;
}

void SetWriteTime(const std::string& path, time_t seconds, long nanos) {
  timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Dates are compared in UTC, as the test run sets it.
class FileSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    saved_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    FileSystemSetWebFetch(nullptr);
    FileSystemEnableAliases(true);
    FileSystemEnableBaseFolder(true);
  }
  std::string Make(const std::string& name, const std::string& text) {
    std::string path = dir_.File(name);
    std::string folder = path.substr(0, path.rfind('/'));
    FileSystemMakePath((folder + "/").c_str());
    kt::WriteFileText(path, text);
    return path;
  }
  std::string Folder() const { return dir_.path() + "/"; }
  kt::TempDir dir_;
  std::string saved_tz_;
  bool had_tz_ = false;
};

std::string g_fetched_url;
std::string g_fetched_local;
bool FakeFetch(const char* url, const char* local_path) {
  g_fetched_url = url;
  g_fetched_local = local_path;
  kt::WriteFileText(local_path, std::string("downloaded:") + url);
  return true;
}
bool FailingFetch(const char*, const char* local_path) {
  g_fetched_local = local_path;
  return false;
}

}  // namespace

TEST_F(FileSystemTest, InitResetsTheStateAndExitClearsAliasesAndFolders) {
  FileSystemAddAlias(".png", ".dds");
  FileSystemAddSearchFolder("lib/");
  SetZIPExclusionTag("demo");
  EXPECT_EQ(FileSystemInit(), 1);  // already started: ends first
  EXPECT_TRUE(FileSystemIsInitialized());
  EXPECT_FALSE(FileSystemHasSearchFolder("lib/"));
  EXPECT_TRUE(FileSystemResolveAlias("a.png") == "a.png");
  EXPECT_TRUE(GetZIPExclusionTag().IsEmpty());
  // The log lives through the restart.
  kt::LogCapture capture;
  Log("%s", "still logging");
  EXPECT_TRUE(capture.Contains("still logging"));
}

TEST_F(FileSystemTest, OpenFindsNamesIgnoringCaseAndSeparatorsAndDrives) {
  Make("Data/Tex/Logo.PNG", "logo");
  EXPECT_EQ(OpenAndRead(Folder() + "data\\tex\\", "LOGO.png"), "logo");
  EXPECT_EQ(OpenAndRead("", "C:" + Folder() + "DATA/Tex/logo.png"), "logo");
  EXPECT_EQ(OpenAndRead(Folder(), "data/tex/missing.png"), "<none>");
  EXPECT_EQ(FileSystemOpen(Folder().c_str(), "", true, 0), nullptr);
  EXPECT_EQ(FileSystemGetLastPackIndex(), -1);
  EXPECT_TRUE(FileSystemExists(Folder().c_str(), "data/TEX/logo.png"));
  EXPECT_FALSE(FileSystemExists(Folder().c_str(), "nothing"));
}

TEST_F(FileSystemTest, SearchFoldersComeBeforeTheBaseFolder) {
  Make("lib/config.pi", "from lib");
  Make("game/config.pi", "from game");
  std::string lib = Folder() + "lib/";
  EXPECT_TRUE(FileSystemAddSearchFolder(lib.c_str()));
  EXPECT_TRUE(FileSystemAddSearchFolder(lib.c_str()));  // listed once
  EXPECT_EQ(OpenAndRead(Folder() + "game/", "config.pi"), "from lib");
  EXPECT_TRUE(FileSystemRemoveSearchFolder(lib.c_str()));
  EXPECT_FALSE(FileSystemRemoveSearchFolder(lib.c_str()));
  EXPECT_EQ(OpenAndRead(Folder() + "game/", "config.pi"), "from game");
  FileSystemEnableBaseFolder(false);
  EXPECT_EQ(OpenAndRead(Folder() + "game/", "config.pi"), "<none>");
}

TEST_F(FileSystemTest, AliasesReplaceNamesAndExtensions) {
  Make("textures/a.dds", "dds");
  Make("textures/sub/b.dds", "sub dds");
  Make("textures/title.tga", "title");
  FileSystemAddAlias(".png", ".dds");
  FileSystemAddAlias("logo.bmp", "title.tga");
  FileSystemAddAlias("splash.jpg", ".tga");
  EXPECT_EQ(OpenAndRead(Folder() + "textures/", "a.png"), "dds");
  EXPECT_EQ(OpenAndRead(Folder(), "textures/a.png"), "dds");
  EXPECT_EQ(OpenAndRead(Folder(), "textures/sub/b.png"), "sub dds");  // the folder is kept
  EXPECT_EQ(OpenAndRead("", Folder() + "textures/logo.bmp"), "title");
  EXPECT_TRUE(FileSystemResolveAlias("x/splash.jpg") == "x/splash.tga");
  EXPECT_TRUE(FileSystemResolveAlias("other.jpg") == "other.jpg");
  FileSystemAddAlias(".PNG", ".bmp");  // an equal requested text changes the pair
  EXPECT_TRUE(FileSystemResolveAlias("a.png") == "a.bmp");
  FileSystemRemoveAlias(".png", ".dds");  // both texts must match
  EXPECT_TRUE(FileSystemResolveAlias("a.png") == "a.bmp");
  FileSystemRemoveAlias(".png", ".bmp");
  EXPECT_TRUE(FileSystemResolveAlias("a.png") == "a.png");
  FileSystemEnableAliases(false);
  EXPECT_EQ(OpenAndRead(Folder() + "textures/", "logo.bmp"), "<none>");
  FileSystemRemoveAlias("logo.bmp", "title.tga");
  FileSystemRemoveAlias("splash.jpg", ".tga");
}

TEST_F(FileSystemTest, WebNamesNeedTheirSchemeAndLeaveNothingBehind) {
  Make("httpd.conf", "local");
  // Without the HTTP client web names are not found, and nothing else is tried.
  EXPECT_EQ(FileSystemOpen("http://", "example.invalid/a.txt", true, 0), nullptr);
  FileSystemSetWebFetch(FakeFetch);
  g_fetched_url.clear();
  EXPECT_EQ(OpenAndRead(Folder(), "httpd.conf"), "local");
  EXPECT_TRUE(g_fetched_url.empty());
  File* f = FileSystemOpen("https://example.invalid/", "x.txt", true, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_fetched_url, "https://example.invalid/x.txt");
  // The download is open, and already gone from the temporary folder.
  EXPECT_NE(access(g_fetched_local.c_str(), F_OK), 0);
  EXPECT_EQ(ReadAll(f), "downloaded:https://example.invalid/x.txt");
  FileSystemClose(f);
  FileSystemSetWebFetch(FailingFetch);
  EXPECT_EQ(FileSystemOpen("HTTP://example.invalid/", "y.txt", true, 0), nullptr);
  EXPECT_NE(access(g_fetched_local.c_str(), F_OK), 0);
}

// The web step is the application's to install (the engine installs the HTTP
// client): starting the file system neither installs one nor removes one.
TEST_F(FileSystemTest, StartingTheFileSystemLeavesTheWebStepAsItIs) {
  Make("x.txt", "local");
  FileSystemSetWebFetch(nullptr);
  FileSystemInit();
  FileSystemAddSearchFolder(Folder().c_str());
  EXPECT_EQ(OpenAndRead("", "x.txt"), "local");
  // Without a web step a web name is not found, and the search folder that holds
  // the name is not tried instead.
  g_fetched_local.clear();
  EXPECT_EQ(FileSystemOpen("https://example.invalid/", "x.txt", true, 0), nullptr);
  EXPECT_TRUE(g_fetched_local.empty());
  FileSystemSetWebFetch(FakeFetch);
  FileSystemInit();
  EXPECT_EQ(OpenAndRead("https://example.invalid/", "x.txt"), "downloaded:https://example.invalid/x.txt");
  FileSystemRemoveSearchFolder(Folder().c_str());
}

TEST_F(FileSystemTest, CreateAndUpdateWriteFiles) {
  File* f = FileSystemCreate(Folder().c_str(), "new.txt");
  ASSERT_NE(f, nullptr);
  f->WriteBytes("hello", 5);
  FileSystemClose(f);
  f = FileSystemOpenUpdate(Folder().c_str(), "NEW.txt");
  ASSERT_NE(f, nullptr);
  f->SeekTo(4);
  f->WriteBytes("!", 1);
  FileSystemClose(f);
  EXPECT_EQ(kt::ReadFileText(dir_.File("new.txt")), "hell!");
  char block[4] = {'a', 'b', 'c', 'd'};
  File* m = FileSystemOpenMemory(block, 4);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ReadAll(m), "abcd");
  FileSystemClose(m);
  EXPECT_EQ(FileSystemOpenMemory(block, 0), nullptr);
  FileSystemClose(nullptr);
}

TEST_F(FileSystemTest, ListingsMatchPatternsAndDescribeEntries) {
  Make("list/b.txt", "bb");
  Make("list/A.TXT", "a");
  Make("list/c.png", "ccc");
  Make("list/.hidden", "");
  FileSystemMakeDir((Folder() + "list/Sub").c_str());
  SetWriteTime(dir_.File("list/b.txt"), 1700000000, 250000000);
  chmod(dir_.File("list/c.png").c_str(), 0444);

  FileInfo info;
  std::vector<std::string> names;
  FileFindHandle* h = FileSystemFindFirst((Folder() + "LIST/").c_str(), "*.txt;*.png", &info, true);
  ASSERT_NE(h, nullptr);
  do {
    names.push_back(info.name.CStr());
    if (info.name == "b.txt") {
      EXPECT_EQ(info.flags, FILE_INFO_FILE);
      EXPECT_EQ(info.size, 2u);
      EXPECT_EQ(info.writeTime, 1700000000250ull);
      EXPECT_EQ(info.packedSize, 0u);
    }
    if (info.name == "c.png") {
      EXPECT_EQ(info.flags, FILE_INFO_FILE | FILE_INFO_READONLY);
    }
  } while (FileSystemFindNext(h, &info));
  FileSystemFindClose(h);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "b.txt", "c.png"}));

  names.clear();
  h = FileSystemFindFirst((Folder() + "list/").c_str(), "*", &info, false);
  ASSERT_NE(h, nullptr);
  do names.push_back(std::string(info.name.CStr()) + ":" + std::to_string(info.flags));
  while (FileSystemFindNext(h, &info));
  FileSystemFindClose(h);
  EXPECT_EQ(names, (std::vector<std::string>{".:2", "..:2", ".hidden:9", "A.TXT:1", "b.txt:1", "c.png:17", "Sub:2"}));
  EXPECT_EQ(FileSystemFindFirst((Folder() + "list/").c_str(), "*.gif", &info, true), nullptr);
  EXPECT_TRUE(MatchFileSpec("Photo.JPG", "*.jpg"));
  chmod(dir_.File("list/c.png").c_str(), 0644);
}

TEST_F(FileSystemTest, MakePathDeleteFolderAndLinks) {
  std::string outside = Make("outside/keep.txt", "keep");
  std::string root = Folder() + "tree/";
  EXPECT_TRUE(FileSystemMakePath((root + "a\\b/c/").c_str()));
  EXPECT_TRUE(FileSystemIsDirectory((root + "a/b/c").c_str()));
  Make("tree/top.txt", "1");
  Make("tree/a/b/deep.txt", "2");
  Make("tree/.dot/x", "3");
  ASSERT_EQ(symlink(dir_.File("outside").c_str(), dir_.File("tree/a/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), dir_.File("tree/filelink").c_str()), 0);
  EXPECT_TRUE(FileSystemDeleteFolder((Folder() + "tree").c_str()));
  EXPECT_FALSE(FileSystemIsDirectory(root.c_str()));
  EXPECT_EQ(kt::ReadFileText(outside), "keep");  // never followed out of the tree
  // A folder that is itself a link is not emptied through it.
  ASSERT_EQ(symlink(dir_.File("outside").c_str(), dir_.File("alias").c_str()), 0);
  EXPECT_FALSE(FileSystemDeleteFolder((Folder() + "alias/").c_str()));
  EXPECT_EQ(kt::ReadFileText(outside), "keep");
  EXPECT_FALSE(FileSystemDeleteFolder(""));
  EXPECT_FALSE(FileSystemMakeDir(""));
  EXPECT_FALSE(FileSystemRemoveDir(""));
  EXPECT_TRUE(FileSystemMakeDir((Folder() + "empty").c_str()));
  EXPECT_FALSE(FileSystemMakeDir((Folder() + "empty").c_str()));
  EXPECT_TRUE(FileSystemRemoveDir((Folder() + "EMPTY").c_str()));
}

TEST_F(FileSystemTest, ChangeDirLogsAndWebFoldersBecomeTheBase) {
  QEN_String before;
  ASSERT_TRUE(FileSystemGetCurrentDir(before));
  EXPECT_EQ(before.CStr()[before.GetLength() - 1], '/');
  kt::LogCapture capture;
  EXPECT_TRUE(FileSystemChangeDir(dir_.path().c_str()));
  EXPECT_TRUE(capture.Contains("CHDIR: " + dir_.path()));
  QEN_String now;
  FileSystemGetCurrentDir(now);
  EXPECT_EQ(std::string(now.CStr()), Folder());
  EXPECT_FALSE(FileSystemChangeDir((Folder() + "missing").c_str()));
  EXPECT_TRUE(FileSystemChangeDir(before.CStr()));
  // Only an explicit web address becomes the base folder.
  EXPECT_FALSE(FileSystemChangeDir("httpdocs"));
  EXPECT_TRUE(FileSystemGetBaseFolder().IsEmpty());
  EXPECT_TRUE(FileSystemChangeDir("http://example.invalid/game/"));
  EXPECT_TRUE(FileSystemGetBaseFolder() == "http://example.invalid/game/");
  FileSystemInit();  // clears the base folder again
  EXPECT_TRUE(FileSystemGetBaseFolder().IsEmpty());
}

TEST_F(FileSystemTest, FilesAttributesAndDates) {
  std::string path = Make("f.txt", "data");
  EXPECT_EQ(FileSystemGetAttributes(path.c_str()), FILE_INFO_FILE);
  EXPECT_EQ(FileSystemGetAttributes(dir_.path().c_str()), FILE_INFO_DIRECTORY);
  EXPECT_EQ(FileSystemGetAttributes((Folder() + "none").c_str()), 0u);
  EXPECT_FALSE(FileSystemIsDirectory(path.c_str()));
  EXPECT_TRUE(FileSystemSetAttributes(path.c_str(), FILE_INFO_FILE | FILE_INFO_READONLY | FILE_INFO_HIDDEN));
  EXPECT_EQ(FileSystemGetAttributes(path.c_str()), FILE_INFO_FILE | FILE_INFO_READONLY);
  EXPECT_TRUE(FileSystemSetAttributes(path.c_str(), FILE_INFO_FILE));
  EXPECT_EQ(FileSystemGetAttributes(path.c_str()), FILE_INFO_FILE);

  SetWriteTime(path, 951827696, 789000000);  // 2000-02-29 12:34:56.789 UTC, a Tuesday
  DateRecord date;
  ASSERT_TRUE(FileSystemGetFileDate(path.c_str(), &date));
  EXPECT_EQ(date.typeMask, 1ull << 54);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
  EXPECT_EQ(date.dayOfWeek, 2);
  EXPECT_EQ(date.hour, 12);
  EXPECT_EQ(date.minute, 34);
  EXPECT_EQ(date.second, 56);
  EXPECT_EQ(date.millisecond, 789);
  EXPECT_EQ(DateToMilliseconds(&date), 951827696789ull);
  EXPECT_FALSE(FileSystemGetFileDate((Folder() + "none").c_str(), &date));

  std::string copy = Folder() + "copy.txt";
  EXPECT_TRUE(FileSystemCopyFile(path.c_str(), copy.c_str()));
  EXPECT_FALSE(FileSystemMoveFile(path.c_str(), copy.c_str()));
  EXPECT_TRUE(FileSystemDeleteFile(copy.c_str()));
  EXPECT_TRUE(FileSystemMoveFile(path.c_str(), copy.c_str()));
  EXPECT_TRUE(FileSystemRenameFile(copy.c_str(), path.c_str()));
  EXPECT_EQ(kt::ReadFileText(path), "data");
  EXPECT_FALSE(FileSystemDeleteFile(dir_.path().c_str()));
}

TEST_F(FileSystemTest, DatesConvertThroughLocalTime) {
  DateRecord date;
  MillisecondsToDate(&date, 951827696789ull);
  EXPECT_EQ(date.year, 2000);
  EXPECT_EQ(date.dayOfWeek, 2);
  EXPECT_EQ(date.millisecond, 789);
  EXPECT_EQ(DateToMilliseconds(&date), 951827696789ull);
  DateRecord later = date;
  later.millisecond = 790;
  EXPECT_EQ(CompareDates(&date, &later), 0);  // milliseconds are not compared
  later.second = 57;
  EXPECT_EQ(CompareDates(&date, &later), -1);
  EXPECT_EQ(CompareDates(&later, &date), 1);
  MillisecondsToDate(&date, UINT64_MAX);
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.month, 0);
  DateRecord today;
  GetCurrentDate(&today);
  EXPECT_EQ(today.millisecond, 0);
  uint64_t now = GetTimeMilliseconds();
  EXPECT_LE(DateToMilliseconds(&today), now + 1000);
  EXPECT_GE(DateToMilliseconds(&today) + 2000, now);
}

TEST_F(FileSystemTest, TemporaryFilesAreCreatedInTheTemporaryFolder) {
  QEN_String folder, name;
  ASSERT_TRUE(FileSystemGetTempFolder(folder));
  ASSERT_TRUE(FileSystemGetTempFileName(name));
  std::string text = name.CStr();
  EXPECT_EQ(text.rfind(std::string(folder.CStr()) + "tmp", 0), 0u);
  EXPECT_EQ(access(text.c_str(), F_OK), 0);
  unlink(text.c_str());
  File* f = FileSystemCreateTempFile();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->IsWriting());
  FileSystemClose(f);
}

TEST_F(FileSystemTest, ALockedFileIsReportedWhileTheLockIsHeld) {
  std::string path = Make("locked.bin", "x");
  EXPECT_FALSE(FileSystemIsFileLocked(Folder().c_str(), "locked.bin"));
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_TRUE(FileSystemIsFileLocked(Folder().c_str(), "LOCKED.bin"));
  flock(fd, LOCK_UN);
  EXPECT_FALSE(FileSystemIsFileLocked(Folder().c_str(), "locked.bin"));
  close(fd);
  EXPECT_TRUE(FileSystemIsFileLocked(Folder().c_str(), "missing.bin"));
}

TEST_F(FileSystemTest, ExtractingADiskFileIsRefusedAndUnsafeNamesNeverOpen) {
  Make("plain.txt", "on disk");
  kt::LogCapture capture;
  std::string target = Folder() + "out/";
  EXPECT_FALSE(FileSystem::Extract(Folder().c_str(), "plain.txt", target.c_str()));
  EXPECT_TRUE(capture.Contains("FileSystem::Extract no file <" + Folder() + "plain.txt> inside the package"));
  EXPECT_FALSE(FileSystemIsDirectory(target.c_str()));
  EXPECT_FALSE(FileSystem::Extract(Folder().c_str(), "none.txt", target.c_str()));
  EXPECT_TRUE(capture.Contains("FileSystem::Extract file not found <" + Folder() + "none.txt>"));
  for (const char* name : {"../plain.txt", "a/../../x", "/etc/passwd", "C:x", "\\x"}) {
    capture.Clear();
    EXPECT_FALSE(FileSystem::Extract(Folder().c_str(), name, target.c_str())) << name;
    EXPECT_TRUE(capture.Contains("FileSystem::Extract refused entry name")) << name;
  }
}
