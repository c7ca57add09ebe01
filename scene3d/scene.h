// Scene: the application's scene, the kind every script scene is. Beside the
// base scene it owns what the game makes for it (cameras, fonts, music and
// services), keeps the camera that drives it and the settings
// scripts switch (fog, lighting, shadows, wind, lens flares), and runs the
// frame update that hands its camera to the renderer.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/vector.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"

class AniPack;
class Phy3DWorld;
class ScenePhyActor;
class QEN_Camera;
class QEN_SceneLight;
class QEN_Font;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_Texture;

// The game's input as the free camera reads it: mouse movement since the
// last poll, buttons and the key-state table (keyboard scan codes).
struct SceneFlyInput {
  int32_t mouse_dx = 0, mouse_dy = 0;
  bool buttons[3] = {};
  uint8_t keys[256] = {};
};

// What an application scene asks of the game beyond SceneHost. Music, effects
// and services are the game's own kinds, opaque here.
class SceneGame {
 public:
  virtual ~SceneGame() = default;
  // Made by the game's font loader and taken out of the game's own list.
  virtual QEN_Font* LoadFont(const QEN_String& name, float width, float height) = 0;
  virtual void ReleaseFont(QEN_Font* font) = 0;
  virtual void* LoadMusic(const QEN_String& name) = 0;
  virtual void DeleteMusic(void* music) = 0;
  // Made awake, flagged as moved by its owner and out of the game's tree.
  virtual void* LoadSceneService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) = 0;
  virtual void EndService(void* service) = 0;
  virtual void StartService(void* service) = 0;
  // The service's callback Init; a service already initialised is left alone.
  virtual void InitService(void* service) = 0;
  // One update of a scene's service: moved unless sleeping, ending or waiting;
  // true when it is ending (the scene then drops and ends it).
  virtual bool MoveSceneService(void* service) = 0;
  virtual QEN_ScriptContext* ServiceContext(void* service) = 0;
  virtual void CameraLinkScript(QEN_Camera* camera, const QEN_String& name, QEN_ScriptContext* context) = 0;
  virtual void SetFogEnable(bool on) = 0;
  virtual void SetFogStart(float distance) = 0;
  virtual void SetFogEnd(float distance) = 0;
  virtual void SetFogColor(uint32_t argb) = 0;
  // False when the game has no input to read.
  virtual bool ReadFlyInput(SceneFlyInput* input) = 0;
  // Draws the service when it is shown and its layer is the one given.
  virtual void DrawServiceInLayer(void* service, int32_t layer) = 0;
  // The game's console error report.
  virtual void ConsoleError(const char* text) = 0;
};

// One light of the frame and its distance from the camera's eye.
struct SceneFrameLight {
  QEN_SceneLight* light = nullptr;
  float distance = 0.0f;
};
constexpr size_t kMaxFrameLights = 250;
constexpr int32_t kSceneProcessClass = 8;

constexpr float kLensFlareAngle = 0.5235988f;
constexpr int kLensFlares = 7;

class Scene : public QEN_Scene {
 public:
  explicit Scene(const Vec3& cell_size);
  ~Scene() override;

  // The base Init, then the route pack "routes" of the scene folder (none
  // when it does not read).
  bool Init(const QEN_String& name, const QEN_String& folder, QEN_Script* script, Render* render,
            SceneSoundDevice* sound, SceneHost* host) override;
  AniPack* GetRoutes() const { return routes_.get(); }

  // The visible lights near the eye of a scene (this one or an active
  // sub-scene) into this scene's frame table; false once the table is full.
  bool GatherLights(QEN_Scene* scene, const Vec3& eye);
  const std::vector<SceneFrameLight>& FrameLights() const { return frame_lights_; }

  // Typed objects from scene records: built, placed and registered here (the
  // loader gets null), or the plain object for the loader to finish.
  QEN_SceneObj* CreateObject(const SceneRecord* record) override;
  // An unattached object for a compiled script, by the first of the classes
  // Actor, SceneObj, Light, PhyActor, ParticleSystem, Reference it derives
  // from; null for none.
  QEN_SceneObj* NewObjectFromScript(const QEN_String& name, QEN_ScriptObject* script);
  // A body in the physics world for the object, from its first LOD's mesh
  // or else its box.
  void CreatePhysicsActor(ScenePhyActor* object);
  // The values the temporary's context holds, "this" aside, into the
  // object's context, name by name.
  void CopyScriptValues(QEN_SceneObj* object, QEN_SceneObj* temporary, QEN_ScriptObject* script);

  // --- Floor ids: flag prefixes, then type words from the floor-type table
  // and "@" numbers, OR-ed together.
  int32_t GetFloorID(void* material) override;
  static int32_t DecodeFloorID(const char* name);
  static int32_t MakeFloorID(int32_t type, int32_t b, int32_t c);

  void SetGame(SceneGame* game) { game_ = game; }
  SceneGame* GetGame() const { return game_; }

  // --- Owned lists. Fonts and music keep a null entry for a failed load.
  QEN_Font* LoadFont(const QEN_String& name, float width, float height);
  void DeleteFont(QEN_Font* font);
  void* LoadMusic(const QEN_String& name);
  void DeleteMusic(void* music);
  void* RunService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments);
  void DeleteService(void* service);
  QEN_Camera* CreateCamera(const QEN_String& name, QEN_ScriptContext* context);
  void AddCamera(QEN_Camera* camera);
  void DestroyCamera(QEN_Camera* camera);
  const std::vector<QEN_Font*>& Fonts() const { return fonts_; }
  const std::vector<void*>& Music() const { return music_; }
  const std::vector<void*>& Services() const { return services_; }
  const std::vector<QEN_Camera*>& Cameras() const { return cameras_; }

  // --- The camera that drives the scene, not owned: one freed elsewhere
  // reads back as none.
  QEN_Camera* GetCamera() const;
  void SetCamera(QEN_Camera* camera);
  QEN_Camera* GetFrameCamera() const override {
    QEN_Camera* camera = GetCamera();
    return camera ? camera : QEN_Scene::GetFrameCamera();
  }

  // --- The state service: a game service whose script hears state changes.
  void SetStateService(void* service, const QEN_String& function);
  void* GetStateService() const { return state_game_service_; }

  // --- Settings
  void SetShadowMode(int32_t mode);
  void SetFog(bool enabled, float start, float end, uint32_t colour);
  void SetLensFlares(bool on);
  void DrawLensFlares() override;
  // Switched off as well, so switching them on again loads them anew.
  void ReleaseLensFlares() override;

  // --- Frame
  // The frame update: camera to the renderer and moved, the scene moved
  // around the camera's eye, then the scene's services.
  void Update();
  void Start() override;
  // One object initialised per step, class by class from class 1.
  bool InitStep() override;
  // The scene's services shown in that layer, in list order.
  void DrawLayerServices(int32_t layer) override;
  // To the game's console; a scene without a game logs it as the base does.
  void ReportScriptError(const QEN_String& text) override;
  // Ready: processes start, water goes static, services get their Init.
  void EndInit() override;
  // One step of the free camera, flown by the game's keys and mouse around
  // a pivot on the ground.
  void FlyCamera(QEN_Camera* camera);
  // One step of the debug orbit view (F9), shown through the camera.
  void ShowOrbitView(QEN_Camera* camera);

  uint8_t free_camera_ = 0;
  uint8_t lighting_ = 0;
  uint8_t shadow_enabled_ = 0;
  // The debug orbit view around the camera's target (F9 sets it up and
  // switches it; its angle is the view direction's against the x axis).
  struct OrbitView {
    float distance = 0.0f, angle = 0.0f;
    Vec3 direction, centre;
    uint8_t on = 0;
  } orbit_view_;
  Vec3 wind_force_{0, 0, 0};
  uint8_t lens_flares_ = 0;
  float flare_angle_ = 0.0f;
  QEN_Texture* flare_textures_[kLensFlares] = {};
  float speed_factor_ = 1.0f;
  // The free camera: the point it turns about, its yaw (radians) and the
  // distance from the pivot to the target.
  float fly_pivot_x_ = 0.0f, fly_pivot_y_ = 0.0f, fly_yaw_ = 0.0f, fly_distance_ = 0.0f;
  // What scene actors and collision responses fall by per time unit, and
  // half the height floor queries search around a point.
  static constexpr float kDefaultGravityFactor = 8.0f;
  static constexpr float kDefaultFloorHeps = 100.0f;
  float gravity_factor_ = kDefaultGravityFactor;
  float floor_heps_ = kDefaultFloorHeps;
  Phy3DWorld* GetPhysicsWorld() const { return physics_world_.get(); }
  // Multiplies the path-time playback of actors along the scene's routes.
  float path_time_speed_factor_ = 1.0f;

 private:
  // The scene's end of a state service: the game answers for its context.
  class StateLink : public SceneStateService {
   public:
    explicit StateLink(Scene* scene) : scene_(scene) {}
    QEN_ScriptContext* GetScriptContext() override;

   private:
    Scene* scene_;
  };
  static void ForgetCamera(void* scene, QEN_Camera* camera);
  Vec3 ChooseCentre(const QEN_Camera& camera) const;
  // The steps every typed record object shares.
  void PlaceFromRecord(QEN_SceneObj* object, const SceneRecord& record);
  void TakeScript(QEN_SceneObj* object, QEN_SceneObj* temporary, QEN_ScriptObject* script, const SceneRecord& record);
  void AddRecordBox(QEN_SceneObj* object, const SceneRecord& record);
  QEN_SceneObj* BuildSceneObj(QEN_SceneObj* object, QEN_ScriptObject* script, const SceneRecord& record,
                              QEN_SceneObj* temporary, const std::vector<QEN_ScriptObject*>& list);
  QEN_SceneObj* BuildActor(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary,
                           const std::vector<QEN_ScriptObject*>& list);
  QEN_SceneObj* BuildPhyActor(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  void BuildSprite3D(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  QEN_SceneObj* BuildProcess(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  QEN_SceneObj* BuildReference(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  QEN_SceneObj* BuildParticleSystem(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  QEN_SceneObj* BuildLight(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  QEN_SceneObj* BuildWater(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  void StartRecordService(QEN_ScriptObject* script, const SceneRecord& record, QEN_SceneObj* temporary);
  void PlayRecordSound(QEN_ScriptObject* script, const SceneRecord& record);
  void ReleaseCollected(std::vector<QEN_ScriptObject*>& list);
  void ReleaseFlares();

  SceneGame* game_ = nullptr;
  std::unique_ptr<AniPack> routes_;
  std::unique_ptr<Phy3DWorld> physics_world_;
  std::vector<SceneFrameLight> frame_lights_;
  EngineHandle camera_ = 0;
  std::vector<QEN_Camera*> cameras_;
  std::vector<QEN_Font*> fonts_;
  std::vector<void*> music_;
  std::vector<void*> services_;
  void* state_game_service_ = nullptr;
  StateLink state_link_{this};
};
