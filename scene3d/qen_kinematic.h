// A skeletal animation read from a KIN file: one track of keys per bone, one
// key per frame from the first to the last frame, and named events on frames.
// Poses are computed into the kinematic's own bone matrices, which every actor
// playing it copies straight after.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class File;
class QEN_Mesh;

struct QEN_KinKey {
  Vec3 position{};
  Quaternion rotation{1, 0, 0, 0};
  Vec3 scale{1, 1, 1};
};

struct QEN_KinBone {
  int32_t index = 0;
  uint8_t keyFlags = 7;  // 1 position, 2 rotation, 4 scale interpolate
  QEN_String name;
  QEN_KinBone* parent = nullptr;
  std::vector<QEN_KinKey> keys;
};

struct QEN_KinEvent {
  uint16_t frame = 0xFFFF;
  uint8_t id = 0xFF;
};

// Scripts hold skin nodes by handle: the node goes with its kinematic, and
// its handle stops resolving then.
struct QEN_SkinNode {
  static constexpr uint64_t kTypeMask = 0x1000;
  QEN_SkinNode() : handle(HandleRegister(this, kTypeMask)) {}
  ~QEN_SkinNode() { HandleUnregister(handle); }
  QEN_SkinNode(const QEN_SkinNode&) = delete;
  QEN_SkinNode& operator=(const QEN_SkinNode&) = delete;
  QEN_KinBone* bone = nullptr;
  std::vector<std::unique_ptr<QEN_SkinNode>> children;
  const EngineHandle handle;
};

class QEN_Kinematic : public QEN_ResourceObject {
 public:
  static constexpr uint64_t kTypeMask = 0x800;
  static constexpr uint16_t kNeverFrame = 0xFFFF;
  QEN_Kinematic() : QEN_ResourceObject(kTypeMask) { handle_ = HandleRegister(this, kTypeMask); }
  ~QEN_Kinematic() override { HandleUnregister(handle_); }
  // Scripts hold kinematics by this handle.
  EngineHandle GetHandle() const { return handle_; }

  bool LoadKIN(File* file, int unused = 0);
  bool LoadKINImage(const uint8_t* data, size_t size);
  bool Load(const QEN_String& folder, const QEN_String& file, int unused = 0);

  void InterpolateKey(uint32_t bone, float frame, Vec3* position, Quaternion* rotation, Vec3* scale) const;
  void ComputeBoneLocal(uint32_t bone, float frame, Matrix* out) const;
  void ComputeBoneMatrices(float frame, const QEN_Mesh* mesh);
  bool BlendKinematics(const QEN_Kinematic* a, float frameA, const QEN_Kinematic* b, float frameB, float weight);
  void ComputeHierarchy(QEN_SkinNode* node, float frame, bool withParent);

  QEN_KinBone* FindBone(const char* name);
  int32_t FindBoneIndex(const char* name);
  QEN_SkinNode* FindSkin(const char* name);
  // Whether the node is one of this kinematic's skin tree.
  bool HasSkin(const QEN_SkinNode* node) const;
  bool SetSkinMatrix(QEN_SkinNode* node, const Matrix& m, bool recursive);
  bool MultiplySkinMatrix(QEN_SkinNode* node, const Matrix& m, bool recursive);
  bool SetSkinFlags(QEN_SkinNode* node, int32_t flags, bool recursive);
  bool SetBoneFlags(const char* name, int32_t flags);
  void FreeSkinTree() { skinTree_.reset(); }
  void DumpSkinTree(std::FILE* out);

  // An event names a frame by 16 bits: a table holds at most one event for
  // every frame it can name.
  static constexpr int32_t kMaxEvents = 65536;
  // False (logged, table unchanged) for a count above kMaxEvents; a count
  // of 0 or below leaves no events.
  bool CreateEvents(int32_t count);
  void SetEvent(int32_t index, int32_t frame, int32_t id);
  QEN_KinEvent* GetEvent(int32_t index);

  uint32_t numBones = 0;
  uint32_t firstFrame = 0, lastFrame = 0, loopStart = 0;
  std::vector<Matrix> boneMatrices;  // the pose of the last computed frame
  std::vector<QEN_KinBone> bones;
  std::vector<QEN_KinEvent> events;

 private:
  void BuildSkinTree();
  std::unique_ptr<QEN_SkinNode> skinTree_;
  EngineHandle handle_ = 0;
};

// The global table of event names (case ignored) to ids 1 to 255.
void AddKinEventName(const char* name, int32_t id);
int32_t FindKinEventName(const char* name);
void ClearKinEventNames();
void FreeKinEventNames();
