// TCP stream sockets for the engine: a thin object layer over the platform's
// sockets that keeps Winsock's error codes and texts, the SEND/RECV packet
// traces, host-name resolution, and the raw-socket stub of the network card.
#pragma once
#include <cstdint>
#include "foundation/containers/qen_array.h"
#include "foundation/core/qen_string.h"
#include "platform/net_socket.h"

using SocketHandle = plat::SocketHandle;
constexpr SocketHandle INVALID_SOCKET_HANDLE = plat::kInvalidSocket;

class QEN_Socket {
 public:
  virtual ~QEN_Socket() = default;

  virtual bool Init() = 0;
  virtual int32_t Exit() = 0;
  virtual bool Connect(const char* address, int32_t port) = 0;
  virtual int32_t Send(const void* bytes, int32_t size) = 0;
  virtual int32_t Recv(void* buffer, int32_t size, bool wait_all) = 0;
  virtual bool Listen(const char* address, int32_t port) = 0;
  virtual bool Accept(QEN_Socket* socket) = 0;
  virtual bool SetNoDelay(bool on) = 0;
  virtual bool SetNonBlocking(bool on) = 0;

  bool IsNonBlocking() const { return non_blocking_; }
  int32_t GetLastError() const { return last_error_; }
  SocketHandle GetHandle() const { return socket_; }
  bool IsOpen() const { return socket_ != INVALID_SOCKET_HANDLE; }
  bool IsIPv6() const { return ipv6_; }
  // Chosen by the owner before Init.
  void SetIPv6(bool on) { ipv6_ = on; }

 protected:
  // Accept fills the object it is given, whatever its kind.
  friend class QEN_TCPSocket;

  QEN_Socket() = default;
  QEN_Socket(const QEN_Socket&) = delete;
  QEN_Socket& operator=(const QEN_Socket&) = delete;

  bool non_blocking_ = false;
  int32_t last_error_ = 0;
  SocketHandle socket_ = INVALID_SOCKET_HANDLE;
  QEN_String peer_name_;
  int32_t peer_port_ = 0;
  bool ipv6_ = false;
};

class QEN_TCPSocket : public QEN_Socket {
 public:
  QEN_TCPSocket() = default;
  ~QEN_TCPSocket() override;

  bool Init() override;
  int32_t Exit() override;
  // The address is numeric text of the socket's family (see ResolveHost).
  bool Connect(const char* address, int32_t port) override;
  // Sends everything: the size, or -1 when a send fails, or when a blocking
  // socket's peer takes nothing for the socket limits' I/O time (10060).
  int32_t Send(const void* bytes, int32_t size) override;
  // Bytes received, or -1 when the peer closes, on an error, or for size 0.
  int32_t Recv(void* buffer, int32_t size, bool wait_all) override;
  // One receive (no wait for all) that waits for the peer at most the socket
  // limits' I/O time: -1 with 10060 after it, or 10004 when cancelled. For
  // callers that must not hang, such as the game thread.
  int32_t RecvBounded(void* buffer, int32_t size);
  // Waits until bytes can be received (a non-blocking socket does not wait)
  // and tells how many wait: at least 1; 0 when none (the peer closed, an
  // error, or nothing yet on a non-blocking socket), which the next Recv
  // reports; -1 when the cancel check ended the wait. A receive then asks for
  // no more than arrived.
  int32_t WaitPending();
  // Binds and listens; false with the error of the step that failed (10022 for
  // an address that is not numeric text of the socket's family).
  bool Listen(const char* address, int32_t port) override;
  // Waits for one connection and hands it to the socket given (a QEN_TCPSocket).
  bool Accept(QEN_Socket* socket) override;
  bool SetNoDelay(bool on) override;
  bool SetNonBlocking(bool on) override;

  bool GetPeer(QEN_String& name, int32_t& port) const;

 private:
  void ReportError(const char* where);
};

// The network card's raw Ethernet access: not available on this platform, so
// every operation is a stub and Create always gives null.
class QEN_RAWSocket : public QEN_Socket {
 public:
  explicit QEN_RAWSocket(int32_t interface_number);
  ~QEN_RAWSocket() override;

  static QEN_RAWSocket* Create(int32_t interface_number);

  bool Init() override;
  int32_t Exit() override;
  bool Connect(const char* address, int32_t port) override;
  int32_t Send(const void* bytes, int32_t size) override;
  int32_t Recv(void* buffer, int32_t size, bool wait_all) override;
  bool Listen(const char* address, int32_t port) override;
  bool Accept(QEN_Socket* socket) override;
  bool SetNoDelay(bool on) override;
  bool SetNonBlocking(bool on) override;

  int32_t GetInterfaceNumber() const { return interface_number_; }

 private:
  int32_t interface_number_;
};

// Start-up and clean-up of the socket layer: nothing to start here, so start-up
// only switches both traces off and succeeds.
bool SocketStartup();
void SocketCleanup();

// The English text of a Winsock code, or null when the code has none.
const char* WinsockErrorText(int32_t code);

// Pushes a pointer to each address's raw bytes (network order, 4 or 16 bytes);
// they stay valid until the next resolution on the same thread. Returns the
// array's count. IPv6 accepts numeric addresses only.
int32_t ResolveHost(const char* text, QEN_Array& addresses, bool ipv6);
// Numeric text of the family that has a host entry (reverse lookup).
bool ResolveAddress(const char* text, uint8_t* address, bool ipv6);

void SetNetSendTrace(bool on);
bool GetNetSendTrace();
void SetNetRecvTrace(bool on);
bool GetNetRecvTrace();
// Hex and character dump of a packet into the log (size taken as 16 bits).
void DumpPacket(uint32_t size, const void* bytes, bool sending);

int32_t RAWSocketPollFrame(uint8_t** frame, int32_t* length);

// Platform services without a back end here.
bool NetworkStart();
void NetworkEnd();
int32_t SensorGetCount(uint32_t query);
bool SensorRead(uint32_t sensor, uint32_t channel, uint32_t kind, void* result);
