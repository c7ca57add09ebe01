// Sprites per 60 fps frame through the sprite manager on the reference device
// at 1024 x 768: N animated 32 x 32 alpha-blended sprites, repositioned every
// frame, moved and drawn by SpriteManager::Move and SpriteManager::Draw and
// executed by the device on one raster thread. Beside it, the same quads
// through Render::DrawTex, and handed to the device alone as triangle lists
// (as gfx_bench does), so the sprite path's overhead shows as ratios.
//
//   sprite_bench [sprites per measured frame, default 3000]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/sprite_scene.h"
#include "platform/gfx/system.h"
#include "sprites2d/sprite_manager.h"

namespace {

using namespace sprite_scene;

class Scene {
 public:
  bool Init() {
    if (!InitRenderWithAtlas(render_, &atlas_)) return false;
    render_.Device()->SetRasterThreads(1);
    manager_.Init();
    empty_.Init();
    return true;
  }

  // n sprites, each with four frames of the atlas, animating.
  void Populate(int n) {
    const float step = 1.0f / kCells;
    while (static_cast<int>(sprites_.size()) < n) {
      int i = static_cast<int>(sprites_.size());
      Sprite* s = manager_.NewSprite(QEN_String("s"));
      for (int k = 0; k < 4; ++k) {
        int cell = (i + k) % (kCells * kCells);
        SpriteFrame* f = s->AddFrame(&atlas_, 0, 0, kCell, kCell, 0xFFFFFFFFu);
        f->left = static_cast<float>(cell % kCells) * step;
        f->top = static_cast<float>(cell / kCells) * step;
        f->right = f->bottom = step;
      }
      s->SetAnimation(0, 3, 0);
      s->ani_speed = 0.25f;
      sprites_.push_back(s);
    }
  }

  // A frame of all the sprites (n > 0) or of an empty manager (n = 0).
  void DrawSprites(int f, int n) {
    render_.Frame().SetFrameTime(1.0f);
    render_.ClearViewport();
    render_.BeginScene();
    SpriteManager& m = n > 0 ? manager_ : empty_;
    for (int i = 0; i < n; ++i) {
      Sprite* s = sprites_[static_cast<size_t>(i)];
      Placement p = Place(i, f);
      s->x = p.x;
      s->y = p.y;
      s->UpdateTransform();
    }
    m.Move();
    m.Draw();
    render_.EndScene(true, true, true);
    render_.EndFrame();
  }

  void DeviceFrame(int f, int n) {
    render_.ClearViewport();
    render_.BeginScene();
    const float step = 1.0f / kCells;
    for (int i = 0; i < n; ++i) {
      Placement p = Place(i, f);
      render_.Draw().Tex(&atlas_, p.x, p.y, 0.0f, kCell, kCell, 0xffffffffu, 0.0f, 1.0f,
                         static_cast<float>(p.cell % kCells) * step, static_cast<float>(p.cell / kCells) * step, step,
                         step, 0, 0.0f, 0.0f);
    }
    render_.EndScene(true, true, true);
    render_.EndFrame();
  }

 private:
  Render render_;
  QEN_Texture atlas_;
  SpriteManager manager_;
  SpriteManager empty_;
  std::vector<Sprite*> sprites_;
};

// A fresh device set up as gfx_bench sets it up, drawing the quads as
// triangle lists of 256.
class DeviceScene {
 public:
  bool Init() {
    gfx::PresentParams p;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferFormat = gfx::kFmtX8R8G8B8;
    system_.CreateDevice(gfx::kDevHardware, gfx::kCreateHardwareVertexProcessing, &p, &device_);
    if (!device_) return false;
    gfx::Device& d = *device_;
    d.SetRasterThreads(1);
    d.CreateTexture(kAtlas, kAtlas, 1, 0, gfx::kFmtA8R8G8B8, gfx::kPoolManaged, &texture_);
    if (!texture_) return false;
    gfx::LockedRect lr;
    texture_->LockRect(0, &lr, nullptr, 0);
    FillAtlas(lr.bits, lr.pitch);
    texture_->UnlockRect(0);
    d.SetFVF(gfx::kFvfPreTransformed);
    d.SetRenderState(gfx::kRsLighting, 0);
    d.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    d.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    d.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    d.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    d.SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
    d.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    d.SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    d.SetSamplerState(0, gfx::kSampMagFilter, gfx::kTexfLinear);
    d.SetSamplerState(0, gfx::kSampMinFilter, gfx::kTexfLinear);
    d.SetSamplerState(0, gfx::kSampAddressU, gfx::kTaddClamp);
    d.SetSamplerState(0, gfx::kSampAddressV, gfx::kTaddClamp);
    d.SetTexture(0, texture_.get());
    return true;
  }

  void Frame(int f, int n) {
    struct TLVertex {
      float x, y, z, rhw;
      uint32_t color;
      float u, v;
    };
    const float step = 1.0f / kCells;
    vertices_.clear();
    for (int i = 0; i < n; ++i) {
      Placement p = Place(i, f);
      float u = static_cast<float>(p.cell % kCells) * step, w = static_cast<float>(p.cell / kCells) * step;
      TLVertex a{p.x - 0.5f, p.y - 0.5f, 0, 1, 0xffffffffu, u, w};
      TLVertex b{p.x + kCell - 0.5f, p.y - 0.5f, 0, 1, 0xffffffffu, u + step, w};
      TLVertex c{p.x - 0.5f, p.y + kCell - 0.5f, 0, 1, 0xffffffffu, u, w + step};
      TLVertex e{p.x + kCell - 0.5f, p.y + kCell - 0.5f, 0, 1, 0xffffffffu, u + step, w + step};
      for (const TLVertex& t : {a, b, c, c, b, e}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&t);
        vertices_.insert(vertices_.end(), bytes, bytes + sizeof t);
      }
    }
    gfx::Device& d = *device_;
    d.Clear(gfx::kClearTarget, 0xff000000u, 1.0f, 0);
    d.BeginScene();
    const size_t quad = 6 * sizeof(TLVertex);
    for (size_t at = 0; at < vertices_.size(); at += 256 * quad) {
      auto quads = static_cast<uint32_t>(std::min<size_t>(256, (vertices_.size() - at) / quad));
      d.DrawPrimitiveUP(gfx::kPrimTriangleList, 2 * quads, &vertices_[at], sizeof(TLVertex));
    }
    d.EndScene();
  }

 private:
  gfx::System system_;
  std::unique_ptr<gfx::Device> device_;
  gfx::Ref<gfx::Texture> texture_;
  std::vector<uint8_t> vertices_;
};

// Sprites per 60 fps frame from a frame without sprites and one with n.
double SpritesAt60(const std::function<void(int, int)>& frame, int n) {
  double base = TimePerFrame([&](int f) { frame(f, 0); }, 20);
  double full = TimePerFrame([&](int f) { frame(f, n); }, 6);
  double per = std::max(full - base, 1e-9) / n;
  return (kFrameMs - base) / per;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
  Scene scene;
  if (!scene.Init()) {
    std::fprintf(stderr, "sprite bench: set-up failed\n");
    return 1;
  }
  scene.Populate(n);
  double sprites = SpritesAt60([&](int f, int k) { scene.DrawSprites(f, k); }, n);
  double quads = SpritesAt60([&](int f, int k) { scene.DeviceFrame(f, k); }, n);
  DeviceScene alone;
  if (!alone.Init()) {
    std::fprintf(stderr, "sprite bench: device set-up failed\n");
    return 1;
  }
  double device = SpritesAt60([&](int f, int k) { alone.Frame(f, k); }, n);
  std::printf("1024 x 768, one raster thread, processor time; %d animated 32 x 32 blended sprites measured\n", n);
  std::printf("sprite manager Move + Draw + device: %8.0f sprites/frame at 60 fps\n", sprites);
  std::printf("the same quads through DrawTex      : %8.0f quads/frame at 60 fps\n", quads);
  std::printf("the same quads to the device alone : %8.0f quads/frame at 60 fps\n", device);
  std::printf("sprite path / DrawTex               : %8.2f\n", sprites / quads);
  std::printf("sprite path / device alone          : %8.2f\n", sprites / device);
  return 0;
}
