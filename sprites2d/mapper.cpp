// The tile map's model: tile sets, layers and their cells and colours, the
// cell operations (single values by selector, fills, copies, shifts,
// resizing), sprites placed in layers, and the game's mapper list.
#include "sprites2d/mapper.h"

#include <algorithm>

#include "render/render_resources.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

namespace {

bool CellCountFits(uint32_t width, uint32_t height) { return uint64_t(width) * height <= kMapperMaxLayerCells; }

template <class T>
int32_t IndexIn(const std::vector<T*>& list, const T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

template <class T>
void SwapInto(std::vector<T*>& list, const T* item, int32_t index) {
  const int32_t p = IndexIn(list, item);
  if (p < 0 || index < 0 || static_cast<size_t>(index) >= list.size()) return;
  std::swap(list[static_cast<size_t>(p)], list[static_cast<size_t>(index)]);
}

void EraseHandle(std::vector<EngineHandle>& list, EngineHandle h) {
  auto it = std::find(list.begin(), list.end(), h);
  if (it != list.end()) list.erase(it);
}

}  // namespace

// ---- Tile sets ----

MapperTileSet::MapperTileSet() { handle_ = HandleRegister(this, kMapperTileSetTypeMask); }

MapperTileSet::~MapperTileSet() { HandleUnregister(handle_); }

void MapperTileSet::TileUV(uint32_t n, float* u, float* v) const {
  // A tile wider than its sheet leaves no whole tile per row: one per row then.
  const uint32_t per_row = tiles_per_row ? tiles_per_row : 1;
  *u = static_cast<float>(n % per_row) * u_step;
  *v = static_cast<float>(n / per_row) * v_step;
}

QEN_Texture* MapperTileSet::Texture() const {
  return static_cast<QEN_Texture*>(HandleLookup(texture_, QEN_Texture::kTypeMask));
}

void MapperTileSet::SetTexture(QEN_Texture* texture) { texture_ = texture ? texture->handle : 0; }

// ---- Layers ----

MapperLayer::MapperLayer(uint32_t width, uint32_t height)
    : width_(width), height_(height), cells_(size_t(uint64_t(width) * height)) {
  handle_ = HandleRegister(this, kMapperLayerTypeMask);
  manager = new SpriteManager();
  manager->Init();
}

MapperLayer::~MapperLayer() {
  delete manager;
  HandleUnregister(handle_);
}

MapperCell* MapperLayer::Cell(uint32_t x, uint32_t y) {
  if (x >= width_ || y >= height_) return nullptr;
  return &cells_[size_t(y) * width_ + x];
}

MapperCell* MapperLayer::CellAt(uint64_t index) { return index < cells_.size() ? &cells_[size_t(index)] : nullptr; }

MapperColor* MapperLayer::Color(uint32_t x, uint32_t y) {
  if (!colors_on_ || x >= width_ || y >= height_) return nullptr;
  return &colors_[size_t(y) * width_ + x];
}

MapperColor* MapperLayer::ColorAt(uint64_t index) {
  return colors_on_ && index < colors_.size() ? &colors_[size_t(index)] : nullptr;
}

bool MapperLayer::EnableColors() {
  colors_.assign(cells_.size(), MapperColor());
  colors_on_ = true;
  return true;
}

void MapperLayer::DisableColors() {
  colors_.clear();
  colors_.shrink_to_fit();
  colors_on_ = false;
}

bool MapperLayer::Resize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || !CellCountFits(width, height)) return false;
  const uint32_t keep_w = std::min(width, width_), keep_h = std::min(height, height_);
  std::vector<MapperCell> cells(size_t(uint64_t(width) * height));
  for (uint32_t y = 0; y < keep_h; ++y)
    for (uint32_t x = 0; x < keep_w; ++x) cells[size_t(y) * width + x] = cells_[size_t(y) * width_ + x];
  cells_.swap(cells);
  if (colors_on_) {
    // The new area gets the colours EnableColors gives, not whatever was there.
    std::vector<MapperColor> colors(cells_.size());
    for (uint32_t y = 0; y < keep_h; ++y)
      for (uint32_t x = 0; x < keep_w; ++x) colors[size_t(y) * width + x] = colors_[size_t(y) * width_ + x];
    colors_.swap(colors);
  }
  width_ = width;
  height_ = height;
  return true;
}

void MapperLayer::Shift(int32_t direction) {
  if (width_ == 0 || height_ == 0) return;
  const size_t w = width_, h = height_;
  auto at = [&](size_t x, size_t y) -> MapperCell& { return cells_[y * w + x]; };
  switch (direction) {
    case MAPPER_DIR_RIGHT:
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = w - 1; x >= 1; --x) at(x, y) = at(x - 1, y);
        at(0, y) = MapperCell();
      }
      break;
    case MAPPER_DIR_LEFT:
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x + 1 < w; ++x) at(x, y) = at(x + 1, y);
        at(w - 1, y) = MapperCell();
      }
      break;
    case MAPPER_DIR_UP:
      std::copy(cells_.begin() + static_cast<ptrdiff_t>(w), cells_.end(), cells_.begin());
      std::fill(cells_.end() - static_cast<ptrdiff_t>(w), cells_.end(), MapperCell());
      break;
    case MAPPER_DIR_DOWN:
      std::copy_backward(cells_.begin(), cells_.end() - static_cast<ptrdiff_t>(w), cells_.end());
      std::fill(cells_.begin(), cells_.begin() + static_cast<ptrdiff_t>(w), MapperCell());
      break;
    default: break;
  }
}

std::vector<SpriteManager*> MapperLayer::LinkedManagers() const {
  std::vector<SpriteManager*> out;
  for (EngineHandle h : linked)
    if (auto* m = static_cast<SpriteManager*>(HandleLookup(h, kSpriteManagerTypeMask))) out.push_back(m);
  return out;
}

std::vector<Sprite*> MapperLayer::AddedSprites() const {
  std::vector<Sprite*> out;
  for (EngineHandle h : added)
    if (auto* s = static_cast<Sprite*>(HandleLookup(h, kSpriteTypeMask))) out.push_back(s);
  return out;
}

bool MapperLayer::IsAdded(const Sprite* sprite) const {
  return std::find(added.begin(), added.end(), sprite->Handle()) != added.end();
}

// ---- Mapper ----

Mapper::Mapper() { handle_ = HandleRegister(this, type_mask); }

Mapper::~Mapper() {
  Clear();
  for (MapperLayer* layer : doomed_) DestroyLayer(layer);
  HandleUnregister(handle_);
}

bool Mapper::Init(int32_t map_type, uint32_t tile_width, uint32_t tile_height) {
  type = map_type;
  tile_w = tile_width;
  tile_h = tile_height;
  scroll_x = scroll_y = 0.0f;
  return true;
}

void Mapper::Clear() {
  std::vector<MapperLayer*> layers;
  layers.swap(layers_);
  for (MapperLayer* layer : layers) Retire(layer);
  std::vector<MapperTileSet*> tile_sets;
  tile_sets.swap(tile_sets_);
  for (MapperTileSet* t : tile_sets) FreeTileSet(t);
}

MapperTileSet* Mapper::AddTileSet(QEN_Texture* texture, uint32_t texture_w, uint32_t texture_h, uint32_t tile_width,
                                  uint32_t tile_height, uint32_t extra_x, uint32_t extra_y) {
  if (!texture) return nullptr;
  if (texture_w == 0) texture_w = texture->width;
  if (texture_h == 0) texture_h = texture->height;
  if (tile_width == 0) tile_width = tile_w;
  if (tile_height == 0) tile_height = tile_h;
  // Every tile coordinate divides by these.
  if (texture_w == 0 || texture_h == 0 || tile_width == 0 || tile_height == 0) return nullptr;
  auto* t = new MapperTileSet();
  t->SetTexture(texture);
  t->texture_w = static_cast<float>(texture_w);
  t->texture_h = static_cast<float>(texture_h);
  t->tile_u = static_cast<float>(tile_width) / t->texture_w;
  t->tile_v = static_cast<float>(tile_height) / t->texture_h;
  t->step_x = static_cast<float>(uint64_t(tile_width) + extra_x);
  t->step_y = static_cast<float>(uint64_t(tile_height) + extra_y);
  t->u_step = t->step_x / t->texture_w;
  t->v_step = t->step_y / t->texture_h;
  t->tiles_per_row = texture_w / tile_width;
  tile_sets_.push_back(t);
  return t;
}

void Mapper::FreeTileSet(MapperTileSet* tile_set) {
  if (tile_set->autorelease)
    if (QEN_Texture* texture = tile_set->Texture()) SpriteHost_Get()->ReleaseTexture(texture);
  delete tile_set;
}

void Mapper::RemoveTileSet(MapperTileSet* tile_set) {
  // Only this mapper's own: another mapper still owns its tile sets.
  const int32_t p = IndexIn(tile_sets_, tile_set);
  if (p < 0) return;
  const EngineHandle h = tile_set->Handle();
  for (MapperLayer* layer : layers_)
    for (uint64_t i = 0; i < layer->CellCount(); ++i)
      if (MapperCell* c = layer->CellAt(i); c->tile_set == h) c->tile_set = 0;
  tile_sets_.erase(tile_sets_.begin() + p);
  FreeTileSet(tile_set);
}

void Mapper::SetTileSetOrder(MapperTileSet* tile_set, int32_t index) { SwapInto(tile_sets_, tile_set, index); }

MapperLayer* Mapper::AddLayer(uint32_t width, uint32_t height) {
  if (!CellCountFits(width, height)) return nullptr;
  auto* layer = new MapperLayer(width, height);
  layers_.push_back(layer);
  return layer;
}

void Mapper::DestroyLayer(MapperLayer* layer) {
  // Added sprites belong to others: they leave before the manager frees its roots.
  for (Sprite* s : layer->AddedSprites()) layer->manager->Detach(s);
  layer->added.clear();
  delete layer;
}

void Mapper::RemoveLayer(MapperLayer* layer) {
  const int32_t p = IndexIn(layers_, layer);
  if (p < 0) return;
  layers_.erase(layers_.begin() + p);
  Retire(layer);
}

void Mapper::Retire(MapperLayer* layer) {
  if (drawing_ > 0)
    doomed_.push_back(layer);
  else
    DestroyLayer(layer);
}

void Mapper::SetLayerOrder(MapperLayer* layer, int32_t index) { SwapInto(layers_, layer, index); }

int32_t Mapper::IndexOfTileSet(const MapperTileSet* tile_set) const { return IndexIn(tile_sets_, tile_set); }

int32_t Mapper::IndexOfLayer(const MapperLayer* layer) const { return IndexIn(layers_, layer); }

MapperTileSet* Mapper::TileSetAt(uint32_t index) const {
  return index < tile_sets_.size() ? tile_sets_[index] : nullptr;
}

MapperLayer* Mapper::LayerAt(uint32_t index) const { return index < layers_.size() ? layers_[index] : nullptr; }

// ---- Cells ----

MapperTileSet* Mapper::TileSetOf(const MapperCell& cell) {
  return cell.tile_set ? static_cast<MapperTileSet*>(HandleLookup(cell.tile_set, kMapperTileSetTypeMask)) : nullptr;
}

void Mapper::SetCell(MapperLayer* layer, uint32_t x, uint32_t y, MapperTileSet* tile_set, int32_t tile, int32_t flags) {
  MapperCell* c = layer->Cell(x, y);
  if (!c) return;
  c->tile_set = tile_set ? tile_set->Handle() : 0;
  c->tile = tile;
  c->flags = static_cast<uint8_t>(flags & 0xFF);
}

MapperCell Mapper::GetCell(MapperLayer* layer, uint32_t x, uint32_t y) const {
  const MapperCell* c = layer->Cell(x, y);
  return c ? *c : MapperCell();
}

namespace {

// What a selector picks on a given layer.
enum class Pick { kNone, kFg, kBg, kTileSet, kTile, kFlags };

Pick Resolve(const MapperLayer* layer, uint32_t selector) {
  if (layer->HasColors() && (selector & (MAPPER_FLAG_INDEX_COLOR_FG | MAPPER_FLAG_INDEX_COLOR_BG)))
    return (selector & MAPPER_FLAG_INDEX_COLOR_FG) ? Pick::kFg : Pick::kBg;
  if (selector & MAPPER_FLAG_INDEX_CELL_TILESET) return Pick::kTileSet;
  if (selector & MAPPER_FLAG_INDEX_CELL_TILE) return Pick::kTile;
  if (selector & MAPPER_FLAG_INDEX_CELL_FLAGS) return Pick::kFlags;
  return Pick::kNone;
}

uint32_t ReadPick(Pick pick, const MapperCell* c, const MapperColor* color) {
  switch (pick) {
    case Pick::kFg: return color ? color->fg : 0;
    case Pick::kBg: return color ? color->bg : 0;
    case Pick::kTileSet: return Mapper::TileSetOf(*c) ? c->tile_set : 0;
    case Pick::kTile: return static_cast<uint32_t>(c->tile);
    case Pick::kFlags: return c->flags;
    case Pick::kNone: break;
  }
  return 0;
}

void WritePick(Pick pick, MapperCell* c, MapperColor* color, uint32_t value) {
  switch (pick) {
    case Pick::kFg:
      if (color) color->fg = value;
      break;
    case Pick::kBg:
      if (color) color->bg = value;
      break;
    case Pick::kTileSet:
      // A number that is no live tile set leaves the cell empty, never a wild reference.
      c->tile_set = HandleLookup(value, kMapperTileSetTypeMask) ? value : 0;
      break;
    case Pick::kTile: c->tile = static_cast<int32_t>(value); break;
    case Pick::kFlags: c->flags = static_cast<uint8_t>(value & 0xFF); break;
    case Pick::kNone: break;
  }
}

}  // namespace

uint32_t Mapper::GetCellValue(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t selector) const {
  const MapperCell* c = layer->Cell(x, y);
  return c ? ReadPick(Resolve(layer, selector), c, layer->Color(x, y)) : 0;
}

void Mapper::SetCellValue(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t value, uint32_t selector) {
  if (MapperCell* c = layer->Cell(x, y)) WritePick(Resolve(layer, selector), c, layer->Color(x, y), value);
}

void Mapper::FillRect(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t value, int32_t width, int32_t height,
                      uint32_t selector) {
  if (width <= 0 || height <= 0 || x >= layer->Width() || y >= layer->Height()) return;
  const Pick pick = Resolve(layer, selector);
  const uint32_t x_end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(x) + uint32_t(width), layer->Width()));
  const uint32_t y_end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(y) + uint32_t(height), layer->Height()));
  for (uint32_t j = y; j < y_end; ++j)
    for (uint32_t i = x; i < x_end; ++i) WritePick(pick, layer->Cell(i, j), layer->Color(i, j), value);
}

void Mapper::FillRun(MapperLayer* layer, uint32_t first, uint32_t value, int32_t count, uint32_t selector) {
  if (count <= 0) return;
  const Pick pick = Resolve(layer, selector);
  const uint64_t end = std::min<uint64_t>(uint64_t(first) + uint32_t(count), layer->CellCount());
  for (uint64_t i = first; i < end; ++i) WritePick(pick, layer->CellAt(i), layer->ColorAt(i), value);
}

void Mapper::CopyRect(MapperLayer* source, uint32_t sx, uint32_t sy, MapperLayer* dest, uint32_t dx, uint32_t dy,
                      int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  // Cells whose source or destination lies past an edge are not copied.
  for (uint64_t j = 0; j < uint32_t(height); ++j) {
    if (sy + j >= source->Height() || dy + j >= dest->Height()) break;
    for (uint64_t i = 0; i < uint32_t(width); ++i) {
      if (sx + i >= source->Width() || dx + i >= dest->Width()) break;
      *dest->Cell(uint32_t(dx + i), uint32_t(dy + j)) = *source->Cell(uint32_t(sx + i), uint32_t(sy + j));
    }
  }
}

void Mapper::CopyRun(MapperLayer* source, uint32_t source_index, MapperLayer* dest, uint32_t dest_index,
                     int32_t count) {
  for (uint64_t k = 0; count > 0 && k < uint32_t(count); ++k) {
    MapperCell* from = source->CellAt(source_index + k);
    MapperCell* to = dest->CellAt(dest_index + k);
    if (!from || !to) break;
    *to = *from;
  }
}

// ---- Sprites in layers ----

Sprite* Mapper::NewLayerSprite(MapperLayer* layer, const QEN_String& sprite_name) {
  auto* s = new Sprite(sprite_name);
  s->kind = SPRITE_KIND_SPRITE;
  s->state = SPRITE_STATE_VISIBLE;
  layer->manager->Adopt(s);
  return s;
}

void Mapper::AddLayerSprite(MapperLayer* layer, Sprite* sprite) {
  if (!layer->manager->Adopt(sprite)) return;
  // It left whatever layer of this map held it before.
  for (MapperLayer* other : layers_)
    if (other != layer) EraseHandle(other->added, sprite->Handle());
  layer->added.push_back(sprite->Handle());
}

void Mapper::RemoveLayerSprite(MapperLayer* layer, Sprite* sprite) {
  if (layer->manager->Detach(sprite)) EraseHandle(layer->added, sprite->Handle());
}

void Mapper::DeleteSprite(Sprite* sprite) {
  const EngineHandle h = sprite->Handle();
  for (size_t i = 0; i < layers_.size(); ++i) {
    MapperLayer* layer = layers_[i];
    if (layer->IsAdded(sprite))
      EraseHandle(layer->added, h);
    else if (HandleLookup(h, kSpriteTypeMask))
      layer->manager->RemoveSprite(sprite, true);
  }
}

Sprite* Mapper::FindSprite(const QEN_String& sprite_name) const {
  for (MapperLayer* layer : layers_)
    if (Sprite* s = layer->manager->FindSprite(sprite_name)) return s;
  return nullptr;
}

void Mapper::LinkManager(MapperLayer* layer, SpriteManager* manager) {
  layer->linked.push_back(manager->Handle());
  SpriteHost_Get()->SetManagerVisible(manager, false);
}

void Mapper::UnlinkManager(MapperLayer* layer, SpriteManager* manager) {
  EraseHandle(layer->linked, manager->Handle());
  SpriteHost_Get()->SetManagerVisible(manager, true);
}

// ---- The game's list ----

Mapper* MapperGame::NewMapper() {
  auto* m = new Mapper();
  mappers_.push_back(m);
  return m;
}

bool MapperGame::DeleteMapper(Mapper* mapper) {
  auto it = std::find(mappers_.begin(), mappers_.end(), mapper);
  if (it == mappers_.end()) return false;
  mappers_.erase(it);
  if (mapper->Drawing())
    mapper->DeleteAfterDraw();
  else
    delete mapper;
  return true;
}

Mapper* MapperGame::FindMapper(const QEN_String& mapper_name) const {
  for (Mapper* m : mappers_)
    if (m->name.CompareNoCase(mapper_name) == 0) return m;
  return nullptr;
}

void MapperGame::FreeAll() {
  while (!mappers_.empty()) {
    Mapper* m = mappers_.back();
    mappers_.pop_back();
    delete m;
  }
}
