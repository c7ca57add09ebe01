// The game's side of the Texture, VirtualTexture, Font and TextDoc natives:
// the installed TextureFontHost, which hands them the game's lists and folders.
#include "api/render/texture_font_host.h"
#include "app/core/game_app.h"
#include "app/render/game_render_host.h"
#include "render/render.h"

namespace {

GameApp* TheApp() {
  Game* g = Game::Current();
  return g ? g->AsApp() : nullptr;
}

class GameTextureFontHost final : public TextureFontHost {
 public:
  Render* GetRender() override {
    GameApp* g = TheApp();
    return g ? g->GetRender() : nullptr;
  }
  QEN_String GetDirectory(int32_t number) override {
    QEN_String out;
    if (GameApp* g = TheApp()) g->GetDirectory(out, number);
    return out;
  }
  QEN_String GetTexturePath() override {
    GameApp* g = TheApp();
    Render* r = g ? g->GetRender() : nullptr;
    return r ? r->GetTexturePath() : QEN_String();
  }
  QEN_String GetMessagePath() override {
    GameApp* g = TheApp();
    return g ? g->GetMessagePath() : QEN_String();
  }
  QEN_Texture* LoadTexture(const QEN_String& name, bool reuse, QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().LoadTexture(name, reuse ? 1 : 0, context) : nullptr;
  }
  void ReleaseRenderObject(QEN_RenderObject* object) override {
    if (GameApp* g = TheApp()) g->Objects().ReleaseRenderObject(object);
  }
  QEN_Texture* CreateTextureFromBuffer(QEN_Texture* texture, const QEN_String& name, int32_t width, int32_t height,
                                       int32_t format, const Buffer* buffer) override {
    GameApp* g = TheApp();
    return g ? g->Objects().CreateTextureFromBuffer(texture, name, width, height, format, buffer) : nullptr;
  }
  QEN_Texture* LoadTextureFromFile(const QEN_String& name, int32_t format, File* file) override {
    GameApp* g = TheApp();
    return g ? g->Objects().LoadTextureFromFile(name, format, file) : nullptr;
  }
  void TraceTexture(QEN_Texture* texture, QEN_ScriptContext* context) override {
    if (GameApp* g = TheApp()) g->Objects().TraceTexture(texture, context);
  }
  VirtualTexture* LoadVirtualTexture(const QEN_String& name, int32_t kind, QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().LoadVirtualTexture(name, kind, context) : nullptr;
  }
  VirtualTexture* NewVirtualTexture(const QEN_String& name, int32_t width, int32_t height, int32_t tile_width,
                                    int32_t tile_height, QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().NewVirtualTexture(name, width, height, tile_width, tile_height, context) : nullptr;
  }
  void DeleteVirtualTexture(VirtualTexture* texture) override {
    if (GameApp* g = TheApp()) g->Objects().DeleteVirtualTexture(texture);
  }
  QEN_Font* LoadFont(const QEN_String& name, float width, float height, int32_t style,
                     QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().LoadFont(name, width, height, style, context) : nullptr;
  }
  QEN_Font* CloneFont(QEN_Font* font, QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().CloneFont(font, context) : nullptr;
  }
  void DeleteFont(QEN_Font* font) override {
    if (GameApp* g = TheApp()) g->Objects().ReleaseFont(font);
  }
  TextDoc* NewTextDoc(QEN_ScriptContext* context) override {
    GameApp* g = TheApp();
    return g ? g->Objects().NewTextDoc(context) : nullptr;
  }
  void DeleteTextDoc(TextDoc* doc) override {
    if (GameApp* g = TheApp()) g->Objects().DeleteTextDoc(doc);
  }
  EventManager* TextDocEvents(TextDoc* doc) override {
    GameApp* g = TheApp();
    return g ? g->Objects().TextDocEvents(doc) : nullptr;
  }
};

GameTextureFontHost g_texture_font_host;

}  // namespace

void InstallGameTextureFontHost() { SetTextureFontHost(&g_texture_font_host); }

void UninstallGameTextureFontHost() {
  if (GetTextureFontHost() == &g_texture_font_host) SetTextureFontHost(nullptr);
}
