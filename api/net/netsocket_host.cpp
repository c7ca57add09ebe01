#include "api/net/netsocket_host.h"

namespace {
NetSocketHost* g_netsocket_host = nullptr;
}

void SetNetSocketHost(NetSocketHost* host) { g_netsocket_host = host; }
NetSocketHost* GetNetSocketHost() { return g_netsocket_host; }
