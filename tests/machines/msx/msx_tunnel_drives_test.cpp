// The tunnel's port protocol and its drives, used directly: host folders made
// by the test, floppy images made by mformat and mcopy.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "machines/msx/storage/msx_tunnel.h"
#include "machines/msx/storage/msx_tunnel_drives.h"
#include "tests/machines/msx/msx_test_machine.h"
#include "tests/machines/msx/msx_tunnel_fixtures.h"

namespace {

using tunneltest::HostFolder;

struct PortCase {
  const char* what;
  std::vector<uint8_t> writes;
  std::vector<uint8_t> reads;
};

std::vector<uint8_t> LongCommand(uint8_t command, uint32_t bytes) {
  std::vector<uint8_t> out(bytes + 1, 0x41);
  out[0] = command;
  return out;
}

TEST(MsxTunnelPort, CommandsAnswerByTheParameterTable) {
  const PortCase cases[] = {
      {"identification", {1}, {0xAA, 0xBB, 0xCC, 0xDD, 1}},
      {"three parameters complete", {8, 1, 2, 3}, {3, 3, 3}},
      {"two of five collected", {10, 1, 2}, {2, 2}},
      {"zero byte ends a text", {7, 'A', 'B', 0}, {3, 3}},
      {"unknown command", {12}, {0, 1}},
      {"command zero", {0}, {0, 1}},
      {"overflow", LongCommand(4, 511), {0xFF, 1}},
      {"510 bytes still collect", LongCommand(4, 510), {2}},
      {"complete ignores writes", {5, 9, 1}, {3, 3}},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.what);
    msxtest::TestMSX m;
    HostFolder host;
    ASSERT_NE(ZK_AddDevice(&m, "ZKTunnel", "", ("7," + host.root).c_str()), nullptr);
    for (uint8_t value : c.writes) m.cpu().Out(0x01, value);
    std::vector<uint8_t> reads;
    for (size_t i = 0; i < c.reads.size(); ++i) reads.push_back(m.cpu().In(0x01));
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(MsxTunnelPort, ResetEndsACompleteCommandAndLeavesTheDirectories) {
  msxtest::TestMSX m;
  HostFolder host;
  auto* tunnel = static_cast<MSX_ZKTunnel*>(ZK_AddDevice(&m, "ZKTunnel", "", ("7," + host.root).c_str()));
  ASSERT_NE(tunnel, nullptr);
  for (uint8_t value : {5, 9}) m.cpu().Out(0x01, value);
  EXPECT_EQ(m.cpu().In(0x01), 3);
  ASSERT_TRUE(tunnel->FindDrive(7)->ChangeDirectory("GAMES"));
  tunnel->Reset();
  EXPECT_EQ(m.cpu().In(0x01), 1);
  EXPECT_EQ(tunnel->FindDrive(7)->GetCurrentDirectory(), "");
  EXPECT_EQ(tunnel->GetDMA(), 0x0080);
}

TEST(MsxTunnelDevice, ParametersPairDrivesAndPropertiesReadBack) {
  msxtest::TestMSX m;
  HostFolder host;
  auto* tunnel = static_cast<MSX_ZKTunnel*>(
      ZK_AddDevice(&m, "ZKTunnel", "", ("7," + host.root + ",2," + host.root + "/GAMES,5").c_str()));
  ASSERT_NE(tunnel, nullptr);
  ASSERT_EQ(tunnel->GetDrives().size(), 2u) << "an unpaired last parameter adds nothing";
  EXPECT_EQ(tunnel->FindDrive(7)->GetName(), "H:");
  EXPECT_EQ(tunnel->FindDrive("c:")->GetRoot(), host.root + "/GAMES/");

  QEN_ScriptValue in, out;
  in.SetString(QEN_String("OnDos"));
  tunnel->SetProperty(tunnel->GetPropertyId("SetAPICallFunction"), &in);
  tunnel->GetProperty(MSX_ZKTunnel::kPropertyAPICallFunction, &out);
  QEN_String text;
  EXPECT_EQ(out.GetString(text), QEN_String("OnDos"));
  EXPECT_EQ(tunnel->GetPropertyId("SetRootDir"), MSX_ZKTunnel::kPropertyRootDir);
}

TEST(MsxTunnelDevice, DeletingTheDeviceTakesItsHooksAway) {
  msxtest::TestMSX m;
  HostFolder host;
  ZK_Device_Interface* tunnel = ZK_AddDevice(&m, "ZKTunnel", "", ("7," + host.root).c_str());
  ASSERT_NE(tunnel, nullptr);
  EXPECT_NE(m.cpu().GetCore().callHook, nullptr);
  m.RemoveDevice(tunnel);
  EXPECT_EQ(m.cpu().GetCore().callHook, nullptr);
  EXPECT_EQ(m.cpu().GetCore().retHook, nullptr);
}

// ---- Folder drives ----

class TunnelFolderDrive : public ::testing::Test {
 protected:
  HostFolder host;
  MSX_TunnelDrive::FileTable files;
  MSX_TunnelDrive drive{7, host.root, &files};

  std::vector<std::string> List(const char* pattern) {
    std::vector<std::string> names;
    FileInfo entry;
    for (bool more = drive.FindFirst(pattern, &entry); more; more = drive.FindNext(&entry))
      names.push_back(entry.name.CStr());
    drive.EndFind();
    return names;
  }
};

TEST(MsxTunnelDrive, RootGetsOneTrailingSeparator) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"/data/msx", "/data/msx/"}, {"/data/msx/", "/data/msx/"}, {"C:\\msx\\", "C:\\msx\\"}, {"", ""}};
  MSX_TunnelDrive::FileTable files;
  for (const auto& c : cases) {
    MSX_TunnelDrive drive(0, c.given, &files);
    EXPECT_EQ(drive.GetRoot(), c.kept) << c.given;
  }
}

TEST_F(TunnelFolderDrive, OpensFilesInsideTheRoot) {
  for (const char* path : {"DATA.BIN", "data.bin", "\\GAMES\\GAME.BIN", "H:\\GAMES\\GAME.BIN", "H:DATA.BIN",
                           "\\GAMES\\..\\DATA.BIN", "/GAMES/./GAME.BIN"}) {
    const int32_t slot = drive.OpenFile(path);
    EXPECT_GE(slot, 0) << path;
    EXPECT_TRUE(drive.CloseFile(slot)) << path;
  }
}

TEST_F(TunnelFolderDrive, RefusesPathsThatLeaveTheRoot) {
  for (const char* path : {"..\\secret.txt", "\\..\\secret.txt", "H:\\..\\secret.txt", "\\GAMES\\..\\..\\secret.txt",
                           "LINK.TXT", "\\LINKDIR\\inner.txt", "A:\\DATA.BIN", "/etc/passwd", "GAMES", "..", "H:\\"}) {
    EXPECT_EQ(drive.OpenFile(path), -1) << path;
  }
  ASSERT_TRUE(drive.ChangeDirectory("GAMES"));
  EXPECT_EQ(drive.OpenFile("..\\..\\secret.txt"), -1) << "a relative directory part is not used";
  EXPECT_EQ(drive.OpenFile("..\\DATA.BIN"), -1) << "the name is looked for in GAMES";
}

TEST_F(TunnelFolderDrive, TheThirtyThirdOpenFileFindsNoSlot) {
  for (int32_t i = 0; i < MSX_TunnelDrive::kMaxOpenFiles; ++i) ASSERT_EQ(drive.OpenFile("DATA.BIN"), i);
  EXPECT_EQ(drive.OpenFile("DATA.BIN"), -2);
  EXPECT_TRUE(drive.CloseFile(5));
  EXPECT_FALSE(drive.CloseFile(5));
  EXPECT_EQ(drive.OpenFile("DATA.BIN"), 5) << "the first empty slot";
}

TEST_F(TunnelFolderDrive, ChangesDirectoryOnlyBelowTheRoot) {
  const struct {
    const char* path;
    bool ok;
    const char* after;
  } steps[] = {
      {"..", true, ""},            {"GAMES", true, "GAMES"},      {"NOPE", false, "GAMES"},
      {"..\\..", false, "GAMES"},  {".", true, "GAMES"},          {"games", true, "GAMES"},
      {"..", true, ""},            {"..", true, ""},              {"H:\\GAMES", true, "GAMES"},
      {"A:\\GAMES", false, "GAMES"}, {"H:\\", true, ""},          {"LINKDIR", false, ""},
      {"DATA.BIN", false, ""},     {"\\..\\outside", false, ""},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(drive.ChangeDirectory(step.path), step.ok) << step.path;
    EXPECT_EQ(drive.GetCurrentDirectory(), step.after) << step.path;
  }
}

TEST_F(TunnelFolderDrive, ListingsSkipDotEntriesAndLinksOut) {
  const std::vector<std::string> root = {"ABCDEFGH.TXT", "ABCDEFGHI.TXT", "DATA.BIN", "GAMES", "IMAGE.DSK"};
  EXPECT_EQ(List("*.*"), root);
  EXPECT_EQ(List("*.TXT"), (std::vector<std::string>{"ABCDEFGH.TXT", "ABCDEFGHI.TXT"}));
  EXPECT_EQ(List("\\GAMES\\*.*"), (std::vector<std::string>{"..", "GAME.BIN"}));
  EXPECT_TRUE(List("\\..\\*.*").empty());
  EXPECT_TRUE(List("NOTHING.*").empty());
  ASSERT_TRUE(drive.ChangeDirectory("GAMES"));
  EXPECT_EQ(List("*.*"), (std::vector<std::string>{"..", "GAME.BIN"}));
}

TEST_F(TunnelFolderDrive, FilesReadAndNeverWrite) {
  const int32_t slot = drive.OpenFile("DATA.BIN");
  ASSERT_GE(slot, 0);
  DriveFile* file = files[slot].get();
  uint8_t bytes[64] = {};
  EXPECT_EQ(file->Seek(-10, 2), 40);
  EXPECT_EQ(file->Read(bytes, 64), 10u);
  const std::vector<uint8_t> content = msxtest::FileContent(50);
  EXPECT_EQ(std::memcmp(bytes, content.data() + 40, 10), 0);
  EXPECT_EQ(file->Write(bytes, 10), 0u);
  drive.CloseFile(slot);
  EXPECT_EQ(fwtest::ReadBytes(host.root + "/DATA.BIN"), content);
}

// ---- Image drives ----

class TunnelImageDrive : public ::testing::Test {
 protected:
  kt::TempDir dir;
  MSX_TunnelDrive::FileTable files;

  std::unique_ptr<MSX_TunnelDrive> ImageDrive(const std::string& path) {
    auto image = std::make_unique<DriveFileFolder>(nullptr);
    EXPECT_TRUE(image->Open(path, ""));
    return std::make_unique<MSX_TunnelDrive>(1, std::move(image), &files);
  }

  // The floppy with one byte changed.
  std::string Patched(int kb, uint32_t size, uint32_t offset, std::vector<uint8_t> bytes) {
    const std::string path = msxtest::CopyOfFloppy(dir, "patched.dsk", kb, size);
    std::vector<uint8_t> image = fwtest::ReadBytes(path);
    std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    fwtest::WriteBytes(path, image);
    return path;
  }
};

TEST_F(TunnelImageDrive, ReadsAcrossTheClusterChain) {
  const std::string path = msxtest::CopyOfFloppy(dir, "a.dsk", 720, tunneltest::kImageFileSize);
  const std::vector<uint8_t> image = fwtest::ReadBytes(path);
  ASSERT_EQ(image.size(), 737280u);
  ASSERT_EQ(image[21], 0xF9);
  ASSERT_EQ((image[11] | image[12] << 8) * image[13], 1024) << "1,024-byte clusters";
  auto drive = ImageDrive(path);
  const int32_t slot = drive->OpenFile("file.bin");
  ASSERT_GE(slot, 0);
  DriveFile* file = files[slot].get();
  const std::vector<uint8_t> content = msxtest::FileContent(tunneltest::kImageFileSize);
  std::vector<uint8_t> bytes(100);
  file->SetPosition(1000);
  ASSERT_EQ(file->Read(bytes.data(), 100), 100u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin() + 1000)) << "24 bytes, then 76 of the next cluster";
  EXPECT_EQ(file->GetPosition(), 1100);
  std::vector<uint8_t> whole(4000);
  file->SetPosition(0);
  ASSERT_EQ(file->Read(whole.data(), 4000), tunneltest::kImageFileSize);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), whole.begin()));
  EXPECT_TRUE(file->IsEOF());
  EXPECT_EQ(file->Write(bytes.data(), 100), 0u);
  EXPECT_EQ(drive->OpenFile("NONE.BIN"), -1);
  EXPECT_FALSE(drive->ChangeDirectory("GAMES"));
  FileInfo entry;
  EXPECT_FALSE(drive->FindFirst("*.*", &entry));
}

TEST_F(TunnelImageDrive, SeeksFromTheEnd) {
  auto drive = ImageDrive(msxtest::CopyOfFloppy(dir, "b.dsk", 720, 500));
  const int32_t slot = drive->OpenFile("FILE.BIN");
  ASSERT_GE(slot, 0);
  DriveFile* file = files[slot].get();
  EXPECT_EQ(file->Seek(-10, 2), 490);
  uint8_t bytes[100];
  EXPECT_EQ(file->Read(bytes, 100), 10u);
  EXPECT_EQ(file->Seek(-5, 1), 495);
  EXPECT_EQ(file->Seek(7, 0), 7);
}

TEST_F(TunnelImageDrive, RootDirectorySizeFollowsItsEntryCount) {
  auto drive = ImageDrive(msxtest::CopyOfFloppy(dir, "c.dsk", 1440, tunneltest::kImageFileSize));
  const int32_t slot = drive->OpenFile("FILE.BIN");
  ASSERT_GE(slot, 0);
  std::vector<uint8_t> whole(tunneltest::kImageFileSize);
  ASSERT_EQ(files[slot]->Read(whole.data(), tunneltest::kImageFileSize), tunneltest::kImageFileSize);
  EXPECT_EQ(whole, msxtest::FileContent(tunneltest::kImageFileSize)) << "224 root entries take 14 sectors";
}

TEST_F(TunnelImageDrive, RefusesImagesWhoseBootSectorDoesNotFit) {
  const struct {
    const char* what;
    uint32_t offset;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"media 0xF8 implies 368,640 bytes", 21, {0xF8}},
      {"media outside the table", 21, {0x12}},
      {"no bytes per sector", 11, {0, 0}},
      {"no sectors per cluster", 13, {0}},
      {"root past the end", 17, {0xFF, 0xFF}},
      {"FAT past the end", 22, {0xFF, 0xFF}},
      {"no FAT sectors", 22, {0, 0}},
  };
  for (const auto& c : cases) {
    auto drive = ImageDrive(Patched(720, 500, c.offset, c.bytes));
    EXPECT_EQ(drive->OpenFile("FILE.BIN"), -1) << c.what;
  }
  auto drive = ImageDrive(Patched(720, 500, 21, {0xF9}));
  EXPECT_GE(drive->OpenFile("FILE.BIN"), 0) << "the unpatched image opens";
}

}  // namespace
