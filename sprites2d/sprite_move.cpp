// One sprite's update: dynamics, the camera test that freezes sprites
// outside the camera, the blur trail, the move function and the children.
#include "foundation/core/log.h"
#include "foundation/maths/shapes_2d.h"
#include "foundation/maths/vector.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_context.h"
#include "sprites2d/sprite.h"
#include "sprites2d/sprite_call_arguments.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

namespace {

uint64_t g_sprite_moves = 0;

// Inside the manager's camera rectangle; true when the test is off (no
// manager or a zero camera clip).
bool InCamera(const Sprite* s, const SpriteManager* m, bool* tested) {
  *tested = m && m->camera_clip_w != 0.0f && m->camera_clip_h != 0.0f;
  if (!*tested) return true;
  return IntersectOrientedRects(s->xf, s->yf, s->wf, s->hf, s->anglef, s->GetScaledPivotX(), s->GetScaledPivotY(),
                                m->camera_x + m->camera_clip_x, m->camera_y + m->camera_clip_y, m->camera_clip_w,
                                m->camera_clip_h, 0.0f, 0.0f, 0.0f);
}

// Walks a list from its end, re-checking the index after every call: a move
// may take sprites out of the list.
template <typename F>
void WalkFromEnd(std::vector<Sprite*>& list, F each) {
  int32_t i = static_cast<int32_t>(list.size()) - 1;
  while (i >= 0) {
    each(list[static_cast<size_t>(i)]);
    if (i < static_cast<int32_t>(list.size()))
      --i;
    else
      i = static_cast<int32_t>(list.size()) - 1;
  }
}

}  // namespace

uint64_t Sprite::MoveCount() { return g_sprite_moves; }

void Sprite::MoveChildrenFromEnd() {
  WalkFromEnd(children, [](Sprite* c) { c->Move(); });
}

void Sprite::Move() {
  ++g_sprite_moves;
  if (Has(SPRITE_STATE_VISIBLEF) && dynamics) UpdateDynamics();
  SpriteManager* m = GetManager();
  if (Has(SPRITE_STATE_STOP | SPRITE_STATE_STOPF)) {
    if (dynamics) dynamics->SetPaused(true);
    MoveChildrenFromEnd();
    bool tested = false;
    if (!Has(SPRITE_STATE_IGNORE_CAMERA) && InCamera(this, m, &tested) && tested) state &= ~SPRITE_STATE_STOPF;
    return;
  }
  if (!Has(SPRITE_STATE_IGNORE_CAMERA)) {
    bool tested = false;
    if (!InCamera(this, m, &tested)) {
      state &= ~SPRITE_STATE_IN_CAMERA;
      state |= SPRITE_STATE_STOPF;
      if (dynamics) dynamics->SetPaused(true);
      for (size_t i = 0; i < children.size(); ++i) children[i]->Move();
      return;
    }
    state |= SPRITE_STATE_IN_CAMERA;
  }
  if (dynamics) dynamics->SetPaused(Has(SPRITE_STATE_STOP_DYNAMICS));
  if (blur) {
    if (blur->timer <= 0.0f) {
      if (blur->count >= blur->capacity) {
        for (uint32_t i = 1; i < blur->count; ++i) blur->entries[i - 1] = blur->entries[i];
      } else {
        blur->count += 1;
      }
      blur->entries[blur->count - 1] = {xf, yf, anglef};
      blur->timer = blur->period;
    } else {
      blur->timer -= SpriteHost_Get()->FrameTime();
    }
  }
  if (function_service[kMoveSlot] && function[kMoveSlot]) {
    QEN_ScriptContext* ctx = SpriteHost_Get()->ServiceContext(function_service[kMoveSlot]);
    if (ctx) {
      auto& a = SpriteCallArguments<1>::Get();
      a.values[0].SetPointer(nullptr, handle, QEN_String());
      ctx->CallFunction(function[kMoveSlot], &a.list, nullptr, ctx);
      // The service's state runs once per update however many sprites it
      // moves; a context already running (its script moved this sprite by
      // hand) finishes its own run.
      ctx->RunOncePerPass();
    }
  }
  if (!Has(SPRITE_STATE_ONEFORALL_MOVE)) {
    MoveChildrenFromEnd();
    return;
  }
  bool any_in_camera = false;
  WalkFromEnd(children, [&](Sprite* c) {
    c->Move();
    c->state &= ~SPRITE_STATE_STOPF;
    if (c->Has(SPRITE_STATE_IN_CAMERA)) any_in_camera = true;
  });
  if (!any_in_camera) return;
  WalkFromEnd(children, [](Sprite* c) {
    if (!c->Has(SPRITE_STATE_IN_CAMERA)) {
      uint32_t had = c->state & SPRITE_STATE_IGNORE_CAMERA;
      c->state |= SPRITE_STATE_IGNORE_CAMERA;
      c->Move();
      c->state = (c->state & ~SPRITE_STATE_IGNORE_CAMERA) | had;
    }
    c->state &= ~SPRITE_STATE_STOPF;
  });
}

// ---- The host defaults ----

namespace {

SpriteHost* g_sprite_host = nullptr;

}  // namespace

void SpriteHost::ReleaseTexture(QEN_Texture* texture) {
  Render* render = Render::Current();
  if (render) render->ReleaseResource(texture);
}

void SpriteHost::ConsoleError(const char* text) { Log("%s", text); }

bool SpriteHost::DeleteSprite(Sprite* sprite, bool release_children) {
  if (!sprite || sprite->Has(SPRITE_STATE_DELETED)) return sprite != nullptr;
  if (sprite->manager) return sprite->manager->RemoveSprite(sprite, release_children);
  sprite->Release();
  return true;
}

bool SpriteHost::ProjectToScreen(float x, float y, float z, float* sx, float* sy) {
  Render* render = Render::Current();
  if (!render || !render->Context().camera) return false;
  Vec3 out;
  render->ProjectToScreen(&out, Vec3(x, y, z), nullptr);
  *sx = out.x;
  *sy = out.y;
  return true;
}
void SpriteHost::SetManagerVisible(SpriteManager* manager, bool on) { manager->visible = on; }
bool SpriteHost::ManagerVisible(SpriteManager* manager) { return manager->visible; }
void SpriteHost::SetManagerPriority(SpriteManager* manager, int32_t priority) { manager->priority = priority; }
int32_t SpriteHost::ManagerPriority(SpriteManager* manager) { return manager->priority; }

SpriteHost* SpriteHost_Get() {
  static SpriteHost defaults;
  return g_sprite_host ? g_sprite_host : &defaults;
}

void SpriteHost_Set(SpriteHost* host) { g_sprite_host = host; }
