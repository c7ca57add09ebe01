// The application scene: its owned lists, its camera and the frame update.
#include "scene3d/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/core/log.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/ani_pack.h"
#include "scene3d/camera.h"
#include "scene3d/particle_manager.h"
#include "scene3d/phy3d.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"

namespace {

// "NO CAMERA" is told once per run, whichever scene lacks one.
std::atomic<bool> g_no_camera_told{false};

template <typename T>
bool TakeOut(std::vector<T>& list, T item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

const char* const kFlareNames[kLensFlares] = {"lens01.tga", "lens02.tga", "lens03.tga", "lens04.tga",
                                              "lens05.tga", "lens04.tga", "lens03.tga"};

}  // namespace

Scene::Scene(const Vec3& cell_size) : QEN_Scene(cell_size) { grid_cell_size_ = Vec3(2500, 2500, 0); }

Scene::~Scene() {
  SetState(SCENE_STATE_DESTROYING);
  ClearAll();
  std::vector<QEN_Camera*> cameras;
  cameras.swap(cameras_);
  for (QEN_Camera* camera : cameras) {
    camera->owner_forget = nullptr;
    delete camera;
  }
  camera_ = 0;
  std::vector<QEN_Font*> fonts;
  fonts.swap(fonts_);
  std::vector<void*> music, services;
  music.swap(music_);
  services.swap(services_);
  if (game_) {
    for (QEN_Font* font : fonts)
      if (font) game_->ReleaseFont(font);
    for (void* m : music)
      if (m) game_->DeleteMusic(m);
    for (void* s : services) game_->EndService(s);
  }
  ReleaseFlares();
  // The base destructor reports its last states to nobody: the link dies here.
  QEN_Scene::SetService(nullptr, QEN_String());
  state_game_service_ = nullptr;
}

// --- Owned lists

QEN_Font* Scene::LoadFont(const QEN_String& name, float width, float height) {
  QEN_Font* font = game_ ? game_->LoadFont(name, width, height) : nullptr;
  fonts_.push_back(font);
  return font;
}

void Scene::DeleteFont(QEN_Font* font) {
  if (!font) return;
  TakeOut(fonts_, font);
  if (game_) game_->ReleaseFont(font);
}

void* Scene::LoadMusic(const QEN_String& name) {
  void* music = game_ ? game_->LoadMusic(name) : nullptr;
  music_.push_back(music);
  return music;
}

void Scene::DeleteMusic(void* music) {
  // Another scene's music, or none, is not this scene's to delete.
  if (!music || !TakeOut(music_, music)) return;
  if (game_) game_->DeleteMusic(music);
}

void* Scene::RunService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) {
  void* service = game_ ? game_->LoadSceneService(name, script, arguments) : nullptr;
  if (service) services_.push_back(service);
  return service;
}

void Scene::DeleteService(void* service) {
  if (service && TakeOut(services_, service) && game_) game_->EndService(service);
}

QEN_Camera* Scene::CreateCamera(const QEN_String& name, QEN_ScriptContext* context) {
  auto* camera = new QEN_Camera();
  if (game_) game_->CameraLinkScript(camera, name, context);
  camera->Init(name, render_);
  AddCamera(camera);
  return camera;
}

void Scene::AddCamera(QEN_Camera* camera) {
  if (!camera) return;
  camera->owner_scene = this;
  camera->owner_forget = &Scene::ForgetCamera;
  cameras_.push_back(camera);
  if (!GetCamera()) SetCamera(camera);
}

void Scene::DestroyCamera(QEN_Camera* camera) {
  if (!camera) return;
  TakeOut(cameras_, camera);
  // Its destructor takes it off its owner's list and out of the owner's slot;
  // a scene holding it without owning it keeps a handle that no longer resolves.
  delete camera;
}

void Scene::ForgetCamera(void* scene, QEN_Camera* camera) {
  auto* self = static_cast<Scene*>(scene);
  TakeOut(self->cameras_, camera);
  if (self->camera_ == camera->GetHandle()) self->camera_ = 0;
}

// --- Camera

QEN_Camera* Scene::GetCamera() const {
  void* object = HandleLookup(camera_, kCameraTypeMask);
  return object ? static_cast<QEN_Camera*>(static_cast<QEN_Object*>(object)) : nullptr;
}

void Scene::SetCamera(QEN_Camera* camera) { camera_ = camera ? camera->GetHandle() : 0; }

// --- State service

QEN_ScriptContext* Scene::StateLink::GetScriptContext() {
  Scene* s = scene_;
  return s->game_ && s->state_game_service_ ? s->game_->ServiceContext(s->state_game_service_) : nullptr;
}

void Scene::SetStateService(void* service, const QEN_String& function) {
  state_game_service_ = service;
  if (service)
    QEN_Scene::SetService(&state_link_, function);
  else
    QEN_Scene::SetService(nullptr, GetStateFunction());
}

// --- Settings

void Scene::SetShadowMode(int32_t mode) { shadow_enabled_ = mode > 0 ? 1 : 0; }

void Scene::SetFog(bool enabled, float start, float end, uint32_t colour) {
  // The byte the draw switches fog back on from after the sky.
  fog_on_ = enabled ? 1 : 0;
  if (!game_) return;
  game_->SetFogEnable(enabled);
  game_->SetFogStart(start);
  game_->SetFogEnd(end);
  game_->SetFogColor(colour);
}

void Scene::SetLensFlares(bool on) {
  if ((lens_flares_ != 0) == on) return;
  lens_flares_ = on ? 1 : 0;
  if (!on) {
    ReleaseFlares();
    return;
  }
  for (int i = 0; i < kLensFlares; ++i)
    flare_textures_[i] = render_ ? render_->LoadTexture(QEN_String(kFlareNames[i]), 0, true) : nullptr;
  flare_angle_ = kLensFlareAngle;
}

void Scene::ReleaseLensFlares() {
  if (!lens_flares_) return;
  ReleaseFlares();
  lens_flares_ = 0;
}

void Scene::ReleaseFlares() {
  for (QEN_Texture*& texture : flare_textures_) {
    if (texture && render_) render_->ReleaseResource(texture);
    texture = nullptr;
  }
}

// --- Frame

void Scene::Update() {
  QEN_Camera* camera = GetCamera();
  if (!camera) {
    if (!g_no_camera_told.exchange(true)) Log("NO CAMERA in scene <%s>", GetName().CStr());
    PurgeDeleted();
    return;
  }
  if (render_) render_->SetCamera(camera->View());
  if (free_camera_)
    FlyCamera(camera);
  else
    camera->Move();
  // The camera may have gone with its own script's move.
  camera = GetCamera();
  if (camera && orbit_view_.on) ShowOrbitView(camera);
  frame_lights_.clear();
  if (lighting_ && camera) {
    bool room = GatherLights(this, camera->eye);
    for (SceneLink* link : GetActiveLinks())
      if (room && link->scene) room = GatherLights(link->scene, camera->eye);
  }
  // The draw binds the lights of the table, so the frame's lights go there.
  ClearLights();
  for (const SceneFrameLight& entry : frame_lights_) {
    if (light_count_ >= kSceneMaxFrameLights) break;
    light_table_[static_cast<size_t>(light_count_++)] = {entry.light, entry.distance};
  }
  const Vec3 centre = camera ? ChooseCentre(*camera) : centre_;
  Move(centre);
  if (physics_world_) physics_world_->Step();
  if (paused_ || !game_) return;
  std::vector<void*> services = services_;
  std::vector<void*> ending;
  for (void* service : services)
    if (game_->MoveSceneService(service)) ending.push_back(service);
  for (auto it = ending.rbegin(); it != ending.rend(); ++it) DeleteService(*it);
}

void Scene::Start() {
  QEN_Scene::Start();
  auto start_objects = [](QEN_Scene* scene) {
    for (int c = 0; c < kSceneClassLists; ++c) {
      const std::vector<QEN_SceneObj*> objects = scene->GetClassList(c);
      for (QEN_SceneObj* object : objects)
        if (!object->IsDeleted()) object->ScriptService().Start();
    }
  };
  start_objects(this);
  for (SceneLink* link : GetAllLinks())
    if (link->scene) start_objects(link->scene);
  if (game_)
    for (void* service : services_) game_->StartService(service);
  GetParticleManager()->Reset();
  ClearFootPrints();
}

void Scene::DrawLayerServices(int32_t layer) {
  if (!game_) return;
  const std::vector<void*> services = services_;
  // A service's Draw may end another of the list.
  for (void* service : services)
    if (std::find(services_.begin(), services_.end(), service) != services_.end())
      game_->DrawServiceInLayer(service, layer);
}

void Scene::ReportScriptError(const QEN_String& text) {
  if (game_)
    game_->ConsoleError(text.CStr());
  else
    QEN_Scene::ReportScriptError(text);
}

bool Scene::InitStep() {
  if (init_class_ > 255) return false;
  if (init_cursor_ >= static_cast<int32_t>(GetClassList(init_class_).size())) {
    int32_t next = init_class_ + 1;
    while (next < kSceneClassLists && GetClassList(next).empty()) ++next;
    init_class_ = next;
    init_cursor_ = 0;
    if (next >= kSceneClassLists) return false;
  }
  // The cursor now stands on an object: the skip above stops only at a class that has one.
  GetClassList(init_class_)[static_cast<size_t>(init_cursor_)]->Init();
  if (init_index_ < init_total_) ++init_index_;
  ++init_cursor_;
  return true;
}

void Scene::EndInit() {
  QEN_Scene::EndInit();
  const std::vector<QEN_SceneObj*> processes = GetClassList(kSceneProcessClass);
  for (QEN_SceneObj* process : processes)
    if (!process->IsDeleted()) process->ScriptService().Start();
  // Water becomes static scenery: the frame moves and draws it with the rest.
  constexpr int32_t kWaterClass = 11;
  const std::vector<QEN_SceneObj*> waters = GetClassList(kWaterClass);
  for (QEN_SceneObj* water : waters) AddStatic(water);
  if (game_)
    for (void* service : services_) game_->InitService(service);
}

void Scene::FlyCamera(QEN_Camera* camera) {
  SceneFlyInput input;
  if (!camera || !game_ || !game_->ReadFlyInput(&input)) {
    if (camera) camera->Update();
    return;
  }
  constexpr int kShift = 42, kUp = 200, kDown = 208, kLeft = 203, kRight = 205, kA = 30, kD = 32;
  const float s = input.keys[kShift] ? 4.0f : 1.0f;
  if (input.buttons[0]) camera->eye.z -= static_cast<float>(input.mouse_dy) * s;
  if (input.buttons[1]) camera->target.z -= static_cast<float>(input.mouse_dy) * s;
  // Walking scales with the scene's speed factor as well.
  const float walk = s * speed_factor_ * 20.0f;
  auto aim = [&] {
    camera->target.x = fly_pivot_x_ - std::cos(fly_yaw_) * fly_distance_;
    camera->target.y = fly_pivot_y_ + std::sin(fly_yaw_) * fly_distance_;
  };
  if (input.buttons[2]) {
    fly_yaw_ += static_cast<float>(input.mouse_dx) / 2000.0f;
    aim();
  }
  float heading = 0.0f;
  float step = 0.0f;
  if (input.keys[kUp] || input.keys[kDown]) {
    heading = fly_yaw_;
    step = input.keys[kUp] ? walk : -walk;
  } else if (input.keys[kLeft] || input.keys[kRight]) {
    constexpr float kQuarter = 1.5707964f;
    heading = input.keys[kLeft] ? fly_yaw_ - kQuarter : fly_yaw_ + kQuarter;
    step = walk;
  }
  if (step != 0.0f) {
    fly_pivot_x_ += std::cos(heading) * step;
    fly_pivot_y_ -= std::sin(heading) * step;
    camera->eye.x = fly_pivot_x_;
    camera->eye.y = fly_pivot_y_;
    aim();
  } else if (input.keys[kA] || input.keys[kD]) {
    const float change = (host_ ? host_->GetFrameTime() : 0.0f) * 0.1f;
    camera->fov += input.keys[kA] ? -change : change;
  }
  camera->Update();
}

// The orbit view turns about the up axis (z) through its centre, a fixed
// step each update (it goes on turning while the game's clock stands), and
// the frame is seen from there; the camera's own eye and target are left
// where its script put them.
void Scene::ShowOrbitView(QEN_Camera* camera) {
  constexpr float kTurnPerUpdate = 0.02f;
  const float c = std::cos(kTurnPerUpdate), s = std::sin(kTurnPerUpdate);
  Vec3& d = orbit_view_.direction;
  d = Vec3(d.x * c - d.y * s, d.x * s + d.y * c, d.z);
  orbit_view_.angle = std::acos(std::clamp(d.x, -1.0f, 1.0f));
  const Vec3& centre = orbit_view_.centre;
  const float r = orbit_view_.distance;
  camera->ShowViewFrom(Vec3(centre.x - d.x * r, centre.y - d.y * r, centre.z - d.z * r), centre);
}

bool Scene::GatherLights(QEN_Scene* scene, const Vec3& eye) {
  const std::vector<QEN_SceneObj*> lights = scene->GetClassList(2);
  for (QEN_SceneObj* object : lights) {
    // Class 2 is for lights; anything else listed there is passed over.
    if ((object->typeMask & kSceneLightTypeMask) != kSceneLightTypeMask) continue;
    auto* light = static_cast<QEN_SceneLight*>(object);
    if (light->GetVisible()) {
      const float d = light == scene->GetMainLight() ? 0.0f : Distance(eye, light->GetPosition());
      if (d <= light->radius_) {
        frame_lights_.push_back({light, d});
        // A full table ends the frame's gathering before this light moves.
        if (frame_lights_.size() >= kMaxFrameLights) return false;
      }
    }
    light->Move();
  }
  return true;
}
