// The FTP client against a real FTP server (pyftpdlib) on 127.0.0.1.
#include "foundation/net/ftp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/web_request.h"
#include "tests/foundation/net/test_servers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "player";
constexpr const char* kPassword = "pa55-word-never-logged";

struct Event {
  int32_t id;
  std::string text;
  std::string folder_seen;  // the client's folder text while the event fires
};

class RecordingSink : public FTPEventSink {
 public:
  explicit RecordingSink(const FTPClient* client) : client_(client) {}
  void FireEvent(int32_t event, const QEN_String& argument_text) override {
    events.push_back({event, argument_text.CStr(), client_->GetCurrentDirectory().CStr()});
  }
  std::vector<Event> events;

 private:
  const FTPClient* client_;
};

struct Listing {
  std::vector<std::string> names;
  std::vector<FTPFileInfo> infos;
};

void Collect(void* user_data, const FTPFileInfo& info) {
  auto* listing = static_cast<Listing*>(user_data);
  listing->names.push_back(info.name.CStr());
  listing->infos.push_back(info);
}

std::string Binary(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 13 + 1) & 0xFF);
  return bytes;
}

class FtpClientTest : public testing::Test {
 protected:
  void SetUp() override { StartServer({}); }

  void StartServer(const std::vector<std::string>& options) {
    std::vector<std::string> command = {kt::kSystemPython, kt::SupportScript("ftp_test_server.py"), root_.path(),
                                        kUser, kPassword};
    command.insert(command.end(), options.begin(), options.end());
    ASSERT_TRUE(server_.Start(command)) << "the FTP test server did not start";
  }

  void Configure(FTPClient& client, const char* password = kPassword) {
    client.user = kUser;
    client.password = password;
    client.host = "127.0.0.1";
    client.port = server_.port();
  }

  std::string Expected(uint32_t command, uint32_t failed) const {
    return "@P" + std::to_string(client_.GetHandle()) + "|@I" + std::to_string(command) + "|@I" +
           std::to_string(failed);
  }

  void ExpectLastEvent(uint32_t command, uint32_t failed) {
    ASSERT_FALSE(sink_.events.empty());
    EXPECT_EQ(sink_.events.back().id, FTPClient::kEventCommandFinished);
    EXPECT_EQ(sink_.events.back().text, Expected(command, failed));
  }

  kt::TempDir root_;
  kt::TempDir local_;
  kt::ServerProcess server_;
  FTPClient client_;
  RecordingSink sink_{&client_};
};

TEST_F(FtpClientTest, ConnectReportsTheCommandThroughTheSink) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  ASSERT_EQ(sink_.events.size(), 1u);
  ExpectLastEvent(FTP_COMMAND_INIT, 0);
  EXPECT_NE(client_.GetHandle(), 0u);

  // The folder text changes only after the event: a handler sees the old one.
  ASSERT_TRUE(client_.GetDirectory());
  ExpectLastEvent(FTP_COMMAND_GET_DIRECTORY, 0);
  EXPECT_EQ(sink_.events.back().folder_seen, "");
  EXPECT_STREQ(client_.GetCurrentDirectory().CStr(), "/");
  ASSERT_TRUE(client_.CreateDirectory("sub"));
  ASSERT_TRUE(client_.SetDirectory("sub"));
  ASSERT_TRUE(client_.GetDirectory());
  EXPECT_EQ(sink_.events.back().folder_seen, "/");
  EXPECT_STREQ(client_.GetCurrentDirectory().CStr(), "/sub");

  ASSERT_TRUE(client_.Disconnect());
  ExpectLastEvent(FTP_COMMAND_EXIT, 0);
  EXPECT_TRUE(client_.host.IsEmpty());
  EXPECT_TRUE(client_.user.IsEmpty());
  EXPECT_TRUE(client_.password.IsEmpty());
  EXPECT_EQ(client_.port, 0);
}

TEST_F(FtpClientTest, WithoutAConnectionNothingRunsAndNothingFires) {
  client_.SetEventSink(&sink_);
  EXPECT_FALSE(client_.Disconnect());
  EXPECT_FALSE(client_.PutFile("a", "b"));
  EXPECT_FALSE(client_.GetFile("a", "b"));
  EXPECT_FALSE(client_.DeleteFile("a"));
  EXPECT_FALSE(client_.RenameFile("a", "b"));
  EXPECT_FALSE(client_.CreateDirectory("a"));
  EXPECT_FALSE(client_.RemoveDirectory("a"));
  EXPECT_FALSE(client_.SetDirectory("a"));
  EXPECT_FALSE(client_.GetDirectory());
  EXPECT_FALSE(client_.FindFiles("*", 3, Collect));
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(FtpClientTest, FailedConnectsFireAFailedInit) {
  client_.SetEventSink(&sink_);
  kt::LogCapture log;
  Configure(client_, "wrong password");
  EXPECT_FALSE(client_.Connect());
  ExpectLastEvent(FTP_COMMAND_INIT, 1);
  EXPECT_FALSE(client_.IsConnected());

  // Port 0 is the FTP port, where nothing listens here.
  Configure(client_);
  client_.port = 0;
  EXPECT_FALSE(client_.Connect());
  EXPECT_EQ(client_.port, 21);
  ExpectLastEvent(FTP_COMMAND_INIT, 1);
  EXPECT_FALSE(log.Contains("wrong password"));
  EXPECT_FALSE(log.Contains(kPassword));
}

TEST_F(FtpClientTest, FilesTravelBothWaysAndReplaceLocalCopies) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  std::string data = Binary(150000);
  std::string source = local_.File("up.bin");
  kt::WriteFileText(source, data);
  ASSERT_TRUE(client_.PutFile(source.c_str(), "remote.bin"));
  ExpectLastEvent(FTP_COMMAND_PUT_FILE, 0);
  EXPECT_EQ(kt::ReadFileText(root_.File("remote.bin")), data);

  std::string target = local_.File("down.bin");
  kt::WriteFileText(target, "an older, longer local copy of the file");
  ASSERT_TRUE(client_.GetFile("remote.bin", target.c_str()));
  ExpectLastEvent(FTP_COMMAND_GET_FILE, 0);
  EXPECT_EQ(kt::ReadFileText(target), data);

  // A failed download leaves the local file as it was, and nothing beside it.
  EXPECT_FALSE(client_.GetFile("missing.bin", target.c_str()));
  ExpectLastEvent(FTP_COMMAND_GET_FILE, 1);
  EXPECT_EQ(kt::ReadFileText(target), data);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(local_.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);

  // Names relative to the current folder.
  ASSERT_TRUE(client_.CreateDirectory("docs"));
  ASSERT_TRUE(client_.SetDirectory("docs"));
  ASSERT_TRUE(client_.PutFile(source.c_str(), "inner.bin"));
  EXPECT_EQ(kt::ReadFileText(root_.File("docs/inner.bin")), data);
  ASSERT_TRUE(client_.SetDirectory(".."));
  ASSERT_TRUE(client_.GetFile("docs/inner.bin", local_.File("inner.bin").c_str()));
  EXPECT_EQ(kt::ReadFileText(local_.File("inner.bin")), data);
}

TEST_F(FtpClientTest, FailedUploadsLogTheirCodesButNeverThePassword) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  kt::LogCapture log;
  std::string source = local_.File("up.txt");
  kt::WriteFileText(source, "x");
  EXPECT_FALSE(client_.PutFile(source.c_str(), "no/such/folder/up.txt"));
  ExpectLastEvent(FTP_COMMAND_PUT_FILE, 1);
  EXPECT_TRUE(log.Contains("FTP ERROR CODE: 2ee3 (12003)"));
  EXPECT_TRUE(log.Contains("FTP EXTENDED ERROR CODE: 226 (550 "));

  log.Clear();
  EXPECT_FALSE(client_.PutFile(local_.File("absent.txt").c_str(), "x.txt"));
  EXPECT_TRUE(log.Contains("FTP ERROR CODE: 2 (2)"));
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(FtpClientTest, FolderAndFileCommands) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  kt::WriteFileText(root_.File("old.txt"), "text");
  ASSERT_TRUE(client_.RenameFile("old.txt", "new.txt"));
  ExpectLastEvent(FTP_COMMAND_RENAME_FILE, 0);
  EXPECT_TRUE(fs::exists(root_.File("new.txt")));
  EXPECT_FALSE(fs::exists(root_.File("old.txt")));
  EXPECT_FALSE(client_.RenameFile("old.txt", "again.txt"));
  ExpectLastEvent(FTP_COMMAND_RENAME_FILE, 1);

  ASSERT_TRUE(client_.DeleteFile("new.txt"));
  ExpectLastEvent(FTP_COMMAND_DELETE_FILE, 0);
  EXPECT_FALSE(fs::exists(root_.File("new.txt")));
  EXPECT_FALSE(client_.DeleteFile("new.txt"));
  ExpectLastEvent(FTP_COMMAND_DELETE_FILE, 1);

  ASSERT_TRUE(client_.CreateDirectory("box"));
  ExpectLastEvent(FTP_COMMAND_CREATE_DIRECTORY, 0);
  EXPECT_TRUE(fs::is_directory(root_.File("box")));
  EXPECT_FALSE(client_.SetDirectory("nowhere"));
  ExpectLastEvent(FTP_COMMAND_SET_DIRECTORY, 1);
  ASSERT_TRUE(client_.RemoveDirectory("box"));
  ExpectLastEvent(FTP_COMMAND_REMOVE_DIRECTORY, 0);
  EXPECT_FALSE(fs::exists(root_.File("box")));
  EXPECT_FALSE(client_.RemoveDirectory("box"));
  ExpectLastEvent(FTP_COMMAND_REMOVE_DIRECTORY, 1);
}

TEST_F(FtpClientTest, LineBreaksInNamesNeverReachTheServerAsCommands) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  kt::WriteFileText(root_.File("keep.txt"), "keep");
  EXPECT_FALSE(client_.DeleteFile("none.txt\r\nDELE keep.txt"));
  ExpectLastEvent(FTP_COMMAND_DELETE_FILE, 1);
  EXPECT_FALSE(client_.CreateDirectory("x\nDELE keep.txt"));
  EXPECT_FALSE(client_.GetFile("keep.txt\r\nDELE keep.txt", local_.File("k").c_str()));
  EXPECT_TRUE(fs::exists(root_.File("keep.txt")));
}

class FtpListingTest : public FtpClientTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StartServer(GetParam() ? std::vector<std::string>{} : std::vector<std::string>{"--no-mlsd"});
    fs::create_directories(root_.File("dir/inner"));
    kt::WriteFileText(root_.File("dir/a.txt"), "12345");
    kt::WriteFileText(root_.File("dir/b.dat"), std::string(70000, 'b'));
    kt::WriteFileText(root_.File("dir/with space.txt"), "s");
    kt::WriteFileText(root_.File("dir/.hidden"), "h");
    kt::WriteFileText(root_.File("empty.txt"), "");
    client_.SetEventSink(&sink_);
    Configure(client_);
    client_.listingUserData = &listing_;
    ASSERT_TRUE(client_.Connect());
  }
  Listing listing_;
};

TEST_P(FtpListingTest, KindsAndPatternsSelectEntries) {
  ASSERT_TRUE(client_.FindFiles("dir/*", FTP_FILE_NORMAL, Collect));
  ExpectLastEvent(FTP_COMMAND_FIND_FILES, 0);
  std::vector<std::string> files = listing_.names;
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.txt", "b.dat", "with space.txt"}));
  for (const FTPFileInfo& info : listing_.infos) {
    EXPECT_EQ(info.flags, FTP_FILE_NORMAL);
    if (info.name == "b.dat") {
      EXPECT_EQ(info.size, 70000u);
    }
    if (info.name == "a.txt") {
      EXPECT_EQ(info.size, 5u);
    }
    EXPECT_GT(info.lastWriteTime, 116444736000000000ull);  // after 1970
  }

  listing_ = {};
  ASSERT_TRUE(client_.FindFiles("dir/", FTP_FILE_DIRECTORY, Collect));
  EXPECT_EQ(listing_.names, std::vector<std::string>{"inner"});
  EXPECT_EQ(listing_.infos[0].flags, FTP_FILE_DIRECTORY);

  listing_ = {};
  ASSERT_TRUE(client_.SetDirectory("dir"));
  ASSERT_TRUE(client_.FindFiles("*.TXT", FTP_FILE_NORMAL | FTP_FILE_DIRECTORY, Collect));
  std::sort(listing_.names.begin(), listing_.names.end());
  EXPECT_EQ(listing_.names, (std::vector<std::string>{"a.txt", "with space.txt"}));

  // Only dot names match: the listing opens, but nothing reaches the callback.
  listing_ = {};
  ASSERT_TRUE(client_.FindFiles(".*", FTP_FILE_NORMAL | FTP_FILE_HIDDEN, Collect));
  EXPECT_TRUE(listing_.names.empty());

  EXPECT_FALSE(client_.FindFiles("*.none", 15, Collect));
  ExpectLastEvent(FTP_COMMAND_FIND_FILES, 1);
  EXPECT_FALSE(client_.FindFiles("missing/*", 15, Collect));
  ExpectLastEvent(FTP_COMMAND_FIND_FILES, 1);
}

INSTANTIATE_TEST_SUITE_P(MachineAndUnixListings, FtpListingTest, testing::Bool());

// --- Explicit TLS

class FtpTlsTest : public FtpClientTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kt::MakeTestCertificate(certs_.path(), "IP:127.0.0.1"));
    StartServer({"--tls", certs_.File("cert.pem"), certs_.File("key.pem")});
    saved_ = plat::WebGetSettings();
  }
  void TearDown() override { plat::WebSetSettings(saved_); }
  kt::TempDir certs_;
  plat::WebSettings saved_;
};

TEST_F(FtpTlsTest, OfferedTlsIsUsedAndVerified) {
  client_.SetEventSink(&sink_);
  Configure(client_);
  EXPECT_FALSE(client_.Connect());  // the server's certificate is not trusted
  ExpectLastEvent(FTP_COMMAND_INIT, 1);

  plat::WebSettings trusted = saved_;
  trusted.ca_file = certs_.File("cert.pem");
  plat::WebSetSettings(trusted);
  Configure(client_);
  ASSERT_TRUE(client_.Connect());
  std::string source = local_.File("secret.bin");
  kt::WriteFileText(source, Binary(5000));
  ASSERT_TRUE(client_.PutFile(source.c_str(), "secret.bin"));
  EXPECT_EQ(kt::ReadFileText(root_.File("secret.bin")), Binary(5000));
  Listing listing;
  client_.listingUserData = &listing;
  ASSERT_TRUE(client_.FindFiles("*", FTP_FILE_NORMAL, Collect));
  EXPECT_EQ(listing.names, std::vector<std::string>{"secret.bin"});
}

}  // namespace
