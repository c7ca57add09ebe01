// The first frame of a game that draws many quads, against its later frames:
// a renderer fresh from InitDefaults (2-D buffer at its default 128 KB) gets
// N textured 32 x 32 quads through Render::DrawTex, then flushes and
// presents; the same frame is then drawn again on the grown buffer. The
// first frame pays for growing the 2-D buffer from 128 KB to what N records
// take, so "queue" (the DrawTex calls alone) shows what the growth costs and
// "frame" the whole frame with its drawing. Wall time on the reference
// device, one raster thread; the later frames are the best of five.
//
//   first_frame_bench [quad counts..., default 10000 40000]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/sprite_scene.h"

namespace {

using namespace sprite_scene;

struct Timing {
  double queue = 0.0, frame = 0.0;
};

// One frame of n quads; the time of the queueing alone and of the whole frame.
Timing Frame(Render& render, QEN_Texture* atlas, int n, int f) {
  const double t0 = WallMs();
  render.ClearViewport();
  render.BeginScene();
  const float step = 1.0f / kCells;
  const double q0 = WallMs();
  for (int i = 0; i < n; ++i) {
    Placement p = Place(i, f);
    render.Draw().Tex(atlas, p.x, p.y, 0.0f, kCell, kCell, 0xffffffffu, 0.0f, 1.0f,
                      static_cast<float>(p.cell % kCells) * step, static_cast<float>(p.cell / kCells) * step, step,
                      step, 0, 0.0f, 0.0f);
  }
  const double q1 = WallMs();
  render.EndScene(true, true, true);
  render.EndFrame();
  return {q1 - q0, WallMs() - t0};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  if (counts.empty()) counts = {10000, 40000};
  std::printf("1024 x 768, one raster thread, wall time in ms; 2-D buffer from its default 128 KB\n");
  std::printf("%8s %12s %12s %12s %12s %10s\n", "quads", "first queue", "first frame", "later queue", "later frame",
              "buffer KB");
  for (int n : counts) {
    auto render = std::make_unique<Render>();
    QEN_Texture atlas;
    if (!InitRenderWithAtlas(*render, &atlas)) {
      std::fprintf(stderr, "first frame bench: set-up failed\n");
      return 1;
    }
    render->Device()->SetRasterThreads(1);
    const Timing first = Frame(*render, &atlas, n, 0);
    Timing later{1e300, 1e300};
    for (int repeat = 0; repeat < 5; ++repeat) {
      const Timing t = Frame(*render, &atlas, n, repeat + 1);
      later.queue = std::min(later.queue, t.queue);
      later.frame = std::min(later.frame, t.frame);
    }
    const uint32_t kb = render->OpBuffer(RENDER_BUFFER_2D).allocated >> 10;
    std::printf("%8d %12.1f %12.1f %12.1f %12.1f %10u\n", n, first.queue, first.frame, later.queue, later.frame, kb);
  }
  return 0;
}
