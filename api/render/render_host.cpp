#include "api/render/render_host.h"

namespace {
RenderHost* g_render_host = nullptr;
}

void SetRenderHost(RenderHost* host) { g_render_host = host; }
RenderHost* GetRenderHost() { return g_render_host; }
