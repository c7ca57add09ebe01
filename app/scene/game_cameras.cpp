// The game's free-standing cameras: the list scripts make cameras into with
// Camera.New, each entered in the leak trace until it goes.
#include <algorithm>

#include "app/scene/game_scenes.h"
#include "scene3d/camera.h"

QEN_Camera* GameSceneNativeHost::NewCamera(const QEN_String& name, QEN_ScriptContext* context) {
  auto camera = std::make_unique<QEN_Camera>();
  camera->Init(name, scenes_.links.render());
  QEN_Camera* made = camera.get();
  cameras_.push_back(std::move(camera));
  scenes_.links.trace(context, QEN_String("Camera::") + name, made);
  return made;
}

void GameSceneNativeHost::DeleteCamera(QEN_Camera* camera) {
  auto it = std::find_if(cameras_.begin(), cameras_.end(), [camera](const auto& c) { return c.get() == camera; });
  if (it == cameras_.end()) return;
  scenes_.links.untrace(camera);
  cameras_.erase(it);
}

void GameSceneNativeHost::CameraLinkScript(QEN_Camera* camera, const QEN_String& script) {
  scenes_.game.CameraLinkScript(camera, script, nullptr);
}

QEN_String GameSceneNativeHost::GetCameraPath() { return scenes_.links.camera_path(); }

// Last made, first freed: a camera's script may still look at older ones.
void GameSceneNativeHost::FreeCameras() {
  while (!cameras_.empty()) {
    scenes_.links.untrace(cameras_.back().get());
    cameras_.pop_back();
  }
}
