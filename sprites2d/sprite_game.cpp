// The game-level sprite operations over the game's list of sprite managers.
#include "sprites2d/sprite_game.h"

#include <algorithm>

#include "foundation/core/log.h"
#include "sprites2d/sprite_manager.h"

void SpriteGame::Add(SpriteManager* manager) {
  if (manager && std::find(managers_.begin(), managers_.end(), manager) == managers_.end())
    managers_.push_back(manager);
}

bool SpriteGame::Remove(SpriteManager* manager) {
  auto it = std::find(managers_.begin(), managers_.end(), manager);
  if (it == managers_.end()) return false;
  managers_.erase(it);
  return true;
}

Sprite* SpriteGame::NewSprite(const QEN_String& name, SpriteManager* manager) {
  SpriteManager* m = Pick(manager);
  return m ? m->NewSprite(name) : nullptr;
}

bool SpriteGame::DeleteSprite(Sprite* sprite, bool release_children) {
  if (!sprite) return false;
  if (sprite->Has(SPRITE_STATE_DELETED)) return true;
  if (managers_.empty()) return false;
  if (!sprite->manager) {
    sprite->Release();
    return true;
  }
  SpriteManager* m = sprite->manager;
  bool removed = m->RemoveSprite(sprite, release_children);
  if (!removed) Log("Sprite_Delete :: ERROR!! Sprite is not in manager list!");
  sprite->manager = nullptr;
  return removed;
}

Sprite* SpriteGame::FindSprite(const QEN_String& name, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= managers_.size()) {
    Log("Sprite_Find :: level wrong");
    return nullptr;
  }
  return managers_[static_cast<size_t>(index)]->FindSprite(name);
}

bool SpriteGame::CheckCollision(SpriteManager* manager, SpriteCollisionQuery* query) {
  if (manager) return manager->CheckCollision(query);
  return SpriteManagers_CheckCollision(managers_, query);
}

void SpriteGame::CopySprite(Sprite* src, Sprite* dst) {
  if (!src || !dst) return;
  dst->Copy(src);
  dst->UpdateTransform();
  for (Sprite* c : dst->children) c->UpdateTransformTree();
}

Sprite* SpriteGame::AddSpriteRect(SpriteManager* manager, const QEN_String& name, int32_t x, int32_t y, int32_t w,
                                  int32_t h) {
  SpriteManager* m = Pick(manager);
  return m ? m->AddRect(name, x, y, w, h) : nullptr;
}

Sprite* SpriteGame::AddSpriteGroup(SpriteManager* manager, const QEN_String& name, int32_t x, int32_t y, int32_t w,
                                   int32_t h) {
  SpriteManager* m = Pick(manager);
  return m ? m->AddGroup(name, x, y, w, h) : nullptr;
}

void SpriteGame::SetSpriteManagerDebug(SpriteManager* manager, bool on) {
  if (SpriteManager* m = Pick(manager)) m->debug = on;
}
