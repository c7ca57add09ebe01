#include "api/core/native_host.h"

namespace {
NativeHost* g_native_host = nullptr;
}

void SetNativeHost(NativeHost* host) { g_native_host = host; }
NativeHost* GetNativeHost() { return g_native_host; }
