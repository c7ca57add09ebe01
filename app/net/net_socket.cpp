// Script sockets: the connect, listen and receive workers and the operations
// the natives call. Workers touch only the socket's own state and post events.
#include "app/net/net_socket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "app/services/game_service.h"
#include "foundation/containers/qen_array.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/net/qen_socket.h"
#include "platform/net_socket.h"
#include "script/runtime/qen_script_context.h"

namespace {

// A host name becomes the numeric text the TCP layer connects to.
std::string NetNumericHost(const QEN_String& host, bool ipv6) {
  uint8_t bytes[16];
  if (ipv6 || plat::ParseNumericAddress(host.CStr(), ipv6, bytes)) return host.CStr();
  QEN_Array found;
  if (ResolveHost(host.CStr(), found, false) <= 0) return host.CStr();
  const auto* a = static_cast<const uint8_t*>(found.Get(0));
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

void NetJoin(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

NetSocketEvent::~NetSocketEvent() { delete accepted; }

NetSocket::NetSocket(NetSocketOwner& net, int32_t type) : net_(net), type_(type) {}

NetSocket::~NetSocket() {
  Log("NETSOCKET Destroy...");
  // Workers first: none may post for this socket once its events are taken.
  MarkDeleted();
  StopWorkers();
  // Dispatched outside the event lock: a handler may post or delete sockets.
  for (NetSocketEvent* event : net_.TakeEventsOf(this)) {
    net_.DoNetEvent(event);
    delete event;
  }
  for (NetSocketEvent* request : requests_) delete request;
  requests_.clear();
  if (tcp_) tcp_->Exit();
  if (EngineHandle handle = HandleOf(this)) HandleUnregister(handle);
  if (counted) EnableMutitheading(false);
}

bool NetSocket::Init() {
  if (type_ == SOCKET_TYPE_BLUETOOTH) return false;
  if (type_ != SOCKET_TYPE_TCP && type_ != SOCKET_TYPE_TCP_IPV6) return true;
  tcp_ = std::make_unique<QEN_TCPSocket>();
  tcp_->SetIPv6(type_ == SOCKET_TYPE_TCP_IPV6);
  if (tcp_->Init()) return true;
  tcp_.reset();
  return false;
}

void NetSocket::MarkDeleted() {
  deleted_.store(true);
  // Blocked accepts and receives return once the socket is shut down; it is
  // closed only after the workers have ended, so its number is never reused
  // under them.
  if (tcp_ && tcp_->IsOpen()) plat::SocketShutdown(tcp_->GetHandle());
  { std::lock_guard<std::mutex> hold(wake_lock_); }
  wake_.notify_all();
}

void NetSocket::StopWorkers() {
  NetJoin(connect_thread_);
  NetJoin(listen_thread_);
  NetJoin(recv_thread_);
}

void NetSocket::Idle() {
  std::unique_lock<std::mutex> hold(wake_lock_);
  wake_.wait_for(hold, std::chrono::milliseconds(100));
}

void NetSocket::Post(NetSocketEvent* event) { net_.PostEvent(event); }

bool NetSocket::IsOpen() const { return tcp_ && tcp_->IsOpen() && !closed_.load(); }

QEN_String NetSocket::GetErrorMessage() const {
  if (!tcp_) return QEN_String();
  const char* text = WinsockErrorText(tcp_->GetLastError());
  return QEN_String(text ? text : "");
}

void NetSocket::SetEventFunctions(const QEN_String& recv_name, const QEN_String& send_name) {
  QEN_ScriptContext* context = service ? service->GetContext() : nullptr;
  fn_recv = context ? context->FindFunction(recv_name, -1) : nullptr;
  fn_send = context ? context->FindFunction(send_name, -1) : nullptr;
}

// ---------------------------------------------------------------------------
// Connect

bool NetSocket::ConnectProc(const std::string& host, int32_t port) {
  if (deleted_.load()) {
    Log("Debug::SocketConnectProc Sock Deleted");
    return false;
  }
  Log("Debug::SocketConnectProc Connecting... Socket:%x", static_cast<unsigned>(tcp_->GetHandle()));
  const std::string address = NetNumericHost(QEN_String(host.c_str()), tcp_->IsIPv6());
  const bool connected = tcp_->Connect(address.c_str(), port);
  Log("Debug::SocketConnectProc Creating Event...");
  auto* event = new NetSocketEvent(this, NET_EVENT_CONNECT);
  event->error = connected ? 0 : 1;
  Log("Debug::SocketConnectProc Adding Event...");
  Post(event);
  Log("Debug::SocketConnectProc Connect Ret: %d", connected ? 1 : 0);
  Log("Debug::SocketConnectProc EndThread");
  return connected;
}

bool NetSocket::Connect(const QEN_String& host, int32_t port, bool synchronous) {
  if (!tcp_ || connecting_.load()) return false;
  NetJoin(connect_thread_);
  host_ = host;
  port_ = port;
  // The worker gets its own copies: the game thread may store new ones.
  std::string target = host.CStr();
  if (synchronous) return ConnectProc(target, port);
  connecting_.store(true);
  connect_thread_ = std::thread([this, target, port] {
    ConnectProc(target, port);
    connecting_.store(false);
  });
  return false;
}

// ---------------------------------------------------------------------------
// Listen

bool NetSocket::Listen(const QEN_String& host, int32_t port, int32_t accept_count) {
  host_ = host;
  port_ = port;
  if (type_ == SOCKET_TYPE_BLUETOOTH) return true;
  if (!tcp_ || listening_.load()) return false;
  NetJoin(listen_thread_);
  // Bound here rather than on the thread, so a port in use or an address that
  // is no number fails the call with the bind's error. A socket that listens
  // already goes on accepting where it is bound.
  if (!bound_) {
    if (!tcp_->Listen(host.CStr(), port)) return false;
    bound_ = true;
  }
  listening_.store(true);
  listen_thread_ = std::thread([this, accept_count] {
    ListenLoop(accept_count);
    listening_.store(false);
  });
  return true;
}

void NetSocket::ListenLoop(int32_t left) {
  const bool ipv6 = tcp_->IsIPv6();
  while (!deleted_.load()) {
    auto* accepted = new NetSocket(net_, ipv6 ? SOCKET_TYPE_TCP_IPV6 : SOCKET_TYPE_TCP);
    accepted->tcp_ = std::make_unique<QEN_TCPSocket>();
    accepted->tcp_->SetIPv6(ipv6);
    if (tcp_->Accept(accepted->tcp_.get()) && !deleted_.load()) {
      // Its receive starts once the game thread adopted it (StartAccepted):
      // started here, a frame could be posted before the listen event and
      // reach a socket that has no service yet.
      accepted->recv_mode_.store(recv_mode_.load());
      auto* event = new NetSocketEvent(this, NET_EVENT_LISTEN);
      int32_t peer_port = 0;
      accepted->tcp_->GetPeer(event->host, peer_port);
      event->port = peer_port;
      event->accepted = accepted;
      Post(event);
      if (left == 0) return;
      if (left > 0) --left;
      continue;
    }
    delete accepted;
    Idle();
  }
}

// ---------------------------------------------------------------------------
// Send and receive

bool NetSocket::Send(const uint8_t* bytes, uint32_t size) {
  if (!tcp_ || size > INT32_MAX) return false;
  const int32_t mode = recv_mode_.load();
  if (mode == RECVMODE_STATIC) return false;
  if (mode == RECVMODE_DYNAMIC) {
    const uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                               static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    if (tcp_->Send(length, 4) <= 0) return false;
  }
  return tcp_->Send(bytes, static_cast<int32_t>(size)) > 0;
}

bool NetSocket::Recv(uint32_t size, int32_t request_id) {
  if (!tcp_) return false;
  size = std::min(size, kMaxNetMessage);
  recv_mode_.store(RECVMODE_NORMAL);
  recv_halted_.store(false);
  normal_size_.store(static_cast<int32_t>(size));
  auto* request = new NetSocketEvent(this, NET_EVENT_RECV);
  request->recv_id = request_id;
  request->request_size = size;
  {
    std::lock_guard<std::mutex> hold(wake_lock_);
    requests_.push_back(request);
  }
  wake_.notify_all();
  StartRecvThread();
  return true;
}

void NetSocket::SetRecvMode(int32_t mode) {
  recv_mode_.store(mode);
  recv_halted_.store(false);
  Log("SetRecvMode %d", mode);
  if (tcp_ && mode == RECVMODE_DYNAMIC) StartRecvThread();
}

// The game thread waits for a silent peer only so long.
int32_t NetSocket::RecvNow(uint8_t* bytes, int32_t size) { return tcp_ ? tcp_->RecvBounded(bytes, size) : -1; }

int32_t NetSocket::SendNow(const uint8_t* bytes, int32_t size) { return tcp_ ? tcp_->Send(bytes, size) : -1; }

void NetSocket::SetNoDelay(bool on) {
  if (tcp_) tcp_->SetNoDelay(on);
}

void NetSocket::SetNonBlocking(bool on) {
  if (tcp_) tcp_->SetNonBlocking(on);
}

void NetSocket::StartAccepted() { SetRecvMode(recv_mode_.load()); }

void NetSocket::StartRecvThread() {
  if (recv_started_.exchange(true)) return;
  recv_thread_ = std::thread([this] { RecvLoop(); });
}

void NetSocket::RecvLoop() {
  while (!deleted_.load()) {
    const int32_t mode = recv_mode_.load();
    if (mode == RECVMODE_DYNAMIC && !recv_halted_.load()) {
      // One failure is reported; every later read would fail the same way.
      RecvDynamic();
    } else if (mode == RECVMODE_NORMAL) {
      RecvNormal();
    } else {
      Idle();
    }
  }
}

// False once a read failed or the connection ended; the receiver is then
// halted until the script sets a receive mode again.
bool NetSocket::RecvDynamic() {
  if (net_.Paused()) {
    Idle();
    return true;
  }
  uint8_t length[4] = {};
  const int32_t got = tcp_->Recv(length, 4, true);
  const uint32_t n = static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                     static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24;
  Log("DYNAMIC_RECV Len=%d Ret=%d", got == 4 ? static_cast<int32_t>(n) : 0, got);
  if (deleted_.load()) return false;
  auto* event = new NetSocketEvent(this, NET_EVENT_RECV);
  event->recv_id = recv_id_.load();
  bool alive = got > 0;
  if (alive && n > kMaxNetMessage) {
    Log("DYNAMIC_RECV Len=%u refused", n);
    alive = false;
  }
  // An empty frame reads as the end of the connection.
  if (alive && n == 0) alive = false;
  if (alive) {
    try {
      event->bytes.resize(n);
    } catch (const std::bad_alloc&) {
      alive = false;
    }
  }
  if (alive) {
    const int32_t read = tcp_->Recv(event->bytes.data(), static_cast<int32_t>(n), true);
    Log("DYNAMIC_RECV ReadData...Ret=%d", read);
    alive = read > 0;
  }
  if (deleted_.load()) {
    delete event;
    return false;
  }
  event->has_buffer = alive;
  event->error = alive ? 0 : 1;
  if (!alive) event->bytes.clear();
  // Halted before the failure is posted: its handler may read the
  // connection itself without racing the worker.
  if (!alive) recv_halted_.store(true);
  Log("DYNAMIC_RECV AddEvent...");
  Post(event);
  return alive;
}

void NetSocket::RecvNormal() {
  NetSocketEvent* request = nullptr;
  {
    std::unique_lock<std::mutex> hold(wake_lock_);
    if (requests_.empty()) {
      wake_.wait_for(hold, std::chrono::milliseconds(100));
      return;
    }
    request = requests_.front();
    requests_.pop_front();
  }
  const int32_t wanted = std::min<int32_t>(normal_size_.load(), static_cast<int32_t>(request->request_size));
  int32_t got = -1;
  try {
    // Only what has arrived is taken in: a large asked size costs nothing
    // until that much data is there.
    const int32_t pending = wanted > 0 ? tcp_->WaitPending() : -1;
    if (pending >= 0) {
      const int32_t take = std::min(wanted, std::max(pending, 1));
      request->bytes.resize(static_cast<size_t>(take));
      got = tcp_->Recv(request->bytes.data(), take, false);
    }
    if (got > 0) request->bytes.resize(static_cast<size_t>(got));
    // A failed receive hands over a buffer of the asked size.
    if (got <= 0) request->bytes.resize(request->request_size);
  } catch (const std::bad_alloc&) {
    got = -1;
    request->bytes.clear();
  }
  if (deleted_.load()) {
    delete request;
    return;
  }
  request->error = got < 0 ? 1 : 0;
  request->has_buffer = true;
  Post(request);
}
