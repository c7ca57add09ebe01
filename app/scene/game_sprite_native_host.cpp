// The Sprite natives' view of the game: its manager list and each manager's
// service in the game's service tree.
#include "app/scene/game_sprites.h"

SpriteGame& GameSpriteNativeHost::Sprites() { return sprites_.game; }

SpriteManager* GameSpriteNativeHost::NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) {
  return sprites_.NewSpriteManager(name, context);
}

void GameSpriteNativeHost::DeleteSpriteManager(SpriteManager* manager) { sprites_.DeleteSpriteManager(manager); }

void GameSpriteNativeHost::SetPriority(SpriteManager* manager, int32_t priority) {
  sprites_.SetSpriteManagerPriority(manager, priority);
}

void GameSpriteNativeHost::SetVisible(SpriteManager* manager, bool on) {
  sprites_.SetSpriteManagerVisible(manager, on);
}

void GameSpriteNativeHost::Pause(SpriteManager* manager) { sprites_.PauseSpriteManager(manager); }

void GameSpriteNativeHost::Resume(SpriteManager* manager) { sprites_.ResumeSpriteManager(manager); }

bool GameSpriteNativeHost::IsPaused(SpriteManager* manager) {
  const auto* service = static_cast<const GameService*>(manager->service);
  return service && (service->flags & SERVICE_SLEEPING) != 0;
}
