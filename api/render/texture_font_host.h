// What the Texture, VirtualTexture, Font and TextDoc natives reach of the game
// object: its texture, font, virtual-texture and document lists and folders.
// The application shell implements it and installs it while a game exists;
// without one the natives answer their neutral values.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class Buffer;
class EventManager;
class File;
class QEN_Font;
class QEN_RenderObject;
class QEN_ScriptContext;
class QEN_Texture;
class Render;
class TextDoc;
class VirtualTexture;

class TextureFontHost {
 public:
  virtual ~TextureFontHost() = default;

  virtual Render* GetRender() = 0;
  // Game folders by their DIRECTORY_* number (game folder not prefixed).
  virtual QEN_String GetDirectory(int32_t number) = 0;
  // The renderer's texture folder and the game's message folder, game folder first.
  virtual QEN_String GetTexturePath() = 0;
  virtual QEN_String GetMessagePath() = 0;

  virtual QEN_Texture* LoadTexture(const QEN_String& name, bool reuse, QEN_ScriptContext* context) = 0;
  virtual void ReleaseRenderObject(QEN_RenderObject* object) = 0;
  virtual QEN_Texture* CreateTextureFromBuffer(QEN_Texture* texture, const QEN_String& name, int32_t width,
                                               int32_t height, int32_t format, const Buffer* buffer) = 0;
  virtual QEN_Texture* LoadTextureFromFile(const QEN_String& name, int32_t format, File* file) = 0;
  // A texture made as the source's transform, traced like a loaded one.
  virtual void TraceTexture(QEN_Texture* texture, QEN_ScriptContext* context) = 0;

  virtual VirtualTexture* LoadVirtualTexture(const QEN_String& name, int32_t kind, QEN_ScriptContext* context) = 0;
  virtual VirtualTexture* NewVirtualTexture(const QEN_String& name, int32_t width, int32_t height, int32_t tile_width,
                                            int32_t tile_height, QEN_ScriptContext* context) = 0;
  virtual void DeleteVirtualTexture(VirtualTexture* texture) = 0;

  virtual QEN_Font* LoadFont(const QEN_String& name, float width, float height, int32_t style,
                             QEN_ScriptContext* context) = 0;
  virtual QEN_Font* CloneFont(QEN_Font* font, QEN_ScriptContext* context) = 0;
  virtual void DeleteFont(QEN_Font* font) = 0;

  virtual TextDoc* NewTextDoc(QEN_ScriptContext* context) = 0;
  virtual void DeleteTextDoc(TextDoc* doc) = 0;
  // The document's own event table (TEXTDOC_EVENT_*), made on first use.
  virtual EventManager* TextDocEvents(TextDoc* doc) = 0;
};

void SetTextureFontHost(TextureFontHost* host);
TextureFontHost* GetTextureFontHost();
