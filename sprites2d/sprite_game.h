// The game's side of the sprite system: its sprite managers in order (the
// first is the default one) and the operations sprite natives reach through
// the game. The game owns one and lists every manager it starts here.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "sprites2d/sprite.h"

class SpriteManager;

class SpriteGame {
 public:
  void Add(SpriteManager* manager);
  // False when the manager is not listed.
  bool Remove(SpriteManager* manager);
  SpriteManager* Default() const { return managers_.empty() ? nullptr : managers_.front(); }
  const std::vector<SpriteManager*>& Managers() const { return managers_; }

  // Null manager: the default one (none: null).
  Sprite* NewSprite(const QEN_String& name, SpriteManager* manager);
  bool DeleteSprite(Sprite* sprite, bool release_children);
  // By manager index; an index past the list logs and gives null.
  Sprite* FindSprite(const QEN_String& name, int32_t index);
  // Null manager: every manager in order, the limit counted across them.
  bool CheckCollision(SpriteManager* manager, SpriteCollisionQuery* query);
  void CopySprite(Sprite* src, Sprite* dst);
  Sprite* AddSpriteRect(SpriteManager* manager, const QEN_String& name, int32_t x, int32_t y, int32_t w, int32_t h);
  Sprite* AddSpriteGroup(SpriteManager* manager, const QEN_String& name, int32_t x, int32_t y, int32_t w, int32_t h);
  void SetSpriteManagerDebug(SpriteManager* manager, bool on);

 private:
  SpriteManager* Pick(SpriteManager* manager) const { return manager ? manager : Default(); }
  std::vector<SpriteManager*> managers_;
};
