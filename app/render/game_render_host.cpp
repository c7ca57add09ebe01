#include "app/render/game_render_host.h"

#include "api/render/render_host.h"
#include "app/core/game_app.h"

namespace {

GameApp* App() {
  Game* g = Game::Current();
  return g ? g->AsApp() : nullptr;
}

class GameRenderHost final : public RenderHost {
 public:
  Render* GetRender() override {
    GameApp* g = App();
    return g ? g->GetRender() : nullptr;
  }
  void DrawPixel(float x, float y, uint32_t colour) override {
    if (GameApp* g = App()) g->DrawPixel(x, y, colour);
  }
  void DrawCircle(float x, float y, float radius, uint32_t colour) override {
    if (GameApp* g = App()) g->DrawCircle(x, y, radius, colour);
  }
  void DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
               float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameApp* g = App()) g->DrawTex(texture, x, y, width, height, angle, colour, pivot_x, pivot_y, flags);
  }
  void DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle, uint32_t colour,
                 float u, float v, float du, float dv, float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameApp* g = App())
      g->DrawTexUV(texture, x, y, width, height, angle, colour, u, v, du, dv, pivot_x, pivot_y, flags);
  }
  void DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width, float height,
                    float angle, uint32_t colour, float pivot_x, float pivot_y, uint32_t flags) override {
    if (GameApp* g = App()) g->DrawMultiTex(t0, t1, t2, x, y, width, height, angle, colour, pivot_x, pivot_y, flags);
  }
  void DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v, float du,
                float dv, uint32_t flags) override {
    if (GameApp* g = App()) g->DrawPoly(texture, corners, colours, u, v, du, dv, flags, 0.0f);
  }
  void SetRenderProperty(int32_t id, const QEN_ScriptValue& value) override {
    if (GameApp* g = App()) g->SetRenderProperty(id, value);
  }
  void GetRenderProperty(int32_t id, QEN_ScriptValue& out) override {
    if (GameApp* g = App()) g->GetRenderProperty(id, out);
  }
  void GetRenderCapability(int32_t id, QEN_ScriptValue& out) override {
    if (GameApp* g = App()) g->GetRenderCapability(id, out);
  }
  QEN_RenderTarget* NewColorTarget(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) override {
    GameApp* g = App();
    return g ? g->Objects().NewColorTarget(width, height, kind, context) : nullptr;
  }
  QEN_RenderTarget* NewDepthTarget(int32_t width, int32_t height, QEN_ScriptContext* context) override {
    GameApp* g = App();
    return g ? g->Objects().NewDepthTarget(width, height, context) : nullptr;
  }
  void DeleteTarget(QEN_RenderTarget* target) override {
    if (GameApp* g = App()) g->Objects().DeleteTarget(target);
  }
  QEN_Texture* NewTexture(int32_t width, int32_t height, uint32_t kind, QEN_ScriptContext* context) override {
    GameApp* g = App();
    return g ? g->Objects().NewTexture(width, height, kind, context) : nullptr;
  }
  void DeleteTexture(QEN_Texture* texture) override {
    if (GameApp* g = App()) g->Objects().DeleteTexture(texture);
  }
  EventManager* RenderEvents() override {
    GameApp* g = App();
    return g ? &g->RenderEvents() : nullptr;
  }
};

GameRenderHost g_render_host;

}  // namespace

void InstallGameRenderHost() { SetRenderHost(&g_render_host); }

void UninstallGameRenderHost() {
  if (GetRenderHost() == &g_render_host) SetRenderHost(nullptr);
}
