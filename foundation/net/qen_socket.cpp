#include "foundation/net/qen_socket.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/engine_time.h"
#include "foundation/core/log.h"

namespace {

std::atomic<bool> g_send_trace{false};
std::atomic<bool> g_recv_trace{false};

struct WinsockText {
  int32_t code;
  const char* text;
};

// Searched from the start; the negative code ends it.
constexpr WinsockText kWinsockTexts[] = {
    {0, "No error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open sockets"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net connection reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network system is unavailable"},
    {10092, "Winsock version out of range"},
    {10093, "WSAStartup not yet called"},
    {10101, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11004, "No host data of that type was found"},
    {-1, nullptr},
};

// Addresses handed out by ResolveHost; replaced by the next resolution on the
// same thread, as the resolver's own host entry would be.
thread_local std::vector<std::array<uint8_t, 16>> t_resolved;

bool ValidPort(int32_t port) { return port >= 0 && port <= 0xFFFF; }

void CloseHandle(SocketHandle handle) {
  plat::SocketShutdown(handle);
  plat::SocketClose(handle);
}

char DumpChar(uint8_t byte) { return byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.'; }

void AppendRowChars(std::string& text, const uint8_t* row, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) text += DumpChar(row[i]);
}

}  // namespace

// --- QEN_TCPSocket

QEN_TCPSocket::~QEN_TCPSocket() {
  if (IsOpen()) CloseHandle(socket_);
}

void QEN_TCPSocket::ReportError(const char* operation) {
  last_error_ = plat::SocketLastError();
  if (const char* text = WinsockErrorText(last_error_)) {
    Log("Error in TCPSocket::%s -> %s", operation, text);
  } else {
    Log("Error in TCPSocket::%s -> Unknown error %d", operation, last_error_);
  }
}

bool QEN_TCPSocket::Init() {
  // A second Init replaces the socket rather than leaking it.
  if (IsOpen()) Exit();
  socket_ = plat::SocketOpenStream(ipv6_);
  if (IsOpen()) return true;
  ReportError("Init");
  return false;
}

int32_t QEN_TCPSocket::Exit() {
  if (!IsOpen()) return -1;
  plat::SocketShutdown(socket_);
  int32_t result = plat::SocketClose(socket_);
  socket_ = INVALID_SOCKET_HANDLE;
  return result;
}

bool QEN_TCPSocket::Connect(const char* address, int32_t port) {
  plat::SocketAddress target;
  target.ipv6 = ipv6_;
  // Never connect to an address that did not parse.
  if (!ValidPort(port) || !plat::ParseNumericAddress(address, ipv6_, target.bytes)) {
    plat::SocketSetLastError(plat::kWsaEINVAL);
    ReportError("Connect");
    return false;
  }
  target.port = static_cast<uint16_t>(port);
  if (plat::SocketConnect(socket_, target)) return true;
  ReportError("Connect");
  return false;
}

int32_t QEN_TCPSocket::Send(const void* bytes, int32_t size) {
  if (!IsOpen() || size < 0 || (size > 0 && !bytes)) return -1;
  if (GetNetSendTrace()) DumpPacket(static_cast<uint32_t>(size), bytes, true);
  const auto* data = static_cast<const uint8_t*>(bytes);
  int32_t sent = 0;
  const int32_t limit = plat::SocketGetLimits().io_timeout_ms;
  while (sent < size) {
    int32_t count;
    if (non_blocking_) {
      count = plat::SocketSendSome(socket_, data + sent, size - sent);
    } else {
      // A peer that reads nothing fills the send buffers: the wait for room
      // is bounded, and each send takes only what fits.
      if (!plat::SocketWaitReady(socket_, true, limit)) {
        last_error_ = plat::SocketLastError();
        return -1;
      }
      count = plat::SocketSendNow(socket_, data + sent, size - sent);
    }
    if (count < 0) return -1;
    sent += count;
  }
  return sent;
}

int32_t QEN_TCPSocket::Recv(void* buffer, int32_t size, bool wait_all) {
  if (!IsOpen() || size <= 0 || !buffer) return -1;
  auto* data = static_cast<uint8_t*>(buffer);
  int32_t received = 0;
  for (;;) {
    int32_t count = plat::SocketRecvSome(socket_, data + received, size - received);
    if (count <= 0) return -1;
    if (GetNetRecvTrace()) DumpPacket(static_cast<uint32_t>(size), buffer, false);
    received += count;
    if (received >= size || !wait_all) return received;
  }
}

int32_t QEN_TCPSocket::RecvBounded(void* buffer, int32_t size) {
  if (!IsOpen() || size <= 0 || !buffer) return -1;
  if (!non_blocking_ && !plat::SocketWaitReady(socket_, false, plat::SocketGetLimits().io_timeout_ms)) {
    last_error_ = plat::SocketLastError();
    return -1;
  }
  return Recv(buffer, size, false);
}

int32_t QEN_TCPSocket::WaitPending() {
  if (!IsOpen()) return 0;
  if (!non_blocking_ && !plat::SocketWaitReady(socket_, false, -1)) return -1;
  return plat::SocketPendingBytes(socket_);
}

bool QEN_TCPSocket::Listen(const char* address, int32_t port) {
  plat::SocketAddress local;
  local.ipv6 = ipv6_;
  local.port = static_cast<uint16_t>(port);
  // The error of a refused listen is its own, not one left by an earlier call.
  if (!address || !*address || !ValidPort(port) || !plat::ParseNumericAddress(address, ipv6_, local.bytes)) {
    plat::SocketSetLastError(plat::kWsaEINVAL);
    ReportError("Listen");
    return false;
  }
  if (plat::SocketBind(socket_, local) && plat::SocketListen(socket_, 1)) return true;
  ReportError("Listen");
  return false;
}

bool QEN_TCPSocket::Accept(QEN_Socket* socket) {
  if (!socket || socket == this) return false;
  plat::SocketAddress peer;
  SocketHandle accepted = plat::SocketAccept(socket_, ipv6_, non_blocking_, &peer);
  if (accepted == INVALID_SOCKET_HANDLE) {
    last_error_ = plat::SocketLastError();
    return false;
  }
  // A peer without a host entry is still a peer: it is named by its address.
  std::string host;
  if (!plat::ReverseLookup(peer.bytes, ipv6_, &host)) host = plat::FormatNumericAddress(peer.bytes, ipv6_);
  if (socket->IsOpen()) CloseHandle(socket->socket_);
  socket->peer_port_ = peer.port;
  socket->peer_name_ = host.c_str();
  socket->socket_ = accepted;
  socket->last_error_ = 0;
  socket->non_blocking_ = non_blocking_;
  socket->ipv6_ = ipv6_;
  return true;
}

bool QEN_TCPSocket::SetNoDelay(bool on) { return plat::SocketSetNoDelay(socket_, on); }

bool QEN_TCPSocket::SetNonBlocking(bool on) {
  non_blocking_ = on;
  return plat::SocketSetNonBlocking(socket_, on);
}

bool QEN_TCPSocket::GetPeer(QEN_String& name, int32_t& port) const {
  name = peer_name_;
  port = peer_port_;
  return true;
}

// --- QEN_RAWSocket

QEN_RAWSocket::QEN_RAWSocket(int32_t interface_number) : interface_number_(interface_number) {}

QEN_RAWSocket::~QEN_RAWSocket() { Log("TCPSocket::Exit not implemented!"); }

QEN_RAWSocket* QEN_RAWSocket::Create(int32_t interface_number) {
  auto* socket = new QEN_RAWSocket(interface_number);
  if (socket->Init()) return socket;
  delete socket;
  return nullptr;
}

bool QEN_RAWSocket::Init() {
  Log("RAWSocket::Init not implemented!");
  return false;
}

int32_t QEN_RAWSocket::Exit() {
  Log("TCPSocket::Exit not implemented!");
  return -1;
}

bool QEN_RAWSocket::Connect(const char*, int32_t) { return false; }
int32_t QEN_RAWSocket::Send(const void*, int32_t) { return 0; }
int32_t QEN_RAWSocket::Recv(void*, int32_t, bool) { return 0; }
bool QEN_RAWSocket::Listen(const char*, int32_t) { return false; }
bool QEN_RAWSocket::Accept(QEN_Socket*) { return false; }
bool QEN_RAWSocket::SetNoDelay(bool) { return false; }
bool QEN_RAWSocket::SetNonBlocking(bool) { return false; }

int32_t RAWSocketPollFrame(uint8_t** frame, int32_t* length) { return 0; }

// --- Module functions

bool SocketStartup() {
  SetNetSendTrace(false);
  SetNetRecvTrace(false);
  return true;
}

void SocketCleanup() {}

const char* WinsockErrorText(int32_t code) {
  for (const WinsockText* entry = kWinsockTexts; entry->code >= 0; ++entry)
    if (entry->code == code) return entry->text;
  return nullptr;
}

int32_t ResolveHost(const char* text, QEN_Array& addresses, bool ipv6) {
  t_resolved.clear();
  std::array<uint8_t, 16> bytes{};
  if (text && plat::ParseNumericAddress(text, ipv6, bytes.data())) {
    if (plat::ReverseLookup(bytes.data(), ipv6, nullptr)) t_resolved.push_back(bytes);
  } else if (text && !ipv6) {
    std::vector<plat::SocketAddress> found;
    plat::LookupHostIPv4(text, &found);
    for (const plat::SocketAddress& address : found) {
      std::array<uint8_t, 16> entry{};
      std::copy(address.bytes, address.bytes + 4, entry.begin());
      t_resolved.push_back(entry);
    }
  }
  for (auto& entry : t_resolved) addresses.Push(entry.data());
  return static_cast<int32_t>(addresses.GetCount());
}

bool ResolveAddress(const char* text, uint8_t* address, bool ipv6) {
  if (!plat::ParseNumericAddress(text, ipv6, address)) return false;
  return plat::ReverseLookup(address, ipv6, nullptr);
}

void SetNetSendTrace(bool on) { g_send_trace = on; }
bool GetNetSendTrace() { return g_send_trace; }
void SetNetRecvTrace(bool on) { g_recv_trace = on; }
bool GetNetRecvTrace() { return g_recv_trace; }

void DumpPacket(uint32_t size, const void* bytes, bool sending) {
  uint32_t count = size & 0xFFFF;
  const auto* data = static_cast<const uint8_t*>(bytes);
  char piece[96];
  std::snprintf(piece, sizeof(piece), "{%s} Packet: PacketSize = %u stamp = %u\n", sending ? "SEND" : "RECV",
                count, GetEngineTicks());
  std::string text = piece;
  text +=
      "|------------------------------------------------|----------------|\n"
      "|00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F |0123456789ABCDEF|\n"
      "|------------------------------------------------|----------------|\n";
  if (count > 0 && data) {
    text += "|";
    for (uint32_t i = 0; i < count; ++i) {
      if (i > 0 && i % 16 == 0) {
        text += "|";
        AppendRowChars(text, data + i - 16, 16);
        text += "|\n|";
      }
      std::snprintf(piece, sizeof(piece), "%02X ", data[i]);
      text += piece;
    }
    uint32_t last = (count - 1) % 16 + 1;
    uint32_t missing = 16 - last;
    for (uint32_t i = 0; i < missing; ++i) text += "   ";
    text += "|";
    AppendRowChars(text, data + count - last, last);
    text.append(missing, ' ');
    text += "|\n";
  }
  text += "-------------------------------------------------------------------\n\n";
  // The dump ends its own lines; one call keeps it whole among other threads' lines.
  bool newline = LogGetNewLine();
  LogSetNewLine(false);
  LogText(text.c_str());
  LogSetNewLine(newline);
}

bool NetworkStart() { return false; }
void NetworkEnd() {}
int32_t SensorGetCount(uint32_t query) { return 0; }
bool SensorRead(uint32_t sensor, uint32_t channel, uint32_t kind, void* result) { return false; }
