// What the renderer reads of the 3-D scene's materials, meshes, actors,
// cameras and water surfaces. STUB: the 3-D scene does not exist yet; these
// carry only the fields the operation executor and material application read,
// and the scene replaces them with its own classes when it arrives.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "platform/gfx/gfx_types.h"
#include "render/render_resources.h"

// STUB (3-D scene): one texture layer of a material.
struct QEN_MaterialMap {
  uint32_t addressU = 3, addressV = 3;
  QEN_Texture* texture = nullptr;
  uint32_t texCoordIndex = 0;
  Matrix matrix = Matrix::Identity();
  uint32_t flags = 0;  // bit 0: has a texture matrix
};

// STUB (3-D scene): the material resource.
class QEN_Material : public QEN_RenderObject {
 public:
  QEN_Material() : QEN_RenderObject(RENDER_RESOURCE_MATERIAL) {}
  void SetDiffuseColor(uint32_t argb) { colors.diffuse = Channels(argb); }
  void SetAmbientColor(uint32_t argb) { colors.ambient = Channels(argb); }
  void SetEmissiveColor(uint32_t argb) { colors.emissive = Channels(argb); }
  void SetSpecularColor(uint32_t argb) { colors.specular = Channels(argb); }

  gfx::Material colors;  // the colour block handed to the device
  QEN_Shader* vertexShader = nullptr;
  QEN_Shader* pixelShader = nullptr;
  float factor = 0.0f;  // the renderer's material sets 1.0
  bool isDefault = false;
  int32_t kind = 0;  // 0, 1, 16
  std::vector<QEN_MaterialMap> maps;
  std::vector<QEN_MaterialMap> secondMaps, shaderMaps;
  QEN_MaterialMap* detailMap = nullptr;
  QEN_MaterialMap* environmentMap = nullptr;
  bool twoSided = false;
  float fade = 1.0f;
  float blendMode = 0.0f;

 private:
  static gfx::ColorValue Channels(uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
            ((argb >> 24) & 255) / 255.0f};
  }
};

// STUB (3-D scene): a face group draws an indexed triangle list with one material.
struct QEN_FaceGroup {
  uint32_t materialIndex = 0;
  uint32_t vertexCount = 0, indexCount = 0;
  QEN_VertexBuffer* vertexBuffer = nullptr;
  QEN_IndexBuffer* indexBuffer = nullptr;
  void* vertexDeclaration = nullptr;
};

// STUB (3-D scene): a loaded mesh.
class QEN_Mesh {
 public:
  std::vector<QEN_Material*> materials;
  std::vector<QEN_FaceGroup> groups;
  bool skin = false;
  uint32_t boneCount = 0;
  Vec3 boxMin{}, boxMax{};
  bool loaded = true;
  bool transparent = false;  // some material of it blends
  bool IsLoaded() const { return loaded; }
  bool HasTransparentMaterial() const { return transparent; }
  // Bone poses are the scene's; nothing to bring up to date here yet.
  void ApplyBones(void* /*animationState*/) {}
};

// STUB (3-D scene): the parts of an actor op 17 reads.
class QEN_Actor {
 public:
  uint32_t flags = 0;  // 0x800 colour override, 0x1000 mirrored, 0x2000 modulate, 0x4000 add, 0x8000 own view
  float mirrorHeight = 0.0f;
  uint8_t drawLayer = 0;
  uint32_t alphaRef = 1;
  uint32_t color = 0xffffffffu;
  float fade = 0.0f;
  Matrix world = Matrix::Identity(), view = Matrix::Identity();
  bool lighting = true, fogging = true;
  bool GetLighting() const { return lighting; }
  bool GetFogging() const { return fogging; }
  QEN_Mesh* lodMesh = nullptr;  // the current level of detail's mesh, or null
  CriticalSection lock;
  QEN_Mesh* GetLodMesh() {
    CriticalSectionLock hold(lock);
    return lodMesh;
  }
};

// STUB (3-D scene): the camera the billboard handler faces.
class QEN_Camera {
 public:
  Matrix view = Matrix::Identity();
  Vec3 eye{}, target{0, 0, 1};
};

// STUB (3-D scene): a water surface draws itself with the matrices set.
class QEN_Water {
 public:
  virtual ~QEN_Water() = default;
  virtual void DrawWaterSurface() {}
};
