// The game's back ends behind the SceneObj and Actor natives: levels of
// detail, meshes and their per-LOD material copies, materials, shadows,
// kinematics and 3-D sounds, transforms and dummies, the actor collision
// check and screen picking. Natives hand the objects already resolved; a
// null object or scene gives null, false or nothing. The application holds
// one and hands it only the game's sound device and configuration.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"

struct GameConfig;
class Music;
class QEN_Mesh;
class QEN_SceneObj;
class QEN_ScriptContext;
class QEN_Sound;
class QEN_Texture;
class Scene;
class SceneActor;
struct AniTrack;
struct FootPrint;
struct FootPrintRequest;
struct QEN_MeshDummy;
struct QEN_Route;
struct VisualEffectDef;

// What the back ends reach of the game: its sound device (null while there
// is none) and its current configuration. Either may be left empty: no 3-D
// sound goes through the device, and routes try the default number of ways.
struct SceneObjectLinks {
  std::function<Music*()> music;
  std::function<GameConfig&()> config;
};

class GameSceneObjects {
 public:
  explicit GameSceneObjects(SceneObjectLinks links = {}) : links_(std::move(links)) {}
  ~GameSceneObjects() = default;
  GameSceneObjects(const GameSceneObjects&) = delete;
  GameSceneObjects& operator=(const GameSceneObjects&) = delete;

  // --- LODs and meshes (game_scene_objects.cpp)
  // Frees the old table with its meshes and copies; 0 leaves none.
  void SetNumLods(QEN_SceneObj* object, int32_t count);
  void SetMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance);
  // folder and texture_folder go to the scene's mesh load as given.
  QEN_Mesh* SceneObj_LoadMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name, float distance,
                              const QEN_String* folder, const QEN_String* texture_folder);
  // The same with a private copy of the mesh.
  QEN_Mesh* SceneObj_DuplicateMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name, float distance,
                                   const QEN_String* folder, const QEN_String* texture_folder);
  // lod < 0: every LOD.
  bool SceneObj_DuplicateMaterials(QEN_SceneObj* object, int32_t lod);
  QEN_Mesh* GetLodDistance(QEN_SceneObj* object, int32_t lod, float* distance);

  // --- Materials (game_scene_materials.cpp)
  void SetMaterialTexture(QEN_SceneObj* object, int32_t id, QEN_Texture* texture, int32_t stage, int32_t entry,
                          QEN_ScriptContext* context);
  int32_t FindMaterial(QEN_SceneObj* object, const QEN_String& name);
  void SetMaterialDiffuseTransform(QEN_SceneObj* object, int32_t id, int32_t stage, int32_t entry,
                                   const Vec3& translation, const Vec3& rotation, const Vec3& scale);
  void SetMaterialDiffuseColor(QEN_SceneObj* object, int32_t id, uint32_t colour);
  void SetMaterialAmbientColor(QEN_SceneObj* object, int32_t id, uint32_t colour);
  void SetMaterialSpecularColor(QEN_SceneObj* object, int32_t id, uint32_t colour);
  void SetMaterialTwoSided(QEN_SceneObj* object, int32_t id, bool value);
  void SetMaterialTransparency(QEN_SceneObj* object, int32_t id, float value);

  // --- Shadows, kinematics and sounds (game_scene_objects.cpp)
  void SetObjectShadow(QEN_SceneObj* object, bool on, bool children);
  // The kinematic's index, -1 when it did not load.
  int32_t LoadObjectKinematic(QEN_SceneObj* object, const QEN_String& name, bool cached, const QEN_String* folder);
  QEN_Sound* LoadObjectSound3D(QEN_SceneObj* object, const QEN_String& name, int32_t mode, int32_t voices);
  bool DeleteObjectSound(QEN_SceneObj* object, QEN_Sound* sound);
  // Only the 3-D sounds: the plain ones keep playing.
  void StopObjectSounds(QEN_SceneObj* object);

  // --- Transforms and dummies (game_scene_transforms.cpp)
  void CopyTransform(QEN_SceneObj* object, QEN_SceneObj* source);
  void CopyDummyPose(QEN_SceneObj* object, QEN_SceneObj* source, int32_t dummy);
  // eye = target: the object goes back to world space.
  void SetObjectViewMatrix(QEN_SceneObj* object, const Vec3& eye, const Vec3& target, const Vec3& up);
  float ObjectDistance(QEN_SceneObj* object, QEN_SceneObj* other);
  float ObjectDistance2(QEN_SceneObj* object, QEN_SceneObj* other);
  float ObjectDistanceXY(QEN_SceneObj* object, QEN_SceneObj* other);
  void GetDummyMatrix(Matrix* out, QEN_SceneObj* object, const QEN_MeshDummy* dummy);
  // World space also for an object drawn in camera space.
  void GetDummyPosition(Vec3* out, QEN_SceneObj* object, const QEN_MeshDummy* dummy);

  // --- The actor collision check (game_actor_collisions.cpp)
  // True when something was hit; the object reported last goes to
  // *last_collision. With the actor's collide flag off nothing is touched.
  bool CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision);
  QEN_SceneObj* LastHitObject() const { return last_hit_; }

  // --- Actor routes, turning and angles (game_actor_routes.cpp)
  // The actor owns its current route; each call that replaces it deletes
  // the old one through the scene's planner.
  QEN_Route* RouteTo(SceneActor* actor, const Vec3& target, float speed, float turn_rate, bool straight,
                     bool keep_target);
  // Along a track of the scene's route pack; the track, or null (after a
  // log line for a non-empty name it does not find).
  const AniTrack* FollowRoute(SceneActor* actor, const QEN_String& name, float offset, float speed, float turn_rate);
  // 0 without a route, 1 while it is planned, else whether it goes on.
  int32_t ActorRouteMove(SceneActor* actor);
  bool ActorRouteIsCompleted(SceneActor* actor);
  void NewRoute(SceneActor* actor);
  // -1 without a route.
  int32_t AddRoutePoint(SceneActor* actor, const Vec3& point);
  void MakeRoute(SceneActor* actor, float speed, float turn_rate);
  void SetRouteMode(SceneActor* actor, int32_t mode);
  void LookTo(SceneActor* actor, const Vec3& target, float turn_rate);
  bool LookMove(SceneActor* actor);
  float GetAngleX(SceneActor* actor, QEN_SceneObj* other);
  float GetAngleY(SceneActor* actor, QEN_SceneObj* other);
  float GetAngleZ(SceneActor* actor, QEN_SceneObj* other);

  // --- Actor flags (game_actor_flags.cpp)
  int32_t GetUseAngles(SceneActor* actor);
  void SetUseAngles(SceneActor* actor, int32_t mode);
  float GetFloorZ(SceneActor* actor);
  float IsFalling(SceneActor* actor);
  QEN_SceneObj* IsColliding(SceneActor* actor);
  void SetAutoHideObjects(SceneActor* actor, bool on);
  bool GetAutoHideObjects(SceneActor* actor);
  void SetGravity(SceneActor* actor, bool on);
  bool GetGravity(SceneActor* actor);
  void SetZMirror(SceneActor* actor, bool on);
  bool GetZMirror(SceneActor* actor);
  // The floor id under the actor, or under one of its current mesh's
  // dummies when dummy >= 0; -1 without a floor.
  int32_t GetFloorID(SceneActor* actor, int32_t dummy);
  // A footprint under a dummy of the actor's first LOD mesh (the actor's own
  // position without one), drawn in the actor's layer.
  FootPrint* GenerateActorFootPrint(SceneActor* actor, int32_t dummy, QEN_Texture* texture, float life, float size,
                                    float angle, float growth, uint32_t colour, float height_offset);

  // --- Visual-effect emission (game_visual_effects.cpp)
  // One burst of the definition's particles at the position, count times
  // the number it draws; the definition keeps its emitter angles and its
  // place among its groups for the next burst.
  void EmitVisualEffect(VisualEffectDef* definition, const Vec3& position, int32_t count);

  // --- Screen picking (game_picking.cpp)
  // Corners inclusive, in render pixels; a non-empty dummy name tests that
  // dummy's box.
  bool SceneObjIntersects2DRect(QEN_SceneObj* object, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                const QEN_String& dummy);
  // The picked triangle's centroid in world and model space on a hit.
  bool SceneObjPicksPoint(QEN_SceneObj* object, int32_t x, int32_t y, Vec3* world_centre, Vec3* model_centre);

  // The game's footprint back end: the scene's builder while the switch is on.
  FootPrint* GenerateFootPrint(Scene* scene, const FootPrintRequest& request);
  uint8_t footprints_on = 1;

 private:
  // The number of ways a planned route tries: the configured one, or 8.
  int32_t RouteWays();
  SceneObjectLinks links_;
  // The object's children that are scene objects, as they are now: a
  // collision or pick may run scripts that change the list.
  static std::vector<QEN_SceneObj*> ChildObjectsOf(QEN_SceneObj* object);
  QEN_Mesh* LoadLodMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name, float distance,
                        const QEN_String* folder, const QEN_String* texture_folder, bool shared, const char* caller);
  // The engine-wide slot the collision report fills.
  QEN_SceneObj* last_hit_ = nullptr;
  friend struct ActorCollisionPass;
};
