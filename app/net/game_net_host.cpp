// The game's side of the NetSocket natives: the installed NetSocketHost over
// the socket back ends.
#include <utility>

#include "api/net/netsocket_host.h"
#include "app/services/game_service.h"
#include "app/net/game_net.h"
#include "app/net/net_socket.h"

static_assert(kNetSocketTypeMask == NetSocket::kTypeMask, "sockets resolve by their own mask");

namespace {

class GameNetSocketHost final : public NetSocketHost {
 public:
  explicit GameNetSocketHost(GameNet& net) : net_(net) {}

  NetSocket* NewSocket(void* service, int32_t type, QEN_ScriptContext* creator) override {
    return net_.NewNetSocket(static_cast<GameService*>(service), type, creator);
  }
  bool DeleteSocket(NetSocket* s) override { return net_.DeleteNetSocket(s); }
  bool Listen(NetSocket* s, const QEN_String& host, int32_t port, int32_t count) override {
    return s->Listen(host, port, count);
  }
  bool Connect(NetSocket* s, const QEN_String& host, int32_t port, bool synchronous) override {
    return s->Connect(host, port, synchronous);
  }
  bool Send(NetSocket* s, const uint8_t* bytes, uint32_t size) override { return s->Send(bytes, size); }
  bool Recv(NetSocket* s, uint32_t size, int32_t id) override { return s->Recv(size, id); }
  QEN_String GetErrorMessage(NetSocket* s) override { return s->GetErrorMessage(); }
  void SetRecvMode(NetSocket* s, int32_t mode) override { s->SetRecvMode(mode); }
  void SetRecvId(NetSocket* s, int32_t id) override { s->SetRecvId(id); }
  void SetNoDelay(NetSocket* s, bool on) override { s->SetNoDelay(on); }
  void SetNonBlocking(NetSocket* s, bool on) override { s->SetNonBlocking(on); }
  int32_t RecvNow(NetSocket* s, uint8_t* bytes, int32_t size) override { return s->RecvNow(bytes, size); }
  int32_t SendNow(NetSocket* s, const uint8_t* bytes, int32_t size) override { return s->SendNow(bytes, size); }
  bool HasTransport(NetSocket* s) override { return s->IsTCP(); }

 private:
  GameNet& net_;
};

}  // namespace

GameNet::GameNet(NetLinks links) : links_(std::move(links)), host_(std::make_unique<GameNetSocketHost>(*this)) {
  SetNetSocketHost(host_.get());
}

GameNet::~GameNet() {
  FreeSockets();
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (NetSocketEvent* event : events_) delete event;
    events_.clear();
  }
  if (GetNetSocketHost() == host_.get()) SetNetSocketHost(nullptr);
}
