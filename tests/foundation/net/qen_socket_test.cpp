#include "foundation/net/qen_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/log.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kTimeoutMs = 3000;

void SetTimeouts(int fd) {
  timeval limit{kTimeoutMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

uint16_t LocalPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

// A port with nothing listening on it: bound once by the system, then released.
uint16_t UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  uint16_t port = LocalPort(fd);
  close(fd);
  return port;
}

std::string RecvAll(int fd, size_t count) {
  std::string data;
  char chunk[4096];
  while (data.size() < count) {
    ssize_t got = recv(fd, chunk, std::min(sizeof(chunk), count - data.size()), 0);
    if (got <= 0) break;
    data.append(chunk, static_cast<size_t>(got));
  }
  return data;
}

void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t count = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

// A plain peer on 127.0.0.1 with a system-chosen port; the test's routine runs
// on its own thread with the accepted connection. Nothing waits past the time-outs.
class PeerServer {
 public:
  explicit PeerServer(std::function<void(int)> routine) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 4);
    port_ = LocalPort(listener_);
    thread_ = std::thread([this, routine] {
      pollfd entry{listener_, POLLIN, 0};
      if (poll(&entry, 1, kTimeoutMs) != 1) return;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      SetTimeouts(fd);
      routine(fd);
      close(fd);
    });
  }
  ~PeerServer() {
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A plain client that connects to a port, optionally from a known local port.
class PeerClient {
 public:
  PeerClient(uint16_t port, bool ipv6, std::function<void(int)> routine) {
    thread_ = std::thread([=] {
      int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
      SetTimeouts(fd);
      sockaddr_storage address{};
      socklen_t length;
      if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
      } else {
        *reinterpret_cast<sockaddr_in*>(&address) = Loopback(port);
        length = sizeof(sockaddr_in);
      }
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) routine(fd);
      close(fd);
    });
  }
  ~PeerClient() { thread_.join(); }

 private:
  std::thread thread_;
};

// A QEN_TCPSocket listening on 127.0.0.1 at a port the system chose.
uint16_t ListenOnLoopback(QEN_TCPSocket& listener) {
  if (!listener.Init() || !listener.Listen("127.0.0.1", 0)) return 0;
  return LocalPort(listener.GetHandle());
}

// The captured texts joined, as they reach the log file.
std::string Joined(const kt::LogCapture& capture) {
  std::string text;
  for (const std::string& line : capture.lines()) text += line;
  return text;
}

// The dump with its stamp replaced by "T", so it can be compared exactly.
std::string WithoutStamp(std::string text) {
  size_t at = text.find("stamp = ");
  if (at == std::string::npos) return text;
  size_t end = text.find('\n', at);
  return text.replace(at + 8, end - at - 8, "T");
}

const char kDumpHead[] =
    "|------------------------------------------------|----------------|\n"
    "|00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F |0123456789ABCDEF|\n"
    "|------------------------------------------------|----------------|\n";
const char kDumpTail[] = "-------------------------------------------------------------------\n\n";

class SocketTest : public testing::Test {
 protected:
  void SetUp() override { SocketStartup(); }
  void TearDown() override { SocketStartup(); }
};

TEST_F(SocketTest, ConnectSendsAndReceivesWholeBuffers) {
  const std::string outgoing = kt::BytePattern(200000);
  std::string arrived;
  PeerServer server([&](int fd) {
    arrived = RecvAll(fd, outgoing.size());
    SendAll(fd, "hello world");
  });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  EXPECT_EQ(socket.Send(outgoing.data(), static_cast<int32_t>(outgoing.size())),
            static_cast<int32_t>(outgoing.size()));
  char reply[11] = {};
  EXPECT_EQ(socket.Recv(reply, sizeof(reply), true), 11);
  EXPECT_EQ(std::string(reply, 11), "hello world");
  EXPECT_EQ(arrived, outgoing);
}

TEST_F(SocketTest, RecvWithoutWaitReturnsTheFirstChunk) {
  PeerServer server([](int fd) { SendAll(fd, "12345"); });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  char buffer[10] = {};
  EXPECT_EQ(socket.Recv(buffer, sizeof(buffer), false), 5);
  EXPECT_EQ(std::string(buffer, 5), "12345");
}

TEST_F(SocketTest, RecvWaitingForAllFailsWhenThePeerClosesHalfway) {
  PeerServer server([](int fd) { SendAll(fd, "12345"); });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  char buffer[10] = {};
  EXPECT_EQ(socket.Recv(buffer, sizeof(buffer), true), -1);
}

TEST_F(SocketTest, EmptyTransfersAndMissingSocket) {
  PeerServer server([](int fd) {});
  QEN_TCPSocket socket;
  char byte = 0;
  EXPECT_EQ(socket.Send(&byte, 1), -1);
  EXPECT_EQ(socket.Recv(&byte, 1, false), -1);
  EXPECT_EQ(socket.Exit(), -1);
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  EXPECT_EQ(socket.Send(&byte, 0), 0);
  EXPECT_EQ(socket.Recv(&byte, 0, true), -1);
  EXPECT_EQ(socket.Send(&byte, -1), -1);
  EXPECT_EQ(socket.Exit(), 0);
  EXPECT_FALSE(socket.IsOpen());
  EXPECT_EQ(socket.Exit(), -1);
}

TEST_F(SocketTest, ConnectToAClosedPortReportsConnectionRefused) {
  kt::LogCapture capture;
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  EXPECT_FALSE(socket.Connect("127.0.0.1", UnusedPort()));
  EXPECT_EQ(socket.GetLastError(), 10061);
  EXPECT_TRUE(capture.Contains("Error in TCPSocket::Connect -> Connection refused"));
}

TEST_F(SocketTest, ConnectRefusesTextsThatAreNotAddressesOfTheFamily) {
  struct Case {
    const char* address;
    bool ipv6;
    int32_t port;
  };
  const Case cases[] = {
      {"localhost", false, 80}, {"127.0.0.256", false, 80}, {nullptr, false, 80},
      {"::1", false, 80},       {"127.0.0.1", true, 80},    {"127.0.0.1", false, 70000},
  };
  for (const Case& c : cases) {
    kt::LogCapture capture;
    QEN_TCPSocket socket;
    socket.SetIPv6(c.ipv6);
    ASSERT_TRUE(socket.Init());
    EXPECT_FALSE(socket.Connect(c.address, c.port)) << (c.address ? c.address : "null");
    EXPECT_EQ(socket.GetLastError(), 10022);
    EXPECT_TRUE(capture.Contains("Error in TCPSocket::Connect -> Invalid argument"));
  }
}

TEST_F(SocketTest, ConnectWithoutSocketFailsWithAWinsockCode) {
  kt::LogCapture capture;
  QEN_TCPSocket socket;
  EXPECT_FALSE(socket.Connect("127.0.0.1", UnusedPort()));
  EXPECT_EQ(socket.GetLastError(), 10038);
  EXPECT_TRUE(capture.Contains("Error in TCPSocket::Connect -> Socket operation on non-socket"));
}

TEST_F(SocketTest, AcceptFillsTheTargetWithPeerNameAndPort) {
  QEN_TCPSocket listener;
  uint16_t port = ListenOnLoopback(listener);
  ASSERT_NE(port, 0);
  std::atomic<uint16_t> client_port{0};
  std::string from_engine;
  {
    PeerClient client(port, false, [&](int fd) {
      client_port = LocalPort(fd);
      SendAll(fd, "ping");
      from_engine = RecvAll(fd, 4);
    });
    QEN_TCPSocket accepted;
    ASSERT_TRUE(listener.Accept(&accepted));
    EXPECT_TRUE(accepted.IsOpen());
    EXPECT_EQ(accepted.GetLastError(), 0);
    char buffer[4] = {};
    EXPECT_EQ(accepted.Recv(buffer, 4, true), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(accepted.Send("pong", 4), 4);
    QEN_String name;
    int32_t peer_port = 0;
    EXPECT_TRUE(accepted.GetPeer(name, peer_port));
    std::string expected;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    ASSERT_TRUE(plat::ReverseLookup(loopback, false, &expected));
    EXPECT_EQ(std::string(name.CStr()), expected);
    // Compared after the client has finished, when its port is known.
    accepted.Exit();
    while (client_port == 0) std::this_thread::yield();
    EXPECT_EQ(peer_port, client_port.load());
  }
  EXPECT_EQ(from_engine, "pong");
}

// A client from 127.0.0.2 (no host entry) is accepted and named by its address.
TEST_F(SocketTest, AcceptNamesAPeerWithoutAHostEntryByItsAddress) {
  const uint8_t from[4] = {127, 0, 0, 2};
  std::string name;
  if (plat::ReverseLookup(from, false, &name)) GTEST_SKIP() << "127.0.0.2 has a host entry here: " << name;
  QEN_TCPSocket listener;
  uint16_t port = ListenOnLoopback(listener);
  ASSERT_NE(port, 0);
  std::string from_engine;
  std::atomic<uint16_t> client_port{0};
  std::thread client([&] {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    SetTimeouts(fd);
    sockaddr_in local = Loopback(0);
    local.sin_addr.s_addr = htonl(0x7F000002);
    sockaddr_in target = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0) {
      client_port = LocalPort(fd);
      from_engine = RecvAll(fd, 2);
    }
    close(fd);
  });
  QEN_TCPSocket accepted;
  bool ok = listener.Accept(&accepted);
  if (ok) accepted.Send("hi", 2);
  accepted.Exit();
  client.join();
  ASSERT_TRUE(ok);
  QEN_String peer;
  int32_t peer_port = 0;
  accepted.GetPeer(peer, peer_port);
  EXPECT_STREQ(peer.CStr(), "127.0.0.2");
  EXPECT_EQ(peer_port, client_port.load());
  EXPECT_EQ(from_engine, "hi");
}

// A listener that accepts nothing and whose backlog is full: connects to it get
// no answer. Returns 0 when the system answers them anyway.
class FullBacklog {
 public:
  FullBacklog() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 0);
    port_ = LocalPort(listener_);
    // Fill the queue with connections nobody accepts, until one gets no answer.
    for (int i = 0; i < 16; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      fillers_.push_back(fd);
      sockaddr_in target = Loopback(port_);
      connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target));
      pollfd entry{fd, POLLOUT, 0};
      if (poll(&entry, 1, 300) == 0) return;  // unanswered: the queue is full
    }
    port_ = 0;
  }
  ~FullBacklog() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

class SocketLimitsTest : public SocketTest {
 protected:
  void SetUp() override {
    SocketTest::SetUp();
    saved_ = plat::SocketGetLimits();
    plat::SocketLimits quick;
    quick.connect_timeout_ms = 300;
    quick.io_timeout_ms = 300;
    plat::SocketSetLimits(quick);
  }
  void TearDown() override {
    plat::SocketSetLimits(saved_);
    plat::NetSetCancelCheck(nullptr);
    SocketTest::TearDown();
  }
  plat::SocketLimits saved_;
};

TEST_F(SocketLimitsTest, AConnectToAFullBacklogEndsAtTheLimit) {
  FullBacklog full;
  if (full.port() == 0) GTEST_SKIP() << "this system answers connects beyond the backlog";
  kt::LogCapture log;
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  EXPECT_FALSE(socket.Connect("127.0.0.1", full.port()));
  EXPECT_EQ(socket.GetLastError(), 10060);
  EXPECT_TRUE(log.Contains("Error in TCPSocket::Connect -> Connection timed out"));
  // Still a blocking socket afterwards.
  EXPECT_FALSE(socket.IsNonBlocking());

  // The cancel check ends it sooner, with its own error.
  plat::SocketLimits slow;
  slow.connect_timeout_ms = 60000;
  plat::SocketSetLimits(slow);
  plat::NetSetCancelCheck([] { return true; });
  QEN_TCPSocket cancelled;
  ASSERT_TRUE(cancelled.Init());
  EXPECT_FALSE(cancelled.Connect("127.0.0.1", full.port()));
  EXPECT_EQ(cancelled.GetLastError(), 10004);
}

TEST_F(SocketLimitsTest, BoundedWaitsOnASilentPeerEndAtTheLimit) {
  std::atomic<bool> done{false};
  PeerServer server([&](int) {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  char byte = 0;
  EXPECT_EQ(socket.RecvBounded(&byte, 1), -1);
  EXPECT_EQ(socket.GetLastError(), 10060);
  // A peer that reads nothing: the send buffers fill, then the send gives up.
  const std::string block(1 << 20, 'x');
  int32_t result = 0;
  for (int i = 0; i < 64 && result >= 0; ++i) result = socket.Send(block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(socket.GetLastError(), 10060);
  done = true;
}

TEST_F(SocketTest, WaitPendingTellsWhatArrived) {
  PeerServer server([](int fd) {
    SendAll(fd, "abc");
    char byte;
    recv(fd, &byte, 1, 0);  // until the engine closes
  });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  // Arrival may come in pieces; what is pending never exceeds what was sent.
  std::string got;
  while (got.size() < 3) {
    int32_t pending = socket.WaitPending();
    ASSERT_GE(pending, 1);
    ASSERT_LE(pending, 3 - static_cast<int32_t>(got.size()));
    char buffer[3];
    int32_t n = socket.Recv(buffer, pending, false);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "abc");
  socket.Exit();
}

TEST_F(SocketTest, ListenReportsBindFailures) {
  QEN_TCPSocket first;
  uint16_t port = ListenOnLoopback(first);
  ASSERT_NE(port, 0);
  QEN_TCPSocket second;
  ASSERT_TRUE(second.Init());
  kt::LogCapture log;
  EXPECT_FALSE(second.Listen("127.0.0.1", port));
  EXPECT_EQ(second.GetLastError(), 10048);
  EXPECT_TRUE(log.Contains("Error in TCPSocket::Listen -> Address already in use"));
  for (const char* bad : {"not an ip", "", "::1"}) {
    EXPECT_FALSE(second.Listen(bad, 0)) << bad;
    EXPECT_EQ(second.GetLastError(), 10022) << bad;
  }
}

TEST_F(SocketTest, ListenAcceptsNumericAndUnspecifiedAddressesOnly) {
  struct Case {
    const char* address;
    bool listens;
  };
  const Case cases[] = {{"0.0.0.0", true}, {"127.0.0.1", true}, {"", false},
                        {nullptr, false},  {"localhost", false}, {"::1", false}};
  for (const Case& c : cases) {
    QEN_TCPSocket socket;
    ASSERT_TRUE(socket.Init());
    EXPECT_EQ(socket.Listen(c.address, 0), c.listens) << (c.address ? c.address : "null");
  }
}

TEST_F(SocketTest, NonBlockingCallsFailWithWouldBlock) {
  kt::LogCapture capture;
  QEN_TCPSocket listener;
  uint16_t port = ListenOnLoopback(listener);
  ASSERT_NE(port, 0);
  ASSERT_TRUE(listener.SetNonBlocking(true));
  EXPECT_TRUE(listener.IsNonBlocking());
  QEN_TCPSocket nothing;
  EXPECT_FALSE(listener.Accept(&nothing));
  EXPECT_EQ(listener.GetLastError(), 10035);

  QEN_TCPSocket client;
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(client.SetNonBlocking(true));
  EXPECT_FALSE(client.Connect("127.0.0.1", port));
  EXPECT_EQ(client.GetLastError(), 10035);
  EXPECT_TRUE(capture.Contains("Error in TCPSocket::Connect -> Operation would block"));

  // The connection completes in the background; the accepted socket takes
  // the listener's mode, so an empty receive does not wait.
  pollfd entry{listener.GetHandle(), POLLIN, 0};
  ASSERT_EQ(poll(&entry, 1, kTimeoutMs), 1);
  QEN_TCPSocket accepted;
  ASSERT_TRUE(listener.Accept(&accepted));
  EXPECT_TRUE(accepted.IsNonBlocking());
  char byte;
  EXPECT_EQ(accepted.Recv(&byte, 1, false), -1);
}

TEST_F(SocketTest, OptionsNeedASocketButTheModeIsRemembered) {
  QEN_TCPSocket socket;
  EXPECT_FALSE(socket.SetNoDelay(true));
  EXPECT_FALSE(socket.SetNonBlocking(true));
  EXPECT_TRUE(socket.IsNonBlocking());
  ASSERT_TRUE(socket.Init());
  EXPECT_TRUE(socket.SetNoDelay(true));
  EXPECT_TRUE(socket.SetNoDelay(false));
}

TEST_F(SocketTest, SendingToAClosedPeerFailsWithoutASignal) {
  PeerServer server([](int fd) {});
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  char byte = 0;
  ASSERT_EQ(socket.Recv(&byte, 1, false), -1);  // the peer has closed
  const std::string block = kt::BytePattern(65536);
  int32_t result = 0;
  for (int i = 0; i < 64 && result >= 0; ++i) result = socket.Send(block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(result, -1);  // still running: no SIGPIPE
}

TEST_F(SocketTest, DestructionClosesTheConnection) {
  ssize_t peer_read = 99;
  {
    PeerServer server([&](int fd) {
      char byte;
      peer_read = recv(fd, &byte, 1, 0);
    });
    QEN_TCPSocket socket;
    ASSERT_TRUE(socket.Init());
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  }  // the socket goes first, then the server's routine is joined
  EXPECT_EQ(peer_read, 0);
}

TEST_F(SocketTest, WinsockErrorTexts) {
  EXPECT_STREQ(WinsockErrorText(10061), "Connection refused");
  EXPECT_STREQ(WinsockErrorText(0), "No error");
  EXPECT_STREQ(WinsockErrorText(11004), "No host data of that type was found");
  EXPECT_EQ(WinsockErrorText(12345), nullptr);
  EXPECT_EQ(WinsockErrorText(-1), nullptr);
}

TEST_F(SocketTest, ResolveHostGivesRawAddressBytes) {
  QEN_Array addresses;
  ASSERT_EQ(ResolveHost("127.0.0.1", addresses, false), 1);
  EXPECT_EQ(std::memcmp(addresses[0], "\x7f\x00\x00\x01", 4), 0);

  addresses.Clear();
  ASSERT_GE(ResolveHost("localhost", addresses, false), 1);
  EXPECT_EQ(std::memcmp(addresses[0], "\x7f\x00\x00\x01", 4), 0);

  // The count is the array's: earlier entries stay.
  addresses.Clear();
  addresses.Push(nullptr);
  addresses.Push(nullptr);
  EXPECT_EQ(ResolveHost("127.0.0.1", addresses, false), 3);
}

TEST_F(SocketTest, ResolveHostFindsNothingForUnknownHostsAndIPv6Names) {
  QEN_Array addresses;
  EXPECT_EQ(ResolveHost("192.0.2.1", addresses, false), 0);  // documentation range, no host entry
  EXPECT_EQ(ResolveHost("localhost", addresses, true), 0);
  EXPECT_EQ(ResolveHost("no-such-host.invalid", addresses, false), 0);
  EXPECT_EQ(ResolveHost(nullptr, addresses, false), 0);
}

TEST_F(SocketTest, ResolveAddressNeedsANumericAddressWithAHostEntry) {
  uint8_t address[16] = {};
  EXPECT_TRUE(ResolveAddress("127.0.0.1", address, false));
  EXPECT_EQ(std::memcmp(address, "\x7f\x00\x00\x01", 4), 0);
  EXPECT_FALSE(ResolveAddress("localhost", address, false));
  EXPECT_FALSE(ResolveAddress("192.0.2.1", address, false));
}

TEST_F(SocketTest, DumpOfTwentyBytesPadsTheLastRow) {
  kt::LogCapture capture;
  const uint8_t bytes[20] = {'H', 'e', 'l', 'l', 'o', 0x00, 0x7F, 0x80, ' ', '~', 0x1F, 'A',
                             'B', 'C', 'D', 'E', 0xFF, 'x', 'y', 'z'};
  DumpPacket(20, bytes, true);
  std::string expected = std::string("{SEND} Packet: PacketSize = 20 stamp = T\n") + kDumpHead +
                         "|48 65 6C 6C 6F 00 7F 80 20 7E 1F 41 42 43 44 45 |Hello... ~.ABCDE|\n"
                         "|FF 78 79 7A                                     |.xyz            |\n" +
                         kDumpTail;
  EXPECT_EQ(WithoutStamp(Joined(capture)), expected);
  EXPECT_TRUE(LogGetNewLine());
}

TEST_F(SocketTest, DumpRowsForExactAndEmptySizes) {
  struct Case {
    uint32_t size;
    int rows;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {32, 2}, {65536 + 3, 1}};
  const std::string bytes = kt::BytePattern(70000);
  for (const Case& c : cases) {
    kt::LogCapture capture;
    DumpPacket(c.size, bytes.data(), false);
    std::string text = Joined(capture);
    std::string header = "{RECV} Packet: PacketSize = " + std::to_string(c.size & 0xFFFF) + " stamp = ";
    EXPECT_EQ(text.rfind(header, 0), 0u) << c.size;
    size_t body = text.find(kDumpHead);
    ASSERT_NE(body, std::string::npos);
    std::string rows = text.substr(body + sizeof(kDumpHead) - 1);
    ASSERT_GE(rows.size(), sizeof(kDumpTail) - 1);
    EXPECT_EQ(rows.substr(rows.size() - (sizeof(kDumpTail) - 1)), kDumpTail);
    rows.resize(rows.size() - (sizeof(kDumpTail) - 1));
    EXPECT_EQ(rows.size(), static_cast<size_t>(c.rows) * 68) << c.size;  // "|" 48 "|" 16 "|\n"
  }
}

TEST_F(SocketTest, SendTraceDumpsBeforeSendingAlsoForZeroBytes) {
  PeerServer server([](int fd) { RecvAll(fd, 3); });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  SetNetSendTrace(true);
  EXPECT_TRUE(GetNetSendTrace());
  kt::LogCapture capture;
  EXPECT_EQ(socket.Send("abc", 0), 0);
  EXPECT_EQ(WithoutStamp(Joined(capture)),
            std::string("{SEND} Packet: PacketSize = 0 stamp = T\n") + kDumpHead + kDumpTail);
  capture.Clear();
  EXPECT_EQ(socket.Send("abc", 3), 3);
  EXPECT_TRUE(capture.Contains("|61 62 63 "));
}

TEST_F(SocketTest, RecvTraceDumpsTheRequestedSizeAfterEachChunk) {
  PeerServer server([](int fd) { SendAll(fd, "AB"); });
  QEN_TCPSocket socket;
  ASSERT_TRUE(socket.Init());
  ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
  SetNetRecvTrace(true);
  kt::LogCapture capture;
  char buffer[4] = {'.', '.', '.', '.'};
  EXPECT_EQ(socket.Recv(buffer, 4, false), 2);
  std::string text = Joined(capture);
  EXPECT_NE(text.find("{RECV} Packet: PacketSize = 4 stamp = "), std::string::npos);
  EXPECT_NE(text.find("|41 42 2E 2E "), std::string::npos);
}

TEST_F(SocketTest, StartupSwitchesBothTracesOff) {
  SetNetSendTrace(true);
  SetNetRecvTrace(true);
  EXPECT_TRUE(SocketStartup());
  EXPECT_FALSE(GetNetSendTrace());
  EXPECT_FALSE(GetNetRecvTrace());
}

TEST_F(SocketTest, RawSocketCannotBeCreatedHere) {
  kt::LogCapture capture;
  EXPECT_EQ(QEN_RAWSocket::Create(0), nullptr);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "RAWSocket::Init not implemented!");
  EXPECT_EQ(capture.lines()[1], "TCPSocket::Exit not implemented!");
  uint8_t* frame = nullptr;
  int32_t length = 0;
  EXPECT_EQ(RAWSocketPollFrame(&frame, &length), 0);
}

}  // namespace
