// The smallest meshes and actors that implement render/drawables.h, standing
// in for the 3-D scene's in the renderer tests.
#pragma once
#include "render/drawables.h"

namespace rtest {

class StandInMesh : public DrawableMesh {
 public:
  bool IsLoaded() const override { return loaded; }
  bool HasTransparentMaterial() const override { return transparent; }
  void ApplySkin(const Matrix* /*pose*/, bool /*positionsOnly*/) override {}

  bool loaded = true;
  bool transparent = false;
};

class StandInActor : public DrawableActor {
 public:
  bool GetLighting() const override { return lighting; }
  bool GetFogging() const override { return fogging; }
  DrawableMesh* GetLodMesh() override { return lodMesh; }

  bool lighting = true, fogging = true;
  DrawableMesh* lodMesh = nullptr;
};

}  // namespace rtest
