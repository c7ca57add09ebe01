// The game's scene list and current scene, the back ends behind the scene
// natives, and what scenes ask of the game (fonts, music, services, camera
// scripts, fog).
#include "app/scene/game_scenes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/config/game_config.h"
#include "app/input/input.h"
#include "app/media/game_media.h"
#include "app/objects/game_objects.h"
#include "app/render/render_backends.h"
#include "app/services/game_service.h"
#include "app/sound/music.h"
#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "scene3d/camera.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"

// ---- What a scene asks of the game ----

// The font stays in the game's own list as well, so the game's release finds it.
QEN_Font* GameSceneGame::LoadFont(const QEN_String& name, float width, float height) {
  return scenes_.links.objects->LoadFont(name, width, height, 0, nullptr);
}

void GameSceneGame::ReleaseFont(QEN_Font* font) { scenes_.links.objects->ReleaseFont(font); }

void* GameSceneGame::LoadMusic(const QEN_String& name) { return scenes_.links.media->LoadMusic(name); }

void GameSceneGame::DeleteMusic(void* music) {
  scenes_.links.media->DeleteMusic(static_cast<QEN_MusicSegmentDX*>(music));
}

void* GameSceneGame::LoadSceneService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) {
  ScriptGameService* s = scenes_.links.load_service(name, script, arguments);
  if (!s) return nullptr;
  s->flags = (s->flags & ~SERVICE_SLEEPING) | SERVICE_DISABLED;
  scenes_.links.detach_service(s);
  return static_cast<GameService*>(s);
}

// Out of the tree the game's own end refuses it: the scene ends it here.
void GameSceneGame::EndService(void* service) {
  auto* s = static_cast<GameService*>(service);
  if (!(s->flags & SERVICE_ENDED)) {
    s->flags |= SERVICE_ENDED;
    s->Stop();
    s->Final();
  }
  scenes_.links.destroy_service(s);
}

void GameSceneGame::StartService(void* service) { static_cast<GameService*>(service)->Start(); }
void GameSceneGame::InitService(void* service) { static_cast<GameService*>(service)->Init(); }

bool GameSceneGame::MoveSceneService(void* service) {
  auto* s = static_cast<GameService*>(service);
  if (s->flags & SERVICE_ENDED) return true;
  if (s->flags & SERVICE_SLEEPING) return false;
  s->Move();
  return (s->flags & SERVICE_ENDED) != 0;
}

// A service's priority byte is its draw layer, as it is for scene objects.
void GameSceneGame::DrawServiceInLayer(void* service, int32_t layer) {
  auto* s = static_cast<GameService*>(service);
  if ((s->flags & SERVICE_VISIBLE) && s->priority == layer) s->Draw();
}

void GameSceneGame::ConsoleError(const char* text) { scenes_.links.console_error(text); }

QEN_ScriptContext* GameSceneGame::ServiceContext(void* service) {
  return service ? static_cast<GameService*>(service)->GetContext() : nullptr;
}

void GameSceneGame::CameraLinkScript(QEN_Camera* camera, const QEN_String& name, QEN_ScriptContext* context) {
  SceneScriptService& service = camera->ScriptService();
  if (QEN_ScriptObject* old = service.script) {
    service.Attach(nullptr, nullptr);
    QEN_ScriptObject::ReleaseResource(old);
  }
  // On failure the game's error report has "Camera_LinkScript :: Script Error".
  QEN_ScriptObject* script_class = scenes_.links.find_class(name, context, "Camera_LinkScript");
  if (!script_class) return;
  QEN_ScriptContext* c = scenes_.links.new_context();
  c->Init(script_class, script_class->FindState(QEN_String("Initial")), static_cast<QEN_Object*>(camera));
  c->SetName(name);
  service.Attach(c, script_class);
  service.Init();
  service.Start();
}

void GameSceneGame::SetFogEnable(bool on) { scenes_.links.drawing->SetFogEnable(on); }
void GameSceneGame::SetFogStart(float distance) { scenes_.links.drawing->SetFogStart(distance); }
void GameSceneGame::SetFogEnd(float distance) { scenes_.links.drawing->SetFogEnd(distance); }
void GameSceneGame::SetFogColor(uint32_t argb) { scenes_.links.drawing->SetFogColor(argb); }

bool GameSceneGame::ReadFlyInput(SceneFlyInput* input) {
  const Input* in = scenes_.links.input();
  if (!in) return false;
  input->mouse_dx = in->offset_x;
  input->mouse_dy = in->offset_y;
  for (int i = 0; i < 3; ++i) input->buttons[i] = in->mouse_buttons_[i];
  std::copy(std::begin(in->keys), std::end(in->keys), input->keys);
  return true;
}
void GameSceneNativeHost::SetFogEnable(bool on) { scenes_.links.drawing->SetFogEnable(on); }
void GameSceneNativeHost::SetFogStart(float distance) { scenes_.links.drawing->SetFogStart(distance); }
void GameSceneNativeHost::SetFogEnd(float distance) { scenes_.links.drawing->SetFogEnd(distance); }
void GameSceneNativeHost::SetFogColor(uint32_t argb) { scenes_.links.drawing->SetFogColor(argb); }

// ---- The natives' view ----

Scene* GameSceneNativeHost::NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3& unused,
                                     const Vec3& grid_cell, QEN_ScriptContext* context) {
  return scenes_.NewScene(name, cell_size, unused, grid_cell, context);
}
void GameSceneNativeHost::DeleteScene(Scene* scene) { scenes_.DeleteScene(scene); }
void GameSceneNativeHost::DeleteSceneStart(Scene* scene) { scenes_.DeleteSceneStart(scene); }
bool GameSceneNativeHost::DeleteSceneNext(Scene* scene) { return scenes_.DeleteSceneNext(scene); }
void GameSceneNativeHost::Unlist(Scene* scene) {
  scenes_.Scenes().Remove(static_cast<QEN_Scene*>(scene));
  scenes_.links.untrace(static_cast<QEN_Scene*>(scene));
}
Scene* GameSceneNativeHost::FindScene(const QEN_String& name) { return scenes_.FindScene(name); }
Scene* GameSceneNativeHost::GetCurrentScene() { return scenes_.current; }
void GameSceneNativeHost::SetCurrentScene(Scene* scene) { scenes_.current = scene; }
float GameSceneNativeHost::SceneSpeedFactor() { return scenes_.links.config().param9; }

float GameSceneNativeHost::SwapFrameTime(float ftime) {
  GameConfig& c = scenes_.links.config();
  const float old = c.ftime;
  c.ftime = ftime;
  return old;
}

void GameSceneNativeHost::AttachToService(void* service, Scene* scene) {
  static_cast<GameService*>(service)->AddLinkedObject(static_cast<QEN_Scene*>(scene));
}
void GameSceneNativeHost::DetachFromService(void* service, Scene* scene) {
  static_cast<GameService*>(service)->RemoveLinkedObject(static_cast<QEN_Scene*>(scene));
}

GameScenes::GameScenes(SceneLinks scene_links)
    : links(std::move(scene_links)), host(links.host), game(*this), natives(*this, links.scene_objects) {
  SetSceneNativeHost(&natives);
}

GameScenes::~GameScenes() {
  if (GetSceneNativeHost() == &natives) SetSceneNativeHost(nullptr);
}

// ---- The game's operations ----

Scene* GameScenes::NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3&, const Vec3& grid_cell,
                            QEN_ScriptContext* context) {
  QEN_String folder = links.game_directory() + links.config().folders[FOLDER_SCENE];
  QEN_String file = name;
  GetFolderName(folder, file);
  QEN_String scene_folder = folder + file;
  const char* text = scene_folder.CStr();
  const size_t length = static_cast<size_t>(scene_folder.GetLength());
  if (!length || (text[length - 1] != '/' && text[length - 1] != '\\')) scene_folder += "/";
  auto* scene = new (std::nothrow) Scene(cell_size);
  if (!scene) {
    Log("Error: Scene can not be created");
    return nullptr;
  }
  scene->grid_cell_size_ = grid_cell;
  scene->SetGame(&game);
  if (!sounds && links.music()) sounds = std::make_unique<MusicSceneSounds>(links.music());
  if (!scene->Init(name, scene_folder, links.script(), links.render(), sounds.get(), &host)) {
    Log("Error: Scene can not be initialized");
    delete scene;
    return nullptr;
  }
  scene->SetCamera(nullptr);
  links.trace(context, QEN_String("Scene::") + file, static_cast<QEN_Scene*>(scene));
  Scenes().Push(static_cast<QEN_Scene*>(scene));
  return scene;
}

// The scene leaves the list and its service; the first one left becomes current.
void GameScenes::DestroyListedScene(Scene* scene) {
  QEN_Scene* base = scene;
  const int32_t index = Scenes().IndexOf(base);
  if (index >= 0) {
    Scenes().RemoveAt(index);
    current = Scenes().GetCount() ? static_cast<Scene*>(static_cast<QEN_Scene*>(Scenes().Get(0))) : nullptr;
  }
  links.untrace(base);
  if (void* service = scene->GetStateService()) static_cast<GameService*>(service)->RemoveLinkedObject(base);
  delete scene;
}

void GameScenes::DeleteScene(Scene* scene) {
  if (!scene) return;
  if (current == scene) current = nullptr;
  if (Scenes().IndexOf(static_cast<QEN_Scene*>(scene)) < 0) {
    Log("Scene_Delete :: scene is not in list");
    return;
  }
  DestroyListedScene(scene);
}

void GameScenes::DeleteSceneStart(Scene* scene) {
  if (!scene) return;
  if (current == scene) current = nullptr;
  scene->Clear_Start();
}

bool GameScenes::DeleteSceneNext(Scene* scene) {
  if (!scene) return false;
  if (scene->Clear_Next()) return true;
  DestroyListedScene(scene);
  return false;
}

Scene* GameScenes::FindScene(const QEN_String& name) {
  for (uint32_t i = 0; i < Scenes().GetCount(); ++i) {
    auto* scene = static_cast<QEN_Scene*>(Scenes().Get(static_cast<int32_t>(i)));
    if (scene->GetName().CompareNoCase(name) == 0) return static_cast<Scene*>(scene);
  }
  return nullptr;
}

void GameScenes::SetShadowMode(Scene* scene, int32_t mode, bool announce) {
  if (scene) scene->SetShadowMode(mode);
  if (!announce) return;
  const char* notice = mode == 1 ? "Low Shadow" : mode == 2 ? "Medium Shadow" : mode == 3 ? "High Shadow" : "No Shadow";
  links.show_notice(QEN_String(notice));
}

void GameScenes::FreeScenes() {
  current = nullptr;
  natives.FreeCameras();
  while (Scenes().GetCount()) {
    auto* scene = static_cast<QEN_Scene*>(Scenes().Get(static_cast<int32_t>(Scenes().GetCount()) - 1));
    DestroyListedScene(static_cast<Scene*>(scene));
  }
}
