#include "api/services/platform_services_host.h"

namespace {
PlatformServicesHost* g_platform_services_host = nullptr;
}

void SetPlatformServicesHost(PlatformServicesHost* host) { g_platform_services_host = host; }
PlatformServicesHost* GetPlatformServicesHost() { return g_platform_services_host; }
