// The sprite record: creation, frames and animation, the child tree, script
// function slots, release and disposal, and copying one sprite onto another.
#include "sprites2d/sprite.h"

#include <algorithm>
#include <cfloat>

#include "foundation/core/log.h"
#include "render/render_resources.h"
#include "script/runtime/qen_script_context.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

namespace {

void EraseSprite(std::vector<Sprite*>& list, Sprite* sprite) {
  auto it = std::find(list.begin(), list.end(), sprite);
  if (it != list.end()) list.erase(it);
}

void UpdateTexture(QEN_Texture* texture) {
  if (texture) texture->Update();
}

// Children a disposal left without parent or manager, by handle: a script
// may still re-home or delete them, and whatever is left goes at the end.
std::vector<EngineHandle>& Orphans() {
  static std::vector<EngineHandle> orphans;
  return orphans;
}

}  // namespace

// ---- Frames' collision rectangles ----

SpriteRect* SpriteFrame::EnsureCollision() {
  if (!collision) collision = new SpriteRect{0.0f, 0.0f, w, h};
  return collision;
}

void SpriteFrame::SetCollisionRect(const SpriteRect* rect) {
  if (!rect) {
    delete collision;
    collision = nullptr;
    return;
  }
  *EnsureCollision() = *rect;
}

// ---- Creation ----

Sprite::Sprite(const QEN_String& sprite_name) : name(sprite_name) {
  handle = HandleRegister(this, type_mask);
  Init();
}

Sprite::~Sprite() {
  HandleUnregister(handle);
  RemoveFromMoveList();
  // Disposal normally emptied these; a sprite freed without it owns nothing
  // else that must outlive it.
  for (SpriteFrame* f : frames) delete f;
  delete dynamics;
  delete blur;
}

bool Sprite::Init() {
  dynamics = nullptr;
  xf = yf = wf = hf = 0.0f;
  sxf = syf = 1.0f;
  collision_x = collision_y = anglef = 0.0f;
  manager = nullptr;
  user_data = 0;
  user_data_context = context = nullptr;
  parent = nullptr;
  x = y = off_x = off_y = w = h = 0.0f;
  z = FLT_MIN;
  scale_x = scale_y = 1.0f;
  scale_px = scale_py = 0.0f;
  type = 0;
  kind = SPRITE_KIND_SPRITE;
  state = 0;
  cx = cy = cw = ch = 0.0f;
  angle = pivot_x = pivot_y = 0.0f;
  color = 0xFFFFFFFFu;
  flags = 0;
  current_frame = nullptr;
  frame = 0.0f;
  ani_speed = 1.0f;
  ani_start = ani_end = ani_loop_start = ani_loops = 0;
  blur = nullptr;
  clip_x = clip_y = 0.0f;
  clip_w = clip_h = -1.0f;
  work_clip_x = work_clip_y = 0.0f;
  work_clip_w = work_clip_h = 1000000.0f;
  debug_color = 0xFFFFFF00u;
  texture_mask = nullptr;
  mask_enabled = false;
  scissor_x = scissor_y = 0;
  scissor_w = scissor_h = 1000000;
  text_font = nullptr;
  text_color = 0xFFFFFFFFu;
  text_flags = 0;
  text_off_x = text_off_y = 0.0f;
  for (int i = 0; i < kFunctionSlots; ++i) {
    function_service[i] = nullptr;
    function[i] = nullptr;
  }
  return true;
}

void Sprite::ReleaseTexture(QEN_Texture* texture) const {
  if (texture && Has(SPRITE_STATE_AUTORELEASE_TEXTURES)) SpriteHost_Get()->ReleaseTexture(texture);
}

// ---- Frames and animation ----

SpriteFrame* Sprite::AddFrame(QEN_Texture* texture, float fx, float fy, float fw, float fh, uint32_t index) {
  auto* added = new SpriteFrame(texture, fx, fy, fw, fh);
  if (index < frames.size())
    frames.insert(frames.begin() + index, added);
  else
    frames.push_back(added);
  if (frames.size() == 1) {
    frame = 0.0f;
    current_frame = added;
    UpdateTexture(texture);
    UpdateTransform();
  } else if (current_frame) {
    ClampFrame();
  }
  return added;
}

void Sprite::RemoveFrame(SpriteFrame* removed) {
  auto it = std::find(frames.begin(), frames.end(), removed);
  if (it == frames.end()) return;
  ReleaseTexture(removed->texture);
  frames.erase(it);
  if (current_frame == removed || frames.empty()) current_frame = nullptr;
  // A running animation must not point past the shortened list.
  if (!frames.empty()) ClampFrame();
  delete removed;
}

void Sprite::SetFrameTexture(SpriteFrame* target, QEN_Texture* texture) {
  if (!target) return;
  ReleaseTexture(target->texture);
  target->texture = texture;
  if (texture && !SpriteHost_Get()->IsUsableTexture(texture)) {
    Log("Sprite::SetFrameTexture -> ADDING TEXTURE ERROR!!! in SPRITE %s", name.CStr());
    target->texture = nullptr;
  }
}

void Sprite::ClearFrames() {
  for (SpriteFrame* f : frames) {
    ReleaseTexture(f->texture);
    delete f;
  }
  frames.clear();
  current_frame = nullptr;
  frame = 0.0f;
  ani_start = ani_end = ani_loop_start = ani_loops = 0;
}

// Keeps FRAME and the animation range inside the frame list and points the
// current frame at frames[truncated FRAME].
void Sprite::ClampFrame() {
  if (frames.empty()) {
    current_frame = nullptr;
    return;
  }
  uint32_t last = static_cast<uint32_t>(frames.size() - 1);
  ani_start = std::min(ani_start, last);
  ani_end = std::min(ani_end, last);
  ani_loop_start = std::min(ani_loop_start, last);
  if (!(frame >= 0.0f)) frame = 0.0f;
  if (frame >= static_cast<float>(last) + 1.0f) frame = static_cast<float>(last);
  current_frame = frames[static_cast<uint32_t>(frame)];
}

void Sprite::SetFrame(uint32_t index) {
  if (index >= frames.size()) return;
  frame = static_cast<float>(index);
  current_frame = frames[index];
  UpdateTexture(current_frame->texture);
  UpdateTransform();
}

void Sprite::SetAnimation(uint32_t start, uint32_t end, uint32_t loop_start) {
  if (frames.empty()) {
    current_frame = nullptr;
    return;
  }
  uint32_t last = static_cast<uint32_t>(frames.size() - 1);
  ani_start = start < frames.size() ? start : last;
  ani_end = end < frames.size() ? end : last;
  ani_loop_start = loop_start < frames.size() ? loop_start : last;
  ani_loops = 0;
  frame = static_cast<float>(ani_start);
  current_frame = frames[ani_start];
  UpdateTexture(current_frame->texture);
  UpdateTransform();
}

// ---- Tree and order ----

bool Sprite::IsSelfOrDescendant(const Sprite* other) const {
  for (const Sprite* s = other; s; s = s->parent)
    if (s == this) return true;
  return false;
}

void Sprite::RemoveFromMoveList() {
  if (move_list_owner) move_list_owner->RemoveFromMoveList(this);
  state &= ~SPRITE_STATE_IN_MOVE_LIST;
}

void Sprite::AddChild(Sprite* child) {
  // A sprite under itself would make every walk of the tree endless.
  if (!child || child->IsSelfOrDescendant(this)) return;
  if (child->parent) child->parent->RemoveChild(child);
  if (child->manager) child->manager->Detach(child);
  child->RemoveFromMoveList();
  child->parent = this;
  auto at = std::upper_bound(children.begin(), children.end(), child->z,
                             [](float key, const Sprite* s) { return key < s->z; });
  children.insert(at, child);
  child->UpdateTransformTree();
}

void Sprite::RemoveChild(Sprite* child) {
  if (!child || child->parent != this) return;
  child->RemoveFromMoveList();
  EraseSprite(children, child);
  child->parent = nullptr;
  SpriteManager* m = GetManager();
  if (m) m->Adopt(child);
}

void Sprite::Unparent() {
  bool was_moving = Has(SPRITE_STATE_IN_MOVE_LIST);
  RemoveFromMoveList();
  SpriteManager* m = manager ? manager : (parent ? parent->GetManager() : nullptr);
  manager = m;
  parent = nullptr;
  if (was_moving && !Has(SPRITE_STATE_DELETED) && m) m->AddToMoveList(this);
}

bool SpriteList_ChangeOrder(std::vector<Sprite*>& list, Sprite* sprite1, Sprite* sprite2, bool after) {
  auto it1 = std::find(list.begin(), list.end(), sprite1);
  if (it1 == list.end() || sprite1 == sprite2) return false;
  if (sprite2 && std::find(list.begin(), list.end(), sprite2) == list.end()) return false;
  list.erase(it1);
  if (!sprite2) {
    if (after)
      list.push_back(sprite1);
    else
      list.insert(list.begin(), sprite1);
    return true;
  }
  auto it2 = std::find(list.begin(), list.end(), sprite2);
  list.insert(after ? it2 + 1 : it2, sprite1);
  return true;
}

void SpriteList_SortByZ(std::vector<Sprite*>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Sprite* a, const Sprite* b) { return a->z < b->z; });
}

bool Sprite::ChangeChildOrder(Sprite* sprite1, Sprite* sprite2, bool after) {
  return SpriteList_ChangeOrder(children, sprite1, sprite2, after);
}

void Sprite::SetZ(float new_z) {
  if (new_z == z) return;
  z = new_z;
  if (manager)
    manager->SortSprites();
  else if (parent)
    SpriteList_SortByZ(parent->children);
}

SpriteManager* Sprite::GetManager() const {
  for (const Sprite* s = this; s; s = s->parent)
    if (s->manager) return s->manager;
  return nullptr;
}

void Sprite::SetFlagsDeep(uint32_t bits) {
  state |= bits;
  for (Sprite* c : children) c->SetFlagsDeep(bits);
}

void Sprite::ClearFlagsDeep(uint32_t bits) {
  state &= ~bits;
  for (Sprite* c : children) c->ClearFlagsDeep(bits);
}

uint32_t Sprite::CountChildren(uint32_t mask) const {
  uint32_t n = 0;
  for (const Sprite* c : children)
    if (c->state & mask) n += 1 + c->CountChildren(0xFFFFFFFFu);
  return n;
}

// ---- Script functions ----

bool Sprite::SetFunction(int slot, void* service, const QEN_String& function_name) {
  if (slot < 0 || slot >= kFunctionSlots) return false;
  function[slot] = nullptr;
  function_service[slot] = service;
  if (!service) return true;
  int params = slot == kMoveSlot ? 1 : 6;
  QEN_ScriptContext* ctx = SpriteHost_Get()->ServiceContext(service);
  if (ctx) function[slot] = ctx->FindFunction(function_name, params);
  if (!function[slot]) {
    Log("Function %s needs %d params", function_name.CStr(), params);
    function_service[slot] = nullptr;
    return false;
  }
  return true;
}

QEN_ScriptContext* Sprite::GetFunction(int slot) const {
  if (slot < 0 || slot >= kFunctionSlots || !function_service[slot]) return nullptr;
  return SpriteHost_Get()->ServiceContext(function_service[slot]);
}

// ---- Mask and blur ----

void Sprite::SetTextureMask(QEN_Texture* texture) {
  if (texture_mask != texture) ReleaseTexture(texture_mask);
  texture_mask = texture;
}

QEN_Texture* Sprite::GetTextureMask() const {
  for (const Sprite* s = this; s; s = s->parent) {
    if (!s->mask_enabled) return nullptr;
    if (s->texture_mask) return s->texture_mask;
  }
  return nullptr;
}

void Sprite::SetBlur(uint32_t count, float period) {
  if (count == 0) {
    delete blur;
    blur = nullptr;
    return;
  }
  if (!blur) blur = new SpriteBlurTrail();
  blur->period = period;
  blur->timer = 0.0f;
  blur->capacity = count >= SpriteBlurTrail::kEntries ? SpriteBlurTrail::kEntries - 1 : count;
  blur->count = 0;
}

// ---- Release and disposal ----

void Sprite::Release() {
  RemoveFromMoveList();
  if (Has(SPRITE_STATE_DELETED)) {
    Log("Sprite::Release -> ERROR deleted more than one time!! %s", name.CStr());
    return;
  }
  state &= ~(SPRITE_STATE_VISIBLE | SPRITE_STATE_COLLIDE | SPRITE_STATE_VISIBLEF | SPRITE_STATE_COLLIDEF);
  state |= SPRITE_STATE_STOP | SPRITE_STATE_STOPF | SPRITE_STATE_DELETED;
  SpriteManager* owner = GetManager();
  if (!owner) owner = SpriteHost_Get()->DefaultManager();
  // With no manager anywhere it waits with the orphans for the end.
  if (owner)
    owner->AddPending(this);
  else
    Orphans().push_back(handle);
  if (parent) {
    parent->RemoveChild(this);
    parent = nullptr;
  }
  if (manager) {
    manager->Detach(this);
    manager = nullptr;
  }
  RemoveFromMoveList();
}

void Sprite::Dispose() {
  SpriteManager* home = manager ? manager : (parent ? parent->GetManager() : nullptr);
  std::vector<Sprite*> kids;
  kids.swap(children);
  for (Sprite* c : kids) {
    if (c->parent != this) continue;
    c->RemoveFromMoveList();
    c->parent = nullptr;
    if (home)
      home->Adopt(c);
    else
      Orphans().push_back(c->handle);
  }
  if (parent) {
    parent->RemoveChild(this);
    parent = nullptr;
  }
  if (manager) {
    manager->Detach(this);
    manager = nullptr;
  }
  RemoveFromMoveList();
  state &= ~SPRITE_STATE_IN_MOVE_LIST;
  ReleaseTexture(texture_mask);
  texture_mask = nullptr;
  ClearFrames();
  delete dynamics;
  dynamics = nullptr;
  delete blur;
  blur = nullptr;
}

// ---- Copy ----

void Sprite::Copy(Sprite* src) {
  if (!src) return;
  if (src == this) {
    Log("Sprite::Copy -> ERROR!! Trying to copy a sprite over self");
    return;
  }
  name = src->name;
  x = src->x;
  y = src->y;
  w = src->w;
  h = src->h;
  SetZ(src->z);
  scale_x = src->scale_x;
  scale_y = src->scale_y;
  scale_px = src->scale_px;
  scale_py = src->scale_py;
  type = src->type;
  kind = src->kind;
  cx = src->cx;
  cy = src->cy;
  cw = src->cw;
  ch = src->ch;
  angle = src->angle;
  pivot_x = src->pivot_x;
  pivot_y = src->pivot_y;
  color = src->color;
  flags = src->flags;
  state = (src->state & ~SPRITE_STATE_IN_MOVE_LIST) | (state & SPRITE_STATE_IN_MOVE_LIST);
  clip_x = src->clip_x;
  clip_y = src->clip_y;
  clip_w = src->clip_w;
  clip_h = src->clip_h;
  scissor_x = src->scissor_x;
  scissor_y = src->scissor_y;
  scissor_w = src->scissor_w;
  scissor_h = src->scissor_h;
  text = src->text;
  text_font = src->text_font;
  text_color = src->text_color;
  text_flags = src->text_flags;
  text_off_x = src->text_off_x;
  text_off_y = src->text_off_y;

  ClearFrames();
  for (const SpriteFrame* f : src->frames) {
    if (f->texture && Has(SPRITE_STATE_AUTORELEASE_TEXTURES)) f->texture->refCount += 1;
    auto* copy = new SpriteFrame(f->texture, f->x, f->y, f->w, f->h);
    copy->left = f->left;
    copy->top = f->top;
    copy->right = f->right;
    copy->bottom = f->bottom;
    copy->SetCollisionRect(f->collision);
    frames.push_back(copy);
  }
  ani_speed = src->ani_speed;
  ani_start = src->ani_start;
  ani_end = src->ani_end;
  ani_loop_start = src->ani_loop_start;
  ani_loops = src->ani_loops;
  frame = src->frame;
  current_frame = nullptr;
  if (!frames.empty()) ClampFrame();
  if (src->blur) SetBlur(src->blur->capacity, src->blur->period);
}

// Run when no manager is left, so no pending list can still hold a sprite.
void SpriteOrphans_FreeAll() {
  while (!Orphans().empty()) {
    std::vector<EngineHandle> batch;
    batch.swap(Orphans());
    for (EngineHandle h : batch) {
      auto* s = static_cast<Sprite*>(HandleLookup(h, kSpriteTypeMask));
      if (!s || s->manager || s->parent) continue;
      s->Dispose();
      delete s;
    }
  }
}
