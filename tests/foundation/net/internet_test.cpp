// The HTTP client against a real HTTP(S) server on 127.0.0.1.
#include "foundation/net/internet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/core/engine_time.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "platform/net_socket.h"
#include "platform/web_request.h"
#include "tests/foundation/net/test_servers.h"
#include "tests/support/test_support.h"

namespace {

std::string Text(const Buffer& buffer) {
  return buffer.data ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : std::string();
}

void SetBuffer(Buffer& buffer, const std::string& text) {
  buffer.Allocate(static_cast<uint32_t>(text.size()));
  if (!text.empty()) memcpy(buffer.data, text.data(), text.size());
}

// Settings are process-wide: each test starts from the defaults and leaves them so.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(plat::WebGetSettings()) {}
  ~SettingsGuard() { plat::WebSetSettings(saved_); }

 private:
  plat::WebSettings saved_;
};

class InternetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start({kt::kSystemPython, kt::SupportScript("http_test_server.py")}))
        << "the HTTP test server did not start";
    base_ = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
  }

  // The file system's web step is the application's to install; a test that
  // installs it takes it out again.
  void TearDown() override { FileSystemSetWebFetch(nullptr); }

  std::string Url(const std::string& path) const { return base_ + path; }

  // Reads a page straight through the transport, so it never waits in the
  // worker's queue beside the requests under test.
  std::string Fetch(const std::string& path) {
    plat::WebRequestSpec spec;
    spec.url = Url(path);
    plat::WebRequest request;
    if (!request.Open(spec)) return "";
    std::string out;
    while (uint32_t n = request.QueryDataAvailable()) {
      std::string chunk(n, '\0');
      chunk.resize(request.Read(chunk.data(), n));
      out += chunk;
    }
    return out;
  }

  SettingsGuard settings_;
  kt::ServerProcess server_;
  std::string base_;
  kt::TempDir dir_;
};

TEST_F(InternetTest, QueryFillsTheBufferAndDigestsTheBody) {
  kt::LogCapture log;
  Internet web;
  web.Open("kolven-test");
  Buffer body;
  ASSERT_TRUE(web.Query(Url("bytes/5000").c_str(), &body, "", nullptr));
  EXPECT_EQ(Text(body), kt::BytePattern(5000));
  EXPECT_STREQ(web.GetSHA1().CStr(), Fetch("sha1/5000").c_str());
  EXPECT_TRUE(web.LastRequestComplete());
  EXPECT_FALSE(web.IsQueryInProcess());
  EXPECT_TRUE(log.Contains("Query " + Url("bytes/5000")));
  EXPECT_TRUE(log.Contains("2Query " + Url("bytes/5000")));
  EXPECT_TRUE(log.Contains("3Query " + Url("bytes/5000")));
}

TEST_F(InternetTest, StepByStepRequestCountsBytesUntilEnded) {
  Internet web;
  web.Open("kolven-test");
  Buffer body;
  SetBuffer(body, "old contents");
  ASSERT_TRUE(web.StartQuery(Url("bytes/200000").c_str(), &body, "", nullptr));
  EXPECT_EQ(body.size, 0u);  // emptied at the start
  EXPECT_TRUE(web.IsQueryInProcess());
  int32_t rounds = 0, announced = 0;
  while (int32_t n = web.NextQuery()) {
    announced += n;
    rounds++;
    EXPECT_EQ(web.GetBytesDownloaded(), announced);
  }
  EXPECT_GE(rounds, 1);
  EXPECT_EQ(announced, 200000);
  EXPECT_TRUE(web.EndQuery());
  EXPECT_FALSE(web.IsQueryInProcess());
  EXPECT_EQ(web.GetBytesDownloaded(), 0);
  EXPECT_EQ(web.NextQuery(), 0);
  EXPECT_EQ(Text(body), kt::BytePattern(200000));
}

TEST_F(InternetTest, EachRequestHasItsOwnDigest) {
  Internet web;
  web.Open("kolven-test");
  Buffer body;
  ASSERT_TRUE(web.Query(Url("bytes/10").c_str(), &body, "", nullptr));
  EXPECT_STREQ(web.GetSHA1().CStr(), Fetch("sha1/10").c_str());
  ASSERT_TRUE(web.Query(Url("bytes/777").c_str(), &body, "", nullptr));
  EXPECT_STREQ(web.GetSHA1().CStr(), Fetch("sha1/777").c_str());
}

TEST_F(InternetTest, PostSendsTheBodyWithItsTrueLength) {
  Internet web;
  web.Open("kolven-test");
  Buffer post, reply;
  SetBuffer(post, "a=1&b=two");
  struct Case {
    const char* headers;
    const char* expect;
  } cases[] = {
      {"", "METHOD=POST\nCT=application/x-www-form-urlencoded\nCL=9\nCLN=1\nBODY=a=1&b=two"},
      // A caller's length is replaced by the real one; its other lines stay.
      {"Content-Type: text/plain\r\ncontent-length: 999", "METHOD=POST\nCT=text/plain\nCL=9\nCLN=1\nBODY=a=1&b=two"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(web.Query(Url("echo").c_str(), &reply, c.headers, &post)) << c.headers;
    EXPECT_EQ(Text(reply), c.expect) << c.headers;
  }
  Buffer empty;  // a post buffer of size 0 makes the request a GET
  ASSERT_TRUE(web.Query(Url("echo").c_str(), &reply, "", &empty));
  EXPECT_EQ(Text(reply).substr(0, 11), "METHOD=GET\n");
}

TEST_F(InternetTest, CallerHeadersGoAsSeparateLines) {
  Internet web;
  web.Open("kolven-agent");
  Buffer reply;
  ASSERT_TRUE(web.Query(Url("headers").c_str(), &reply, "X-One: 1\r\nX-Two: two\n", nullptr));
  std::string text = Text(reply);
  EXPECT_NE(text.find("X-One: 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Two: two\n"), std::string::npos) << text;
  EXPECT_NE(text.find("User-Agent: kolven-agent\n"), std::string::npos) << text;
}

TEST_F(InternetTest, ErrorPagesAndRedirects) {
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  // The client itself delivers an error page like any body.
  ASSERT_TRUE(web.Query(Url("status/404").c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), "error page 404");
  EXPECT_FALSE(web.LastRequestComplete());
  ASSERT_TRUE(web.Query(Url("redirect").c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), "hello from the test server\n");
  EXPECT_TRUE(web.LastRequestComplete());
}

TEST_F(InternetTest, RequestsThatCannotStartFail) {
  kt::ServerProcess closed;  // a port nobody listens on
  ASSERT_TRUE(closed.Start({kt::kSystemPython, kt::SupportScript("http_test_server.py")}));
  std::string dead = "http://127.0.0.1:" + std::to_string(closed.port()) + "/text";
  closed.Stop();

  Buffer reply;
  Internet unopened;
  EXPECT_FALSE(unopened.StartQuery(Url("text").c_str(), &reply, "", nullptr));
  EXPECT_EQ(unopened.GetBytesToDownload(Url("text").c_str()), -1);

  Internet web;
  web.Open("kolven-test");
  for (const std::string& url : {dead, std::string("file:///etc/hostname"), std::string("127.0.0.1/text"),
                                 "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/"}) {
    EXPECT_FALSE(web.StartQuery(url.c_str(), &reply, "", nullptr)) << url;
    EXPECT_FALSE(web.IsQueryInProcess()) << url;
    EXPECT_EQ(web.GetBytesToDownload(url.c_str()), -1) << url;
  }
  EXPECT_FALSE(web.StartQuery(Url("text").c_str(), nullptr, "", nullptr));  // a result buffer is required
}

TEST_F(InternetTest, BytesToDownloadCountsTheBody) {
  Internet web;
  web.Open("kolven-test");
  EXPECT_EQ(web.GetBytesToDownload(Url("bytes/1000").c_str()), 1000);
  EXPECT_EQ(web.GetBytesToDownload(Url("bytes/0").c_str()), 0);
}

TEST_F(InternetTest, DownloadWritesTheFile) {
  Internet web;
  web.Open("kolven-test");
  std::string path = dir_.File("out.bin");
  kt::WriteFileText(path, "previous");
  ASSERT_TRUE(web.Download(Url("bytes/100000").c_str(), path.c_str()));
  EXPECT_EQ(kt::ReadFileText(path), kt::BytePattern(100000));
  EXPECT_STREQ(web.GetSHA1().CStr(), Fetch("sha1/100000").c_str());

  // The step-by-step form.
  std::string second = dir_.File("second.bin");
  ASSERT_TRUE(web.StartDownload(Url("bytes/3000").c_str(), second.c_str()));
  while (web.NextDownload() != 0) {
  }
  EXPECT_TRUE(web.EndDownload());
  EXPECT_EQ(kt::ReadFileText(second), kt::BytePattern(3000));

  kt::LogCapture log;
  std::string nowhere = dir_.File("missing/folder/x.bin");
  EXPECT_FALSE(web.StartDownload(Url("bytes/10").c_str(), nowhere.c_str()));
  EXPECT_TRUE(log.Contains("Internet::StartDownload -> Can't create filename <" + nowhere + ">"));
  EXPECT_FALSE(web.IsQueryInProcess());
}

// The log lines of failed or refused requests ("Internet: <url> -> <cause>").
std::vector<std::string> OutcomeLines(const kt::LogCapture& log) {
  std::vector<std::string> found;
  for (const std::string& line : log.lines())
    if (line.rfind("Internet: ", 0) == 0) found.push_back(line);
  return found;
}

// Short limits so the failing servers end their requests quickly.
void QuickLimits(int32_t stall_ms = 500, int32_t total_ms = 20000) {
  plat::WebSettings quick = plat::WebGetSettings();
  quick.stall_timeout_ms = stall_ms;
  quick.total_timeout_ms = total_ms;
  plat::WebSetSettings(quick);
}

struct BrokenCase {
  const char* path;
  const char* cause;  // in the failure text
  size_t kept;        // body bytes that arrived before the break
};

// Each way a body breaks off; none of them may pass for a whole body.
constexpr BrokenCase kBroken[] = {
    {"cut/1000/500", "cut short after 500 of 1000 bytes", 500},
    {"broken", "cut short after 10 of 1000 bytes", 10},
    {"badchunk", "cut short", 5},
    {"stall", "no data for 500 ms", 5},
};

TEST_F(InternetTest, ABrokenTransferFailsAndKeepsWhatArrived) {
  QuickLimits();
  Internet web;
  web.Open("kolven-test");
  for (const BrokenCase& c : kBroken) {
    kt::LogCapture log;
    Buffer reply;
    EXPECT_FALSE(web.Query(Url(c.path).c_str(), &reply, "", nullptr)) << c.path;
    EXPECT_EQ(reply.size, c.kept) << c.path;
    EXPECT_TRUE(web.LastRequestFailed()) << c.path;
    EXPECT_NE(web.LastFailure().find(c.cause), std::string::npos) << c.path << ": " << web.LastFailure();
    std::vector<std::string> lines = OutcomeLines(log);
    ASSERT_EQ(lines.size(), 1u) << c.path;
    EXPECT_EQ(lines[0], "Internet: " + Url(c.path) + " -> " + web.LastFailure());

    // Stepped: the end says it.
    ASSERT_TRUE(web.StartQuery(Url(c.path).c_str(), &reply, "", nullptr)) << c.path;
    while (web.NextQuery() != 0) {
    }
    EXPECT_FALSE(web.EndQuery()) << c.path;
    EXPECT_EQ(reply.size, c.kept) << c.path;

    std::string path = dir_.File("broken.bin");
    EXPECT_FALSE(web.Download(Url(c.path).c_str(), path.c_str())) << c.path;
    EXPECT_EQ(kt::ReadFileText(path).size(), c.kept) << c.path;
    EXPECT_EQ(web.GetBytesToDownload(Url(c.path).c_str()), -1) << c.path;
  }
  // A length the limits cannot hold fails before any byte.
  Buffer reply;
  EXPECT_FALSE(web.Query(Url("cut/2147483648/10").c_str(), &reply, "", nullptr));
  EXPECT_NE(web.LastFailure().find("too large"), std::string::npos) << web.LastFailure();
  EXPECT_EQ(reply.size, 0u);
  EXPECT_FALSE(web.Download(Url("cut/2147483648/10").c_str(), dir_.File("huge.bin").c_str()));
  EXPECT_EQ(web.GetBytesToDownload(Url("cut/2147483648/10").c_str()), -1);
  // Whole bodies still pass, and an early end by the caller is no failure.
  EXPECT_TRUE(web.Query(Url("bytes/1000").c_str(), &reply, "", nullptr));
  EXPECT_FALSE(web.LastRequestFailed());
  ASSERT_TRUE(web.StartQuery(Url("bytes/100000").c_str(), &reply, "", nullptr));
  EXPECT_GT(web.NextQuery(), 0);
  EXPECT_TRUE(web.EndQuery());
  EXPECT_FALSE(web.LastRequestFailed());
}

TEST_F(InternetTest, EveryFailureLogsOneLineWithItsCause) {
  QuickLimits();
  kt::ServerProcess closed;  // a port nobody listens on
  ASSERT_TRUE(closed.Start({kt::kSystemPython, kt::SupportScript("http_test_server.py")}));
  std::string dead = "http://127.0.0.1:" + std::to_string(closed.port()) + "/text";
  closed.Stop();
  plat::WebSettings small = plat::WebGetSettings();
  small.max_body_bytes = 1000;
  plat::WebSetSettings(small);

  struct Case {
    std::string url;
    const char* cause;
    bool result;
  } cases[] = {
      {dead, "connection refused", false},
      {Url("silent"), "no data for 500 ms", false},
      {Url("cut/1000/500"), "transfer cut short after 500 of 1000 bytes", false},
      {Url("bytes/1001"), "too large", false},
      {Url("status/404"), "HTTP status 404", true},  // the error page is the body
      {"ftp://127.0.0.1/x", "not an http:// or https:// URL", false},
  };
  Internet web;
  web.Open("kolven-test");
  for (const Case& c : cases) {
    kt::LogCapture log;
    Buffer reply;
    EXPECT_EQ(web.Query(c.url.c_str(), &reply, "", nullptr), c.result) << c.url;
    std::vector<std::string> lines = OutcomeLines(log);
    ASSERT_EQ(lines.size(), 1u) << c.url;
    EXPECT_EQ(lines[0].rfind("Internet: " + c.url + " -> ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
  }
}

TEST_F(InternetTest, TheBodyLimitHoldsInEveryMode) {
  plat::WebSettings small = plat::WebGetSettings();
  small.max_body_bytes = small.max_download_bytes = 100000;
  plat::WebSetSettings(small);
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  // At the limit a body passes; one byte more fails rather than being cut.
  EXPECT_TRUE(web.Query(Url("bytes/100000").c_str(), &reply, "", nullptr));
  EXPECT_EQ(reply.size, 100000u);
  EXPECT_FALSE(web.Query(Url("bytes/100001").c_str(), &reply, "", nullptr));
  EXPECT_NE(web.LastFailure().find("too large"), std::string::npos) << web.LastFailure();
  EXPECT_EQ(web.GetBytesToDownload(Url("bytes/100000").c_str()), 100000);
  EXPECT_EQ(web.GetBytesToDownload(Url("bytes/100001").c_str()), -1);
  EXPECT_TRUE(web.Download(Url("bytes/100000").c_str(), dir_.File("fits.bin").c_str()));
  EXPECT_FALSE(web.Download(Url("bytes/100001").c_str(), dir_.File("over.bin").c_str()));

  // Bodies without an announced length are counted as they come: an endless
  // one ends at the limit in every mode.
  kt::LogCapture log;
  EXPECT_FALSE(web.Query(Url("endless").c_str(), &reply, "", nullptr));
  EXPECT_LE(reply.size, 100000u);
  EXPECT_NE(web.LastFailure().find("over the limit of 100000 bytes"), std::string::npos) << web.LastFailure();
  ASSERT_TRUE(web.StartQuery(Url("endless").c_str(), &reply, "", nullptr));
  while (web.NextQuery() != 0) {
  }
  EXPECT_FALSE(web.EndQuery());
  EXPECT_LE(reply.size, 100000u);
  EXPECT_FALSE(web.Download(Url("endless").c_str(), dir_.File("endless.bin").c_str()));
  EXPECT_LE(kt::ReadFileText(dir_.File("endless.bin")).size(), 100000u);
  EXPECT_EQ(web.GetBytesToDownload(Url("endless").c_str()), -1);
  EXPECT_TRUE(log.Contains("Internet: " + Url("endless") + " -> body over the limit of 100000 bytes"));
}

// A large body arrives in many portions; its buffer must not be copied anew for
// each of them.
TEST_F(InternetTest, BodiesGrowByDoubling) {
  // 8 MB in 1000 pieces.
  const std::string path = "pieces/1000/8192";
  constexpr uint32_t kSize = 1000 * 8192;
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  int32_t portions = 0;
  ASSERT_TRUE(web.StartQuery(Url(path).c_str(), &reply, "", nullptr));
  int32_t mallocs = MemGetMallocCount();
  while (web.NextQuery() != 0) portions++;
  int32_t grown = MemGetMallocCount() - mallocs;
  EXPECT_TRUE(web.EndQuery());
  EXPECT_EQ(Text(reply), kt::BytePattern(kSize));
  ASSERT_GT(portions, 100);  // the body came in many portions
  EXPECT_LT(grown, 40) << portions << " portions";

  // In one call, and by the worker.
  for (bool worker : {false, true}) {
    if (worker) {
      ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
    }
    mallocs = MemGetMallocCount();
    ASSERT_TRUE(web.Query(Url(path).c_str(), &reply, "", nullptr));
    EXPECT_LT(MemGetMallocCount() - mallocs, 40) << worker;
    EXPECT_EQ(reply.size, kSize);
    if (worker) Internet::Shutdown(true);
  }
}

TEST_F(InternetTest, EveryWaitEndsAtItsLimit) {
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  struct Case {
    const char* path;
    int32_t stall_ms, total_ms;
    const char* cause;
  } cases[] = {
      {"silent", 300, 20000, "no data for 300 ms"},
      {"stall", 300, 20000, "no data for 300 ms"},
      {"trickle", 5000, 800, "not over after 800 ms"},
  };
  for (const Case& c : cases) {
    QuickLimits(c.stall_ms, c.total_ms);
    EXPECT_FALSE(web.Query(Url(c.path).c_str(), &reply, "", nullptr)) << c.path;
    EXPECT_NE(web.LastFailure().find(c.cause), std::string::npos) << c.path << ": " << web.LastFailure();
    EXPECT_EQ(web.GetBytesToDownload(Url(c.path).c_str()), -1) << c.path;
  }
}

// The application's cancel check (its quit request) ends a wait that no limit
// would end soon.
TEST_F(InternetTest, TheCancelCheckEndsAWait) {
  static std::atomic<int> polls{0};
  polls = 0;
  plat::NetSetCancelCheck([] { return ++polls > 3; });
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  bool ok = web.Query(Url("silent").c_str(), &reply, "", nullptr);
  std::string why = web.LastFailure();
  int32_t count = web.GetBytesToDownload(Url("silent").c_str());
  plat::NetSetCancelCheck(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "cancelled");
  EXPECT_EQ(count, -1);
  EXPECT_GT(polls.load(), 3);
}

TEST_F(InternetTest, LoggedUrlsHideCredentials) {
  kt::LogCapture log;
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  std::string url = "http://player:s3cret@127.0.0.1:" + std::to_string(server_.port()) + "/text";
  ASSERT_TRUE(web.Query(url.c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), "hello from the test server\n");
  EXPECT_TRUE(log.Contains("Query http://***@127.0.0.1:"));
  EXPECT_FALSE(log.Contains("s3cret"));
  EXPECT_FALSE(log.Contains("player"));

  struct Case {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://a:b@host/p", "https://***@host/p"},
      {"http://host/p@q", "http://host/p@q"},
      {"http://u@host", "http://***@host"},
      {"http://host:81/x?y=a@b", "http://host:81/x?y=a@b"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::WebMaskCredentials(c.url), c.shown) << c.url;
}

TEST_F(InternetTest, FileSystemOpenDownloadsWebNames) {
  FileSystemInit();
  FileSystemSetWebFetch(InternetFetchToFile);  // as the engine does at its start
  File* file = FileSystemOpen(base_.c_str(), "bytes/300", true, 0);
  ASSERT_NE(file, nullptr);
  std::string data(300, '\0');
  EXPECT_EQ(file->ReadBytes(data.data(), 300), 300u);
  EXPECT_EQ(data, kt::BytePattern(300));
  FileSystemClose(file);
  // An error page is not the file.
  EXPECT_EQ(FileSystemOpen(base_.c_str(), "status/404", true, 0), nullptr);
  EXPECT_EQ(FileSystemOpen(base_.c_str(), "broken", true, 0), nullptr);
}

// --- HTTPS

class InternetTlsTest : public InternetTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kt::MakeTestCertificate(certs_.path(), "DNS:localhost"));
    ASSERT_TRUE(tls_.Start({kt::kSystemPython, kt::SupportScript("http_test_server.py"), "--tls",
                            certs_.File("cert.pem"), certs_.File("key.pem")}));
    InternetTest::SetUp();
  }
  std::string Secure(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(tls_.port()) + "/" + path;
  }
  void Trust() {
    plat::WebSettings trusted = plat::WebGetSettings();
    trusted.ca_file = certs_.File("cert.pem");
    plat::WebSetSettings(trusted);
  }
  kt::TempDir certs_;
  kt::ServerProcess tls_;
};

TEST_F(InternetTlsTest, CertificatesAreVerified) {
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  // Not trusted: the system store does not know the test certificate.
  EXPECT_FALSE(web.StartQuery(Secure("localhost", "text").c_str(), &reply, "", nullptr));
  EXPECT_EQ(web.GetBytesToDownload(Secure("localhost", "text").c_str()), -1);
  Trust();
  ASSERT_TRUE(web.Query(Secure("localhost", "text").c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), "hello from the test server\n");
  std::string upper = "HTTPS://localhost:" + std::to_string(tls_.port()) + "/bytes/64";
  ASSERT_TRUE(web.Query(upper.c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), kt::BytePattern(64));
  // Trusted, but issued for another name.
  EXPECT_FALSE(web.StartQuery(Secure("127.0.0.1", "text").c_str(), &reply, "", nullptr));

  FileSystemInit();
  FileSystemSetWebFetch(InternetFetchToFile);
  File* file = FileSystemOpen(Secure("localhost", "").c_str(), "bytes/50", true, 0);
  ASSERT_NE(file, nullptr);
  FileSystemClose(file);
}

// --- The worker thread

class InternetAsyncTest : public InternetTest {
 protected:
  void TearDown() override {
    while (Internet::IsAsynchronous()) Internet::Shutdown(true);
    InternetTest::TearDown();
  }
};

TEST_F(InternetAsyncTest, StartupIsCountedAndSwitchesTheAllocatorLock) {
  int32_t before = MemGetMultithreadingCount();
  EXPECT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  EXPECT_TRUE(Internet::IsAsynchronous());
  EXPECT_TRUE(MemIsMultithreading());
  EXPECT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  EXPECT_EQ(MemGetMultithreadingCount(), before + 1);  // only the first start acts
  Internet::Shutdown(false);
  EXPECT_TRUE(Internet::IsAsynchronous());
  Internet::Shutdown(false);
  EXPECT_FALSE(Internet::IsAsynchronous());
  EXPECT_EQ(MemGetMultithreadingCount(), before);

  // A synchronous start leaves the allocator alone.
  EXPECT_TRUE(Internet::Startup(0));
  EXPECT_FALSE(Internet::IsAsynchronous());
  EXPECT_EQ(MemGetMultithreadingCount(), before);
  Internet::Shutdown(false);
  EXPECT_EQ(MemGetMultithreadingCount(), before);
}

TEST_F(InternetAsyncTest, WorkerServesQueriesAndDownloads) {
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet web;
  web.Open("kolven-test");
  Buffer body;
  ASSERT_TRUE(web.StartQuery(Url("slow?ms=200&id=q").c_str(), &body, "", nullptr));
  EXPECT_EQ(web.NextQuery(), 1);
  while (web.NextQuery() != 0) USleep(1000);
  EXPECT_TRUE(web.EndQuery());
  EXPECT_EQ(Text(body), "slow q");

  ASSERT_TRUE(web.Query(Url("bytes/70000").c_str(), &body, "", nullptr));
  EXPECT_EQ(Text(body), kt::BytePattern(70000));
  EXPECT_STREQ(web.GetSHA1().CStr(), Fetch("sha1/70000").c_str());

  std::string path = dir_.File("async.bin");
  ASSERT_TRUE(web.Download(Url("bytes/4096").c_str(), path.c_str()));
  EXPECT_EQ(kt::ReadFileText(path), kt::BytePattern(4096));

  // The file system's road goes through the worker as well.
  FileSystemInit();
  FileSystemSetWebFetch(InternetFetchToFile);
  File* file = FileSystemOpen(base_.c_str(), "bytes/10", true, 0);
  ASSERT_NE(file, nullptr);
  FileSystemClose(file);
}

TEST_F(InternetAsyncTest, QueuedRequestsAreServedNewestFirst) {
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet busy, a, b, c;
  for (Internet* web : {&busy, &a, &b, &c}) web->Open("kolven-test");
  Buffer r0, r1, r2, r3;
  ASSERT_TRUE(busy.StartQuery(Url("slow?ms=1000&id=busy").c_str(), &r0, "", nullptr));
  // Queue the others only once the worker is inside the slow request.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Fetch("log").find("busy") == std::string::npos && std::chrono::steady_clock::now() < deadline) USleep(5000);
  ASSERT_TRUE(a.StartQuery(Url("slow?ms=0&id=first").c_str(), &r1, "", nullptr));
  ASSERT_TRUE(b.StartQuery(Url("slow?ms=0&id=second").c_str(), &r2, "", nullptr));
  ASSERT_TRUE(c.StartQuery(Url("slow?ms=0&id=third").c_str(), &r3, "", nullptr));
  EXPECT_TRUE(a.IsQueryInProcess());
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (a.IsQueryInProcess() && std::chrono::steady_clock::now() < deadline) USleep(5000);
  for (Internet* web : {&busy, &a, &b, &c}) EXPECT_TRUE(web->EndQuery());
  EXPECT_EQ(Text(r0), "slow busy");
  EXPECT_EQ(Text(r1), "slow first");
  EXPECT_EQ(Text(r3), "slow third");
  std::string log = Fetch("log");
  size_t at_a = log.find("id=first"), at_b = log.find("id=second"), at_c = log.find("id=third");
  ASSERT_NE(at_a, std::string::npos);
  EXPECT_LT(log.find("id=busy"), at_c);
  EXPECT_LT(at_c, at_b);
  EXPECT_LT(at_b, at_a) << log;
}

TEST_F(InternetAsyncTest, EndingAStalledRequestDoesNotWaitForTheServer) {
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet web;
  web.Open("kolven-test");
  Buffer body;
  ASSERT_TRUE(web.StartQuery(Url("stall").c_str(), &body, "", nullptr));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Fetch("log").find("stall") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    USleep(5000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(web.EndQuery());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(web.IsQueryInProcess());
}

TEST_F(InternetAsyncTest, ShutdownEndsQueuedRequestsUnsent) {
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet busy, queued_query, queued_download;
  for (Internet* web : {&busy, &queued_query, &queued_download}) web->Open("kolven-test");
  Buffer r0, r1;
  ASSERT_TRUE(busy.StartQuery(Url("slow?ms=400&id=busy").c_str(), &r0, "", nullptr));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Fetch("log").find("busy") == std::string::npos && std::chrono::steady_clock::now() < deadline) USleep(5000);
  ASSERT_TRUE(queued_query.StartQuery(Url("slow?ms=0&id=never1").c_str(), &r1, "", nullptr));
  ASSERT_TRUE(queued_download.StartDownload(Url("slow?ms=0&id=never2").c_str(), dir_.File("never.bin").c_str()));
  Internet::Shutdown(true);
  EXPECT_FALSE(Internet::IsAsynchronous());
  for (Internet* web : {&busy, &queued_query, &queued_download}) EXPECT_FALSE(web->IsQueryInProcess());
  EXPECT_EQ(Fetch("log").find("never"), std::string::npos);
}

TEST_F(InternetAsyncTest, TheWorkersFailuresReachTheCaller) {
  QuickLimits();
  plat::WebSettings small = plat::WebGetSettings();
  small.max_body_bytes = 100000;
  plat::WebSetSettings(small);
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet web;
  web.Open("kolven-test");
  Buffer reply;
  for (const BrokenCase& c : kBroken) {
    kt::LogCapture log;
    EXPECT_FALSE(web.Query(Url(c.path).c_str(), &reply, "", nullptr)) << c.path;
    EXPECT_EQ(reply.size, c.kept) << c.path;
    EXPECT_EQ(OutcomeLines(log).size(), 1u) << c.path;
  }
  // Over the limit: a failure, not a body silently cut at it.
  EXPECT_FALSE(web.Query(Url("bytes/100001").c_str(), &reply, "", nullptr));
  EXPECT_FALSE(web.Query(Url("endless").c_str(), &reply, "", nullptr));
  EXPECT_NE(web.LastFailure().find("over the limit of 100000 bytes"), std::string::npos) << web.LastFailure();
  ASSERT_TRUE(web.StartQuery(Url("cut/1000/500").c_str(), &reply, "", nullptr));
  while (web.NextQuery() != 0) USleep(1000);
  EXPECT_FALSE(web.EndQuery());
  EXPECT_EQ(reply.size, 500u);
  EXPECT_TRUE(web.Query(Url("bytes/100000").c_str(), &reply, "", nullptr));
  EXPECT_EQ(Text(reply), kt::BytePattern(100000));
}

TEST_F(InternetAsyncTest, AStartAfterAnUnmatchedStopOnlyCounts) {
  Internet::Shutdown(false);
  EXPECT_FALSE(Internet::Startup(INTERNET_FLAG_ASYNC));
  EXPECT_FALSE(Internet::IsAsynchronous());
  EXPECT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  EXPECT_TRUE(Internet::IsAsynchronous());
  Internet::Shutdown(false);
  EXPECT_FALSE(Internet::IsAsynchronous());
}

// The caller may free its result buffer or its post data while the worker
// runs: the worker keeps its own, and the caller's buffer gets the body only
// once the caller sees the end.
TEST_F(InternetAsyncTest, TheWorkerNeverWritesIntoTheCallersBuffers) {
  ASSERT_TRUE(Internet::Startup(INTERNET_FLAG_ASYNC));
  Internet held, dropped, posted;
  for (Internet* web : {&held, &dropped, &posted}) web->Open("kolven-test");
  Buffer held_body, echo;
  ASSERT_TRUE(held.StartQuery(Url("hold/x").c_str(), &held_body, "", nullptr));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held.GetBytesDownloaded() == 0 && std::chrono::steady_clock::now() < deadline) USleep(2000);
  ASSERT_GT(held.GetBytesDownloaded(), 0);
  EXPECT_EQ(held_body.size, 0u);  // the first part waits in the transfer's own buffer

  auto* gone = new Buffer();
  ASSERT_TRUE(dropped.StartQuery(Url("bytes/30000").c_str(), gone, "", nullptr));
  delete gone;
  auto* post = new Buffer();
  SetBuffer(*post, "k=v");
  ASSERT_TRUE(posted.StartQuery(Url("echo").c_str(), &echo, "", post));
  delete post;
  // Counting would take the slot of the object's own request.
  EXPECT_EQ(held.GetBytesToDownload(Url("bytes/10").c_str()), -1);
  EXPECT_TRUE(held.IsQueryInProcess());

  Fetch("release/x");
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((held.IsQueryInProcess() || dropped.IsQueryInProcess() || posted.IsQueryInProcess()) &&
         std::chrono::steady_clock::now() < deadline)
    USleep(2000);
  EXPECT_EQ(Text(held_body), "first part;second part");
  EXPECT_NE(Text(echo).find("METHOD=POST\nCT=application/x-www-form-urlencoded\nCL=3\nCLN=1\nBODY=k=v"),
            std::string::npos)
      << Text(echo);
  EXPECT_STREQ(dropped.GetSHA1().CStr(), Fetch("sha1/30000").c_str());
  EXPECT_EQ(Fetch("log").find("bytes/10"), std::string::npos);
}

}  // namespace
