// QEN_Actor: the base of every object placed in a 3-D scene. It holds the
// object's place (position, scale, rotation and the world matrix composed from
// them), its levels of detail with their meshes, its children, its kinematics
// and bone matrices, a script service and the flags word that the scene and
// the renderer read every frame. The renderer's mesh draw reads it through
// DrawableActor, whose fields are the actor's own storage.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "render/drawables.h"
#include "scene3d/qen_object.h"
#include "scene3d/scene_script_service.h"

class KinManager;
class QEN_Kinematic;
class QEN_Mesh;
class Render;
struct QEN_MeshDummy;

constexpr uint64_t kActorTypeMask = 0x1;

// The flags word.
enum ActorFlag : uint32_t {
  ACTOR_INVIEW = 0x1,
  ACTOR_CLIPPING = 0x2,
  ACTOR_VISIBLE = 0x4,
  ACTOR_COLLIDE = 0x8,
  ACTOR_LIGHTING = 0x10,
  ACTOR_FOGGING = 0x20,
  ACTOR_DELETED = 0x40,
  ACTOR_STATIC = 0x80,
  ACTOR_SHADOW = 0x100,
  ACTOR_RECVSHADOW = 0x200,
  ACTOR_BUSYLOADING = 0x400,
  ACTOR_FXTRANSPARENCY = 0x800,
  ACTOR_FLOORPLANE = 0x1000,
  ACTOR_FXCOLOR_MODULATE = 0x2000,
  ACTOR_FXCOLOR_ADD = 0x4000,
  ACTOR_OWNVIEW = 0x8000,
  ACTOR_FXDEPTHFADING = 0x10000,
  ACTOR_FXPIVOT = 0x20000,
  ACTOR_PARENTBONES = 0x40000,
};
constexpr uint32_t kActorDefaultFlags = 0x236;

struct ActorLod {
  float distance = -1.0f;  // negative: no limit
  QEN_Mesh* mesh = nullptr;
  std::vector<QEN_Material*>* materials = nullptr;  // the LOD's own copies, or null
};

struct MotionBlur {
  int32_t count = 0;
  int32_t alphaStep = 0;
  Matrix* ghosts = nullptr;  // newest first
  uint32_t color = 0;        // top byte: the first ghost's alpha
  int32_t countdown = 0;
};

class QEN_Actor : public QEN_Object, public DrawableActor {
 public:
  QEN_Actor();
  ~QEN_Actor() override;

  // --- Virtual operations
  void Move() override;
  void Draw() override;
  QEN_ScriptContext* GetScriptContext() override { return script_.GetScriptContext(); }
  virtual void Init() {}
  virtual void OnMove() {}
  virtual void CalculateBBox(bool all_lods, bool all_kinematics);
  virtual void OnSkinUpdated(Render* render) {}
  virtual void OnKinEvent(int32_t kin_index, int32_t frame, int32_t event_id) {}
  virtual bool UpdateVisibility(const Matrix& view_projection);
  virtual void UpdateWorldMatrix(bool recursive);
  virtual bool AddChild(QEN_Actor* child, QEN_MeshDummy* dummy);
  // False for a child the attach refuses: none, this actor, or an ancestor.
  bool CanAdopt(const QEN_Actor* child) const;
  virtual void RemoveChild(QEN_Actor* child);
  virtual void Unlink();
  virtual bool IsLoaded();
  virtual Vec3 GetPosition() const { return position_; }
  // FTIME for the kinematics; a bare actor steps one unit per move.
  virtual float GetFrameTime() { return 1.0f; }
  virtual void SetPosition(const Vec3& position) { position_ = position; }

  // DrawableActor
  bool GetLighting() const override { return flags & ACTOR_LIGHTING; }
  bool GetFogging() const override { return flags & ACTOR_FOGGING; }
  DrawableMesh* GetLodMesh() override;
  const Matrix* GetDrawBones() const override { return bone_matrices_; }

  // --- Operations
  void GetDummyMatrix(Matrix* out, const QEN_MeshDummy* dummy);
  Vec3 GetDummyPosition(const QEN_MeshDummy* dummy);
  QEN_Actor* FindChild(const QEN_String& name);
  bool IsChild(QEN_Actor* actor);
  Vec3 GetCenterPos();
  void SetBBox(const Vec3& min, const Vec3& max);
  QEN_Material* GetLodMaterial(int32_t lod, int32_t index);
  void SetLod(uint32_t lod);
  void RemoveChildren();
  QEN_Mesh* GetCurrentLodMesh();
  QEN_Mesh* GetLodMeshAt(uint32_t lod);
  QEN_Kinematic* GetKinematic();
  float GetKinFrame();
  int32_t AddKinematic(QEN_Kinematic* kinematic);
  void UpdateBoneMatrices();
  void AllocBoneMatrices();
  void FreeBoneMatrices();
  // Shows the owner's skeleton from now on: its own matrices go and its
  // kinematic step is skipped.
  void BorrowBoneMatrices(QEN_Actor* owner);
  void SetAmbient(uint32_t color);
  bool HasFloorDummy();
  void SetMotionBlur(int32_t count, int32_t alpha_step, uint32_t color);
  void ResetMotionBlur();
  void SetFloorPlane(bool on, float height);
  void SetFXTransparency(bool on, uint8_t alpha);
  void SetFXColor(bool on, uint32_t color, bool add);
  uint32_t GetFXColor() const { return color; }
  uint8_t GetFXAlpha() const { return static_cast<uint8_t>(color >> 24); }
  void SetInView(bool on);
  // Shares the source's meshes, box and bone matrices; the source's end
  // takes them back from every object that shares them.
  void SetReferenceSource(QEN_Actor* source);
  QEN_Actor* GetReferenceSource() const { return reference_; }
  // Hands the tables this actor now has to every object that shows it; run
  // whenever the LOD table, the bone matrices or the kinematic manager change.
  void ShareWithReferrers();

  // Flags that do not cascade.
  bool IsInView() const { return flags & ACTOR_INVIEW; }
  void SetLighting(bool on) { SetFlag(ACTOR_LIGHTING, on); }
  void SetFogging(bool on) { SetFlag(ACTOR_FOGGING, on); }
  void SetVisible(bool on) { SetFlag(ACTOR_VISIBLE, on); }
  bool GetVisible() const { return flags & ACTOR_VISIBLE; }
  void SetCollide(bool on) { SetFlag(ACTOR_COLLIDE, on); }
  bool GetCollide() const { return flags & ACTOR_COLLIDE; }
  void SetClipping(bool on) { SetFlag(ACTOR_CLIPPING, on); }
  bool GetClipping() const { return flags & ACTOR_CLIPPING; }
  void SetDeleted(bool on) { SetFlag(ACTOR_DELETED, on); }
  bool IsDeleted() const { return flags & ACTOR_DELETED; }
  void SetStatic(bool on) { SetFlag(ACTOR_STATIC, on); }
  bool IsStatic() const { return flags & ACTOR_STATIC; }
  void SetShadow(bool on) { SetFlag(ACTOR_SHADOW, on); }
  bool GetShadow() const { return flags & ACTOR_SHADOW; }
  void SetRecvShadow(bool on) { SetFlag(ACTOR_RECVSHADOW, on); }
  bool GetRecvShadow() const { return flags & ACTOR_RECVSHADOW; }
  void SetBusyLoading(bool on) { SetFlag(ACTOR_BUSYLOADING, on); }
  bool IsBusyLoading() const { return flags & ACTOR_BUSYLOADING; }
  void SetDepthFading(bool on) { SetFlag(ACTOR_FXDEPTHFADING, on); }
  bool GetDepthFading() const { return flags & ACTOR_FXDEPTHFADING; }
  // Waits, yielding the processor, until the loader clears the busy bit.
  void WaitWhileBusyLoading() const;

  // Values.
  void SetClippingPlane(int32_t mode) { distance_mode_ = mode; }
  int32_t GetClippingPlane() const { return distance_mode_; }
  void SetShadowRange(float range) { shadow_range_ = range; }
  float GetShadowRange() const { return shadow_range_; }
  void SetRenderValue(float value) { fade = value; }
  float GetRenderValue() const { return fade; }

  // --- Fields the scene, the object classes and the natives use.
  float depth_fade_range_ = 0.0f;
  Vec3 box_[8];
  QEN_String name_;
  uint8_t priority_ = 0;  // the draw layer, 0 to 7
  int32_t class_id_ = 0;
  int32_t sub_class_id_ = 0;
  int32_t last_move_frame_ = -1;
  int32_t last_scheduled_frame_ = -1;
  int32_t last_lod_frame_ = 0;
  int32_t suspended_ = 0;
  int32_t collide_flags_ = -1;
  uint32_t lod_count_ = 0;
  uint32_t current_lod_ = 0;
  ActorLod* lods_ = nullptr;
  CriticalSection lod_lock_;
  Matrix* bone_matrices_ = nullptr;
  uint32_t bone_count_ = 0;
  QEN_Kinematic* pose_kinematic_ = nullptr;
  float pose_frame_ = 0.0f;
  Vec3 position_{0, 0, 0};
  Vec3 scale_{1, 1, 1};
  Quaternion rotation_{0, 0, 0, 0};
  Vec3 pivot_{0, 0, 0};
  KinManager* kin_manager_ = nullptr;
  QEN_Actor* parent_ = nullptr;
  QEN_MeshDummy* parent_dummy_ = nullptr;
  std::vector<QEN_Actor*> children_;
  CriticalSection children_lock_;
  int32_t fixed_lod_ = -1;
  float camera_distance_ = 0.0f;
  MotionBlur* motion_blur_ = nullptr;
  int32_t frame_skip_countdown_ = 0;
  int32_t frame_skip_ = 0;
  uint32_t user_data_ = 0;

  SceneScriptService& ScriptService() { return script_; }

 protected:
  // The renderer the actor's meshes are queued on; the scene's for scene objects.
  virtual Render* GetRender() { return nullptr; }
  // Atomic: the mesh loader clears the busy bit from its own thread.
  void SetFlag(uint32_t bit, bool on) {
    if (on)
      __atomic_fetch_or(&flags, bit, __ATOMIC_ACQ_REL);
    else
      __atomic_fetch_and(&flags, ~bit, __ATOMIC_ACQ_REL);
  }
  bool SharesSource() const { return reference_ != nullptr; }

  SceneScriptService script_;

 private:
  void MoveKinematics();
  void MoveScripts();
  void BoxOverKinematics(QEN_Mesh* mesh, bool all_kinematics);
  bool IsAncestorOf(const QEN_Actor* actor) const;
  void QueueMesh();
  void FreeLods();
  void DropShared();

  int32_t distance_mode_ = 0;
  float shadow_range_ = 0.0f;
  QEN_Actor* reference_ = nullptr;
  std::vector<QEN_Actor*> referrers_;
};
