// SceneObj methods for the materials of an object's meshes. Meshes, and so
// their materials, are shared by every object that loads the same file: a
// change shows on all of them until DuplicateMaterials gives one object
// copies of its own. The changes themselves are the game's back ends.
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "render/qen_material.h"
#include "render/render_resources.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace materials {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnInt;
using native_args::Text;
using Colour = SceneNativeHost::MaterialColour;

constexpr int32_t kDefaultChannel = MAP_DI;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }
int32_t IntOr(Args* a, int32_t i, int32_t fallback) { return Given(a, i) ? Int(a, i) : fallback; }

// The object of argument 0 and the game's host, both or neither.
struct Target {
  QEN_SceneObj* object = nullptr;
  SceneNativeHost* host = nullptr;
  explicit operator bool() const { return object && host; }
};
Target TargetAt(Args* a, Context* c) {
  Target t;
  t.object = At(a, 0, c);
  t.host = t.object ? GetSceneNativeHost() : nullptr;
  return t;
}

// A mesh still loading has no material list yet.
QEN_Mesh* Loaded(QEN_Mesh* mesh) { return mesh && mesh->IsLoaded() ? mesh : nullptr; }

Result DuplicateMaterials(Args* a, Context* c) {
  if (Target t = TargetAt(a, c)) t.host->DuplicateObjectMaterials(t.object, IntOr(a, 1, -1));
  return nullptr;
}

// Only LOD 0's mesh is searched, whichever LOD is current.
Result FindMaterial(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Mesh* mesh = o ? Loaded(o->GetLodMeshAt(0)) : nullptr;
  const QEN_String name = Text(a, 1);
  for (size_t i = 0; mesh && i < mesh->materials.size(); ++i)
    if (mesh->materials[i] && mesh->materials[i]->materialName.CompareNoCase(name) == 0)
      return ReturnInt(c, static_cast<int32_t>(i));
  return ReturnInt(c, -1);
}

// The null handle clears the layer; any other handle must be a texture.
Result SetMaterialTexture(Args* a, Context* c) {
  Target t = TargetAt(a, c);
  if (!t) return nullptr;
  bool bad = false;
  auto* texture = native_args::OptionalObject<QEN_Texture>(a, 2, c, QEN_Texture::kTypeMask, "Texture", &bad);
  if (bad) return nullptr;
  t.host->SetObjectMaterialTexture(t.object, Int(a, 1), texture, IntOr(a, 3, kDefaultChannel), IntOr(a, 4, 0), c);
  return nullptr;
}

Result LoadAndSetMaterialTexture(Args* a, Context* c) {
  Target t = TargetAt(a, c);
  if (!t) return nullptr;
  const QEN_String folder = Given(a, 5) ? Text(a, 5) : QEN_String();
  QEN_Texture* texture = t.object->LoadTexture(Text(a, 2), 1, Given(a, 5) ? &folder : nullptr);
  if (!texture) return nullptr;
  t.host->SetObjectMaterialTexture(t.object, Int(a, 1), texture, IntOr(a, 3, kDefaultChannel), IntOr(a, 4, 0), c);
  return nullptr;
}

Result SetMaterialDiffuseTransform(Args* a, Context* c) {
  if (Target t = TargetAt(a, c))
    t.host->SetObjectMaterialDiffuseTransform(t.object, Int(a, 1), Int(a, 2), native_args::Point(a, 3),
                                              native_args::Point(a, 6), native_args::Point(a, 9));
  return nullptr;
}

template <Colour kWhich>
Result SetColour(Args* a, Context* c) {
  if (Target t = TargetAt(a, c)) t.host->SetObjectMaterialColour(t.object, Int(a, 1), kWhich, native_args::UInt(a, 2));
  return nullptr;
}

Result SetMaterialTwoSided(Args* a, Context* c) {
  if (Target t = TargetAt(a, c)) {
    QEN_ScriptValue* v = native_args::Value(a, 2);
    t.host->SetObjectMaterialTwoSided(t.object, Int(a, 1), v && v->GetBool());
  }
  return nullptr;
}

Result SetMaterialTransparency(Args* a, Context* c) {
  if (Target t = TargetAt(a, c)) t.host->SetObjectMaterialTransparency(t.object, Int(a, 1), Float(a, 2));
  return nullptr;
}

Result GetNumMaterials(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Mesh* mesh = o ? Loaded(o->GetCurrentLodMesh()) : nullptr;
  return ReturnInt(c, mesh ? static_cast<int32_t>(mesh->materials.size()) : 0);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT;

const native_args::NativeRow kMaterialMethods[] = {
    {"GetNumMaterials", GetNumMaterials, 1, 1, I},
    {"FindMaterial", FindMaterial, 2, 2, I},
    {"LoadAndSetMaterialTexture", LoadAndSetMaterialTexture, 3, 6, V},
    {"SetMaterialTexture", SetMaterialTexture, 3, 5, V},
    {"SetMaterialDiffuseTransform", SetMaterialDiffuseTransform, 12, 12, V},
    {"SetMaterialDiffuseColor", SetColour<Colour::kDiffuse>, 3, 3, V},
    {"SetMaterialAmbientColor", SetColour<Colour::kAmbient>, 3, 3, V},
    {"SetMaterialSpecularColor", SetColour<Colour::kSpecular>, 3, 3, V},
    {"SetMaterialTwoSided", SetMaterialTwoSided, 3, 3, V},
    {"SetMaterialTransparency", SetMaterialTransparency, 3, 3, V},
    {"DuplicateMaterials", DuplicateMaterials, 1, 2, V},
};
static_assert(sizeof(kMaterialMethods) / sizeof(kMaterialMethods[0]) == 11);

}  // namespace
}  // namespace materials

std::span<const native_args::NativeRow> MaterialMethods() { return materials::kMaterialMethods; }

}  // namespace sceneobj
