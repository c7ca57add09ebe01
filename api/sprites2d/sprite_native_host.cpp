#include "api/sprites2d/sprite_native_host.h"

namespace {
SpriteNativeHost* g_sprite_native_host = nullptr;
}  // namespace

void SetSpriteNativeHost(SpriteNativeHost* host) { g_sprite_native_host = host; }
SpriteNativeHost* GetSpriteNativeHost() { return g_sprite_native_host; }
