// Drawing a tile map: per layer the visible cells only (with parallax, tints
// and background boxes), then the layer's linked managers and its own
// manager, so sprites stand between layers. Also one tile drawn alone.
#include <cmath>

#include "render/render.h"
#include "render/render_resources.h"
#include "sprites2d/mapper.h"
#include "sprites2d/sprite_manager.h"

namespace {

// A count or first cell truncated toward zero; NaN and values past any
// grid are clamped so that the conversion stays defined.
int64_t TruncClamped(double v) {
  if (std::isnan(v)) return -1;
  if (v > 4294967296.0) return 4294967296;
  if (v < -4294967296.0) return -4294967296;
  return static_cast<int64_t>(v);
}

uint32_t DrawFlags(uint8_t cell_flags) {
  uint32_t flags = 1;
  if (cell_flags & kMapperCellHFlip) flags |= 2;  // DTE_HFLIP
  if (cell_flags & kMapperCellVFlip) flags |= 4;  // DTE_VFLIP
  return flags;
}

struct LayerWalk {
  int64_t cols, rows;
  float x, y;  // the origin after the scroll, y with its half-pixel offset
  float tw, th;
};

void DrawLayerTiles(Render* render, MapperLayer* layer, const LayerWalk& w, float px, float py) {
  if (w.cols < 0 || w.rows < 0) return;
  const int64_t c0 = TruncClamped(double(px) / w.tw), r0 = TruncClamped(double(py) / w.th);
  // A negative first cell compares as a huge unsigned one: no tiles.
  if (c0 < 0 || r0 < 0) return;
  const float ox = w.x - std::fmod(px, w.tw), oy = w.y - std::fmod(py, w.th);
  // The last tile set found, so a run of cells of one set resolves once.
  EngineHandle last_handle = 0;
  MapperTileSet* last = nullptr;
  for (int64_t j = 0; r0 + j < layer->Height() && j <= w.rows; ++j) {
    for (int64_t k = 0; c0 + k < layer->Width() && k <= w.cols; ++k) {
      const uint32_t cx = uint32_t(c0 + k), cy = uint32_t(r0 + j);
      const MapperCell* cell = layer->Cell(cx, cy);
      if (!cell->tile_set) continue;
      if (cell->tile_set != last_handle) {
        last_handle = cell->tile_set;
        last = Mapper::TileSetOf(*cell);
      }
      if (!last) continue;
      QEN_Texture* texture = last->Texture();
      if (!texture) continue;
      float u, v;
      last->TileUV(static_cast<uint32_t>(cell->tile), &u, &v);
      const float sx = ox + float(k) * w.tw, sy = oy + float(j) * w.th;
      uint32_t tint = 0xFFFFFFFFu;
      if (const MapperColor* color = layer->Color(cx, cy)) {
        tint = color->fg;
        if (color->bg >> 24) render->Draw().Box(sx, sy, w.tw, w.th, color->bg, 0.0f, 1.0f, 0);
      }
      render->Draw().Tex(texture, sx, sy, 0.0f, w.tw, w.th, tint, 0.0f, 1.0f, u, v, last->tile_u, last->tile_v,
                         DrawFlags(cell->flags), 0.0f, 0.0f);
    }
  }
}

void DrawLayerManager(SpriteManager* m, float px, float py, float x, float y, float scale) {
  m->camera_x = px / scale;
  m->camera_y = py / scale;
  m->draw_x = x;
  m->draw_y = y;
  m->draw_scale = scale;
  // The manager's own pass keeps a script's draw function from freeing it mid-walk.
  m->DrawVisibleRoots();
}

}  // namespace

void Mapper::Draw(float x, float y, float scale, float w, float h) {
  Render* render = Render::Current();
  if (!render) return;
  const float tw = float(tile_w) * scale, th = float(tile_h) * scale;
  if (tw == 0.0f || th == 0.0f || std::isnan(tw) || std::isnan(th)) return;
  if (w == 0.0f) w = static_cast<float>(render->Screen().virtualWidth);
  if (h == 0.0f) h = static_cast<float>(render->Screen().virtualHeight);
  LayerWalk walk;
  walk.cols = TruncClamped(((w - x) / float(tile_w) + 1.0f) / scale);
  walk.rows = TruncClamped(((h - y) / float(tile_h) + 1.0f) / scale);
  walk.tw = tw;
  walk.th = th;
  float sx = scroll_x * scale, sy = scroll_y * scale;
  // A negative scroll moves the origin instead.
  if (sx < 0) {
    x -= sx;
    sx = 0;
  }
  if (sy < 0) {
    y -= sy;
    sy = 0;
  }
  walk.x = x;
  walk.y = y - 0.5f;
  // A sprite's draw function may change the map: layers removed meanwhile
  // wait in doomed_, and a deleted map frees itself once the outermost
  // draw is over.
  ++drawing_;
  for (size_t i = 0; i < layers_.size(); ++i) {
    MapperLayer* layer = layers_[i];
    const float px = layer->speed_x * sx, py = layer->speed_y * sy;
    DrawLayerTiles(render, layer, walk, px, py);
    const std::vector<EngineHandle> linked = layer->linked;
    for (EngineHandle handle : linked)
      if (auto* m = static_cast<SpriteManager*>(HandleLookup(handle, kSpriteManagerTypeMask)))
        DrawLayerManager(m, px, py, walk.x, walk.y, scale);
    DrawLayerManager(layer->manager, px, py, walk.x, walk.y, scale);
  }
  if (--drawing_ > 0) return;
  std::vector<MapperLayer*> doomed;
  doomed.swap(doomed_);
  for (MapperLayer* layer : doomed) DestroyLayer(layer);
  if (delete_pending_) delete this;
}

void Mapper::DrawTile(MapperTileSet* tile_set, uint32_t tile, float x, float y, float scale, uint32_t color) {
  Render* render = Render::Current();
  QEN_Texture* texture = tile_set ? tile_set->Texture() : nullptr;
  if (!render || !texture) return;
  float u, v;
  tile_set->TileUV(tile, &u, &v);
  render->Draw().Tex(texture, x, y, 0.0f, tile_set->step_x * scale, tile_set->step_y * scale, color, 0.0f, 1.0f, u, v,
                     tile_set->tile_u, tile_set->tile_v, 1, 0.0f, 0.0f);
}
