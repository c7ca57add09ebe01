// Tile maps: a mapper holds tile sets (a texture cut into equal tiles) and
// layers (grids of cells naming a tile set, a tile and a flag byte, with
// optional per-cell colours and their own sprites), and draws them as a
// plain grid with parallax per layer. The game keeps its mappers in a
// MapperGame; scripts reach them through the Mapper natives.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class QEN_Texture;
class Render;
class Sprite;
class SpriteManager;

// High-word kind bits: the mapper's own, and separate ones for its layers and
// tile sets so that no handle of one passes as another.
constexpr uint64_t kMapperTypeMask = (1ull << 1) | (1ull << 14);
constexpr uint64_t kMapperLayerTypeMask = (1ull << 2) | (1ull << 14);
constexpr uint64_t kMapperTileSetTypeMask = (1ull << 3) | (1ull << 14);

// Layers larger than this many cells are refused.
constexpr uint64_t kMapperMaxLayerCells = 16777216;

enum MapperType : int32_t { MAPPER_TYPE_ORTO = 0, MAPPER_TYPE_ISO = 1, MAPPER_TYPE_HEX = 2 };

enum MapperDirection : int32_t { MAPPER_DIR_RIGHT = 0, MAPPER_DIR_LEFT, MAPPER_DIR_UP, MAPPER_DIR_DOWN };

// Cell-value selectors.
enum MapperSelector : uint32_t {
  MAPPER_FLAG_INDEX_COLOR_FG = 0x100,
  MAPPER_FLAG_INDEX_COLOR_BG = 0x200,
  MAPPER_FLAG_INDEX_CELL_TILESET = 0x400,
  MAPPER_FLAG_INDEX_CELL_TILE = 0x800,
  MAPPER_FLAG_INDEX_CELL_FLAGS = 0x1000,
};

// Flag-byte bits the drawing mirrors by.
constexpr uint8_t kMapperCellHFlip = 0x80;
constexpr uint8_t kMapperCellVFlip = 0x40;

class MapperTileSet {
 public:
  MapperTileSet();
  ~MapperTileSet();
  MapperTileSet(const MapperTileSet&) = delete;
  MapperTileSet& operator=(const MapperTileSet&) = delete;

  EngineHandle Handle() const { return handle_; }
  // Texture coordinates of tile n.
  void TileUV(uint32_t n, float* u, float* v) const;
  // The sheet, while it is still a live texture.
  QEN_Texture* Texture() const;
  void SetTexture(QEN_Texture* texture);
  EngineHandle TextureHandle() const { return texture_; }

  bool autorelease = false;
  float texture_w = 0, texture_h = 0;
  float tile_u = 0, tile_v = 0;
  float step_x = 0, step_y = 0;
  float u_step = 0, v_step = 0;
  uint32_t tiles_per_row = 0;

 private:
  EngineHandle handle_ = 0;
  // By handle: a texture released by its owner reads as none.
  EngineHandle texture_ = 0;
};

// Cells name their tile set by handle: a tile set freed elsewhere (another
// mapper's) then reads as none instead of a dangling pointer.
struct MapperCell {
  EngineHandle tile_set = 0;
  int32_t tile = 0;
  uint8_t flags = 0;
};

struct MapperColor {
  uint32_t fg = 0xFFFFFFFFu;
  uint32_t bg = 0;
};

class MapperLayer {
 public:
  MapperLayer(uint32_t width, uint32_t height);
  ~MapperLayer();
  MapperLayer(const MapperLayer&) = delete;
  MapperLayer& operator=(const MapperLayer&) = delete;

  EngineHandle Handle() const { return handle_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool HasColors() const { return colors_on_; }
  // Null outside the grid.
  MapperCell* Cell(uint32_t x, uint32_t y);
  MapperCell* CellAt(uint64_t index);
  MapperColor* Color(uint32_t x, uint32_t y);
  MapperColor* ColorAt(uint64_t index);
  uint64_t CellCount() const { return uint64_t(width_) * height_; }

  bool EnableColors();
  void DisableColors();
  bool Resize(uint32_t width, uint32_t height);
  void Shift(int32_t direction);

  // Managers and added sprites are kept by handle: their owners may free
  // them while they are still listed here.
  std::vector<SpriteManager*> LinkedManagers() const;
  std::vector<Sprite*> AddedSprites() const;
  bool IsAdded(const Sprite* sprite) const;

  float speed_x = 1.0f, speed_y = 1.0f;
  SpriteManager* manager = nullptr;  // owned
  std::vector<EngineHandle> linked;
  std::vector<EngineHandle> added;

 private:
  EngineHandle handle_ = 0;
  uint32_t width_ = 0, height_ = 0;
  bool colors_on_ = false;
  std::vector<MapperCell> cells_;
  std::vector<MapperColor> colors_;
};

class Mapper {
 public:
  Mapper();
  ~Mapper();
  Mapper(const Mapper&) = delete;
  Mapper& operator=(const Mapper&) = delete;

  EngineHandle Handle() const { return handle_; }
  bool Init(int32_t map_type, uint32_t tile_width, uint32_t tile_height);
  void Clear();

  // Null for a null texture, or when a size is still 0 after the defaults.
  MapperTileSet* AddTileSet(QEN_Texture* texture, uint32_t texture_w, uint32_t texture_h, uint32_t tile_w,
                            uint32_t tile_h, uint32_t extra_x, uint32_t extra_y);
  void RemoveTileSet(MapperTileSet* tile_set);
  void SetTileSetOrder(MapperTileSet* tile_set, int32_t index);
  // Null when the layer would pass kMapperMaxLayerCells.
  MapperLayer* AddLayer(uint32_t width, uint32_t height);
  void RemoveLayer(MapperLayer* layer);
  void SetLayerOrder(MapperLayer* layer, int32_t index);
  bool ResizeLayer(MapperLayer* layer, uint32_t width, uint32_t height) { return layer->Resize(width, height); }
  void ShiftLayer(MapperLayer* layer, int32_t direction) { layer->Shift(direction); }
  // Positions in the lists, −1 when not there.
  int32_t IndexOfTileSet(const MapperTileSet* tile_set) const;
  int32_t IndexOfLayer(const MapperLayer* layer) const;
  MapperTileSet* TileSetAt(uint32_t index) const;
  MapperLayer* LayerAt(uint32_t index) const;
  const std::vector<MapperTileSet*>& TileSets() const { return tile_sets_; }
  const std::vector<MapperLayer*>& Layers() const { return layers_; }

  // Cells. Outside the grid reads give empty cells or 0, writes do nothing,
  // and fills and copies stop at the grid's edge.
  void SetCell(MapperLayer* layer, uint32_t x, uint32_t y, MapperTileSet* tile_set, int32_t tile, int32_t flags);
  MapperCell GetCell(MapperLayer* layer, uint32_t x, uint32_t y) const;
  uint32_t GetCellValue(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t selector) const;
  void SetCellValue(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t value, uint32_t selector);
  void FillRect(MapperLayer* layer, uint32_t x, uint32_t y, uint32_t value, int32_t width, int32_t height,
                uint32_t selector);
  void FillRun(MapperLayer* layer, uint32_t first, uint32_t value, int32_t count, uint32_t selector);
  void CopyRect(MapperLayer* source, uint32_t sx, uint32_t sy, MapperLayer* dest, uint32_t dx, uint32_t dy,
                int32_t width, int32_t height);
  void CopyRun(MapperLayer* source, uint32_t source_index, MapperLayer* dest, uint32_t dest_index, int32_t count);
  // The tile set a cell names, when it still exists.
  static MapperTileSet* TileSetOf(const MapperCell& cell);

  // Sprites in layers.
  Sprite* NewLayerSprite(MapperLayer* layer, const QEN_String& name);
  void AddLayerSprite(MapperLayer* layer, Sprite* sprite);
  void RemoveLayerSprite(MapperLayer* layer, Sprite* sprite);
  void DeleteSprite(Sprite* sprite);
  Sprite* FindSprite(const QEN_String& name) const;
  void LinkManager(MapperLayer* layer, SpriteManager* manager);
  void UnlinkManager(MapperLayer* layer, SpriteManager* manager);

  // Drawing (mapper_draw.cpp) through the current renderer.
  void Draw(float x, float y, float scale, float w, float h);
  static void DrawTile(MapperTileSet* tile_set, uint32_t tile, float x, float y, float scale, uint32_t color);

  // Within Draw (a sprite's draw function runs inside it).
  bool Drawing() const { return drawing_ > 0; }
  // The game's delete while drawing: the outermost Draw frees it.
  void DeleteAfterDraw() { delete_pending_ = true; }

  uint64_t type_mask = kMapperTypeMask;
  int32_t type = MAPPER_TYPE_ORTO;
  QEN_String name;
  uint32_t tile_w = 0, tile_h = 0;
  float scroll_x = 0, scroll_y = 0;

 private:
  void DestroyLayer(MapperLayer* layer);
  void FreeTileSet(MapperTileSet* tile_set);

  // Layers removed while drawing: destroyed when the draw is over.
  void Retire(MapperLayer* layer);

  EngineHandle handle_ = 0;
  std::vector<MapperTileSet*> tile_sets_;
  std::vector<MapperLayer*> layers_;
  std::vector<MapperLayer*> doomed_;
  int drawing_ = 0;
  bool delete_pending_ = false;
};

// The game's mappers, in creation order; it owns them.
class MapperGame {
 public:
  MapperGame() = default;
  ~MapperGame() { FreeAll(); }
  MapperGame(const MapperGame&) = delete;
  MapperGame& operator=(const MapperGame&) = delete;

  Mapper* NewMapper();
  // False when the list does not hold it (nothing is freed then).
  bool DeleteMapper(Mapper* mapper);
  // By name, ignoring ASCII case; the first in list order.
  Mapper* FindMapper(const QEN_String& name) const;
  // The last one first, as the game's final step does.
  void FreeAll();
  const std::vector<Mapper*>& Mappers() const { return mappers_; }

 private:
  std::vector<Mapper*> mappers_;
};
