// The 3-D physics interface the application scene and physics actor objects
// talk to. No simulation sits behind it: creating a body gives null and every
// other operation does nothing, so a physics object keeps the pose it has.
// Callers are written for that: they keep a null body and still call it.
#pragma once
#include <cstdint>

#include "foundation/maths/matrix.h"
#include "foundation/maths/vector.h"

class QEN_Mesh;

class Phy3DActor {
 public:
  // Null bodies are the normal case: every operation accepts this == null.
  void SetMass(float mass) {}
  void SetTransform(const Matrix& world) {}
  // The target keeps its contents.
  void GetTransform(Matrix* world) {}
};

class Phy3DWorld {
 public:
  bool Init() { return true; }
  void Step() {}
  void DebugDraw() {}
  Phy3DActor* CreateBoxActor(const Vec3& size) { return nullptr; }
  Phy3DActor* CreateMeshActor(QEN_Mesh* mesh) { return nullptr; }
  void RemoveActor(Phy3DActor* actor) {}

  int32_t value = 0;  // set by the creator before Init
};
