#include "api/scene3d/scene_native_host.h"

namespace {
SceneNativeHost* g_scene_native_host = nullptr;
}  // namespace

void SetSceneNativeHost(SceneNativeHost* host) { g_scene_native_host = host; }
SceneNativeHost* GetSceneNativeHost() { return g_scene_native_host; }
