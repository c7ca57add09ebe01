#include "foundation/files/pack_mount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/files/inner_unzip.h"
#include "tests/foundation/files/pack_test_util.h"
#include "tests/support/test_support.h"

using namespace packtest;

namespace {

// Reads a whole File, or "<null>" when there is none; closes it.
std::string Slurp(File* file) {
  if (!file) return "<null>";
  std::string out;
  char buffer[9000];
  uint32_t got = 0;
  while ((got = file->ReadBytes(buffer, sizeof buffer)) > 0) out.append(buffer, got);
  FileSystemClose(file);
  return out;
}

std::string OpenText(const char* folder, const char* name) { return Slurp(FileSystemOpen(folder, name, true, 0)); }

std::string ReadN(File* file, uint32_t n) {
  std::string out(n, '\0');
  out.resize(file->ReadBytes(out.data(), n));
  return out;
}

// outer.zip holding inner.pak, a scrambled copy of the usual fixture; only the
// outer pack is on the disk.
ZipFixture MakeNestedPacks(const kt::TempDir& dir) {
  ZipFixture inner = MakeZip(dir, "inner.zip");
  WriteBytes(dir.File("nest/inner.pak"), Scramble(ReadBytes(inner.path), 0x99));
  EXPECT_EQ(kt::RunCommand("cd '" + dir.File("nest") + "' && zip -q -0 ../outer.zip inner.pak"), 0);
  std::filesystem::remove(dir.File("nest/inner.pak"));
  return inner;
}

class PackMountTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_.path() + "/";
    FileSystemAddSearchFolder(folder_.c_str());
  }
  void TearDown() override {
    RemoveAllZIP(1);
    SetZIPExclusionTag("");
    FileSystemRemoveSearchFolder(folder_.c_str());
  }
  // A ZIP of name -> content pairs made by zip in the temp folder.
  std::string Zip(const std::string& zip_name, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string src = dir_.File("src_" + zip_name);
    std::string list;
    for (const auto& [name, data] : files) {
      WriteBytes(src + "/" + name, data);
      list += " '" + name + "'";
    }
    EXPECT_EQ(kt::RunCommand("cd '" + src + "' && zip -q '" + dir_.File(zip_name) + "'" + list), 0);
    return dir_.File(zip_name);
  }

  kt::TempDir dir_;
  std::string folder_;
};

}  // namespace

TEST_F(PackMountTest, EveryEntryReadsBackThroughFileSystemOpen) {
  ZipFixture zip = MakeZip(dir_);
  ZipFixture dd = MakeDescriptorZip(dir_);
  ASSERT_TRUE(AddZIP(zip.path.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(dd.path.c_str(), "", "", "", 0, -1));
  for (const ZipFixture* fixture : {&zip, &dd})
    for (const auto& [name, data] : fixture->files) {
      File* file = FileSystemOpen("", name.c_str(), true, 0);
      ASSERT_NE(file, nullptr) << name;
      EXPECT_EQ(file->GetMode(), FILE_MODE_PACK_ENTRY);
      EXPECT_EQ(file->GetSize(), static_cast<int64_t>(data.size()));
      EXPECT_EQ(Slurp(file), data) << name;
      EXPECT_EQ(FileSystemGetLastPackIndex(), fixture == &zip ? 0 : 1);
    }
  // A folder in the request is part of the entry name.
  EXPECT_EQ(OpenText("textures/", "sub/deep.txt"), zip.files["textures/sub/deep.txt"]);

  // Backwards through the File of a deflated entry.
  const std::string& big = zip.files["big.txt"];
  File* file = FileSystemOpen("", "BIG.TXT", true, 0);
  ASSERT_NE(file, nullptr);
  std::string first(250000, '\0'), again(1000, '\0');
  ASSERT_EQ(file->ReadBytes(first.data(), 250000), 250000u);
  ASSERT_EQ(file->Seek(-249000, 1), 0);
  EXPECT_EQ(file->Tell(), 1000);
  ASSERT_EQ(file->ReadBytes(again.data(), 1000), 1000u);
  EXPECT_EQ(again, big.substr(1000, 1000));
  EXPECT_EQ(file->Seek(1, 2), UNZIP_ERR_SEEK_RANGE);
  FileSystemClose(file);

  // Lines of an entry, with the pushed-back lookahead of a CR LF file.
  file = FileSystemOpen("", "readme.txt", true, 0);
  ASSERT_NE(file, nullptr);
  char line[64];
  ASSERT_NE(file->ReadLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "hello from the pack\r\n");
  ASSERT_NE(file->ReadLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "second line\r\n");
  EXPECT_EQ(file->ReadLine(line, sizeof line), nullptr);
  FileSystemClose(file);
}

TEST_F(PackMountTest, AtMostTenEntriesOfOnePackAreOpenAtOnce) {
  ZipFixture zip = MakeZip(dir_);
  ASSERT_TRUE(AddZIP(zip.path.c_str(), "", "", "", 0, -1));
  std::vector<File*> open;
  for (int i = 0; i < kUnzipPackHandles; ++i) {
    open.push_back(FileSystemOpen("", "stored.bin", false, 0));
    ASSERT_NE(open.back(), nullptr);
  }
  // The eleventh is not served by the pack and is not on disk either.
  EXPECT_EQ(FileSystemOpen("", "readme.txt", false, 0), nullptr);
  CInnerUnzip* reader = dynamic_cast<CInnerUnzip*>(FileSystemGetMountedPacks().readers[0]);
  ASSERT_NE(reader, nullptr);
  int handle = -1;
  EXPECT_EQ(reader->OpenEntry("readme.txt", &handle), UNZIP_ERR_NO_PACK_HANDLE);
  FileSystemClose(open.back());
  open.pop_back();
  EXPECT_EQ(OpenText("", "readme.txt"), zip.files["readme.txt"]);
  for (File* file : open) FileSystemClose(file);
}

TEST_F(PackMountTest, ScrambledPakMountsWithTheKeyFromItsLastByte) {
  ZipFixture zip = MakeZip(dir_);
  std::string plain = ReadBytes(zip.path);
  for (uint8_t key : {uint8_t{0x01}, uint8_t{0x5C}, uint8_t{0xFF}}) {
    std::string pak = dir_.File("game" + std::to_string(key) + ".pak");
    WriteBytes(pak, Scramble(plain, key));
    EXPECT_EQ(EncryptFileGetKey(pak.c_str()), key);
    ASSERT_TRUE(AddEncryptedZIP(pak.c_str(), "", "", "", -1));
    auto* reader = dynamic_cast<CInnerUnzip*>(FileSystemGetMountedPacks().readers.back());
    EXPECT_EQ(reader->GetKey(), key);
    for (const auto& [name, data] : zip.files) EXPECT_EQ(OpenText("", name.c_str()), data) << name;
    RemoveAllZIP(1);
  }
  // A plain ZIP ends with a zero comment length, so it mounts as a .pak too.
  ASSERT_EQ(plain.back(), '\0');
  EXPECT_TRUE(AddEncryptedZIP(zip.path.c_str(), "", "", "", -1));
  EXPECT_EQ(OpenText("", "stored.bin"), zip.files["stored.bin"]);
}

TEST_F(PackMountTest, MountingTwiceCountsAndTheLatestSettingsWin) {
  std::string a = Zip("a.zip", {{"x.txt", "from a"}});
  ASSERT_TRUE(AddZIP(a.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(a.c_str(), "", "", "hd", 0x42, -1));
  ASSERT_EQ(GetZIPCount(), 1);
  PackMount* mount = GetZIP(0);
  EXPECT_EQ(mount->refCount, 2);
  EXPECT_EQ(std::string(mount->tag.CStr()), "hd");
  // Not reopened: the key given the second time is not used.
  EXPECT_EQ(dynamic_cast<CInnerUnzip*>(FileSystemGetMountedPacks().readers[0])->GetKey(), 0);
  // The path is compared ignoring ASCII case.
  std::string upper = a;
  upper.replace(upper.size() - 5, 5, "A.ZIP");
  EXPECT_EQ(FindZIP(upper.c_str()), 0);

  EXPECT_TRUE(RemoveZIP(0));
  EXPECT_EQ(GetZIPCount(), 1);
  EXPECT_TRUE(RemoveZIPByName(a.c_str()));
  EXPECT_EQ(GetZIPCount(), 0);
  EXPECT_FALSE(RemoveZIPByName(a.c_str()));
  EXPECT_FALSE(RemoveZIP(0));
  EXPECT_FALSE(RemoveZIP(-1));
  EXPECT_EQ(GetZIP(0), nullptr);
  EXPECT_FALSE(SetZIPMountFolderAny(0));
}

TEST_F(PackMountTest, RemoveAllKeepsTheGamePackOnlyAtPositionZero) {
  ZipFixture game = MakeZip(dir_, "game.zip");
  WriteBytes(dir_.File("data.pak"), Scramble(ReadBytes(game.path), 0x3D));
  std::string a = Zip("a.zip", {{"x.txt", "from a"}});
  std::string b = Zip("b.zip", {{"y.txt", "from b"}});

  ASSERT_TRUE(AddEncryptedZIP("data.pak", "", "", "", -1));
  ASSERT_TRUE(AddZIP(a.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(b.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(a.c_str(), "", "", "", 0, -1));  // counts do not matter here
  RemoveAllZIP(0);
  ASSERT_EQ(GetZIPCount(), 1);
  EXPECT_EQ(FindZIP("DATA.PAK"), 0);
  EXPECT_EQ(OpenText("", "readme.txt"), game.files["readme.txt"]);
  EXPECT_EQ(OpenText("", "x.txt"), "<null>");

  ASSERT_TRUE(AddZIP(a.c_str(), "", "", "", 0, 0));  // now data.pak is at position 1
  RemoveAllZIP(0);
  EXPECT_EQ(GetZIPCount(), 0);
  ASSERT_TRUE(AddEncryptedZIP("data.pak", "", "", "", -1));
  RemoveAllZIP(1);
  EXPECT_EQ(GetZIPCount(), 0);
}

TEST_F(PackMountTest, PositionDecidesWhichPackServesASharedName) {
  std::string first = Zip("first.zip", {{"same.txt", "first"}});
  std::string second = Zip("second.zip", {{"same.txt", "second"}});
  std::string third = Zip("third.zip", {{"same.txt", "third"}});
  ASSERT_TRUE(AddZIP(first.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddZIP(second.c_str(), "", "", "", 0, -1));
  EXPECT_EQ(OpenText("", "same.txt"), "first");
  ASSERT_TRUE(AddZIP(third.c_str(), "", "", "", 0, 0));
  EXPECT_EQ(OpenText("", "same.txt"), "third");
  EXPECT_EQ(FindZIP(first.c_str()), 1);
  // A position past the end appends.
  std::string fourth = Zip("fourth.zip", {{"same.txt", "fourth"}});
  ASSERT_TRUE(AddZIP(fourth.c_str(), "", "", "", 0, 99));
  EXPECT_EQ(FindZIP(fourth.c_str()), 3);
}

TEST_F(PackMountTest, TaggedPackIsSearchedOnlyUnderItsExclusionTag) {
  std::string hd = Zip("hd.zip", {{"tex.txt", "high"}});
  std::string sd = Zip("sd.zip", {{"tex.txt", "standard"}, {"only_sd.txt", "sd"}});
  ASSERT_TRUE(AddZIP(hd.c_str(), "", "", "hd", 0, -1));
  ASSERT_TRUE(AddZIP(sd.c_str(), "", "", "", 0, -1));
  EXPECT_EQ(OpenText("", "tex.txt"), "standard");
  SetZIPExclusionTag("hd");
  EXPECT_EQ(OpenText("", "tex.txt"), "high");
  EXPECT_EQ(OpenText("", "only_sd.txt"), "sd");  // an untagged pack is always searched
  // Mounting again with another tag changes the tag of the existing mount.
  ASSERT_TRUE(AddZIP(hd.c_str(), "", "", "uhd", 0, -1));
  EXPECT_EQ(OpenText("", "tex.txt"), "standard");
}

TEST_F(PackMountTest, MountAndInnerFoldersShapeTheEntryName) {
  std::string pack = Zip("assets.zip", {{"a.png", "png a"}, {"sub/b.png", "png b"}, {"gfx/c.png", "png c"}});
  ASSERT_TRUE(AddZIP(pack.c_str(), "data/", "", "", 0, -1));
  EXPECT_EQ(OpenText("data/", "a.png"), "png a");
  EXPECT_EQ(OpenText("", "data/a.png"), "png a");
  EXPECT_EQ(OpenText("data/", "sub/b.png"), "<null>");  // its directory is data/sub/
  EXPECT_EQ(OpenText("", "a.png"), "<null>");
  ASSERT_TRUE(SetZIPMountFolderAny(0));
  EXPECT_EQ(std::string(GetZIP(0)->mountFolder.CStr()), "%");
  EXPECT_EQ(OpenText("", "sub/b.png"), "png b");
  // The inner folder replaces the requested folder.
  ASSERT_TRUE(AddZIP(pack.c_str(), "", "gfx/", "", 0, -1));
  EXPECT_EQ(OpenText("anything/", "c.png"), "png c");
}

TEST_F(PackMountTest, APackInsideAMountedPackMounts) {
  ZipFixture inner = MakeNestedPacks(dir_);
  ASSERT_TRUE(AddZIP(dir_.File("outer.zip").c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddEncryptedZIP("inner.pak", "", "", "", -1));
  EXPECT_EQ(OpenText("", "big.txt"), inner.files["big.txt"]);
  EXPECT_EQ(OpenText("", "textures/wall.raw"), inner.files["textures/wall.raw"]);
}

TEST_F(PackMountTest, GzipFileMountsAsOneEntry) {
  std::string data = MakeData(20000, 5, true);
  std::string gz = MakeGzip(dir_, "scores", data);
  ASSERT_TRUE(AddZIP(gz.c_str(), "", "", "", 0, -1));
  EXPECT_EQ(OpenText("", "scores"), data);
  EXPECT_EQ(OpenText("", "scores"), data);
}

TEST_F(PackMountTest, PacksThatCannotOpenAreNotMountedAndLogged) {
  kt::LogCapture capture;
  std::string missing = dir_.File("missing.pak");
  EXPECT_FALSE(AddEncryptedZIP(missing.c_str(), "", "", "", -1));
  EXPECT_TRUE(capture.Contains("EncryptFileGetKey can't open file " + missing));
  EXPECT_TRUE(capture.Contains("AddZIP warning :: can't open " + missing));
  WriteBytes(dir_.File("junk.zip"), "not a pack");
  capture.Clear();
  EXPECT_FALSE(AddZIP(dir_.File("junk.zip").c_str(), "", "", "", 0, -1));
  EXPECT_TRUE(capture.Contains("AddZIP warning :: can't open " + dir_.File("junk.zip")));
  EXPECT_EQ(GetZIPCount(), 0);
  EXPECT_EQ(EncryptFileGetKey(missing.c_str()), 0);
}

// Entry names come from outside: extracting never writes outside the target.
TEST_F(PackMountTest, ExtractRefusesEntryNamesThatLeaveTheTarget) {
  std::string script = dir_.File("evil.py");
  kt::WriteFileText(script,
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                    "    for n in ['../evil.txt', '/abs.txt', 'C:drive.txt', 'ok/../../up.txt', 'good.txt']:\n"
                    "        z.writestr(zipfile.ZipInfo(n), 'payload ' + n)\n");
  ASSERT_EQ(kt::RunCommand("python3 '" + script + "' '" + dir_.File("evil.zip") + "'"), 0);
  ASSERT_TRUE(AddZIP(dir_.File("evil.zip").c_str(), "", "", "", 0, -1));
  std::string target = dir_.File("out/in/");
  for (const char* name : {"../evil.txt", "/abs.txt", "C:drive.txt", "ok/../../up.txt"})
    EXPECT_FALSE(FileSystem::Extract("", name, target.c_str())) << name;
  // The pack does hold the dangerous names, and nothing was written for them.
  auto* reader = dynamic_cast<CInnerUnzip*>(FileSystemGetMountedPacks().readers[0]);
  EXPECT_TRUE(reader->FindEntry("ok/../../up.txt", nullptr));
  EXPECT_TRUE(reader->FindEntry("../evil.txt", nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  ASSERT_TRUE(FileSystem::Extract("", "good.txt", target.c_str()));
  EXPECT_EQ(kt::ReadFileText(target + "good.txt"), "payload good.txt");
}

// Removing a pack unmounts it at once, but Files already open on its entries
// go on reading through its reader until they close.
TEST_F(PackMountTest, OpenEntriesOutliveTheRemovalOfTheirPack) {
  ZipFixture zip = MakeZip(dir_);
  const std::string& big = zip.files["big.txt"];
  struct Removal {
    const char* name;
    std::function<void()> remove;
  };
  const Removal removals[] = {
      {"RemoveZIP", [] { EXPECT_TRUE(RemoveZIP(0)); }},
      {"RemoveZIPByName", [&] { EXPECT_TRUE(RemoveZIPByName(zip.path.c_str())); }},
      {"RemoveAllZIP", [] { RemoveAllZIP(1); }},
  };
  for (const Removal& removal : removals) {
    SCOPED_TRACE(removal.name);
    ASSERT_TRUE(AddZIP(zip.path.c_str(), "", "", "", 0, -1));
    File* deflated = FileSystemOpen("", "big.txt", false, 0);
    File* stored = FileSystemOpen("", "stored.bin", false, 0);
    ASSERT_NE(deflated, nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(ReadN(deflated, 1000), big.substr(0, 1000));
    removal.remove();
    EXPECT_EQ(GetZIPCount(), 0);
    EXPECT_EQ(FileSystemOpen("", "readme.txt", false, 0), nullptr);
    // Past the first window, then backwards, which inflates again.
    EXPECT_EQ(ReadN(deflated, 200000), big.substr(1000, 200000));
    ASSERT_EQ(deflated->SeekTo(10), 0);
    EXPECT_EQ(ReadN(deflated, 100), big.substr(10, 100));
    EXPECT_EQ(deflated->GetSize(), static_cast<int64_t>(big.size()));
    FileSystemClose(deflated);
    // The last open entry: its close deletes the reader.
    EXPECT_EQ(Slurp(stored), zip.files["stored.bin"]);
  }
}

// A pack read through another one keeps the outer pack's reader alive after
// the outer pack is removed, whichever comes first in the list.
TEST_F(PackMountTest, APackReadThroughARemovedPackStaysReadable) {
  ZipFixture inner = MakeNestedPacks(dir_);
  std::string outer = dir_.File("outer.zip");
  const std::string& big = inner.files["big.txt"];
  for (int inner_position : {-1, 0}) {
    SCOPED_TRACE(inner_position);
    ASSERT_TRUE(AddZIP(outer.c_str(), "", "", "", 0, -1));
    ASSERT_TRUE(AddEncryptedZIP("inner.pak", "", "", "", inner_position));
    File* entry = FileSystemOpen("", "big.txt", false, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ReadN(entry, 5000), big.substr(0, 5000));
    EXPECT_TRUE(RemoveZIPByName(outer.c_str()));
    EXPECT_EQ(FindZIP(outer.c_str()), -1);
    EXPECT_EQ(FileSystemOpen("", "inner.pak", false, 0), nullptr);
    // The inner pack opens new entries through the removed one, too.
    EXPECT_EQ(OpenText("", "textures/wall.raw"), inner.files["textures/wall.raw"]);
    RemoveAllZIP(1);
    EXPECT_EQ(ReadN(entry, 300000), big.substr(5000, 300000));
    FileSystemClose(entry);
  }
  // Nothing open: RemoveAllZIP visits the outer pack (position 1) before the
  // inner one that still reads through it.
  ASSERT_TRUE(AddZIP(outer.c_str(), "", "", "", 0, -1));
  ASSERT_TRUE(AddEncryptedZIP("inner.pak", "", "", "", 0));
  RemoveAllZIP(1);
  EXPECT_EQ(GetZIPCount(), 0);
}

// The inner pack's ten handles are entries of the outer reader, and removing
// the inner pack gives every one of them back.
TEST_F(PackMountTest, OuterReaderCountsThePackHandlesOfAnInnerPack) {
  ZipFixture inner = MakeNestedPacks(dir_);
  ASSERT_TRUE(AddZIP(dir_.File("outer.zip").c_str(), "", "", "", 0, -1));
  CUnzip* outer = FileSystemGetMountedPacks().readers[0];
  ASSERT_TRUE(AddEncryptedZIP("inner.pak", "", "", "", -1));
  EXPECT_EQ(outer->GetUserCount(), kUnzipPackHandles);
  File* entry = FileSystemOpen("", "readme.txt", false, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(RemoveZIPByName("inner.pak"));
  EXPECT_EQ(outer->GetUserCount(), kUnzipPackHandles);  // the inner reader lives on for its entry
  EXPECT_EQ(Slurp(entry), inner.files["readme.txt"]);
  EXPECT_EQ(outer->GetUserCount(), 0);
  EXPECT_FALSE(outer->IsDiscarded());
}
