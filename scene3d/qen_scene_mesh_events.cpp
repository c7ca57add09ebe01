// What the scene does when one of its meshes has finished loading, on the
// game thread, whichever way the mesh was loaded.
#include <string>

#include "foundation/containers/qen_array.h"
#include "render/render.h"
#include "scene3d/model_constants.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"

void QEN_Scene::OnMeshLoaded(void* object, QEN_Array* arguments) {
  auto* mesh = static_cast<QEN_Mesh*>(object);
  auto* scene = arguments && arguments->GetCount() ? static_cast<QEN_Scene*>(arguments->Get(0)) : nullptr;
  if (!mesh || !scene || mesh->materials.empty() || !mesh->materials[0]) return;
  QEN_Material* material = mesh->materials[0];
  if (material->pixelShaderName.GetLength() == 0) return;
  Render* render = scene->GetRender() ? scene->GetRender() : mesh->render_;
  if (!render) return;
  const std::string file = std::string(material->pixelShaderName.CStr()) + ".fx";
  QEN_PixelShader* shader = render->NewPixelShaderFile(file.c_str(), true, nullptr, 0);
  if (!shader) return;
  if (material->pixelShader) render->ReleaseResource(material->pixelShader);
  material->pixelShader = shader;
  // A shader shared by name may be bound already; a second binder would be lost.
  if (shader->constantCallback != &ModelPSConstants::Apply) AttachModelPSConstants(shader, scene);
}

void QEN_Scene::OnFloorMeshLoaded(void* object, QEN_Array* arguments) {
  auto* mesh = static_cast<QEN_Mesh*>(object);
  auto* scene = arguments && arguments->GetCount() ? static_cast<QEN_Scene*>(arguments->Get(0)) : nullptr;
  if (!mesh || !scene) return;
  scene->SetFloorMesh(mesh);
  if (mesh->materials.empty() || !mesh->materials[0]) return;
  std::vector<QEN_MaterialMap>& diffuse = mesh->materials[0]->stages[MAP_DI];
  if (diffuse.empty()) return;
  QEN_Texture* alpha = scene->LoadTexture(QEN_String("floor_alpha.png"), 1, &scene->folder_);
  constexpr size_t kAlphaEntry = 5;
  if (!alpha || diffuse.size() <= kAlphaEntry) return;
  QEN_MaterialMap& entry = diffuse[kAlphaEntry];
  if (entry.texture == alpha) return;
  // Each entry holds one reference: the one it had goes, the scene's list
  // keeps its own.
  Render* render = scene->GetRender() ? scene->GetRender() : mesh->render_;
  if (entry.texture && render) render->ReleaseResource(entry.texture);
  entry.texture = alpha;
  if (alpha->refCount > 0) ++alpha->refCount;
}
