// What the NetSocket natives reach of the game: its script sockets. The
// application shell implements it and installs it while a game exists;
// without one the natives answer their neutral results. Sockets stay opaque
// here: the natives resolve script handles by the type mask and hand the
// pointers back to the host.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class NetSocket;
class QEN_ScriptContext;

constexpr uint64_t kNetSocketTypeMask = 0x4000000000ull;

class NetSocketHost {
 public:
  virtual ~NetSocketHost() = default;

  // service is a live game service; null for a refused type or a failed start.
  virtual NetSocket* NewSocket(void* service, int32_t type, QEN_ScriptContext* creator) = 0;
  // False when the socket is not a live one.
  virtual bool DeleteSocket(NetSocket* socket) = 0;
  virtual bool Listen(NetSocket* socket, const QEN_String& host, int32_t port, int32_t count) = 0;
  virtual bool Connect(NetSocket* socket, const QEN_String& host, int32_t port, bool synchronous) = 0;
  virtual bool Send(NetSocket* socket, const uint8_t* bytes, uint32_t size) = 0;
  virtual bool Recv(NetSocket* socket, uint32_t size, int32_t id) = 0;
  virtual QEN_String GetErrorMessage(NetSocket* socket) = 0;
  virtual void SetRecvMode(NetSocket* socket, int32_t mode) = 0;
  virtual void SetRecvId(NetSocket* socket, int32_t id) = 0;
  virtual void SetNoDelay(NetSocket* socket, bool on) = 0;
  virtual void SetNonBlocking(NetSocket* socket, bool on) = 0;
  // The blocking calls work on the connection from the calling thread: one
  // receive of up to size bytes (-1 on failure, a closed peer or no
  // connection), and a send of every byte (the count, or -1).
  virtual int32_t RecvNow(NetSocket* socket, uint8_t* bytes, int32_t size) = 0;
  virtual int32_t SendNow(NetSocket* socket, const uint8_t* bytes, int32_t size) = 0;
  virtual bool HasTransport(NetSocket* socket) = 0;
};

void SetNetSocketHost(NetSocketHost* host);
NetSocketHost* GetNetSocketHost();
