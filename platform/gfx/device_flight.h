// Draws in flight: sprite draws the device hands to its raster threads and
// returns from before they are drawn, so that the caller records and fills
// the next batch meanwhile. Each job owns what its bands read (states,
// textures, targets, a copy of its vertices), so the caller may change or
// release anything once the call returns. Every job of a flight draws into
// the same target split into the same bands of rows, and a band draws its
// jobs one after the other in the order they came: each pixel is still
// written by one thread in primitive order. The device's own file only.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/pixel_pipeline.h"
#include "platform/gfx/raster_threads.h"
#include "platform/gfx/rasterizer.h"

namespace gfx {

inline constexpr int kMinBandRows = 16;                // bands thinner than this cost more than they share
inline constexpr int kBandsPerThread = 2;              // so that a thread held back leaves bands to the others
inline constexpr int64_t kParallelClearCells = 65536;  // colour and depth cells a clear shares among threads

// Triangles 2 * pair and 2 * pair + 1 of a list or strip, which a quad may
// draw as one (slots 0..2 then 3..5 keep uncached vertices apart). Odd
// strip triangles turn round, keeping their first vertex first.
template <typename Vertices>
void DrawTrianglePair(Rasterizer& raster, int type, Vertices&& V, uint64_t pair) {
  const uint64_t k = 2 * pair;
  if (type == kPrimTriangleList)
    raster.TrianglePair(V(3 * k, 0), V(3 * k + 1, 1), V(3 * k + 2, 2), V(3 * k + 3, 3), V(3 * k + 4, 4),
                        V(3 * k + 5, 5));
  else
    raster.TrianglePair(V(k, 0), V(k + 1, 1), V(k + 2, 2), V(k + 1, 3), V(k + 3, 4), V(k + 2, 5));
}

// The last triangle of a list or strip of `count` triangles, an odd count.
template <typename Vertices>
void DrawLastTriangle(Rasterizer& raster, int type, Vertices&& V, uint64_t count) {
  const uint64_t k = count - 1;
  if (type == kPrimTriangleList)
    raster.Triangle(V(3 * k, 0), V(3 * k + 1, 1), V(3 * k + 2, 2));
  else
    raster.Triangle(V(k, 0), V(k + 1, 1), V(k + 2, 2));
}

// A colour target's rectangle to clear, and the pixel it takes.
struct ClearFill {
  Surface* target = nullptr;
  Rect r{};
  uint32_t bpp = 0;
  uint8_t pixel[16] = {};
  // Clears rows [top, bottom) of the rectangle.
  void Rows(int top, int bottom) const;
};

// A clear the bands do: a fill of the drawing target and whole depth
// rows, kept in the short form (Surface::ClearDepthRows).
struct Device::ClearJob {
  ClearFill fill;
  Surface* depth = nullptr;
  Rect rows{};
  bool z = false, stencil = false;
  uint32_t zq = 0;
  uint8_t stencilValue = 0;
};

struct Device::Flight {
  static constexpr int kSlots = 8;  // jobs queued at most; the caller waits for the oldest beyond
  static constexpr int kMaxBands = 128;

  struct Job {
    // What the bands read, the job's own.
    StateBlock states;
    Viewport viewport{};
    Ref<Texture> textures[kMaxSamplers];
    Ref<Surface> color, depth;
    std::vector<float> psConstants;
    VertexSource source;
    std::vector<uint8_t> vertexBytes[kMaxStreams];
    std::vector<Light> lights;
    FixedFunctionState ff;
    VertexProcessor vp;
    int type = 0;
    uint64_t primitives = 0;
    bool indexed = false;
    std::vector<uint32_t> indices;  // vertex numbers in the copy
    uint32_t first = 0;             // of the copy, when not indexed

    // The band pipelines, prepared by the caller; the set-up's results.
    std::vector<PixelPipeline> pixels;
    std::vector<float> bandRows;                   // each band's rows widened by one, as the rasterizer tests
    std::vector<std::vector<uint32_t>> bandPairs;  // [piece * bands + band], in order
    std::vector<uint8_t> pairIsRect;
    std::vector<Rasterizer::PairRect> pairRects;
    PixelPipeline wholePixels;
    Rasterizer whole;
    uint64_t pairCount = 0;
    int pieces = 0;
    // Its set-up pieces are tickets first .. first + pieces - 1 of the
    // flight, kept as first << 16 | pieces so that one load reads both.
    std::atomic<uint64_t> tickets{0};
    // Which pieces are set up: a band draws each piece's pairs as soon as
    // that piece is done, not when the last one is.
    static constexpr int kMaxPieces = 256;
    std::atomic<bool> pieceDone[kMaxPieces] = {};
    std::atomic<uint64_t> pixelsShaded{0};

    bool clears = false;  // a clear, not a draw
    ClearJob clear;

    uint32_t IndexOf(uint64_t k) const { return indexed ? indices[k] : first + static_cast<uint32_t>(k); }
    void MakeVertex(uint64_t k, PVertex* out) const;
    void SetUpPiece(int piece, int bands);
    // Draws band `band`; waiting for a piece's set-up, the thread does set-up
    // pieces of its own (flight.SetUpOne).
    void DrawBand(int band, int bands, Rasterizer& raster, Flight& flight);
    void ClearBand(int top, int bottom) const;
  };

  struct alignas(64) Band {
    std::atomic<bool> busy{false};
    std::atomic<uint32_t> done{0};  // jobs this band has drawn
    Rasterizer raster;
  };

  Job jobs[kSlots];
  // Made for as many bands as a flight has used: a band's rasterizer is
  // large, and most devices never draw on threads.
  std::unique_ptr<Band[]> band;
  int bandsMade = 0;
  int bands = 0;
  Rect rows{};  // the rows the bands split, top to bottom
  Surface* color = nullptr;
  Surface* depth = nullptr;
  bool active = false;
  std::atomic<uint32_t> queued{0};  // jobs handed out, numbered from 0 in this flight
  uint32_t retired = 0;             // jobs whose slot is free again (the caller's)
  // Set-up pieces of every job, numbered on: a thread takes the next one
  // handed out. A taken piece's job cannot retire before the piece is done,
  // so its slot holds it still.
  std::atomic<uint64_t> ticketsPosted{0}, ticketNext{0};
  std::atomic<uint32_t> posted{0};  // moves on each job and at the close, for waiting threads
  std::atomic<bool> closing{false};
  std::atomic<int> nextStart{0};
  int64_t clearCells = 0;  // of the clears queued (the caller's)

  Job& Slot(uint32_t job) { return jobs[job % kSlots]; }
  // The rows of band b.
  int BandTop(int b) const { return rows.top + (rows.bottom - rows.top) * b / bands; }
  // Whether every band has drawn job `job`.
  bool Drawn(uint32_t job) const;
  // One set-up piece of any job, if one is free.
  bool SetUpOne();
  // Draws job j, the next it has not drawn, on band b, which the thread holds.
  void DrawHeld(int b, uint32_t j);
  // One piece of work, if any is free: a set-up piece, or a band's next jobs.
  bool Step(int start);
  // The caller's help while the queue is full: one set-up piece, or job
  // `job` (the oldest) on one band that has not drawn it, and no more. A
  // band's whole backlog would keep the caller from queuing the next job
  // while the workers run out of work.
  bool HelpOldest(uint32_t job);
  // What each thread runs in the flight: pieces until it closes.
  void Work();
  // Hands out the job in slot `queued`, filled by the caller but for its
  // set-up pieces, which this numbers.
  void Post();
};

}  // namespace gfx
