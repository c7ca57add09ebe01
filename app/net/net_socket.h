// The TCP sockets scripts create. Their blocking work (connect, accept,
// receive) runs on worker threads that only post events; the game thread turns
// the events into calls of the owning script's handler functions.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/objects/game_objects.h"
#include "foundation/core/qen_string.h"

class GameNet;
class GameService;
class QEN_ScriptObjectFunction;
class QEN_TCPSocket;
class NetSocket;

enum NetRecvMode : int32_t { RECVMODE_NORMAL = 0, RECVMODE_DYNAMIC = 1, RECVMODE_STATIC = 2 };

enum NetSocketType : int32_t {
  SOCKET_TYPE_TCP = 0,
  SOCKET_TYPE_UDP = 1,
  SOCKET_TYPE_BLUETOOTH = 2,
  SOCKET_TYPE_TCP_IPV6 = 3,
  SOCKET_TYPE_UDP_IPV6 = 4,
};

enum NetEventType : int32_t { NET_EVENT_NONE = 0, NET_EVENT_CONNECT = 1, NET_EVENT_LISTEN = 2, NET_EVENT_RECV = 3 };

// The peer chooses a dynamic-mode length: anything longer is a broken peer.
constexpr uint32_t kMaxNetMessage = 64u << 20;

// One happening of a socket, posted by a worker and dispatched on the game
// thread. The received bytes become a script buffer only there.
struct NetSocketEvent {
  NetSocketEvent(NetSocket* s, int32_t t) : socket(s), type(t) {}
  ~NetSocketEvent();
  NetSocketEvent(const NetSocketEvent&) = delete;
  NetSocketEvent& operator=(const NetSocketEvent&) = delete;

  NetSocket* socket;
  int32_t type;
  int32_t error = 0;              // connect and receive
  NetSocket* accepted = nullptr;  // listen: owned until dispatched
  QEN_String host;                // listen: the peer
  int32_t port = 0;
  int32_t recv_id = 0;      // receive
  bool has_buffer = false;  // receive: false for a disconnect
  std::vector<uint8_t> bytes;
  uint32_t request_size = 0;  // normal mode: the size the script asked for
};

// What a socket asks of the list that owns it; the socket knows no more of
// the game than this.
class NetSocketOwner {
 public:
  // Any thread.
  virtual void PostEvent(NetSocketEvent* event) = 0;
  virtual bool Paused() const = 0;
  // The socket's pending events, out of the list, for it to dispatch as it goes.
  virtual std::vector<NetSocketEvent*> TakeEventsOf(NetSocket* socket) = 0;
  virtual bool DoNetEvent(NetSocketEvent* event) = 0;

 protected:
  ~NetSocketOwner() = default;
};

class NetSocket : public GameEndedObject {
 public:
  static constexpr uint64_t kTypeMask = 0x4000000000ull;

  NetSocket(NetSocketOwner& net, int32_t type);
  // Dispatches its own pending events, then stops its workers.
  ~NetSocket() override;
  NetSocket(const NetSocket&) = delete;
  NetSocket& operator=(const NetSocket&) = delete;

  // Makes the TCP socket of the TCP types; false for a Bluetooth socket or
  // when the system gives no socket.
  bool Init();

  bool Listen(const QEN_String& host, int32_t port, int32_t accept_count);
  bool Connect(const QEN_String& host, int32_t port, bool synchronous);
  bool Send(const uint8_t* bytes, uint32_t size);
  // Sizes above kMaxNetMessage ask for kMaxNetMessage.
  bool Recv(uint32_t size, int32_t request_id);
  // On the calling thread, whatever the receive mode: one receive of up to
  // size bytes (-1 on failure or a closed peer) and a send of every byte
  // (the count, or -1). -1 without a TCP socket.
  int32_t RecvNow(uint8_t* bytes, int32_t size);
  int32_t SendNow(const uint8_t* bytes, int32_t size);
  void SetNoDelay(bool on);
  void SetNonBlocking(bool on);
  void SetRecvMode(int32_t mode);
  int32_t GetRecvMode() const { return recv_mode_.load(); }
  void SetRecvId(int32_t id) { recv_id_.store(id); }
  int32_t GetRecvId() const { return recv_id_.load(); }
  QEN_String GetErrorMessage() const;
  // Resolves the handler functions again in the service's script.
  void SetEventFunctions(const QEN_String& recv_name, const QEN_String& send_name);
  bool IsOpen() const;
  int32_t GetType() const { return type_; }
  bool IsTCP() const { return tcp_ != nullptr; }
  bool IsListening() const { return listening_.load(); }
  const QEN_String& GetHost() const { return host_; }
  int32_t GetPort() const { return port_; }

  // Set when the script deletes it: every worker stops; the TCP socket is
  // shut down so that blocked calls return.
  void MarkDeleted();
  // Closed for the script (the deletion back end): the handle reads invalid.
  void MarkClosed() { closed_.store(true); }
  bool IsDeleted() const { return deleted_.load(); }

  // Game thread only.
  GameService* service = nullptr;
  QEN_ScriptObjectFunction* fn_recv = nullptr;
  QEN_ScriptObjectFunction* fn_send = nullptr;
  // The socket holds one count of the engine's multithreaded mode.
  bool counted = false;

 private:
  friend class GameNet;
  bool ConnectProc(const std::string& host, int32_t port);
  void ListenLoop(int32_t left);
  void RecvLoop();
  bool RecvDynamic();
  void RecvNormal();
  void StartRecvThread();
  // Game thread, once an accepted socket belongs to the script: the receive
  // in the mode taken from the listener begins.
  void StartAccepted();
  // Waits up to 100 ms, less when the socket is deleted or a request arrives.
  void Idle();
  void Post(NetSocketEvent* event);
  void StopWorkers();

  NetSocketOwner& net_;
  const int32_t type_;
  std::unique_ptr<QEN_TCPSocket> tcp_;
  std::atomic<int32_t> recv_mode_{RECVMODE_NORMAL};
  std::atomic<int32_t> recv_id_{0};
  std::atomic<int32_t> normal_size_{512};
  std::atomic<bool> deleted_{false}, closed_{false};
  std::atomic<bool> connecting_{false}, listening_{false}, recv_started_{false};
  // Game thread: the socket is bound and listening.
  bool bound_ = false;
  // Set after a failed or ended framed read: the receiver reads no more
  // frames until the script sets a receive mode again.
  std::atomic<bool> recv_halted_{false};
  int32_t port_ = 0;
  QEN_String host_;
  std::thread connect_thread_, listen_thread_, recv_thread_;
  std::mutex wake_lock_;
  std::condition_variable wake_;
  // Normal-mode receive requests, oldest first.
  std::deque<NetSocketEvent*> requests_;
};
