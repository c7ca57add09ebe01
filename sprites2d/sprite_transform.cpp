// World values of a sprite from its local values and its parent, its
// collision rectangle, and the rectangle tests the sprite code shares.
#include <cmath>

#include "foundation/maths/shapes_2d.h"
#include "foundation/maths/vector.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_manager.h"

void Sprite::UpdateAngle() { anglef = angle + (parent ? parent->anglef : 0.0f); }

void Sprite::UpdateTransform() {
  anglef = angle;
  xf = x + off_x;
  yf = y + off_y;
  sxf = scale_x;
  syf = scale_y;
  if (current_frame) {
    xf += current_frame->x;
    yf += current_frame->y;
    wf = current_frame->w * scale_x;
    hf = current_frame->h * scale_y;
  } else {
    wf = w * scale_x;
    hf = h * scale_y;
  }
  bool visible;
  if (parent) {
    const Sprite* p = parent;
    if (!Has(SPRITE_STATE_IGNORE_PARENT_SCL)) {
      sxf = p->sxf * scale_x;
      syf = p->syf * scale_y;
      wf *= p->sxf;
      hf *= p->syf;
    }
    if (Has(SPRITE_STATE_SCALEPOS)) {
      xf *= sxf;
      yf *= syf;
    }
    if (!Has(SPRITE_STATE_IGNORE_PARENT_ROT) && p->anglef != 0.0f) {
      float px = xf - p->wf / 2 + wf / 2 + pivot_x;
      float py = yf - p->hf / 2 + hf / 2 + pivot_y;
      float c = std::cos(p->anglef), s = std::sin(p->anglef);
      float ox = px * c - py * s;
      float oy = px * s + py * c;
      xf = p->wf / 2 + ox - (wf / 2 + pivot_x);
      yf = p->hf / 2 + oy - (hf / 2 + pivot_y);
      anglef = p->anglef + anglef;
    }
    if (!Has(SPRITE_STATE_IGNORE_PARENT_POS)) {
      xf += p->xf;
      yf += p->yf;
    }
    visible = Has(SPRITE_STATE_VISIBLE) && p->Has(SPRITE_STATE_VISIBLE);
  } else {
    if (Has(SPRITE_STATE_SCALEPOS)) {
      xf *= scale_x;
      yf *= scale_y;
    }
    visible = Has(SPRITE_STATE_VISIBLE);
  }
  xf -= (sxf - 1.0f) * scale_px;
  yf -= (syf - 1.0f) * scale_py;
  if (Has(SPRITE_STATE_STOP)) {
    state |= SPRITE_STATE_STOPF;
    RemoveFromMoveList();
  } else {
    state &= ~SPRITE_STATE_STOPF;
    if (!Has(SPRITE_STATE_DELETED | SPRITE_STATE_IN_MOVE_LIST)) {
      SpriteManager* m = GetManager();
      if (m) m->AddToMoveList(this);
    }
  }
  SetState(SPRITE_STATE_VISIBLEF, visible);
  UpdateCollision();
}

void Sprite::UpdateTransformTree() {
  UpdateTransform();
  for (Sprite* c : children) c->UpdateTransformTree();
}

void Sprite::UpdateDynamics() {
  if (dynamics) dynamics->Update(this);
  UpdateTransform();
  for (Sprite* c : children) c->UpdateTransformTree();
}

void Sprite::UpdateCollision() {
  if (!Has(SPRITE_STATE_COLLIDE) || (parent && !parent->Has(SPRITE_STATE_COLLIDEF))) {
    state &= ~SPRITE_STATE_COLLIDEF;
    return;
  }
  state |= SPRITE_STATE_COLLIDEF;
  if (current_frame) {
    collision_x = current_frame->GetCollisionX();
    collision_y = current_frame->GetCollisionY();
    cw = current_frame->GetCollisionW();
    ch = current_frame->GetCollisionH();
  } else {
    collision_x = cx;
    collision_y = cy;
  }
  if (Has(SPRITE_STATE_SCALEPOS)) {
    collision_x *= sxf;
    collision_y *= syf;
  }
}

float Sprite::GetCollisionX() const { return (flags & 2) ? wf - cw * sxf - collision_x : collision_x; }

float Sprite::GetCollisionY() const { return (flags & 4) ? hf - ch * syf - collision_y : collision_y; }

float Sprite::GetScaledWidth() const { return scale_x * (current_frame ? current_frame->w : w); }
float Sprite::GetScaledHeight() const { return scale_y * (current_frame ? current_frame->h : h); }

bool Sprite::HasStateInChain(uint32_t bits) const {
  for (const Sprite* s = this; s; s = s->parent)
    if (s->state & bits) return true;
  return false;
}

// ---- Rectangle tests ----

bool RectsOverlap(float x, float y, float w, float h, float x2, float y2, float w2, float h2) {
  return !(x2 > x + w - 1 || y2 > y + h - 1 || x >= x2 + w2 || y >= y2 + h2);
}

bool IntersectClipRect(float& x, float& y, float& w, float& h, float cx, float cy, float cw, float ch) {
  if (!RectsOverlap(x, y, w, h, cx, cy, cw, ch)) return false;
  if (x < cx) {
    w -= cx - x;
    x = cx;
  }
  if (y < cy) {
    h -= cy - y;
    y = cy;
  }
  if (cx + cw <= x + w - 1) w = cx + cw - x;
  if (cy + ch <= y + h - 1) h = cy + ch - y;
  return true;
}
