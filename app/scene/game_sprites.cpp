// Sprite managers as game services, the game's sprite host, and the game's
// operations that make and end sprite managers.
#include "app/scene/game_sprites.h"

#include "app/core/game_app.h"
#include "app/config/game_config.h"
#include "foundation/containers/resource_system.h"
#include "render/render_resources.h"

SpriteManagerService::SpriteManagerService(Game* game, const QEN_String& service_name)
    : GameService(&game->ServiceTree(), nullptr) {
  name = service_name;
  manager.name = service_name;
  manager.service = this;
}

SpriteManagerService::~SpriteManagerService() { manager.Destroy(); }

void SpriteManagerService::Init() {
  GameService::Init();
  manager.Init();
}

void SpriteManagerService::Destroy() {
  manager.Destroy();
  GameService::Destroy();
}

// ---- The host ----

float GameSpriteHost::FrameTime() { return app_->Config().ftime; }

SpriteManager* GameSpriteHost::DefaultManager() { return app_->Sprites().Default(); }

QEN_ScriptContext* GameSpriteHost::ServiceContext(void* service) {
  return service ? static_cast<GameService*>(service)->GetContext() : nullptr;
}

bool GameSpriteHost::IsUsableTexture(QEN_Texture* texture) {
  if (!ResourceSystem::IsResource(texture)) return false;
  int32_t category = texture->category;
  return category == RESOURCE_ANITEXTURE_REF || category == RESOURCE_ANITEXTURE || category == RESOURCE_TEXTURE;
}

void GameSpriteHost::ReleaseTexture(QEN_Texture* texture) { app_->Objects().ReleaseRenderObject(texture); }

void GameSpriteHost::ConsoleError(const char* text) { app_->ConsoleError(text); }

namespace {

GameService* ServiceOf(SpriteManager* manager) { return static_cast<GameService*>(manager->service); }

}  // namespace

void GameSpriteHost::SetManagerVisible(SpriteManager* manager, bool on) {
  if (GameService* s = ServiceOf(manager)) s->SetVisible(on);
}

bool GameSpriteHost::ManagerVisible(SpriteManager* manager) {
  GameService* s = ServiceOf(manager);
  return s ? (s->flags & SERVICE_VISIBLE) != 0 : manager->visible;
}

void GameSpriteHost::SetManagerPriority(SpriteManager* manager, int32_t priority) {
  if (GameService* s = ServiceOf(manager)) app_->SetServicePriority(s, priority);
}

int32_t GameSpriteHost::ManagerPriority(SpriteManager* manager) {
  GameService* s = ServiceOf(manager);
  return s ? s->priority : manager->priority;
}

void GameSpriteHost::ManagerDestroyed(SpriteManager* manager) {
  app_->Sprites().Remove(manager);
  app_->RemoveLeakTrace(manager);
}

bool GameSpriteHost::DeleteSprite(Sprite* sprite, bool release_children) {
  return app_->Sprites().DeleteSprite(sprite, release_children);
}

GameSprites::GameSprites(GameApp* app) : host(app), natives(app), mapper_natives(app) {
  SpriteHost_Set(&host);
  SetSpriteNativeHost(&natives);
  SetMapperNativeHost(&mapper_natives);
}

GameSprites::~GameSprites() {
  if (SpriteHost_Get() == &host) SpriteHost_Set(nullptr);
  if (GetSpriteNativeHost() == &natives) SetSpriteNativeHost(nullptr);
  if (GetMapperNativeHost() == &mapper_natives) SetMapperNativeHost(nullptr);
}

// ---- The game's operations ----

SpriteGame& GameApp::Sprites() { return sprites_->game; }

SpriteManager* GameApp::NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) {
  auto* service = new SpriteManagerService(this, name);
  service->Init();
  StartService(service);
  SetServicePriority(service, 0);
  service->SetVisible(true);
  sprites_->game.Add(&service->manager);
  QEN_String label("SpriteManager::");
  label += name;
  AddLeakTrace(context, label, &service->manager);
  return &service->manager;
}

void GameApp::DeleteSpriteManager(SpriteManager* manager) {
  if (!manager || !sprites_->game.Remove(manager)) return;
  // Ended: the game's release pass destroys it once its Move is over.
  if (GameService* s = ServiceOf(manager)) s->flags |= SERVICE_ENDED;
}

namespace {

GameService* ServiceOrDefault(GameApp* app, SpriteManager* manager) {
  SpriteManager* m = manager ? manager : app->Sprites().Default();
  return m ? ServiceOf(m) : nullptr;
}

}  // namespace

void GameApp::SetSpriteManagerPriority(SpriteManager* manager, int32_t priority) {
  if (GameService* s = ServiceOrDefault(this, manager)) SetServicePriority(s, priority);
}

void GameApp::SetSpriteManagerVisible(SpriteManager* manager, bool on) {
  if (GameService* s = ServiceOrDefault(this, manager)) s->SetVisible(on);
}

void GameApp::PauseSpriteManager(SpriteManager* manager) {
  if (GameService* s = ServiceOrDefault(this, manager)) PauseService(s, 0.0f);
}

void GameApp::ResumeSpriteManager(SpriteManager* manager) {
  if (GameService* s = ServiceOrDefault(this, manager)) ResumeService(s);
}
