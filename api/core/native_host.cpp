#include "api/core/native_host.h"

namespace {
NativeHost* g_native_host = nullptr;
}

void SetNativeHost(NativeHost* host) { g_native_host = host; }
NativeHost* GetNativeHost() { return g_native_host; }

#include "api/core/system_host.h"

namespace {
SystemHost* g_system_host = nullptr;
}

void SetSystemHost(SystemHost* host) { g_system_host = host; }
SystemHost* GetSystemHost() { return g_system_host; }

#include "api/core/script_object_host.h"

namespace {
ScriptObjectHost* g_script_object_host = nullptr;
}

void SetScriptObjectHost(ScriptObjectHost* host) { g_script_object_host = host; }
ScriptObjectHost* GetScriptObjectHost() { return g_script_object_host; }
