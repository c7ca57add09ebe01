// Stream sockets over BSD sockets with Winsock's reporting: every failing call
// leaves a Winsock error code (10035 for "would block", 10061 for "refused", ...)
// in a per-thread last error, as the engine's socket layer expects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Winsock codes the layer produces on its own (the rest come from errno).
constexpr int32_t kWsaEINVAL = 10022;
constexpr int32_t kWsaEWOULDBLOCK = 10035;
constexpr int32_t kWsaENOTSOCK = 10038;
constexpr int32_t kWsaHostNotFound = 11001;
constexpr int32_t kWsaNoData = 11004;

// Raw address bytes in network order: 4 used for IPv4, 16 for IPv6.
struct SocketAddress {
  bool ipv6 = false;
  uint8_t bytes[16] = {};
  uint16_t port = 0;  // host order
};

// The application's cancel check: polled by every network wait (socket
// connects and bounded receives, web requests) so that a request to quit
// (SIGINT, SIGTERM) ends the wait at once. Null, the default, never cancels.
// A cancelled socket wait fails with 10004 ("Interrupted system call").
using NetCancelCheck = bool (*)();
void NetSetCancelCheck(NetCancelCheck check);
bool NetCancelRequested();

// How long a socket connect may wait before it fails with 10060 ("Connection
// timed out"), and how long a receive or send on the game thread waits for the
// peer. The test switch KOLVEN_TEST_NET_TIMEOUT_MS sets both.
struct SocketLimits {
  int32_t connect_timeout_ms = 10000;
  int32_t io_timeout_ms = 30000;
};
void SocketSetLimits(const SocketLimits& limits);
SocketLimits SocketGetLimits();

// The Winsock code of the last failing call on this thread.
int32_t SocketLastError();
void SocketSetLastError(int32_t code);
// errno to Winsock; an errno without a Winsock twin is returned unchanged
// (those values are far below the Winsock range, so they never name a text).
int32_t WinsockCodeFromErrno(int error);

// Numeric text of the family only (inet_pton); no name lookup.
bool ParseNumericAddress(const char* text, bool ipv6, uint8_t* bytes);
// The standard numeric text of an address (IPv6 with "::" for the longest
// run of zero words); empty when it cannot be written.
std::string FormatNumericAddress(const uint8_t* bytes, bool ipv6);
// The host name registered for an address (reverse lookup; no numeric fallback).
bool ReverseLookup(const uint8_t* bytes, bool ipv6, std::string* name);
// IPv4 addresses of a host name, in the resolver's order, without repeats.
bool LookupHostIPv4(const char* name, std::vector<SocketAddress>* addresses);

SocketHandle SocketOpenStream(bool ipv6);
void SocketShutdown(SocketHandle handle);
int SocketClose(SocketHandle handle);  // 0, or -1 with the last error set
bool SocketConnect(SocketHandle handle, const SocketAddress& address);
// Binding allows reuse of a port whose old connections linger (the Windows
// default) and keeps an IPv6 socket to IPv6 only (also the Windows default).
bool SocketBind(SocketHandle handle, const SocketAddress& address);
bool SocketListen(SocketHandle handle, int backlog);
// The accepted socket starts in the mode given (Winsock's accepted sockets take
// the listener's mode, Linux's start blocking).
SocketHandle SocketAccept(SocketHandle handle, bool ipv6, bool non_blocking, SocketAddress* peer);
// One send or receive call: bytes moved, 0 from receive when the peer closed,
// -1 on failure. Interrupted calls are retried; sending never raises SIGPIPE.
int32_t SocketSendSome(SocketHandle handle, const void* bytes, int32_t size);
// The same send that never blocks, even on a blocking socket: 0 when no byte
// fits now.
int32_t SocketSendNow(SocketHandle handle, const void* bytes, int32_t size);
int32_t SocketRecvSome(SocketHandle handle, void* buffer, int32_t size);
// Waits until a receive (or, with for_send, a send) would not block, for at
// most timeout_ms (negative: no limit) and while the cancel check allows:
// true when ready (also for a closed peer or an error, which the next call
// reports); false with 10060 after the time or 10004 when cancelled.
bool SocketWaitReady(SocketHandle handle, bool for_send, int32_t timeout_ms);
// Bytes waiting to be received now (0 for none or on failure).
int32_t SocketPendingBytes(SocketHandle handle);
bool SocketSetNoDelay(SocketHandle handle, bool on);
bool SocketSetNonBlocking(SocketHandle handle, bool on);

}  // namespace plat
