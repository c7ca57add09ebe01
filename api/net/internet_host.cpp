#include "api/net/internet_host.h"

namespace {
InternetHost* g_internet_host = nullptr;
}

void SetInternetHost(InternetHost* host) { g_internet_host = host; }
InternetHost* GetInternetHost() { return g_internet_host; }
