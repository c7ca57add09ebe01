// Screen fitting, which maps the game's logical resolution onto the back
// buffer, the 2-D drawing back ends of the Render natives, the render
// properties by id and the fog. The application holds one.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

struct GameConfig;
class QEN_ScriptValue;
class QEN_Texture;
class Render;

// What the drawing reaches of the game: its renderer (null while there is
// none) and configuration, the game's own resolution change (a game may
// take it over), and the window's placement, centred again at its new size.
struct DrawingLinks {
  std::function<Render*()> render;
  std::function<GameConfig&()> config;
  std::function<void(int32_t, int32_t)> set_resolution;
  std::function<void()> recentre_window;
};

class GameDrawing {
 public:
  explicit GameDrawing(DrawingLinks links) : links_(std::move(links)) {}
  GameDrawing(const GameDrawing&) = delete;
  GameDrawing& operator=(const GameDrawing&) = delete;

  // The configured size becomes the screen's; the logical one is fitted
  // into it by the screen-adjust mode.
  void FitScreen(int32_t width, int32_t height);
  void DrawPixel(float x, float y, uint32_t colour);
  void SetFogEnable(bool on);
  void SetFogStart(float distance);
  void SetFogEnd(float distance);
  void SetFogColor(uint32_t argb);
  void DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
               float pivot_x, float pivot_y, uint32_t flags);
  void DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
                 float u, float v, float du, float dv, float pivot_x, float pivot_y, uint32_t flags);
  void DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width, float height,
                    float angle, uint32_t colour, float pivot_x, float pivot_y, uint32_t flags);
  void DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v, float du,
                float dv, uint32_t flags, float depth);
  void DrawCircle(float x, float y, float radius, uint32_t colour);
  void SetRenderProperty(int32_t id, const QEN_ScriptValue& value);
  void GetRenderProperty(int32_t id, QEN_ScriptValue& out);
  void GetRenderCapability(int32_t id, QEN_ScriptValue& out);
  bool draw_tex_aa = true;       // RP_DRAWTEXAA
  uint32_t draw_tex_effect = 0;  // RP_DRAWTEXEFF

 private:
  Render* GetRender() { return links_.render ? links_.render() : nullptr; }
  GameConfig& Config() { return links_.config(); }
  void SetResolution(int32_t width, int32_t height) { links_.set_resolution(width, height); }
  DrawingLinks links_;
};
