// The scene file: scene.obj is read at once, its objects are made one per
// LoadNextObject so loading spreads over frames, and Group closes the load
// (grids, floor cells, group links, sky). The file is outside input: it is
// parsed whole into temporaries first, so a damaged one changes nothing.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <new>
#include <string>

#include "foundation/core/log.h"
#include "foundation/files/file_system.h"
#include "foundation/maths/bounding_box.h"
#include "render/render.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_object.h"

namespace {

// group, two NULs, 16 floats: the least a record can take.
constexpr size_t kMinRecordBytes = 4 + 2 + 16 * 4;
// Groups take no bytes of their own in the file, so their count needs a cap.
constexpr uint32_t kMaxFloorGroups = 65536;
// An object's inline script; names keep the usual 255 characters.
constexpr size_t kMaxScriptText = 1 << 20;
constexpr float kSubSceneReach = 5000.0f, kSubSceneDepth = 100000.0f;

struct SceneFileImage {
  uint32_t groups = 0;
  std::vector<SceneRecord> records;
  std::vector<std::pair<int32_t, int32_t>> links;
};

Vec3 ReadVec3(ModelFileCursor& in) {
  Vec3 v;
  v.x = in.Float(), v.y = in.Float(), v.z = in.Float();
  return v;
}

bool ParseSceneFile(const std::vector<uint8_t>& bytes, SceneFileImage* out) {
  ModelFileCursor in(bytes.data(), bytes.size());
  in.Int(), in.Int();
  const int32_t groups = in.Int();
  if (groups < 0 || static_cast<uint32_t>(groups) > kMaxFloorGroups) in.Fail();
  out->groups = in.ok() ? static_cast<uint32_t>(groups) : 0;
  const uint32_t n = in.Count(kMinRecordBytes);
  out->records.reserve(n);
  for (uint32_t i = 0; in.ok() && i < n; ++i) {
    SceneRecord r;
    r.group = in.Int();
    r.name = in.Text();
    r.script = in.Text(kMaxScriptText);
    r.position = ReadVec3(in);
    r.rotation.x = in.Float(), r.rotation.y = in.Float(), r.rotation.z = in.Float(), r.rotation.w = in.Float();
    r.scale = ReadVec3(in);
    r.box_min = ReadVec3(in);
    r.box_max = ReadVec3(in);
    out->records.push_back(std::move(r));
  }
  const uint32_t links = in.Count(8);
  out->links.reserve(links);
  for (uint32_t i = 0; in.ok() && i < links; ++i) {
    const int32_t a = in.Int();
    out->links.emplace_back(a, in.Int());
  }
  return in.ok();
}

Matrix RecordMatrix(const SceneRecord& r, const Vec3& offset) {
  Vec3 position;
  Vec3::Add(&position, r.position, offset);
  return ScaleRotateTranslate(r.scale, r.rotation, position);
}

// The world box of a local box under a matrix (all eight corners).
void TransformBox(const Matrix& m, const Vec3& mn, const Vec3& mx, Vec3* out_min, Vec3* out_max) {
  Vec3 corners[8];
  GetBoxCorners(mn, mx, corners);
  BoundingBox box;
  BoundingBox::FromTransformedCorners(&box, corners, m);
  *out_min = box.min;
  *out_max = box.max;
}

void AddUnique(std::vector<int32_t>& list, int32_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

bool QEN_Scene::LoadOBJ_Start(const QEN_String& file_name) {
  const auto started = std::chrono::steady_clock::now();
  File* file = FileSystemOpen(folder_, file_name);
  if (!file) return false;
  std::vector<uint8_t> bytes;
  const bool read = ReadModelFile(file, &bytes);
  FileSystemClose(file);
  SceneFileImage image;
  if (!read || !ParseSceneFile(bytes, &image)) {
    Log("Scene::LoadOBJ_Start damaged file <%s%s>", folder_.CStr(), file_name.CStr());
    return false;
  }
  load_index_ = load_total_ = 0;
  record_object_count_ = 0;
  floor_groups_.assign(image.groups, SceneFloorGroup());
  const int32_t n = static_cast<int32_t>(image.records.size());
  records_ = std::move(image.records);
  record_objects_.assign(records_.size(), nullptr);
  links_ = std::move(image.links);
  OnLoadProgress(n, nullptr);
  load_total_ = n;
  floor_mesh_pending_ = FileSystemExists(folder_.CStr(), "floor.msh") ? 1 : 0;
  SetState(SCENE_STATE_LOADING);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  Log("Scene::LoadOBJ_Start -> PROFILE:%2.2f", elapsed.count());
  return true;
}

// The object's only LOD becomes the named mesh from the scene folder; false,
// with the object left without LODs, when the mesh does not load.
static bool GiveSingleLod(QEN_Scene* scene, const QEN_String& folder, QEN_SceneObj* object,
                          const QEN_String& mesh_name) {
  CriticalSectionLock guard(object->lod_lock_);
  object->lods_ = new ActorLod[1];
  object->lods_[0].mesh = scene->LoadMesh(mesh_name, true, true, &folder, nullptr);
  if (!object->lods_[0].mesh) {
    delete[] object->lods_;
    object->lods_ = nullptr;
    object->lod_count_ = 0;
    return false;
  }
  object->lod_count_ = 1;
  object->current_lod_ = 0;
  return true;
}

static bool HasCollisionFaces(QEN_Mesh* mesh) { return mesh && mesh->GetCollisionDummyCount() > 0; }

void QEN_Scene::DropRecordObject(size_t slot) {
  QEN_SceneObj* object = record_objects_[slot];
  record_objects_[slot] = nullptr;
  ++load_index_;
  if (!object) return;
  DetachObject(object);
  delete object;
}

int32_t QEN_Scene::LoadNextObject() {
  if (load_index_ >= load_total_ && !floor_mesh_pending_) return 0;
  if (floor_mesh_pending_) {
    if (TopMaster()->floor_visible_) {
      // A shown floor is a drawable mesh; its faces come with it.
      SetFloorVisible(true);
    } else {
      FloorFaceList* list = &GetFloorFaceList();
      ClearFloorFaces(list);
      LoadFloorFaces(folder_, QEN_String("floor.msh"), &list, global_transform_);
    }
    floor_mesh_pending_ = 0;
  }
  if (floor_mesh_ && !floor_mesh_->IsLoaded()) return 1;
  if (record_objects_.empty() || load_index_ >= load_total_) return 0;
  SceneRecord& record = records_[static_cast<size_t>(load_index_)];
  const size_t slot = static_cast<size_t>(record_object_count_);
  QEN_SceneObj* object = record_objects_[slot];
  if (!object) {
    OnLoadProgress(load_index_, &record);
    const char* script = record.script.CStr();
    if (script[0] == 0 || script[0] == '@') {
      const QEN_String mesh_name =
          script[0] ? QEN_String((std::string(script + 1) + ".msh").c_str()) : record.name + QEN_String(".msh");
      record.script = QEN_String();
      object = CreateObject(&record);
      if (!object) return ++load_index_, 2;
      record_objects_[slot] = object;
      if (!GiveSingleLod(this, folder_, object, mesh_name)) return DropRecordObject(slot), 3;
      object->SetCollide(HasCollisionFaces(object->GetLodMeshAt(0)));
      object->SetVisible(true);
      object->name_ = record.name;
      object->class_id_ = 0;
      object->drawLayer = 0;
      AttachObject(object);  // listed, so a clear during the load frees it
    } else {
      object = CreateObject(&record);
      if (!object || !object->ScriptService().script) {
        // Nobody else holds a plain object the scene did not list.
        if (object && !HasObject(object)) delete object;
        return ++load_index_, 2;
      }
      record_objects_[slot] = object;
      AttachObject(object);
      object->name_ = record.name;
      QEN_ScriptObject* compiled = object->ScriptService().script;
      if (!LoadMeshesAndKinematics(object, compiled, true, true, true) &&
          !GiveSingleLod(this, folder_, object, record.name + QEN_String(".msh")))
        return DropRecordObject(slot), 3;
      LoadOBJ_Next(object, record, compiled);
      if (object->ScriptService().GetScriptContext() && object->class_id_ == 0)
        object->ScriptService().Attach(nullptr, compiled);
      if (!object->ScriptService().GetScriptContext()) {
        DeleteScriptObject(object->ScriptService().script);
        object->ScriptService().script = nullptr;
      }
    }
  }
  if (!object->IsLoaded()) return 1;
  PlaceRecordObject(object, record);
  if (std::find(sky_objects_.begin(), sky_objects_.end(), object) != sky_objects_.end())
    record_objects_[slot] = nullptr;
  ++load_index_;
  ++record_object_count_;
  return load_index_ < load_total_ ? 1 : 0;
}

void QEN_Scene::PlaceRecordObject(QEN_SceneObj* object, const SceneRecord& record) {
  object->floor_region_ = record.group;
  object->position_ = record.position;
  object->scale_ = record.scale;
  object->rotation_ = record.rotation;
  object->world = ScaleRotateTranslate(record.scale, record.rotation, record.position);
  if (!object->kin_manager_ || object->Kinematics().empty()) {
    const bool moves = object->ScriptService().script && object->ScriptService().script->GetStateCount() > 0 &&
                       object->ScriptService().script->FindFunction(QEN_String("Move"));
    object->suspended_ = moves ? object->suspended_ : 1;
  }
  if (object->GetShadow()) object->suspended_ = 0;
  object->UpdateBoneMatrices();
  if (record.box_min.IsZero()) {
    object->CalculateBBox(true, false);
  } else {
    object->SetBBox(record.box_min, record.box_max);
    object->UpdateWorldBounds(true);
  }
  Vec3 world_min, world_max;
  TransformBox(object->world, object->box_[0], object->box_[7], &world_min, &world_max);
  AddObjectBounds(world_min, world_max);
}

bool QEN_Scene::Group() {
  AddRecordBounds();
  BuildGrids();
  Vec3 corners[8];
  GetBoxCorners(bounds_min_, bounds_max_, corners);
  for (int k = 0; k < 8; ++k) global_transform_.TransformCoord(&box_corners_[k], corners[k]);
  const Matrix saved = global_transform_;
  global_transform_ = Matrix::Identity();
  AddFloorFacesToCells(&GetFloorFaceList());
  global_transform_ = saved;
  const int32_t groups = static_cast<int32_t>(floor_groups_.size());
  // Each bad index is logged; a group never lists a group that does not exist.
  for (const auto& [a, b] : links_) {
    const bool a_ok = a >= 0 && a < groups, b_ok = b >= 0 && b < groups;
    if (!a_ok) Log("Scene::Group Link overbound");
    if (!b_ok) Log("Scene::Group Link overbound");
    if (a_ok && b_ok) AddUnique(floor_groups_[a].links, b), AddUnique(floor_groups_[b].links, a);
  }
  links_.clear();
  std::vector<SceneRecord>().swap(records_);
  if (FileSystemExists(folder_.CStr(), "sky.msh")) {
    auto* sky = new (std::nothrow) QEN_Mesh(render_);
    if (sky) {
      const bool mipmapping = render_ ? render_->Options().mipmapping : false;
      if (render_) render_->Options().mipmapping = false;
      const bool read = sky->LoadMSH(folder_, QEN_String("sky.msh"), GetTextureFolder(), render_, true);
      if (render_) render_->Options().mipmapping = mipmapping;
      DestroyMesh(sky_mesh_);
      sky_mesh_ = read ? sky : nullptr;
      if (!read) DestroyMesh(sky);
    }
  }
  init_total_ = 0;
  for (int c = 1; c < kSceneClassLists; ++c) init_total_ += static_cast<int32_t>(class_lists_[c].size());
  return true;
}

void QEN_Scene::AddRecordBounds() {
  if (records_.empty() || load_index_ == load_total_ || load_total_ <= 0) return;
  for (const SceneRecord& r : records_) AddRecordBoxToBounds(r);
}

void QEN_Scene::AddRecordBoxToBounds(const SceneRecord& record) {
  Vec3 world_min, world_max;
  TransformBox(RecordMatrix(record, Vec3()), record.box_min, record.box_max, &world_min, &world_max);
  AddObjectBounds(world_min, world_max);
}

void QEN_Scene::AddObjectBounds(const Vec3& world_min, const Vec3& world_max) {
  Matrix inverse = Matrix::Identity();  // a singular transform leaves it so
  Matrix::Inverse(&inverse, global_transform_);
  Vec3 a, b;
  inverse.TransformCoord(&a, world_min);
  inverse.TransformCoord(&b, world_max);
  Vec3 extent;
  if (Vec3::Sub(&extent, bounds_max_, bounds_min_)->IsZero()) {
    bounds_min_ = Vec3(FLT_MAX, FLT_MAX, FLT_MAX);
    bounds_max_ = Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }
  for (const Vec3& p : {a, b}) {
    bounds_min_ = Vec3(std::min(bounds_min_.x, p.x), std::min(bounds_min_.y, p.y), std::min(bounds_min_.z, p.z));
    bounds_max_ = Vec3(std::max(bounds_max_.x, p.x), std::max(bounds_max_.y, p.y), std::max(bounds_max_.z, p.z));
  }
  if (!link_ && !floor_mesh_) return;
  bounds_min_.x = std::max(bounds_min_.x, -kSubSceneReach), bounds_min_.y = std::max(bounds_min_.y, -kSubSceneReach);
  bounds_max_.x = std::min(bounds_max_.x, kSubSceneReach), bounds_max_.y = std::min(bounds_max_.y, kSubSceneReach);
  bounds_min_.z = -kSubSceneDepth;
  bounds_max_.z = kSubSceneDepth;
  if (!floor_mesh_) return;
  bounds_min_.x = std::max(bounds_min_.x, floor_mesh_->boxMin.x);
  bounds_min_.y = std::max(bounds_min_.y, floor_mesh_->boxMin.y);
  bounds_max_.x = std::min(bounds_max_.x, floor_mesh_->boxMax.x);
  bounds_max_.y = std::min(bounds_max_.y, floor_mesh_->boxMax.y);
}
