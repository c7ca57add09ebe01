// Screen fitting, which maps the game's logical resolution onto the back
// buffer, and the 2-D drawing back ends of the Render natives.
#include "app/render/render_backends.h"

#include <algorithm>
#include <cmath>

#include "app/config/game_config.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "script/runtime/qen_script_value.h"

void GameDrawing::FitScreen(int32_t width, int32_t height) {
  GameConfig& c = Config();
  c.width = width;
  c.height = height;
  Render* r = GetRender();
  if (!r) return;
  r->SetVirtualResolution(c.inner_width, c.inner_height);
  r->SetScreenSize(width, height, 0, true);
  const int W = r->Screen().width, H = r->Screen().height;
  float lw = static_cast<float>(r->Screen().virtualWidth), lh = static_cast<float>(r->Screen().virtualHeight);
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
  r->Draw().SetViewport(0.0f, 0.0f, lw, lh);
  r->Draw().SetClipping(0.0f, 0.0f, lw, lh);
  r->FlushOperations(true, true, true, false);
}

void GameDrawing::DrawPixel(float x, float y, uint32_t colour) {
  if (Render* r = GetRender()) r->Draw().Box(x, y, 1.0f, 1.0f, colour, r->Options().depth2D, r->Options().rhw2D, 0);
}

// Eight 1 x 1 boxes per step. A huge radius would queue without end, so one
// circle stops after as many boxes as the 2-D buffer is made to hold (at
// least its default size: SP_POOL_MAX2D may make it start empty).
void GameDrawing::DrawCircle(float x, float y, float radius, uint32_t colour) {
  Render* r = GetRender();
  if (!r) return;
  if (std::isnan(radius)) radius = 0.0f;
  radius = std::clamp(radius, -1.0e9f, 1.0e9f);
  const uint32_t limit = std::max<uint32_t>(r->Queue().Capacity(RENDER_BUFFER_2D), 0x20000) / sizeof(RenderOpBox2D);
  uint32_t queued = 0;
  int j = static_cast<int>(radius);
  int i = 0;
  do {
    const float fi = static_cast<float>(i), fj = static_cast<float>(j);
    const float points[8][2] = {{x + fi, y - fj}, {x - fi, y - fj}, {x + fi, y + fj}, {x - fi, y + fj},
                                {x + fj, y - fi}, {x - fj, y - fi}, {x + fj, y + fi}, {x - fj, y + fi}};
    for (const auto& p : points) {
      if (queued++ >= limit) return;
      DrawPixel(p[0], p[1], colour);
    }
    ++i;
    float rest = radius * radius - static_cast<float>(i) * static_cast<float>(i);
    j = rest > 0.0f ? static_cast<int>(std::sqrt(rest)) : 0;
  } while (i <= j);
}

// Textured quads take the game's two draw-tex settings into their flags.
void GameDrawing::DrawTex(QEN_Texture* texture, float x, float y, float width, float height, float angle,
                          uint32_t colour, float pivot_x, float pivot_y, uint32_t flags) {
  DrawTexUV(texture, x, y, width, height, angle, colour, 0.0f, 0.0f, 1.0f, 1.0f, pivot_x, pivot_y, flags);
}

void GameDrawing::DrawTexUV(QEN_Texture* texture, float x, float y, float width, float height, float angle,
                            uint32_t colour, float u, float v, float du, float dv, float pivot_x, float pivot_y,
                            uint32_t flags) {
  Render* r = GetRender();
  if (!r) return;
  flags |= draw_tex_effect | (draw_tex_aa ? 1u : 0u);
  r->Draw().Tex(texture, x, y, angle, width, height, colour, r->Options().depth2D, r->Options().rhw2D, u, v, du, dv,
                flags, pivot_x, pivot_y);
}

void GameDrawing::DrawMultiTex(QEN_Texture* t0, QEN_Texture* t1, QEN_Texture* t2, float x, float y, float width,
                               float height, float angle, uint32_t colour, float pivot_x, float pivot_y,
                               uint32_t flags) {
  Render* r = GetRender();
  if (!r) return;
  flags |= draw_tex_effect | (draw_tex_aa ? 1u : 0u);
  r->Draw().MultiTex(t0, t1, t2, x, y, angle, width, height, colour, r->Options().depth2D, r->Options().rhw2D, 0.0f,
                     0.0f, 1.0f, 1.0f, flags, pivot_x, pivot_y);
}

// The four corners are (x, y) pairs, drawn at one depth.
void GameDrawing::DrawPoly(QEN_Texture* texture, const float corners[8], const uint32_t colours[4], float u, float v,
                           float du, float dv, uint32_t flags, float depth) {
  Render* r = GetRender();
  if (!r) return;
  float points[4][3];
  for (int i = 0; i < 4; ++i) {
    points[i][0] = corners[2 * i];
    points[i][1] = corners[2 * i + 1];
    points[i][2] = depth;
  }
  r->Draw().TexQuad(texture, points[0], points[1], points[2], points[3], colours[0], colours[1], colours[2], colours[3],
                    u, v, du, dv, flags);
}

// ---------------------------------------------------------------------------
// Render properties by id (the RP_* constants).

void GameDrawing::SetRenderProperty(int32_t id, const QEN_ScriptValue& v) {
  Render* r = GetRender();
  if (!r) {
    Log("Render :: render is not available!");
    return;
  }
  GameConfig& c = Config();
  switch (id) {
    case 0:
      draw_tex_aa = v.GetInt() != 0;
      r->Draw().SetTexFilter(draw_tex_aa);
      break;
    case 1: draw_tex_effect = static_cast<uint32_t>(v.GetInt()); break;
    case 2:
      c.inner_width = v.GetInt();
      SetResolution(r->Screen().width, r->Screen().height);
      break;
    case 3:
      c.inner_height = v.GetInt();
      SetResolution(r->Screen().width, r->Screen().height);
      break;
    case 4: r->Options().mipmapping = v.GetInt() != 0; break;
    case 8: r->SetRenderState(26, v.GetInt() != 0 ? 1u : 0u); break;
    case 9: r->Set2DScaleX(v.GetFloat()); break;
    case 10: r->Set2DScaleY(v.GetFloat()); break;
    case 11: r->Options().zMirror = v.GetInt() != 0; break;
    case 12: r->SetAmbientColor(static_cast<uint32_t>(v.GetInt())); break;
    case 13: r->Options().clearColor = static_cast<uint32_t>(v.GetInt()); break;
    case 14: r->Options().textureLock = v.GetInt() != 0; break;
    case 15: r->Options().textureQuality = v.GetInt(); break;
    case 16: r->Options().maxTextureWidth = v.GetInt(); break;
    case 17: r->Options().maxTextureHeight = v.GetInt(); break;
    case 18: r->Set2DOffset(v.GetInt(), r->Screen().offset2DY); break;
    case 19: r->Set2DOffset(r->Screen().offset2DX, v.GetInt()); break;
    case 20:
      c.width = v.GetInt();
      // A windowed game follows the new size with its window, centred again.
      if (r->DeviceSetup().displayMode == 1) links_.recentre_window();
      break;
    case 21:
      c.height = v.GetInt();
      r->ResizeBackBuffer(c.width, c.height);
      if (r->DeviceSetup().displayMode == 1) links_.recentre_window();
      break;
    case 22: r->Options().clearEnabled = v.GetBool(); break;
    case 23: r->Options().round2D = v.GetBool(); break;
    case 25: r->Options().texAddressU = v.GetUInt(); break;
    case 26: r->Options().texAddressV = v.GetUInt(); break;
    case 27:
      r->Options().texFilter = v.GetUInt();
      r->Draw().SetTexFilter(r->Options().texFilter == 2);
      break;
    case 28: r->Options().depth2D = v.GetFloat(); break;
    case 29: r->Options().rhw2D = v.GetFloat(); break;
    case 30: r->Options().alphaRef = static_cast<uint32_t>(v.GetInt()); break;
    case 31: r->SetZEnable(v.GetBool()); break;
    default: break;  // 5, 6, 7, 24 and unknown ids change nothing
  }
}

void GameDrawing::GetRenderProperty(int32_t id, QEN_ScriptValue& out) {
  Render* r = GetRender();
  if (!r) return;
  switch (id) {
    case 0: out.SetInt(draw_tex_aa ? 1 : 0); break;
    case 1: out.SetInt(static_cast<int32_t>(draw_tex_effect)); break;
    case 2: out.SetInt(r->Screen().virtualWidth); break;
    case 3: out.SetInt(r->Screen().virtualHeight); break;
    case 4: out.SetInt(r->Options().mipmapping ? 1 : 0); break;
    case 5:
    case 6:
    case 7:
    case 8: break;
    case 9: out.SetFloat(r->Screen().screenScaleX); break;
    case 10: out.SetFloat(r->Screen().screenScaleY); break;
    case 11: out.SetFloat(r->Options().zMirror ? 1.0f : 0.0f); break;
    case 12: out.SetInt(static_cast<int32_t>(r->GetAmbientColor())); break;
    case 13: out.SetInt(static_cast<int32_t>(r->Options().clearColor)); break;
    case 14: out.SetInt(r->Options().textureLock ? 1 : 0); break;
    case 15: out.SetInt(r->Options().textureQuality); break;
    case 16: out.SetInt(r->Options().maxTextureWidth); break;
    case 17: out.SetInt(r->Options().maxTextureHeight); break;
    case 18: out.SetInt(r->Screen().offset2DX); break;
    case 19: out.SetInt(r->Screen().offset2DY); break;
    case 20: out.SetInt(r->Screen().width); break;
    case 21: out.SetInt(r->Screen().height); break;
    case 22: out.SetBool(r->Options().clearEnabled ? 1 : 0); break;
    case 24: out.SetUInt(static_cast<uint32_t>(r->GetFrameCount())); break;
    case 25: out.SetInt(static_cast<int32_t>(r->Options().texAddressU)); break;
    case 26: out.SetInt(static_cast<int32_t>(r->Options().texAddressV)); break;
    case 27: out.SetInt(static_cast<int32_t>(r->Options().texFilter)); break;
    case 28: out.SetFloat(r->Options().depth2D); break;
    case 29: out.SetFloat(r->Options().rhw2D); break;
    case 30: out.SetInt(static_cast<int32_t>(r->Options().alphaRef)); break;
    case 31: out.SetBool(r->Channel(1) ? 1 : 0); break;
    case 32: out.SetInt(static_cast<int32_t>(r->DeviceSetup().colorDepth)); break;
    case 33: out.SetInt(static_cast<int32_t>(r->DeviceSetup().refreshRate)); break;
    default: out.SetInt(0); break;  // 23 and ids above 33
  }
}

void GameDrawing::GetRenderCapability(int32_t id, QEN_ScriptValue& out) {
  Render* r = GetRender();
  if (r && id == 6) out.SetBool(r->Options().pow2Textures ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Fog

void GameDrawing::SetFogEnable(bool on) {
  Render* r = GetRender();
  if (!r) return;
  r->EnableFog(on);
  r->SetRenderState(gfx::kRsFogTableMode, 0);
  r->SetRenderState(gfx::kRsFogVertexMode, 3);  // linear
  r->SetRenderState(gfx::kRsRangeFogEnable, 1);
}

void GameDrawing::SetFogStart(float distance) {
  if (Render* r = GetRender()) r->SetFogStart(distance);
}

void GameDrawing::SetFogEnd(float distance) {
  if (Render* r = GetRender()) r->SetFogEnd(distance);
}

void GameDrawing::SetFogColor(uint32_t argb) {
  if (Render* r = GetRender()) r->SetFogColor(argb);
}
