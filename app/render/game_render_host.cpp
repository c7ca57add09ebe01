#include "app/render/game_render_host.h"

#include <utility>

#include "api/render/render_host.h"
#include "app/objects/game_objects.h"
#include "app/render/render_backends.h"

namespace {

// What the host serves, set while the application that installed it lives.
RenderHostLinks g_render_links;
GameDrawing* RenderDrawing() { return g_render_links.drawing; }
GameObjects* RenderObjects() { return g_render_links.objects; }

class GameRenderHost final : public RenderHost {
 public:
  Render* GetRender() override { return g_render_links.render ? g_render_links.render() : nullptr; }
  void DrawPixel(float x, float y, uint32_t colour) override {
    if (GameDrawing* g = RenderDrawing()) g->DrawPixel(x, y, colour);
  }
  void DrawCircle(float x, float y, float radius, uint32_t colour) override {
    if (GameDrawing* g = RenderDrawing()) g->DrawCircle(x, y, radius, colour);
  }
  void DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
               float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameDrawing* g = RenderDrawing())
      g->DrawTex(texture, x, y, width, height, angle, colour, pivot_x, pivot_y, flags);
  }
  void DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
                 float u, float v, float du, float dv, float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameDrawing* g = RenderDrawing())
      g->DrawTexUV(texture, x, y, width, height, angle, colour, u, v, du, dv, pivot_x, pivot_y, flags);
  }
  void DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width, float height,
                    float angle, uint32_t colour, float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameDrawing* g = RenderDrawing())
      g->DrawMultiTex(t0, t1, t2, x, y, width, height, angle, colour, pivot_x, pivot_y, flags);
  }
  void DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v, float du,
                float dv, uint32_t flags) override {
    if (GameDrawing* g = RenderDrawing()) g->DrawPoly(texture, corners, colours, u, v, du, dv, flags, 0.0f);
  }
  void SetRenderProperty(int32_t id, const QEN_ScriptValue& value) override {
    if (GameDrawing* g = RenderDrawing()) g->SetRenderProperty(id, value);
  }
  void GetRenderProperty(int32_t id, QEN_ScriptValue& out) override {
    if (GameDrawing* g = RenderDrawing()) g->GetRenderProperty(id, out);
  }
  void GetRenderCapability(int32_t id, QEN_ScriptValue& out) override {
    if (GameDrawing* g = RenderDrawing()) g->GetRenderCapability(id, out);
  }
  QEN_RenderTarget* NewColorTarget(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) override {
    GameObjects* g = RenderObjects();
    return g ? g->NewColorTarget(width, height, kind, context) : nullptr;
  }
  QEN_RenderTarget* NewDepthTarget(int32_t width, int32_t height, QEN_ScriptContext* context) override {
    GameObjects* g = RenderObjects();
    return g ? g->NewDepthTarget(width, height, context) : nullptr;
  }
  void DeleteTarget(QEN_RenderTarget* target) override {
    if (GameObjects* g = RenderObjects()) g->DeleteTarget(target);
  }
  QEN_Texture* NewTexture(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) override {
    GameObjects* g = RenderObjects();
    return g ? g->NewTexture(width, height, kind, context) : nullptr;
  }
  void DeleteTexture(QEN_Texture* texture) override {
    if (GameObjects* g = RenderObjects()) g->DeleteTexture(texture);
  }
  EventManager* RenderEvents() override { return g_render_links.events ? g_render_links.events() : nullptr; }
};

GameRenderHost g_render_host;

}  // namespace

void InstallGameRenderHost(RenderHostLinks links) {
  g_render_links = std::move(links);
  SetRenderHost(&g_render_host);
}

void UninstallGameRenderHost() {
  if (GetRenderHost() == &g_render_host) SetRenderHost(nullptr);
  g_render_links = {};
}
