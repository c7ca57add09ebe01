// What the Scene natives reach of the game: its scene list, its current scene
// and the services scenes report their states to. The application shell
// installs one while a game exists; without one the natives answer neutrally.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "foundation/maths/vector.h"

class QEN_Camera;
class QEN_Mesh;
class QEN_SceneObj;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObject;
class QEN_Sound;
class QEN_Texture;
class Scene;
class SceneActor;
struct FootPrint;
struct FootPrintRequest;
struct VisualEffectDef;

// What a script gives Scene_NewLight, in its argument order.
struct SceneLightSpec {
  QEN_String name;
  int32_t type = 1;
  Vec3 position, target;
  float range = 0.0f, radius = 0.0f;
  uint32_t ambient = 0, diffuse = 0, specular = 0;
  float falloff = 0.0f;
  float attenuation[3] = {0, 0, 0};
  float theta = 0.0f, phi = 0.0f;
};

class SceneNativeHost {
 public:
  virtual ~SceneNativeHost() = default;

  // Made, initialised and listed; null (after the game's log line) on failure.
  virtual Scene* NewScene(const QEN_String& name, const Vec3& cell_size, const Vec3& unused, const Vec3& grid_cell,
                          QEN_ScriptContext* context) = 0;
  virtual void DeleteScene(Scene* scene) = 0;
  virtual void DeleteSceneStart(Scene* scene) = 0;
  // True while more steps remain; false once the scene is gone.
  virtual bool DeleteSceneNext(Scene* scene) = 0;
  // A sub-scene belongs to its master: it leaves the game's list.
  virtual void Unlist(Scene* scene) = 0;
  // The first listed scene of that name, compared without ASCII case.
  virtual Scene* FindScene(const QEN_String& name) { return nullptr; }
  virtual Scene* GetCurrentScene() = 0;
  virtual void SetCurrentScene(Scene* scene) = 0;
  // The configured scene speed factor.
  virtual float SceneSpeedFactor() = 0;
  // The service (resolved by the natives) hears the scene; or no longer.
  virtual void AttachToService(void* service, Scene* scene) = 0;
  virtual void DetachFromService(void* service, Scene* scene) = 0;

  // The world ray through a pixel of the renderer's current camera; false
  // (after the game's log line) without one.
  virtual bool GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction) { return false; }
  // Objects made from object scripts: new, or (cache on) parked in the
  // scene's actor cache; null after the game's console error.
  virtual QEN_SceneObj* NewActor(Scene* scene, const QEN_String& name, const QEN_String& script, const Vec3& position,
                                 QEN_ScriptList* properties, bool cache) {
    return nullptr;
  }
  virtual QEN_SceneObj* CloneActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) { return nullptr; }
  virtual QEN_SceneObj* InstanceActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) { return nullptr; }
  virtual QEN_SceneObj* NewLight(Scene* scene, const SceneLightSpec& light) { return nullptr; }
  // A texture of the game's own set, by name; null when it does not load.
  virtual QEN_Texture* LoadTexture(const QEN_String& name, QEN_ScriptContext* context) { return nullptr; }
  // The game's footprint back end: null while its footprint switch is off.
  virtual FootPrint* GenerateFootPrint(Scene* scene, const FootPrintRequest& request) { return nullptr; }
  // One burst of the definition's particles; a null one makes nothing.
  virtual void EmitVisualEffect(VisualEffectDef* definition, const Vec3& position, int32_t count) {}
  // Sets the game's frame time unit and answers the one it replaces.
  virtual float SwapFrameTime(float ftime) { return ftime; }
  // Gives an object its own look-at view, or drops it when eye equals target.
  virtual void SetObjectViewMatrix(QEN_SceneObj* object, const Vec3& eye, const Vec3& target, const Vec3& up) {}
  // An object's LOD table and meshes through the game's back ends, which
  // keep the LODs' material copies in step. LoadObjectMesh answers null
  // after the game's log line; folders may be null for the scene's own.
  virtual void SetObjectNumLods(QEN_SceneObj* object, int32_t count) {}
  virtual void SetObjectMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) {}
  virtual QEN_Mesh* LoadObjectMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& file, float distance,
                                   bool duplicate, const QEN_String* folder, const QEN_String* texture_folder) {
    return nullptr;
  }
  // Screen tests in back-buffer pixels through the scene camera; the
  // rectangle's corners are inclusive.
  virtual bool ObjectIntersectsRect(QEN_SceneObj* object, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                    const QEN_String& dummy) {
    return false;
  }
  virtual bool ObjectPicksPoint(QEN_SceneObj* object, int32_t x, int32_t y, Vec3* world_centre, Vec3* model_centre) {
    return false;
  }
  // The game's free-standing cameras: made, initialised and listed; a
  // camera the list does not hold is left alone by DeleteCamera.
  virtual QEN_Camera* NewCamera(const QEN_String& name, QEN_ScriptContext* context) { return nullptr; }
  virtual void DeleteCamera(QEN_Camera* camera) {}
  virtual void CameraLinkScript(QEN_Camera* camera, const QEN_String& script) {}
  // The folder camera paths load from.
  virtual QEN_String GetCameraPath() { return QEN_String(); }
  // The game's scene-object back ends: a fresh LOD table of that many
  // entries, one entry's mesh and distance, and the pose of another object's
  // dummy (its own pose for a number its mesh lacks).
  virtual void SetNumLods(QEN_SceneObj* object, int32_t count) {}
  virtual void SetMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) {}
  virtual void CopyDummyPose(QEN_SceneObj* object, QEN_SceneObj* source, int32_t dummy) {}
  // Gives the object a context of the game's main kind on the script, with
  // no start state; the object runs it from now on.
  virtual void BindObjectContext(QEN_SceneObj* object, QEN_ScriptObject* script) {}
  // The renderer's distance fog, set through the game.
  virtual void SetFogEnable(bool on) {}
  virtual void SetFogStart(float distance) {}
  virtual void SetFogEnd(float distance) {}
  virtual void SetFogColor(uint32_t argb) {}

  // The game's actor back ends behind the Actor class. The actor owns its
  // route; each call that makes one first deletes the old one. Without a
  // game, or where the game has no such back end, they answer neutrally.
  virtual bool ActorRouteTo(SceneActor* actor, const Vec3& target, float speed, float turn_rate) { return false; }
  // The track's index, -1 without the scene's pack or the track, 0 for an
  // empty name.
  virtual int32_t ActorFollowAniRoute(SceneActor* actor, const QEN_String& track, float offset, float speed,
                                      float turn_rate) {
    return 0;
  }
  // 0 without a route, 1 while it is planned or moving, 0 once it ended.
  virtual int32_t ActorRouteMove(SceneActor* actor) { return 0; }
  virtual bool ActorRouteIsCompleted(SceneActor* actor) { return true; }
  virtual void ActorNewRoute(SceneActor* actor) {}
  virtual void ActorAddRoutePoint(SceneActor* actor, const Vec3& point) {}
  virtual void ActorMakeRoute(SceneActor* actor, float speed, float turn_rate) {}
  virtual void ActorSetRouteMode(SceneActor* actor, int32_t mode) {}
  virtual void ActorLookTo(SceneActor* actor, const Vec3& target, float turn_rate) {}
  // True while the heading still turns.
  virtual bool ActorLookMove(SceneActor* actor) { return false; }
  // Signed angle about axis 0, 1 or 2 towards the other object.
  virtual float ActorGetAngle(SceneActor* actor, QEN_SceneObj* other, int axis) { return 0.0f; }
  virtual int32_t ActorGetUseAngles(SceneActor* actor) { return 0; }
  virtual void ActorSetUseAngles(SceneActor* actor, int32_t setting) {}
  // The floor id under the actor or one of its dummies; -1 without a floor.
  virtual int32_t ActorGetFloorID(SceneActor* actor, int32_t dummy) { return -1; }
  // A footprint under a dummy of the actor; null when none is made.
  virtual FootPrint* ActorGenerateFootPrint(SceneActor* actor, int32_t dummy, const FootPrintRequest& request) {
    return nullptr;
  }
  // The source's placement (world placement when it hangs on a parent).
  virtual void CopyObjectProperties(QEN_SceneObj* object, QEN_SceneObj* source) {}
  // Scene-object materials through the game's back ends: copies per LOD
  // (lod < 0: every LOD; false after the game's log line for a missing LOD),
  // a texture put into a layer of every LOD (warnings to the calling
  // script), and the current LOD's material by index (a negative index
  // changes nothing).
  virtual bool DuplicateObjectMaterials(QEN_SceneObj* object, int32_t lod) { return false; }
  virtual void SetObjectMaterialTexture(QEN_SceneObj* object, int32_t index, QEN_Texture* texture, int32_t channel,
                                        int32_t layer, QEN_ScriptContext* context) {}
  virtual void SetObjectMaterialDiffuseTransform(QEN_SceneObj* object, int32_t index, int32_t layer,
                                                 const Vec3& translation, const Vec3& rotation, const Vec3& scale) {}
  enum class MaterialColour { kDiffuse, kAmbient, kSpecular };
  virtual void SetObjectMaterialColour(QEN_SceneObj* object, int32_t index, MaterialColour which, uint32_t argb) {}
  virtual void SetObjectMaterialTwoSided(QEN_SceneObj* object, int32_t index, bool on) {}
  virtual void SetObjectMaterialTransparency(QEN_SceneObj* object, int32_t index, float value) {}
  // A 3-D sound at the object's position, loaded from the folder its name
  // gives; the sound device's folders are the same afterwards.
  virtual QEN_Sound* LoadObjectSound3D(QEN_SceneObj* object, const QEN_String& name, int32_t option, int32_t count) {
    return nullptr;
  }
};

void SetSceneNativeHost(SceneNativeHost* host);
SceneNativeHost* GetSceneNativeHost();
