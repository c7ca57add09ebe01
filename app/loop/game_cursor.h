// The cursor: the system arrow, the texture the engine draws itself, or the
// renderer's hardware cursor; and the mouse between window and render pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class Input;
class QEN_Font;
class QEN_String;
class QEN_Texture;
class Render;
struct GameConfig;

// What the cursor reaches of the game: its current configuration, where the
// cursor's settings live, and the game's refresh of the cursor, which a
// change of the shown switch runs.
struct CursorLinks {
  std::function<GameConfig&()> config;
  std::function<void()> apply;
};

class GameCursor {
 public:
  // The renderer and the input object as the game holds them (either may be
  // null, and both change with the system's start and end).
  GameCursor(const std::unique_ptr<Render>& render, const std::unique_ptr<Input>& input, CursorLinks links);
  GameCursor(const GameCursor&) = delete;
  GameCursor& operator=(const GameCursor&) = delete;

  // Mode 0 the system arrow, 1 drawn by the engine, 2 the renderer's.
  void Apply();
  void SetShow(bool show);
  bool IsTextureShown();
  // The mouse in window pixels less the picture's offset.
  int32_t MouseWindowX();
  int32_t MouseWindowY();
  // The mouse in render pixels, never negative, plus the hot spot.
  int32_t X();
  int32_t Y();
  void SetXY(int32_t x, int32_t y);
  // Mode 1: queues the cursor texture at the mouse, over everything.
  void Draw();
  void SetTexture(QEN_Texture* texture);
  void SetSize(int32_t width, int32_t height);
  void SetHotSpot(int32_t x, int32_t y);
  void SetOffset(int32_t x, int32_t y);
  // The renderer's cursor to the hot spot moved by the offset (after a change or a device reset).
  void PlaceRendererCursor();
  bool IsMouseInRect(int32_t x, int32_t y, int32_t width, int32_t height);
  bool IsOverText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags);
  // The picture's offset in the window and its scale (window pixels per
  // render pixel); 0, 0 and 1, 1 without a renderer.
  void PictureMapping(float* offset_x, float* offset_y, float* scale_x, float* scale_y) const;

 private:
  const std::unique_ptr<Render>& render_;
  const std::unique_ptr<Input>& input_;
  CursorLinks links_;
};
