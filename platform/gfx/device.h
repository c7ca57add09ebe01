// The reference device: a software stand-in for the platform's 3-D device.
// It holds resources in plain memory, stores every state, and draws with a
// deterministic rasterizer. Every public call takes the device lock, because
// the renderer's loader thread creates and fills textures while the game
// thread draws. Test hooks at the end count calls, script a device loss and
// read pixels back.
//
// Determinism: the same calls give the same bytes, run after run and for any
// number of raster threads. The library builds with -ffp-contract=off. Pixel
// maths is float in general; flat 2-D triangles (pre-transformed, equal rhw
// and depth, sprite states) use the 8-bit fixed-point maths of
// affine_span.h instead. Each fast path (specialised spans, the 8-bit spans)
// equals its per-pixel reference byte for byte (UseReferenceRaster). Threads
// split the target into bands of rows; each draws every primitive clipped to
// its band in submission order, so each pixel is written by one thread in
// primitive order. Sprite draws may go on on the threads after the call
// returned; any call, or outside reader of a surface, that touches what
// they use waits for them first.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/buffers.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/render_states.h"
#include "platform/gfx/shader.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/texture.h"
#include "platform/gfx/vertex_decl.h"
#include "platform/gfx/vertex_pipeline.h"

namespace gfx {

class Presenter;
class RasterThreads;
struct DrawTargets;
struct PixelProgram;

// Entry points, for the call counters.
enum class Call : int {
  BeginScene, EndScene, Present, TestCooperativeLevel, Reset, Clear,
  GetBackBuffer, GetDepthStencilSurface, SetRenderTarget, GetRenderTarget, SetDepthStencilSurface,
  CreateTexture, CreateRenderTarget, CreateDepthStencilSurface, CreateOffscreenPlainSurface,
  GetRenderTargetData, StretchRect, CreateVertexBuffer, CreateIndexBuffer, CreateVertexDeclaration,
  SetRenderState, GetRenderState, SetTextureStageState, GetTextureStageState, SetSamplerState, GetSamplerState,
  SetTexture, GetTexture, SetTransform, GetTransform, SetMaterial, GetMaterial, SetLight, GetLight,
  LightEnable, GetLightEnable, SetViewport, GetViewport, SetScissorRect, GetScissorRect,
  SetFVF, GetFVF, SetVertexDeclaration, SetStreamSource, SetIndices,
  DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveUP, DrawIndexedPrimitiveUP, InVerticalBlank,
  SetVertexShader, SetPixelShader,
  Count
};

struct CallStats {
  uint64_t calls[static_cast<int>(Call::Count)] = {};
  uint64_t primitives = 0;  // primitives handed to the rasterizer
  uint64_t pixels = 0;      // pixels shaded (before alpha and depth tests)
  uint64_t framesShown = 0; // presents that reached a window
  uint64_t Of(Call c) const { return calls[static_cast<int>(c)]; }
};

// A scripted device loss for tests. Once armed, that many presents still
// succeed; the next one fails with DeviceLost. The cooperative level then
// answers DeviceLost lostPolls times and DeviceNotReset after that; a reset
// tried while it still answers DeviceLost fails with DeviceLost. Successive
// resets answer resetResults in order (a failure leaves the device lost and
// not reset); once the list is used up they succeed.
struct LossScript {
  int presentsBeforeLoss = 0;
  int lostPolls = 1;
  std::vector<Result> resetResults;
};

class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  Caps GetCaps();
  PresentParams GetPresentParams();
  uint32_t BehaviorFlags();

  // Frame and device life.
  Result BeginScene();
  Result EndScene();
  Result Present();
  Result TestCooperativeLevel();
  // Every resource of the default pool must be released first, as on the
  // platform; the device drops its own bindings before it checks. Like
  // creation, it completes the parameters (size from the window, format).
  Result Reset(PresentParams* params);
  // Clears the viewport, cut by the scissor rectangle while the scissor test is on.
  Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);
  bool InVerticalBlank();

  // Surfaces and targets.
  Result GetBackBuffer(Ref<Surface>* out);
  Result GetDepthStencilSurface(Ref<Surface>* out);
  // Target 0 cannot be none; setting it resets the viewport and scissor
  // rectangle to the whole target.
  Result SetRenderTarget(uint32_t index, Surface* target);
  Result GetRenderTarget(uint32_t index, Ref<Surface>* out);
  Result SetDepthStencilSurface(Surface* depth);
  Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                       uint32_t pool, Ref<Texture>* out);
  Result CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                            uint32_t quality, bool lockable, Ref<Surface>* out);
  Result CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                   uint32_t quality, bool discard, Ref<Surface>* out);
  Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                     Ref<Surface>* out);
  // Copies a render target into a system-memory surface of its size and format.
  Result GetRenderTargetData(Surface* target, Surface* dest);
  // Copies a rectangle (null: the whole surface) scaling by point or linear
  // filter; depth surfaces copy only whole and of equal size.
  Result StretchRect(Surface* src, const Rect* srcRect, Surface* dest, const Rect* destRect, uint32_t filter);

  // Buffers and vertex input.
  Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, Ref<VertexBuffer>* out);
  Result CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, Ref<IndexBuffer>* out);
  Result CreateVertexDeclaration(const VertexElement* elements, Ref<VertexDecl>* out);
  // A format code replaces a declaration and the reverse, as on the platform.
  Result SetFVF(uint32_t fvf);
  Result GetFVF(uint32_t* out);
  Result SetVertexDeclaration(VertexDecl* decl);
  Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
  Result SetIndices(IndexBuffer* buffer);

  // States. Reading a number the platform does not define answers InvalidCall
  // with the value 0xffffffff.
  Result SetRenderState(int state, uint32_t value);
  Result GetRenderState(int state, uint32_t* value);
  Result SetTextureStageState(uint32_t stage, int state, uint32_t value);
  Result GetTextureStageState(uint32_t stage, int state, uint32_t* value);
  Result SetSamplerState(uint32_t sampler, int state, uint32_t value);
  Result GetSamplerState(uint32_t sampler, int state, uint32_t* value);
  Result SetTexture(uint32_t stage, Texture* texture);
  Result GetTexture(uint32_t stage, Ref<Texture>* out);
  Result SetTransform(int type, const float matrix[16]);
  Result GetTransform(int type, float matrix[16]);
  Result SetMaterial(const Material& material);
  Result GetMaterial(Material* out);
  Result SetLight(uint32_t index, const Light& light);
  Result GetLight(uint32_t index, Light* out);
  Result LightEnable(uint32_t index, bool enable);
  Result GetLightEnable(uint32_t index, bool* out);
  // The viewport must lie inside the current render target.
  Result SetViewport(const Viewport& viewport);
  Result GetViewport(Viewport* out);
  Result SetScissorRect(const Rect& rect);
  Result GetScissorRect(Rect* out);

  // Shaders: only the engine's own container is taken (shader.h); anything
  // else is refused with InvalidCall. Drawing with a shader bound runs the
  // built-in program of its id (shader_program.h) in place of that half of
  // the fixed-function pipeline; an id with no program draws fixed-function
  // (logged once). Pre-transformed vertices skip any vertex program.
  Result CreateVertexShader(const void* code, size_t size, Ref<Shader>* out);
  Result CreatePixelShader(const void* code, size_t size, Ref<Shader>* out);
  Result SetVertexShader(Shader* shader);
  Result SetPixelShader(Shader* shader);
  Result GetVertexShader(Ref<Shader>* out);
  Result GetPixelShader(Ref<Shader>* out);
  // count four-float registers from first on; 256 vertex and 224 pixel registers.
  Result SetShaderConstantF(bool pixel, uint32_t first, const float* values, uint32_t count);
  Result GetShaderConstantF(bool pixel, uint32_t first, float* values, uint32_t count);

  // Drawing. Every vertex and index read is checked against its buffer; a
  // draw that would read outside fails with InvalidCall and draws nothing.
  Result DrawPrimitive(int type, uint32_t startVertex, uint32_t primitiveCount);
  Result DrawIndexedPrimitive(int type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t primitiveCount);
  // The user-memory forms unbind stream 0 (and the indices) afterwards.
  Result DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
  Result DrawIndexedPrimitiveUP(int type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                const void* indices, uint32_t indexFormat, const void* vertices, uint32_t stride);

  // The hardware cursor. The image is copied from an A8R8G8B8 surface at the
  // call; the hot spot lies inside it. With a window it becomes the window's
  // cursor; headless the device only keeps it (Cursor below). The position
  // is in window pixels; the flags are taken and ignored.
  Result SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image);
  void SetCursorPosition(int x, int y, uint32_t flags);
  // Answers whether the cursor was shown before the call.
  bool ShowCursor(bool show);

  // Test and tooling hooks.
  struct CursorState {
    bool visible = false;
    bool hasImage = false;
    bool inWindow = false;  // the window shows it as its cursor
    int x = 0, y = 0;
    uint32_t hotX = 0, hotY = 0, width = 0, height = 0;
    std::vector<uint32_t> argb;  // the image, row by row
  };
  CursorState Cursor();
  CallStats Stats();
  void ResetStats();
  void ScriptLoss(const LossScript& script);
  // Video memory the default and managed pools may hold; 0 removes the limit.
  void SetMemoryBudget(uint64_t bytes);
  uint64_t VideoMemoryHeld();
  // The pixels of a colour surface as ARGB words, row by row.
  Result ReadBack(Surface* surface, std::vector<uint32_t>* argb);
  // Draws through the plain per-pixel raster and pixel paths, which the
  // faster span paths must match byte for byte.
  void UseReferenceRaster(bool on);
  // Threads that rasterise a large draw, each into its own band of rows of
  // the target; the bytes drawn are the same for any number. 1: the calling
  // thread alone; by default one a core, up to eight. The threads start on
  // first need and stay.
  void SetRasterThreads(int count);

 private:
  friend class System;
  struct Stream {
    Ref<VertexBuffer> buffer;
    uint32_t offset = 0, stride = 0;
  };
  struct DrawCall;

  Device(const Caps& caps, uint32_t behaviorFlags);
  // Fills in what the caller may leave open and checks the rest.
  static Result CompletePresentParams(PresentParams* params);
  Result Init(const PresentParams& params);  // back buffer, depth, states, presenter
  void SetDefaults();
  void Count(Call call) { stats_.calls[static_cast<int>(call)] += 1; }
  void Ignored(const char* what, uint32_t value);
  static void IgnoredThunk(void* self, const char* what, uint32_t value);
  Rect TargetClip(bool withDepth);
  Result Draw(const DrawCall& call);

  std::shared_ptr<DeviceCore> core_;
  Caps caps_;
  uint32_t behaviorFlags_;
  PresentParams params_;
  std::unique_ptr<Presenter> presenter_;

  Ref<Surface> backBuffer_, autoDepth_;
  Ref<Surface> targets_[4];
  Ref<Surface> depth_;
  Ref<Texture> textures_[kMaxSamplers];
  Stream streams_[kMaxStreams];
  Ref<IndexBuffer> indices_;
  Ref<VertexDecl> decl_;
  uint32_t fvf_ = 0;
  Ref<Shader> vertexShader_, pixelShader_;
  std::vector<float> vsConstants_ = std::vector<float>(kVertexShaderFloatRegisters * 4, 0.0f);
  std::vector<float> psConstants_ = std::vector<float>(kPixelShaderFloatRegisters * 4, 0.0f);
  StateBlock states_;
  std::map<int, std::vector<float>> transforms_;
  Material material_;
  std::map<uint32_t, Light> lights_;
  std::set<uint32_t> enabledLights_;
  Viewport viewport_;
  Rect scissor_;
  bool inScene_ = false;

  bool lost_ = false;
  bool lossArmed_ = false;
  LossScript loss_;
  size_t resetAnswer_ = 0;
  int lostPollsLeft_ = 0;

  void ApplyCursor();  // hands the kept cursor to a new presenter
  CursorState cursor_;

  CallStats stats_;
  std::set<std::string> ignoredLogged_;
  bool referenceRaster_ = false;
  int rasterThreads_ = 1;
  std::unique_ptr<RasterThreads> threads_;
  RasterThreads& Threads();  // started on first need, grown to rasterThreads_
  struct BandWork;
  std::unique_ptr<BandWork> bandWork_;
  // Sprite draws the raster threads go on with after the call returned
  // (device_flight.h). Every entry that reads or writes what they use
  // first waits for them (Settle); surfaces reached from outside wait
  // through the device core.
  struct Flight;
  std::unique_ptr<Flight> flight_;
  void Settle();
  static void AwaitThunk(void* self, const Surface* surface);
  // Whether a draw into these targets may join the flight.
  bool FlightTakes(const DrawTargets& targets) const;
  // Starts a flight of `bands` bands over the targets' clip rows, threads
  // started with the first job.
  void StartFlight(const DrawTargets& targets, int bands, int threads);
  // Hands a draw of pre-transformed triangle pairs to the flight; each
  // stream's vertices lo .. hi are copied, and `resolved` (indexed draws) names them.
  void Fly(int type, uint64_t primitives, bool indexed, const std::vector<uint32_t>& resolved, uint64_t lo, uint64_t hi,
           const VertexSource& source, const TransformSet& transforms, const FixedFunctionState& ff,
           const DrawTargets& targets, const PixelProgram* pixelProgram);
  void RetireOldest();
  // Frees a slot of the flight for the next job, helping with the oldest
  // job while all are taken.
  void AwaitFreeSlot();
  // Queues a clear for the bands, starting a flight when none is on;
  // false when it cannot go there.
  struct ClearJob;
  bool FlyClear(const ClearJob& clear);
  int flightThreads_ = 1;
  // A draw's working arrays, kept from one draw to the next: a frame of
  // thousands of sprites would otherwise allocate, fault in and zero them
  // on every call.
  std::vector<PVertex> drawVertices_;
  std::vector<uint8_t> drawDone_;
  std::vector<uint32_t> drawIndices_;
  // Whether a sampled texture is also a bound target: its texels then
  // change under the draw, and only one thread may draw it.
  bool SamplesATarget() const;
};

}  // namespace gfx
