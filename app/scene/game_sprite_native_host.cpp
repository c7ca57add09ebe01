// The Sprite natives' view of the game: its manager list and each manager's
// service in the game's service tree.
#include "app/core/game_app.h"
#include "app/scene/game_sprites.h"

SpriteGame& GameSpriteNativeHost::Sprites() { return app_->Sprites(); }

SpriteManager* GameSpriteNativeHost::NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) {
  return app_->NewSpriteManager(name, context);
}

void GameSpriteNativeHost::DeleteSpriteManager(SpriteManager* manager) { app_->DeleteSpriteManager(manager); }

void GameSpriteNativeHost::SetPriority(SpriteManager* manager, int32_t priority) {
  app_->SetSpriteManagerPriority(manager, priority);
}

void GameSpriteNativeHost::SetVisible(SpriteManager* manager, bool on) { app_->SetSpriteManagerVisible(manager, on); }

void GameSpriteNativeHost::Pause(SpriteManager* manager) { app_->PauseSpriteManager(manager); }

void GameSpriteNativeHost::Resume(SpriteManager* manager) { app_->ResumeSpriteManager(manager); }

bool GameSpriteNativeHost::IsPaused(SpriteManager* manager) {
  const auto* service = static_cast<const GameService*>(manager->service);
  return service && (service->flags & SERVICE_SLEEPING) != 0;
}
