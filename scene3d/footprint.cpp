// Building a footprint: how fine its grid is, its vertices and indices.
#include "scene3d/footprint.h"

#include <cmath>
#include <new>

#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/qen_scene.h"

uint32_t FootPrintSubdivisions(float reach, float margin, float cell_width) {
  // A reach of no number (an alpha divided by a fade of 0) adds nothing, and
  // a cell of no width gives the coarsest grid, instead of an undefined
  // conversion.
  if (!std::isfinite(reach)) reach = 0.0f;
  const float cells = (reach + margin) / cell_width * 2.0f;
  uint32_t n = 1;
  if (std::isfinite(cells) && cells > 0.0f) n = cells >= 65535.0f ? 65535u : static_cast<uint32_t>(cells) + 1;
  while (n > 1 && 6ull * n * n > kFootPrintMaxIndices) n >>= 1;
  return n;
}

FootPrint* NewFootPrint(uint32_t n, uint32_t color) {
  if (n == 0) n = 1;
  auto* f = new (std::nothrow) FootPrint();
  if (!f) return nullptr;
  f->subdivisions = n;
  f->color = color;
  f->alpha = static_cast<float>(color >> 24);
  const uint32_t side = n + 1;
  f->vertices.resize(static_cast<size_t>(side) * side);
  const uint32_t device = Render::ToDeviceColor(color);
  const float step = 1.0f / static_cast<float>(n);
  for (uint32_t i = 0; i < side; ++i)
    for (uint32_t j = 0; j < side; ++j) {
      RenderVertexSimple& v = f->vertices[static_cast<size_t>(i) * side + j];
      v = RenderVertexSimple{0, 0, 0, 0, 0, 1, device, static_cast<float>(j) * step, static_cast<float>(i) * step};
    }
  f->indices.reserve(static_cast<size_t>(6) * n * n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) {
      const auto a = static_cast<uint16_t>(r * side + c), d = static_cast<uint16_t>(a + side);
      for (uint16_t index :
           {a, static_cast<uint16_t>(a + 1), d, d, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(d + 1)})
        f->indices.push_back(index);
    }
  return f;
}

FootPrint* GenerateFootPrint(QEN_Scene* scene, const FootPrintRequest& q) {
  if (!scene || !q.texture) return nullptr;
  const float alpha = static_cast<float>(q.color >> 24);
  const float reach = q.life == -1.0f ? alpha * q.growth / q.fade : q.life * q.growth;
  FootPrint* f = NewFootPrint(FootPrintSubdivisions(reach, q.size, scene->cell_size_.x), q.color);
  if (!f) return nullptr;
  f->texture = q.texture;
  f->position = q.position;
  f->life = q.life;
  f->size = q.size;
  f->angle = q.angle;
  f->growth = q.growth;
  f->height_offset = q.height_offset;
  f->draw_priority = q.draw_priority;
  f->fade = q.fade;
  q.texture->Update();
  scene->AddFootPrint(q.draw_priority, f);
  return f;
}
