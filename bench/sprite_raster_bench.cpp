// The engine's 2-D hot path against SDL2's software renderer, side by side in
// one run: a 1024 x 768 frame of a clear, N animated 32 x 32 alpha-blended
// sprites cut from a 256 x 256 atlas and one line of text, drawn through
// Render::DrawTex, the queue, the quad batch and the reference device with the
// renderer's own default states. Prints how many sprites fit a 60 fps frame
// on one raster thread and on all cores, ns per sprite pixel, and the same
// scene drawn with SDL_RenderCopy (blending on) on a software renderer.
//
//   sprite_raster_bench [sprites per measured frame, default 4000] [profile [threads] | layer]
//
// "profile" draws only the engine's frames, on one raster thread (or as many
// as given), for a profiler to see nothing else; "layer" draws only the
// full-screen layer, on one raster thread.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>

#include "bench/sdl_sprite_scene.h"
#include "platform/gfx/raster_threads.h"
#include "render/font/render_font.h"
#include "render/render.h"

namespace {

using namespace sprite_scene;

const char* const kText = "Kolven sprite bench: the quick brown fox jumps over the lazy dog 0123456789";

// One-thread figures count the process's processor time, so that a busy
// machine does not charge its other work to the frame; all-core figures
// count the wall clock.
bool gWallClock = false;
// Waits for the engine's drawing still in flight (set once the engine is up).
std::function<void()> gFinish;

double Time(const std::function<void(int)>& frame, int frames) {
  return TimePerFrame(frame, frames, gWallClock ? WallMs : CpuMs, gFinish);
}

struct Figures {
  double base = 0, perSprite = 0;
  double SpritesAt60() const { return perSprite > 0 ? (kFrameMs - base) / perSprite : 0; }
  double NsPerPixel() const { return perSprite * 1e6 / (kCell * kCell); }
};

// Per-sprite cost from a frame without sprites and one with n.
Figures Measure(const std::function<void(int, int)>& frame, int n) {
  Figures out;
  out.base = Time([&](int f) { frame(f, 0); }, 20);
  double full = Time([&](int f) { frame(f, n); }, 6);
  out.perSprite = std::max(full - out.base, 1e-9) / n;
  return out;
}

class EngineScene {
 public:
  bool Init() {
    if (!InitRenderWithAtlas(render_, &atlas_)) return false;
    font_ = std::make_unique<QEN_Font>(&render_);
    return font_->Load(QEN_String("/usr/share/fonts/truetype/dejavu/"), QEN_String("DejaVuSans"), 8, 16, 0);
  }

  void Frame(int f, int sprites) {
    render_.ClearViewport();
    render_.BeginScene();
    const float step = 1.0f / kCells;
    for (int i = 0; i < sprites; ++i) {
      Placement p = Place(i, f);
      render_.Draw().Tex(&atlas_, p.x, p.y, 0.0f, kCell, kCell, 0xffffffffu, render_.Options().depth2D,
                         render_.Options().rhw2D, static_cast<float>(p.cell % kCells) * step,
                         static_cast<float>(p.cell / kCells) * step, step, step, 0, 0.0f, 0.0f);
    }
    font_->Print(8, 8, QEN_String(kText), 0xffffff00u, 0);
    render_.EndScene(true, true, true);
    render_.EndFrame();
  }

  // One blended, textured quad over the whole screen.
  void Layer() {
    render_.BeginScene();
    render_.Draw().Tex(&atlas_, 0, 0, 0.0f, kWidth, kHeight, 0xc0ffffffu, render_.Options().depth2D,
                       render_.Options().rhw2D, 0, 0, 1, 1, 0, 0.0f, 0.0f);
    render_.EndScene(true, true, true);
  }

  void Clear() { render_.ClearViewport(); }
  // The device's counts wait for every draw still in flight.
  void Finish() { render_.Device()->Stats(); }
  gfx::Device& Device() { return *render_.Device(); }

 private:
  Render render_;
  QEN_Texture atlas_;
  std::unique_ptr<QEN_Font> font_;
};

class SdlScene : public sprite_scene::SdlTarget {
 public:
  // The text line as as many 8 x 16 glyph-sized copies as it has characters.
  void Frame(int f, int sprites) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (int i = 0; i < sprites; ++i) {
      Placement p = Place(i, f);
      SDL_Rect src{p.cell % kCells * kCell, p.cell / kCells * kCell, kCell, kCell};
      SDL_FRect dst{p.x, p.y, kCell, kCell};
      SDL_RenderCopyF(renderer_, atlas_, &src, &dst);
    }
    for (int c = 0; kText[c]; ++c) {
      SDL_Rect src{c % 32 * 8, 0, 8, 16};
      SDL_FRect dst{8.0f + 8.0f * c, 8, 8, 16};
      SDL_RenderCopyF(renderer_, atlas_, &src, &dst);
    }
    SDL_RenderFlush(renderer_);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4000;
  // The cores this run may use: a pinned run (taskset) counts only its own.
  const unsigned cores = static_cast<unsigned>(gfx::UsableCores());
  EngineScene engine;
  if (!engine.Init()) {
    std::fprintf(stderr, "engine scene: set-up failed\n");
    return 1;
  }
  SdlScene sdl;
  if (!sdl.Init()) {
    std::fprintf(stderr, "SDL scene: %s\n", SDL_GetError());
    return 1;
  }

  auto engineFrame = [&](int f, int sprites) { engine.Frame(f, sprites); };
  gFinish = [&] { engine.Finish(); };
  if (argc > 2 && std::string_view(argv[2]) == "profile") {
    engine.Device().SetRasterThreads(argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
    for (int f = 0; f < 300; ++f) engine.Frame(f, n);
    return 0;
  }
  if (argc > 2 && std::string_view(argv[2]) == "layer") {
    engine.Device().SetRasterThreads(1);
    engine.Frame(0, 0);
    for (int f = 0; f < 500; ++f) engine.Layer();
    engine.Finish();
    return 0;
  }
  engine.Device().SetRasterThreads(1);
  Figures one = Measure(engineFrame, n);
  double clearMs = Time([&](int) { engine.Clear(); }, 50);
  double layerMs = Time([&](int) { engine.Layer(); }, 10);
  engine.Device().SetRasterThreads(static_cast<int>(cores));
  gWallClock = true;
  Figures all = Measure(engineFrame, n);
  double layerAllMs = Time([&](int) { engine.Layer(); }, 10);
  gWallClock = false;
  gFinish = nullptr;
  Figures peer = Measure([&](int f, int sprites) { sdl.Frame(f, sprites); }, n);

  std::printf("one thread and SDL2: processor time; all cores: wall clock\n");
  std::printf("1024 x 768 frame: clear, %d animated 32 x 32 blended sprites from a 256 x 256 atlas, one text line\n",
              n);
  std::printf("engine, 1 thread : %8.0f sprites/frame at 60 fps  %6.2f ns/pixel  (frame without sprites %.3f ms)\n",
              one.SpritesAt60(), one.NsPerPixel(), one.base);
  std::printf("engine, %2u threads: %7.0f sprites/frame at 60 fps  %6.2f ns/pixel  (x%.2f of 1 thread)\n", cores,
              all.SpritesAt60(), all.NsPerPixel(), all.SpritesAt60() / one.SpritesAt60());
  std::printf("SDL2 software    : %8.0f sprites/frame at 60 fps  %6.2f ns/pixel  (frame without sprites %.3f ms)\n",
              peer.SpritesAt60(), peer.NsPerPixel(), peer.base);
  std::printf("engine / SDL2, 1 thread: %.2f   all cores: %.2f\n", one.SpritesAt60() / peer.SpritesAt60(),
              all.SpritesAt60() / peer.SpritesAt60());
  std::printf("full-screen blended textured layer: %.3f ms on 1 thread, %.3f ms on %u\n", layerMs, layerAllMs, cores);
  std::printf("clear 1024 x 768: %.3f ms\n", clearMs);
  return 0;
}
