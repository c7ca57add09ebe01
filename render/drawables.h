// What the renderer draws of the 3-D scene: materials with their texture
// stages, meshes as face groups, actors with their transforms, water surfaces,
// and the camera that billboards face. Render declares these and reads nothing
// else of the scene. The 3-D scene implements the interfaces (DrawableMesh,
// DrawableActor, DrawableWater) with its own classes and keeps the data they
// carry up to date; materials are render resources that Render::NewMaterial
// creates and the scene fills.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"
#include "platform/gfx/gfx_types.h"
#include "render/qen_material.h"
#include "render/render_resources.h"

// One draw call of a mesh: an indexed triangle list with one of its materials.
struct QEN_FaceGroup {
  uint32_t materialIndex = 0;
  uint32_t vertexCount = 0, indexCount = 0;
  QEN_VertexBuffer* vertexBuffer = nullptr;
  QEN_IndexBuffer* indexBuffer = nullptr;
  void* vertexDeclaration = nullptr;
};

// A mesh as the renderer draws it: its materials, its face groups and its box.
// The scene's mesh loads them, says when they are ready and poses its bones.
class DrawableMesh {
 public:
  // Scripts hold meshes by handle: the mesh registers itself under this mask.
  static constexpr uint64_t kTypeMask = 1ull << 56;
  virtual ~DrawableMesh() = default;
  // Whether loading finished without failure; nothing is queued before.
  virtual bool IsLoaded() const = 0;
  // Whether some material of the mesh blends: op 17 then goes transparent.
  virtual bool HasTransparentMaterial() const = 0;
  // Brings the mesh to a pose (one matrix per bone) before its groups draw;
  // positions only leaves the buffers alone.
  virtual void ApplySkin(const Matrix* pose, bool positionsOnly) = 0;
  // Bones its vertices hang on; 0 for a rigid mesh.
  virtual uint32_t SkinBoneCount() const { return 0; }
  // Whether the vertex shader skins it (its buffers keep the rest pose and
  // the draw hands the shader the bone matrices instead).
  virtual bool SkinnedByShader() const { return false; }

  std::vector<QEN_Material*> materials;
  std::vector<QEN_FaceGroup> groups;
  Vec3 boxMin{}, boxMax{};
};

// An actor as op 17 draws it: its flags, colour and transforms. The scene's
// actor keeps them current and chooses its level of detail.
class DrawableActor {
 public:
  virtual ~DrawableActor() = default;
  virtual bool GetLighting() const = 0;
  virtual bool GetFogging() const = 0;
  // The current level of detail's mesh, or null for the mesh drawn with it;
  // the scene answers under the actor's lock.
  virtual DrawableMesh* GetLodMesh() = 0;
  // The pose its skinned meshes are drawn in (one matrix per bone), or null.
  virtual const Matrix* GetDrawBones() const { return nullptr; }

  uint32_t flags = 0;  // 0x800 colour override, 0x1000 mirrored, 0x2000 modulate, 0x4000 add, 0x8000 own view
  float mirrorHeight = 0.0f;
  uint8_t drawLayer = 0;
  uint32_t alphaRef = 1;
  uint32_t color = 0xffffffffu;
  float fade = 0.0f;
  Matrix world = Matrix::Identity(), view = Matrix::Identity();
};

// A water surface: it draws itself once the renderer has set its matrices.
class DrawableWater {
 public:
  virtual ~DrawableWater() = default;
  virtual void DrawWaterSurface() = 0;
};

// Where the camera looks from: the billboards face it. The scene's camera
// keeps it current.
struct CameraView {
  Matrix view = Matrix::Identity();
  Vec3 eye{}, target{0, 0, 1};
};
