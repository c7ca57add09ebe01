// The game's side of the script sockets: the live sockets, the pending
// socket events the workers post, and their dispatch on the game thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/net/net_socket.h"

class GameObjects;
class GameService;
class NetSocketHost;
class QEN_ScriptContext;

// What the sockets reach of the game: the object lists (ended sockets and
// the buffers of received data), the garbage-collection id sockets are
// stamped with, the leak trace, and whether the game is paused.
struct NetLinks {
  GameObjects* objects = nullptr;
  std::function<int32_t()> gc_id;
  std::function<void(QEN_ScriptContext*, const QEN_String&, void*)> trace;
  std::function<void(void*)> untrace;
  std::function<bool()> paused;
};

class GameNet final : public NetSocketOwner {
 public:
  // Installs the natives' host while it lives.
  explicit GameNet(NetLinks links);
  ~GameNet();
  GameNet(const GameNet&) = delete;
  GameNet& operator=(const GameNet&) = delete;

  NetSocket* NewNetSocket(GameService* service, int32_t type, QEN_ScriptContext* creator);
  // False when the socket is not a live one.
  bool DeleteNetSocket(NetSocket* socket);
  bool IsLive(const NetSocket* socket) const;
  size_t CountSockets() const { return sockets_.size(); }
  // Game thread, once per update.
  void PumpNetEvents();
  bool DoNetEvent(NetSocketEvent* event) override;
  // The final step: every live socket goes, its pending events first.
  void FreeSockets();

  // Any thread.
  void PostEvent(NetSocketEvent* event) override;
  size_t CountPendingEvents();
  bool Paused() const override { return paused_.load(); }
  void SetPaused(bool on) { paused_.store(on); }

 private:
  // Takes the socket's pending events out of the list, newest first, and
  // neutralises one being dispatched.
  std::vector<NetSocketEvent*> TakeEventsOf(NetSocket* socket) override;
  void AdoptAccepted(NetSocket* listener, NetSocket* accepted);

  NetLinks links_;
  std::unique_ptr<NetSocketHost> host_;
  std::mutex lock_;
  std::vector<NetSocketEvent*> events_;
  std::vector<NetSocketEvent*> in_flight_;  // being dispatched (nested passes stack them)
  std::vector<NetSocket*> sockets_;
  std::atomic<bool> paused_{false};
};
