// The sprite manager's lists and per-frame passes: making sprites, adopting
// and detaching roots, the move walk that survives sprites deleting
// themselves, the deferred free, the draw pass and the manager's properties.
#include "sprites2d/sprite_manager.h"

#include <algorithm>

#include "foundation/core/log.h"
#include "render/render.h"
#include "script/runtime/qen_script_value.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_log.h"
#include "sprites2d/sprite_host.h"

namespace {

int g_live_managers = 0;

}  // namespace

SpriteManager::SpriteManager() {
  handle_ = HandleRegister(this, type_mask);
  ++g_live_managers;
}

SpriteManager::~SpriteManager() {
  Destroy();
  HandleUnregister(handle_);
  if (--g_live_managers == 0) SpriteOrphans_FreeAll();
}

void SpriteManager::Init() {
  camera_x = camera_y = 0.0f;
  camera_clip_x = camera_clip_y = camera_clip_w = camera_clip_h = 0.0f;
  draw_x = draw_y = 0.0f;
  zoom = draw_scale = 1.0f;
  Render* render = Render::Current();
  draw_w = render ? static_cast<float>(render->Screen().virtualWidth) : 0.0f;
  draw_h = render ? static_cast<float>(render->Screen().virtualHeight) : 0.0f;
  debug = debug_3d = false;
  Phy2D_SetLogCallback(Phy2D_LogToEngine);
  physics_.SetDebugDraw(Phy2D_DrawDebugLine);
  physics_.SetStepMode(Phy2DSceneManager::kStepByFrameTime);
  physics_.SetStepDivider(SpriteHost_Get()->PhysicsDivider());
  physics_.SetStop(true);
}

// ---- Sprites and lists ----

Sprite* SpriteManager::NewSprite(const QEN_String& sprite_name) {
  auto* s = new Sprite(sprite_name);
  s->manager = this;
  s->state |= SPRITE_STATE_VISIBLE | SPRITE_STATE_FILTER | SPRITE_STATE_VISIBLEF | SPRITE_STATE_CLIP_WITH_SCREEN |
              SPRITE_STATE_DRAW_CHILDREN;
  s->kind = SPRITE_KIND_SPRITE;
  roots_.push_back(s);
  AddToMoveList(s);
  return s;
}

Sprite* SpriteManager::AddRect(const QEN_String& sprite_name, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* s = new Sprite(sprite_name);
  s->manager = this;
  s->kind = SPRITE_KIND_RECT;
  s->state |= SPRITE_STATE_FILTER | SPRITE_STATE_COLLIDE | SPRITE_STATE_STOP | SPRITE_STATE_CLIP_WITH_SCREEN |
              SPRITE_STATE_DRAW_CHILDREN;
  s->x = static_cast<float>(x);
  s->y = static_cast<float>(y);
  s->w = s->cw = static_cast<float>(static_cast<uint32_t>(w));
  s->h = s->ch = static_cast<float>(static_cast<uint32_t>(h));
  roots_.push_back(s);
  // World values and collision at once: a rectangle is never moved.
  s->UpdateTransform();
  return s;
}

Sprite* SpriteManager::AddGroup(const QEN_String& sprite_name, int32_t x, int32_t y, int32_t w, int32_t h) {
  Sprite* s = AddRect(sprite_name, x, y, w, h);
  s->kind = SPRITE_KIND_GROUP;
  s->state &= ~SPRITE_STATE_STOP;
  s->state |= SPRITE_STATE_VISIBLE | SPRITE_STATE_VISIBLEF;
  s->UpdateTransform();  // joins the move list
  return s;
}

void SpriteManager::AddToMoveList(Sprite* sprite) {
  if (sprite->move_list_owner == this) return;
  // One move list at a time: the one that holds it always knows.
  if (sprite->move_list_owner) sprite->move_list_owner->RemoveFromMoveList(sprite);
  move_list_.push_back(sprite);
  sprite->move_list_owner = this;
  sprite->state |= SPRITE_STATE_IN_MOVE_LIST;
}

void SpriteManager::RemoveFromMoveList(Sprite* sprite) {
  if (sprite->move_list_owner != this) return;
  auto it = std::find(move_list_.begin(), move_list_.end(), sprite);
  if (it != move_list_.end()) move_list_.erase(it);
  sprite->move_list_owner = nullptr;
  sprite->state &= ~SPRITE_STATE_IN_MOVE_LIST;
}

bool SpriteManager::Adopt(Sprite* sprite) {
  if (sprite->manager == this || std::find(roots_.begin(), roots_.end(), sprite) != roots_.end()) return false;
  if (sprite->manager) sprite->manager->Detach(sprite);
  roots_.push_back(sprite);
  sprite->manager = this;
  if (!sprite->Has(SPRITE_STATE_DELETED | SPRITE_STATE_IN_MOVE_LIST)) AddToMoveList(sprite);
  return true;
}

bool SpriteManager::Detach(Sprite* sprite) {
  auto it = std::find(roots_.begin(), roots_.end(), sprite);
  if (it == roots_.end()) return false;
  RemoveFromMoveList(sprite);
  for (size_t i = 0; i < roots_.size(); ++i)
    if (roots_[i]->parent == sprite) roots_[i]->Unparent();
  roots_.erase(std::find(roots_.begin(), roots_.end(), sprite));
  sprite->manager = nullptr;
  return true;
}

bool SpriteManager::RemoveSprite(Sprite* sprite, bool release_children) {
  if (std::find(roots_.begin(), roots_.end(), sprite) == roots_.end()) return false;
  for (int32_t i = static_cast<int32_t>(roots_.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(roots_.size())) continue;
    Sprite* r = roots_[static_cast<size_t>(i)];
    if (r->parent != sprite) continue;
    if (release_children)
      r->Release();
    else
      r->Unparent();
  }
  sprite->Release();
  return true;
}

Sprite* SpriteManager::FindSprite(const QEN_String& sprite_name) const {
  for (Sprite* s : roots_)
    if (s->name.CompareNoCase(sprite_name) == 0) return s;
  return nullptr;
}

bool SpriteManager::ChangeSpriteOrder(Sprite* sprite1, Sprite* sprite2, bool after) {
  return SpriteList_ChangeOrder(roots_, sprite1, sprite2, after);
}

void SpriteManager::SortSprites() { SpriteList_SortByZ(roots_); }

bool SpriteManager::Contains(const Sprite* sprite) const {
  for (const Sprite* r : roots_)
    if (r->IsSelfOrDescendant(sprite)) return true;
  return false;
}

uint32_t SpriteManager::CountSprites(uint32_t mask) const {
  uint32_t n = 0;
  for (const Sprite* r : roots_)
    if (r->state & mask) n += 1 + r->CountChildren(0xFFFFFFFFu);
  return n;
}

void SpriteManager::FreeSprite(Sprite* sprite) {
  sprite->Dispose();
  delete sprite;
}

void SpriteManager::RemoveAllSprites(bool release) {
  for (Sprite* s : move_list_) {
    s->state &= ~SPRITE_STATE_IN_MOVE_LIST;
    s->move_list_owner = nullptr;
  }
  move_list_.clear();
  if (release) {
    for (int32_t i = static_cast<int32_t>(roots_.size()) - 1; i >= 0; --i)
      if (i < static_cast<int32_t>(roots_.size())) roots_[static_cast<size_t>(i)]->Release();
    return;
  }
  std::vector<Sprite*> roots;
  roots.swap(roots_);
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    Sprite* s = *it;
    s->manager = nullptr;
    s->parent = nullptr;
  }
  // Children of these roots must not be adopted back into this manager.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) FreeSprite(*it);
  move_list_.clear();
  roots_.clear();
}

void SpriteManager::FreePending() {
  // A sprite disposed here may release others: take the list as it grows.
  while (!pending_.empty()) {
    std::vector<Sprite*> batch;
    batch.swap(pending_);
    for (Sprite* s : batch) FreeSprite(s);
  }
}

bool SpriteManager::CheckCollision(SpriteCollisionQuery* query) {
  SpriteCollision_Run(roots_, query);
  return query->results && !query->results->empty();
}

bool SpriteManagers_CheckCollision(const std::vector<SpriteManager*>& managers, SpriteCollisionQuery* query) {
  int32_t limit = query->limit;
  size_t start = query->results ? query->results->size() : 0;
  for (SpriteManager* m : managers) {
    if (limit > 0) query->limit = limit - static_cast<int32_t>((query->results ? query->results->size() : 0) - start);
    if (limit > 0 && query->limit < 1) break;
    m->CheckCollision(query);
  }
  return query->results && !query->results->empty();
}

// ---- Passes ----

void SpriteManager::Move() {
  if (destroyed_) return;
  ++in_move_;
  physics_.Step(SpriteHost_Get()->FrameTime());
  int32_t i = static_cast<int32_t>(move_list_.size()) - 1;
  while (i >= 0) {
    move_list_[static_cast<size_t>(i)]->Move();
    if (i < static_cast<int32_t>(move_list_.size()))
      --i;
    else
      i = static_cast<int32_t>(move_list_.size()) - 1;
  }
  --in_move_;
  // A nested Move (a move or draw function running a whole pass) must not
  // free a sprite the outer walk is still inside.
  if (in_move_ > 0 || in_draw_ > 0) return;
  FreePending();
  RunRequestedDestroy();
}

void SpriteManager::RunRequestedDestroy() {
  if (!destroy_requested_ || in_move_ > 0 || in_draw_ > 0) return;
  destroy_requested_ = false;
  Destroy();
}

void SpriteManager::Draw() { DrawPass(false); }

void SpriteManager::DrawVisibleRoots() { DrawPass(true); }

void SpriteManager::DrawPass(bool visible_only) {
  if (destroyed_) return;
  Render* render = Render::Current();
  if (!render) return;
  int saved[4] = {render->Clip2D()[0], render->Clip2D()[1], render->Clip2D()[2], render->Clip2D()[3]};
  ++in_draw_;
  for (size_t i = 0; i < roots_.size(); ++i)
    if (!visible_only || roots_[i]->Has(SPRITE_STATE_VISIBLEF)) roots_[i]->Draw();
  if (debug) DrawDebug(render);
  --in_draw_;
  render->Draw().SetClipping(static_cast<float>(saved[0]), static_cast<float>(saved[1]), static_cast<float>(saved[2]),
                             static_cast<float>(saved[3]));
  RunRequestedDestroy();
}

void SpriteManager::DrawDebug(Render* render) {
  const float g = DrawFactor();
  if (camera_clip_w != 0.0f && camera_clip_h != 0.0f) {
    float d = camera_clip_x * g + draw_x, e = camera_clip_y * g + draw_y;
    float f = camera_clip_w * g, h = camera_clip_h * g;
    render->Draw().Rect(d, e, f, h, 0xFFFF00FFu, 0.0f, 0.0f, 0.0f);
    render->Draw().Rect(d + 2, e + 2, f - 4, h - 4, 0xFFFF00FFu, 0.0f, 0.0f, 0.0f);
    render->Draw().Rect(-10 * g, -10 * g, 20 * g, 20 * g, 0xFFFF00FFu, 0.0f, 0.0f, 0.0f);
    render->Draw().Line(0, -10 * g, 0, 10 * g, 0xFFFF0000u);
    render->Draw().Line(-10 * g, 0, 10 * g, 0, 0xFFFF0000u);
  }
  if (Phy2DDebugDraw* dd = physics_.DebugDraw()) {
    dd->SetRenderScale(g);
    dd->SetCamera(draw_x - camera_x * g, draw_y - camera_y * g);
  }
  physics_.DrawDebugData();
}

void SpriteManager::Destroy() {
  // The walk on the stack still holds sprites this would free.
  if (in_move_ > 0 || in_draw_ > 0) {
    destroy_requested_ = true;
    return;
  }
  if (destroyed_) return;
  destroyed_ = true;
  RemoveAllSprites(false);
  // Released sprites still waiting are this manager's to free as well.
  FreePending();
  for (Phy2DBody* body : edge_bodies_)
    if (body->Scene()) body->Scene()->DeleteBody(body);
  edge_bodies_.clear();
  SpriteHost_Get()->ManagerDestroyed(this);
}

// ---- Properties ----

bool SpriteManager::SetProperty(int32_t id, const QEN_ScriptValue& v) {
  switch (id) {
    case SPRITEMANAGER_DEBUG: debug = v.GetBool(); return true;
    case SPRITEMANAGER_VISIBLE: SpriteHost_Get()->SetManagerVisible(this, v.GetBool()); return true;
    case SPRITEMANAGER_PRIORITY: SpriteHost_Get()->SetManagerPriority(this, v.GetInt()); return true;
    case SPRITEMANAGER_CAMERA_POSX: camera_x = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_POSY: camera_y = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_CLIPX: camera_clip_x = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_CLIPY: camera_clip_y = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_CLIPW: camera_clip_w = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_CLIPH: camera_clip_h = v.GetFloat(); return true;
    case SPRITEMANAGER_CAMERA_ZOOM: zoom = v.GetFloat(); return true;
    case SPRITEMANAGER_DRAW_X: draw_x = v.GetFloat(); return true;
    case SPRITEMANAGER_DRAW_Y: draw_y = v.GetFloat(); return true;
    case SPRITEMANAGER_DRAW_W: draw_w = v.GetFloat(); return true;
    case SPRITEMANAGER_DRAW_H: draw_h = v.GetFloat(); return true;
    case SPRITEMANAGER_DRAW_SCALE: draw_scale = v.GetFloat(); return true;
    case SPRITEMANAGER_SCISSOR: scissor_enabled = v.GetBool(); return true;
    case SPRITEMANAGER_SCISSOR_X: scissor_x = v.GetInt(); return true;
    case SPRITEMANAGER_SCISSOR_Y: scissor_y = v.GetInt(); return true;
    case SPRITEMANAGER_SCISSOR_W: scissor_w = v.GetInt() + 2; return true;
    case SPRITEMANAGER_SCISSOR_H: scissor_h = v.GetInt() + 2; return true;
    default: return false;
  }
}

bool SpriteManager::GetProperty(int32_t id, QEN_ScriptValue& r) {
  switch (id) {
    case SPRITEMANAGER_DEBUG: r.SetBool(debug ? 1 : 0); return true;
    case SPRITEMANAGER_VISIBLE: r.SetBool(SpriteHost_Get()->ManagerVisible(this) ? 1 : 0); return true;
    case SPRITEMANAGER_PRIORITY: r.SetInt(SpriteHost_Get()->ManagerPriority(this)); return true;
    case SPRITEMANAGER_CAMERA_POSX: r.SetFloat(camera_x); return true;
    case SPRITEMANAGER_CAMERA_POSY: r.SetFloat(camera_y); return true;
    case SPRITEMANAGER_CAMERA_CLIPX: r.SetFloat(camera_clip_x); return true;
    case SPRITEMANAGER_CAMERA_CLIPY: r.SetFloat(camera_clip_y); return true;
    case SPRITEMANAGER_CAMERA_CLIPW: r.SetFloat(camera_clip_w); return true;
    case SPRITEMANAGER_CAMERA_CLIPH: r.SetFloat(camera_clip_h); return true;
    case SPRITEMANAGER_CAMERA_ZOOM: r.SetFloat(zoom); return true;
    case SPRITEMANAGER_NUM_SPRITES: r.SetUInt(static_cast<uint32_t>(roots_.size())); return true;
    case SPRITEMANAGER_DRAW_X: r.SetFloat(draw_x); return true;
    case SPRITEMANAGER_DRAW_Y: r.SetFloat(draw_y); return true;
    case SPRITEMANAGER_DRAW_W: r.SetFloat(draw_w); return true;
    case SPRITEMANAGER_DRAW_H: r.SetFloat(draw_h); return true;
    case SPRITEMANAGER_DRAW_SCALE: r.SetFloat(draw_scale); return true;
    case SPRITEMANAGER_SCISSOR: r.SetBool(scissor_enabled ? 1 : 0); return true;
    case SPRITEMANAGER_SCISSOR_X: r.SetInt(scissor_x); return true;
    case SPRITEMANAGER_SCISSOR_Y: r.SetInt(scissor_y); return true;
    case SPRITEMANAGER_SCISSOR_W: r.SetInt(scissor_w); return true;
    case SPRITEMANAGER_SCISSOR_H: r.SetInt(scissor_h); return true;
    default: return false;
  }
}
