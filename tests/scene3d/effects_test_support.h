// What the particle, footprint and visual-effect tests share: a floor of
// triangles whose heights follow a plane, entered into a scene's cells, and a
// walk over the records a renderer has queued.
#pragma once
#include <memory>
#include <vector>

#include "render/render.h"
#include "render/render_op.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_grids.h"
#include "tests/support/test_support.h"

namespace s3effects {

// Squares of `step` units over [x0, x1] × [y0, y1] at z = base + slope_x · x,
// two triangles each.
struct PlaneFloor {
  PlaneFloor(float x0, float y0, float x1, float y1, float step, float base, float slope_x) {
    const int columns = static_cast<int>((x1 - x0) / step), rows = static_cast<int>((y1 - y0) / step);
    list.vertices.reserve(static_cast<size_t>(columns) * rows * 4);  // faces point into it
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const float ax = x0 + c * step, ay = y0 + r * step, bx = ax + step, by = ay + step;
        const size_t v = list.vertices.size();
        list.vertices.emplace_back(ax, ay, base + slope_x * ax);
        list.vertices.emplace_back(bx, ay, base + slope_x * bx);
        list.vertices.emplace_back(ax, by, base + slope_x * ax);
        list.vertices.emplace_back(bx, by, base + slope_x * bx);
        static constexpr int kTriangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (const auto& t : kTriangles) {
          FloorFace face;
          face.normal = Vec3(0, 0, 1);
          face.p0 = &list.vertices[v + t[0]];
          face.p1 = &list.vertices[v + t[1]];
          face.p2 = &list.vertices[v + t[2]];
          list.faces.push_back(face);
        }
      }
    list.face_count = static_cast<uint32_t>(list.faces.size());
    list.vertex_count = static_cast<uint32_t>(list.vertices.size());
  }
  FloorFaceList list;
};

// Sizes the scene over (0, 0, -500)-(extent, extent, 500) and lays the floor in its cells.
inline void LayFloor(QEN_Scene& scene, PlaneFloor& floor, float extent = 1000) {
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(0, 0, -500), Vec3(extent, extent, 500));
  }
  scene.AddFloorFacesToCells(&floor.list);
}

inline std::vector<RenderOp*> QueuedRecords(const Render& render, int buffer) {
  std::vector<RenderOp*> out;
  const RenderOpBuffer& b = render.OpBuffer(buffer);
  for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size)
    out.push_back(reinterpret_cast<RenderOp*>(b.data + at));
  return out;
}

// Every 3-D record queued, opaque and transparent.
inline std::vector<RenderOp*> Queued3D(const Render& render) {
  std::vector<RenderOp*> out = QueuedRecords(render, RENDER_BUFFER_OPAQUE);
  for (RenderOp* op : QueuedRecords(render, RENDER_BUFFER_TRANSPARENT)) out.push_back(op);
  return out;
}

}  // namespace s3effects
