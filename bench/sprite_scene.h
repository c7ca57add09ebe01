// What the sprite benchmarks share: a 1024 x 768 frame, a 256 x 256 atlas of
// 64 round soft-edged 32 x 32 sprites, where sprite i is in frame f, and
// best-of-five timing.
#pragma once
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "render/render_resources.h"

namespace sprite_scene {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kAtlas = 256, kCell = 32, kCells = kAtlas / kCell;
constexpr double kFrameMs = 1000.0 / 60.0;

// Processor time, so that other work on a shared machine is not charged here.
inline double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

inline double WallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Best of a few repeats of `frames` frames, in ms per frame: the least
// disturbed run on a shared machine. `finish`, when given, ends each repeat
// inside the timing: drawing still in flight belongs to its frames.
inline double TimePerFrame(const std::function<void(int)>& frame, int frames, double (*now)() = CpuMs,
                           const std::function<void()>& finish = nullptr) {
  double best = 1e300;
  int at = 0;
  for (int repeat = 0; repeat < 5; ++repeat) {
    double t0 = now();
    for (int f = 0; f < frames; ++f) frame(at++);
    if (finish) finish();
    best = std::min(best, (now() - t0) / frames);
  }
  return best;
}

// Atlas texel: 64 round sprites with soft edges, each its own colour.
inline uint32_t AtlasTexel(int x, int y) {
  int cell = (y / kCell) * kCells + x / kCell;
  float dx = static_cast<float>(x % kCell) - 15.5f, dy = static_cast<float>(y % kCell) - 15.5f;
  int alpha = std::clamp(static_cast<int>((16.0f - std::sqrt(dx * dx + dy * dy)) * 64.0f), 0, 255);
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(cell * 37 % 256) << 16 |
         static_cast<uint32_t>(cell * 91 % 256) << 8 | static_cast<uint32_t>(255 - cell * 3);
}

// Writes the atlas into 32-bit ARGB rows `pitch` bytes apart.
inline void FillAtlas(void* bits, int pitch) {
  for (int y = 0; y < kAtlas; ++y)
    for (int x = 0; x < kAtlas; ++x) {
      uint32_t t = AtlasTexel(x, y);
      std::memcpy(static_cast<uint8_t*>(bits) + y * pitch + x * 4, &t, 4);
    }
}

// Where sprite i is in frame f: every sprite drifts at its own speed with
// sub-pixel positions, and steps through the atlas cells.
struct Placement {
  float x, y;
  int cell;
};
inline Placement Place(int i, int f) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  float sx = static_cast<float>(h % 97) * 0.05f + 0.3f, sy = static_cast<float>((h >> 8) % 89) * 0.04f + 0.2f;
  float x = std::fmod(static_cast<float>(h >> 4 & 0x3ff) + sx * static_cast<float>(f), kWidth - kCell);
  float y = std::fmod(static_cast<float>(h >> 14 & 0x3ff) + sy * static_cast<float>(f), kHeight - kCell);
  return {x, y, (i + f / 4) % (kCells * kCells)};
}

// A renderer on the reference device at the frame's size, with the atlas as
// a managed texture.
inline bool InitRenderWithAtlas(Render& render, QEN_Texture* atlas) {
  static const bool registryReady = (ResourceSystem::Init(), true);
  (void)registryReady;
  render.SetVirtualSize(kWidth, kHeight);
  if (!render.InitDefaults(kWidth, kHeight, 32, 0, nullptr, 0, false, false)) return false;
  atlas->width = kAtlas;
  atlas->height = kAtlas;
  atlas->format = gfx::kFmtA8R8G8B8;
  if (!render.Platform_NewTexture(atlas, 0, gfx::kPoolManaged, nullptr, 0)) return false;
  gfx::LockedRect locked;
  if (atlas->device->LockRect(0, &locked, nullptr, 0) != gfx::Result::Ok) return false;
  FillAtlas(locked.bits, locked.pitch);
  atlas->device->UnlockRect(0);
  return true;
}

}  // namespace sprite_scene
