// Screen fitting, which maps the game's logical resolution onto the back
// buffer, and the 2-D drawing back ends of the Render natives.
#include <cmath>

#include "app/core/game_app.h"
#include "render/render.h"

void GameApp::SetResolution(int32_t width, int32_t height) {
  GameConfig& c = Config();
  c.width = width;
  c.height = height;
  Render* r = GetRender();
  if (!r) return;
  r->SetVirtualResolution(c.inner_width, c.inner_height);
  r->SetScreenSize(width, height, 0, true);
  const int W = r->width, H = r->height;
  float lw = static_cast<float>(r->virtualWidth), lh = static_cast<float>(r->virtualHeight);
  const int mode = c.screen_adjust & 0xff;
  const int iw = c.inner_width, ih = c.inner_height;
  if (mode >= 1 && mode <= 4) {
    if ((W != iw || H != ih) && iw > 0 && ih > 0 && W > 0 && H > 0) {
      float sx = static_cast<float>(W) / static_cast<float>(iw);
      float sy = static_cast<float>(H) / static_cast<float>(ih);
      float ox = 0.0f, oy = 0.0f;
      const bool over_height = mode == 2 || mode == 4;
      if (W > H) {
        float a = static_cast<float>(iw) / static_cast<float>(ih);
        if (over_height) a /= sy;
        a /= static_cast<float>(W) / static_cast<float>(H);
        sx *= a;
        ox = (static_cast<float>(W) - static_cast<float>(iw) * sx) * 0.5f;
      } else {
        float a = static_cast<float>(ih) / static_cast<float>(iw);
        if (over_height) a /= sx;
        a /= static_cast<float>(H) / static_cast<float>(W);
        sy *= a;
        oy = (static_cast<float>(H) - static_cast<float>(ih) * sy) * 0.5f;
      }
      if (mode >= 3) {
        r->Set2DOffset(0, 0);
        lw = static_cast<float>(W) / sx;
        lh = static_cast<float>(H) / sy;
        r->SetVirtualResolution(static_cast<int>(lw), static_cast<int>(lh));
      } else {
        r->Set2DOffset(static_cast<int>(ox), static_cast<int>(oy));
      }
      r->Set2DScaleX(sx);
      r->Set2DScaleY(sy);
    }
  } else if (mode != 5) {
    r->Set2DOffset(0, 0);
  }
  r->SetViewport(0.0f, 0.0f, lw, lh);
  r->SetClipping(0.0f, 0.0f, lw, lh);
  r->FlushOperations(true, true, true, false);
}

void GameApp::DrawPixel(float x, float y, uint32_t colour) {
  if (Render* r = GetRender()) r->DrawBox(x, y, 1.0f, 1.0f, colour, r->depth2D, r->rhw2D, 0);
}

void GameApp::DrawCircle(float x, float y, float radius, uint32_t colour) {
  int j = static_cast<int>(radius);
  int i = 0;
  do {
    const float fi = static_cast<float>(i), fj = static_cast<float>(j);
    const float points[8][2] = {{x + fi, y + fj}, {x - fi, y + fj}, {x + fi, y - fj}, {x - fi, y - fj},
                                {x + fj, y + fi}, {x - fj, y + fi}, {x + fj, y - fi}, {x - fj, y - fi}};
    for (const auto& p : points) DrawPixel(p[0], p[1], colour);
    ++i;
    float rest = radius * radius - static_cast<float>(i) * static_cast<float>(i);
    j = rest > 0.0f ? static_cast<int>(std::sqrt(rest)) : 0;
  } while (i <= j);
}
