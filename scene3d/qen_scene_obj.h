// QEN_SceneObj: the actor that lives in a scene. It keeps the textures,
// sounds and kinematics it loaded through the scene so they go with it, its
// world bounds (with the world boxes of its mesh dummies), its complements,
// and turns kinematic events and the end of its draw into script events.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/maths/bounding_box.h"
#include "scene3d/qen_actor.h"
#include "scene3d/scene_grids.h"

class QEN_Scene;
class QEN_ScriptObjectFunction;
class QEN_Sound;
class QEN_Texture;

constexpr uint64_t kSceneObjTypeMask = 0x400000;

class QEN_SceneObj : public QEN_Actor {
 public:
  explicit QEN_SceneObj(QEN_Scene* scene);
  ~QEN_SceneObj() override;

  // --- Virtual operations
  void Move() override;
  void Init() override;
  // Particles riding on the object go with it; then the children and parent.
  void Unlink() override;
  void CalculateBBox(bool all_lods, bool all_kinematics) override;
  void OnKinEvent(int32_t kin_index, int32_t frame, int32_t event_id) override;
  void UpdateWorldMatrix(bool recursive) override;
  bool AddChild(QEN_Actor* child, QEN_MeshDummy* dummy) override;
  void RemoveChild(QEN_Actor* child) override;
  // The game's FTIME through the scene.
  float GetFrameTime() override;
  virtual void OnHit(QEN_SceneObj* other, float force, const Vec3& point, QEN_MeshDummy* dummy) {}
  virtual void OnSceneCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                                QEN_MeshDummy* other_dummy) {}
  virtual void OnActorCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                                QEN_MeshDummy* other_dummy) {}
  virtual void Stop() { script_.Stop(); }
  virtual void Start() { script_.Start(); }

  // --- Resources loaded through the object
  QEN_Texture* LoadTexture(const QEN_String& name, int32_t flags, const QEN_String* folder);
  QEN_Texture* FindTexture(const QEN_String& name);
  void DeleteTexture(QEN_Texture* texture);
  void DeleteTextures();
  QEN_Sound* LoadSound(const QEN_String& name, int32_t mode, int32_t voices);
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices);
  QEN_Sound* FindSound(const QEN_String& name);
  void DeleteSound(QEN_Sound* sound);
  void DeleteSounds(bool plain, bool three_d);
  void StopAllSounds(bool plain, bool three_d);
  void SetSound3DRadius(float radius);
  void UpdateSound3DPositions();
  QEN_Kinematic* LoadKinematic(const QEN_String& name, bool cached, const QEN_String* folder);
  void DeleteKinematic(QEN_Kinematic* kinematic);
  void DeleteKinematics();
  void DeleteMesh(QEN_Mesh* mesh);
  void DeleteMeshes();
  int32_t GetNumBones();

  // --- Bounds and distance
  void UpdateWorldBounds(bool force);
  float UpdateCameraDistance(const Vec3& point);
  void SetCameraDistance(float value);

  // --- Complements
  void AddComplement(QEN_SceneObj* object);
  // Whether the object was one of the complements.
  bool RemoveComplement(QEN_SceneObj* object);
  // Empties the list; the complements in creation order.
  std::vector<QEN_SceneObj*> TakeComplements();
  size_t GetNumComplements();

  // --- Attached companion: moved and given its level of detail along with
  // this object. Not owned; either end going away clears the link.
  void SetCompanion(QEN_SceneObj* companion);
  QEN_SceneObj* GetCompanion() const { return companion_; }

  QEN_Scene* GetScene() const { return scene_; }
  void SetScene(QEN_Scene* scene) { scene_ = scene; }
  const std::vector<QEN_Texture*>& Textures() const { return textures_; }
  const std::vector<QEN_Sound*>& Sounds() const { return sounds_; }
  const std::vector<QEN_Sound*>& Sounds3D() const { return sounds3d_; }
  const std::vector<QEN_Kinematic*>& Kinematics() const { return kinematics_; }
  QEN_ScriptObjectFunction* GetPostDrawFunction() const { return post_draw_; }
  // Runs the object script's "PostDraw" after the object is drawn.
  void PostDraw();

  uint8_t collide_as_static_ = 1;
  int32_t floor_region_ = 0;
  int32_t floor_ = 0;
  BoundingBox world_box_;
  float col_radius_ = 0.0f;
  float move_radius_ = 0.0f;
  int32_t processed_stamp_ = 0;
  int32_t visit_stamp_ = 0;
  int32_t bounds_stamp_ = -1;
  std::vector<BoundingBox> dummy_boxes_;
  std::vector<QEN_MeshDummy*> dummy_pointers_;
  QEN_Mesh* dummy_mesh_ = nullptr;
  // Set while the object moves as a dynamic object; owned by the scene.
  SceneDynamicEntry* dynamic_entry_ = nullptr;
  // The faces of the object's floor mesh, null until it has one; owned.
  FloorFaceList* floor_faces_ = nullptr;
  // The frames in which the object was last moved and last given a level of
  // detail as another object's companion, so it is handled once a frame.
  int32_t companion_move_frame_ = -1;
  int32_t companion_lod_frame_ = -1;

 protected:
  Render* GetRender() override;

  QEN_Scene* scene_;

 private:
  std::vector<QEN_Texture*> textures_;
  std::vector<QEN_Sound*> sounds_;
  std::vector<QEN_Sound*> sounds3d_;
  std::vector<QEN_Kinematic*> kinematics_;
  std::vector<QEN_SceneObj*> complements_;
  CriticalSection complements_lock_;
  QEN_ScriptObjectFunction* post_draw_ = nullptr;
  void DropCompanionLinks();

  QEN_SceneObj* companion_ = nullptr;
  // The objects whose companion this one is.
  std::vector<QEN_SceneObj*> companion_of_;
};
