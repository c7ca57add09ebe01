// SceneObj methods for textures an object loads through its scene (listed by
// the object so it can find and release them) and for visual effects, which
// belong to the object's scene: the object only names the scene.
#include "api/scene3d/sceneobj_natives.h"
#include "render/render_resources.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/visual_effect.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace textures {
namespace {

using native_args::ReturnHandle;
using native_args::Text;

bool Given(Args* a, int32_t i) { return a && static_cast<uint32_t>(i) < a->GetCount(); }

Result ReturnTexture(Context* c, QEN_Texture* texture) { return ReturnHandle(c, texture ? texture->handle : 0); }

// Particles never outlive the texture they draw: when the scene is about to
// drop its last listing of it, they go first.
void ReleaseThroughScene(QEN_SceneObj* object, QEN_Texture* texture) {
  QEN_Scene* scene = object->GetScene();
  if (scene && scene->TopMaster()->CountTextures(texture) == 1)
    scene->TopMaster()->GetParticleManager()->RemoveByTexture(texture);
}

Result LoadTexture(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnTexture(c, o ? o->LoadTexture(Text(a, 1), 1, nullptr) : nullptr);
}

Result FindTexture(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnTexture(c, o ? o->FindTexture(Text(a, 1)) : nullptr);
}

Result DeleteTexture(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  auto* texture = native_args::NullableObject<QEN_Texture>(a, 1, c, QEN_Texture::kTypeMask, "Texture");
  if (!texture) return nullptr;
  ReleaseThroughScene(o, texture);
  o->DeleteTexture(texture);
  return nullptr;
}

// Entry by entry in list order, as DeleteTexture takes them, so that each
// release is checked against the particles.
Result DeleteTextures(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  while (!o->Textures().empty()) {
    QEN_Texture* texture = o->Textures().front();
    ReleaseThroughScene(o, texture);
    o->DeleteTexture(texture);
  }
  return nullptr;
}

// An empty folder text counts as none.
bool FolderArgument(Args* a, int32_t i, QEN_String* folder) {
  if (!Given(a, i)) return false;
  *folder = Text(a, i);
  return !folder->IsEmpty();
}

Result LoadVisualEffect(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  QEN_Scene* scene = o ? o->GetScene() : nullptr;
  if (!scene) return ReturnHandle(c, 0);
  const bool reuse = !Given(a, 2) || native_args::Int(a, 2) != 0;
  QEN_String texture_folder, mesh_folder;
  const bool has_textures = FolderArgument(a, 3, &texture_folder);
  const bool has_meshes = FolderArgument(a, 4, &mesh_folder);
  VisualEffectDef* d = scene->LoadVisualEffect(Text(a, 1), reuse, has_textures ? &texture_folder : nullptr,
                                               has_meshes ? &mesh_folder : nullptr);
  return ReturnHandle(c, d ? d->handle : 0);
}

Result FindVisualEffect(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  VisualEffectDef* d = o && o->GetScene() ? o->GetScene()->FindVisualEffect(Text(a, 1)) : nullptr;
  return ReturnHandle(c, d ? d->handle : 0);
}

constexpr int32_t V = TYPE_VOID, P = TYPE_POINTER;

const native_args::NativeRow kTextureMethods[] = {
    {"LoadTexture", LoadTexture, 2, 2, P},           {"FindTexture", FindTexture, 2, 2, P},
    {"DeleteTexture", DeleteTexture, 2, 2, V},       {"DeleteTextures", DeleteTextures, 1, 1, V},
    {"LoadVisualEffect", LoadVisualEffect, 2, 5, P}, {"FindVisualEffect", FindVisualEffect, 2, 2, P},
};
static_assert(sizeof(kTextureMethods) / sizeof(kTextureMethods[0]) == 6);

}  // namespace
}  // namespace textures

std::span<const native_args::NativeRow> TextureMethods() { return textures::kTextureMethods; }

}  // namespace sceneobj
