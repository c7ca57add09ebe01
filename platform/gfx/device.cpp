#include "platform/gfx/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>

#include "platform/gfx/block_format.h"
#include "platform/gfx/device_flight.h"
#include "platform/gfx/pixel_format.h"
#include "platform/gfx/pixel_pipeline.h"
#include "platform/gfx/presenter.h"
#include "platform/gfx/raster_threads.h"
#include "platform/gfx/rasterizer.h"
#include "platform/gfx/shader_program.h"

namespace gfx {

namespace {

constexpr uint32_t kMaxBackBufferSide = 8192;
constexpr uint32_t kMaxPrimitives = 0xfffff;     // the platform's usual primitive limit
constexpr uint64_t kVertexCacheLimit = 65536;    // index ranges up to this get a processed-vertex cache
constexpr int kMaxRasterThreads = 64;
constexpr int kPiecesPerThread = 4;         // pieces of a clear or a draw's set-up, taken alike
constexpr int64_t kParallelPixels = 32768;  // a draw whose extent covers fewer stays on one thread
constexpr uint64_t kFewPrimitives = 16;     // screen draws below this many are spread by the area they cover
constexpr uint64_t kMeasuredPrimitives = 256;  // and below this many by the rows they reach

bool IsBackBufferFormat(uint32_t f) { return f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8; }
bool IsTargetFormat(uint32_t f) {
  return f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8 || f == kFmtR32F || f == kFmtA32B32G32R32F;
}
bool IsTransformType(int t) {
  return t == kTsView || t == kTsProjection || (t >= kTsTexture0 && t < kTsTexture0 + 8) || (t >= 256 && t < 512);
}

uint64_t VerticesFor(int type, uint64_t n) {
  switch (type) {
    case kPrimPointList: return n;
    case kPrimLineList: return 2 * n;
    case kPrimLineStrip: return n + 1;
    case kPrimTriangleList: return 3 * n;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: return n + 2;
    default: return 0;
  }
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

Rect WholeOf(const Surface& s) { return {0, 0, static_cast<int>(s.Width()), static_cast<int>(s.Height())}; }

bool RectInside(const Rect& r, const Surface& s) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<uint32_t>(r.right) <= s.Width() && static_cast<uint32_t>(r.bottom) <= s.Height();
}

}  // namespace

// What the bands of a threaded draw work with. Each draw builds its own anew
// in place over the last draw's, which need no destroying.
static_assert(std::is_trivially_destructible_v<PixelPipeline> && std::is_trivially_destructible_v<Rasterizer>);
struct Device::BandWork {
  std::vector<PixelPipeline> pixels;
  std::vector<Rasterizer> rasters;
};

// One draw call as the entry points describe it.
struct Device::DrawCall {
  Call entry;
  int type = 0;
  uint32_t primitives = 0;
  uint32_t startVertex = 0;
  int64_t baseVertex = 0;
  const uint8_t* userVertices = nullptr;  // user-memory forms
  uint32_t userStride = 0;
  bool indexed = false;
  const uint8_t* indexData = nullptr;  // first index to read
  uint32_t indexSize = 2;
  uint64_t indicesAvailable = 0;  // indices readable from indexData on
};

// Processed vertices of one draw, each processed once when the index range is small.
class VertexCache {
  static constexpr size_t kVertexAhead = 8;

 public:
  // Get's references stay valid for the whole draw (after UseWindow, until
  // the primitive that asked for them is drawn).
  bool Stable() const { return stable_; }
  // cache and done are the caller's storage, reused between draws: making a
  // vertex writes every field of its slot.
  VertexCache(const VertexProcessor& vp, uint64_t lo, uint64_t hi, std::vector<PVertex>* cache,
              std::vector<uint8_t>* done)
      : vp_(vp), lo_(lo), cache_(*cache), done_(*done) {
    if (hi - lo + 1 <= kVertexCacheLimit) {
      if (cache_.size() < hi - lo + 1) cache_.resize(hi - lo + 1);
      done_.assign(hi - lo + 1, 0);
      stable_ = true;
    }
  }
  const PVertex& Get(uint32_t index, int slot) {
    if (window_) return Windowed(index, slot);
    if (!stable_) {
      vp_.Process(index, &temp_[slot]);
      return temp_[slot];
    }
    size_t i = index - lo_;
    if (done_[i] != kMade) {
      // Draws mostly read their vertices in order, and a large draw's cache
      // does not stay in the processor's: ask for the slots a few on.
      if (i + kVertexAhead < cache_.size()) {
        const char* ahead = reinterpret_cast<const char*>(&cache_[i + kVertexAhead]);
        for (size_t b = 0; b < sizeof(PVertex); b += 64) __builtin_prefetch(ahead + b, 1);
      }
      Make(i);
    }
    return cache_[i];
  }

  // Threads make the vertices ahead, each its share: the caller marks what
  // the draw reads (the whole range unless indexed), then every part makes
  // the marked vertices of its slice of the range. Stable caches only.
  void Want(uint32_t index) { done_[index - lo_] = kWanted; }
  void WantAll() { std::fill(done_.begin(), done_.end(), kWanted); }
  void MakeShare(int part, int parts) {
    const size_t size = done_.size();
    for (size_t i = size * part / parts, end = size * (part + 1) / parts; i < end; ++i)
      if (done_[i] == kWanted) Make(i);
  }
  // A vertex made ahead.
  const PVertex& Made(uint32_t index) const { return cache_[index - lo_]; }

  // One thread reading pre-transformed vertices: the last few made, in a
  // small table by index, rather than a record per index of the range,
  // which for a big sprite batch streams megabytes through the caches the
  // pixels need. Their vertices are cheap to make again should they leave.
  void UseWindow() {
    std::fill(windowTag_, windowTag_ + kWindow, UINT64_MAX);
    std::fill(recent_, recent_ + kInUse, kWindow);
    window_ = true;
  }

 private:
  static constexpr size_t kWindow = 64;  // a power of two
  // A primitive asks for at most six vertices: an entry handed out to one of
  // the five asks before this one may still be in use, so it stays, and the
  // vertex is made in the slot's own place instead.
  static constexpr size_t kInUse = 5;
  const PVertex& Windowed(uint32_t index, int slot) {
    const size_t e = index & (kWindow - 1);
    if (windowTag_[e] != index) {
      if (std::find(recent_, recent_ + kInUse, e) != recent_ + kInUse) {
        vp_.Process(index, &temp_[slot]);
        return temp_[slot];
      }
      vp_.Process(index, &windowed_[e]);
      windowTag_[e] = index;
    }
    recent_[asked_++ % kInUse] = e;
    return windowed_[e];
  }

  const VertexProcessor& vp_;
  uint64_t lo_;
  std::vector<PVertex>& cache_;
  std::vector<uint8_t>& done_;
  static constexpr uint8_t kMade = 1, kWanted = 2;
  void Make(size_t i) {
    vp_.Process(static_cast<uint32_t>(lo_ + i), &cache_[i]);
    done_[i] = kMade;
  }

  bool stable_ = false;
  PVertex temp_[6];
  bool window_ = false;
  PVertex windowed_[kWindow];
  // Set by UseWindow: other draws never read them.
  uint64_t windowTag_[kWindow];  // the index each entry holds; none at first
  size_t recent_[kInUse];
  size_t asked_ = 0;
};

namespace {
// A core each, up to eight: beyond that the bands grow thin on a 768-row target.
int DefaultRasterThreads() { return std::min(UsableCores(), 8); }
}  // namespace

Device::Device(const Caps& caps, uint32_t behaviorFlags)
    : core_(std::make_shared<DeviceCore>()),
      caps_(caps),
      behaviorFlags_(behaviorFlags),
      rasterThreads_(DefaultRasterThreads()),
      bandWork_(std::make_unique<BandWork>()) {
  CoreLock hold(core_->mutex);
  core_->device = this;
  core_->await = &Device::AwaitThunk;
}

Device::~Device() {
  // Resources may outlive the device: they stop asking it first.
  CoreLock hold(core_->mutex);
  Settle();
  core_->await = nullptr;
  core_->device = nullptr;
}

Result Device::CompletePresentParams(PresentParams* p) {
  if (!p) return Result::InvalidCall;
  if (p->backBufferFormat == kFmtUnknown && p->windowed) p->backBufferFormat = kFmtX8R8G8B8;
  if (!IsBackBufferFormat(p->backBufferFormat)) return Result::InvalidCall;
  if (p->backBufferWidth == 0 || p->backBufferHeight == 0) {
    uint32_t w = 0, h = 0;
    if (!p->windowed || !Presenter::WindowSize(p->window, &w, &h)) return Result::InvalidCall;
    if (p->backBufferWidth == 0) p->backBufferWidth = w;
    if (p->backBufferHeight == 0) p->backBufferHeight = h;
  }
  if (p->backBufferWidth > kMaxBackBufferSide || p->backBufferHeight > kMaxBackBufferSide) return Result::InvalidCall;
  if (p->backBufferCount == 0) p->backBufferCount = 1;
  if (p->backBufferCount > 3) return Result::InvalidCall;
  if (p->multiSampleType != 0) return Result::InvalidCall;  // no multisampling on this device
  if (p->swapEffect < kSwapDiscard || p->swapEffect > kSwapCopy) return Result::InvalidCall;
  if (p->autoDepthStencil && !IsDepthFormat(p->autoDepthStencilFormat)) return Result::InvalidCall;
  return Result::Ok;
}

Result Device::Init(const PresentParams& params) {
  SurfaceDesc desc;
  desc.format = params.backBufferFormat;
  desc.usage = kUsageRenderTarget;
  desc.pool = kPoolDefault;
  desc.width = params.backBufferWidth;
  desc.height = params.backBufferHeight;
  Result r = Surface::Create(core_, desc, &backBuffer_, false);
  if (r != Result::Ok) return r;
  if (params.autoDepthStencil) {
    desc.format = params.autoDepthStencilFormat;
    desc.usage = kUsageDepthStencil;
    r = Surface::Create(core_, desc, &autoDepth_, false);
    if (r != Result::Ok) return r;
  }
  params_ = params;
  targets_[0] = backBuffer_;
  if (depth_ && depth_ != autoDepth_) depth_->WriteOut();
  depth_ = autoDepth_;
  SetDefaults();
  bool vsync = params.presentInterval != kPresentIntervalImmediate;
  if (!params.window) {
    presenter_.reset();
  } else if (!presenter_ || presenter_->Window() != params.window) {
    presenter_.reset();
    presenter_ = Presenter::Create(params.window, vsync);
    ApplyCursor();
  }
  if (presenter_) presenter_->Configure(vsync, params.windowed);
  if (presenter_) presenter_->SetPaceRate(params.paceRate);
  return Result::Ok;
}

void Device::ApplyCursor() {
  if (!presenter_) return;
  if (cursor_.hasImage)
    cursor_.inWindow = presenter_->SetCursorImage(cursor_.argb.data(), cursor_.width, cursor_.height, cursor_.hotX,
                                                  cursor_.hotY);
  presenter_->ShowCursor(cursor_.visible);
}

void Device::SetDefaults() {
  SetDefaultStates(&states_, params_.autoDepthStencil);
  transforms_.clear();
  material_ = Material{};
  lights_.clear();
  enabledLights_.clear();
  fvf_ = 0;
  decl_.reset();
  viewport_ = Viewport{0, 0, backBuffer_->Width(), backBuffer_->Height(), 0.0f, 1.0f};
  scissor_ = WholeOf(*backBuffer_);
  inScene_ = false;
}

void Device::Ignored(const char* what, uint32_t value) {
  std::string key = std::string(what) + ":" + std::to_string(value);
  if (!ignoredLogged_.insert(key).second) return;
  LogLine("gfx: %s (%u) is not supported yet; drawn without it", what, value);
}

void Device::IgnoredThunk(void* self, const char* what, uint32_t value) {
  static_cast<Device*>(self)->Ignored(what, value);
}

Caps Device::GetCaps() {
  CoreLock hold(core_->mutex);
  return caps_;
}

PresentParams Device::GetPresentParams() {
  CoreLock hold(core_->mutex);
  return params_;
}

uint32_t Device::BehaviorFlags() {
  CoreLock hold(core_->mutex);
  return behaviorFlags_;
}

// ---- frame and device life ------------------------------------------------

Result Device::BeginScene() {
  CoreLock hold(core_->mutex);
  Count(Call::BeginScene);
  if (inScene_) return Result::InvalidCall;
  inScene_ = true;
  return Result::Ok;
}

Result Device::EndScene() {
  CoreLock hold(core_->mutex);
  Count(Call::EndScene);
  if (!inScene_) return Result::InvalidCall;
  inScene_ = false;
  return Result::Ok;
}

Result Device::Present() {
  Presenter* shown = nullptr;
  {
    CoreLock hold(core_->mutex);
    Count(Call::Present);
    if (lost_) return Result::DeviceLost;
    if (lossArmed_) {
      if (loss_.presentsBeforeLoss <= 0) {
        lossArmed_ = false;
        lost_ = true;
        lostPollsLeft_ = loss_.lostPolls;
        return Result::DeviceLost;
      }
      loss_.presentsBeforeLoss -= 1;
    }
    // Headless, nothing reads the frame: drawing in flight goes on.
    if (presenter_) Settle();
    if (presenter_ && presenter_->Show(*backBuffer_)) {
      stats_.framesShown += 1;
      shown = presenter_.get();
    }
  }
  // The wait for the blank holds no lock: loader threads go on meanwhile.
  // Only the game thread presents or replaces the presenter.
  if (shown) shown->Pace();
  return Result::Ok;
}

Result Device::TestCooperativeLevel() {
  CoreLock hold(core_->mutex);
  Count(Call::TestCooperativeLevel);
  if (!lost_) return Result::Ok;
  if (lostPollsLeft_ > 0) {
    lostPollsLeft_ -= 1;
    return Result::DeviceLost;
  }
  return Result::DeviceNotReset;
}

Result Device::Reset(PresentParams* params) {
  CoreLock hold(core_->mutex);
  Settle();
  Count(Call::Reset);
  PresentParams next = params ? *params : PresentParams{};
  if (!params || CompletePresentParams(&next) != Result::Ok) return Result::InvalidCall;
  if (lost_ && lostPollsLeft_ > 0) return Result::DeviceLost;
  if (resetAnswer_ < loss_.resetResults.size()) {
    Result scripted = loss_.resetResults[resetAnswer_++];
    if (scripted != Result::Ok) {
      lost_ = true;
      lostPollsLeft_ = 0;
      return scripted;
    }
  }
  for (auto& t : textures_) t.reset();
  for (auto& s : streams_) s = Stream{};
  for (auto& t : targets_) t.reset();
  indices_.reset();
  decl_.reset();
  vertexShader_.reset();
  pixelShader_.reset();
  depth_.reset();
  backBuffer_.reset();
  autoDepth_.reset();
  if (core_->defaultPoolAlive > 0) {
    LogLine("gfx: reset refused, %d default-pool resources are still held", core_->defaultPoolAlive);
    lost_ = true;
    lostPollsLeft_ = 0;
    return Result::InvalidCall;
  }
  Result r = Init(next);
  if (r != Result::Ok) {
    lost_ = true;
    lostPollsLeft_ = 0;
    return r;
  }
  *params = next;
  lost_ = false;
  return Result::Ok;
}

Result Device::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  CoreLock hold(core_->mutex);
  Count(Call::Clear);
  if ((flags & kClearZBuffer) && !depth_) return Result::InvalidCall;
  if ((flags & kClearStencil) && (!depth_ || !depth_->HasStencil())) return Result::InvalidCall;
  if (lost_) return Result::Ok;
  Rect area = {static_cast<int>(viewport_.x), static_cast<int>(viewport_.y),
               static_cast<int>(viewport_.x + viewport_.width), static_cast<int>(viewport_.y + viewport_.height)};
  if (states_.render[kRsScissorTestEnable]) area = Intersect(area, scissor_);
  // Every bound colour target is cleared, as the platform does with several bound.
  ClearFill fills[kMaxRenderTargets];
  int fillCount = 0;
  int64_t cells = 0;
  for (int t = 0; t < kMaxRenderTargets && (flags & kClearTarget); ++t) {
    Surface* target = targets_[t].get();
    if (!target) continue;
    ClearFill& f = fills[fillCount];
    f.r = Intersect(area, WholeOf(*target));
    if (f.r.left >= f.r.right || f.r.top >= f.r.bottom) continue;
    f.target = target;
    f.bpp = BytesPerPixel(target->Format());
    EncodePixel(target->Format(), ColorFromArgb(argb), f.pixel);
    cells += int64_t{f.r.right - f.r.left} * (f.r.bottom - f.r.top);
    ++fillCount;
  }
  const bool depthToo = (flags & (kClearZBuffer | kClearStencil)) != 0;
  const Rect dr = depthToo ? Intersect(area, WholeOf(*depth_)) : Rect{};
  const uint32_t zq = depthToo ? ToUnorm(z, DepthSteps(depth_->Format())) : 0;
  const bool depthRows = depthToo && dr.top < dr.bottom && dr.left < dr.right;
  const bool wholeRows = depthRows && dr.left == 0 && dr.right == static_cast<int>(depth_->Width());
  // A clear of the drawing target (and whole depth rows) is done by the
  // bands of the raster threads, before the draws queued after it: no
  // waiting, and no waking of its own.
  if (fillCount <= 1 && (!depthRows || wholeRows) && (fillCount || depthRows)) {
    ClearJob job;
    if (fillCount) job.fill = fills[0];
    job.depth = wholeRows ? depth_.get() : nullptr;
    job.rows = depthRows ? dr : Rect{};
    job.z = (flags & kClearZBuffer) != 0;
    job.stencil = (flags & kClearStencil) != 0;
    job.zq = zq;
    job.stencilValue = static_cast<uint8_t>(stencil);
    if (FlyClear(job)) return Result::Ok;
  }
  Settle();
  uint32_t* depthCells = nullptr;  // set when the depth rows are cleared cell by cell
  uint8_t* stencilCells = nullptr;
  if (wholeRows) {
    // Whole rows: written when something reads them, if ever.
    if (flags & kClearZBuffer) depth_->ClearDepthRows(dr.top, dr.bottom, zq);
    if (flags & kClearStencil) depth_->ClearStencilRows(dr.top, dr.bottom, static_cast<uint8_t>(stencil));
  } else if (depthRows) {
    // Taken here, before any thread shares the rows: reading the cells
    // writes out the short rows first.
    if (flags & kClearZBuffer) depthCells = depth_->Depth();
    if (flags & kClearStencil) stencilCells = depth_->Stencil();
    cells += int64_t{dr.right - dr.left} * (dr.bottom - dr.top);
  }

  // Part `part` of `parts` clears its share of each rectangle's rows.
  auto clearPart = [&](int part, int parts) {
    for (int i = 0; i < fillCount; ++i) {
      const ClearFill& f = fills[i];
      const int height = f.r.bottom - f.r.top;
      f.Rows(f.r.top + height * part / parts, f.r.top + height * (part + 1) / parts);
    }
    if (!depthCells && !stencilCells) return;
    const int height = dr.bottom - dr.top;
    for (int y = dr.top + height * part / parts; y < dr.top + height * (part + 1) / parts; ++y) {
      size_t row = static_cast<size_t>(y) * depth_->Width() + static_cast<size_t>(std::max(dr.left, 0));
      size_t n = static_cast<size_t>(dr.right - dr.left);
      if (depthCells) std::fill_n(depthCells + row, n, zq);
      if (stencilCells) std::fill_n(stencilCells + row, n, static_cast<uint8_t>(stencil));
    }
  };
  // A large clear is shared among the raster threads: one core alone does
  // not reach the memory's speed. A clear alone starts none; they start
  // with the first draw big enough to split.
  int parts = cells >= kParallelClearCells && threads_ ? rasterThreads_ : 1;
  if (parts > 1) parts = std::min(parts, threads_->Workers() + 1);
  if (parts <= 1) {
    clearPart(0, 1);
    return Result::Ok;
  }
  const int pieces = parts * kPiecesPerThread;
  Claims claims(pieces);
  threads_->Run(parts - 1, [&] {
    for (int piece; (piece = claims.Take()) >= 0;) clearPart(piece, pieces);
  });
  return Result::Ok;
}

bool Device::InVerticalBlank() {
  CoreLock hold(core_->mutex);
  Count(Call::InVerticalBlank);
  return false;  // no display to wait for; never claims the blank
}

// ---- surfaces and targets -------------------------------------------------

Result Device::GetBackBuffer(Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetBackBuffer);
  if (!out || !backBuffer_) return Result::InvalidCall;
  *out = backBuffer_;
  return Result::Ok;
}

Result Device::GetDepthStencilSurface(Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetDepthStencilSurface);
  if (!out) return Result::InvalidCall;
  *out = depth_;
  return depth_ ? Result::Ok : Result::NotAvailable;
}

Result Device::SetRenderTarget(uint32_t index, Surface* target) {
  CoreLock hold(core_->mutex);
  Count(Call::SetRenderTarget);
  if (index >= 4 || (index == 0 && !target)) return Result::InvalidCall;
  if (target && !(target->Desc().usage & kUsageRenderTarget)) return Result::InvalidCall;
  targets_[index] = target;
  if (index == 0) {
    viewport_ = Viewport{0, 0, target->Width(), target->Height(), 0.0f, 1.0f};
    scissor_ = WholeOf(*target);
  }
  return Result::Ok;
}

Result Device::GetRenderTarget(uint32_t index, Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetRenderTarget);
  if (index >= 4 || !out) return Result::InvalidCall;
  *out = targets_[index];
  return targets_[index] ? Result::Ok : Result::NotAvailable;
}

Result Device::SetDepthStencilSurface(Surface* depth) {
  CoreLock hold(core_->mutex);
  Settle();
  Count(Call::SetDepthStencilSurface);
  if (depth && !IsDepthFormat(depth->Format())) return Result::InvalidCall;
  // Short rows live only on the bound surface, so that a draw sampling
  // another depth surface never writes rows out from the raster threads.
  if (depth_ && depth_.get() != depth) depth_->WriteOut();
  depth_ = depth;
  return Result::Ok;
}

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                             uint32_t pool, Ref<Texture>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateTexture);
  if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return Result::InvalidCall;
  if ((usage & kUsageRenderTarget) && !IsTargetFormat(format)) return Result::InvalidCall;
  return Texture::Create(core_, width, height, levels, usage, format, pool, out);
}

Result Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                  uint32_t quality, bool lockable, Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateRenderTarget);
  if (!IsTargetFormat(format) || multiSample != 0) return Result::InvalidCall;
  SurfaceDesc desc;
  desc.format = format;
  desc.usage = kUsageRenderTarget;
  desc.pool = kPoolDefault;
  desc.width = width;
  desc.height = height;
  return Surface::Create(core_, desc, out);
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                         uint32_t quality, bool discard, Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateDepthStencilSurface);
  if (!IsDepthFormat(format) || multiSample != 0) return Result::InvalidCall;
  SurfaceDesc desc;
  desc.format = format;
  desc.usage = kUsageDepthStencil;
  desc.pool = kPoolDefault;
  desc.width = width;
  desc.height = height;
  return Surface::Create(core_, desc, out);
}

Result Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                          Ref<Surface>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateOffscreenPlainSurface);
  if (!IsColorFormat(format) || pool == kPoolManaged || pool > kPoolScratch) return Result::InvalidCall;
  SurfaceDesc desc;
  desc.format = format;
  desc.pool = pool;
  desc.width = width;
  desc.height = height;
  return Surface::Create(core_, desc, out);
}

Result Device::GetRenderTargetData(Surface* target, Surface* dest) {
  CoreLock hold(core_->mutex);
  Settle();
  Count(Call::GetRenderTargetData);
  if (!target || !dest || !(target->Desc().usage & kUsageRenderTarget)) return Result::InvalidCall;
  if (dest->Desc().pool != kPoolSystemMem || dest->Format() != target->Format() ||
      dest->Width() != target->Width() || dest->Height() != target->Height())
    return Result::InvalidCall;
  size_t rowBytes = static_cast<size_t>(target->Width()) * BytesPerPixel(target->Format());
  for (uint32_t y = 0; y < target->Height(); ++y)
    std::memcpy(dest->Bits() + static_cast<size_t>(y) * dest->Pitch(),
                target->Bits() + static_cast<size_t>(y) * target->Pitch(), rowBytes);
  return Result::Ok;
}

Result Device::StretchRect(Surface* src, const Rect* srcRect, Surface* dest, const Rect* destRect,
                           uint32_t filter) {
  CoreLock hold(core_->mutex);
  Settle();
  Count(Call::StretchRect);
  if (!src || !dest || src == dest) return Result::InvalidCall;
  // A compressed source is decoded; nothing writes blocks here.
  if (IsBlockFormat(dest->Format())) return Result::InvalidCall;
  if (IsDepthFormat(src->Format()) || IsDepthFormat(dest->Format())) {
    if (srcRect || destRect || src->Format() != dest->Format() || src->Width() != dest->Width() ||
        src->Height() != dest->Height())
      return Result::InvalidCall;
    std::memcpy(dest->Depth(), src->Depth(), static_cast<size_t>(src->Width()) * src->Height() * 4);
    if (src->HasStencil())
      std::memcpy(dest->Stencil(), src->Stencil(), static_cast<size_t>(src->Width()) * src->Height());
    return Result::Ok;
  }
  Rect s = srcRect ? *srcRect : WholeOf(*src);
  Rect d = destRect ? *destRect : WholeOf(*dest);
  if (!RectInside(s, *src) || !RectInside(d, *dest)) return Result::InvalidCall;
  float sw = static_cast<float>(s.right - s.left), sh = static_cast<float>(s.bottom - s.top);
  float dw = static_cast<float>(d.right - d.left), dh = static_cast<float>(d.bottom - d.top);
  uint32_t bpp = BytesPerPixel(dest->Format());
  for (int y = d.top; y < d.bottom; ++y) {
    float fy = (static_cast<float>(y - d.top) + 0.5f) * sh / dh - 0.5f;
    for (int x = d.left; x < d.right; ++x) {
      float fx = (static_cast<float>(x - d.left) + 0.5f) * sw / dw - 0.5f;
      Color4 c;
      if (filter == kTexfLinear) {
        int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
        auto at = [&](int px, int py) {
          px = std::clamp(px, 0, s.right - s.left - 1);
          py = std::clamp(py, 0, s.bottom - s.top - 1);
          return src->ReadPixel(static_cast<uint32_t>(s.left + px), static_cast<uint32_t>(s.top + py));
        };
        Color4 p = at(x0, y0), q = at(x0 + 1, y0), r = at(x0, y0 + 1), t = at(x0 + 1, y0 + 1);
        auto mix = [&](float a, float b, float cc, float dd) {
          float top = a + (b - a) * ax, bottom = cc + (dd - cc) * ax;
          return top + (bottom - top) * ay;
        };
        c = {mix(p.r, q.r, r.r, t.r), mix(p.g, q.g, r.g, t.g), mix(p.b, q.b, r.b, t.b), mix(p.a, q.a, r.a, t.a)};
      } else {
        int px = std::clamp(static_cast<int>(std::floor(fx + 0.5f)), 0, s.right - s.left - 1);
        int py = std::clamp(static_cast<int>(std::floor(fy + 0.5f)), 0, s.bottom - s.top - 1);
        c = src->ReadPixel(static_cast<uint32_t>(s.left + px), static_cast<uint32_t>(s.top + py));
      }
      EncodePixel(dest->Format(), c, dest->Bits() + static_cast<size_t>(y) * dest->Pitch() + static_cast<size_t>(x) * bpp);
    }
  }
  return Result::Ok;
}

// ---- buffers and vertex input ---------------------------------------------

Result Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  Ref<VertexBuffer>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateVertexBuffer);
  return VertexBuffer::Create(core_, length, usage, fvf, pool, out);
}

Result Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 Ref<IndexBuffer>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateIndexBuffer);
  return IndexBuffer::Create(core_, length, usage, format, pool, out);
}

Result Device::CreateVertexDeclaration(const VertexElement* elements, Ref<VertexDecl>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::CreateVertexDeclaration);
  return VertexDecl::Create(elements, out);
}

Result Device::SetFVF(uint32_t fvf) {
  CoreLock hold(core_->mutex);
  Count(Call::SetFVF);
  fvf_ = fvf;
  decl_.reset();
  return Result::Ok;
}

Result Device::GetFVF(uint32_t* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetFVF);
  if (!out) return Result::InvalidCall;
  *out = fvf_;
  return Result::Ok;
}

Result Device::SetVertexDeclaration(VertexDecl* decl) {
  CoreLock hold(core_->mutex);
  Count(Call::SetVertexDeclaration);
  decl_ = decl;
  if (decl) fvf_ = 0;
  return Result::Ok;
}

Result Device::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  CoreLock hold(core_->mutex);
  Count(Call::SetStreamSource);
  if (stream >= kMaxStreams) return Result::InvalidCall;
  streams_[stream] = Stream{buffer, offset, stride};
  return Result::Ok;
}

Result Device::SetIndices(IndexBuffer* buffer) {
  CoreLock hold(core_->mutex);
  Count(Call::SetIndices);
  indices_ = buffer;
  return Result::Ok;
}

// ---- states ---------------------------------------------------------------

Result Device::SetRenderState(int state, uint32_t value) {
  CoreLock hold(core_->mutex);
  Count(Call::SetRenderState);
  if (!IsRenderState(state)) return Result::InvalidCall;
  states_.render[state] = value;
  return Result::Ok;
}

Result Device::GetRenderState(int state, uint32_t* value) {
  CoreLock hold(core_->mutex);
  Count(Call::GetRenderState);
  if (!value) return Result::InvalidCall;
  *value = IsRenderState(state) ? states_.render[state] : kStateUndefined;
  return IsRenderState(state) ? Result::Ok : Result::InvalidCall;
}

Result Device::SetTextureStageState(uint32_t stage, int state, uint32_t value) {
  CoreLock hold(core_->mutex);
  Count(Call::SetTextureStageState);
  if (stage >= kMaxStages || !IsStageState(state)) return Result::InvalidCall;
  states_.stage[stage][state] = value;
  return Result::Ok;
}

Result Device::GetTextureStageState(uint32_t stage, int state, uint32_t* value) {
  CoreLock hold(core_->mutex);
  Count(Call::GetTextureStageState);
  if (!value) return Result::InvalidCall;
  bool ok = stage < kMaxStages && IsStageState(state);
  *value = ok ? states_.stage[stage][state] : kStateUndefined;
  return ok ? Result::Ok : Result::InvalidCall;
}

Result Device::SetSamplerState(uint32_t sampler, int state, uint32_t value) {
  CoreLock hold(core_->mutex);
  Count(Call::SetSamplerState);
  if (sampler >= kMaxSamplers || !IsSamplerState(state)) return Result::InvalidCall;
  states_.sampler[sampler][state] = value;
  return Result::Ok;
}

Result Device::GetSamplerState(uint32_t sampler, int state, uint32_t* value) {
  CoreLock hold(core_->mutex);
  Count(Call::GetSamplerState);
  if (!value) return Result::InvalidCall;
  bool ok = sampler < kMaxSamplers && IsSamplerState(state);
  *value = ok ? states_.sampler[sampler][state] : kStateUndefined;
  return ok ? Result::Ok : Result::InvalidCall;
}

Result Device::SetTexture(uint32_t stage, Texture* texture) {
  CoreLock hold(core_->mutex);
  Count(Call::SetTexture);
  if (stage >= kMaxSamplers) return Result::InvalidCall;
  textures_[stage] = texture;
  return Result::Ok;
}

Result Device::GetTexture(uint32_t stage, Ref<Texture>* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetTexture);
  if (stage >= kMaxSamplers || !out) return Result::InvalidCall;
  *out = textures_[stage];
  return Result::Ok;
}

Result Device::SetTransform(int type, const float matrix[16]) {
  CoreLock hold(core_->mutex);
  Count(Call::SetTransform);
  if (!matrix || !IsTransformType(type)) return Result::InvalidCall;
  transforms_[type].assign(matrix, matrix + 16);
  return Result::Ok;
}

Result Device::GetTransform(int type, float matrix[16]) {
  CoreLock hold(core_->mutex);
  Count(Call::GetTransform);
  if (!matrix || !IsTransformType(type)) return Result::InvalidCall;
  auto it = transforms_.find(type);
  if (it == transforms_.end()) MatrixIdentity(matrix);
  else std::copy(it->second.begin(), it->second.end(), matrix);
  return Result::Ok;
}

Result Device::SetMaterial(const Material& material) {
  CoreLock hold(core_->mutex);
  Count(Call::SetMaterial);
  material_ = material;
  return Result::Ok;
}

Result Device::GetMaterial(Material* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetMaterial);
  if (!out) return Result::InvalidCall;
  *out = material_;
  return Result::Ok;
}

Result Device::SetLight(uint32_t index, const Light& light) {
  CoreLock hold(core_->mutex);
  Count(Call::SetLight);
  if (light.type < 1 || light.type > 3) return Result::InvalidCall;
  lights_[index] = light;
  return Result::Ok;
}

Result Device::GetLight(uint32_t index, Light* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetLight);
  auto it = lights_.find(index);
  if (!out || it == lights_.end()) return Result::InvalidCall;
  *out = it->second;
  return Result::Ok;
}

Result Device::LightEnable(uint32_t index, bool enable) {
  CoreLock hold(core_->mutex);
  Count(Call::LightEnable);
  if (enable) {
    if (enabledLights_.size() >= caps_.maxActiveLights && !enabledLights_.count(index)) return Result::InvalidCall;
    if (!lights_.count(index)) {  // the platform enables a default light it makes on the spot
      Light light;
      light.type = 3;
      light.diffuse = {1, 1, 1, 0};
      light.direction[2] = 1.0f;
      lights_[index] = light;
    }
    enabledLights_.insert(index);
  } else {
    enabledLights_.erase(index);
  }
  return Result::Ok;
}

Result Device::GetLightEnable(uint32_t index, bool* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetLightEnable);
  if (!out || !lights_.count(index)) return Result::InvalidCall;
  *out = enabledLights_.count(index) != 0;
  return Result::Ok;
}

Result Device::SetViewport(const Viewport& v) {
  CoreLock hold(core_->mutex);
  Count(Call::SetViewport);
  Surface* target = targets_[0].get();
  if (!target) return Result::InvalidCall;
  if (uint64_t{v.x} + v.width > target->Width() || uint64_t{v.y} + v.height > target->Height())
    return Result::InvalidCall;
  if (!(v.minZ >= 0.0f && v.minZ <= 1.0f && v.maxZ >= 0.0f && v.maxZ <= 1.0f)) return Result::InvalidCall;
  viewport_ = v;
  return Result::Ok;
}

Result Device::GetViewport(Viewport* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetViewport);
  if (!out) return Result::InvalidCall;
  *out = viewport_;
  return Result::Ok;
}

Result Device::SetScissorRect(const Rect& rect) {
  CoreLock hold(core_->mutex);
  Count(Call::SetScissorRect);
  if (rect.right < rect.left || rect.bottom < rect.top) return Result::InvalidCall;
  scissor_ = rect;
  return Result::Ok;
}

Result Device::GetScissorRect(Rect* out) {
  CoreLock hold(core_->mutex);
  Count(Call::GetScissorRect);
  if (!out) return Result::InvalidCall;
  *out = scissor_;
  return Result::Ok;
}

// ---- shaders --------------------------------------------------------------

Result Device::CreateVertexShader(const void* code, size_t size, Ref<Shader>* out) {
  CoreLock hold(core_->mutex);
  return Shader::Create(code, size, ShaderKind::Vertex, out);
}

Result Device::CreatePixelShader(const void* code, size_t size, Ref<Shader>* out) {
  CoreLock hold(core_->mutex);
  return Shader::Create(code, size, ShaderKind::Pixel, out);
}

Result Device::SetVertexShader(Shader* shader) {
  CoreLock hold(core_->mutex);
  Count(Call::SetVertexShader);
  if (shader && shader->Kind() != ShaderKind::Vertex) return Result::InvalidCall;
  vertexShader_ = shader;
  return Result::Ok;
}

Result Device::SetPixelShader(Shader* shader) {
  CoreLock hold(core_->mutex);
  Count(Call::SetPixelShader);
  if (shader && shader->Kind() != ShaderKind::Pixel) return Result::InvalidCall;
  pixelShader_ = shader;
  return Result::Ok;
}

Result Device::GetVertexShader(Ref<Shader>* out) {
  CoreLock hold(core_->mutex);
  if (!out) return Result::InvalidCall;
  *out = vertexShader_;
  return Result::Ok;
}

Result Device::GetPixelShader(Ref<Shader>* out) {
  CoreLock hold(core_->mutex);
  if (!out) return Result::InvalidCall;
  *out = pixelShader_;
  return Result::Ok;
}

Result Device::SetShaderConstantF(bool pixel, uint32_t first, const float* values, uint32_t count) {
  CoreLock hold(core_->mutex);
  std::vector<float>& regs = pixel ? psConstants_ : vsConstants_;
  if ((!values && count) || uint64_t{first} + count > regs.size() / 4) return Result::InvalidCall;
  std::copy(values, values + static_cast<size_t>(count) * 4, regs.begin() + static_cast<size_t>(first) * 4);
  return Result::Ok;
}

Result Device::GetShaderConstantF(bool pixel, uint32_t first, float* values, uint32_t count) {
  CoreLock hold(core_->mutex);
  const std::vector<float>& regs = pixel ? psConstants_ : vsConstants_;
  if ((!values && count) || uint64_t{first} + count > regs.size() / 4) return Result::InvalidCall;
  std::copy(regs.begin() + static_cast<size_t>(first) * 4, regs.begin() + static_cast<size_t>(first + count) * 4,
            values);
  return Result::Ok;
}

// ---- drawing --------------------------------------------------------------

Rect Device::TargetClip(bool withDepth) {
  Rect clip = {static_cast<int>(viewport_.x), static_cast<int>(viewport_.y),
               static_cast<int>(viewport_.x + viewport_.width), static_cast<int>(viewport_.y + viewport_.height)};
  clip = Intersect(clip, WholeOf(*targets_[0]));
  if (states_.render[kRsScissorTestEnable]) clip = Intersect(clip, scissor_);
  if (withDepth && depth_) clip = Intersect(clip, WholeOf(*depth_));
  return clip;
}

Result Device::Draw(const DrawCall& d) {
  uint64_t vertexCount = VerticesFor(d.type, d.primitives);
  if (vertexCount == 0 && d.primitives != 0) return Result::InvalidCall;
  if (d.primitives > kMaxPrimitives) return Result::InvalidCall;
  if (d.primitives == 0 || lost_) return Result::Ok;
  if (!inScene_) Ignored("drawing outside a scene", 0);
  // A program id with no built-in program behind it draws by the
  // fixed-function pipeline instead.
  const VertexProgram* vertexProgram = vertexShader_ ? FindVertexProgram(vertexShader_->Program()) : nullptr;
  const PixelProgram* pixelProgram = pixelShader_ ? FindPixelProgram(pixelShader_->Program()) : nullptr;
  if (vertexShader_ && !vertexProgram) Ignored("vertex shader program", vertexShader_->Program());
  if (pixelShader_ && !pixelProgram) Ignored("pixel shader program", pixelShader_->Program());

  VertexSource source;
  if (decl_) source.layout = decl_->Layout();
  else if (!LayoutFromFvf(fvf_, &source.layout)) return Result::InvalidCall;
  if (!source.layout.position.present()) return Result::InvalidCall;

  // Resolve the vertex numbers the draw reads and check them against the buffers.
  std::vector<uint32_t>& resolved = drawIndices_;
  uint64_t lo = d.startVertex, hi = uint64_t{d.startVertex} + vertexCount - 1;
  if (d.indexed) {
    if (!d.indexData || vertexCount > d.indicesAvailable) return Result::InvalidCall;
    resolved.resize(vertexCount);
    lo = UINT64_MAX;
    hi = 0;
    for (uint64_t k = 0; k < vertexCount; ++k) {
      uint32_t raw;
      if (d.indexSize == 2) {
        uint16_t v16;
        std::memcpy(&v16, d.indexData + k * 2, 2);
        raw = v16;
      } else {
        std::memcpy(&raw, d.indexData + k * 4, 4);
      }
      int64_t v = d.baseVertex + raw;
      if (v < 0 || v > UINT32_MAX) return Result::InvalidCall;
      resolved[k] = static_cast<uint32_t>(v);
      lo = std::min<uint64_t>(lo, resolved[k]);
      hi = std::max<uint64_t>(hi, resolved[k]);
    }
  }
  if (hi > UINT32_MAX) return Result::InvalidCall;
  for (int s = 0; s < kMaxStreams; ++s) {
    uint32_t extent = source.layout.streamExtent[s];
    if (extent == 0) continue;
    if (d.userVertices) {
      if (s != 0 || d.userStride < extent) return Result::InvalidCall;
      source.data[0] = d.userVertices;
      source.stride[0] = d.userStride;
      continue;
    }
    const Stream& st = streams_[s];
    if (!st.buffer) return Result::InvalidCall;
    uint64_t end = uint64_t{st.offset} + hi * st.stride + extent;
    if (end > st.buffer->Length()) return Result::InvalidCall;
    source.data[s] = st.buffer->Data() + st.offset;
    source.stride[s] = st.stride;
  }

  TransformSet transforms;
  auto transformOf = [&](int type, float* m) {
    auto it = transforms_.find(type);
    if (it == transforms_.end()) MatrixIdentity(m);
    else std::copy(it->second.begin(), it->second.end(), m);
  };
  transformOf(kTsWorld, transforms.world);
  transformOf(kTsView, transforms.view);
  transformOf(kTsProjection, transforms.projection);
  FixedFunctionState ff;
  ff.states = &states_;
  ff.material = material_;
  std::vector<Light> lit;
  for (uint32_t index : enabledLights_) lit.push_back(lights_[index]);
  ff.lights = lit.data();
  ff.lightCount = static_cast<int>(lit.size());
  for (int s = 0; s < kMaxStages; ++s) transformOf(kTsTexture0 + s, ff.texture[s]);
  VertexProcessor vp;
  vp.Prepare(&source, transforms, &ff);
  // Pre-transformed vertices skip vertex processing, programs included.
  if (vertexProgram && !source.layout.preTransformed) vp.UseProgram(vertexProgram, vsConstants_.data());

  DrawTargets targets;
  targets.color = targets_[0].get();
  // The depth-stencil surface takes part for the depth test or the stencil test.
  bool depthInUse =
      depth_ && (states_.render[kRsZEnable] != 0 || (states_.render[kRsStencilEnable] != 0 && depth_->HasStencil()));
  targets.depth = depthInUse ? depth_.get() : nullptr;
  targets.clip = TargetClip(depthInUse);
  for (int t = 1; t < kMaxRenderTargets; ++t) {
    if (!pixelProgram || !(pixelProgram->outputs >> t & 1) || !targets_[t]) continue;
    targets.more[t - 1] = targets_[t].get();
    targets.clip = Intersect(targets.clip, WholeOf(*targets_[t]));
  }
  // Pairs of screen triangles (sprites) may be drawn on the raster threads
  // after the call returns; a draw into the target of those in flight
  // joins them, and anything else waits for them first.
  const bool pairs = source.layout.preTransformed && (d.type == kPrimTriangleList || d.type == kPrimTriangleStrip);
  const bool flies = pairs && hi - lo + 1 <= kVertexCacheLimit && !SamplesATarget();
  const bool joins = flies && FlightTakes(targets);
  if (!joins) Settle();
  // From here the device's own reads of surfaces in flight are part of the drawing.
  DrawingThread drawing;
  // A draw sampling its own depth surface reads it in full.
  if (depth_ && SamplesATarget() && depth_->HasShortRows()) depth_->WriteOut();
  if (joins) {
    Fly(d.type, d.primitives, d.indexed, resolved, lo, hi, source, transforms, ff, targets, pixelProgram);
    return Result::Ok;
  }
  Texture* textures[kMaxSamplers];
  for (int i = 0; i < kMaxSamplers; ++i) textures[i] = textures_[i].get();
  // A pipeline for this draw's states, clipped to its targets' clip.
  auto preparePixels = [&](PixelPipeline& p, const DrawTargets& to) {
    p.UseReferencePath(referenceRaster_);
    p.UseProgram(pixelProgram, psConstants_.data());
    p.Prepare(states_, textures, to, &Device::IgnoredThunk, this);
  };
  VertexCache cache(vp, lo, hi, &drawVertices_, &drawDone_);
  auto vertexAt = [&](uint64_t k, int slot) -> const PVertex& {
    return cache.Get(d.indexed ? resolved[k] : static_cast<uint32_t>(d.startVertex + k), slot);
  };
  const uint64_t n = d.primitives;
  // Hands every primitive to the rasterizer in submission order.
  auto rasterize = [&](Rasterizer& raster, auto&& V) {
    switch (d.type) {
      case kPrimPointList:
        for (uint64_t k = 0; k < n; ++k) raster.Point(V(k, 0));
        break;
      case kPrimLineList:
        for (uint64_t k = 0; k < n; ++k) raster.Line(V(2 * k, 0), V(2 * k + 1, 1));
        break;
      case kPrimLineStrip:
        for (uint64_t k = 0; k < n; ++k) raster.Line(V(k, 0), V(k + 1, 1));
        break;
      case kPrimTriangleList:
      case kPrimTriangleStrip:
        for (uint64_t pair = 0; pair < n / 2; ++pair) DrawTrianglePair(raster, d.type, V, pair);
        if (n % 2) DrawLastTriangle(raster, d.type, V, n);
        break;
      case kPrimTriangleFan:  // the first vertex of each triangle is the one after the centre
        for (uint64_t k = 0; k < n; ++k) raster.Triangle(V(k + 1, 0), V(k + 2, 1), V(0, 2));
        break;
      default: break;
    }
    raster.Finish();
  };

  // Bands: each thread draws every primitive clipped to its own rows, so
  // each pixel sees the primitives in order, whatever the thread count.
  const int rows = targets.clip.bottom - targets.clip.top;
  int bands = std::min(rasterThreads_, rows / kMinBandRows);
  bool madeAhead = false;  // every vertex the draw reads is in the cache
  if (bands > 1 && cache.Stable() && !SamplesATarget()) {
    if (source.layout.preTransformed && n < kMeasuredPrimitives) {
      // Few primitives: worth spreading only when they cover enough pixels;
      // a line of text, too few rows for two bands, never.
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (uint64_t k = 0; k < vertexCount; ++k) {
        const PVertex* p = &vertexAt(k, 0);
        x0 = std::min(x0, p->pos[0]), x1 = std::max(x1, p->pos[0]);
        y0 = std::min(y0, p->pos[1]), y1 = std::max(y1, p->pos[1]);
      }
      madeAhead = true;
      double w = std::clamp<double>(x1, targets.clip.left, targets.clip.right) -
                 std::clamp<double>(x0, targets.clip.left, targets.clip.right);
      double h = std::clamp<double>(y1, targets.clip.top, targets.clip.bottom) -
                 std::clamp<double>(y0, targets.clip.top, targets.clip.bottom);
      if (!(h >= 2 * kMinBandRows) || (n < kFewPrimitives && !(w * h >= static_cast<double>(kParallelPixels))))
        bands = 1;
    }
  } else {
    bands = 1;
  }

  if (bands > 1) bands = std::min(bands, Threads().Workers() + 1);
  if (bands <= 1) {
    PixelPipeline pixels;
    preparePixels(pixels, targets);
    Rasterizer raster;
    raster.Begin(&pixels, states_, viewport_, source.layout.preTransformed);
    // Vertices already made for the few-primitives measure stay in the cache.
    if (source.layout.preTransformed && !madeAhead) cache.UseWindow();
    rasterize(raster, vertexAt);
    stats_.primitives += n;
    stats_.pixels += raster.PixelsShaded();
    return Result::Ok;
  }

  // More bands than threads, taken in turn as threads come free: a thread
  // the machine holds back, or a band crowded with sprites, no longer keeps
  // the others waiting.
  const int jobs = bands;
  bands = std::min(jobs * kBandsPerThread, rows / kMinBandRows);
  if (flies && !targets.more[0] && !targets.more[1] && !targets.more[2]) {
    StartFlight(targets, bands, jobs);
    Fly(d.type, d.primitives, d.indexed, resolved, lo, hi, source, transforms, ff, targets, pixelProgram);
    return Result::Ok;
  }
  // The bands' pipelines and rasterizers live from one draw to the next:
  // fresh arrays of them each draw cost the caller page faults. Each
  // pipeline is built anew in place; a rasterizer starts over at Begin.
  std::vector<PixelPipeline>& pixels = bandWork_->pixels;
  std::vector<Rasterizer>& rasters = bandWork_->rasters;
  if (pixels.size() < static_cast<size_t>(bands)) pixels.resize(static_cast<size_t>(bands));
  if (rasters.size() < static_cast<size_t>(bands)) rasters.resize(static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    DrawTargets band = targets;
    band.clip.top = targets.clip.top + rows * b / bands;
    band.clip.bottom = targets.clip.top + rows * (b + 1) / bands;
    preparePixels(*std::construct_at(&pixels[static_cast<size_t>(b)]), band);
  }
  // The vertices are made on the threads, each a slice of the range, and
  // the bands start when all are made.
  if (!madeAhead) {
    if (d.indexed)
      for (uint64_t k = 0; k < vertexCount; ++k) cache.Want(resolved[k]);
    else
      cache.WantAll();
  }
  auto made = [&](uint64_t k, int) -> const PVertex& {
    return cache.Made(d.indexed ? resolved[k] : static_cast<uint32_t>(d.startVertex + k));
  };
  const int pieces = jobs * kPiecesPerThread;
  RasterThreads& threads = Threads();
  Claims setUp(madeAhead ? 0 : pieces), bandClaims(bands);
  threads.Run(jobs - 1, [&] {
    for (int piece; (piece = setUp.Take()) >= 0; setUp.Done()) cache.MakeShare(piece, pieces);
    setUp.AwaitAll();
    for (int b; (b = bandClaims.Take()) >= 0;) {
      Rasterizer& raster = rasters[static_cast<size_t>(b)];
      raster.Begin(&pixels[static_cast<size_t>(b)], states_, viewport_, source.layout.preTransformed);
      rasterize(raster, made);
    }
  });
  stats_.primitives += n;
  for (int b = 0; b < bands; ++b) stats_.pixels += rasters[static_cast<size_t>(b)].PixelsShaded();
  return Result::Ok;
}

bool Device::SamplesATarget() const {
  for (const Ref<Texture>& t : textures_) {
    if (!t) continue;
    for (uint32_t level = 0; level < t->LevelCount(); ++level) {
      const Surface* s = t->Level(level);
      if (s == depth_.get()) return true;
      for (const Ref<Surface>& target : targets_)
        if (s == target.get()) return true;
    }
  }
  return false;
}

RasterThreads& Device::Threads() {
  if (!threads_) threads_ = std::make_unique<RasterThreads>();
  threads_->Grow(rasterThreads_ - 1);
  return *threads_;
}

void Device::SetRasterThreads(int count) {
  CoreLock hold(core_->mutex);
  Settle();
  rasterThreads_ = std::clamp(count, 1, kMaxRasterThreads);
  if (rasterThreads_ > 1) Threads();
}

Result Device::DrawPrimitive(int type, uint32_t startVertex, uint32_t primitiveCount) {
  CoreLock hold(core_->mutex);
  Count(Call::DrawPrimitive);
  DrawCall d;
  d.entry = Call::DrawPrimitive;
  d.type = type;
  d.primitives = primitiveCount;
  d.startVertex = startVertex;
  return Draw(d);
}

Result Device::DrawIndexedPrimitive(int type, int baseVertex, uint32_t minIndex, uint32_t numVertices,
                                    uint32_t startIndex, uint32_t primitiveCount) {
  CoreLock hold(core_->mutex);
  Count(Call::DrawIndexedPrimitive);
  if (!indices_) return Result::InvalidCall;
  DrawCall d;
  d.entry = Call::DrawIndexedPrimitive;
  d.type = type;
  d.primitives = primitiveCount;
  d.baseVertex = baseVertex;
  d.indexed = true;
  d.indexSize = indices_->IndexSize();
  uint64_t total = indices_->Length() / d.indexSize;
  if (startIndex > total) return Result::InvalidCall;
  d.indexData = indices_->Data() + uint64_t{startIndex} * d.indexSize;
  d.indicesAvailable = total - startIndex;
  return Draw(d);
}

Result Device::DrawPrimitiveUP(int type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
  CoreLock hold(core_->mutex);
  Count(Call::DrawPrimitiveUP);
  if (!vertices || stride == 0) return Result::InvalidCall;
  DrawCall d;
  d.entry = Call::DrawPrimitiveUP;
  d.type = type;
  d.primitives = primitiveCount;
  d.userVertices = static_cast<const uint8_t*>(vertices);
  d.userStride = stride;
  Result r = Draw(d);
  streams_[0] = Stream{};
  return r;
}

Result Device::DrawIndexedPrimitiveUP(int type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                      const void* indices, uint32_t indexFormat, const void* vertices,
                                      uint32_t stride) {
  CoreLock hold(core_->mutex);
  Count(Call::DrawIndexedPrimitiveUP);
  if (!indices || !vertices || stride == 0) return Result::InvalidCall;
  if (indexFormat != kFmtIndex16 && indexFormat != kFmtIndex32) return Result::InvalidCall;
  DrawCall d;
  d.entry = Call::DrawIndexedPrimitiveUP;
  d.type = type;
  d.primitives = primitiveCount;
  d.indexed = true;
  d.indexSize = indexFormat == kFmtIndex32 ? 4 : 2;
  d.indexData = static_cast<const uint8_t*>(indices);
  d.indicesAvailable = VerticesFor(type, primitiveCount);
  d.userVertices = static_cast<const uint8_t*>(vertices);
  d.userStride = stride;
  Result r = Draw(d);
  // The caller's vertex memory is only known to hold the vertices it names.
  streams_[0] = Stream{};
  indices_.reset();
  return r;
}

// ---- cursor ---------------------------------------------------------------

Result Device::SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image) {
  CoreLock hold(core_->mutex);
  Settle();
  if (!image || image->Format() != kFmtA8R8G8B8 || hotX >= image->Width() || hotY >= image->Height())
    return Result::InvalidCall;
  CursorState& c = cursor_;
  c.width = image->Width();
  c.height = image->Height();
  c.hotX = hotX;
  c.hotY = hotY;
  c.argb.resize(static_cast<size_t>(c.width) * c.height);
  for (uint32_t y = 0; y < c.height; ++y)
    std::memcpy(&c.argb[static_cast<size_t>(y) * c.width], image->Bits() + static_cast<size_t>(y) * image->Pitch(),
                static_cast<size_t>(c.width) * 4);
  c.hasImage = true;
  c.inWindow = false;
  if (presenter_) {
    c.inWindow = presenter_->SetCursorImage(c.argb.data(), c.width, c.height, hotX, hotY);
    if (!c.inWindow) Ignored("cursor image in this window", 0);
  }
  return Result::Ok;
}

void Device::SetCursorPosition(int x, int y, uint32_t flags) {
  CoreLock hold(core_->mutex);
  (void)flags;  // immediate update or not: the window moves it at once either way
  cursor_.x = x;
  cursor_.y = y;
  if (presenter_) presenter_->MoveCursor(x, y);
}

bool Device::ShowCursor(bool show) {
  CoreLock hold(core_->mutex);
  bool was = cursor_.visible;
  cursor_.visible = show;
  if (presenter_) presenter_->ShowCursor(show);
  return was;
}

Device::CursorState Device::Cursor() {
  CoreLock hold(core_->mutex);
  return cursor_;
}

// ---- hooks ----------------------------------------------------------------

CallStats Device::Stats() {
  CoreLock hold(core_->mutex);
  Settle();
  return stats_;
}

void Device::ResetStats() {
  CoreLock hold(core_->mutex);
  Settle();
  stats_ = CallStats{};
}

void Device::UseReferenceRaster(bool on) {
  CoreLock hold(core_->mutex);
  referenceRaster_ = on;
}

void Device::ScriptLoss(const LossScript& script) {
  CoreLock hold(core_->mutex);
  loss_ = script;
  lossArmed_ = true;
  resetAnswer_ = 0;
}

void Device::SetMemoryBudget(uint64_t bytes) {
  CoreLock hold(core_->mutex);
  core_->memoryBudget = bytes;
}

uint64_t Device::VideoMemoryHeld() {
  CoreLock hold(core_->mutex);
  Settle();  // what draws in flight alone still hold is free
  return core_->bytesHeld;
}

Result Device::ReadBack(Surface* surface, std::vector<uint32_t>* argb) {
  CoreLock hold(core_->mutex);
  Settle();
  if (!surface || !argb || !(IsColorFormat(surface->Format()) || IsBlockFormat(surface->Format())))
    return Result::InvalidCall;
  argb->resize(static_cast<size_t>(surface->Width()) * surface->Height());
  for (uint32_t y = 0; y < surface->Height(); ++y)
    for (uint32_t x = 0; x < surface->Width(); ++x)
      (*argb)[static_cast<size_t>(y) * surface->Width() + x] = surface->ReadArgb(x, y);
  return Result::Ok;
}

}  // namespace gfx
