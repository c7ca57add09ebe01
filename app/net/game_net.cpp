// The game's side of the script sockets: creation and deletion back ends, the
// pending-event list the workers fill, and its dispatch to the handler
// functions of the owning script, on the game thread only.
#include "app/net/game_net.h"

#include <algorithm>
#include <cstring>

#include "app/objects/game_objects.h"
#include "app/services/game_service.h"
#include "script/runtime/qen_script_context.h"
#include "app/net/net_socket.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

namespace {

// A handler call: the arguments are released once it returned.
bool NetCall(GameService* service, QEN_ScriptObjectFunction* function, QEN_ScriptList& arguments) {
  QEN_ScriptValue* result = function ? service->CallFunction(function, &arguments) : nullptr;
  const bool answer = result && result->GetInt() != 0;
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
  return answer;
}

// The same for a handler looked up by its name and argument count.
bool NetCall(GameService* service, const char* name, QEN_ScriptList& arguments) {
  QEN_ScriptContext* context = service->GetContext();
  const int32_t count = static_cast<int32_t>(arguments.GetCount());
  return NetCall(service, context ? context->FindFunction(QEN_String(name), count) : nullptr, arguments);
}

}  // namespace

NetSocket* GameNet::NewNetSocket(GameService* service, int32_t type, QEN_ScriptContext* creator) {
  EnableMutitheading(true);
  auto* socket = new NetSocket(*this, type);
  Log("SetRecvMode %d", RECVMODE_NORMAL);
  socket->gc_stamp = links_.gc_id();
  socket->service = service;
  socket->SetEventFunctions(QEN_String("NET_Event_Recv"), QEN_String("NET_Event_Send"));
  if (!socket->Init() || !HandleRegister(socket, NetSocket::kTypeMask)) {
    socket->service = nullptr;
    delete socket;
    EnableMutitheading(false);
    return nullptr;
  }
  socket->counted = true;
  if (service) service->AddLinkedObject(socket);
  links_.trace(creator, QEN_String("Socket"), socket);
  sockets_.push_back(socket);
  return socket;
}

bool GameNet::DeleteNetSocket(NetSocket* socket) {
  auto it = std::find(sockets_.begin(), sockets_.end(), socket);
  if (it == sockets_.end()) return false;
  socket->MarkDeleted();
  socket->MarkClosed();
  if (socket->service) socket->service->RemoveLinkedObject(socket);
  socket->service = nullptr;
  sockets_.erase(it);
  // A deleted socket's handle no longer resolves, though the object waits
  // for the release pass.
  if (EngineHandle handle = HandleOf(socket)) HandleUnregister(handle);
  links_.objects->AddEndedObject(socket);
  links_.untrace(socket);
  if (socket->counted) {
    socket->counted = false;
    EnableMutitheading(false);
  }
  return true;
}

bool GameNet::IsLive(const NetSocket* socket) const {
  return std::find(sockets_.begin(), sockets_.end(), socket) != sockets_.end();
}

void GameNet::FreeSockets() {
  while (!sockets_.empty()) {
    NetSocket* socket = sockets_.back();
    // Out of the list first: its own handlers cannot delete it twice.
    sockets_.pop_back();
    links_.untrace(socket);
    delete socket;
  }
}

void GameNet::PostEvent(NetSocketEvent* event) {
  Log("Debug::InsertNetSocketEvent Start...");
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
  }
  Log("Debug::InsertNetSocketEvent End!");
}

size_t GameNet::CountPendingEvents() {
  std::lock_guard<std::mutex> hold(lock_);
  return events_.size();
}

std::vector<NetSocketEvent*> GameNet::TakeEventsOf(NetSocket* socket) {
  std::vector<NetSocketEvent*> taken;
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = events_.size(); i-- > 0;) {
    NetSocketEvent* event = events_[i];
    if (event->socket != socket) continue;
    Log("NETSOCKET Pending event...%d", event->type);
    taken.push_back(event);
    events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (NetSocketEvent* event : in_flight_) {
    if (event->socket != socket) continue;
    event->socket = nullptr;
    event->type = NET_EVENT_NONE;
  }
  return taken;
}

void GameNet::PumpNetEvents() {
  SetPaused(links_.paused());
  size_t count = 0, capacity = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    count = events_.size();
    capacity = events_.capacity();
  }
  if (count == 0) return;
  Log("NETEVENTLIST:%d DIM:%d", static_cast<int>(count), static_cast<int>(capacity));
  for (;;) {
    NetSocketEvent* event = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (events_.empty()) break;
      event = events_.front();
      events_.erase(events_.begin());
      in_flight_.push_back(event);
    }
    DoNetEvent(event);
    {
      std::lock_guard<std::mutex> hold(lock_);
      in_flight_.erase(std::find(in_flight_.begin(), in_flight_.end(), event));
    }
    delete event;
  }
}

void GameNet::AdoptAccepted(NetSocket* listener, NetSocket* accepted) {
  if (!HandleRegister(accepted, NetSocket::kTypeMask)) {
    delete accepted;
    return;
  }
  EnableMutitheading(true);
  accepted->counted = true;
  accepted->gc_stamp = links_.gc_id();
  accepted->service = listener->service;
  accepted->fn_recv = listener->fn_recv;
  accepted->fn_send = listener->fn_send;
  // Linked like a socket the script made, so it goes when its service goes.
  listener->service->AddLinkedObject(accepted);
  links_.trace(listener->service->GetContext(), QEN_String("Socket"), accepted);
  sockets_.push_back(accepted);
  accepted->StartAccepted();
}

bool GameNet::DoNetEvent(NetSocketEvent* event) {
  NetSocket* socket = event->socket;
  GameService* service = socket ? socket->service : nullptr;
  Log("DoNetEvent Type:%d Service:%d Server_Enabled:%d", event->type, service ? static_cast<int>(HandleOf(service)) : 0,
      socket && socket->IsOpen() ? 1 : 0);
  QEN_ScriptContext* context = service ? service->GetContext() : nullptr;
  QEN_ScriptList arguments;
  switch (event->type) {
    case NET_EVENT_NONE: return false;
    case NET_EVENT_CONNECT:
      if (!context) return false;
      context->AddIntArgument(&arguments, event->error, false);
      return NetCall(service, "NET_Event_Connect", arguments);
    case NET_EVENT_LISTEN: {
      // Without a service the accepted socket goes with the event.
      if (!context || !event->accepted) return false;
      NetSocket* accepted = event->accepted;
      event->accepted = nullptr;
      AdoptAccepted(socket, accepted);
      if (!IsLive(accepted)) return false;
      context->AddPointerArgument(&arguments, nullptr, HandleOf(accepted), false);
      context->AddStringArgument(&arguments, event->host, false);
      context->AddIntArgument(&arguments, event->port, false);
      return NetCall(service, "NET_Event_Listen", arguments);
    }
    case NET_EVENT_RECV: {
      if (!context || !socket->IsOpen() || !socket->fn_recv) return false;
      Buffer* buffer = nullptr;
      if (event->has_buffer) {
        buffer = links_.objects->NewBuffer(static_cast<uint32_t>(event->bytes.size()), context);
        if (buffer && !event->bytes.empty()) memcpy(buffer->GetData(), event->bytes.data(), event->bytes.size());
      }
      context->AddIntArgument(&arguments, event->recv_id, false);
      context->AddPointerArgument(&arguments, nullptr, buffer ? HandleOf(buffer) : 0, false);
      context->AddIntArgument(&arguments, event->error, false);
      const bool answer = NetCall(service, socket->fn_recv, arguments);
      // The buffer lives only for the handler.
      if (buffer) links_.objects->DeleteBuffer(buffer);
      return answer;
    }
    default: Log("DoNetEvent unknonw type!"); return false;
  }
}
