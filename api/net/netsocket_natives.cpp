// The NetSocket family: TCP sockets owned by a scripted service. Connecting,
// accepting and receiving run on the game's socket workers and come back as
// the owner's NET_Event_* calls; SyncRecv and SyncSend block the script.
#include "api/net/netsocket_natives.h"

#include <algorithm>
#include <cstdio>

#include "api/core/buffer_args.h"
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/service_host.h"
#include "api/net/netsocket_host.h"
#include "foundation/containers/buffer.h"
#include "foundation/net/qen_socket.h"
#include "platform/net_socket.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

QEN_String NetSocketAddressText(const uint8_t* bytes, bool ipv6) {
  if (ipv6) return QEN_String(plat::FormatNumericAddress(bytes, true).c_str());
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return QEN_String(text);
}

namespace {

using native_args::BufferArg;
using native_args::ConstantRow;
using native_args::Handle;
using native_args::Int;
using native_args::NativeRow;
using native_args::ReturnBool;
using native_args::ReturnInt;
using native_args::Text;
using native_args::Value;

bool NetGiven(QEN_Array* a, int32_t i) { return Value(a, i) != nullptr; }
int32_t NetIntOr(QEN_Array* a, int32_t i, int32_t fallback) { return NetGiven(a, i) ? Int(a, i) : fallback; }

// The socket of argument 0, or null after "NetSocket is Bad Pointer"; with no
// game there is nothing to act on either.
NetSocket* SocketArg(QEN_Array* a, QEN_ScriptContext* c, NetSocketHost** host) {
  *host = GetNetSocketHost();
  NetSocket* socket = Native_GetObjectAs<NetSocket>(c, Handle(a, 0), kNetSocketTypeMask, "NetSocket");
  return *host ? socket : nullptr;
}

// The range [offset, offset + length) of a buffer, kept inside it; a negative
// length runs to the end.
struct NetRange {
  uint32_t offset = 0, length = 0;
};
NetRange ClampRange(const Buffer& buffer, int32_t offset, int32_t length) {
  const uint32_t size = buffer.GetSize();
  NetRange r;
  r.offset = std::min<uint32_t>(offset < 0 ? 0u : static_cast<uint32_t>(offset), size);
  const uint32_t room = size - r.offset;
  r.length = length < 0 ? room : std::min<uint32_t>(static_cast<uint32_t>(length), room);
  return r;
}

QEN_ScriptValue* NetSocket_New(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host = GetNetSocketHost();
  void* owner = Native_GetObject(c, Handle(a, 0), kServiceHandleMask, "Service");
  NetSocket* socket = host && owner ? host->NewSocket(owner, NetIntOr(a, 1, 0), c) : nullptr;
  return native_args::ReturnHandle(c, socket ? HandleOf(socket) : 0);
}

// A handle that is no live socket any more is the answer false, not an error.
QEN_ScriptValue* NetSocket_Delete(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host = GetNetSocketHost();
  auto* socket = static_cast<NetSocket*>(HandleLookup(Handle(a, 0), kNetSocketTypeMask));
  return ReturnBool(c, host && socket && host->DeleteSocket(socket));
}

QEN_ScriptValue* NetSocket_Listen(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  return ReturnInt(c, socket && host->Listen(socket, Text(a, 1), Int(a, 2), Int(a, 3)) ? 1 : 0);
}

QEN_ScriptValue* NetSocket_Connect(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  return ReturnInt(c, socket && host->Connect(socket, Text(a, 1), Int(a, 2), NetIntOr(a, 3, 0) != 0) ? 1 : 0);
}

// The third argument is accepted and has no effect.
QEN_ScriptValue* NetSocket_Send(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  Buffer* buffer = socket ? BufferArg(a, 1, c) : nullptr;
  return ReturnInt(c, buffer && host->Send(socket, buffer->GetData(), buffer->GetSize()) ? 1 : 0);
}

QEN_ScriptValue* NetSocket_Recv(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  return ReturnInt(c, socket && host->Recv(socket, native_args::UInt(a, 1), NetIntOr(a, 2, 0)) ? 1 : 0);
}

QEN_ScriptValue* NetSocket_GetErrorMessage(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  return native_args::ReturnText(c, socket ? host->GetErrorMessage(socket) : QEN_String());
}

QEN_ScriptValue* NetSocket_GetIPs(QEN_Array* a, QEN_ScriptContext* c) {
  const bool ipv6 = NetIntOr(a, 1, 0) != 0;
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  QEN_Array found;
  const QEN_String host = Text(a, 0);
  const int32_t count = ResolveHost(host.CStr(), found, ipv6);
  for (int32_t i = 0; i < count; ++i)
    ScriptList_AddString(NetSocketAddressText(static_cast<const uint8_t*>(found.Get(i)), ipv6), list, c);
  return result;
}

QEN_ScriptValue* NetSocket_SetRecvMode(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  if (NetSocket* socket = SocketArg(a, c, &host)) host->SetRecvMode(socket, Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* NetSocket_SetRecvID(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  if (NetSocket* socket = SocketArg(a, c, &host)) host->SetRecvId(socket, Int(a, 1));
  return nullptr;
}

QEN_ScriptValue* NetSocket_SetNoDelay(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  if (NetSocket* socket = SocketArg(a, c, &host)) host->SetNoDelay(socket, Int(a, 1) != 0);
  return nullptr;
}

QEN_ScriptValue* NetSocket_SetNonBlocking(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  if (NetSocket* socket = SocketArg(a, c, &host)) host->SetNonBlocking(socket, Int(a, 1) != 0);
  return nullptr;
}

// After an idle pass the script may have deleted the socket or the buffer,
// or resized the buffer: both are looked up again before the next receive.
bool StillThere(EngineHandle handle, const NetSocket* socket, QEN_ScriptValue* given, const NetRange& range,
                Buffer** buffer) {
  if (HandleLookup(handle, kNetSocketTypeMask) != socket) return false;
  *buffer = given->GetBuffer();
  return *buffer && (*buffer)->GetSize() >= range.offset + range.length;
}

int32_t SyncRecvWaiting(QEN_ScriptContext* c, NetSocketHost* host, NetSocket* socket, EngineHandle handle,
                        QEN_ScriptValue* given, Buffer* buffer, const NetRange& range) {
  uint32_t got = 0;
  for (;;) {
    const int32_t n =
        host->RecvNow(socket, buffer->GetData() + range.offset + got, static_cast<int32_t>(range.length - got));
    if (n < 0) return -1;
    got += static_cast<uint32_t>(n);
    // The game keeps running while the script waits; the waiting script's
    // own update is not run again on top of it.
    const bool quit = c ? c->RunIdleFrame() : RunScriptIdleFrame();
    if (!StillThere(handle, socket, given, range, &buffer)) return -1;
    if (got >= range.length || quit) return static_cast<int32_t>(got);
  }
}

QEN_ScriptValue* NetSocket_SyncRecv(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  if (!socket) return ReturnInt(c, -1);
  if (!host->HasTransport(socket)) return ReturnInt(c, -1);
  Buffer* buffer = BufferArg(a, 1, c);
  if (!buffer) return ReturnInt(c, -1);
  const NetRange range = ClampRange(*buffer, NetIntOr(a, 2, 0), NetIntOr(a, 3, -1));
  if (range.length == 0 || range.length > INT32_MAX) return ReturnInt(c, 0);
  if (NetIntOr(a, 4, 0) == 0) {
    const int32_t n = host->RecvNow(socket, buffer->GetData() + range.offset, static_cast<int32_t>(range.length));
    return ReturnInt(c, n > 0 ? n : -1);
  }
  return ReturnInt(c, SyncRecvWaiting(c, host, socket, Handle(a, 0), Value(a, 1), buffer, range));
}

// Raw bytes, whatever the receive mode.
QEN_ScriptValue* NetSocket_SyncSend(QEN_Array* a, QEN_ScriptContext* c) {
  NetSocketHost* host;
  NetSocket* socket = SocketArg(a, c, &host);
  if (!socket) return ReturnInt(c, -1);
  if (!host->HasTransport(socket)) return ReturnInt(c, -1);
  Buffer* buffer = BufferArg(a, 1, c);
  if (!buffer) return ReturnInt(c, -1);
  const NetRange range = ClampRange(*buffer, NetIntOr(a, 2, 0), NetIntOr(a, 3, -1));
  if (range.length > INT32_MAX) return ReturnInt(c, -1);
  return ReturnInt(c, host->SendNow(socket, buffer->GetData() + range.offset, static_cast<int32_t>(range.length)));
}

const NativeRow kNetSocketNatives[] = {
    {"NetSocket_New", NetSocket_New, 1, 2, TYPE_POINTER},
    {"NetSocket_Delete", NetSocket_Delete, 1, 1, TYPE_BOOL},
    {"NetSocket_Listen", NetSocket_Listen, 4, 4, TYPE_INT},
    {"NetSocket_Connect", NetSocket_Connect, 3, 4, TYPE_INT},
    {"NetSocket_Send", NetSocket_Send, 2, 3, TYPE_INT},
    {"NetSocket_Recv", NetSocket_Recv, 2, 3, TYPE_INT},
    {"NetSocket_GetErrorMessage", NetSocket_GetErrorMessage, 1, 1, TYPE_STRING},
    {"NetSocket_GetIPs", NetSocket_GetIPs, 1, 2, TYPE_LIST_VALUES},
    {"NetSocket_SetRecvMode", NetSocket_SetRecvMode, 2, 2, TYPE_VOID},
    {"NetSocket_SetRecvID", NetSocket_SetRecvID, 2, 2, TYPE_VOID},
    {"NetSocket_SetNoDelay", NetSocket_SetNoDelay, 2, 2, TYPE_VOID},
    {"NetSocket_SetNonBlocking", NetSocket_SetNonBlocking, 2, 2, TYPE_VOID},
    {"NetSocket_SyncRecv", NetSocket_SyncRecv, 2, 5, TYPE_INT},
    {"NetSocket_SyncSend", NetSocket_SyncSend, 2, 4, TYPE_INT},
};

const ConstantRow kNetSocketConstants[] = {
    {"RECVMODE_NORMAL", 0},     {"RECVMODE_DYNAMIC", 1},      {"RECVMODE_STATIC", 2},
    {"SOCKET_TYPE_TCP", 0},     {"SOCKET_TYPE_UDP", 1},       {"SOCKET_TYPE_BLUETOOTH", 2},
    {"SOCKET_TYPE_TCP_IPV6", 3}, {"SOCKET_TYPE_UDP_IPV6", 4},
};

}  // namespace

void RegisterNetSocketNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kNetSocketNatives);
  native_args::RegisterConstants(library, kNetSocketConstants);
}
