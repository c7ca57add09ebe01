// What the scene does when one of its meshes has finished loading, on the
// game thread, whichever way the mesh was loaded.
#include <string>

#include "foundation/containers/qen_array.h"
#include "render/render.h"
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
}
