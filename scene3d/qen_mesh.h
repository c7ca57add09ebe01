// What scene objects read of a mesh: its bones and their offset matrices, its
// dummies (free ones and those hanging on a bone) and its box. Loading,
// skinning and drawing belong to the mesh itself.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "foundation/maths/matrix.h"
#include "render/drawables.h"

class QEN_Kinematic;

struct QEN_MeshDummy {
  QEN_String name;
  Matrix matrix = Matrix::Identity();
  int32_t bone = -1;  // the bone it hangs on, or -1
  Vec3 corners[8];    // its own box
  bool floor = false;
};

class QEN_Mesh : public DrawableMesh {
 public:
  ~QEN_Mesh() override {
    for (QEN_MeshDummy* d : dummies) delete d;
    for (auto& list : boneDummies)
      for (QEN_MeshDummy* d : list) delete d;
  }
  bool IsLoaded() const override { return loaded; }
  bool HasTransparentMaterial() const override { return false; }
  void ApplyBones(void*) override {}

  uint32_t GetNumBones() const { return static_cast<uint32_t>(boneOffsets.size()); }
  // The mesh forgets the kinematic it was last posed with.
  void DropKinematic() { posedWith = nullptr; }

  QEN_String name;
  bool loaded = true;
  std::vector<Matrix> boneOffsets;                       // one per bone
  std::vector<QEN_MeshDummy*> dummies;                   // free dummies, owned
  std::vector<std::vector<QEN_MeshDummy*>> boneDummies;  // per bone, owned
  QEN_Kinematic* posedWith = nullptr;
};
