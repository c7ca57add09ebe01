// Scripts drawing sprites through the whole program, side by side with SDL2's
// software renderer doing the same work in the same run: a 1024 x 768 frame
// of N blended 32 x 32 cells of a 256 x 256 atlas at whole-pixel places that
// drift a pixel a frame. The engine side is `kolven` running
// bench/scripts/draw_texuv.pi (Render_DrawTexUV per sprite from the script's
// loop) and bench/scripts/draw_sprites.pi (the same sprites kept by a sprite
// manager, moved by its camera), headless under the test clock, so frames are
// unpaced. Its frame rate is the difference of a long and a short run, so
// start-up and the sprites' set-up are left out. The SDL2 side is
// SDL_RenderCopy with blending on a software renderer over a 1024 x 768
// surface. Beside frames per second, processor time a frame (the engine's
// over all its threads) shows the work done when the machine is busy. One
// frame of each engine run is saved and compared with the same frame
// blended exactly, (s * a + d * (255 - a) + 127) / 255, as is SDL2's (whose
// blending rounds differently).
//
//   script_draw_bench [sprites, default 10000] [frames, default 120] [one]
//
// "one" pins this program and the engine to one processor, so the engine's
// raster threads share it: the work alone, without the extra cores. The
// environment variable KOLVEN_BENCH_PROGRAM names another kolven to run
// (an earlier build, to compare).
#include <SDL.h>
#include <png.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/sdl_sprite_scene.h"

namespace {

using sprite_scene::kAtlas;
using sprite_scene::kCell;
using sprite_scene::kCells;
using sprite_scene::kHeight;
using sprite_scene::kWidth;

// The frame whose picture each run saves (the script saves it the frame after).
constexpr int kShotFrame = 5;
constexpr int kWarmFrames = 10;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Where sprite i starts, as the scripts compute it.
int StartX(int i) { return i * 7919 % 65521 % (kWidth - 96); }
int StartY(int i) { return i * 4973 % 65519 % (kHeight - 96); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Replace(std::string text, const std::string& token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

// The atlas as an uncompressed 32-bit TGA, rows top to bottom.
void WriteAtlas(const std::string& path) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(kAtlas & 0xff);
  out[13] = static_cast<char>(kAtlas >> 8);
  out[14] = static_cast<char>(kAtlas & 0xff);
  out[15] = static_cast<char>(kAtlas >> 8);
  out[16] = 32;
  out[17] = 0x28;
  for (int y = 0; y < kAtlas; ++y)
    for (int x = 0; x < kAtlas; ++x) {
      uint32_t t = sprite_scene::AtlasTexel(x, y);
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(t >> (8 * k) & 0xff));
    }
  WriteFile(path, out);
}

struct Run {
  double wall = 0, cpu = 0;
  bool ok = false;
};

// One run of the engine on `folder`/main.pi made from `script` for `frames` frames.
Run RunEngine(const std::string& folder, const std::string& script, int sprites, int frames) {
  std::string text =
      Replace(Replace(Replace(script, "$SPRITES$", std::to_string(sprites)), "$SHOT$", std::to_string(kShotFrame)),
              "$FRAMES$", std::to_string(frames));
  WriteFile(folder + "main.pi", text);
  const std::string main = folder + "main.pi", log = folder + "log.txt";
  Run r;
  std::fflush(stdout);
  double t0 = Now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("KOLVEN_TEST_CLOCK", "2026-01-01T00:00:00Z", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    const char* program = getenv("KOLVEN_BENCH_PROGRAM") ? getenv("KOLVEN_BENCH_PROGRAM") : KOLVEN_PROGRAM;
    execl(program, program, "-run", main.c_str(), "-noSound", "-log", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return r;
  r.wall = Now() - t0;
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

struct Rate {
  double fps = 0, cpuPerFrameMs = 0;
  bool ok = false;
};

// Frames per second from the best of `repeats` short and long runs.
Rate MeasureEngine(const std::string& folder, const std::string& script, int sprites, int frames, int repeats) {
  double shortWall = 1e300, longWall = 1e300, shortCpu = 1e300, longCpu = 1e300;
  Rate rate;
  for (int k = 0; k < repeats; ++k) {
    Run s = RunEngine(folder, script, sprites, kWarmFrames);
    Run l = RunEngine(folder, script, sprites, kWarmFrames + frames);
    if (!s.ok || !l.ok) return rate;
    shortWall = std::min(shortWall, s.wall);
    longWall = std::min(longWall, l.wall);
    shortCpu = std::min(shortCpu, s.cpu);
    longCpu = std::min(longCpu, l.cpu);
  }
  rate.fps = frames / std::max(longWall - shortWall, 1e-9);
  rate.cpuPerFrameMs = (longCpu - shortCpu) * 1e3 / frames;
  rate.ok = true;
  return rate;
}

class SdlScene : public sprite_scene::SdlTarget {
 public:
  void Frame(int f, int sprites) {
    const int d = f % 64;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (int i = 0; i < sprites; ++i) {
      const int cell = i % (kCells * kCells);
      SDL_Rect src{cell % kCells * kCell, cell / kCells * kCell, kCell, kCell};
      SDL_Rect dst{StartX(i) + d, StartY(i) + d, kCell, kCell};
      SDL_RenderCopy(renderer_, atlas_, &src, &dst);
    }
    SDL_RenderFlush(renderer_);
  }

  std::vector<uint32_t> Picture() const {
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        out[static_cast<size_t>(y) * kWidth + x] =
            static_cast<const uint32_t*>(target_->pixels)[y * (target_->pitch / 4) + x] & 0xffffffu;
    return out;
  }
};

// A frame composed exactly: every sprite's texels over black with
// (s * a + d * (255 - a) + 127) / 255 per channel, in drawing order.
std::vector<uint32_t> ExactFrame(int f, int sprites) {
  std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight, 0);
  const int d = f % 64;
  for (int i = 0; i < sprites; ++i) {
    const int cell = i % (kCells * kCells), u0 = cell % kCells * kCell, v0 = cell / kCells * kCell;
    const int x0 = StartX(i) + d, y0 = StartY(i) + d;
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        const uint32_t t = sprite_scene::AtlasTexel(u0 + x, v0 + y), a = t >> 24;
        uint32_t& p = out[static_cast<size_t>(y0 + y) * kWidth + x0 + x];
        uint32_t blended = 0;
        for (int k = 0; k < 24; k += 8)
          blended |= (((t >> k & 0xff) * a + (p >> k & 0xff) * (255 - a) + 127) / 255) << k;
        p = blended;
      }
  }
  return out;
}

struct Difference {
  long pixels = 0;  // pixels whose colour differs at all
  int largest = 0;  // the largest difference in one channel
};

Difference Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  Difference out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int most = 0;
    for (int k = 0; k < 24; k += 8)
      most = std::max(most, std::abs(static_cast<int>(a[i] >> k & 0xff) - static_cast<int>(b[i] >> k & 0xff)));
    out.largest = std::max(out.largest, most);
    if (most) ++out.pixels;
  }
  return out;
}

// A saved 1024 x 768 picture as 0xRRGGBB pixels; empty when it cannot be read.
std::vector<uint32_t> ReadPicture(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) ||
      image.width != static_cast<uint32_t>(kWidth) || image.height != static_cast<uint32_t>(kHeight))
    return {};
  for (uint32_t& p : pixels) p &= 0xffffffu;
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  const int sprites = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;
  const bool one = argc > 3 && std::string_view(argv[3]) == "one";
  if (one) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      int first = 0;
      while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
      CPU_ZERO(&set);
      CPU_SET(first, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
  }
  const std::string base = "/tmp/kolven_script_draw_" + std::to_string(getpid()) + "/";
  mkdir(base.c_str(), 0755);

  SdlScene sdl;
  if (!sdl.Init()) {
    std::fprintf(stderr, "SDL scene: %s\n", SDL_GetError());
    return 1;
  }
  // SDL2: best of three runs of the frames, wall clock and processor time.
  double sdlBest = 1e300, sdlCpuBest = 1e300;
  int at = 0;
  for (int k = 0; k < 3; ++k) {
    double t0 = Now(), c0 = sprite_scene::CpuMs();
    for (int f = 0; f < frames; ++f) sdl.Frame(at++, sprites);
    sdlBest = std::min(sdlBest, Now() - t0);
    sdlCpuBest = std::min(sdlCpuBest, (sprite_scene::CpuMs() - c0) / frames);
  }
  const double sdlFps = frames / sdlBest;
  // The picture the scripts save: the frame drawn with n = kShotFrame + 1,
  // against the same frame blended exactly.
  sdl.Frame(kShotFrame + 1, sprites);
  const std::vector<uint32_t> exact = ExactFrame(kShotFrame + 1, sprites);
  const Difference sdlOff = Differ(sdl.Picture(), exact);

  std::printf("1024 x 768 frame: %d blended 32 x 32 sprites from a 256 x 256 atlas, whole-pixel places; %s\n", sprites,
              one ? "everything pinned to one processor" : "the engine's default raster threads");
  std::printf("SDL2 software renderer, SDL_RenderCopy     : %7.1f frames/s         (%.2f ms processor time a frame)\n",
              sdlFps, sdlCpuBest);
  std::printf("  frame %d against exact blending: %ld pixels differ, by at most %d in a channel\n", kShotFrame + 1,
              sdlOff.pixels, sdlOff.largest);
  int status = 0;
  for (const char* name : {"draw_texuv", "draw_sprites"}) {
    const std::string folder = base + name + "/";
    mkdir(folder.c_str(), 0755);
    WriteAtlas(folder + "atlas.tga");
    WriteFile(folder + "config.pi", ReadFile(std::string(KOLVEN_BENCH_SCRIPTS) + "config.pi"));
    const std::string script = ReadFile(std::string(KOLVEN_BENCH_SCRIPTS) + name + ".pi");
    Rate rate = MeasureEngine(folder, script, sprites, frames, 2);
    if (!rate.ok) {
      std::printf("%-12s: the engine run failed (see %slog.txt)\n", name, folder.c_str());
      status = 1;
      continue;
    }
    const std::vector<uint32_t> picture = ReadPicture(folder + "shot.png");
    std::printf("engine, %-13s %-20s: %7.1f frames/s  x%.2f of SDL2  (%.2f ms processor time a frame, x%.2f)\n", name,
                std::string_view(name) == "draw_texuv" ? "(Render_DrawTexUV)" : "(sprite manager)", rate.fps,
                rate.fps / sdlFps, rate.cpuPerFrameMs, sdlCpuBest / rate.cpuPerFrameMs);
    if (picture.empty()) {
      std::printf("  frame %d: the saved picture could not be read\n", kShotFrame + 1);
      status = 1;
      continue;
    }
    const Difference off = Differ(picture, exact);
    std::printf("  frame %d against exact blending: %ld pixels differ, by at most %d in a channel\n", kShotFrame + 1,
                off.pixels, off.largest);
    if (off.pixels) status = 1;
  }
  std::string remove = "rm -rf " + base;
  if (status == 0 && std::system(remove.c_str()) != 0) status = 1;
  return status;
}
