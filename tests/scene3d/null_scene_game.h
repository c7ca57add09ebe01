// A game behind an application scene that does nothing: tests derive from it
// and answer only what they look at.
#pragma once
#include <cstdint>

#include "scene3d/scene.h"

namespace s3test {

class NullSceneGame : public SceneGame {
 public:
  QEN_Font* LoadFont(const QEN_String&, float, float) override { return nullptr; }
  void ReleaseFont(QEN_Font*) override {}
  void* LoadMusic(const QEN_String&) override { return nullptr; }
  void DeleteMusic(void*) override {}
  void* LoadSceneService(const QEN_String&, const QEN_String&, QEN_ScriptList*) override { return nullptr; }
  void EndService(void*) override {}
  void StartService(void*) override {}
  void InitService(void*) override {}
  bool MoveSceneService(void*) override { return false; }
  QEN_ScriptContext* ServiceContext(void*) override { return nullptr; }
  void CameraLinkScript(QEN_Camera*, const QEN_String&, QEN_ScriptContext*) override {}
  void SetFogEnable(bool) override {}
  void SetFogStart(float) override {}
  void SetFogEnd(float) override {}
  void SetFogColor(uint32_t) override {}
  bool ReadFlyInput(SceneFlyInput*) override { return false; }
  void DrawServiceInLayer(void*, int32_t) override {}
  void ConsoleError(const char*) override {}
};

}  // namespace s3test
