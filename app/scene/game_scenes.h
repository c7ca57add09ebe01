// The game's side of its 3-D scenes: the hosts every scene is given and the
// Scene natives' view of the game.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "app/scene/game_scene_host.h"
#include "foundation/containers/qen_array.h"
#include "scene3d/camera.h"
#include "scene3d/scene.h"

class GameDrawing;
class GameMedia;
class GameObjects;
class GameSceneObjects;
class GameService;
class Input;
class Music;
class Render;
class ScriptGameService;
struct GameConfig;
struct GameScenes;

class GameSceneGame : public SceneGame {
 public:
  explicit GameSceneGame(GameScenes& scenes) : scenes_(scenes) {}
  QEN_Font* LoadFont(const QEN_String& name, float width, float height) override;
  void ReleaseFont(QEN_Font* font) override;
  void* LoadMusic(const QEN_String& name) override;
  void DeleteMusic(void* music) override;
  void* LoadSceneService(const QEN_String& name, const QEN_String& script, QEN_ScriptList* arguments) override;
  void EndService(void* service) override;
  void StartService(void* service) override;
  void InitService(void* service) override;
  bool MoveSceneService(void* service) override;
  QEN_ScriptContext* ServiceContext(void* service) override;
  void CameraLinkScript(QEN_Camera* camera, const QEN_String& name, QEN_ScriptContext* context) override;
  void SetFogEnable(bool on) override;
  void SetFogStart(float distance) override;
  void SetFogEnd(float distance) override;
  void SetFogColor(uint32_t argb) override;
  bool ReadFlyInput(SceneFlyInput* input) override;
  void DrawServiceInLayer(void* service, int32_t layer) override;
  void ConsoleError(const char* text) override;

 private:
  GameScenes& scenes_;
};

class GameSceneNativeHost : public SceneNativeHost {
 public:
  // The scene-object and actor back ends reach only the application's
  // scene-object concern; the rest of the natives reach the scene list.
  GameSceneNativeHost(GameScenes& scenes, GameSceneObjects* objects) : scenes_(scenes), objects_(objects) {}
  Scene* NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3& unused, const Vec3& grid_cell,
                  QEN_ScriptContext* context) override;
  void DeleteScene(Scene* scene) override;
  void DeleteSceneStart(Scene* scene) override;
  bool DeleteSceneNext(Scene* scene) override;
  void Unlist(Scene* scene) override;
  Scene* FindScene(const QEN_String& name) override;
  Scene* GetCurrentScene() override;
  void SetCurrentScene(Scene* scene) override;
  float SceneSpeedFactor() override;
  void AttachToService(void* service, Scene* scene) override;
  void DetachFromService(void* service, Scene* scene) override;
  // Scene objects made for scripts (game_scene_objects.cpp).
  bool GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction) override;
  QEN_SceneObj* NewActor(Scene* scene, const QEN_String& name, const QEN_String& script, const Vec3& position,
                         QEN_ScriptList* properties, bool cache) override;
  QEN_SceneObj* CloneActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) override;
  QEN_SceneObj* InstanceActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) override;
  QEN_SceneObj* NewLight(Scene* scene, const SceneLightSpec& light) override;
  QEN_Texture* LoadTexture(const QEN_String& name, QEN_ScriptContext* context) override;
  FootPrint* GenerateFootPrint(Scene* scene, const FootPrintRequest& request) override;
  // game_visual_effects.cpp
  void EmitVisualEffect(VisualEffectDef* definition, const Vec3& position, int32_t count) override;
  float SwapFrameTime(float ftime) override;
  void SetObjectViewMatrix(QEN_SceneObj* object, const Vec3& eye, const Vec3& target, const Vec3& up) override;
  // LODs, meshes and screen picking (game_scene_objects.cpp, game_picking.cpp).
  void SetObjectNumLods(QEN_SceneObj* object, int32_t count) override;
  void SetObjectMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) override;
  QEN_Mesh* LoadObjectMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& file, float distance, bool duplicate,
                           const QEN_String* folder, const QEN_String* texture_folder) override;
  bool ObjectIntersectsRect(QEN_SceneObj* object, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const QEN_String& dummy) override;
  bool ObjectPicksPoint(QEN_SceneObj* object, int32_t x, int32_t y, Vec3* world_centre, Vec3* model_centre) override;
  // The game's camera list (game_cameras.cpp).
  QEN_Camera* NewCamera(const QEN_String& name, QEN_ScriptContext* context) override;
  void DeleteCamera(QEN_Camera* camera) override;
  void CameraLinkScript(QEN_Camera* camera, const QEN_String& script) override;
  QEN_String GetCameraPath() override;
  // Scene-object back ends (game_scene_actors.cpp).
  void SetNumLods(QEN_SceneObj* object, int32_t count) override;
  void SetMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) override;
  void CopyDummyPose(QEN_SceneObj* object, QEN_SceneObj* source, int32_t dummy) override;
  void BindObjectContext(QEN_SceneObj* object, QEN_ScriptObject* script) override;
  void SetFogEnable(bool on) override;
  void SetFogStart(float distance) override;
  void SetFogEnd(float distance) override;
  void SetFogColor(uint32_t argb) override;
  // The game's actor back ends (game_scene_actor_hooks.cpp).
  bool ActorRouteTo(SceneActor* actor, const Vec3& target, float speed, float turn_rate) override;
  int32_t ActorRouteMove(SceneActor* actor) override;
  bool ActorRouteIsCompleted(SceneActor* actor) override;
  void ActorNewRoute(SceneActor* actor) override;
  void ActorAddRoutePoint(SceneActor* actor, const Vec3& point) override;
  void ActorMakeRoute(SceneActor* actor, float speed, float turn_rate) override;
  void ActorSetRouteMode(SceneActor* actor, int32_t mode) override;
  void ActorLookTo(SceneActor* actor, const Vec3& target, float turn_rate) override;
  bool ActorLookMove(SceneActor* actor) override;
  float ActorGetAngle(SceneActor* actor, QEN_SceneObj* other, int axis) override;
  int32_t ActorGetUseAngles(SceneActor* actor) override;
  void ActorSetUseAngles(SceneActor* actor, int32_t setting) override;
  void CopyObjectProperties(QEN_SceneObj* object, QEN_SceneObj* source) override;
  int32_t ActorFollowAniRoute(SceneActor* actor, const QEN_String& track, float offset, float speed,
                              float turn_rate) override;
  int32_t ActorGetFloorID(SceneActor* actor, int32_t dummy) override;
  FootPrint* ActorGenerateFootPrint(SceneActor* actor, int32_t dummy, const FootPrintRequest& request) override;
  // Scene-object materials and 3-D sounds (game_scene_object_host.cpp).
  bool DuplicateObjectMaterials(QEN_SceneObj* object, int32_t lod) override;
  void SetObjectMaterialTexture(QEN_SceneObj* object, int32_t index, QEN_Texture* texture, int32_t channel,
                                int32_t layer, QEN_ScriptContext* context) override;
  void SetObjectMaterialDiffuseTransform(QEN_SceneObj* object, int32_t index, int32_t layer, const Vec3& translation,
                                         const Vec3& rotation, const Vec3& scale) override;
  void SetObjectMaterialColour(QEN_SceneObj* object, int32_t index, MaterialColour which, uint32_t argb) override;
  void SetObjectMaterialTwoSided(QEN_SceneObj* object, int32_t index, bool on) override;
  void SetObjectMaterialTransparency(QEN_SceneObj* object, int32_t index, float value) override;
  QEN_Sound* LoadObjectSound3D(QEN_SceneObj* object, const QEN_String& name, int32_t option, int32_t count) override;
  // The game's final step frees the cameras scripts left.
  void FreeCameras();
  size_t CameraCount() const { return cameras_.size(); }

 private:
  GameScenes& scenes_;
  GameSceneObjects* objects_;
  std::vector<std::unique_ptr<QEN_Camera>> cameras_;
};

// What the scenes reach of the game: the concerns they share with it, and
// the game's renderer, sound device, script engine, services, error lines
// and leak trace.
struct SceneLinks {
  GameObjects* objects = nullptr;
  GameMedia* media = nullptr;
  GameDrawing* drawing = nullptr;
  GameSceneObjects* scene_objects = nullptr;
  SceneHostLinks host;
  std::function<Render*()> render;
  std::function<Music*()> music;
  std::function<QEN_Script*()> script;
  std::function<GameConfig&()> config;
  std::function<Input*()> input;
  std::function<QEN_String()> game_directory, camera_path;
  std::function<void(const char*)> console_error;
  std::function<void(QEN_ScriptContext*, const QEN_String&, void*)> trace;
  std::function<void(void*)> untrace;
  std::function<void(const QEN_String&)> show_notice;
  // Made and initialised, asleep, with no owner.
  std::function<ScriptGameService*(const QEN_String&, const QEN_String&, QEN_ScriptList*)> load_service;
  std::function<void(GameService*)> detach_service, destroy_service;
  // The class by name as the game finds it for that caller (its error line
  // names the caller).
  std::function<QEN_ScriptObject*(const QEN_String&, QEN_ScriptContext*, const char*)> find_class;
  // A context of the game's own kind on the game's script engine.
  std::function<QEN_ScriptContext*()> new_context;
  std::function<void(float, float, Vec3*, Vec3*)> ray_from_screen;
};

// The game's 3-D scenes: listed while top-level, the current one what the
// debug tools act on, and the hosts every scene is given.
struct GameScenes {
  explicit GameScenes(SceneLinks links);
  ~GameScenes();
  GameScenes(const GameScenes&) = delete;
  GameScenes& operator=(const GameScenes&) = delete;

  Scene* NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3& unused, const Vec3& grid_cell,
                  QEN_ScriptContext* context);
  void DeleteScene(Scene* scene);
  void DeleteSceneStart(Scene* scene);
  bool DeleteSceneNext(Scene* scene);
  Scene* FindScene(const QEN_String& name);
  void SetShadowMode(Scene* scene, int32_t mode, bool announce);
  void FreeScenes();
  // The listed scenes, top-level ones only.
  QEN_Array& Scenes() { return list_; }

  SceneLinks links;
  GameSceneHost host;
  GameSceneGame game;
  GameSceneNativeHost natives;
  // Made with the first scene that finds a sound device.
  std::unique_ptr<MusicSceneSounds> sounds;
  Scene* current = nullptr;

 private:
  void DestroyListedScene(Scene* scene);
  QEN_Array list_{0, 8};
};
