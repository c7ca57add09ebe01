// Small worlds for the physics tests: a manager with its main scene, and
// helpers that build bodies in engine units.
#pragma once
#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_log.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/phy2d_scene_manager.h"
#include "sprites2d/phy2d_shape.h"

namespace phy2d_test {

inline Phy2DShape* Rect(float cx, float cy, float w, float h) {
  auto* r = new Phy2DShapeRect();
  r->Set(cx, cy, w, h);
  return r;
}

inline Phy2DShape* Circle(float x, float y, float r) {
  auto* c = new Phy2DShapeCircle();
  c->Set(x, y, r);
  return c;
}

inline Phy2DShape* Polygon(std::vector<Vec2> points) {
  auto* p = new Phy2DShapePolygon();
  p->Set(points.data(), static_cast<int>(points.size()));
  return p;
}

inline Phy2DShape* Edge(std::vector<Vec2> points) {
  auto* e = new Phy2DShapeEdge();
  e->Set(points.data(), static_cast<int>(points.size()));
  return e;
}

inline Phy2DBody* MakeBody(Phy2DScene* scene, std::vector<Phy2DShape*> shapes, int type, float ax = 0, float ay = 0) {
  return scene->CreateBody(shapes.data(), static_cast<int>(shapes.size()), ax, ay, type);
}

// A manager stepping its scenes by a fixed step, not stopped.
class World {
 public:
  explicit World(float step = 1.0f / 60.0f) {
    manager.SetStepMode(2);
    manager.SetFixedStep(step);
    scene = manager.MainScene();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) manager.Step(1.0f);
  }

  Phy2DSceneManager manager;
  Phy2DScene* scene = nullptr;
};

// Collects what reaches the Phy2D log hook while alive.
class Phy2DLogLines {
 public:
  Phy2DLogLines() {
    lines_ = &text;
    Phy2D_SetLogCallback([](const char* t) { lines_->push_back(t); });
  }
  ~Phy2DLogLines() {
    Phy2D_SetLogCallback(nullptr);
    lines_ = nullptr;
  }
  std::vector<std::string> text;

 private:
  static inline std::vector<std::string>* lines_ = nullptr;
};

}  // namespace phy2d_test
