// QEN_Scene: one 3-D world. It keeps its objects in lists by class id, the
// resources they share in lists of the references it took, and walks a small
// state machine: loading, initialising and clearing run one step per call so
// a script can show progress between frames. A sub-scene shares its top
// master's caches, radii and folders and records what it took itself.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_iunknown.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene_callbacks.h"
#include "scene3d/scene_grids.h"
#include "scene3d/scene_hits.h"
#include "scene3d/scene_resource_list.h"

class QEN_Array;
class QEN_Camera;
class QEN_Kinematic;
class QEN_Mesh;
class QEN_Scene;
class QEN_SceneLight;
class QEN_SceneObj;
class QEN_Script;
class QEN_ScriptList;
class QEN_ScriptObject;
class QEN_Sound;
class QEN_Texture;
class ParticleManager;
class QEN_PixelShader;
class QEN_RenderTarget;
class QEN_ScriptValue;
class QEN_SceneDeferredEffect_BLUR;
class QEN_SceneDeferredEffect_DOF;
class QEN_SceneDeferredEffect_GLOW;
class QEN_SceneDeferredEffect_HDR;
class QEN_SceneDeferredEffect_MODULATE;
class QEN_SceneDeferredEffect_SCALE;
class QEN_SceneDeferredEffect_SHADOW;
class QEN_SceneDeferredEffect_SSAO;
class QEN_VertexDeclaration;
class QEN_VertexShader;
class Render;
struct FootPrint;
struct VisualEffectDef;
class SceneHost;
class SceneSoundDevice;
class SceneStateService;

// One object record of a scene file, kept from LoadOBJ_Start to Group.
struct SceneRecord {
  int32_t group = 0;
  QEN_String name;
  QEN_String script;  // source text; "@name" for a mesh-only object of another mesh
  Vec3 position;
  Quaternion rotation;
  Vec3 scale{1, 1, 1};
  Vec3 box_min, box_max;
  // What the application scene built for the record (a scene object, or the
  // game's platform service object); null when it built none or the loader
  // finishes the record.
  mutable void* created = nullptr;
};

constexpr uint64_t kSceneTypeMask = 0x200000;

enum SceneState : int32_t {
  SCENE_STATE_EMPTY = 0,
  SCENE_STATE_LOADING = 1,
  SCENE_STATE_INITIALIZING = 2,
  SCENE_STATE_READY = 3,
  SCENE_STATE_CLEARING = 4,
  SCENE_STATE_DESTROYING = 5,
};
constexpr int32_t SCENE_NOTIFY_CHANGESTATE = 0;
constexpr int kSceneClassLists = 256;
constexpr int kSceneDrawLayers = 8;
constexpr int kSceneMaxFrameLights = 250;
// What the debug overlay draws.
enum SceneDebugFlag : int32_t {
  SCENE_DEBUG_FLAG_BBOX = 1,
  SCENE_DEBUG_FLAG_DUMMIES = 2,
  SCENE_DEBUG_FLAG_WBOX = 4,
  SCENE_DEBUG_FLAG_FLOOR = 8,
  SCENE_DEBUG_FLAG_SUBSCENE = 16,
  SCENE_DEBUG_FLAG_CELLS = 32,  // collision cells around the focus object
  SCENE_DEBUG_FLAG_MAINLIGHT = 64,
};
constexpr float kSubSceneCell = 10000.0f;
constexpr uint32_t kSubSceneCheckMs = 10000;

// Folder kinds, in the scene's order.
enum SceneFolder : int32_t {
  SCENE_FOLDER_SCRIPT,
  SCENE_FOLDER_MESH,
  SCENE_FOLDER_KINEMATIC,
  SCENE_FOLDER_TEXTURE,
  SCENE_FOLDER_SOUND,
  SCENE_FOLDER_COUNT
};

struct SceneLink {
  QEN_Scene* scene = nullptr;
  QEN_Scene* master = nullptr;
  uint32_t last_check = 0;  // engine ticks of the last unload check
  uint8_t auto_clear = 1;
  uint8_t active = 0;
};

class QEN_Scene : public QEN_IUnknown {
 public:
  explicit QEN_Scene(const Vec3& cell_size);
  ~QEN_Scene() override;

  // --- Virtual operations
  // Stores what the scene works with; always true. The host is the game.
  virtual bool Init(const QEN_String& name, const QEN_String& folder, QEN_Script* script, Render* render,
                    SceneSoundDevice* sound, SceneHost* host);
  virtual void Move(const Vec3& centre);
  virtual QEN_SceneObj* CreateObject(const SceneRecord* record);
  virtual int32_t GetFloorID(void* material) { return 1; }
  virtual void OnLoadProgress(int32_t index, const SceneRecord* record) {}
  virtual void Start();
  virtual void Pause(int32_t class_id);
  virtual void Resume(int32_t class_id);
  virtual void ReportScriptError(const QEN_String& text);
  virtual void DrawLayerServices(int32_t layer) {}
  virtual void BeginInit();
  virtual bool InitStep() { return true; }
  virtual void EndInit();

  // The game's mesh-loaded listener: the scene is the first argument; a
  // first material naming a pixel shader gets it compiled from "<name>.fx".
  static void OnMeshLoaded(void* mesh, QEN_Array* arguments);
  // The floor set-up of a loaded "floor.msh" and its "floor_alpha.png" (the
  // sixth diffuse entry of the first material).
  static void OnFloorMeshLoaded(void* mesh, QEN_Array* arguments);

  // --- States
  void SetState(int32_t state);
  int32_t GetState() const { return state_; }
  void UpdateState();
  bool Clear_Start();
  bool Clear_Next();
  void ClearAll();
  void PurgeDeleted();
  void SetService(SceneStateService* service, const QEN_String& function);
  SceneStateService* GetService() const { return state_service_; }
  const QEN_String& GetStateFunction() const { return state_function_; }
  // While set, Move leaves loading and clearing alone (the streaming natives).
  void SetStreamingActive(bool on);
  bool IsStreamingActive() const;

  // --- The scene file: read at once, objects made one per call.
  bool LoadOBJ_Start(const QEN_String& file_name);
  int32_t LoadNextObject();
  bool Group();
  void LoadOBJ_Next(QEN_SceneObj* object, const SceneRecord& record, QEN_ScriptObject* script);
  void AddRecordBounds();
  // One record's box, placed by its record, into the bounds.
  void AddRecordBoxToBounds(const SceneRecord& record);
  void AddObjectBounds(const Vec3& world_min, const Vec3& world_max);
  const std::vector<SceneRecord>& GetRecords() const { return records_; }
  const std::vector<std::pair<int32_t, int32_t>>& GetLinks() const { return links_; }
  QEN_Mesh* GetSkyMesh() const { return sky_mesh_; }
  // LODs from the script's "mesh" list (name, distance, name, ...) and
  // kinematics from its "kin" list; false leaves the object without them.
  bool LoadMeshesAndKinematics(QEN_SceneObj* object, QEN_ScriptObject* script, bool cached, bool kin_cached,
                               bool synchronous);
  // Releases one reference through every scene on the way to the top master.
  bool DeleteScriptObject(QEN_ScriptObject* script);
  // An object script from source text or, without text, from the script
  // folder (cached ones reused); a "scriptRef" loads the shared script it
  // names and the referring scripts collect in the list. With an object, the
  // object runs the script in a new context whose properties take the
  // listed scripts' values.
  QEN_ScriptObject* LoadObjectScript(const QEN_String& name, const QEN_String& text, QEN_SceneObj* object,
                                     std::vector<QEN_ScriptObject*>* list, bool cached);
  QEN_ScriptObject* FindCachedScript(const QEN_String& name, std::vector<QEN_ScriptObject*>* list);
  // An empty script object of that name (the native class's properties, if
  // one has the name), kept in the top master's list like a loaded script.
  QEN_ScriptObject* NewScriptObject(const QEN_String& name);
  size_t CountScripts(QEN_ScriptObject* script) const;
  // A new context on the script ("Initial" state) for the object, starting
  // from the listed scripts' property values.
  void BindObjectScript(QEN_SceneObj* object, QEN_ScriptObject* script, const std::vector<QEN_ScriptObject*>* list);
  bool IsFloorMeshPending() const { return floor_mesh_pending_ != 0; }

  // --- Meshes: loaded in the top master, listed once per reference in every
  // scene on the way; the last reference frees the mesh.
  QEN_Mesh* LoadMesh(const QEN_String& name, bool cached, bool synchronous, const QEN_String* folder,
                     const QEN_String* texture_folder);
  QEN_Mesh* NewMesh(const QEN_String& name);
  bool DeleteMesh(QEN_Mesh* mesh);
  size_t CountMeshes(QEN_Mesh* mesh) const;

  // --- Progress, radii, masters
  int32_t GetLoadIndex() const;
  int32_t GetLoadTotal() const;
  int32_t GetInitIndex() const;
  int32_t GetInitTotal() const;
  float GetLoadRadius() const { return TopMaster()->load_radius_; }
  float GetDrawRadius() const { return TopMaster()->draw_radius_; }
  float GetMoveRadius() const { return TopMaster()->move_radius_; }
  QEN_Scene* GetMaster() const;
  const QEN_Scene* TopMaster() const;
  QEN_Scene* TopMaster();
  SceneLink* AddSubScene(QEN_Scene* sub_scene);
  SceneLink* GetLink() const { return link_; }
  const std::vector<SceneLink*>& GetAllLinks() const { return all_links_; }
  const std::vector<SceneLink*>& GetActiveLinks() const { return active_links_; }

  // --- Objects
  void AttachObject(QEN_SceneObj* object);
  void DetachObject(QEN_SceneObj* object);
  void DeleteObject(QEN_SceneObj* object);
  bool HasObject(QEN_SceneObj* object) const;
  // Counts, index walks and name lookups take in ready sub-scenes.
  int32_t GetNumObjects(int32_t class_id) const;
  QEN_SceneObj* GetObjectByIndex(uint32_t index, int32_t class_id) const;
  QEN_SceneObj* FindObject(const QEN_String& name, int32_t class_id) const;
  bool IsReady() const;
  bool IsLoading() const;
  void CallObjectsFunction(const QEN_String& name, int32_t class_id, int32_t mask, QEN_ScriptList* arguments);
  void CallFunctionOnAllObjects(const QEN_String& name);
  // The object leaves the grid or its dynamic entry while it is followed.
  bool SetFocusObject(QEN_SceneObj* object);
  QEN_SceneObj* GetFocusObject() const { return focus_object_; }
  void SetFadeRange(float range, int32_t class_id);
  const std::vector<QEN_SceneObj*>& GetClassList(int32_t class_id) const { return class_lists_[class_id & 255]; }
  // Sky objects leave their scene's lists; the clear destroys them.
  bool AddSkyObject(QEN_SceneObj* object);
  QEN_SceneObj* FindSkyObject(const QEN_String& name) const;
  QEN_SceneLight* SetMainLight(QEN_SceneLight* light);
  QEN_SceneLight* GetMainLight() const { return main_light_; }
  void ForgetMainLight() { main_light_ = nullptr; }
  // Objects the scene frees with itself but keeps out of its lists: the
  // actor cache.
  void AddOwnedObject(QEN_SceneObj* object) { owned_objects_.push_back(object); }
  const std::vector<QEN_SceneObj*>& GetOwnedObjects() const { return owned_objects_; }
  void RemoveOwnedObject(QEN_SceneObj* object);
  void RemoveFromDrawLayers(QEN_SceneObj* object);
  std::vector<QEN_SceneObj*>& DrawLayer(int layer) { return draw_layers_[layer & 7]; }

  // --- Bounds and grids
  void SetSize(const Vec3& bounds_min, const Vec3& bounds_max);
  // One corner; true when the grid size changed (the grids follow it).
  bool SetBMin(const Vec3& corner);
  bool SetBMax(const Vec3& corner);
  Vec3 GetBMin() const;
  Vec3 GetBMax() const;
  bool ComputeGridSize();
  void BuildGrids();
  bool AddStatic(QEN_SceneObj* object, float move_radius = 0.0f);
  void RemoveStatic(QEN_SceneObj* object);
  // The caller keeps the entry in the object's dynamic_entry_.
  SceneDynamicEntry* AddDynamic(QEN_SceneObj* object, float move_radius, int32_t move_value, int32_t move_mode);
  bool UpdateDynamic(SceneDynamicEntry* entry);
  void RemoveDynamic(SceneDynamicEntry* entry);
  void BlockCollisionCells(QEN_SceneObj* object);
  void ClearCollisionCells(QEN_SceneObj* object);
  void ApplyFloorToCollisionMap(int32_t floor_id);
  int32_t FindFloorGroup(const Vec3& point) const;
  SceneLink* GetSubSceneFromPos(const Vec3& point) const;
  void SetLoadRadius(float radius);
  // Kept by the master: a sub-scene hands the value up.
  void SetResourceLoadSyncMode(int32_t value);
  int32_t GetResourceLoadSyncMode() const { return TopMaster()->resource_load_sync_mode_; }
  int32_t GetStaticColumns() const { return static_columns_; }
  int32_t GetStaticRows() const { return static_rows_; }
  const SceneStaticCell* GetStaticCell(int32_t column, int32_t row) const;
  const std::vector<QEN_SceneObj*>& GetStaticList() const { return static_list_; }
  const std::vector<SceneDynamicEntry*>& GetPlainEntries() const { return plain_entries_; }
  const std::vector<SceneDynamicEntry*>& GetRadiusEntries() const { return radius_entries_; }
  uint32_t GetSubSceneColumns() const { return sub_columns_; }
  uint32_t GetSubSceneRows() const { return sub_rows_; }
  // Test hook: asked before each grid or floor array is allocated ("cellcollide",
  // "cellfloor", "static", "floorfaces"); false fails that allocation.
  using AllocHook = bool (*)(const char* what);
  static void SetAllocHook(AllocHook hook);

  // --- Floor faces and cells
  // The target gets an empty list when it has none; a filled list is refused.
  bool FillFloorFaces(QEN_Mesh* mesh, FloorFaceList** target, const Matrix& matrix);
  void ClearFloorFaces(FloorFaceList* list);
  bool LoadFloorFaces(const QEN_String& folder, const QEN_String& name, FloorFaceList** target,
                      const Matrix& matrix);
  // Loads as LoadFloorFaces does but keeps the faces the target already has;
  // those leave the cells they were in (their addresses change).
  bool AppendFloorFaces(const QEN_String& folder, const QEN_String& name, FloorFaceList** target, const Matrix& matrix);
  FloorFaceList* AddFloorFacesToCells(FloorFaceList* list);
  void RemoveFloorFacesFromCells(FloorFaceList* list);
  bool GetCellIndex(const Vec3& point, int32_t* column, int32_t* row) const;
  Vec3 GetCellCenter(int32_t column, int32_t row) const;
  int32_t GetCellColumns() const { return cell_columns_; }
  int32_t GetCellRows() const { return cell_rows_; }
  const std::vector<SceneLink*>* GetSubSceneGridCell(const Vec3& point) const;
  SceneLink* FindCellSubScene(int32_t* column, int32_t* row) const;
  bool GetCellCollision(int32_t column, int32_t row) const;
  void SetCellCollision(int32_t column, int32_t row, uint8_t value);
  std::vector<FloorFace*>* GetCellFloorFaces(int32_t column, int32_t row);
  bool GetCellCollisionAt(const Vec3& point) const;
  void SetCellCollisionAt(const Vec3& point, uint8_t value);
  std::vector<FloorFace*>* GetCellFloorFacesAt(const Vec3& point);
  FloorFaceList& GetFloorFaceList() { return floor_face_list_; }

  // --- Folders: a sub-scene asks its top master; an empty folder falls back
  // on the game's folder of that kind.
  QEN_String GetScriptFolder() const { return GetFolder(SCENE_FOLDER_SCRIPT); }
  QEN_String GetMeshFolder() const { return GetFolder(SCENE_FOLDER_MESH); }
  QEN_String GetKinematicFolder() const { return GetFolder(SCENE_FOLDER_KINEMATIC); }
  QEN_String GetTextureFolder() const { return GetFolder(SCENE_FOLDER_TEXTURE); }
  QEN_String GetSoundFolder() const { return GetFolder(SCENE_FOLDER_SOUND); }
  // This scene's own folders as last set, possibly empty.
  QEN_String GetOwnFolder(SceneFolder kind) const { return folders_[kind]; }
  QEN_String GetOwnScriptFolder() const { return folders_[SCENE_FOLDER_SCRIPT]; }
  QEN_String GetOwnMeshFolder() const { return folders_[SCENE_FOLDER_MESH]; }
  QEN_String GetOwnKinematicFolder() const { return folders_[SCENE_FOLDER_KINEMATIC]; }
  QEN_String GetOwnTextureFolder() const { return folders_[SCENE_FOLDER_TEXTURE]; }
  QEN_String GetOwnSoundFolder() const { return folders_[SCENE_FOLDER_SOUND]; }
  void SetOwnFolder(SceneFolder kind, const QEN_String& folder) { folders_[kind] = folder; }

  // --- Textures and sounds: loaded in the top master, listed in every scene
  // on the way.
  QEN_Texture* LoadTexture(const QEN_String& name, int32_t reuse, const QEN_String* folder);
  bool DeleteTexture(QEN_Texture* texture);
  QEN_Sound* LoadSound(const QEN_String& name, int32_t mode, int32_t voices);
  QEN_Sound* LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices);
  bool DeleteSound(QEN_Sound* sound);
  void StopSounds();
  void PauseSounds();
  void ContinueSounds();
  size_t CountTextures(QEN_Texture* texture) const;
  size_t CountSounds(QEN_Sound* sound) const;
  size_t TextureCount() const { return textures_.Count(); }
  size_t SoundCount() const { return sounds_.Count(); }

  // --- Kinematics: read (or, cached, shared) in the top master and listed in
  // every scene on the way, like textures.
  QEN_Kinematic* LoadKinematic(const QEN_String& name, bool cached, const QEN_String* folder);
  bool DeleteKinematic(QEN_Kinematic* kinematic);
  size_t CountKinematics(QEN_Kinematic* kinematic) const;

  // --- Queries: game thread only (the floor state and the visit stamp are
  // shared by every scene). Each overwrites hit_; non-finite input misses.
  bool GetObjectsInRadius(const Vec3& point, float radius, std::vector<QEN_SceneObj*>* list, bool statics,
                          bool dynamics, SceneObjectFilter filter, int32_t maximum);
  bool TestSegmentObject(QEN_SceneObj* object, const Vec3& start, const Vec3& end, Vec3* out,
                         std::vector<SceneHitRecord>* hits);
  bool TestSphereObject(QEN_SceneObj* object, const Vec3& centre, float radius, Vec3* out);
  bool SegmentQuery(const Vec3& start, const Vec3& end, Vec3* out, bool statics, bool dynamics, bool nearest);
  bool SphereQuery(const Vec3& centre, float radius, Vec3* out, bool statics, bool dynamics, bool nearest);
  bool GetSegmentHits(const Vec3& start, const Vec3& end, bool statics, bool dynamics,
                      std::vector<SceneHitRecord>* list);
  bool GetFloorZ(const Vec3& point, float h, Vec3* out_point, Vec3* out_normal, bool faces, bool objects,
                 bool first);
  void GetObjectFloorHits(QEN_SceneObj* object, const Vec3& point, float h, std::vector<SceneFloorHit>* list);
  bool GetRayCollision(const Vec3& start, const Vec3& end, Vec3* out_point, Vec3* out_normal);
  static void InsertFloorHit(std::vector<SceneFloorHit>* list, const SceneFloorHit& hit);
  SceneHitRecord hit_;

  // --- Frame: which objects are seen and moved, and their draw by layer.
  virtual bool Draw();
  void MoveStaticObject(QEN_SceneObj* object);
  void MovePlainEntry(SceneDynamicEntry* entry);
  void MoveRadiusEntry(SceneDynamicEntry* entry);
  bool SelectLod(QEN_SceneObj* object);
  void DrawLayer();
  int32_t CountPassObjects();
  bool BindLights();
  void ClearLights() { light_count_ = 0; }
  void DrawSky();
  // Drawn after the sky; the application scene holds the flares.
  virtual void DrawLensFlares() {}
  // The clear lets the flare textures go (the application scene holds them).
  virtual void ReleaseLensFlares() {}
  void DrawActor(QEN_SceneObj* object, bool force);
  void DrawDebugOverlay();
  void DrawDebugObject(QEN_SceneObj* object);
  void DrawFloorFaces(const FloorFaceList& faces);
  void MoveActor(QEN_SceneObj* object);
  // The camera that drives the scene; a sub-scene without one uses its master's.
  virtual QEN_Camera* GetFrameCamera() const;
  QEN_Camera* frame_camera_ = nullptr;
  Matrix view_projection_ = Matrix::Identity();
  int32_t view_stamp_ = 0;
  int32_t drawn_count_ = 0, culled_count_ = 0, tested_count_ = 0, moved_count_ = 0, update_count_ = 0;
  uint8_t drawn_this_frame_ = 0;
  int32_t debug_flags_ = 0;
  uint8_t lighting_on_ = 1, fog_on_ = 0, specular_on_ = 0;
  uint8_t floor_visible_ = 0, objects_visible_ = 1;
  // Drawn with the global transform. The floor mesh is not owned here; the
  // sky mesh (declared with the scene file's state) is the loader's.
  QEN_Mesh* floor_mesh_ = nullptr;
  // The frame's lights ({light, distance}), filled by the application scene.
  std::array<SceneDistanceRecord, kSceneMaxFrameLights> light_table_{};
  int32_t light_count_ = 0, previous_light_count_ = 0;
  const std::vector<QEN_SceneObj*>& GetSkyObjects() const { return sky_objects_; }

  // --- Particles, footprints and visual-effect definitions (qen_scene_effects.cpp)
  // Made by Init; made there on first use for a scene not yet initialised.
  ParticleManager* GetParticleManager();
  // The scene owns the footprint from here on; one that does not grow is
  // fitted to the floor at once.
  void AddFootPrint(int32_t priority, FootPrint* footprint);
  bool UpdateFootPrint(FootPrint* footprint);
  void UpdateFootPrints();
  void DrawFootPrints(int32_t layer);
  void DeleteFootPrint(FootPrint* footprint);
  void ClearFootPrints();
  bool HasFootPrint(const FootPrint* footprint) const;
  const std::vector<FootPrint*>& FootPrints() const { return footprints_; }
  VisualEffectDef* NewVisualEffect(const QEN_String& name);
  // Null folders take the scene's own.
  VisualEffectDef* LoadVisualEffect(const QEN_String& name, bool search_first, const QEN_String* texture_folder,
                                    const QEN_String* mesh_folder);
  VisualEffectDef* FindVisualEffect(const QEN_String& name);
  void DeleteVisualEffect(VisualEffectDef* definition);
  const std::vector<VisualEffectDef*>& VisualEffects() const { return visual_effects_; }
  // How far above and below a footprint's vertices the floor is looked for.
  float floor_search_height_ = 100.0f;
  // --- Properties, the floor, the global transform, the deferred pipeline
  // and its post effects (qen_scene_properties.cpp, qen_scene_deferred.cpp).
  void SetProperty(uint32_t id, const QEN_ScriptValue& value);
  // Writes nothing for an id without a value.
  void GetProperty(uint32_t id, QEN_ScriptValue* out) const;
  void SetFloorVisible(bool on);
  bool IsFloorVisible() const { return (GetMaster() ? GetMaster() : this)->floor_visible_ != 0; }
  bool SetFloorMesh(QEN_Mesh* mesh);
  void SetLighting(bool on) { lighting_on_ = on ? 1 : 0; }
  bool GetLighting() const { return lighting_on_ != 0; }
  void UpdateGlobalTransform();
  bool SetupDeferred();
  void ReleaseDeferred();
  void DestroyEffects();
  void ApplyScale(QEN_RenderTarget* output, QEN_RenderTarget* input);
  void ApplyModulate(QEN_RenderTarget* output, QEN_RenderTarget* input1, QEN_RenderTarget* input2);
  void ApplyBlur(QEN_RenderTarget* output, QEN_RenderTarget* input);
  void ComposeShadow(QEN_RenderTarget* target);
  bool HasDeferred() const { return vd_model_ != nullptr; }
  struct Effects {
    QEN_SceneDeferredEffect_SSAO* ssao = nullptr;
    QEN_SceneDeferredEffect_GLOW* glow = nullptr;
    QEN_SceneDeferredEffect_DOF* dof = nullptr;
    QEN_SceneDeferredEffect_SHADOW* shadow = nullptr;
    QEN_SceneDeferredEffect_SCALE* scale = nullptr;
    QEN_SceneDeferredEffect_MODULATE* modulate = nullptr;
    QEN_SceneDeferredEffect_BLUR* blur = nullptr;
    QEN_SceneDeferredEffect_HDR* hdr = nullptr;
  } effects_;
  QEN_VertexDeclaration* vd_model_ = nullptr;
  QEN_PixelShader* ps_model_ = nullptr;
  QEN_VertexShader* vs_model_ = nullptr;
  QEN_RenderTarget* color_rt_ = nullptr;
  QEN_RenderTarget* depth_rt_ = nullptr;
  QEN_RenderTarget* spare_rt_ = nullptr;
  QEN_RenderTarget* out_rt1_ = nullptr;
  QEN_RenderTarget* out_rt2_ = nullptr;
  uint8_t sound_update_ = 0;
  // Set once the global transform has moved the floor faces by its position
  // only; until then they lie as filled, through the whole transform.
  uint8_t floor_moved_ = 0;
  QEN_String namespace_;
  // Where the centre is (low byte: 0 camera eye, 1 fixed centre, 2 focus object).
  int32_t update_mode_ = 0;
  Vec3 fixed_centre_{0, 0, 0};

  Render* GetRender() const { return render_; }
  SceneSoundDevice* GetSoundDevice() const { return sound_; }
  SceneHost* GetHost() const { return host_; }
  RoutePlanner& GetRoutePlanner() { return route_planner_; }
  EngineHandle GetHandle() const { return handle_; }
  const QEN_String& GetName() const { return name_; }

  // --- Settings other parts of the scene read and write.
  Vec3 cell_size_;
  Vec3 bounds_min_{0, 0, 0}, bounds_max_{0, 0, 0};
  Vec3 box_corners_[8];  // the bounds under the global transform, set by Group
  Vec3 global_scale_{1, 1, 1}, global_position_{0, 0, 0};
  Quaternion global_rotation_{1, 0, 0, 0};
  Matrix global_transform_ = Matrix::Identity();
  uint8_t global_dirty_ = 0;
  float bounding_radius_ = 0.0f;
  float frame_time_ = 0.0f;
  Vec3 centre_{0, 0, 0};
  uint8_t in_view_ = 0;
  float load_radius_ = 5000.0f, draw_radius_ = 2500.0f, move_radius_ = 2500.0f;
  int32_t pass_mask_ = 447, pass_layer_ = 0;
  uint8_t paused_ = 0;
  float lod_factor_ = 1.0f;
  int32_t forced_lod_ = -1;
  int32_t layer_count_ = 0;
  int32_t update_stamp_ = 0;  // one per frame update; world bounds are refreshed once per stamp
  int32_t load_index_ = 0, load_total_ = 0;
  int32_t init_index_ = 0, init_total_ = 0;
  int32_t init_class_ = 0, init_cursor_ = 0;
  uint8_t default_sound_cache_ = 0;
  uint8_t initialised_ = 0;
  // Whether the renderer's shader folder holds the deferred model shader.
  uint8_t deferred_shader_ = 0;
  float fade_range_ = 0.0f;
  int32_t current_region_ = 0;
  int32_t floor_query_mask_ = -1;
  // The static grid's cell; a sub-scene's is zero and it uses its master's.
  Vec3 grid_cell_size_{0, 0, 0};
  // Objects made from the scene file's records; null once they leave.
  std::vector<QEN_SceneObj*> record_objects_;
  std::vector<SceneFloorGroup> floor_groups_;
  int32_t record_object_count_ = 0;

 protected:
  QEN_String GetFolder(SceneFolder kind) const;
  // The frame's work once the state allows it (the frame pass proper).
  virtual void FrameWork();
  // The deferred half of Draw: targets cleared and bound before the
  // objects, the post chain after them.
  QEN_RenderTarget* BeginDeferredDraw();
  void BindDepthTarget();
  void RunPostChain(QEN_RenderTarget* remembered);
  void SwitchLightsForLayer(int32_t layer);
  // False when the shadow effect does not run (the plain layer walk then draws).
  bool DrawShadowLayers(QEN_RenderTarget* remembered);

  QEN_String name_;
  QEN_String folder_;
  QEN_Script* script_ = nullptr;
  Render* render_ = nullptr;
  SceneSoundDevice* sound_ = nullptr;
  SceneHost* host_ = nullptr;

 private:
  bool SpheresOverlapCentre() const;
  bool RadiusWalk(const Vec3& point, float radius, std::vector<QEN_SceneObj*>* list, bool statics, bool dynamics,
                  SceneObjectFilter filter, int32_t* maximum);
  template <typename Test>
  bool PickHit(const std::vector<QEN_SceneObj*>& candidates, const Vec3& origin, Vec3* out, bool nearest, Test test);
  bool SegmentDummyHits(QEN_SceneObj* object, const Vec3& start, const Vec3& end, Vec3* out,
                        std::vector<SceneHitRecord>* hits);
  bool TakeFloorResult(Vec3* out_point, Vec3* out_normal);
  bool GetFaceListHit(const FloorFaceList& faces, const Vec3& start, const Vec3& end, Vec3* out_point,
                      Vec3* out_normal);
  bool FloorDummyCandidates(QEN_SceneObj* object, const Vec3& point, float h, uint8_t dynamic_hit, bool bones,
                            std::vector<SceneFloorHit>* list);
  void FreeSubScenes();
  void ClearStepPrepare();
  bool ClearStepFinals();
  bool ClearStepDestroy();
  void ClearStepQueues();
  void ClearStepResources();
  void ClearStepEnd();
  static bool MayAllocate(const char* what);
  bool HasCellBytes() const {
    return !cell_collide_.empty() && cell_collide_.size() == static_cast<size_t>(cell_columns_) * cell_rows_;
  }
  void FreeGrids();
  void AllocateGrids();
  void FreeDynamicEntries();
  void PlaceRecordObject(QEN_SceneObj* object, const SceneRecord& record);
  // A mesh read without a renderer keeps its materials until told.
  static void DestroyMesh(QEN_Mesh* mesh);
  // The loader gives up a record: its object (if any) goes, the record counts as read.
  void DropRecordObject(size_t slot);
  Vec3 GridOrigin() const;
  void CellRange(const Vec3& a, const Vec3& b, int32_t range[4]) const;
  SceneStaticCell* StaticCellAt(const Vec3& point);
  void WriteCollisionCells(QEN_SceneObj* object, uint8_t value);
  void DropDynamicEntry(QEN_SceneObj* object);
  // The scene a cell accessor lands on after following sub-scenes, or null.
  const QEN_Scene* CellOwner(int32_t* column, int32_t* row) const;

  EngineHandle handle_ = 0;
  int32_t state_ = SCENE_STATE_EMPTY;
  int32_t clear_step_ = 0;
  QEN_String folders_[SCENE_FOLDER_COUNT];
  SceneResourceList<QEN_Texture> textures_;
  SceneResourceList<QEN_Mesh> meshes_;
  SceneResourceList<QEN_Kinematic> kinematics_;
  SceneResourceList<QEN_ScriptObject> scripts_;
  SceneResourceList<QEN_Sound> sounds_;
  std::array<std::vector<QEN_SceneObj*>, kSceneClassLists> class_lists_;
  std::array<std::vector<QEN_SceneObj*>, kSceneDrawLayers> draw_layers_;
  std::vector<QEN_SceneObj*> deleted_;
  std::vector<QEN_SceneObj*> owned_objects_;
  std::vector<QEN_SceneObj*> sky_objects_;
  QEN_SceneLight* main_light_ = nullptr;
  QEN_SceneObj* focus_object_ = nullptr;
  int32_t cell_columns_ = 0, cell_rows_ = 0;
  // Either empty or exactly as large as the stored counts say.
  std::vector<uint8_t> cell_collide_;
  std::vector<std::vector<FloorFace*>> cell_floor_;
  int32_t static_columns_ = 0, static_rows_ = 0;
  std::vector<SceneStaticCell> static_cells_;
  std::vector<QEN_SceneObj*> static_list_;
  std::vector<SceneDynamicEntry*> plain_entries_, radius_entries_;
  FloorFaceList floor_face_list_;
  int32_t resource_load_sync_mode_ = 0;
  SceneLink* link_ = nullptr;
  std::vector<SceneLink*> all_links_, active_links_;
  // Move's copy of the links it walks (sub-scenes may leave the lists), kept
  // so a frame does not allocate it again.
  std::vector<SceneLink*> moving_;
  std::vector<std::vector<SceneLink*>> sub_grid_;
  uint32_t sub_columns_ = 0, sub_rows_ = 0;
  SceneStateService* state_service_ = nullptr;
  QEN_String state_function_;
  // Scene file: records and links until Group, the floor still to read.
  std::vector<SceneRecord> records_;
  std::vector<std::pair<int32_t, int32_t>> links_;
  uint8_t floor_mesh_pending_ = 0;
  QEN_Mesh* sky_mesh_ = nullptr;
  RoutePlanner route_planner_;
  mutable std::mutex streaming_lock_;
  bool streaming_active_ = false;
  std::unique_ptr<ParticleManager> particles_;
  std::vector<FootPrint*> footprints_;
  std::vector<VisualEffectDef*> visual_effects_;
  void FreeVisualEffect(VisualEffectDef* definition);
  void ClearEffects();
};
