// The render resource objects: everything the renderer creates on the device
// (textures, surfaces, buffers, declarations, shaders, fonts, cursors, render
// targets). Each is a named, reference-counted resource filed in the resource
// system and listed by its owning Render, which walks the list when the device
// is lost and reset. Destroying one releases its device objects.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/containers/resource_system.h"
#include "platform/gfx/buffers.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"
#include "platform/gfx/vertex_decl.h"
#include "render/pixel_format.h"

class Render;
namespace gfx {
class Device;
}

// The resource-system categories render resources are filed in.
enum RenderResourceKind : int32_t {
  RENDER_RESOURCE_MATERIAL = RESOURCE_MATERIAL,
  RENDER_RESOURCE_ANITEXTURE_REF = RESOURCE_ANITEXTURE_REF,
  RENDER_RESOURCE_ANITEXTURE = RESOURCE_ANITEXTURE,
  RENDER_RESOURCE_TEXTURE = RESOURCE_TEXTURE,
  RENDER_RESOURCE_VERTEXBUFFER = RESOURCE_VERTEXBUFFER,
  RENDER_RESOURCE_INDEXBUFFER = RESOURCE_INDEXBUFFER,
  RENDER_RESOURCE_CURSOR = RESOURCE_CURSOR,
  RENDER_RESOURCE_FONT = RESOURCE_FONT,
  RENDER_RESOURCE_RENDERFONT = RESOURCE_RENDERFONT,
  RENDER_RESOURCE_RENDERTARGET = RESOURCE_RENDERTARGET,
  RENDER_RESOURCE_SURFACE = RESOURCE_SURFACE,
  RENDER_RESOURCE_VERTEXSHADER = RESOURCE_VERTEXSHADER,
  RENDER_RESOURCE_PIXELSHADER = RESOURCE_PIXELSHADER,
  RENDER_RESOURCE_FXSHADER = RESOURCE_FXSHADER,
  RENDER_RESOURCE_VERTEXDECLARATION = RESOURCE_VERTEXDECLARATION,
};

class QEN_RenderObject : public QEN_ResourceObject {
 public:
  // The category is where the object will be filed; registration sets it again.
  explicit QEN_RenderObject(int32_t kind, uint64_t typeMask = 0) : QEN_ResourceObject(typeMask) { category = kind; }
  Render* owner = nullptr;
};

// A system-memory copy of the back buffer.
class QEN_Surface : public QEN_RenderObject {
 public:
  QEN_Surface() : QEN_RenderObject(RENDER_RESOURCE_SURFACE) {}
  ~QEN_Surface() override { ReleaseDevice(); }
  // Read-only lock of the whole surface: fills the description, returns the bits.
  void* Lock();
  void Unlock();
  void ReleaseDevice();

  uint32_t format = 0;
  int32_t width = 0, height = 0;
  void* bits = nullptr;
  int32_t pitch = 0;
  gfx::Ref<gfx::Surface> device;
};

class QEN_VertexBuffer : public QEN_RenderObject {
 public:
  QEN_VertexBuffer() : QEN_RenderObject(RENDER_RESOURCE_VERTEXBUFFER) {}
  ~QEN_VertexBuffer() override { ReleaseDevice(); }
  // Lock from a vertex for a byte count (0: to the end); the kept pointer
  // while already locked. The lock flags are always 0.
  void* Lock(uint32_t firstVertex, uint32_t bytes, uint32_t mode = 0);
  void Unlock();
  void ReleaseDevice();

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
  ~QEN_IndexBuffer() override { ReleaseDevice(); }
  void* Lock(uint32_t firstIndex, uint32_t bytes, uint32_t mode = 0);
  void Unlock();
  void ReleaseDevice();

  void* locked = nullptr;
  gfx::Ref<gfx::IndexBuffer> device;
  uint32_t indexCount = 0;
  uint32_t indexSize = 2;
};

// Texture flags the renderer reads.
enum QEN_TextureFlag : uint32_t {
  TEXTURE_FLAG_ALPHA = 0x1,
  TEXTURE_FLAG_COPYBACK = 0x4,  // an unlocked read copy is written back
  TEXTURE_FLAG_MANAGED = 0x8,   // the device keeps it across a reset
  TEXTURE_FLAG_PALETTE = 0x10,
  TEXTURE_FLAG_RENDERTARGET = 0x40,
  TEXTURE_FLAG_MIPMAPS = 0x80,
  TEXTURE_FLAG_BUMP = 0x2,
  TEXTURE_FLAG_EXPLICIT = 0x20,  // the pixel buffer is copied raw, never converted
  TEXTURE_FLAG_LOCKSWITCH = 0x100,
  TEXTURE_FLAG_ANIMATED = 0x200,
  TEXTURE_FLAG_TARGET_EXTRA = 0x400,
};

// Texture lock mode bits.
enum QEN_TextureLockMode : uint32_t { TEXTURE_LOCK_READ = 0x1, TEXTURE_LOCK_WRITE = 0x2, TEXTURE_LOCK_SAFE = 0x4 };

// Script transform codes of Texture_Transform.
enum QEN_TextureTransform : int32_t { TT_ROTATE_LEFT = 0, TT_ROTATE_RIGHT = 1, TT_HFLIP = 2, TT_VFLIP = 3 };

struct TextureIOImage;
class QEN_RenderTarget;

class QEN_Texture : public QEN_RenderObject {
 public:
  static constexpr uint64_t kTypeMask = 0x8000;
  // Registered in the engine handle table for its whole life (scripts hold it).
  QEN_Texture();
  ~QEN_Texture() override;
  virtual bool IsAnimated() const { return (flags & TEXTURE_FLAG_ANIMATED) != 0; }
  virtual void Update() {}
  virtual uint32_t GetLoopCount() const { return 0; }
  virtual uint32_t GetDuration() const { return 1; }

  void ResetFields();
  void CopyDescription(const QEN_Texture& other);
  // Nested locks: the first one locks level 0 and describes the format; inner
  // ones return the outer lock's data. Null when the device lock failed (one
  // Unlock still balances it).
  void* Lock(uint32_t lockFlags);
  void Unlock();
  bool IsLocked() const { return bits != nullptr; }
  uint32_t GetLockFlags() const { return lockFlags; }
  // Level 0's bits (also kept with the pitch), or null. A render-target
  // texture locked for reading is copied into system memory first.
  void* LockLevel0(uint32_t mode);
  void UnlockLevel0();
  void ReleaseDevice();

  // Pixel access on a locked texture; pixels outside the texture are ignored (0).
  void SetPixel(int x, int y, uint32_t argb);
  uint32_t GetPixel(int x, int y) const;
  void WriteRow32(int x, int y, const uint32_t* source, int count);
  // Image operations: each locks on its own and clips its rectangle to the texture.
  void DrawBitRow(int x, int y, uint32_t pattern, int count, uint32_t setColor, uint32_t clearColor);
  void FillRect(int x, int y, int w, int h, uint32_t argb);
  void Fill(uint32_t argb);
  void ReplaceColor(int x, int y, int w, int h, uint32_t oldColor, uint32_t newColor);
  void ScaleHSV(int x, int y, int w, int h, float hue, float saturation, float value);
  QEN_Texture* RotateLeft();
  QEN_Texture* RotateRight();
  void FlipHorizontal();
  void FlipVertical();
  bool IsFormatCompatible(uint32_t otherFormat) const;
  bool ToImage(TextureIOImage* image);

  int32_t askedWidth = 0, askedHeight = 0;
  uint32_t mipmapValue = 0;
  int32_t lockCount = 0;
  uint32_t lockFlags = 0;
  PixelFormatInfo formatInfo{};
  uint32_t options = 0;  // the option bits it was made with, for making it again
  QEN_RenderTarget* renderTarget = nullptr;
  EngineHandle handle = 0;
  // Size of the locked level, which every pixel access is clipped to.
  uint32_t lockedWidth = 0, lockedHeight = 0;

  uint32_t width = 0, height = 0;
  uint32_t format = 0;
  uint32_t flags = 0;
  int32_t kind = 0;  // the kind it was made as, for making it again after a reset
  uint32_t addressU = 3, addressV = 3;  // clamp
  uint32_t filter = 2;                  // linear
  uint32_t paletteNumber = 0, paletteCount = 0;
  uint64_t byteSize = 0;  // what it counts in the renderer's texture memory
  void* bits = nullptr;
  int32_t pitch = 0;
  gfx::Ref<gfx::Texture> device;
  gfx::Ref<gfx::Surface> readCopy;  // the system-memory copy of a read lock
};

class QEN_RenderTarget : public QEN_RenderObject {
 public:
  static constexpr uint64_t kTypeMask = 0x1000ull << 48;
  // Registered in the engine handle table for its whole life (scripts hold it).
  QEN_RenderTarget() : QEN_RenderObject(RENDER_RESOURCE_RENDERTARGET, kTypeMask) {
    handle = HandleRegister(this, kTypeMask);
  }
  ~QEN_RenderTarget() override {
    Release();
    HandleUnregister(handle);
  }
  // Size in virtual pixels: divided by the owner's screen scale.
  int GetScaledWidth() const;
  int GetScaledHeight() const;
  void OnLostDevice() { surface.reset(); }
  // Made again at the size the new back buffer gives it; false after a logged failure.
  bool OnResetDevice();
  // Gives up the surface and, only when there was one, the owned texture.
  void Release();

  QEN_Texture* texture = nullptr;  // owned texture or null
  uint32_t width = 0, height = 0;
  int32_t kind = 0;  // 0 colour, 1 depth
  gfx::Ref<gfx::Surface> surface;
  EngineHandle handle = 0;
};

// A hardware cursor: its pixels are kept so a reset can refill the surface.
class QEN_RenderCursor : public QEN_RenderObject {
 public:
  QEN_RenderCursor() : QEN_RenderObject(RENDER_RESOURCE_CURSOR) {}
  ~QEN_RenderCursor() override { Release(); }
  void OnLostDevice() { surface.reset(); }
  bool OnResetDevice(gfx::Device* device);
  void Release();

  int32_t width = 0, height = 0;
  gfx::Ref<gfx::Surface> surface;
  std::vector<uint32_t> pixels;  // ARGB, rows of pitch bytes
  int32_t pitch = 0;
};

// What draws a font's text on the device. The reference device has no font
// rasterizer yet; the font resources plug their glyph drawer in here.
class RenderFontDrawer {
 public:
  virtual ~RenderFontDrawer() = default;
  virtual int DrawText(const void* text, int length, bool wide, gfx::Rect* rect, uint32_t format,
                       uint32_t argb) = 0;
  virtual bool OnLostDevice() { return true; }
  virtual bool OnResetDevice() { return true; }
};

class QEN_RenderFont : public QEN_RenderObject {
 public:
  QEN_RenderFont() : QEN_RenderObject(RENDER_RESOURCE_RENDERFONT) {}
  int DrawText(const void* text, int length, bool wide, gfx::Rect* rect, uint32_t format, uint32_t argb) {
    return drawer ? drawer->DrawText(text, length, wide, rect, format, argb) : 0;
  }
  bool OnLostDevice();
  bool OnResetDevice();
  RenderFontDrawer* drawer = nullptr;  // not owned
  std::unique_ptr<RenderFontDrawer> ownedDrawer;  // the drawer this font made, when it made one
};

// One element of a vertex declaration.
struct QEN_VertexElement {
  uint32_t offset, type, method, usage, usageIndex, stream;
};

class QEN_VertexShader;

class QEN_VertexDeclaration : public QEN_RenderObject {
 public:
  static constexpr uint32_t kLastType = 17;
  QEN_VertexDeclaration() : QEN_RenderObject(RENDER_RESOURCE_VERTEXDECLARATION) {}
  ~QEN_VertexDeclaration() override { Clear(); }
  // Appends an element at the current size; types above 17 are refused.
  bool AddElement(uint32_t type, uint32_t method, uint32_t usage, uint32_t usageIndex);
  // Creates the device declaration from the elements; false when empty or refused.
  bool End();
  void Clear();
  void FreeElements() { elements.clear(); }
  void ReleaseDevice() { device.reset(); }
  void AttachTo(QEN_VertexShader* shader);

  std::vector<QEN_VertexElement> elements;
  uint32_t size = 0;  // bytes: the next element's offset
  gfx::Ref<gfx::VertexDecl> device;
};

// A shader's constant table: the compiled program's named constants and how
// values reach them. Shader compilation provides it; a shader without one
// answers false or 0 to every constant operation.
class ShaderConstantTable {
 public:
  virtual ~ShaderConstantTable() = default;
  virtual uintptr_t GetConstantByName(const char* name) = 0;
  virtual uintptr_t GetConstantElement(uintptr_t handle, uint32_t index) = 0;
  virtual bool GetRegisterIndex(uintptr_t handle, uint32_t* index) = 0;
  virtual bool SetValue(uintptr_t handle, const void* bytes, uint32_t size) = 0;
  virtual bool SetInt(uintptr_t handle, int32_t value) = 0;
  virtual bool SetFloat(uintptr_t handle, float value) = 0;
  virtual bool SetFloatArray(uintptr_t handle, const float* values, uint32_t count) = 0;
  virtual bool SetMatrix(uintptr_t handle, const float matrix[16]) = 0;
  virtual bool SetMatrixArray(uintptr_t handle, const float* matrices, uint32_t count) = 0;
};

// The device's compiled program behind a shader (the built-in programs).
class ShaderProgram {
 public:
  virtual ~ShaderProgram() = default;
  // What the device binds; null when there is nothing to bind.
  virtual gfx::Shader* DeviceShader() const { return nullptr; }
};

class QEN_Shader : public QEN_RenderObject {
 public:
  using ConstantCallback = void (*)(QEN_Shader* shader, void* user);
  using ReleaseCallback = void (*)(QEN_Shader* shader, void* user);
  static constexpr uint64_t kTypeMask = 1ull << 53;
  // Registered in the engine handle table: scripts find shaders and set their constants.
  explicit QEN_Shader(int32_t kind)
      : QEN_RenderObject(kind == 0 ? RENDER_RESOURCE_VERTEXSHADER : RENDER_RESOURCE_PIXELSHADER, kTypeMask),
        kind(kind) {
    handle = HandleRegister(this, kTypeMask);
  }
  ~QEN_Shader() override {
    Release();
    HandleUnregister(handle);
  }
  void CallConstants() {
    if (constantCallback) constantCallback(this, constantUser);
  }

  uintptr_t GetConstant(const char* name);
  uintptr_t GetConstantElement(uintptr_t handle, uint32_t index);
  uint32_t GetRegisterIndex(uintptr_t handle);
  bool SetInt(uintptr_t handle, int32_t value);
  bool SetFloat(uintptr_t handle, float value);
  bool SetFloatArray(uintptr_t handle, const float* values, uint32_t count);
  bool SetValue(uintptr_t handle, const void* bytes, uint32_t size);
  bool SetVector2(uintptr_t handle, const float values[2]) { return SetFloatArray(handle, values, 2); }
  bool SetVector3(uintptr_t handle, const float values[3]) { return SetFloatArray(handle, values, 3); }
  bool SetMatrix(uintptr_t handle, const float matrix[16]);
  bool SetMatrixArray(uintptr_t handle, const float* matrices, uint32_t count);
  // Calls the release callback when there is a program, then drops the table and the program.
  void Release();

  ReleaseCallback releaseCallback = nullptr;
  void* releaseUser = nullptr;
  int32_t kind;  // 0 vertex, 1 pixel
  std::unique_ptr<ShaderConstantTable> constants;
  std::unique_ptr<ShaderProgram> program;
  ConstantCallback constantCallback = nullptr;
  void* constantUser = nullptr;
  bool enabled = true;  // scripts switch a shader off without releasing it
  EngineHandle handle = 0;
};

class QEN_VertexShader : public QEN_Shader {
 public:
  QEN_VertexShader() : QEN_Shader(0) {}
  gfx::Ref<gfx::VertexDecl> declaration;
};

class QEN_PixelShader : public QEN_Shader {
 public:
  QEN_PixelShader() : QEN_Shader(1) {}
};

// An effect file: the shaders it loaded, which it does not own.
class QEN_FXShader : public QEN_RenderObject {
 public:
  QEN_FXShader() : QEN_RenderObject(RENDER_RESOURCE_FXSHADER, 0x13) {}
  void Add(QEN_Shader* shader) {
    if (shader) shaders.push_back(shader);
  }
  void Clear() { shaders.clear(); }
  std::vector<QEN_Shader*> shaders;
};
