// Floor faces and the addressing of the ground plane: lists of floor
// triangles filled from meshes and entered into the cells they cover, point
// to cell, cell to centre, and the per-cell accessors that hand a master's
// cell over to the sub-scene that holds it.
#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/core/log.h"
#include "render/render_resources.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"

namespace {

// Every vertex number of the faces and groups names a mesh vertex; a mesh
// read from a file may lie about them.
bool FloorNumbersValid(const QEN_Mesh& mesh) {
  const uint32_t count = mesh.vertexCount;
  for (const QEN_MeshFace& face : mesh.faces)
    for (int32_t v : face.v)
      if (v < 0 || static_cast<uint32_t>(v) >= count) return false;
  for (const QEN_MeshGroupNumbers& numbers : mesh.groupNumbers) {
    if (numbers.wide) {
      for (uint32_t v : numbers.vertices32)
        if (v >= count) return false;
    } else {
      for (uint16_t v : numbers.vertices16)
        if (v >= count) return false;
    }
  }
  return true;
}

uint32_t GroupNumberCount(const QEN_MeshGroupNumbers& numbers) {
  return static_cast<uint32_t>(numbers.wide ? numbers.vertices32.size() : numbers.vertices16.size());
}

void EmptyFloorList(FloorFaceList* list) {
  list->base_vertex = 0;
  list->face_count = 0;
  list->vertex_count = 0;
  std::vector<FloorFace>().swap(list->faces);
  std::vector<Vec3>().swap(list->vertices);
}

}  // namespace

// --- Floor face lists

bool QEN_Scene::FillFloorFaces(QEN_Mesh* mesh, FloorFaceList** target, const Matrix& matrix) {
  // A mesh the loader is still filling is not read.
  if (!mesh || !target || !mesh->IsLoaded()) return false;
  if (mesh->vertexCount == 0 || mesh->faces.empty() || mesh->GetNumBones() != 0) return false;
  if (!*target) {
    *target = new (std::nothrow) FloorFaceList();
    if (!*target) return false;
  }
  FloorFaceList* list = *target;
  if (list->base_vertex != 0) return false;
  if (!FloorNumbersValid(*mesh)) {
    Log("Scene::FillFloorFaces -> %s names a vertex it does not have", mesh->name.CStr());
    return false;
  }
  const size_t face_count = mesh->faces.size();
  bool allocated = MayAllocate("floorfaces");
  if (allocated) {
    try {
      list->faces.assign(face_count, FloorFace());
      list->vertices.assign(mesh->vertexCount, Vec3(0, 0, 0));
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) {
    // A list must never claim faces or vertices it does not hold.
    EmptyFloorList(list);
    return false;
  }
  list->face_count = static_cast<uint32_t>(face_count);
  list->vertex_count = mesh->vertexCount;

  for (size_t g = 0; g < mesh->groups.size() && g < mesh->groupNumbers.size(); ++g) {
    QEN_VertexBuffer* buffer = mesh->groups[g].vertexBuffer;
    if (!buffer || buffer->vertexSize < 3 * sizeof(float)) continue;
    const QEN_MeshGroupNumbers& numbers = mesh->groupNumbers[g];
    const uint32_t n = std::min({mesh->groups[g].vertexCount, buffer->vertexCount, GroupNumberCount(numbers)});
    auto* data = static_cast<const uint8_t*>(buffer->Lock(0, 0));
    if (!data) continue;
    for (uint32_t i = 0; i < n; ++i) {
      float xyz[3];
      std::memcpy(xyz, data + static_cast<size_t>(i) * buffer->vertexSize, sizeof xyz);
      matrix.TransformPoint(&list->vertices[numbers.Vertex(i)], Vec3(xyz[0], xyz[1], xyz[2]));
    }
    buffer->Unlock();
  }

  const bool has_materials = !mesh->materials.empty();
  for (size_t i = 0; i < face_count; ++i) {
    const QEN_MeshFace& source = mesh->faces[i];
    FloorFace& face = list->faces[i];
    face.p0 = &list->vertices[static_cast<size_t>(source.v[0])];
    face.p1 = &list->vertices[static_cast<size_t>(source.v[1])];
    face.p2 = &list->vertices[static_cast<size_t>(source.v[2])];
    Vec3 e1, e2;
    Vec3::Sub(&e1, *face.p1, *face.p0);
    Vec3::Sub(&e2, *face.p2, *face.p0);
    Vec3::Cross(&face.normal, e1, e2);
    face.normal.Normalize();
    face.distance = -face.normal.Dot(*face.p0);
    const bool named = has_materials && source.material >= 0 &&
                       static_cast<size_t>(source.material) < mesh->materials.size();
    face.floor_id = named ? GetFloorID(mesh->materials[static_cast<size_t>(source.material)]) : 1;
  }
  list->base_vertex = list->vertex_count;
  return true;
}

void QEN_Scene::ClearFloorFaces(FloorFaceList* list) {
  if (!list) return;
  RemoveFloorFacesFromCells(list);
  EmptyFloorList(list);
  if (list == &floor_face_list_) floor_moved_ = 0;
}

bool QEN_Scene::LoadFloorFaces(const QEN_String& folder, const QEN_String& name, FloorFaceList** target,
                               const Matrix& matrix) {
  if (!target) return false;
  QEN_Mesh mesh(render_);
  if (!mesh.LoadMSH(folder, name, QEN_String(), render_, true) || !mesh.IsLoaded()) return false;
  if (*target) ClearFloorFaces(*target);
  const bool filled = FillFloorFaces(&mesh, target, matrix);
  if (!render_) mesh.ReleaseMaterials(nullptr);  // a renderer's mesh frees them itself
  return filled;
}

bool QEN_Scene::AppendFloorFaces(const QEN_String& folder, const QEN_String& name, FloorFaceList** target,
                                 const Matrix& matrix) {
  if (!target) return false;
  if (!*target || (*target)->faces.empty()) return LoadFloorFaces(folder, name, target, matrix);
  FloorFaceList* more = nullptr;
  if (!LoadFloorFaces(folder, name, &more, matrix)) {
    delete more;
    return false;
  }
  FloorFaceList* list = *target;
  // Built aside and swapped in, so a failed allocation leaves the list and
  // the cells that point at its faces as they were.
  std::vector<Vec3> vertices;
  std::vector<FloorFace> faces;
  bool grown = MayAllocate("floorfaces");
  if (grown) {
    try {
      vertices.reserve(list->vertices.size() + more->vertices.size());
      faces.reserve(list->faces.size() + more->faces.size());
    } catch (const std::bad_alloc&) {
      grown = false;
    }
  }
  if (!grown) {
    delete more;
    return false;
  }
  for (const FloorFaceList* from : {static_cast<const FloorFaceList*>(list), static_cast<const FloorFaceList*>(more)}) {
    const Vec3* old_base = from->vertices.data();
    const size_t base = vertices.size();
    vertices.insert(vertices.end(), from->vertices.begin(), from->vertices.end());
    for (FloorFace face : from->faces) {
      // Faces point into the vertex array: carry them over by number.
      face.p0 = vertices.data() + base + (face.p0 - old_base);
      face.p1 = vertices.data() + base + (face.p1 - old_base);
      face.p2 = vertices.data() + base + (face.p2 - old_base);
      face.column_min = face.column_max = face.row_min = face.row_max = 0;
      faces.push_back(face);
    }
  }
  // The cells hold the old faces' addresses.
  RemoveFloorFacesFromCells(list);
  list->vertices.swap(vertices);
  list->faces.swap(faces);
  list->face_count = static_cast<uint32_t>(list->faces.size());
  list->vertex_count = static_cast<uint32_t>(list->vertices.size());
  list->base_vertex = list->vertex_count;
  delete more;
  return true;
}

FloorFaceList* QEN_Scene::AddFloorFacesToCells(FloorFaceList* list) {
  if (!list) return list;
  for (FloorFace& face : list->faces) {
    const Vec3 mn(std::min({face.p0->x, face.p1->x, face.p2->x}), std::min({face.p0->y, face.p1->y, face.p2->y}), 0);
    const Vec3 mx(std::max({face.p0->x, face.p1->x, face.p2->x}), std::max({face.p0->y, face.p1->y, face.p2->y}), 0);
    int32_t range[4];
    CellRange(mn, mx, range);
    face.column_min = range[0], face.column_max = range[1];
    face.row_min = range[2], face.row_max = range[3];
    for (int32_t r = face.row_min; r <= face.row_max; ++r) {
      for (int32_t c = face.column_min; c <= face.column_max; ++c) {
        std::vector<FloorFace*>* cell = GetCellFloorFaces(c, r);
        if (cell && std::find(cell->begin(), cell->end(), &face) == cell->end()) cell->push_back(&face);
      }
    }
  }
  return list;
}

void QEN_Scene::RemoveFloorFacesFromCells(FloorFaceList* list) {
  if (!list) return;
  for (FloorFace& face : list->faces) {
    for (int32_t r = face.row_min; r <= face.row_max; ++r) {
      for (int32_t c = face.column_min; c <= face.column_max; ++c) {
        std::vector<FloorFace*>* cell = GetCellFloorFaces(c, r);
        if (!cell) continue;
        auto it = std::find(cell->begin(), cell->end(), &face);
        if (it != cell->end()) cell->erase(it);
      }
    }
  }
}

// --- Cell addressing

bool QEN_Scene::GetCellIndex(const Vec3& point, int32_t* column, int32_t* row) const {
  const Vec3 origin = GridOrigin();
  int32_t c = SceneTruncToCell((point.x - origin.x) / cell_size_.x);
  int32_t r = SceneTruncToCell((point.y - origin.y) / cell_size_.y);
  bool inside = true;
  if (c >= cell_columns_) c = cell_columns_ - 1, inside = false;
  if (c < 0) c = 0, inside = false;
  if (r >= cell_rows_) r = cell_rows_ - 1, inside = false;
  if (r < 0) r = 0, inside = false;
  if (column) *column = c;
  if (row) *row = r;
  return inside;
}

Vec3 QEN_Scene::GetCellCenter(int32_t column, int32_t row) const {
  const Vec3 origin = GridOrigin();
  return Vec3(origin.x + (static_cast<float>(column) * cell_size_.x + cell_size_.x * 0.5f),
              origin.y + (static_cast<float>(row) * cell_size_.y + cell_size_.y * 0.5f), origin.z);
}

const std::vector<SceneLink*>* QEN_Scene::GetSubSceneGridCell(const Vec3& point) const {
  const QEN_Scene* top = TopMaster();
  if (top->all_links_.empty()) return nullptr;
  const Vec3 origin = top->GridOrigin();
  const int32_t c = SceneTruncToCell((point.x - origin.x) / kSubSceneCell);
  const int32_t r = SceneTruncToCell((point.y - origin.y) / kSubSceneCell);
  if (c < 0 || r < 0 || static_cast<uint32_t>(c) >= top->sub_columns_ || static_cast<uint32_t>(r) >= top->sub_rows_)
    return nullptr;
  return &top->sub_grid_[static_cast<size_t>(r) * top->sub_columns_ + static_cast<size_t>(c)];
}

SceneLink* QEN_Scene::FindCellSubScene(int32_t* column, int32_t* row) const {
  const Vec3 centre = GetCellCenter(*column, *row);
  const Vec3 origin = GridOrigin();
  const int32_t m = SceneTruncToCell((centre.x - origin.x) / kSubSceneCell);
  const int32_t o = SceneTruncToCell((centre.y - origin.y) / kSubSceneCell);
  const int32_t kx = SceneTruncToCell(kSubSceneCell / cell_size_.x);
  const int32_t ky = SceneTruncToCell(kSubSceneCell / cell_size_.y);
  *column = SceneSaturate(int64_t{*column} - int64_t{m} * kx);
  *row = SceneSaturate(int64_t{*row} - int64_t{o} * ky);
  if (m < 0 || o < 0 || static_cast<uint32_t>(m) >= sub_columns_ || static_cast<uint32_t>(o) >= sub_rows_)
    return nullptr;
  const auto& cell = sub_grid_[static_cast<size_t>(o) * sub_columns_ + static_cast<size_t>(m)];
  return cell.empty() ? nullptr : cell.front();
}

const QEN_Scene* QEN_Scene::CellOwner(int32_t* column, int32_t* row) const {
  const QEN_Scene* scene = this;
  while (!scene->all_links_.empty()) {
    SceneLink* link = scene->FindCellSubScene(column, row);
    if (!link || !link->scene) return nullptr;
    scene = link->scene;
  }
  return scene;
}

bool QEN_Scene::GetCellCollision(int32_t column, int32_t row) const {
  const QEN_Scene* scene = CellOwner(&column, &row);
  if (!scene || !scene->HasCellBytes()) return false;
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(scene->cell_columns_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(scene->cell_rows_))
    return false;
  return scene->cell_collide_[static_cast<size_t>(row) * scene->cell_columns_ + column] != 0;
}

void QEN_Scene::SetCellCollision(int32_t column, int32_t row, uint8_t value) {
  auto* scene = const_cast<QEN_Scene*>(CellOwner(&column, &row));
  if (!scene || !scene->HasCellBytes()) return;
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(scene->cell_columns_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(scene->cell_rows_))
    return;
  scene->cell_collide_[static_cast<size_t>(row) * scene->cell_columns_ + column] = value;
}

std::vector<FloorFace*>* QEN_Scene::GetCellFloorFaces(int32_t column, int32_t row) {
  auto* scene = const_cast<QEN_Scene*>(CellOwner(&column, &row));
  if (!scene) {
    Log("Scene::GetCellFloorFaces -> NO ENCUENTRO NINGUNA SUBSCENA EN ESTE PUNTO!!");
    return nullptr;
  }
  if (scene->cell_floor_.size() != static_cast<size_t>(scene->cell_columns_) * scene->cell_rows_ + 1) return nullptr;
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(scene->cell_columns_) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(scene->cell_rows_)) {
    Log("Scene::GetCellFloorFaces -> BUSCANDO EN UNA POSICION FUERA DE RANGO! (%d,%d) - (%d,%d)", column, row,
        scene->cell_columns_, scene->cell_rows_);
    return nullptr;
  }
  return &scene->cell_floor_[static_cast<size_t>(row) * scene->cell_columns_ + column];
}

bool QEN_Scene::GetCellCollisionAt(const Vec3& point) const {
  int32_t c, r;
  GetCellIndex(point, &c, &r);
  return GetCellCollision(c, r);
}

void QEN_Scene::SetCellCollisionAt(const Vec3& point, uint8_t value) {
  int32_t c, r;
  GetCellIndex(point, &c, &r);
  SetCellCollision(c, r, value);
}

std::vector<FloorFace*>* QEN_Scene::GetCellFloorFacesAt(const Vec3& point) {
  int32_t c, r;
  GetCellIndex(point, &c, &r);
  return GetCellFloorFaces(c, r);
}
