// The render resource objects the device layer, the state cache and the
// operation executor handle: textures, buffers, render targets, surfaces,
// fonts and shaders. Each holds its device object and a reference count; the
// owning Render files them in its resource list. Only the fields these layers
// read are here; texture loading, the resource categories and shader
// compilation grow them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/buffers.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"

class Render;

// Resource kinds: the numbers of the resource system's categories.
enum RenderResourceKind : int32_t {
  RENDER_RESOURCE_MATERIAL = 2,
  RENDER_RESOURCE_TEXTURE = 5,
  RENDER_RESOURCE_VERTEXBUFFER = 6,
  RENDER_RESOURCE_INDEXBUFFER = 7,
  RENDER_RESOURCE_RENDERFONT = 10,
  RENDER_RESOURCE_RENDERTARGET = 11,
  RENDER_RESOURCE_SURFACE = 15,
  RENDER_RESOURCE_VERTEXSHADER = 16,
  RENDER_RESOURCE_PIXELSHADER = 17,
};

class QEN_RenderObject {
 public:
  explicit QEN_RenderObject(int32_t category) : category(category) {}
  virtual ~QEN_RenderObject() = default;
  QEN_RenderObject(const QEN_RenderObject&) = delete;
  QEN_RenderObject& operator=(const QEN_RenderObject&) = delete;

  int32_t refCount = 0;
  int32_t category;
  std::string name;
  Render* owner = nullptr;
};

// Texture flags the device layer reads.
enum QEN_TextureFlag : uint32_t {
  TEXTURE_FLAG_PALETTE = 0x10,
  TEXTURE_FLAG_RENDERTARGET = 0x40,
  TEXTURE_FLAG_MIPMAPS = 0x80,
};

class QEN_Texture : public QEN_RenderObject {
 public:
  QEN_Texture() : QEN_RenderObject(RENDER_RESOURCE_TEXTURE) {}
  uint32_t width = 0, height = 0;
  uint32_t format = 0;
  uint32_t flags = 0;
  uint32_t addressU = 3, addressV = 3;  // clamp
  uint32_t filter = 2;                  // linear
  uint32_t paletteNumber = 0, paletteCount = 0;
  gfx::Ref<gfx::Texture> device;
};

class QEN_VertexBuffer : public QEN_RenderObject {
 public:
  QEN_VertexBuffer() : QEN_RenderObject(RENDER_RESOURCE_VERTEXBUFFER) {}
  // Lock from a vertex for a byte count (0: to the end); the kept pointer
  // while already locked.
  void* Lock(uint32_t firstVertex, uint32_t bytes);
  void Unlock();

  void* locked = nullptr;
  uint32_t vertexSize = 0;
  uint32_t vertexFormat = 0;
  uint32_t vertexCount = 0;
  bool writeOnly = false;
  gfx::Ref<gfx::VertexBuffer> device;
};

class QEN_IndexBuffer : public QEN_RenderObject {
 public:
  QEN_IndexBuffer() : QEN_RenderObject(RENDER_RESOURCE_INDEXBUFFER) {}
  void* Lock(uint32_t firstIndex, uint32_t bytes);
  void Unlock();

  void* locked = nullptr;
  gfx::Ref<gfx::IndexBuffer> device;
  uint32_t indexCount = 0;
  uint32_t indexSize = 2;
};

class QEN_RenderTarget : public QEN_RenderObject {
 public:
  QEN_RenderTarget() : QEN_RenderObject(RENDER_RESOURCE_RENDERTARGET) {}
  QEN_Texture* texture = nullptr;  // owned texture or null
  uint32_t width = 0, height = 0;
  int32_t kind = 0;  // 0 colour, 1 depth
  gfx::Ref<gfx::Surface> surface;
};

// A system-memory copy of the back buffer.
class QEN_Surface : public QEN_RenderObject {
 public:
  QEN_Surface() : QEN_RenderObject(RENDER_RESOURCE_SURFACE) {}
  uint32_t format = 0, width = 0, height = 0;
  gfx::Ref<gfx::Surface> device;
};

// Draws text for op 20. The device layer has no font rasterizer yet, so a font
// holds an optional drawer; without one it draws nothing and answers 0.
class RenderFontDrawer {
 public:
  virtual ~RenderFontDrawer() = default;
  virtual int DrawText(const void* text, int length, bool wide, gfx::Rect* rect, uint32_t format,
                       uint32_t argb) = 0;
};

class QEN_RenderFont : public QEN_RenderObject {
 public:
  QEN_RenderFont() : QEN_RenderObject(RENDER_RESOURCE_RENDERFONT) {}
  int DrawText(const void* text, int length, bool wide, gfx::Rect* rect, uint32_t format, uint32_t argb) {
    return drawer ? drawer->DrawText(text, length, wide, rect, format, argb) : 0;
  }
  RenderFontDrawer* drawer = nullptr;  // not owned
};

// A shader as the state cache binds it. The reference device runs no
// programmable shaders yet, so binding one only changes what the cache holds.
class QEN_Shader : public QEN_RenderObject {
 public:
  using ConstantCallback = void (*)(QEN_Shader* shader, void* user);
  explicit QEN_Shader(int32_t kind)
      : QEN_RenderObject(kind == 0 ? RENDER_RESOURCE_VERTEXSHADER : RENDER_RESOURCE_PIXELSHADER), kind(kind) {}
  void CallConstants() {
    if (constantCallback) constantCallback(this, constantUser);
  }
  int32_t kind;  // 0 vertex, 1 pixel
  ConstantCallback constantCallback = nullptr;
  void* constantUser = nullptr;
};
