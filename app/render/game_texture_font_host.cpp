// The game's side of the Texture, VirtualTexture, Font and TextDoc natives:
// the installed TextureFontHost, which hands them the game's lists and folders.
#include "api/render/texture_font_host.h"
#include "app/objects/game_objects.h"
#include "app/render/game_render_host.h"
#include "render/render.h"

namespace {

// What the host serves, set while the application that installed it lives.
TextureFontLinks g_links;
GameObjects* Objects() { return g_links.objects; }

class GameTextureFontHost final : public TextureFontHost {
 public:
  Render* GetRender() override { return g_links.render ? g_links.render() : nullptr; }
  QEN_String GetDirectory(int32_t number) override {
    QEN_String out;
    if (g_links.directory) out = g_links.directory(number);
    return out;
  }
  QEN_String GetTexturePath() override {
    Render* r = g_links.render ? g_links.render() : nullptr;
    return r ? r->GetTexturePath() : QEN_String();
  }
  QEN_String GetMessagePath() override {
    return g_links.message_path ? g_links.message_path() : QEN_String();
  }
  QEN_Texture* LoadTexture(const QEN_String& name, bool reuse, QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->LoadTexture(name, reuse ? 1 : 0, context) : nullptr;
  }
  void ReleaseRenderObject(QEN_RenderObject* object) override {
    if (GameObjects* g = Objects()) g->ReleaseRenderObject(object);
  }
  QEN_Texture* CreateTextureFromBuffer(QEN_Texture* texture, const QEN_String& name, int32_t width, int32_t height,
                                       int32_t format, const Buffer* buffer) override {
    GameObjects* g = Objects();
    return g ? g->CreateTextureFromBuffer(texture, name, width, height, format, buffer) : nullptr;
  }
  QEN_Texture* LoadTextureFromFile(const QEN_String& name, int32_t format, File* file) override {
    GameObjects* g = Objects();
    return g ? g->LoadTextureFromFile(name, format, file) : nullptr;
  }
  void TraceTexture(QEN_Texture* texture, QEN_ScriptContext* context) override {
    if (GameObjects* g = Objects()) g->TraceTexture(texture, context);
  }
  VirtualTexture* LoadVirtualTexture(const QEN_String& name, int32_t kind, QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->LoadVirtualTexture(name, kind, context) : nullptr;
  }
  VirtualTexture* NewVirtualTexture(const QEN_String& name, int32_t width, int32_t height, int32_t tile_width,
                                    int32_t tile_height, QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->NewVirtualTexture(name, width, height, tile_width, tile_height, context) : nullptr;
  }
  void DeleteVirtualTexture(VirtualTexture* texture) override {
    if (GameObjects* g = Objects()) g->DeleteVirtualTexture(texture);
  }
  QEN_Font* LoadFont(const QEN_String& name, float width, float height, int32_t style,
                     QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->LoadFont(name, width, height, style, context) : nullptr;
  }
  QEN_Font* CloneFont(QEN_Font* font, QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->CloneFont(font, context) : nullptr;
  }
  void DeleteFont(QEN_Font* font) override {
    if (GameObjects* g = Objects()) g->ReleaseFont(font);
  }
  TextDoc* NewTextDoc(QEN_ScriptContext* context) override {
    GameObjects* g = Objects();
    return g ? g->NewTextDoc(context) : nullptr;
  }
  void DeleteTextDoc(TextDoc* doc) override {
    if (GameObjects* g = Objects()) g->DeleteTextDoc(doc);
  }
  EventManager* TextDocEvents(TextDoc* doc) override {
    GameObjects* g = Objects();
    return g ? g->TextDocEvents(doc) : nullptr;
  }
};

GameTextureFontHost g_texture_font_host;

}  // namespace

void InstallGameTextureFontHost(TextureFontLinks links) {
  g_links = std::move(links);
  SetTextureFontHost(&g_texture_font_host);
}

void UninstallGameTextureFontHost() {
  if (GetTextureFontHost() == &g_texture_font_host) SetTextureFontHost(nullptr);
  g_links = {};
}
