// A footprint: a textured square decal laid on the scene's floor, a grid of
// vertices whose heights follow the floor faces under them. The builder makes
// the grid; the scene fits, ages, fades, grows, draws and frees it.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/maths/vector.h"
#include "render/render_op.h"

class QEN_Texture;

// Scripts hold footprints by handle.
constexpr uint64_t kFootPrintTypeMask = (1ull << 23) | (1ull << 42);
// Index counts stay within 16 bits.
constexpr uint32_t kFootPrintMaxIndices = 65535;

struct FootPrint {
  FootPrint() : handle(HandleRegister(this, kFootPrintTypeMask)) {}
  ~FootPrint() { HandleUnregister(handle); }
  FootPrint(const FootPrint&) = delete;
  FootPrint& operator=(const FootPrint&) = delete;

  std::vector<RenderVertexSimple> vertices;  // (N + 1)², row by row
  std::vector<uint16_t> indices;             // 6 · N², two triangles a cell
  int32_t draw_priority = 0;
  QEN_Texture* texture = nullptr;  // not owned
  uint32_t subdivisions = 1;
  float size = 0;
  float life = -1;  // at or below 0: no limit
  float alpha = 0;
  float angle = 0;
  uint32_t color = 0;
  Vec3 position{0, 0, 0};
  float growth = 0;
  float height_offset = 0;
  float fade = 0;
  EngineHandle handle = 0;
};

// What a script asks for when it lays a footprint.
struct FootPrintRequest {
  QEN_Texture* texture = nullptr;
  Vec3 position{0, 0, 0};
  float life = -1, size = 0, angle = 0, growth = 0;
  uint32_t color = 0;
  float height_offset = 0;
  int32_t draw_priority = 0;
  float fade = 2.0f;
};

// The grid of n cells a side for a square reaching r from its centre (plus
// the margin) over cells of the given width: halved until its indices fit 16
// bits.
uint32_t FootPrintSubdivisions(float reach, float margin, float cell_width);
// A footprint of n cells a side: normals up, the colour's device colour,
// u and v running 0 to 1 along columns and rows, two triangles a cell.
FootPrint* NewFootPrint(uint32_t subdivisions, uint32_t color);

class QEN_Scene;
// The footprint a request makes, handed to the scene (which fits it to the
// floor when it does not grow); null without a texture or a scene.
FootPrint* GenerateFootPrint(QEN_Scene* scene, const FootPrintRequest& request);
