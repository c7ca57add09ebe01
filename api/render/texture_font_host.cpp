#include "api/render/texture_font_host.h"

namespace {
TextureFontHost* g_texture_font_host = nullptr;
}

void SetTextureFontHost(TextureFontHost* host) { g_texture_font_host = host; }
TextureFontHost* GetTextureFontHost() { return g_texture_font_host; }
