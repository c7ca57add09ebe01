// What the Render natives reach of the game object beyond the renderer: the
// draw-tex settings and circles of the 2-D back ends, the render properties,
// and the targets and textures the game traces. The application shell
// implements it and installs it while a game exists; without one the natives
// do nothing and answer their neutral values.
#pragma once
#include <cstdint>

class EventManager;
class QEN_RenderTarget;
class QEN_ScriptContext;
class QEN_ScriptValue;
class QEN_Texture;
class Render;

class RenderHost {
 public:
  virtual ~RenderHost() = default;

  // The game's renderer, or null before it exists.
  virtual Render* GetRender() = 0;

  virtual void DrawPixel(float x, float y, uint32_t colour) = 0;
  virtual void DrawCircle(float x, float y, float radius, uint32_t colour) = 0;
  virtual void DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle,
                       uint32_t colour, float pivot_x, float pivot_y, uint32_t flags) = 0;
  virtual void DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle,
                         uint32_t colour, float u, float v, float du, float dv, float pivot_x, float pivot_y,
                         uint32_t flags) = 0;
  virtual void DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width,
                            float height, float angle, uint32_t colour, float pivot_x, float pivot_y,
                            uint32_t flags) = 0;
  // Corners as four (x, y) pairs.
  virtual void DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v,
                        float du, float dv, uint32_t flags) = 0;

  virtual void SetRenderProperty(int32_t id, const QEN_ScriptValue& value) = 0;
  virtual void GetRenderProperty(int32_t id, QEN_ScriptValue& out) = 0;
  virtual void GetRenderCapability(int32_t id, QEN_ScriptValue& out) = 0;

  virtual QEN_RenderTarget* NewColorTarget(int32_t width, int32_t height, uint32_t kind,
                                           QEN_ScriptContext* context) = 0;
  virtual QEN_RenderTarget* NewDepthTarget(int32_t width, int32_t height, QEN_ScriptContext* context) = 0;
  virtual void DeleteTarget(QEN_RenderTarget* target) = 0;
  virtual QEN_Texture* NewTexture(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) = 0;
  virtual void DeleteTexture(QEN_Texture* texture) = 0;

  // The renderer's event table (RENDER_EVENT_*).
  virtual EventManager* RenderEvents() = 0;
};

void SetRenderHost(RenderHost* host);
RenderHost* GetRenderHost();
