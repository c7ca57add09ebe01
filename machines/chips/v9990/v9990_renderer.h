// The V9990's picture: whole lines drawn into a 1280 x 480 frame buffer as
// the raster passes them or just before something changes them, copied into
// "bg_tex" at each frame start. One line drawer per picture type: the two
// tiled modes with their sprites and the bitmap modes with their cursors.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/zk_device.h"

class MSX_V9990;
class QEN_Texture;

class V9990Renderer {
 public:
  static constexpr uint32_t kFrameWidth = 1280, kFrameHeight = 480;
  static constexpr int32_t kWindowHalfTicks = 2560, kWindowLines = 240;

  explicit V9990Renderer(MSX_V9990& device);
  ~V9990Renderer();

  void Reset();
  void StartFrame();
  // Draws up to the end of the frame and copies it out.
  void EndFrame(uint32_t time);
  // Draws every line the raster has passed by the master time.
  void Sync(uint32_t time);
  void SetDisplayActive(uint32_t time, bool active);
  void SetDisplayMode(uint32_t time, int32_t mode);
  void SetColourMode(int32_t mode);
  void SetPaletteEntry(uint32_t index, uint8_t r, uint8_t g, uint8_t b);
  void UpdateBackdrop();
  // 0: layer A (R#17), 1: layer B (R#21).
  void SetScrollOrigin(int32_t layer);
  void DrawFrame();

  const MachineFrameBuffer& Frame() const { return frame_; }
  QEN_Texture* GetTexture() const { return bg_tex_; }
  uint32_t GetPaletteColour(uint32_t index) const { return palette_colours_[index & 63]; }
  // The device colour of a 5-bit red, green and blue.
  uint32_t Colour(uint32_t r, uint32_t g, uint32_t b) const { return colour_table_[(g << 10) | (r << 5) | b]; }
  int32_t GetWindowLeft() const { return window_left_; }
  int32_t GetWindowTop() const { return window_top_; }
  int32_t GetDrawnLine() const { return drawn_line_; }
  bool IsDrawing() const { return drawing_; }
  int32_t GetColourMode() const { return colour_mode_; }
  // Half ticks per pixel of a display mode.
  static int32_t HalfTicksPerPixel(int32_t mode);

 private:
  void DrawLine(int32_t line);
  void DrawP1(int32_t n, uint32_t* out, int32_t count);
  void DrawP2(int32_t n, uint32_t* out, int32_t count);
  void DrawBitmap(int32_t n, uint32_t* out, int32_t count);
  // Fills the two sprite lines (behind and in front of the front layer);
  // false when no sprite is on the line.
  bool DrawSprites(int32_t n, int32_t count);
  void DrawCursors(int32_t n, uint32_t* out, int32_t count);
  void TileLayerP1(int32_t layer, int32_t n, int32_t count, uint8_t* out);
  void TileLayerP2(int32_t n, int32_t count, uint8_t* out);
  uint32_t BorderColour() const;
  void CopyPicture();
  uint8_t LinearByte(uint32_t linear) const;

  MSX_V9990& device_;
  int32_t last_width_ = -1, last_height_ = -1;
  bool drawing_ = false, display_active_ = false;
  int32_t drawn_line_ = 0;
  int32_t scroll_origin_[2] = {};
  int32_t window_left_ = 0, window_top_ = 0;
  int32_t display_mode_ = 0, colour_mode_ = 8;
  uint32_t backdrop_ = 0;
  std::vector<uint32_t> colour_table_;
  uint32_t palette_colours_[64] = {};
  uint32_t direct_colours_[256] = {};
  MachineFrameBuffer frame_;
  const void* screen_owner_ = nullptr;  // the screen that made bg_tex_
  QEN_Texture* bg_tex_ = nullptr;
  // Scratch for one line: colours, and pixel indices of the layers.
  std::vector<uint32_t> line_;
  std::vector<uint8_t> layer_a_, layer_b_, sprites_behind_, sprites_front_;
};
