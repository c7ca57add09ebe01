#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

namespace {

thread_local int32_t t_last_error = 0;

constexpr int32_t kWsaEINTR = 10004;
constexpr int32_t kWsaETIMEDOUT = 10060;
// Waits are cut into slices this long, so the cancel check is polled.
constexpr int kWaitSliceMs = 50;

std::atomic<NetCancelCheck> g_cancel_check{nullptr};
std::mutex g_limits_lock;

SocketLimits InitialLimits() {
  SocketLimits limits;
  if (const char* ms = std::getenv("KOLVEN_TEST_NET_TIMEOUT_MS"); ms && std::atoi(ms) > 0)
    limits.connect_timeout_ms = limits.io_timeout_ms = std::atoi(ms);
  return limits;
}

SocketLimits& Limits() {
  static SocketLimits limits = InitialLimits();
  return limits;
}

// Polls for the events within timeout_ms (negative: no limit), a slice at a
// time so the cancel check is heard. 1 ready, 0 timed out, -1 cancelled or
// failed (the last error set).
int PollBounded(SocketHandle handle, short events, int32_t timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (NetCancelRequested()) {
      t_last_error = kWsaEINTR;
      return -1;
    }
    int slice = kWaitSliceMs;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        t_last_error = kWsaETIMEDOUT;
        return 0;
      }
      if (left.count() < slice) slice = static_cast<int>(left.count());
    }
    pollfd entry{handle, events, 0};
    int ready = poll(&entry, 1, slice);
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) {
      t_last_error = WinsockCodeFromErrno(errno);
      return -1;
    }
  }
}

struct ErrnoCode {
  int error;
  int32_t code;
};

// Winsock's codes are the BSD errno names moved up by 10000; Linux numbers them
// differently, so each one is listed.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},           {EBADF, 10009},          {EACCES, 10013},
    {EPERM, 10013},           {EFAULT, 10014},         {EINVAL, 10022},
    {EMFILE, 10024},          {ENFILE, 10024},         {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},     {EALREADY, 10037},       {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},       {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},     {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},      {EPFNOSUPPORT, 10046},   {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},  {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},      {ECONNABORTED, 10053},
    {ECONNRESET, 10054},      {ENOBUFS, 10055},        {ENOMEM, 10055},
    {EISCONN, 10056},         {ENOTCONN, 10057},       {ESHUTDOWN, 10058},
    {EPIPE, 10058},           {ETOOMANYREFS, 10059},   {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},          {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},   {ENOTEMPTY, 10066},
    {EUSERS, 10068},          {EDQUOT, 10069},         {ESTALE, 10070},
    {EREMOTE, 10071},
};

void FailWithErrno() { t_last_error = WinsockCodeFromErrno(errno); }

int Family(bool ipv6) { return ipv6 ? AF_INET6 : AF_INET; }

socklen_t ToSockaddr(const SocketAddress& address, sockaddr_storage* out) {
  std::memset(out, 0, sizeof(*out));
  if (address.ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(&in6->sin6_addr, address.bytes, 16);
    return sizeof(sockaddr_in6);
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(out);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(address.port);
  std::memcpy(&in4->sin_addr, address.bytes, 4);
  return sizeof(sockaddr_in);
}

bool FromSockaddr(const sockaddr_storage& in, socklen_t length, SocketAddress* out) {
  *out = SocketAddress{};
  if (in.ss_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&in);
    out->ipv6 = true;
    out->port = ntohs(in6->sin6_port);
    std::memcpy(out->bytes, &in6->sin6_addr, 16);
    return true;
  }
  if (in.ss_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&in);
    out->port = ntohs(in4->sin_port);
    std::memcpy(out->bytes, &in4->sin_addr, 4);
    return true;
  }
  return false;
}

bool SetIntOption(SocketHandle handle, int level, int name, int value) {
  if (setsockopt(handle, level, name, &value, sizeof(value)) == 0) return true;
  FailWithErrno();
  return false;
}

// A connect under way ends within the connect limit: a peer whose backlog is
// full never answers, and the caller (often the game thread) must not wait on
// it for minutes.
bool FinishPendingConnect(SocketHandle handle) {
  int ready = PollBounded(handle, POLLOUT, SocketGetLimits().connect_timeout_ms);
  if (ready <= 0) return false;
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    FailWithErrno();
    return false;
  }
  if (error == 0) return true;
  t_last_error = WinsockCodeFromErrno(error);
  return false;
}

}  // namespace

void NetSetCancelCheck(NetCancelCheck check) { g_cancel_check.store(check); }

bool NetCancelRequested() {
  NetCancelCheck check = g_cancel_check.load();
  return check && check();
}

void SocketSetLimits(const SocketLimits& limits) {
  std::lock_guard<std::mutex> hold(g_limits_lock);
  Limits() = limits;
}

SocketLimits SocketGetLimits() {
  std::lock_guard<std::mutex> hold(g_limits_lock);
  return Limits();
}

int32_t SocketLastError() { return t_last_error; }
void SocketSetLastError(int32_t code) { t_last_error = code; }

int32_t WinsockCodeFromErrno(int error) {
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.error == error) return entry.code;
  return error;
}

bool ParseNumericAddress(const char* text, bool ipv6, uint8_t* bytes) {
  if (!text || !bytes) return false;
  uint8_t parsed[16] = {};
  if (inet_pton(Family(ipv6), text, parsed) != 1) return false;
  std::memcpy(bytes, parsed, ipv6 ? 16 : 4);
  return true;
}

std::string FormatNumericAddress(const uint8_t* bytes, bool ipv6) {
  if (!bytes) return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(Family(ipv6), bytes, text, sizeof text)) return std::string();
  return text;
}

bool ReverseLookup(const uint8_t* bytes, bool ipv6, std::string* name) {
  if (!bytes) return false;
  SocketAddress address;
  address.ipv6 = ipv6;
  std::memcpy(address.bytes, bytes, ipv6 ? 16 : 4);
  sockaddr_storage storage;
  socklen_t length = ToSockaddr(address, &storage);
  char host[NI_MAXHOST];
  int result = getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof(host),
                           nullptr, 0, NI_NAMEREQD);
  if (result != 0) {
    t_last_error = kWsaHostNotFound;
    return false;
  }
  if (name) *name = host;
  return true;
}

bool LookupHostIPv4(const char* name, std::vector<SocketAddress>* addresses) {
  if (!name || !addresses) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int result = getaddrinfo(name, nullptr, &hints, &list);
  if (result != 0) {
    t_last_error = result == EAI_NODATA ? kWsaNoData : kWsaHostNotFound;
    return false;
  }
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
    SocketAddress address;
    std::memcpy(address.bytes, &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
    bool seen = false;
    for (const SocketAddress& known : *addresses) seen = seen || std::memcmp(known.bytes, address.bytes, 4) == 0;
    if (!seen) addresses->push_back(address);
  }
  freeaddrinfo(list);
  return true;
}

SocketHandle SocketOpenStream(bool ipv6) {
  SocketHandle handle = socket(Family(ipv6), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (handle < 0) {
    FailWithErrno();
    return kInvalidSocket;
  }
  return handle;
}

void SocketShutdown(SocketHandle handle) {
  if (handle != kInvalidSocket && shutdown(handle, SHUT_RDWR) != 0) FailWithErrno();
}

int SocketClose(SocketHandle handle) {
  if (handle == kInvalidSocket) {
    t_last_error = kWsaENOTSOCK;
    return -1;
  }
  if (close(handle) == 0) return 0;
  FailWithErrno();
  return -1;
}

bool SocketConnect(SocketHandle handle, const SocketAddress& address) {
  if (handle == kInvalidSocket) {
    t_last_error = kWsaENOTSOCK;
    return false;
  }
  sockaddr_storage storage;
  socklen_t length = ToSockaddr(address, &storage);
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) {
    FailWithErrno();
    return false;
  }
  if (flags & O_NONBLOCK) {
    if (connect(handle, reinterpret_cast<sockaddr*>(&storage), length) == 0) return true;
    // Winsock reports a non-blocking connect that has started as "would block".
    t_last_error = errno == EINPROGRESS ? kWsaEWOULDBLOCK : WinsockCodeFromErrno(errno);
    return false;
  }
  // A blocking socket connects without blocking underneath, so that the wait
  // has a limit and hears the cancel check; it is blocking again afterwards.
  if (fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
    FailWithErrno();
    return false;
  }
  bool connected = connect(handle, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  if (!connected) {
    if (errno == EINPROGRESS || errno == EINTR)
      connected = FinishPendingConnect(handle);
    else
      FailWithErrno();
  }
  int32_t error = t_last_error;
  fcntl(handle, F_SETFL, flags);
  t_last_error = error;
  return connected;
}

bool SocketBind(SocketHandle handle, const SocketAddress& address) {
  if (handle == kInvalidSocket) {
    t_last_error = kWsaENOTSOCK;
    return false;
  }
  if (!SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1)) return false;
  if (address.ipv6 && !SetIntOption(handle, IPPROTO_IPV6, IPV6_V6ONLY, 1)) return false;
  sockaddr_storage storage;
  socklen_t length = ToSockaddr(address, &storage);
  if (bind(handle, reinterpret_cast<sockaddr*>(&storage), length) == 0) return true;
  FailWithErrno();
  return false;
}

bool SocketListen(SocketHandle handle, int backlog) {
  if (listen(handle, backlog) == 0) return true;
  FailWithErrno();
  return false;
}

SocketHandle SocketAccept(SocketHandle handle, bool ipv6, bool non_blocking, SocketAddress* peer) {
  sockaddr_storage storage{};
  socklen_t length;
  SocketHandle accepted;
  int flags = SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0);
  do {
    length = sizeof(storage);
    accepted = accept4(handle, reinterpret_cast<sockaddr*>(&storage), &length, flags);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) {
    FailWithErrno();
    return kInvalidSocket;
  }
  if (peer && (!FromSockaddr(storage, length, peer) || peer->ipv6 != ipv6)) {
    close(accepted);
    t_last_error = kWsaEINVAL;
    return kInvalidSocket;
  }
  return accepted;
}

int32_t SocketSendSome(SocketHandle handle, const void* bytes, int32_t size) {
  ssize_t sent;
  do {
    sent = send(handle, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    FailWithErrno();
    return -1;
  }
  return static_cast<int32_t>(sent);
}

int32_t SocketSendNow(SocketHandle handle, const void* bytes, int32_t size) {
  ssize_t sent;
  do {
    sent = send(handle, bytes, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  if (sent < 0) {
    FailWithErrno();
    return -1;
  }
  return static_cast<int32_t>(sent);
}

int32_t SocketRecvSome(SocketHandle handle, void* buffer, int32_t size) {
  ssize_t received;
  do {
    received = recv(handle, buffer, static_cast<size_t>(size), 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    FailWithErrno();
    return -1;
  }
  return static_cast<int32_t>(received);
}

bool SocketWaitReady(SocketHandle handle, bool for_send, int32_t timeout_ms) {
  return PollBounded(handle, for_send ? POLLOUT : POLLIN, timeout_ms) > 0;
}

int32_t SocketPendingBytes(SocketHandle handle) {
  int count = 0;
  if (ioctl(handle, FIONREAD, &count) != 0 || count < 0) return 0;
  return count;
}

bool SocketSetNoDelay(SocketHandle handle, bool on) {
  return SetIntOption(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool SocketSetNonBlocking(SocketHandle handle, bool on) {
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0 || fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0) {
    FailWithErrno();
    return false;
  }
  return true;
}

}  // namespace plat
