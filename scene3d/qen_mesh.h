// The scene's triangle mesh: face groups with their buffers and materials,
// skinning weights, dummies, bones and a box, read from an MSH image. Every
// reader of a mesh asks IsLoaded first; Free may run at any time and cancels
// a parse in progress.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "render/drawables.h"

class QEN_Kinematic;
class QEN_Mesh;
class File;
class Render;

struct QEN_MeshDummy {
  QEN_String name;
  Matrix matrix = Matrix::Identity();  // scaling x rotation x translation
  Vec3 position{}, scale{1, 1, 1};
  Quaternion rotation{1, 0, 0, 0};
  int32_t bone = -1;       // the bone it hangs on, or -1
  int32_t collision = -1;  // -1 collision box, 0 point
  Vec3 corners[8];         // its own box, x fastest, then y, then z
  bool floor = false;
};

struct QEN_MeshBlendVertex {
  int32_t vertex = 0xffff;
  Vec3 position{}, skinned{};
  uint8_t bones[4] = {};
  float weights[4] = {};
  Vec3 normal{};
  uint8_t weightCount = 0;
};

struct QEN_MeshFace {
  int32_t material = 0;
  int32_t v[3] = {};
};

// For each buffer vertex of a group, the mesh vertex (and blend vertex) it was
// built from, 16 bits wide below 65536 group vertices.
struct QEN_MeshGroupNumbers {
  bool wide = false;
  std::vector<uint16_t> vertices16, blends16;
  std::vector<uint32_t> vertices32, blends32;
  uint32_t Vertex(uint32_t j) const { return wide ? vertices32[j] : vertices16[j]; }
  uint32_t Blend(uint32_t j) const { return wide ? blends32[j] : blends16[j]; }
};

class QEN_Array;

// Where a finished load is announced: the game's deferred events, kind 1
// (mesh loaded) with the mesh as the object.
using MeshEventListener = void (*)(void* object, QEN_Array* arguments);
class MeshEventSink {
 public:
  virtual ~MeshEventSink() = default;
  virtual void PostDeferredEvent(int32_t kind, void* object) = 0;
  virtual void CancelDeferredEvents(int32_t kind, void* object) = 0;
  // A listener for the events of one object, called with a copy of the
  // arguments; a sink that only hears events keeps none.
  virtual void RegisterDeferredListener(int32_t kind, MeshEventListener callback, void* object,
                                        const QEN_Array* arguments) {}
};
constexpr int32_t kMeshLoadedEvent = 1;
void MeshLoader_SetEventSink(MeshEventSink* sink);
MeshEventSink* MeshLoader_GetEventSink();
// Test hook: called on the parsing thread at every record where a parse
// looks for a cancel.
using MeshParseHook = void (*)(QEN_Mesh* mesh);
void MeshLoader_SetParseHook(MeshParseHook hook);

class QEN_Mesh : public DrawableMesh {
 public:
  static constexpr uint32_t kFixedStride = 60, kModelStride = 116, kFixedFvf = 0x452;

  QEN_Mesh() = default;
  explicit QEN_Mesh(Render* render) : render_(render) {}
  ~QEN_Mesh() override;
  // Scripts hold meshes by this handle.
  EngineHandle GetHandle() const { return handle_; }
  QEN_Mesh(const QEN_Mesh&) = delete;
  QEN_Mesh& operator=(const QEN_Mesh&) = delete;

  // Opens folder + name, by extension STL, RAW or MSH, and reads it on this
  // thread, or queues it on the loader and returns true at once.
  bool LoadMSH(const QEN_String& folder, const QEN_String& file, const QEN_String& textureFolder, Render* render,
               bool synchronous = true);
  // Reads the kept source on the caller's thread and announces the result.
  bool LoadNow();
  // Hands the mesh to the loader thread; loads it here when no thread starts.
  void QueueLoad();
  // STL and RAW files as MSH images; false when the file does not open.
  static bool ConvertSTL(const QEN_String& folder, const QEN_String& file, std::vector<uint8_t>* image);
  static bool ConvertRAW(const QEN_String& folder, const QEN_String& file, std::vector<uint8_t>* image);
  bool LoadImage(const std::vector<uint8_t>& image, const QEN_String& textureFolder, Render* render);
  // Reads an open MSH image, closes it and resolves the material textures.
  bool LoadFromFile(File* file, const QEN_String& textureFolder, Render* render);
  bool ParseMSH(const uint8_t* data, size_t size);
  void Free();
  void ReleaseMaterials(Render* render);
  void UpdateTextures();

  bool IsLoaded() const override;
  bool IsBusy() const;
  bool IsCancelled() const { return cancel_.load(); }
  void SetLoaded(bool on);
  void SetBusy(bool on);
  void SetCancel(bool on);

  bool HasTransparentMaterial() const override;

  // Geometry; everything but the plain setters does nothing on a mesh that is
  // not loaded.
  void CalculateBBox(const Matrix* pose);
  // Recomputes the box, then moves its corners by the matrix.
  void TransformBBox(const Matrix& m);
  void SetBBox(const Vec3& mn, const Vec3& mx);
  void GetBBox(Vec3* mn, Vec3* mx) const;
  // Bone matrices from the pose (one per bone) or, with none, the inverse rest
  // matrices; skins once per frame and pose.
  // The model layout's buffers are skinned by the vertex shader: only their
  // positions are ever skinned here.
  void ApplySkin(const Matrix* pose, bool positionsOnly) override;
  void SkinVertices(const Matrix* matrices, bool positionsOnly);
  void ComputeTangents(uint32_t group);
  void CalculateNormals(uint32_t group, uint32_t count, const uint32_t* list);
  // The mesh vertex a buffer vertex of a group was built from; the buffer
  // number itself for a group without numbers.
  uint32_t MeshVertexNumber(uint32_t group, uint32_t local) const;
  void CalculateAllNormals();
  void CenterPivot(uint32_t flags);
  Vec3 GetVertexPosition(uint32_t group, const uint8_t* vertex) const;
  void SetVertexPosition(uint32_t group, uint8_t* vertex, const Vec3& p) const;
  Vec3 GetVertexNormal(uint32_t group, const uint8_t* vertex) const;
  void SetVertexNormal(uint32_t group, uint8_t* vertex, const Vec3& n) const;
  Vec3 GetVertexTangent(uint32_t group, const uint8_t* vertex) const;
  Vec3 GetVertexBinormal(uint32_t group, const uint8_t* vertex) const;
  void GetVertexUV(uint32_t group, const uint8_t* vertex, uint32_t set, float* u, float* v) const;
  void SetVertexUV(uint32_t group, uint8_t* vertex, uint32_t set, float u, float v) const;
  uint32_t GetVertexColor(uint32_t group, const uint8_t* vertex) const;
  void SetVertexColor(uint32_t group, uint8_t* vertex, uint32_t argb) const;

  // A triangle test of the walks: the corners (already transformed), the two
  // points the caller passed through and its own data; true on a hit.
  using TriangleTest = bool (*)(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& a, const Vec3& b,
                                void* user);
  // Every triangle of every group, corners transformed by m as points; a hit
  // ends its group only. True when any test hit.
  bool ForEachTriangle(const Matrix& m, const Vec3& a, const Vec3& b, TriangleTest test, void* user);
  // The ray from `from` towards `to`; hit gets the last ray hit either way.
  bool IntersectRay(const Matrix& m, const Vec3& from, const Vec3& to, Vec3* hit);
  // The first triangle hit in model space, in group and index order.
  bool IntersectRayFaces(const Vec3& from, const Vec3& to, Vec3* hit, Vec3* centre);
  // The first triangle under a screen point through the renderer's matrices.
  bool PickFace(const Vec3& screen, Vec3* worldCentre, Vec3* modelCentre);
  void ApplyTransform(const Matrix& m);
  // Positions from a mesh of the same vertex, face and group counts.
  bool CopyPositions(const QEN_Mesh& source);
  void ModulateVertexColors(uint32_t argb);
  QEN_MeshDummy* GetDummy(int32_t index) const;
  int32_t GetDummyIndex(const QEN_MeshDummy* dummy) const;
  int32_t FindDummy(const char* name) const;
  QEN_MeshDummy* FindDummyByName(const char* name) const { return GetDummy(FindDummy(name)); }
  QEN_MeshDummy* FindBoneDummy(uint32_t bone, const char* name) const;
  int32_t FindBone(const char* name) const;
  uint32_t GetDummyCount() const;
  uint32_t GetCollisionDummyCount() const;
  QEN_Material* FindMaterial(const char* name) const;
  int32_t FindMaterialIndex(const char* name) const;
  uint32_t skinPasses = 0;  // skinning passes done, for the once-per-frame rule

  uint32_t GetNumBones() const { return static_cast<uint32_t>(boneOffsets.size()); }
  uint32_t SkinBoneCount() const override { return GetNumBones(); }
  bool SkinnedByShader() const override { return modelLayout != 0; }
  // The mesh forgets the kinematic it was last posed with.
  void DropKinematic() { posedWith = nullptr; }

  QEN_String name;
  Render* render_ = nullptr;
  int32_t modelLayout = 0;  // 1: 116-byte model vertices skinned by the shader
  bool computeBlendNormals = false;
  QEN_String textureFolder;
  Vec3 boxCorners[8];
  bool boxValid = false;
  Vec3 lastRayHit{};
  uint32_t dummyTotal = 0;
  uint32_t vertexCount = 0;
  uint32_t texCoordSets = 0;
  std::vector<QEN_String> boneNames;
  std::vector<Matrix> boneOffsets;                       // rest matrix of each bone
  std::vector<QEN_MeshDummy*> dummies;                   // free dummies, owned
  std::vector<std::vector<QEN_MeshDummy*>> boneDummies;  // per bone, owned
  std::vector<QEN_MeshBlendVertex> blendVertices;        // only with bones
  std::vector<QEN_MeshFace> faces;
  std::vector<QEN_MeshGroupNumbers> groupNumbers;  // parallel to groups
  std::vector<uint32_t> groupTextureFlags;         // diffuse texture flags, parallel to groups
  QEN_Kinematic* posedWith = nullptr;

 private:
  EngineHandle handle_ = HandleRegister(static_cast<DrawableMesh*>(this), DrawableMesh::kTypeMask);
  struct PendingMap {
    uint32_t material, stage, entry;
    int32_t texture;  // index into the file's texture names, or -1
  };
  bool HasPendingTexture(uint32_t material, uint32_t stage) const;
  bool ParseStopped();
  void ResolveTextures(const QEN_String& textureFolder);
  void ComputeBox();

  bool IsModelGroup(uint32_t group) const;
  // Whether these matrices already skinned the mesh (or, for a positions-only
  // pass, its positions) this frame.
  bool SkinDone(const Matrix* matrices, bool positionsOnly) const;
  const Matrix* lastSkin_ = nullptr;
  int32_t lastSkinFrame_ = -1;
  const Matrix* lastPositions_ = nullptr;
  int32_t lastPositionsFrame_ = -1;
  mutable std::mutex lock_;
  bool loaded_ = false;
  bool busy_ = false;
  std::atomic<bool> cancel_{false};
  File* sourceFile_ = nullptr;
  std::vector<uint8_t> sourceImage_;
  std::vector<QEN_String> textureNames_;
  std::vector<PendingMap> pending_;
};
