// One sprite's draw: screen placement through its manager's camera, the
// screen clip, the draw function's stages, blur trail, frame, text, children
// clipped to their parents, the animation step and the debug rectangle; and
// the visibility test that asks whether anything covers a sprite.
#include "foundation/maths/shapes_2d.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_context.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_call_arguments.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

namespace {

uint64_t g_sprite_draws = 0;

struct DrawRect {
  float x, y, w, h;
};

// The clip a sprite hands its children when it clips none itself.
DrawRect InheritedClip(const Sprite* s, const SpriteManager* m) {
  if (s->parent)
    return {s->parent->work_clip_x, s->parent->work_clip_y, s->parent->work_clip_w, s->parent->work_clip_h};
  return {static_cast<float>(m->scissor_x), static_cast<float>(m->scissor_y), static_cast<float>(m->scissor_w),
          static_cast<float>(m->scissor_h)};
}

}  // namespace

uint64_t Sprite::DrawCount() { return g_sprite_draws; }

void Sprite::CallDrawFunction(int stage, float sx, float sy, float sw, float sh) {
  if (!function_service[kDrawSlot] || !function[kDrawSlot]) return;
  QEN_ScriptContext* ctx = SpriteHost_Get()->ServiceContext(function_service[kDrawSlot]);
  if (!ctx) return;
  auto& a = SpriteCallArguments<6>::Get();
  a.values[0].SetPointer(nullptr, handle, QEN_String());
  a.values[1].SetFloat(sx);
  a.values[2].SetFloat(sy);
  a.values[3].SetFloat(sw);
  a.values[4].SetFloat(sh);
  a.values[5].SetInt(stage);
  ctx->CallFunction(function[kDrawSlot], &a.list, nullptr, ctx);
}

void Sprite::Draw() {
  ++g_sprite_draws;
  SpriteManager* m = GetManager();
  Render* render = Render::Current();
  if (!m || !render) return;
  const float g = m->DrawFactor();
  const float ox = GetCollisionX(), oy = GetCollisionY();
  auto debug_rect = [&](float sx, float sy, float sw, float sh, float pivx, float pivy) {
    float cwg = cw * sxf * g, chg = ch * syf * g;
    render->Draw().Rect(ox * g + sx, oy * g + sy, cwg, chg, debug_color, anglef,
                        pivx - (sw / 2 - (cw * sxf / 2 + ox) * g), pivy - (sh / 2 - (ch * syf / 2 + oy) * g));
  };
  float sx = (xf - m->camera_x) * g + m->draw_x;
  float sy = (yf - m->camera_y) * g + m->draw_y;
  const float sw = wf * g, sh = hf * g;
  const float pivx = pivot_x * sxf * g, pivy = pivot_y * syf * g;
  if (!Has(SPRITE_STATE_VISIBLEF)) {
    state |= SPRITE_STATE_CLIPPED;
    if (kind == SPRITE_KIND_RECT && Has(SPRITE_STATE_DEBUG) && m->debug) {
      debug_color = (debug_color & 0xFFFFFFu) | (Has(SPRITE_STATE_COLLIDEF) ? 0xFF000000u : 0x80000000u);
      debug_rect(sx, sy, sw, sh, pivx, pivy);
    }
    return;
  }
  if (Has(SPRITE_STATE_CLIP_WITH_SCREEN)) {
    if (!IntersectOrientedRects(sx, sy, sw, sh, anglef, pivx, pivy, 0.0f, 0.0f,
                                static_cast<float>(render->Screen().virtualWidth),
                                static_cast<float>(render->Screen().virtualHeight), 0.0f, 0.0f, 0.0f)) {
      state |= SPRITE_STATE_CLIPPED;
      return;
    }
  }
  state &= ~SPRITE_STATE_CLIPPED;
  if (Has(SPRITE_STATE_DRAW_STAGE0)) {
    CallDrawFunction(0, sx, sy, sw, sh);
    sx = (xf - m->camera_x) * g + m->draw_x;
    sy = (yf - m->camera_y) * g + m->draw_y;
  }
  if (current_frame) {
    SpriteFrame* f = current_frame;
    QEN_Texture* mask = GetTextureMask();
    if (blur && blur->count > 0) {
      uint32_t step = 200 / blur->count;
      uint32_t alpha = 255;
      const SpriteBlurTrail::Entry& first = blur->entries[0];
      for (uint32_t i = 0; i < blur->count; ++i) {
        const SpriteBlurTrail::Entry& e = blur->entries[i];
        render->Draw().MultiTex(f->texture, mask, nullptr, sx - (e.x - first.x), sy - (e.y - first.y), e.angle, sw, sh,
                                ((alpha & 0xFFu) << 24) | (color & 0xFFFFFFu), 0.0f, 1.0f, f->left, f->top, f->right,
                                f->bottom, flags, pivx, pivy);
        alpha -= step;
      }
    }
    if (mask)
      render->Draw().MultiTex(f->texture, mask, nullptr, sx, sy, anglef, sw, sh, color, 0.0f, 1.0f, f->left, f->top,
                              f->right, f->bottom, flags, pivx, pivy);
    else
      render->Draw().Tex(f->texture, sx, sy, anglef, sw, sh, color, 0.0f, 1.0f, f->left, f->top, f->right, f->bottom,
                         flags, pivx, pivy);
    if (!Has(SPRITE_STATE_STOPF) && !frames.empty()) {
      frame += render->Frame().FrameTime() * ani_speed;
      if (frame >= static_cast<float>(ani_end) + 1.0f) {
        ani_loops += 1;
        frame = static_cast<float>(ani_loop_start);
      }
      ClampFrame();
    }
  }
  if (text_font) {
    float fw = text_font->width, fh = text_font->height;
    if (g != 1.0f) text_font->SetSize(fw * g, fh * g, false);
    text_font->PrintRect(text_off_x * g + sx, text_off_y * g + sy, sw, sh, text, text_color, text_flags);
    if (g != 1.0f) text_font->SetSize(fw, fh, false);
  }
  if (Has(SPRITE_STATE_DRAW_STAGE1)) CallDrawFunction(1, sx, sy, sw, sh);
  if (!children.empty() && Has(SPRITE_STATE_DRAW_CHILDREN)) {
    DrawRect r;
    if (Has(SPRITE_STATE_CLIP_CHILDREN)) {
      render->Draw().SetClipping(work_clip_x, work_clip_y, work_clip_w, work_clip_h);
      r = {work_clip_x, work_clip_y, work_clip_w, work_clip_h};
    } else {
      r = InheritedClip(this, m);
      work_clip_x = r.x, work_clip_y = r.y, work_clip_w = r.w, work_clip_h = r.h;
    }
    // A child's draw may change the list: walk by index against the live size.
    for (size_t i = 0; i < children.size(); ++i) {
      Sprite* c = children[i];
      float cx0 = (c->xf - m->camera_x + c->clip_x) * g + m->draw_x;
      float cy0 = (c->yf - m->camera_y + c->clip_y) * g + m->draw_y;
      float cw0 = (c->clip_w < 0 ? c->wf : c->clip_w) * g;
      float ch0 = (c->clip_h < 0 ? c->hf : c->clip_h) * g;
      bool overlap = IntersectClipRect(cx0, cy0, cw0, ch0, r.x, r.y, r.w, r.h);
      if (overlap) c->work_clip_x = cx0, c->work_clip_y = cy0, c->work_clip_w = cw0, c->work_clip_h = ch0;
      if (overlap || c->anglef != 0.0f) c->Draw();
    }
    DrawRect back = InheritedClip(this, m);
    render->Draw().SetClipping(back.x, back.y, back.w, back.h);
  }
  if (Has(SPRITE_STATE_DRAW_STAGE2)) CallDrawFunction(2, sx, sy, sw, sh);
  if (Has(SPRITE_STATE_DEBUG) && m->debug && Has(SPRITE_STATE_COLLIDEF)) debug_rect(sx, sy, sw, sh, pivx, pivy);
}

// ---- Visibility ----

bool Sprite::ContainsRect(float rx, float ry, float rw, float rh) const {
  if (Has(SPRITE_STATE_VISIBLEF) && rx >= xf && ry >= yf && xf + wf - 1 >= rx + rw - 1 && yf + hf - 1 >= ry + rh - 1)
    return true;
  for (const Sprite* c : children)
    if (c->ContainsRect(rx, ry, rw, rh)) return true;
  return false;
}

void Sprite::UpdateChildClips() {
  for (Sprite* c : children) {
    float rx = c->xf + c->clip_x, ry = c->yf + c->clip_y;
    float rw = c->clip_w < 0 ? c->wf : c->clip_w, rh = c->clip_h < 0 ? c->hf : c->clip_h;
    if (Has(SPRITE_STATE_CLIP_CHILDREN)) {
      if (!IntersectClipRect(rx, ry, rw, rh, work_clip_x, work_clip_y, work_clip_w, work_clip_h)) continue;
    }
    c->work_clip_x = rx, c->work_clip_y = ry, c->work_clip_w = rw, c->work_clip_h = rh;
    c->UpdateChildClips();
  }
}

bool Sprite::CheckVisibility() {
  if (!Has(SPRITE_STATE_VISIBLEF)) return false;
  Render* render = Render::Current();
  float screen_w = render ? static_cast<float>(render->Screen().virtualWidth) : 0.0f;
  float screen_h = render ? static_cast<float>(render->Screen().virtualHeight) : 0.0f;
  if (!IntersectOrientedRects(xf, yf, wf, hf, anglef, GetScaledPivotX(), GetScaledPivotY(), 0.0f, 0.0f, screen_w,
                              screen_h, 0.0f, 0.0f, 0.0f))
    return false;
  if (manager) {
    for (const Sprite* other : manager->Roots())
      if (other != this && other->z >= z && other->ContainsRect(xf, yf, wf, hf)) return false;
  }
  if (!parent) return true;
  if (!parent->CheckVisibility()) return false;
  parent->UpdateChildClips();
  const Sprite* p = parent;
  if (!RectsOverlap(xf, yf, wf, hf, p->work_clip_x, p->work_clip_y, p->work_clip_w, p->work_clip_h)) return false;
  size_t i0 = 0;
  while (i0 < p->children.size() && p->children[i0] != this) ++i0;
  for (size_t i = 0; i < p->children.size(); ++i) {
    const Sprite* sib = p->children[i];
    if (sib == this) continue;
    if ((sib->z > z || (sib->z == z && i > i0)) && sib->ContainsRect(xf, yf, wf, hf)) return false;
  }
  return true;
}
