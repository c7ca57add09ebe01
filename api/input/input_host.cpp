#include "api/input/input_host.h"

namespace {
InputHost* g_input_host = nullptr;
}

void SetInputHost(InputHost* host) { g_input_host = host; }
InputHost* GetInputHost() { return g_input_host; }
