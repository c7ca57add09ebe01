// A fluid as its scene sees it: stepped before every world step, owned and
// deleted by the scene.
#pragma once

class Phy2DFluid {
 public:
  virtual ~Phy2DFluid() = default;
  virtual void Step(float frame_time) = 0;
};
