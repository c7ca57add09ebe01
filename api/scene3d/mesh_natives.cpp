// The Mesh family: a loaded mesh's dummies, materials and their texture map
// entries, counts, single vertices by component, vertex and index lists per
// face group, radius searches, normals, box, pivot, transform and position
// copies. Every group, vertex, material, stage and entry number a script
// passes is checked against the mesh; a bad one is reported to the script
// and changes nothing.
#include <cstdio>
#include <string>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/maths/geometry.h"
#include "render/qen_material.h"
#include "render/render_resources.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace mesh_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::UInt;

enum MeshProperty : int32_t {
  MESH_COMPUTE_BLEND_NORMALS = 0,
  MESH_NUM_VERTICES = 1,
  MESH_NUM_MATERIALS = 3,
  MESH_NUM_FACES = 4,
  MESH_NUM_DUMMIES = 5,
  MESH_NUM_BONES = 6,
  MESH_NUM_FACEGROUPS = 7,
};

enum VertexComponent : uint32_t {
  MESH_VF_POS = 1,
  MESH_VF_NORMAL = 8,
  MESH_VF_TANGENT = 16,
  MESH_VF_BINORMAL = 32,
  MESH_VF_TEXUV1 = 64,
  MESH_VF_COLOR = 16384,
};
constexpr uint32_t kUVSets = 4;

// The mesh behind a handle, or null after "Mesh is Bad Pointer".
QEN_Mesh* MeshAt(Context* c, EngineHandle h) {
  auto* drawable = Native_GetObjectAs<DrawableMesh>(c, h, DrawableMesh::kTypeMask, "Mesh");
  if (!drawable) return nullptr;
  auto* mesh = dynamic_cast<QEN_Mesh*>(drawable);
  if (!mesh) Native_ReportBadPointer(c, "Mesh");
  return mesh;
}

// The lookups answer -1 for the null handle without a report.
QEN_Mesh* LookupMeshAt(Context* c, EngineHandle h) { return h ? MeshAt(c, h) : nullptr; }

// "<native>: <what> <number> out of range" to the calling script.
void ReportRange(Context* c, const char* native, const char* what, long long number) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s %lld out of range", native, what, number);
  ReportScriptError(c, text);
}

// A mesh still loading has no records a script may read: it counts as empty.
size_t GroupCount(const QEN_Mesh* mesh) { return mesh->IsLoaded() ? mesh->groups.size() : 0; }

const QEN_FaceGroup* GroupAt(Context* c, const char* native, QEN_Mesh* mesh, uint32_t group) {
  if (group < GroupCount(mesh)) return &mesh->groups[group];
  ReportRange(c, native, "face group", group);
  return nullptr;
}

bool VertexInRange(Context* c, const char* native, const QEN_FaceGroup& group, uint32_t vertex) {
  if (vertex < group.vertexCount) return true;
  ReportRange(c, native, "vertex", vertex);
  return false;
}

// The material and stage numbers of a map-entry native, checked; null after
// the report of the first one out of range.
QEN_Material* MaterialAt(Context* c, const char* native, QEN_Mesh* mesh, int32_t material, int32_t stage) {
  const size_t materials = mesh->IsLoaded() ? mesh->materials.size() : 0;
  QEN_Material* found = material >= 0 && static_cast<size_t>(material) < materials
                            ? mesh->materials[static_cast<size_t>(material)]
                            : nullptr;
  if (!found) {
    ReportRange(c, native, "material", material);
    return nullptr;
  }
  if (stage >= 0 && stage < MAP_STAGE_COUNT) return found;
  ReportRange(c, native, "stage", stage);
  return nullptr;
}

// The map entry a material, stage and entry number name, checked as above.
QEN_MaterialMap* EntryAt(Context* c, const char* native, QEN_Mesh* mesh, int32_t material, int32_t stage, int32_t entry,
                         QEN_Material** owner = nullptr) {
  QEN_Material* m = MaterialAt(c, native, mesh, material, stage);
  QEN_MaterialMap* map = m ? m->GetMapEntry(stage, entry) : nullptr;
  if (m && !map) ReportRange(c, native, "entry", entry);
  if (owner) *owner = m;
  return map;
}

// A group's vertex or index buffer locked for the life of the guard. An
// empty group has nothing to lock and reads as locked with no items.
template <class Buffer>
class Locked {
 public:
  Locked(Buffer* buffer, uint32_t count) : buffer_(count ? buffer : nullptr), empty_(count == 0) {
    if (buffer_) data_ = static_cast<uint8_t*>(buffer_->Lock(0, 0));
  }
  ~Locked() {
    if (data_) buffer_->Unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool ok() const { return data_ || empty_; }
  uint8_t* data() const { return data_; }

 private:
  Buffer* buffer_;
  bool empty_;
  uint8_t* data_ = nullptr;
};

struct LockedVertices : Locked<QEN_VertexBuffer> {
  explicit LockedVertices(const QEN_FaceGroup& g) : Locked(g.vertexBuffer, g.vertexCount), stride(Stride(g)) {}
  static uint32_t Stride(const QEN_FaceGroup& g) { return g.vertexBuffer ? g.vertexBuffer->vertexSize : 0; }
  uint8_t* At(uint32_t vertex) const { return data() + static_cast<size_t>(vertex) * stride; }
  uint32_t stride;
};

constexpr const char* kVertexNotLocked = "Vertex are not locked";

Result FindDummy(Args* a, Context* c) {
  const QEN_String name = native_args::Text(a, 1);
  QEN_Mesh* mesh = LookupMeshAt(c, Handle(a, 0));
  return native_args::ReturnInt(c, mesh && mesh->IsLoaded() ? mesh->FindDummy(name.CStr()) : -1);
}

Result FindMaterial(Args* a, Context* c) {
  const QEN_String name = native_args::Text(a, 1);
  QEN_Mesh* mesh = LookupMeshAt(c, Handle(a, 0));
  return native_args::ReturnInt(c, mesh ? mesh->FindMaterialIndex(name.CStr()) : -1);
}

Result SetTextureTransform(Args* a, Context* c) {
  const int32_t material = Int(a, 1), stage = Int(a, 2), entry = Int(a, 3);
  const Matrix m = native_args::Transform(a, 4);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_MaterialMap* map = mesh ? EntryAt(c, "Mesh_SetTextureTransform", mesh, material, stage, entry) : nullptr;
  if (!map) return nullptr;
  map->matrix = m;
  map->flags |= 0x1;
  return nullptr;
}

Result SetTextureEntries(Args* a, Context* c) {
  const int32_t material = Int(a, 1), stage = Int(a, 2), count = Int(a, 3);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (!mesh) return nullptr;
  constexpr const char* kName = "Mesh_SetTextureEntries";
  QEN_Material* m = MaterialAt(c, kName, mesh, material, stage);
  if (!m) return nullptr;
  if (count < 0) {
    ReportRange(c, kName, "count", count);
  } else if (!m->ResizeMapEntries(stage, static_cast<uint32_t>(count))) {
    char text[96];
    std::snprintf(text, sizeof text, "%s: no memory for %d entries", kName, count);
    ReportScriptError(c, text);
  }
  return nullptr;
}

Result SetTexture(Args* a, Context* c) {
  const int32_t material = Int(a, 1), stage = Int(a, 2), entry = Int(a, 3);
  const EngineHandle texture_handle = Handle(a, 4);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_Material* owner = nullptr;
  QEN_MaterialMap* map = mesh ? EntryAt(c, "Mesh_SetTexture", mesh, material, stage, entry, &owner) : nullptr;
  if (!map) return nullptr;
  QEN_Texture* texture = nullptr;
  if (texture_handle) {
    texture = Native_GetObjectAs<QEN_Texture>(c, texture_handle, QEN_Texture::kTypeMask, "Texture");
    if (!texture) return nullptr;
  }
  owner->SetMapTexture(map, texture);
  return nullptr;
}

Result GetTexture(Args* a, Context* c) {
  const int32_t material = Int(a, 1), stage = Int(a, 2), entry = Int(a, 3);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_MaterialMap* map = mesh ? EntryAt(c, "Mesh_GetTexture", mesh, material, stage, entry) : nullptr;
  return native_args::ReturnHandle(c, map && map->texture ? map->texture->handle : 0);
}

// A kinematic poses the box only when its bones are the mesh's: another
// count would skin with matrices the pose does not have.
Result CalculateBBox(Args* a, Context* c) {
  const EngineHandle kinematic_handle = Handle(a, 1);
  const float frame = Float(a, 2);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (!mesh) return nullptr;
  QEN_Kinematic* kinematic = nullptr;
  if (kinematic_handle) {
    kinematic = Native_GetObjectAs<QEN_Kinematic>(c, kinematic_handle, QEN_Kinematic::kTypeMask, "Kinematic");
    if (!kinematic) return nullptr;
  }
  if (!kinematic) {
    mesh->CalculateBBox(nullptr);
    return nullptr;
  }
  if (kinematic->numBones != mesh->GetNumBones() || kinematic->boneMatrices.size() < kinematic->numBones) {
    char text[128];
    std::snprintf(text, sizeof text, "Mesh_CalculateBBox: the kinematic has %u bones, the mesh %u", kinematic->numBones,
                  mesh->GetNumBones());
    ReportScriptError(c, text);
    return nullptr;
  }
  kinematic->ComputeBoneMatrices(frame, mesh);
  mesh->CalculateBBox(kinematic->boneMatrices.data());
  return nullptr;
}

Result SetProperty(Args* a, Context* c) {
  const int32_t id = Int(a, 1);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  const bool on = value && value->GetBool();
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (mesh && id == MESH_COMPUTE_BLEND_NORMALS) mesh->computeBlendNormals = on;
  return nullptr;
}

Result GetProperty(Args* a, Context* c) {
  const int32_t id = Int(a, 1);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (!mesh) return NewScriptValueFor(c);
  if (id == MESH_COMPUTE_BLEND_NORMALS) return native_args::ReturnBool(c, mesh->computeBlendNormals);
  // A mesh still loading counts nothing yet.
  const bool loaded = mesh->IsLoaded();
  const auto count = [&](size_t n) { return native_args::ReturnUInt(c, loaded ? static_cast<uint32_t>(n) : 0u); };
  switch (id) {
    case MESH_NUM_VERTICES: return count(mesh->vertexCount);
    case MESH_NUM_MATERIALS: return count(mesh->materials.size());
    case MESH_NUM_FACES: return count(mesh->faces.size());
    case MESH_NUM_DUMMIES: return count(mesh->GetDummyCount());
    case MESH_NUM_BONES: return count(mesh->GetNumBones());
    case MESH_NUM_FACEGROUPS: return count(mesh->groups.size());
    default: return NewScriptValueFor(c);
  }
}

Result GetName(Args* a, Context* c) {
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  return native_args::ReturnText(c, mesh ? mesh->name : QEN_String());
}

// Walks the face groups with their vertices locked: open(g) appends the
// group's item and gives the list that takes the item's values, each of
// which visit(g, j, vertex, values) appends. A group that will not lock is
// reported and ends the walk after its item.
template <class Open, class Visit>
void WalkGroupVertices(Context* c, QEN_Mesh* mesh, Open open, Visit visit) {
  for (size_t g = 0; mesh && g < GroupCount(mesh); ++g) {
    const QEN_FaceGroup& group = mesh->groups[g];
    QEN_ScriptList* item = open(static_cast<int32_t>(g));
    LockedVertices locked(group);
    if (!locked.ok()) {
      ReportScriptError(c, kVertexNotLocked);
      break;
    }
    QEN_ScriptList* values = ScriptList_AddList(item, c);
    for (uint32_t j = 0; j < group.vertexCount; ++j) visit(static_cast<uint32_t>(g), j, locked.At(j), values);
  }
}

// For each face group g: [g, [the group's buffer vertices for which keep(position) holds]].
template <class Keep>
Result VerticesWhere(Context* c, QEN_Mesh* mesh, Keep keep) {
  QEN_ScriptList* out;
  Result result = native_args::ReturnList(c, &out);
  const auto open = [&](int32_t g) {
    QEN_ScriptList* item = ScriptList_AddList(out, c);
    ScriptList_AddInt(g, item, c);
    return item;
  };
  WalkGroupVertices(c, mesh, open, [&](uint32_t g, uint32_t j, const uint8_t* v, QEN_ScriptList* numbers) {
    if (keep(mesh->GetVertexPosition(g, v))) ScriptList_AddInt(static_cast<int32_t>(j), numbers, c);
  });
  return result;
}

Result GetVerticesInRadius(Args* a, Context* c) {
  const Vec3 centre = native_args::Point(a, 1);
  const float radius = Float(a, 4);
  QEN_ScriptValue* mode = native_args::Value(a, 5);
  const bool three_d = mode && mode->GetBool();
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (!mesh) return native_args::ReturnEmptyList(c);
  // In space each vertex counts as a sphere of radius 1.
  if (three_d) return VerticesWhere(c, mesh, [&](const Vec3& p) { return SpheresOverlap(centre, radius, p, 1.0f); });
  return VerticesWhere(c, mesh, [&](const Vec3& p) { return DistanceXY(p, centre) <= radius; });
}

// g, then [g, [positions]], for each face group g.
Result GetAllVertices(Args* a, Context* c) {
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_ScriptList* out;
  Result result = native_args::ReturnList(c, &out);
  const auto open = [&](int32_t g) {
    ScriptList_AddInt(g, out, c);
    QEN_ScriptList* item = ScriptList_AddList(out, c);
    ScriptList_AddInt(g, item, c);
    return item;
  };
  WalkGroupVertices(c, mesh, open, [&](uint32_t g, uint32_t, const uint8_t* v, QEN_ScriptList* positions) {
    ScriptList_AddVec3(mesh->GetVertexPosition(g, v), positions, c);
  });
  return result;
}

Result GetAllIndices(Args* a, Context* c) {
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_ScriptList* out;
  Result result = native_args::ReturnList(c, &out);
  for (size_t g = 0; mesh && g < GroupCount(mesh); ++g) {
    const QEN_FaceGroup& group = mesh->groups[g];
    QEN_ScriptList* item = ScriptList_AddList(out, c);
    ScriptList_AddInt(static_cast<int32_t>(g), item, c);
    Locked<QEN_IndexBuffer> locked(group.indexBuffer, group.indexCount);
    if (!locked.ok()) {
      ReportScriptError(c, "Indices are not locked");
      break;
    }
    QEN_ScriptList* indices = ScriptList_AddList(item, c);
    const bool wide = group.indexBuffer && group.indexBuffer->indexSize == 4;
    for (uint32_t i = 0; i < group.indexCount; ++i) {
      const uint32_t index = wide ? reinterpret_cast<const uint32_t*>(locked.data())[i]
                                  : reinterpret_cast<const uint16_t*>(locked.data())[i];
      ScriptList_AddInt(static_cast<int32_t>(index), indices, c);
    }
  }
  return result;
}

Result GetFaceGroupInfo(Args* a, Context* c) {
  const uint32_t g = UInt(a, 1);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  const QEN_FaceGroup* group = mesh ? GroupAt(c, "Mesh_GetFaceGroupInfo", mesh, g) : nullptr;
  if (!group) return native_args::ReturnEmptyList(c);
  QEN_ScriptList* out;
  Result result = native_args::ReturnList(c, &out);
  ScriptList_AddUInt(g < mesh->groupTextureFlags.size() ? mesh->groupTextureFlags[g] : 0u, out, c);
  ScriptList_AddUInt(group->materialIndex, out, c);
  ScriptList_AddUInt(group->vertexCount, out, c);
  ScriptList_AddUInt(group->indexCount, out, c);
  return result;
}

// The group and vertex a vertex native names, checked; null after a report.
const QEN_FaceGroup* VertexGroup(Context* c, const char* native, QEN_Mesh* mesh, uint32_t g, uint32_t vertex) {
  const QEN_FaceGroup* group = mesh ? GroupAt(c, native, mesh, g) : nullptr;
  return group && VertexInRange(c, native, *group, vertex) ? group : nullptr;
}

Result GetVertex(Args* a, Context* c) {
  const uint32_t g = UInt(a, 1), vertex = UInt(a, 2), flags = UInt(a, 3);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  const QEN_FaceGroup* group = VertexGroup(c, "Mesh_GetVertex", mesh, g, vertex);
  if (!group) return native_args::ReturnEmptyList(c);
  QEN_ScriptList* out;
  Result result = native_args::ReturnList(c, &out);
  LockedVertices locked(*group);
  if (!locked.data()) {
    ReportScriptError(c, kVertexNotLocked);
    return result;
  }
  const uint8_t* v = locked.At(vertex);
  if (flags & MESH_VF_POS) ScriptList_AddVec3(mesh->GetVertexPosition(g, v), out, c);
  if (flags & MESH_VF_NORMAL) ScriptList_AddVec3(mesh->GetVertexNormal(g, v), out, c);
  if (flags & MESH_VF_TANGENT) ScriptList_AddVec3(mesh->GetVertexTangent(g, v), out, c);
  if (flags & MESH_VF_BINORMAL) ScriptList_AddVec3(mesh->GetVertexBinormal(g, v), out, c);
  for (uint32_t set = 0; set < kUVSets; ++set) {
    if (!(flags & (MESH_VF_TEXUV1 << set))) continue;
    float u = 0, w = 0;
    mesh->GetVertexUV(g, v, set, &u, &w);
    ScriptList_AddFloat2(u, w, out, c);
  }
  if (flags & MESH_VF_COLOR) ScriptList_AddUInt(mesh->GetVertexColor(g, v), out, c);
  return result;
}

// How many list items the writable components of a flag set take.
uint32_t ItemsToWrite(uint32_t flags) {
  uint32_t n = (flags & MESH_VF_POS ? 3 : 0) + (flags & MESH_VF_NORMAL ? 3 : 0) + (flags & MESH_VF_COLOR ? 1 : 0);
  for (uint32_t set = 0; set < kUVSets; ++set) n += flags & (MESH_VF_TEXUV1 << set) ? 2 : 0;
  return n;
}

Result SetVertex(Args* a, Context* c) {
  constexpr const char* kName = "Mesh_SetVertex";
  const uint32_t g = UInt(a, 1), vertex = UInt(a, 2), flags = UInt(a, 3);
  QEN_ScriptValue* values = native_args::Value(a, 4);
  const QEN_ScriptList* list = values ? values->GetList() : nullptr;
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  const QEN_FaceGroup* group = VertexGroup(c, kName, mesh, g, vertex);
  if (!group) return nullptr;
  const uint32_t needed = ItemsToWrite(flags);
  const uint32_t given = list ? list->GetCount() : 0;
  if (given < needed) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: %u values given, the components need %u", kName, given, needed);
    ReportScriptError(c, text);
    return nullptr;
  }
  LockedVertices locked(*group);
  if (!locked.data()) {
    ReportScriptError(c, kVertexNotLocked);
    return nullptr;
  }
  uint8_t* v = locked.At(vertex);
  uint32_t next = 0;
  const auto take = [&] { return list->GetValue(next++)->GetFloat(); };
  const auto take3 = [&] {
    const float x = take(), y = take(), z = take();
    return Vec3(x, y, z);
  };
  if (flags & MESH_VF_POS) mesh->SetVertexPosition(g, v, take3());
  if (flags & MESH_VF_NORMAL) mesh->SetVertexNormal(g, v, take3());
  for (uint32_t set = 0; set < kUVSets; ++set) {
    if (!(flags & (MESH_VF_TEXUV1 << set))) continue;
    const float u = take(), w = take();
    mesh->SetVertexUV(g, v, set, u, w);
  }
  if (flags & MESH_VF_COLOR) mesh->SetVertexColor(g, v, list->GetValue(next++)->GetUInt());
  return nullptr;
}

Result CenterPivot(Args* a, Context* c) {
  const uint32_t flags = UInt(a, 1);
  if (QEN_Mesh* mesh = MeshAt(c, Handle(a, 0))) mesh->CenterPivot(flags);
  return nullptr;
}

Result ApplyTransform(Args* a, Context* c) {
  const Matrix m = native_args::Transform(a, 1);
  if (QEN_Mesh* mesh = MeshAt(c, Handle(a, 0))) mesh->ApplyTransform(m);
  return nullptr;
}

// The listed groups and vertices, all checked before any normal changes:
// each item a face group and a list of its buffer vertex numbers.
struct NormalsRequest {
  uint32_t group;
  std::vector<uint32_t> vertices;
};

bool ReadNormalsRequests(Context* c, QEN_Mesh* mesh, const QEN_ScriptList& items, std::vector<NormalsRequest>* out) {
  constexpr const char* kName = "Mesh_CalculateNormals";
  for (uint32_t i = 0; i < items.GetCount(); ++i) {
    const QEN_ScriptValue* item = items.GetValue(i);
    const QEN_ScriptList* pair = item ? item->GetList() : nullptr;
    const QEN_ScriptList* numbers = pair && pair->GetCount() == 2 ? pair->GetValue(1)->GetList() : nullptr;
    if (!numbers) {
      char text[128];
      std::snprintf(text, sizeof text, "%s: item %u is not [face group, [vertices]]", kName, i);
      ReportScriptError(c, text);
      return false;
    }
    const int32_t g = pair->GetValue(0)->GetInt();
    if (g < 0 || static_cast<size_t>(g) >= GroupCount(mesh)) {
      ReportRange(c, kName, "face group", g);
      return false;
    }
    NormalsRequest request{static_cast<uint32_t>(g), {}};
    for (uint32_t k = 0; k < numbers->GetCount(); ++k) {
      const uint32_t vertex = numbers->GetValue(k)->GetUInt();
      if (!VertexInRange(c, kName, mesh->groups[request.group], vertex)) return false;
      // The mesh names corners by the mesh vertex they were built from.
      request.vertices.push_back(mesh->MeshVertexNumber(request.group, vertex));
    }
    if (!request.vertices.empty()) out->push_back(std::move(request));
  }
  return true;
}

Result CalculateNormals(Args* a, Context* c) {
  QEN_ScriptValue* groups = native_args::Value(a, 1);
  const QEN_ScriptList* items = groups && groups->IsList() ? groups->GetList() : nullptr;
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  if (!mesh) return nullptr;
  if (!items) {
    mesh->CalculateAllNormals();
    return nullptr;
  }
  std::vector<NormalsRequest> requests;
  if (!ReadNormalsRequests(c, mesh, *items, &requests)) return nullptr;
  for (const NormalsRequest& r : requests)
    mesh->CalculateNormals(r.group, static_cast<uint32_t>(r.vertices.size()), r.vertices.data());
  return nullptr;
}

Result Copy(Args* a, Context* c) {
  const EngineHandle source_handle = Handle(a, 1);
  QEN_Mesh* mesh = MeshAt(c, Handle(a, 0));
  QEN_Mesh* source = mesh ? MeshAt(c, source_handle) : nullptr;
  if (source) (void)mesh->CopyPositions(*source);
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, P = TYPE_POINTER, S = TYPE_STRING, L = TYPE_LIST_VALUES, X = TYPE_VALUE;

const native_args::NativeRow kNatives[] = {
    {"Mesh_FindDummy", FindDummy, 2, 2, TYPE_INT},
    {"Mesh_FindMaterial", FindMaterial, 2, 2, P},
    {"Mesh_SetTextureTransform", SetTextureTransform, 13, 13, V},
    {"Mesh_SetTextureEntries", SetTextureEntries, 4, 4, V},
    {"Mesh_SetTexture", SetTexture, 5, 5, V},
    {"Mesh_GetTexture", GetTexture, 4, 4, P},
    {"Mesh_CalculateBBox", CalculateBBox, 1, 3, V},
    {"Mesh_SetProperty", SetProperty, 3, 3, V},
    {"Mesh_GetProperty", GetProperty, 2, 2, X},
    {"Mesh_GetName", GetName, 1, 1, S},
    {"Mesh_GetVerticesInRadius", GetVerticesInRadius, 6, 6, L},
    {"Mesh_GetAllVertices", GetAllVertices, 1, 1, L},
    {"Mesh_GetAllIndices", GetAllIndices, 1, 1, L},
    {"Mesh_GetFaceGroupInfo", GetFaceGroupInfo, 2, 2, L},
    {"Mesh_GetVertex", GetVertex, 4, 4, L},
    {"Mesh_SetVertex", SetVertex, 5, 5, V},
    {"Mesh_CenterPivot", CenterPivot, 2, 2, V},
    {"Mesh_ApplyTransform", ApplyTransform, 10, 10, V},
    {"Mesh_CalculateNormals", CalculateNormals, 1, 2, V},
    {"Mesh_Copy", Copy, 2, 2, V},
};
static_assert(sizeof(kNatives) / sizeof(kNatives[0]) == 20);

const native_args::ConstantRow kConstants[] = {
    {"MESH_COMPUTE_BLEND_NORMALS", 0},
    {"MESH_NUM_VERTICES", 1},
    {"MESH_NUM_MATERIALS", 3},
    {"MESH_NUM_FACES", 4},
    {"MESH_NUM_DUMMIES", 5},
    {"MESH_NUM_BONES", 6},
    {"MESH_NUM_FACEGROUPS", 7},
    {"MESH_VF_POS", 1},
    {"MESH_VF_WEIGHTS", 2},
    {"MESH_VF_INDICES", 4},
    {"MESH_VF_NORMAL", 8},
    {"MESH_VF_BINORMAL", 32},
    {"MESH_VF_TANGENT", 16},
    {"MESH_VF_TEXUV1", 64},
    {"MESH_VF_TEXUV2", 128},
    {"MESH_VF_TEXUV3", 256},
    {"MESH_VF_TEXUV4", 512},
    {"MESH_VF_TEXUV5", 1024},
    {"MESH_VF_TEXUV6", 2048},
    {"MESH_VF_TEXUV7", 4096},
    {"MESH_VF_TEXUV8", 8192},
    {"MESH_VF_COLOR", 16384},
    {"MESH_FLAG_X_LEFT", 1},
    {"MESH_FLAG_X_RIGHT", 2},
    {"MESH_FLAG_Y_FRONT", 4},
    {"MESH_FLAG_Y_BACK", 8},
    {"MESH_FLAG_Z_TOP", 16},
    {"MESH_FLAG_Z_BOTTOM", 32},
    {"MAP_AM", MAP_AM},
    {"MAP_DI", MAP_DI},
    {"MAP_SP", MAP_SP},
    {"MAP_SH", MAP_SH},
    {"MAP_SS", MAP_SS},
    {"MAP_SI", MAP_SI},
    {"MAP_OP", MAP_OP},
    {"MAP_FI", MAP_FI},
    {"MAP_BU", MAP_BU},
    {"MAP_RL", MAP_RL},
    {"MAP_RR", MAP_RR},
    {"MAP_DP", MAP_DP},
};
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 40);

}  // namespace
}  // namespace mesh_natives

void RegisterMeshNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, mesh_natives::kNatives);
  native_args::RegisterConstants(library, mesh_natives::kConstants);
}
