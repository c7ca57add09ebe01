// Script sockets against real loopback peers made by the test: connect and
// accept reported through the owning script's handlers, length-framed and
// plain receives, a hostile length, the wrong socket types, the counted
// multithreaded mode and pending events when a socket goes.
#include "app/net/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/engine.h"
#include "app/core/game_app.h"
#include "app/net/game_net.h"
#include "foundation/core/memory.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "tests/app/headless_folder.h"
#include "tests/app/headless_game.h"
#include "tests/support/test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVEN_NET_TEST_ALLOC_HOOKS 1
#endif
#endif
#if !defined(KOLVEN_NET_TEST_ALLOC_HOOKS) && defined(__SANITIZE_ADDRESS__)
#define KOLVEN_NET_TEST_ALLOC_HOOKS 1
#endif
#if defined(KOLVEN_NET_TEST_ALLOC_HOOKS)
// The sanitizer runtime's hook call (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// The largest single heap block asked for since the last reset, seen through
// the sanitizer's allocation hooks.
std::atomic<size_t> g_largest_block{0};
#if defined(KOLVEN_NET_TEST_ALLOC_HOOKS)
void NoteAllocation(const volatile void*, size_t size) {
  size_t seen = g_largest_block.load();
  while (size > seen && !g_largest_block.compare_exchange_weak(seen, size)) {
  }
}
void NoteRelease(const volatile void*) {}
bool WatchAllocations() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
  g_largest_block = 0;
  return installed;
}
#else
bool WatchAllocations() { return false; }
#endif

// Every handler logs what it got; the counters make repeated events visible.
const char* const kNetUser = R"(class NetUser <Service> {
  properties:
    accepts : int = 0;
    receives : int = 0;
  function Move() { }
  function NET_Event_Connect(error) { DebugLog("connect", error); return true; }
  function NET_Event_Listen(s, host, port) { accepts = accepts + 1; DebugLog("listen", accepts, host); }
  function NET_Event_Recv(id, b, error) {
    receives = receives + 1;
    if (error == 0) { DebugLog("recv", receives, id, Buffer_Len(b), Buffer_ToHEXString(b)); }
    else { DebugLog("recv", receives, id, "error"); }
  }
}
)";

// A loopback TCP server of the test's own, on a port the system chose.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t size = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackPeer() {
    if (connection_ >= 0) close(connection_);
    close(listener_);
  }
  int port() const { return port_; }
  void Accept() { connection_ = accept(listener_, nullptr, nullptr); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(connection_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  std::string Receive(size_t n) {
    std::string out(n, '\0');
    size_t got = 0;
    while (got < n) {
      ssize_t r = recv(connection_, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    out.resize(got);
    return out;
  }
  void CloseConnection() {
    close(connection_);
    connection_ = -1;
  }

 private:
  int listener_ = -1, connection_ = -1, port_ = 0;
};

// A port nobody listens on: bound once by the system's choice, then freed.
int UnusedPort() {
  LoopbackPeer probe;
  return probe.port();
}

// A client of the engine's listener.
int ConnectClient(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The descriptor of this process connected to the peer's port: the engine's
// end of a connection the test cannot reach through the socket object.
int LocalEndConnectedTo(int peer_port) {
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
    if (address.sin_family == AF_INET && ntohs(address.sin_port) == peer_port) return fd;
  }
  return -1;
}

std::string LittleEndian32(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

class NetSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = kt::EnterHeadlessFolder(dir_);
    kt::WriteFileText(dir_.File("netuser.pi"), kNetUser);
    game_ = kt::StartHeadlessGame(dir_);
    ASSERT_NE(game_, nullptr);
    ASSERT_NE(game_->MainContext(), nullptr);
    service_ = game_->RunService(QEN_String("net"), QEN_String("netuser.pi"), nullptr, nullptr, game_->MainContext());
    ASSERT_NE(service_, nullptr);
    log_ = std::make_unique<kt::LogCapture>();
  }
  void TearDown() override {
    log_.reset();
    if (Engine_GetGame()) Engine_End();
    kt::LeaveHeadlessFolder(saved_);
  }
  NetSocket* NewSocket(int32_t type = SOCKET_TYPE_TCP) {
    return game_->NewNetSocket(service_, type, game_->MainContext());
  }
  // Workers run on their own: the game thread pumps until the condition
  // holds (bounded, so a broken worker fails the test instead of hanging it).
  bool PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      game_->PumpNetEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool PumpUntilLogged(const std::string& text) {
    return PumpUntil([&] { return log_->Contains(text); });
  }
  bool WaitForPending(size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (game_->Net().CountPendingEvents() < count) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A socket connected to the peer.
  NetSocket* Connected(LoopbackPeer& peer) {
    NetSocket* s = NewSocket();
    EXPECT_TRUE(s->Connect(QEN_String("127.0.0.1"), peer.port(), true));
    peer.Accept();
    return s;
  }

  kt::TempDir dir_;
  std::string saved_;
  GameApp* game_ = nullptr;
  ScriptGameService* service_ = nullptr;
  std::unique_ptr<kt::LogCapture> log_;
};

}  // namespace

TEST_F(NetSocketTest, AsynchronousConnectReturnsFalseAndTheHandlerLearnsTheOutcome) {
  LoopbackPeer peer;
  NetSocket* good = NewSocket();
  ASSERT_NE(good, nullptr);
  EXPECT_FALSE(good->Connect(QEN_String("localhost"), peer.port(), false));
  peer.Accept();
  // Posted by the worker, but no script runs until the game thread pumps.
  ASSERT_TRUE(WaitForPending(1));
  EXPECT_FALSE(log_->Contains("connect"));
  ASSERT_TRUE(PumpUntilLogged("connect 0"));

  NetSocket* refused = NewSocket();
  EXPECT_FALSE(refused->Connect(QEN_String("127.0.0.1"), UnusedPort(), false));
  ASSERT_TRUE(PumpUntilLogged("connect 1"));
  EXPECT_TRUE(refused->GetErrorMessage().GetLength() > 0);
}

TEST_F(NetSocketTest, SynchronousConnectGivesTheResultAndStillPostsTheEvent) {
  LoopbackPeer peer;
  NetSocket* s = NewSocket();
  EXPECT_TRUE(s->Connect(QEN_String("127.0.0.1"), peer.port(), true));
  EXPECT_EQ(game_->Net().CountPendingEvents(), 1u);
  game_->PumpNetEvents();
  EXPECT_TRUE(log_->Contains("connect 0"));
}

// A listener whose queue is full drops connection requests, so a threaded
// connect to it stays in progress until the queue frees. Meanwhile another
// connect, threaded or synchronous, is refused at once and posts nothing.
TEST_F(NetSocketTest, SecondConnectWhileAThreadedOneRunsIsRefused) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int port = ntohs(address.sin_port);
  const int queued = ConnectClient(port);
  ASSERT_GE(queued, 0);

  NetSocket* s = NewSocket();
  EXPECT_FALSE(s->Connect(QEN_String("127.0.0.1"), port, false));
  EXPECT_FALSE(s->Connect(QEN_String("127.0.0.1"), port, true));
  EXPECT_FALSE(s->Connect(QEN_String("127.0.0.1"), port, false));
  EXPECT_EQ(game_->Net().CountPendingEvents(), 0u);

  // Room in the queue: the first connect gets through on its next try.
  close(accept(listener, nullptr, nullptr));
  ASSERT_TRUE(PumpUntilLogged("connect 0"));
  EXPECT_FALSE(log_->Contains("connect 1"));
  close(queued);
  close(listener);
}

// The options the script sets reach the connection itself.
TEST_F(NetSocketTest, NoDelayAndNonBlockingReachTheConnection) {
  LoopbackPeer peer;
  NetSocket* s = Connected(peer);
  const int fd = LocalEndConnectedTo(peer.port());
  ASSERT_GE(fd, 0);
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    s->SetNoDelay(on);
    int value = -1;
    socklen_t length = sizeof value;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
    EXPECT_EQ(value != 0, on);
    s->SetNonBlocking(on);
    EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, on);
  }
}

TEST_F(NetSocketTest, AcceptCountSetsHowManyConnectionsTheListenerTakes) {
  struct Case {
    int32_t count;
    int accepted;  // connections taken before the listener ends
  };
  for (const Case& c : {Case{0, 1}, Case{2, 3}}) {
    SCOPED_TRACE(c.count);
    // A service of its own per case: its counter starts at 0.
    service_ = game_->RunService(QEN_String(("net" + std::to_string(c.count)).c_str()), QEN_String("netuser.pi"),
                                 nullptr, nullptr, game_->MainContext());
    ASSERT_NE(service_, nullptr);
    log_->Clear();
    const size_t before = game_->Net().CountSockets();
    NetSocket* listener = NewSocket();
    const int port = UnusedPort();
    ASSERT_TRUE(listener->Listen(QEN_String("127.0.0.1"), port, c.count));
    EXPECT_FALSE(listener->Listen(QEN_String("127.0.0.1"), port, c.count));  // its thread runs
    std::vector<int> clients;
    for (int i = 1; i <= c.accepted; ++i) {
      int fd = -1;
      ASSERT_TRUE(PumpUntil([&] { return (fd = ConnectClient(port)) >= 0; }));
      clients.push_back(fd);
      ASSERT_TRUE(PumpUntilLogged("listen " + std::to_string(i) + " localhost"));
    }
    // The thread ends by itself; nothing more is accepted.
    ASSERT_TRUE(PumpUntil([&] { return !listener->IsListening(); }));
    game_->PumpNetEvents();
    EXPECT_FALSE(log_->Contains("listen " + std::to_string(c.accepted + 1)));
    // Accepted sockets join the live list.
    EXPECT_EQ(game_->Net().CountSockets(), before + 1 + c.accepted);
    for (int fd : clients) close(fd);
  }
}

TEST_F(NetSocketTest, NegativeAcceptCountListensUntilTheSocketIsDeleted) {
  NetSocket* listener = NewSocket();
  const int port = UnusedPort();
  ASSERT_TRUE(listener->Listen(QEN_String("127.0.0.1"), port, -1));
  std::vector<int> clients;
  for (int i = 1; i <= 4; ++i) {
    int fd = -1;
    ASSERT_TRUE(PumpUntil([&] { return (fd = ConnectClient(port)) >= 0; }));
    clients.push_back(fd);
    ASSERT_TRUE(PumpUntilLogged("listen " + std::to_string(i) + " localhost"));
  }
  EXPECT_TRUE(listener->IsListening());
  ASSERT_TRUE(game_->DeleteNetSocket(listener));
  EXPECT_FALSE(game_->DeleteNetSocket(listener));  // no longer live
  // The release pass destroys it once the garbage-collection id matches.
  game_->ReleasePendingObjects();
  EXPECT_EQ(game_->Objects().CountEndedObjects(), 0u);
  for (int fd : clients) close(fd);
}

// A client whose first frame follows its connect at once: the accepted
// socket must not read it before it belongs to the script, or the frame
// reaches a socket without a service and is lost. The race needs several
// clients to show.
TEST_F(NetSocketTest, AcceptedSocketReceivesAFrameSentRightAfterTheConnect) {
  NetSocket* listener = NewSocket();
  listener->SetRecvMode(RECVMODE_DYNAMIC);
  const int port = UnusedPort();
  ASSERT_TRUE(listener->Listen(QEN_String("127.0.0.1"), port, -1));
  std::vector<int> clients;
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    int fd = -1;
    ASSERT_TRUE(PumpUntil([&] { return (fd = ConnectClient(port)) >= 0; }));
    clients.push_back(fd);
    const std::string frame = LittleEndian32(1) + std::string(1, static_cast<char>(0xA0 + i));
    ASSERT_EQ(send(fd, frame.data(), frame.size(), 0), ssize_t(frame.size()));
    char hex[8];
    snprintf(hex, sizeof hex, "A%X", i);
    ASSERT_TRUE(PumpUntilLogged(" 0 1 " + std::string(hex)));
    EXPECT_TRUE(log_->Contains("listen " + std::to_string(i) + " localhost"));
  }
  for (int fd : clients) close(fd);
}

TEST_F(NetSocketTest, DynamicModeFramesMessagesAndRecvSwitchesBackToNormal) {
  LoopbackPeer peer;
  NetSocket* s = Connected(peer);
  s->SetRecvId(7);
  s->SetRecvMode(RECVMODE_DYNAMIC);
  // The length and the bytes arrive in pieces: one event, one 5-byte buffer.
  peer.Send(LittleEndian32(5).substr(0, 3));
  peer.Send(LittleEndian32(5).substr(3) + "he");
  peer.Send("llo");
  ASSERT_TRUE(PumpUntilLogged("recv 1 7 5 68656C6C6F"));

  // Sending in dynamic mode writes the length first.
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_TRUE(s->Send(abc, 3));
  EXPECT_EQ(peer.Receive(7), LittleEndian32(3) + "abc");
  // An empty message reads as a failure, and the receiver then reads no
  // frame until the mode is set again: the next frame stays on the wire.
  peer.Send(LittleEndian32(0) + LittleEndian32(1) + "Z");
  ASSERT_TRUE(PumpUntilLogged("recv 2 7 error"));
  uint8_t raw[5] = {};
  EXPECT_EQ(s->RecvNow(raw, 5), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 5), LittleEndian32(1) + "Z");
  s->SetRecvMode(RECVMODE_DYNAMIC);
  peer.Send(LittleEndian32(1) + "Y");
  ASSERT_TRUE(PumpUntilLogged("recv 3 7 1 59"));

  // The worker still waits for a length; the switch is what the script sees.
  EXPECT_TRUE(s->Recv(16, 9));
  EXPECT_EQ(s->GetRecvMode(), RECVMODE_NORMAL);
  EXPECT_TRUE(s->Send(abc, 3));
  EXPECT_EQ(peer.Receive(3), "abc");
}

TEST_F(NetSocketTest, NormalModeReadsOnceIntoEachRequestOldestFirst) {
  LoopbackPeer peer;
  NetSocket* s = Connected(peer);
  EXPECT_TRUE(s->Recv(16, 9));
  peer.Send("xyz");
  // A short read gives a buffer of the bytes that came.
  ASSERT_TRUE(PumpUntilLogged("recv 1 9 3 78797A"));
  EXPECT_TRUE(s->Recv(2, 10));
  EXPECT_TRUE(s->Recv(2, 11));
  peer.Send("abcd");
  ASSERT_TRUE(PumpUntilLogged("recv 3 11 2 6364"));
  EXPECT_TRUE(log_->Contains("recv 2 10 2 6162"));
  // A script may ask for any size: one receive still gives what came.
  EXPECT_TRUE(s->Recv(0xFFFFFFFFu, 13));
  peer.Send("hi");
  ASSERT_TRUE(PumpUntilLogged("recv 4 13 2 6869"));
  peer.CloseConnection();
  EXPECT_TRUE(s->Recv(4, 12));
  ASSERT_TRUE(PumpUntilLogged("recv 5 12 error"));
}

// The largest receive size asks for nothing until bytes are there: one byte
// in is one byte taken, not a block of the largest message zero-filled.
TEST_F(NetSocketTest, AHugeReceiveSizeTakesOnlyWhatArrives) {
  if (!WatchAllocations()) GTEST_SKIP() << "allocations are watched through the sanitizer's hooks";
  LoopbackPeer peer;
  NetSocket* s = Connected(peer);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(s->Recv(0x7FFFFFFFu, i));
    peer.Send("x");
    ASSERT_TRUE(PumpUntilLogged("recv " + std::to_string(i) + " " + std::to_string(i) + " 1 78"));
  }
  EXPECT_LT(g_largest_block.load(), size_t{1} << 20);
}

TEST_F(NetSocketTest, HostileOrClosedPeerIsOneDisconnect) {
  struct Case {
    const char* name;
    std::function<void(LoopbackPeer&)> act;
    bool peer_open;  // the connection still carries frames afterwards
  };
  const Case cases[] = {
      {"length over the cap", [](LoopbackPeer& p) { p.Send(LittleEndian32(kMaxNetMessage + 1)); }, true},
      {"largest length", [](LoopbackPeer& p) { p.Send(LittleEndian32(0xFFFFFFFFu)); }, true},
      {"closed mid-message",
       [](LoopbackPeer& p) {
         p.Send(LittleEndian32(10) + "abc");
         p.CloseConnection();
       },
       false},
      {"closed", [](LoopbackPeer& p) { p.CloseConnection(); }, false},
  };
  int receives = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer;
    NetSocket* s = Connected(peer);
    s->SetRecvId(3);
    s->SetRecvMode(RECVMODE_DYNAMIC);
    c.act(peer);
    ++receives;
    ASSERT_TRUE(PumpUntilLogged("recv " + std::to_string(receives) + " 3 error"));
    // One failure, not one per pass: the receiver halts until the mode is
    // set again, and then reports the dead connection once more.
    game_->PumpNetEvents();
    EXPECT_FALSE(log_->Contains("recv " + std::to_string(receives + 1)));
    s->SetRecvMode(RECVMODE_DYNAMIC);
    ++receives;
    if (c.peer_open) {
      peer.Send(LittleEndian32(1) + "Q");
      ASSERT_TRUE(PumpUntilLogged("recv " + std::to_string(receives) + " 3 1 51"));
    } else {
      ASSERT_TRUE(PumpUntilLogged("recv " + std::to_string(receives) + " 3 error"));
    }
    EXPECT_TRUE(game_->DeleteNetSocket(s));
    game_->ReleasePendingObjects();
  }
}

TEST_F(NetSocketTest, UdpSocketsRefuseEverythingAndBluetoothGivesNull) {
  for (int32_t type : {SOCKET_TYPE_UDP, SOCKET_TYPE_UDP_IPV6}) {
    NetSocket* s = NewSocket(type);
    ASSERT_NE(s, nullptr);
    const uint8_t byte = 1;
    EXPECT_FALSE(s->Send(&byte, 1));
    EXPECT_FALSE(s->Recv(4, 1));
    EXPECT_FALSE(s->Connect(QEN_String("127.0.0.1"), 1, true));
    EXPECT_FALSE(s->Listen(QEN_String("127.0.0.1"), 1, 0));
    EXPECT_FALSE(s->IsOpen());
  }
  EXPECT_EQ(NewSocket(SOCKET_TYPE_BLUETOOTH), nullptr);
  EXPECT_EQ(game_->Net().CountPendingEvents(), 0u);
}

// The system refusing a descriptor: the transport's report, and no socket.
TEST_F(NetSocketTest, TransportThatCannotStartGivesNull) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const size_t before = game_->Net().CountSockets();
  NetSocket* s = NewSocket();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(log_->Contains("Error in TCPSocket::Init -> Too many open sockets"));
  EXPECT_EQ(game_->Net().CountSockets(), before);
}

TEST_F(NetSocketTest, EveryLiveSocketCountsOnceInTheMultithreadedMode) {
  const int32_t base = MemGetMultithreadingCount();
  NetSocket* a = NewSocket();
  NetSocket* b = NewSocket(SOCKET_TYPE_UDP);
  EXPECT_EQ(MemGetMultithreadingCount(), base + 2);
  EXPECT_EQ(NewSocket(SOCKET_TYPE_BLUETOOTH), nullptr);
  EXPECT_EQ(MemGetMultithreadingCount(), base + 2);

  // An accepted connection counts once it is handed to the script.
  const int port = UnusedPort();
  ASSERT_TRUE(a->Listen(QEN_String("127.0.0.1"), port, 0));
  int fd = -1;
  ASSERT_TRUE(PumpUntil([&] { return (fd = ConnectClient(port)) >= 0; }));
  ASSERT_TRUE(PumpUntilLogged("listen 1 localhost"));
  EXPECT_EQ(MemGetMultithreadingCount(), base + 3);
  close(fd);

  EXPECT_TRUE(game_->DeleteNetSocket(a));
  EXPECT_TRUE(game_->DeleteNetSocket(b));
  EXPECT_EQ(MemGetMultithreadingCount(), base + 1);
  game_->ReleasePendingObjects();
  // Ending the service deletes the sockets linked to it, the accepted one too.
  game_->EndService(service_, false);
  game_->ReleasePendingObjects();
  EXPECT_EQ(MemGetMultithreadingCount(), base);
  EXPECT_EQ(game_->Net().CountSockets(), 0u);
}

TEST_F(NetSocketTest, PendingEventsRunBeforeTheSocketGoes) {
  LoopbackPeer peer;
  NetSocket* s = Connected(peer);  // its connect event waits in the list
  s->SetRecvMode(RECVMODE_DYNAMIC);
  peer.Send(LittleEndian32(2) + "ok");
  ASSERT_TRUE(WaitForPending(2));
  EXPECT_FALSE(log_->Contains("connect"));
  // The final step frees the live sockets: their handlers still run first.
  game_->Net().FreeSockets();
  EXPECT_TRUE(log_->Contains("connect 0"));
  EXPECT_TRUE(log_->Contains("recv 1 0 2 6F6B"));
  EXPECT_EQ(game_->Net().CountPendingEvents(), 0u);

  // A socket the script deleted has no service left: its events are dropped
  // with it, and nothing of it stays in the list.
  log_->Clear();
  LoopbackPeer second;
  NetSocket* t = Connected(second);
  ASSERT_TRUE(game_->DeleteNetSocket(t));
  game_->ReleasePendingObjects();
  EXPECT_EQ(game_->Net().CountPendingEvents(), 0u);
  EXPECT_FALSE(log_->Contains("connect"));
}

TEST_F(NetSocketTest, NeutralisedEventIsDroppedAndAnUnknownKindIsALogLine) {
  struct Case {
    int32_t type;
    bool logged;
  };
  for (const Case& c : {Case{NET_EVENT_NONE, false}, Case{9, true}}) {
    SCOPED_TRACE(c.type);
    log_->Clear();
    NetSocketEvent event(nullptr, c.type);
    EXPECT_FALSE(game_->Net().DoNetEvent(&event));
    EXPECT_EQ(log_->Contains("DoNetEvent unknonw type!"), c.logged);
  }
}
