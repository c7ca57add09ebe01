// VirtualTexture: one picture larger than the device's largest texture, cut
// into a grid of tile textures and drawn as one image at any scale; it also
// answers colour queries at texture coordinates (a picture used as a map of
// areas). Kind -1 keeps no textures, only one byte per pixel for the queries.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "render/render_resources.h"

class Render;
class QEN_String;

class VirtualTexture : public QEN_RenderObject {
 public:
  static constexpr uint64_t kTypeMask = 0x800000000000ull;
  // Script-given sizes are held to these: a picture side, and the tile count
  // (every tile is one draw record and one pointer).
  static constexpr uint32_t kMaxSide = 1u << 20;
  static constexpr uint32_t kMaxTiles = 1u << 16;

  // Registered in the engine handle table for its whole life (scripts hold it).
  explicit VirtualTexture(Render* render);
  ~VirtualTexture() override;
  VirtualTexture(const VirtualTexture&) = delete;
  VirtualTexture& operator=(const VirtualTexture&) = delete;

  // Reads a picture from the renderer's texture folder (.JPG, .PNG, .TGA,
  // .PVR) and cuts it; null without a log line when anything fails. Kind 0
  // picks opaque tiles for 24-bit pictures and alpha tiles otherwise. The
  // game files the result in its list and leak trace.
  static VirtualTexture* Load(Render* render, const QEN_String& name, int32_t kind);

  // Cuts a picture (rows top first, red first) into tiles of kind k at most
  // the renderer's maximum texture size, each texture d times smaller.
  bool BuildTiles(const uint8_t* pixels, uint32_t w, uint32_t h, uint32_t bits, int32_t kind, uint32_t shrink);
  // An empty grid for SetTile.
  bool InitGrid(uint32_t w, uint32_t h, uint32_t tw, uint32_t th);
  // Loads one cell's texture from a file; false for a cell outside the grid
  // (nothing changes) or a file that does not load (the cell is then empty).
  bool SetTile(uint32_t column, uint32_t row, const QEN_String& file, int32_t w, int32_t h);
  void Draw(float x, float y);
  uint32_t GetColor(float u, float v);
  uint32_t GetWidth() const;
  uint32_t GetHeight() const;
  void SetScale(float x, float y);
  void SetBorderColor(uint32_t argb) { borderColor = argb; }
  void SetAdjustSize(int32_t x, int32_t y);
  void Release();

  QEN_Texture* Tile(uint32_t column, uint32_t row) const {
    return column < columns && row < rows && tiles ? tiles[column + columns * row] : nullptr;
  }

  uint32_t width = 0, height = 0;
  uint32_t columns = 0, rows = 0;
  uint32_t tileWidth = 0, tileHeight = 0;
  uint32_t shrinkFactor = 1;
  int32_t textureKind = 0;
  QEN_Texture** tiles = nullptr;
  float scaleX = 1.0f, scaleY = 1.0f;
  uint8_t* byteCopy = nullptr;
  uint32_t borderColor = 0xFFFFFFFFu;
  int32_t adjustX = 0, adjustY = 0;
  EngineHandle handle = 0;

 private:
  bool AllocateTiles(uint32_t count);
  // Width and height in picture pixels of the area cell (c, r) covers.
  uint32_t AreaWidth(uint32_t column) const;
  uint32_t AreaHeight(uint32_t row) const;
  uint32_t TilePixel(QEN_Texture* tile, uint32_t x, uint32_t y, uint32_t areaW, uint32_t areaH);
};
