// What the Scene natives reach of the game: its scene list, its current scene
// and the services scenes report their states to. The application shell
// installs one while a game exists; without one the natives answer neutrally.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"
#include "foundation/maths/vector.h"

class QEN_ScriptContext;
class Scene;
struct FootPrint;
struct FootPrintRequest;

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
  virtual Scene* GetCurrentScene() = 0;
  virtual void SetCurrentScene(Scene* scene) = 0;
  // The configured scene speed factor.
  virtual float SceneSpeedFactor() = 0;
  // The service (resolved by the natives) hears the scene; or no longer.
  virtual void AttachToService(void* service, Scene* scene) = 0;
  virtual void DetachFromService(void* service, Scene* scene) = 0;
  // The game's footprint back end: null while its footprint switch is off.
  virtual FootPrint* GenerateFootPrint(Scene* scene, const FootPrintRequest& request) = 0;
};

void SetSceneNativeHost(SceneNativeHost* host);
SceneNativeHost* GetSceneNativeHost();
