#include "platform/gfx/device_flight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace gfx {

namespace {
constexpr size_t kPairsAhead = 3;  // a band's rectangles asked for this far ahead of drawing
}  // namespace

void Device::Flight::Job::MakeVertex(uint64_t k, PVertex* out) const { vp.Process(IndexOf(k), out); }

// Each pair of screen triangles is looked at once for all bands: the rows
// it reaches, and whether it is a sprite rectangle, set up then. Walking
// the vertices themselves in every band, or setting a pair up again in
// each band it crosses, costs more than drawing a small sprite.
void Device::Flight::Job::SetUpPiece(int piece, int bands) {
  auto pairsOf = [&](int b) -> std::vector<uint32_t>& {
    return bandPairs[static_cast<size_t>(piece) * static_cast<size_t>(bands) + static_cast<size_t>(b)];
  };
  for (int b = 0; b < bands; ++b) pairsOf(b).clear();
  const uint64_t from = pairCount * static_cast<uint64_t>(piece) / static_cast<uint64_t>(pieces);
  const uint64_t to = pairCount * static_cast<uint64_t>(piece + 1) / static_cast<uint64_t>(pieces);
  for (uint64_t pair = from; pair < to; ++pair) {
    // The six vertices TrianglePair takes for the pair, each made once.
    static constexpr int kStrip[6] = {0, 1, 2, 1, 3, 2};
    PVertex v[6];
    const PVertex* at[6];
    uint32_t index[6];
    for (int i = 0; i < 6; ++i) {
      const uint64_t k =
          type == kPrimTriangleList ? 6 * pair + static_cast<uint64_t>(i) : 2 * pair + static_cast<uint64_t>(kStrip[i]);
      index[i] = IndexOf(k);
      at[i] = &v[i];
      for (int j = 0; j < i; ++j)
        if (index[j] == index[i]) at[i] = at[j];
      if (at[i] == &v[i]) MakeVertex(k, &v[i]);
    }
    float lo = at[0]->pos[1], hi = lo;
    bool broken = std::isnan(lo);
    for (int i = 1; i < 6; ++i) {
      const float y = at[i]->pos[1];
      broken = broken || std::isnan(y);
      lo = std::min(lo, y), hi = std::max(hi, y);
    }
    pairIsRect[pair] = !broken && whole.FindPairRect(*at[0], *at[1], *at[2], *at[3], *at[4], *at[5], &pairRects[pair]);
    // The bands it reaches, by the rasterizer's own test: a pixel centre is
    // covered only within a row of the vertices. A broken position goes on
    // to the rasterizer, which knows what to do.
    int b = 0;
    while (!broken && b < bands && lo > bandRows[2 * static_cast<size_t>(b) + 1]) ++b;
    for (; b < bands && (broken || !(hi < bandRows[2 * static_cast<size_t>(b)])); ++b)
      pairsOf(b).push_back(static_cast<uint32_t>(pair));
  }
}

void ClearFill::Rows(int top, int bottom) const {
  if (top >= bottom) return;
  // One row is filled pixel by pixel, the others copied from it whole.
  const size_t offset = static_cast<size_t>(r.left) * bpp, bytes = static_cast<size_t>(r.right - r.left) * bpp;
  uint8_t* first = target->Bits() + static_cast<size_t>(top) * target->Pitch() + offset;
  if (bpp == 4) {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    std::fill_n(reinterpret_cast<uint32_t*>(first), r.right - r.left, word);
  } else {
    for (size_t at = 0; at < bytes; at += bpp) std::memcpy(first + at, pixel, bpp);
  }
  for (int y = top + 1; y < bottom; ++y)
    std::memcpy(target->Bits() + static_cast<size_t>(y) * target->Pitch() + offset, first, bytes);
}

void Device::Flight::Job::ClearBand(int top, int bottom) const {
  if (clear.fill.target) clear.fill.Rows(std::max(top, clear.fill.r.top), std::min(bottom, clear.fill.r.bottom));
  const int from = std::max(top, clear.rows.top), to = std::min(bottom, clear.rows.bottom);
  if (!clear.depth || from >= to) return;
  if (clear.z) clear.depth->ClearDepthRows(static_cast<uint32_t>(from), static_cast<uint32_t>(to), clear.zq);
  if (clear.stencil)
    clear.depth->ClearStencilRows(static_cast<uint32_t>(from), static_cast<uint32_t>(to), clear.stencilValue);
}

// The pairs reaching the band, piece after piece in primitive order. Screen
// vertices are cheap to make: a band makes again those of the few pairs it
// draws as triangles, rather than read what another core wrote.
void Device::Flight::Job::DrawBand(int b, int bands, Rasterizer& raster, Flight& flight) {
  raster.Begin(&pixels[static_cast<size_t>(b)], states, viewport, true);
  PVertex fresh[6];
  auto V = [&](uint64_t k, int slot) -> const PVertex& {
    MakeVertex(k, &fresh[slot]);
    return fresh[slot];
  };
  for (int piece = 0; piece < pieces; ++piece) {
    // Pieces are taken in order, so the one wanted is mostly done or being
    // done; the wait sets up later ones meanwhile, then lets its holder run.
    for (int spins = 0; !pieceDone[piece].load(std::memory_order_acquire); ++spins)
      if (!flight.SetUpOne()) WaitStep(spins);
    const std::vector<uint32_t>& list =
        bandPairs[static_cast<size_t>(piece) * static_cast<size_t>(bands) + static_cast<size_t>(b)];
    for (size_t i = 0; i < list.size(); ++i) {
      // Another core set the rectangles up and the band takes only some of
      // them, so the caches have not guessed them: ask a few pairs ahead.
      if (i + kPairsAhead < list.size()) {
        const char* ahead = reinterpret_cast<const char*>(&pairRects[list[i + kPairsAhead]]);
        for (size_t at = 0; at < sizeof(Rasterizer::PairRect); at += 64) __builtin_prefetch(ahead + at);
      }
      const uint32_t pair = list[i];
      if (pairIsRect[pair])
        raster.DrawPairRect(pairRects[pair]);
      else
        DrawTrianglePair(raster, type, V, pair);
    }
  }
  if (primitives % 2) DrawLastTriangle(raster, type, V, primitives);
  raster.Finish();
  pixelsShaded.fetch_add(raster.PixelsShaded(), std::memory_order_relaxed);
}

bool Device::Flight::Drawn(uint32_t job) const {
  for (int b = 0; b < bands; ++b)
    if (band[b].done.load(std::memory_order_acquire) <= job) return false;
  return true;
}

bool Device::Flight::SetUpOne() {
  for (uint64_t t = ticketNext.load(std::memory_order_acquire); t < ticketsPosted.load(std::memory_order_acquire);) {
    if (!ticketNext.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
    for (Job& job : jobs) {
      const uint64_t held = job.tickets.load(std::memory_order_acquire), first = held >> 16;
      if (t < first || t - first >= (held & 0xffff)) continue;
      const int piece = static_cast<int>(t - first);
      job.SetUpPiece(piece, bands);
      job.pieceDone[piece].store(true, std::memory_order_release);
      return true;
    }
    return true;  // not reached: a taken ticket's job is queued and live
  }
  return false;
}

void Device::Flight::DrawHeld(int b, uint32_t j) {
  Band& at = band[b];
  Job& job = Slot(j);
  if (job.clears)
    job.ClearBand(BandTop(b), BandTop(b + 1));
  else
    job.DrawBand(b, bands, at.raster, *this);
  at.done.store(j + 1, std::memory_order_release);
  at.done.notify_all();  // the caller may wait for a free slot
}

bool Device::Flight::Step(int start) {
  // Set-up first, oldest job first: the bands of a job wait for its pieces.
  if (SetUpOne()) return true;
  const uint32_t count = queued.load(std::memory_order_acquire);
  // Then a band that nobody holds with jobs left to draw; whoever holds a
  // band draws its jobs in order, and looks again after letting it go, as
  // a job may have come meanwhile.
  for (int i = 0; i < bands; ++i) {
    const int b = (start + i) % bands;
    Band& at = band[b];
    if (at.done.load(std::memory_order_acquire) >= count || at.busy.exchange(true, std::memory_order_acquire)) continue;
    do {
      for (uint32_t j = at.done.load(std::memory_order_relaxed); j < queued.load(std::memory_order_acquire); ++j)
        DrawHeld(b, j);
      at.busy.store(false, std::memory_order_release);
    } while (at.done.load(std::memory_order_acquire) < queued.load(std::memory_order_acquire) &&
             !at.busy.exchange(true, std::memory_order_acquire));
    return true;
  }
  return false;
}

bool Device::Flight::HelpOldest(uint32_t job) {
  if (SetUpOne()) return true;
  for (int b = 0; b < bands; ++b) {
    Band& at = band[b];
    if (at.done.load(std::memory_order_acquire) != job || at.busy.exchange(true, std::memory_order_acquire)) continue;
    if (at.done.load(std::memory_order_relaxed) == job) DrawHeld(b, job);
    at.busy.store(false, std::memory_order_release);
    // The band's later jobs are the workers': wake one, who may be asleep.
    if (at.done.load(std::memory_order_acquire) < queued.load(std::memory_order_acquire)) {
      posted.fetch_add(1, std::memory_order_release);
      posted.notify_one();
    }
    return true;
  }
  return false;
}

void Device::Flight::Work() {
  DrawingThread drawing;
  // Threads start at bands spread over the target, so they seldom meet.
  const int start = nextStart.fetch_add(1, std::memory_order_relaxed) * std::max(1, bands / 8);
  for (;;) {
    // Woken for a job and finding work: wake two more, who do the same,
    // so that waking all takes a few steps, not one a thread.
    if (Step(start)) {
      posted.notify_one();
      posted.notify_one();
      while (Step(start)) {
      }
    }
    const uint32_t seen = posted.load(std::memory_order_acquire);
    if (Step(start)) continue;
    if (closing.load(std::memory_order_acquire)) return;
    posted.wait(seen, std::memory_order_acquire);
  }
}

void Device::Flight::Post() {
  Job& job = Slot(queued.load(std::memory_order_relaxed));
  const uint64_t first = ticketsPosted.load(std::memory_order_relaxed);
  for (int p = 0; p < job.pieces; ++p) job.pieceDone[p].store(false, std::memory_order_relaxed);
  job.tickets.store(first << 16 | static_cast<uint64_t>(job.pieces), std::memory_order_release);
  queued.fetch_add(1, std::memory_order_release);
  ticketsPosted.store(first + static_cast<uint64_t>(job.pieces), std::memory_order_release);
  posted.fetch_add(1, std::memory_order_release);
  posted.notify_one();
}

}  // namespace gfx

namespace gfx {

namespace {
constexpr int kSetUpPiecesPerThread = 4;  // taken alike by whoever is there
constexpr uint64_t kPairsPerPiece = 32;   // fewer than this a piece: fewer pieces
}  // namespace

void Device::AwaitThunk(void* self, const Surface* surface) {
  Device& d = *static_cast<Device*>(self);
  if (!d.flight_ || !d.flight_->active) return;
  Flight& f = *d.flight_;
  bool used = !surface || surface == f.color || surface == f.depth;
  for (uint32_t j = f.retired; j < f.queued.load(std::memory_order_relaxed) && !used; ++j)
    for (const Ref<Texture>& t : f.Slot(j).textures)
      for (uint32_t level = 0; t && level < t->LevelCount() && !used; ++level) used = t->Level(level) == surface;
  if (used) d.Settle();
}

bool Device::FlightTakes(const DrawTargets& targets) const {
  if (!flight_) return false;
  const Flight& f = *flight_;
  for (Surface* more : targets.more)
    if (more) return false;
  return f.active && targets.color == f.color && (!targets.depth || !f.depth || targets.depth == f.depth) &&
         targets.clip.top >= f.rows.top && targets.clip.bottom <= f.rows.bottom;
}

void Device::StartFlight(const DrawTargets& targets, int bands, int threads) {
  // Made at the first flight: large, and a device drawing on one thread never needs it.
  if (!flight_) flight_ = std::make_unique<Flight>();
  Flight& f = *flight_;
  f.active = true;
  f.bands = std::min(bands, Flight::kMaxBands);
  if (f.bands > f.bandsMade) {
    f.band = std::make_unique<Flight::Band[]>(static_cast<size_t>(f.bands));
    f.bandsMade = f.bands;
  }
  f.rows = targets.clip;
  f.color = targets.color;
  f.depth = targets.depth;
  f.queued.store(0, std::memory_order_relaxed);
  f.retired = 0;
  f.ticketsPosted.store(0, std::memory_order_relaxed);
  f.ticketNext.store(0, std::memory_order_relaxed);
  f.closing.store(false, std::memory_order_relaxed);
  f.nextStart.store(0, std::memory_order_relaxed);
  f.clearCells = 0;
  for (int b = 0; b < f.bands; ++b) {
    f.band[b].done.store(0, std::memory_order_relaxed);
    f.band[b].busy.store(false, std::memory_order_relaxed);
  }
  flightThreads_ = threads;
  core_->drawing.store(true, std::memory_order_release);
}

void Device::RetireOldest() {
  Flight& f = *flight_;
  Flight::Job& job = f.Slot(f.retired);
  stats_.pixels += job.pixelsShaded.exchange(0, std::memory_order_relaxed);
  for (Ref<Texture>& t : job.textures) t.reset();
  job.color.reset();
  job.depth.reset();
  ++f.retired;
}

void Device::AwaitFreeSlot() {
  Flight& f = *flight_;
  // The oldest job is retired once every band has drawn it.
  for (;;) {
    while (f.retired < f.queued.load(std::memory_order_relaxed) && f.Drawn(f.retired)) RetireOldest();
    if (f.queued.load(std::memory_order_relaxed) - f.retired < Flight::kSlots) return;
    DrawingThread drawing;
    if (f.HelpOldest(f.retired)) continue;
    // Nothing free to take: sleep until a band that has not drawn the
    // oldest job gets past it.
    for (int b = 0; b < f.bands; ++b) {
      const uint32_t done = f.band[b].done.load(std::memory_order_acquire);
      if (done > f.retired) continue;
      f.band[b].done.wait(done, std::memory_order_acquire);
      break;
    }
  }
}

bool Device::FlyClear(const ClearJob& clear) {
  Surface* target = targets_[0].get();
  if (clear.fill.target && clear.fill.target != target) return false;
  if (!flight_ || !flight_->active) {
    // A flight over the whole target, its threads woken by the first draw.
    if (rasterThreads_ <= 1) return false;
    const int bands = std::min(rasterThreads_ * kBandsPerThread, static_cast<int>(target->Height()) / kMinBandRows);
    if (bands <= 1) return false;
    if (clear.depth && !clear.depth->ReadyShortRows(clear.z, clear.stencil)) return false;
    DrawTargets whole;
    whole.color = target;
    whole.depth = clear.depth;
    whole.clip = {0, 0, static_cast<int>(target->Width()), static_cast<int>(target->Height())};
    StartFlight(whole, bands, rasterThreads_);
  } else {
    Flight& f = *flight_;
    if (target != f.color || (clear.depth && f.depth && clear.depth != f.depth)) return false;
    const Rect& r = clear.fill.target ? clear.fill.r : clear.rows;
    if (r.top < f.rows.top || r.bottom > f.rows.bottom) return false;
    if (clear.depth && (clear.rows.top < f.rows.top || clear.rows.bottom > f.rows.bottom)) return false;
    // Making the short form would move memory the bands may be reading.
    if (clear.depth && !clear.depth->HasShortRowForms(clear.z, clear.stencil)) return false;
    if (clear.depth) clear.depth->ReadyShortRows(clear.z, clear.stencil);
    if (!f.depth) f.depth = clear.depth;
  }
  Flight& f = *flight_;
  AwaitFreeSlot();
  Flight::Job& job = f.Slot(f.queued.load(std::memory_order_relaxed));
  job.clears = true;
  job.clear = clear;
  const Rect &fr = clear.fill.r, &dr = clear.rows;
  if (clear.fill.target) f.clearCells += int64_t{fr.right - fr.left} * (fr.bottom - fr.top);
  if (clear.depth) f.clearCells += int64_t{dr.right - dr.left} * (dr.bottom - dr.top);
  job.color = clear.fill.target;
  job.depth = clear.depth;
  job.pieces = 0;
  job.pairCount = 0;
  job.primitives = 0;
  f.Post();
  return true;
}

void Device::Settle() {
  if (!flight_ || !flight_->active) return;
  Flight& f = *flight_;
  f.closing.store(true, std::memory_order_release);
  f.posted.fetch_add(1, std::memory_order_release);
  f.posted.notify_all();
  // The caller draws what is left beside the workers still at it.
  // Clears alone woke nobody: large ones are still shared, as memory is
  // faster than one core fills it.
  if (threads_ && !threads_->Started() && f.clearCells >= kParallelClearCells)
    threads_->Start(flightThreads_ - 1, [&f] { f.Work(); });
  if (threads_ && threads_->Started())
    threads_->Finish();
  else
    f.Work();
  while (f.retired < f.queued.load(std::memory_order_relaxed)) RetireOldest();
  f.active = false;
  core_->drawing.store(false, std::memory_order_release);
}

void Device::Fly(int type, uint64_t primitives, bool indexed, const std::vector<uint32_t>& resolved, uint64_t lo,
                 uint64_t hi, const VertexSource& source, const TransformSet& transforms, const FixedFunctionState& ff,
                 const DrawTargets& targets, const PixelProgram* pixelProgram) {
  Flight& f = *flight_;
  if (!f.depth) f.depth = targets.depth;
  AwaitFreeSlot();
  Flight::Job& job = f.Slot(f.queued.load(std::memory_order_relaxed));
  job.clears = false;
  job.states = states_;
  job.viewport = viewport_;
  for (int i = 0; i < kMaxSamplers; ++i) job.textures[i] = textures_[i];
  job.color = targets.color;
  job.depth = targets.depth;
  if (pixelProgram) job.psConstants = psConstants_;
  // The vertices it reads, copied: the caller may refill its buffer or its
  // memory as soon as the call returns.
  job.source = source;
  for (int s = 0; s < kMaxStreams; ++s) {
    const uint32_t extent = source.layout.streamExtent[s];
    if (extent == 0) continue;
    const size_t stride = source.stride[s], bytes = (hi - lo) * stride + extent;
    job.vertexBytes[s].assign(source.data[s] + lo * stride, source.data[s] + lo * stride + bytes);
    job.source.data[s] = job.vertexBytes[s].data();
  }
  job.ff = ff;
  job.ff.states = &job.states;
  job.lights.assign(ff.lights, ff.lights + ff.lightCount);
  job.ff.lights = job.lights.data();
  job.vp.Prepare(&job.source, transforms, &job.ff);
  job.type = type;
  job.primitives = primitives;
  job.indexed = indexed;
  const uint64_t vertexCount = type == kPrimTriangleList ? 3 * primitives : primitives + 2;
  if (indexed) {
    job.indices.resize(vertexCount);
    for (uint64_t k = 0; k < vertexCount; ++k) job.indices[k] = resolved[k] - static_cast<uint32_t>(lo);
  }
  job.first = 0;

  // One pipeline for the draw, copied to each band and cut to its rows:
  // preparing it is the caller's, and a copy costs less than a preparation.
  Texture* textures[kMaxSamplers];
  for (int i = 0; i < kMaxSamplers; ++i) textures[i] = job.textures[i].get();
  PixelPipeline& whole = *std::construct_at(&job.wholePixels);
  whole.UseReferencePath(referenceRaster_);
  whole.UseProgram(pixelProgram, job.psConstants.data());
  whole.Prepare(job.states, textures, targets, &Device::IgnoredThunk, this);
  const int bands = f.bands;
  if (job.pixels.size() < static_cast<size_t>(bands)) job.pixels.resize(static_cast<size_t>(bands));
  job.bandRows.resize(2 * static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    PixelPipeline& p = job.pixels[static_cast<size_t>(b)];
    p = whole;
    p.ClipRows(f.BandTop(b), f.BandTop(b + 1));
    job.bandRows[2 * static_cast<size_t>(b)] = static_cast<float>(p.Clip().top) - 1.0f;
    job.bandRows[2 * static_cast<size_t>(b) + 1] = static_cast<float>(p.Clip().bottom) + 1.0f;
  }
  job.pairCount = primitives / 2;
  job.pieces = static_cast<int>(
      std::min<uint64_t>({static_cast<uint64_t>(flightThreads_) * kSetUpPiecesPerThread, Flight::Job::kMaxPieces,
                          (job.pairCount + kPairsPerPiece - 1) / kPairsPerPiece}));
  if (job.bandPairs.size() < static_cast<size_t>(job.pieces) * static_cast<size_t>(bands))
    job.bandPairs.resize(static_cast<size_t>(job.pieces) * static_cast<size_t>(bands));
  if (job.pairIsRect.size() < job.pairCount) job.pairIsRect.resize(job.pairCount);
  if (job.pairRects.size() < job.pairCount) job.pairRects.resize(job.pairCount);
  if (job.pairCount) job.whole.Begin(&job.wholePixels, job.states, job.viewport, true);
  stats_.primitives += primitives;
  f.Post();
  RasterThreads& threads = Threads();
  if (!threads.Started()) threads.Start(flightThreads_ - 1, [&f] { f.Work(); });
}

}  // namespace gfx
