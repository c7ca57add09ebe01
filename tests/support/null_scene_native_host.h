// A scene-family host with no game behind it: no scenes are made or listed,
// the speed factor is 1 and services hear nothing. Tests override only the
// calls they watch.
#pragma once

#include "api/scene3d/scene_native_host.h"

class NullSceneNativeHost : public SceneNativeHost {
 public:
  Scene* NewScene(const QEN_String&, const Vec3&, const Vec3&, const Vec3&, QEN_ScriptContext*) override {
    return nullptr;
  }
  void DeleteScene(Scene*) override {}
  void DeleteSceneStart(Scene*) override {}
  bool DeleteSceneNext(Scene*) override { return false; }
  void Unlist(Scene*) override {}
  Scene* GetCurrentScene() override { return nullptr; }
  void SetCurrentScene(Scene*) override {}
  float SceneSpeedFactor() override { return 1.0f; }
  void AttachToService(void*, Scene*) override {}
  void DetachFromService(void*, Scene*) override {}
};
