// SceneWater: a scene object that carries, moves and draws a water surface.
// Scripts disturb the surface and read its heights at world points; a point
// maps to the cell beneath it, wrapping around the grid outside the box.
#pragma once
#include <cstdint>
#include <memory>

#include "scene3d/qen_scene_obj.h"
#include "scene3d/water_surface.h"

// A water object is a scene object with its own bit.
constexpr uint64_t kSceneWaterTypeMask = kSceneObjTypeMask | 0x1000000;

class SceneWater : public QEN_SceneObj {
 public:
  explicit SceneWater(QEN_Scene* scene) : QEN_SceneObj(scene) { AddTypeBits(kSceneWaterTypeMask); }
  // The surface releases its render resources before the object goes.
  ~SceneWater() override { surface_.reset(); }

  // The object's own move, then one step of the surface seen from the object
  // with the direction to the scene's main light. The surface keeps its own
  // wave speed: nothing sets a factor that could replace it.
  void Move() override;
  void Draw() override;
  bool UpdateVisibility(const Matrix& view_projection) override;

  bool DoDrop(const Vec3& point, float strength);
  float GetHeight(const Vec3& point) const;
  // The cell beneath the point: its fraction of the box extent times the
  // grid side, wrapped by the mask. A box of zero extent or a point that is
  // not finite gives cell 0.
  void PointToCell(const Vec3& point, uint32_t* x, uint32_t* y) const;

  float speed_factor_ = 0.0f;
  std::unique_ptr<WaterSurface> surface_;
};
