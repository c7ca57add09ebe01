// Render: the engine's one renderer. It opens the device with its chain of
// fallbacks and format choices, keeps the device-state cache every device call
// goes through, queues the frame's render operations into three buffers and
// executes them in a fixed order (opaque 3-D, sorted transparent 3-D, 2-D).
// The device itself is the platform layer's gfx::Device; the thin Platform_
// operations are the only other road to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/critical_section.h"
#include "foundation/maths/matrix.h"
#include "platform/gfx/device.h"
#include "platform/gfx/system.h"
#include "render/pixel_format.h"
#include "render/render_draw.h"
#include "render/render_frame_cycle.h"
#include "render/render_op.h"
#include "render/render_queue.h"
#include "render/render_resource_list.h"
#include "render/render_resources.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"

class QEN_Material;
struct CameraView;
class DrawableMesh;
class DrawableActor;
class DrawableWater;
class QEN_String;
class QEN_AniTextureRef;
class File;
struct TextureIOImage;

// Render events.
enum RenderEvent : int {
  RENDER_EVENT_RESET = 0,
  RENDER_EVENT_SCREEN_ROTATED = 1,
  RENDER_EVENT_SCREEN_RESOLUTION = 2,
  RENDER_EVENT_IFL_FRAME = 3,
  RENDER_EVENT_RESOURCE_RELEASED = 4,
  RENDER_EVENT_COUNT = 5,
};

// Where the render events go. The engine's event manager needs the script
// runtime, so the game plugs it in here; without one the events go nowhere.
class RenderEventSink {
 public:
  virtual ~RenderEventSink() = default;
  virtual void Init(int eventCount) = 0;
  virtual void Fire(int event, const char* argument) = 0;
};

// The device and what came with it: one set per renderer, never released when
// a host program handed it in.
struct RenderPlatform {
  gfx::System* system = nullptr;
  gfx::Device* device = nullptr;
  std::unique_ptr<gfx::System> ownSystem;
  std::unique_ptr<gfx::Device> ownDevice;
  gfx::Ref<gfx::Surface> backBuffer, depthStencil;
  int deviceType = 0;
  gfx::Caps caps;
  gfx::AdapterInfo adapter;
  gfx::PresentParams present;
  bool hostDevice = false;
};

// A rectangle record of the viewport and scissor forms.
struct RenderRect {
  int x, y, width, height;
};

// One macro handed to shader compilation: name and definition.
struct QEN_ShaderMacro {
  QEN_String name;
  QEN_String definition;
};

class File;

class Render {
 public:
  static constexpr int kRenderStateFirst = RenderStateCache::kRenderStateFirst;
  static constexpr int kRenderStateLast = RenderStateCache::kRenderStateLast;
  static constexpr int kStages = RenderStateCache::kStages;
  static constexpr int kStageStates = RenderStateCache::kStageStates;
  static constexpr int kSamplerStates = RenderStateCache::kSamplerStates;
  static constexpr uint32_t kNotHeld = RenderStateCache::kNotHeld;
  static constexpr uint32_t kSharedVertices = 20000;
  static constexpr uint32_t kSharedIndices = 20000;

  Render();
  ~Render();
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;
  // The renderer made last and still alive (the game has one); the natives
  // that convert between scene and screen reach it here. Null without one.
  static Render* Current();

  // --- Creation and shut-down
  bool InitDefaults(int width, int height, uint32_t colorDepth, uint32_t refreshRate, void* window, int unused,
                    bool fullScreen, bool vsync);
  bool Init(int width, int height, uint32_t colorDepth, uint32_t refreshRate, void* window, int unused,
            bool fullScreen, bool vsync);
  void Shutdown();
  void ReleaseDevice();
  // Why the last InitDefaults failed (empty after a success).
  const char* GetError() const { return error_.c_str(); }
  // Host embedding: Init then uses this system and device and never releases them.
  void SetHostDevice(gfx::System* system, gfx::Device* device);
  void SetEventSink(RenderEventSink* sink) { events_ = sink; }
  bool Clear(bool target, bool depth, bool stencil, uint32_t argb, float z, uint32_t stencilValue);
  // Start of a frame: counters zeroed; with clearing on, the whole back buffer
  // is made the scissor rectangle and cleared. False while the device is lost.
  bool ClearViewport();
  uint32_t GetMaxLights() const { return platform_.caps.maxActiveLights; }
  uint32_t GetMaxSimultaneousTextures() const { return platform_.caps.maxSimultaneousTextures; }
  uint32_t GetDeviceCap(int which, uint32_t* out) const;
  bool SetWindowed() { return true; }
  bool SetFullScreen() { return true; }

  // --- Pixel formats and the platform layer
  static bool GetFormatInfo(uint32_t format, PixelFormatInfo* info);
  bool Platform_BeginScene();
  void Platform_EndScene();
  void Platform_ReleaseBackBuffers();
  void Platform_AcquireBackBuffers();
  void Platform_RestoreBackBuffers();
  bool Platform_SetViewport(int x, int y, int width, int height);
  bool Platform_SetScissorRect(int x, int y, int width, int height);
  void Platform_ResetDevice(int width, int height);
  bool Platform_InVerticalBlank();
  void Platform_SetTransform(int type, const Matrix& matrix);
  uint32_t Platform_GetTextureStageState(int stage, int state);
  uint32_t Platform_GetSamplerState(int stage, int state);
  void Platform_SetMaterial(const QEN_Material* material);
  void Platform_BindTexture(int stage, QEN_Texture* texture) { state_.BindTexture(stage, texture); }
  bool Platform_NewTexture(QEN_Texture* texture, uint32_t targetUse, uint32_t pool, const uint8_t* palette,
                           uint32_t paletteCount);
  void Platform_FilterTexture(QEN_Texture* texture);
  bool Platform_CreateTargetSurface(QEN_RenderTarget* target);
  bool Platform_SetColorTarget(int index, QEN_RenderTarget* target);
  bool Platform_SetDepthTarget(QEN_RenderTarget* target);
  bool Platform_GetTextureSurface(QEN_RenderTarget* target);
  QEN_RenderTarget* Platform_CopyTargetToTexture(int x, int y, int width, int height, bool fromDepth,
                                                 QEN_RenderTarget* target);
  QEN_Surface* Platform_CaptureBackBuffer();
  bool Platform_NewVertexBuffer(QEN_VertexBuffer* buffer);
  bool Platform_NewIndexBuffer(QEN_IndexBuffer* buffer);
  void Platform_SetStreamSource(QEN_VertexBuffer* buffer) { state_.BindStreamSource(buffer); }
  void Platform_SetIndices(QEN_IndexBuffer* buffer) { state_.BindIndices(buffer); }
  void* Platform_LockSharedVertices(uint32_t firstVertex);
  void Platform_UnlockSharedVertices();
  void* Platform_LockSharedIndices(uint32_t firstIndex);
  void Platform_UnlockSharedIndices();
  QEN_RenderFont* Platform_NewRenderFont(int height, int width, int weight, int mipLevels, bool italic, int charset,
                                         int outputPrecision, int quality, int pitchAndFamily, const char* face);
  gfx::Result Platform_DrawPrimitive(int type, uint32_t start, uint32_t count);
  gfx::Result Platform_DrawIndexedPrimitive(int type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                                            uint32_t startIndex, uint32_t count);
  gfx::Result Platform_DrawPrimitiveUP(int type, uint32_t count, const void* vertices, uint32_t stride);
  gfx::Result Platform_DrawIndexedPrimitiveUP(int type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                              const void* indices, uint32_t indexFormat, const void* vertices,
                                              uint32_t stride);

  // --- State cache
  RenderStateCache& State() { return state_; }
  const RenderStateCache& State() const { return state_; }
  void SetRenderState(int state, uint32_t value) { state_.SetRenderState(state, value); }
  uint32_t GetRenderState(int state) { return state_.GetRenderState(state); }
  void SetTextureStageState(int stage, int state, uint32_t value) { state_.SetTextureStageState(stage, state, value); }
  void SetSamplerState(int stage, int state, uint32_t value) { state_.SetSamplerState(stage, state, value); }
  void SetVertexShader(QEN_Shader* shader) { state_.SetVertexShader(shader); }
  void SetPixelShader(QEN_Shader* shader) { state_.SetPixelShader(shader); }
  void Set3DVertexShader(QEN_Shader* shader) { state_.Set3DVertexShader(shader); }
  QEN_Shader* Get3DVertexShader() const { return state_.Get3DVertexShader(); }
  void Set3DPixelShader(QEN_Shader* shader) { state_.Set3DPixelShader(shader); }
  void Set2DVertexShader(QEN_Shader* shader) { state_.Set2DVertexShader(shader); }
  void Set2DPixelShader(QEN_Shader* shader) { state_.Set2DPixelShader(shader); }
  void SetDefaultShaders(QEN_Shader* vertex, QEN_Shader* pixel) { state_.SetDefaultShaders(vertex, pixel); }
  // The cache forgotten (with fill, taken from the device again), then the
  // default states applied.
  void SyncStateCache(bool fill);
  void SetVertexFormat(uint32_t fvf) { state_.SetVertexFormat(fvf); }
  // An animated-texture reference advances to the current frame first.
  void SetTexture(int stage, QEN_Texture* texture);
  void SetStreamSource(QEN_VertexBuffer* buffer) { state_.SetStreamSource(buffer); }
  void SetIndexBuffer(QEN_IndexBuffer* buffer) { state_.SetIndexBuffer(buffer); }
  bool ShaderBound() const { return state_.ShaderBound(); }

  // --- Transforms, lighting, fog, viewport
  void SetWorldMatrix(const Matrix& m, bool apply);
  void SetWorldIdentity();
  void SetViewMatrix(const Matrix& m, bool apply);
  void SetProjectionMatrix(const Matrix& m, bool apply, bool orthographic);
  const Matrix& GetWorldMatrix() const { return world_; }
  const Matrix& GetViewMatrix() const { return view_; }
  const Matrix& GetProjectionMatrix() const { return projection_; }
  void SetTextureTransform(int stage, const Matrix& m);
  void ClearTextureTransform(int stage);
  void SetLighting(bool on);
  bool GetLighting() const { return lighting_; }
  void EnableFog(bool on);
  void SetAmbientColor(uint32_t argb) { SetRenderState(gfx::kRsAmbient, argb); }
  void SetZEnable(bool on) {
    channel_[1] = on;
    SetRenderState(gfx::kRsZEnable, on ? 1u : 0u);
  }
  bool SetDeviceViewport(int x, int y, int width, int height);
  bool SetScissor(int x, int y, int width, int height);

  // --- Frame cycle and lost-device recovery
  RenderFrameCycle& Frame() { return frame_; }
  const RenderFrameCycle& Frame() const { return frame_; }
  // EndFrame and TryResetDevice results.
  enum FrameResult : int { FRAME_PRESENTED = 0, FRAME_LOST = 1, FRAME_RESET_FAILED = 2, FRAME_RESET = 3 };
  bool BeginScene();
  void EndScene(bool opaque, bool transparent, bool twoD);
  void Flush3D(bool keep);
  void Flush2D(bool keep);
  int EndFrame();
  int TryResetDevice();
  void OnLostDevice();
  void OnResetDevice();
  // Releases happen at once, so there is never a queue to work through.
  void ProcessReleaseQueue() {}

  // --- Render targets and resources
  QEN_RenderTarget* NewRenderTarget(const char* name, int width, int height, int kind);
  // Files the object under the name in the category and lists it on its first
  // reference; 0 for null.
  int RegisterResource(const char* name, QEN_RenderObject* object, int32_t category);
  // Files the object under its own name and category.
  void RegisterResource(QEN_RenderObject* object);
  // Null is ignored; otherwise UnbindAndRelease.
  void ReleaseResource(QEN_RenderObject* object);
  // Clears every cached binding of the resource, then drops one reference (a
  // render-target texture is only unbound: its target owns it).
  void UnbindAndRelease(QEN_RenderObject* object);
  // Drops one reference; true when that destroyed the resource.
  bool ReleaseListedResource(QEN_RenderObject* object);
  void ReleaseAllResources();
  // Makes the device texture of a live texture again at a new size (the
  // texture factory's remake of an existing texture, for resets).
  bool RemakeTexture(QEN_Texture* texture, uint32_t width, uint32_t height);
  QEN_VertexBuffer* NewVertexBuffer(uint32_t count, uint32_t vertexSize, uint32_t fvf, bool writeOnly);
  QEN_IndexBuffer* NewIndexBuffer(uint32_t count, uint32_t format);
  // Binds a colour target at an index (null: the back buffer at 0).
  bool SetRenderTarget(int index, QEN_RenderTarget* target);
  QEN_RenderTarget* CurrentColorTarget() const { return colorTargets_[0]; }

  // --- Operation queue: records go to the current colour target.
  RenderQueue& Queue() { return queue_; }
  const RenderQueue& Queue() const { return queue_; }
  RenderOp* NewBufferRP(int buffer, uint32_t size) { return queue_.NewBufferRP(buffer, size, colorTargets_[0]); }
  RenderOp* NewRenderOp(uint32_t type, bool transparent) {
    return queue_.NewRecord(type, transparent, colorTargets_[0]);
  }
  void DrawAlphaOperations(bool sortTransparent);
  void Draw2DOperations();
  void FlushOperations(bool opaque, bool transparent, bool twoD, bool keep);
  void DiscardOperations(bool opaque, bool transparent, bool twoD) { queue_.Discard(opaque, transparent, twoD); }
  // A texture about to be destroyed leaves the queued records that name it,
  // so a frame that drew with it and then released it never reads it again.
  void ForgetQueuedTexture(const QEN_Texture* texture);
  // The quad batch of textured 2-D rectangles; flushed before every other 2-D record.
  void DrawQuadBatch(RenderOp* record);

  // --- Drawing API: each call only queues records.
  RenderDraw& Draw() { return draw_; }
  const RenderDraw& Draw() const { return draw_; }

  // --- Operation executor
  void ExecuteRenderOp(RenderOp* op);
  void Setup2DStates();
  void Setup3DStates();
  void ApplyMaterial(QEN_Material* material, bool colorOverride, uint32_t colorOp, uint32_t color,
                     bool applyConstants);
  void SetMaterial(QEN_Material* material);

  // --- Textures: creation, loading, conversion and image operations
  // Kinds and option bits of the kind-and-options word of NewTexture.
  static constexpr uint32_t kTextureOptionWrapU = 0x10000, kTextureOptionWrapV = 0x20000;
  static constexpr uint32_t kTextureOptionClampU = 0x40000, kTextureOptionClampV = 0x80000;
  static constexpr uint32_t kTextureOptionKeepSize = 0x100000, kTextureOptionTargetFlag = 0x200000;
  QEN_Texture* LoadTexture(const QEN_String& name, uint32_t kind, bool reuse, const QEN_String* folder = nullptr);
  bool SetTexturePath(const QEN_String& folder);
  QEN_String GetTexturePath() const;
  QEN_Texture* LoadTextureJP2(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureJPG(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureBMP(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureTGA(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTexturePCX(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTexturePNG(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTexturePVR(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureTIF(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureGIF(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureMKI(const QEN_String& name, File* file, uint32_t kind);
  QEN_Texture* LoadTextureMAG(const QEN_String& name, File* file, uint32_t kind);
  // 1 for a PNG signature, 2 for the start of an Exif JPEG, else 0; the position is kept.
  static int SniffImageType(File* file);
  QEN_Texture* NewTextureFromImage(const QEN_String& name, TextureIOImage* image, uint32_t kind);
  QEN_Texture* NewTexture(const QEN_String& name, int width, int height, uint32_t kind, uint32_t mipLevels,
                          QEN_Texture* existing, uint32_t explicitFormat, uint32_t pitch, uint32_t byteSize,
                          const uint8_t* palette, uint32_t paletteCount);
  void GenerateMipmaps(QEN_Texture* texture);
  QEN_Texture* FindTexture(const char* name);
  QEN_Material* FindMaterial(const char* name);
  QEN_RenderObject* FindResource(const char* name, int32_t category);
  uint32_t CountResources(int32_t category);
  uint32_t CountTextures();
  QEN_Material* NewMaterial(const char* name);
  void ReloadTextures();
  bool ReloadTexture(QEN_Texture* texture);
  // Copies a rectangle of a picture into a texture, converted and stretched.
  bool BlitBGRAToTexture(const uint8_t* source, int32_t layout, uint32_t sourcePitch, uint32_t sourceX,
                         uint32_t sourceY, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceBits,
                         const uint8_t* palette, QEN_Texture* texture, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height);
  bool BlitImageToTexture(const uint8_t* source, uint32_t sourcePitch, uint32_t sourceX, uint32_t sourceY,
                          uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourceBits, const uint8_t* palette,
                          QEN_Texture* texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  static uint8_t* UnpackPixel(uint8_t out[4], const PixelFormatInfo& info, uint32_t value);
  static uint32_t PackPixel(const PixelFormatInfo& info, uint32_t argb);
  static uint32_t SwapRedBlue(uint32_t argb);
  static uint32_t ToDeviceColor(uint32_t argb) { return argb; }
  static uint32_t* GetDeviceColor(uint32_t* out, uint32_t argb) {
    *out = argb;
    return out;
  }
  bool CopyTextureRect(QEN_Texture* source, int sx, int sy, int sw, int sh, QEN_Texture* target, int dx, int dy,
                       int dw, int dh);
  QEN_Texture* NewHalfSizeAlphaTexture(QEN_Texture* source, int unused1, int unused2, int width, int height);
  void BlurAlpha(QEN_Texture* target, QEN_Texture* source, int passes);
  // Animated textures from .IFL frame lists.
  QEN_AniTextureRef* LoadIFLTexture(const QEN_String& name, File* file, uint32_t kind, bool reuse,
                                    const QEN_String* folder);
  QEN_AniTextureRef* AddAniTexture(const QEN_String& name, uint32_t frameCount);
  QEN_AniTextureRef* NewAniTextureRef(const char* name);
  // Events of animated textures go out through the renderer's sink.
  void FireEvent(int event, const char* argument) {
    if (events_) events_->Fire(event, argument);
  }

  // --- Transforms, lights, fog, viewport: the remaining forms
  Matrix GetWorldViewProjMatrix() const;
  Matrix GetViewProjMatrix() const;
  Matrix GetWorldViewMatrix() const;
  bool IsOrthographic() const { return orthographic_; }
  const Matrix& GetTextureMatrix(int stage) const { return textureMatrices_[stage & 7]; }
  void SetSpecular(bool on);
  void SetSpecularAllowed(bool on) { specularAllowed_ = on; }
  bool GetSpecularAllowed() const { return specularAllowed_; }
  void EnableLight(int index);
  void DisableLight(int index);
  bool GetLightEnabled(int index);
  void SetLight(int index, const gfx::Light& light);
  bool GetLight(int index, gfx::Light* out);
  uint32_t GetAmbientColor();
  void SetFogColor(uint32_t argb);
  void SetFogStart(float distance);
  void SetFogEnd(float distance);
  void SetFogTableMode(uint32_t mode);
  void SetFogVertexMode(uint32_t mode);
  void SetFogDensity(float density);
  void SetRangeFog(bool on);
  bool SetDeviceViewport(const RenderRect& rect) { return SetDeviceViewport(rect.x, rect.y, rect.width, rect.height); }
  RenderRect GetDeviceViewport() const { return {viewport_[0], viewport_[1], viewport_[2], viewport_[3]}; }
  void GetDeviceViewport(int* x, int* y, int* w, int* h) const;
  void GetDeviceViewport(gfx::Viewport* out) const;
  bool SetScissor(const RenderRect& rect) { return SetScissor(rect.x, rect.y, rect.width, rect.height); }
  RenderRect GetScissor() const { return {scissor_[0], scissor_[1], scissor_[2], scissor_[3]}; }

  // --- Shaders: compiled through the platform's compile entry or taken as
  // ready code; filed as VERTEXSHADER and PIXELSHADER.
  QEN_VertexShader* NewVertexShader(const QEN_String& name, File* file, bool compile, const QEN_ShaderMacro* macros,
                                    int macroCount, QEN_VertexDeclaration* declaration);
  QEN_PixelShader* NewPixelShader(const QEN_String& name, File* file, bool compile, const QEN_ShaderMacro* macros,
                                  int macroCount);
  QEN_VertexShader* NewVertexShaderFile(const char* fileName, bool compile, const QEN_ShaderMacro* macros,
                                        int macroCount, QEN_VertexDeclaration* declaration);
  QEN_PixelShader* NewPixelShaderFile(const char* fileName, bool compile, const QEN_ShaderMacro* macros,
                                      int macroCount);
  QEN_VertexShader* NewNamedVertexShader(const QEN_String& name, File* file, bool compile,
                                         const QEN_ShaderMacro* macros, int macroCount,
                                         QEN_VertexDeclaration* declaration);
  QEN_PixelShader* NewNamedPixelShader(const QEN_String& name, File* file, bool compile, const QEN_ShaderMacro* macros,
                                       int macroCount);
  QEN_VertexShader* NewVertexShaderFromMemory(const QEN_String& name, const void* data, uint32_t size, bool compile,
                                              const QEN_ShaderMacro* macros, int macroCount,
                                              QEN_VertexDeclaration* declaration);
  QEN_PixelShader* NewPixelShaderFromMemory(const QEN_String& name, const void* data, uint32_t size, bool compile,
                                            const QEN_ShaderMacro* macros, int macroCount);
  // The compile entry: the platform's (which has no compiler) unless a tool or test plugs one in.
  using ShaderCompileFn = gfx::Result (*)(const char* source, size_t length, const gfx::ShaderMacro* macros,
                                          const char* entry, const char* profile, uint32_t flags,
                                          std::vector<uint8_t>* code, std::string* errors);
  void SetShaderCompiler(ShaderCompileFn compile) { shaderCompiler_ = compile ? compile : gfx::CompileShader; }
  QEN_VertexShader* FindVertexShader(const char* name);
  QEN_PixelShader* FindPixelShader(const char* name);
  QEN_FXShader* NewFXShader(const char* name);
  QEN_FXShader* CreateFXShader() { return new QEN_FXShader(); }
  void ShaderNop(uint32_t) {}
  QEN_VertexDeclaration* NewVertexDeclaration(const char* name);
  QEN_RenderFont* NewRenderFont(int height, int width, int weight, int mipLevels, bool italic, int charset,
                                int outputPrecision, int quality, int pitchAndFamily, const char* face);

  // --- Render targets over textures and the redirection of drawing
  QEN_RenderTarget* NewColorTarget(const char* name, int width, int height, uint32_t kindAndOptions);
  QEN_RenderTarget* NewDepthTarget(const char* name, int width, int height) {
    return NewRenderTarget(name, width, height, 1);
  }
  QEN_RenderTarget* NewRenderTargetFromTextured(QEN_Texture* texture);
  bool SetTarget(QEN_RenderTarget* color, QEN_RenderTarget* depth);
  void RestoreTarget();
  bool SetColorAndDepthTarget(int index, QEN_RenderTarget* color, QEN_RenderTarget* depth);
  bool ReapplyTargets();
  QEN_RenderTarget* CopyBackBufferToTexture(int x, int y, int width, int height, bool fromDepth,
                                            QEN_RenderTarget* target) {
    return Platform_CopyTargetToTexture(x, y, width, height, fromDepth, target);
  }
  QEN_RenderTarget* CurrentDepthTarget() const { return depthTargets_[0]; }

  // --- Buffers and the cursor
  void SetVertexBuffer(QEN_VertexBuffer* buffer) { state_.SetVertexBuffer(buffer); }
  QEN_VertexBuffer* GetVertexBuffer() const { return state_.StreamSource(); }
  QEN_IndexBuffer* GetIndexBuffer() const { return state_.Indices(); }
  void SetExtraBuffer(void* value) { extraBuffer_ = value; }
  void* GetExtraBuffer() const { return extraBuffer_; }
  QEN_VertexBuffer* NewPointVertexBuffer(uint32_t count, const float* points, bool writeOnly);
  // This renderer makes no primitive batches.
  void* NewPrimitiveBatch(int, QEN_VertexBuffer*, QEN_IndexBuffer*, uint32_t) { return nullptr; }
  QEN_RenderCursor* NewCursor(QEN_Texture* texture);
  void SetCursor(int hotX, int hotY, QEN_RenderCursor* cursor);
  void ShowCursor(bool show);
  void SetCursorPosition(int x, int y, uint32_t flags);

  // --- Screen geometry and what describes the device
  void SetScreenSize(int width, int height, int orientation, bool notify);
  void ResizeBackBuffer(int width, int height);
  void SetVirtualResolution(int width, int height);
  void Set2DOffset(int x, int y);
  void Set2DScale(float x, float y);
  void Set2DScaleX(float x);
  void Set2DScaleY(float y);
  Vec3* ProjectToScreen(Vec3* out, const Vec3& point, float* outW) const;
  Vec3* UnprojectFromScreen(Vec3* out, const Vec3& screen) const;
  int GetFrameCount() const { return frame_.Count(); }
  float GetTotalTime() const { return static_cast<float>(frame_.TotalTime()); }
  int GetLastFramePolygons() const { return frame_.LastPrimitives(); }
  bool IsDeviceLost() const { return frame_.Lost(); }
  QEN_Surface* CaptureBackBuffer() { return Platform_CaptureBackBuffer(); }
  static QEN_String& GetFormatName(QEN_String& out, uint32_t format);
  QEN_String& GetAdapterDescription(QEN_String& out) const;
  void LogDeviceCaps() const;
  bool InVerticalBlank() { return Platform_InVerticalBlank(); }

  // --- Head-mounted display output: its runtime does not exist on this
  // platform, so open and submit always fail (with their log line).
  bool OpenHMD();
  bool SubmitHMDFrame();
  void CloseHMD();

  // --- Settings, grouped by the part that changes them
  const RenderScreen& Screen() const { return screen_; }
  const RenderFog& Fog() const { return fog_; }
  const RenderDeviceSetup& DeviceSetup() const { return device_; }
  RenderOptions& Options() { return options_; }
  const RenderOptions& Options() const { return options_; }
  const RenderDrawContext& Context() const { return context_; }
  // Sets the virtual size alone: the screen mapping follows at the next screen-size change.
  void SetVirtualSize(int width, int height) {
    screen_.virtualWidth = width;
    screen_.virtualHeight = height;
  }
  // Puts a whole mapping in place as given, nothing derived from it.
  void SetScreen(const RenderScreen& screen) { screen_ = screen; }
  // Sets the back-buffer size alone, leaving the mapping as it is.
  void SetBackBufferSize(int width, int height) {
    screen_.width = width;
    screen_.height = height;
  }
  // 1 windowed, 2 full screen: a window switch made around the renderer.
  void SetDisplayMode(int mode) { device_.displayMode = mode; }
  // The device wants its fog distances negated.
  void SetFogInverse(bool on) { fog_.inverse = on; }
  void SetCamera(CameraView* camera) { context_.camera = camera; }
  void SetCurrentMaterial(QEN_Material* material) { context_.material = material; }
  void SetDrawBones(const Matrix* bones, uint32_t count) {
    context_.bones = bones;
    context_.boneCount = count;
  }
  void SetDrawGeometryId(int32_t id) { context_.geometryId = id; }
  QEN_Material* DefaultMaterial() const { return defaultMaterial_; }
  QEN_VertexBuffer* SharedVertices() const { return sharedVertices_; }
  QEN_IndexBuffer* SharedIndices() const { return sharedIndices_; }
  // The 2-D states need setting again before the next 2-D record.
  bool Dirty2D() const { return dirty2D_; }
  void SetDirty2D(bool dirty) { dirty2D_ = dirty; }
  // Blend, z enable, z write, alpha test, as the last records asked.
  bool Channel(int index) const { return channel_[index & 3]; }
  // The 2-D clip rectangle in use (x, y, w, h).
  const int* Clip2D() const { return clip2D_; }

  // Read access for tests and tools.
  gfx::Device* Device() const { return platform_.device; }
  const RenderPlatform& Platform() const { return platform_; }
  const RenderOpBuffer& OpBuffer(int index) const { return queue_.Buffer(index); }
  const std::vector<QEN_RenderObject*>& Resources() const { return resources_.Objects(); }
  const RenderResourceList& ResourceList() const { return resources_; }
  uint32_t CachedRenderState(int state) const { return state_.CachedRenderState(state); }
  uint32_t CachedStageState(int stage, int state) const { return state_.CachedStageState(stage, state); }
  uint32_t CachedSamplerState(int stage, int state) const { return state_.CachedSamplerState(stage, state); }
  uint32_t CurrentVertexFormat() const { return state_.VertexFormat(); }

 private:
  struct SavedShaders {
    QEN_Shader* vs;
    QEN_Shader* ps;
  };

  bool CreateDevice(bool fullScreen);
  // Keeps the text as the error (logged too when asked); false.
  bool Fail(const char* text, bool log);
  std::string error_;
  bool TryDeviceMode(uint32_t mode, const std::vector<uint32_t>& backFormats, bool fullScreen);
  bool TryBackFormat(uint32_t mode, uint32_t backFormat, bool fullScreen);
  bool TryDepthFormat(uint32_t mode, uint32_t backFormat, uint32_t depthFormat, bool fullScreen);
  void ChooseTextureFormats();
  void ApplyDefaultStates();
  void BindShadersFor(QEN_Shader* vs, QEN_Shader* ps);
  SavedShaders BindDefaultShaders();
  void RestoreShaders(const SavedShaders& saved);
  void ExecuteBuffer(int index);
  void UnbindStage(int stage);
  void StageProgram(int stage, uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp,
                    uint32_t alphaArg1, uint32_t alphaArg2);
  void StageDiffuseOnly(int stage);
  void StageTextured(int stage, uint32_t flags);
  void Primitive3DStates(QEN_Texture* texture, uint32_t flags, uint32_t alphaRef);
  void ClearCachedBindings(QEN_RenderObject* object);
  gfx::Result ResetDevice();
  void LoseResources();
  void RestoreResources();
  float MapX(float x) const { return x * screen_.screenScaleX + screen_.offsetHalfX; }
  float MapY(float y) const { return y * screen_.screenScaleY + screen_.offsetHalfY; }
  bool DrawShared2D(int primitive, uint32_t primitiveCount, const RenderVertex2D* vertices, uint32_t count);
  void CountDrawn(int vertices, int primitives) { frame_.CountDrawn(vertices, primitives); }
  void SetFullVertexLayout();
  void RestoreVertexDeclaration() { state_.RestoreVertexDeclaration(); }
  void DrawPendingBatch();
  bool LockBatch();
  int MultiTexStages(const RenderOpTexQuad2D& r);
  void DisableStagesFrom1(int count);
  void TexQuadCorners(const RenderOpTexQuad2D& r, RenderVertex2D v[4]) const;
  void TexQuadVertices(const RenderOpTexQuad2D& r, RenderVertex2D v[4]) const;
  void BeginQuadList(const RenderOpTexQuad2D& r);
  void AddQuadListQuad(const RenderOpTexQuad2D& r);
  void EndQuadList();

  // Handlers.
  void OpLine2D(RenderOp* op);
  void OpLine3D(RenderOp* op);
  void OpQuad3D(RenderOp* op);
  void OpBillboard(RenderOp* op);
  void OpBox2D(RenderOp* op);
  void OpNothing(RenderOp*) {}
  void OpMultiTexQuad2D(RenderOp* op);
  void OpFreeQuad2D(RenderOp* op);
  void OpTriangles2D(RenderOp* op);
  void OpTriangle3D(RenderOp* op);
  void OpTexQuad2D(RenderOp* op);
  void OpQuadList(RenderOp* op);
  void OpMeshDraw(RenderOp* op);
  void OpWaterDraw(RenderOp* op);
  void OpText2D(RenderOp* op);
  void OpMeshDraw2D(RenderOp* op);
  void OpClip2D(RenderOp* op);
  void OpViewport(RenderOp* op);
  void OpDepthTest(RenderOp* op);
  void OpBlendMode(RenderOp* op);
  void OpTexFilter2D(RenderOp* op);
  void OpUserPrimitive(RenderOp* op);
  void OpPolyline2D(RenderOp* op);
  void OpClearDepth(RenderOp* op);
  using Handler = void (Render::*)(RenderOp*);
  static const Handler kHandlers[RENDEROP_COUNT];

  void DrawMeshGroups(const struct RenderOpMeshDraw& r, DrawableMesh* mesh, bool mirror);
  void MapStage(int stage, const struct QEN_MaterialMap& map);

  RenderScreen screen_;
  RenderFog fog_;
  RenderDeviceSetup device_;
  RenderOptions options_;
  RenderDrawContext context_;
  bool channel_[4] = {true, true, true, true};  // blend, z enable, z write, alpha test
  int clip2D_[4] = {0, 0, 0, 0};
  float clip2DRange_[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  bool dirty2D_ = true;
  int frameCount_ = 0;
  QEN_Material* defaultMaterial_ = nullptr;
  QEN_VertexBuffer* sharedVertices_ = nullptr;
  QEN_IndexBuffer* sharedIndices_ = nullptr;

  CriticalSection lock_;
  RenderEventSink* events_ = nullptr;
  RenderPlatform platform_;
  RenderResourceList resources_;

  RenderStateCache state_{platform_.device};
  gfx::Ref<gfx::VertexDecl> fullLayout_;

  // Transforms and requests.
  Matrix world_ = Matrix::Identity(), view_ = Matrix::Identity(), projection_ = Matrix::Identity();
  bool orthographic_ = false;
  bool worldIsIdentity_ = false;
  Matrix textureMatrices_[8];
  bool textureMatrixSet_[8] = {};
  bool lighting_ = true;
  int viewport_[4] = {0, 0, 0, 0};
  int scissor_[4] = {0, 0, 0, 0};

  // Targets.
  QEN_RenderTarget* colorTargets_[16] = {};
  QEN_RenderTarget* depthTargets_[16] = {};

  RenderQueue queue_;
  RenderFrameCycle frame_;
  RenderDraw draw_{*this};

  // Quad batch.
  QEN_Texture* batchTexture_ = nullptr;
  uint32_t batchFlags_ = 0;
  uint32_t batchVertices_ = 0, batchIndices_ = 0;
  uint8_t* batchVertexPtr_ = nullptr;
  uint16_t* batchIndexPtr_ = nullptr;

  // Quad list: the opening record is kept by value, so a list end that comes
  // without its opening record never reads a discarded record.
  bool listOpen_ = false;
  RenderOpTexQuad2D listOpening_{};
  uint32_t listVertices_ = 0, listIndices_ = 0;
  RenderVertex2D* listVertexPtr_ = nullptr;
  uint16_t* listIndexPtr_ = nullptr;

  // Shared-buffer locks and material application memory.
  void* sharedVertexLock_ = nullptr;
  void* sharedIndexLock_ = nullptr;
  int environmentStage_ = -1;
  int stagesUsed_ = 0;
  uint32_t paletteNumber_ = 0;

  // Lighting request and the third buffer slot of the cache.
  bool specularAllowed_ = true;
  ShaderCompileFn shaderCompiler_ = gfx::CompileShader;
  void* extraBuffer_ = nullptr;
  // The redirection of drawing to a target: one saved set, not a stack.
  struct SavedRedirection {
    int viewport[4] = {0, 0, 0, 0};
    int scissor[4] = {0, 0, 0, 0};
    float screenScaleX = 0.0f, screenScaleY = 0.0f;
    int offset2DX = 0, offset2DY = 0;
    float offsetHalfX = 0.0f, offsetHalfY = 0.0f;
    int width = 0, height = 0;
  };
  SavedRedirection savedRedirection_;
  QEN_RenderTarget* savedColorTarget_ = nullptr;
  QEN_RenderTarget* savedDepthTarget_ = nullptr;
  CameraView* secondCamera_ = nullptr;
  // Fixed choices: the material's extra maps, the material applied at all,
  // the stage textures bound at all; the present chain; no stencil clear.
  bool switchA_ = true, switchB_ = true, switchC_ = true;
  uint32_t backBufferCount_ = 1;
  bool flipSwap_ = false;
  bool clearStencil_ = false;
  // What the last mesh record set for the scene's constants.
  int sceneValue0_ = 0, sceneValue1_ = 0;
  float sceneFactor_ = 0.0f;
};
