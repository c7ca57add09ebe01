// Sprite managers as game services, the game's sprite host, and the game's
// operations that make and end sprite managers.
#include "app/scene/game_sprites.h"

#include <utility>

#include "app/objects/game_objects.h"
#include "foundation/containers/resource_system.h"
#include "render/render_resources.h"

SpriteManagerService::SpriteManagerService(GameServices* tree, const QEN_String& service_name)
    : GameService(tree, nullptr) {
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

float GameSpriteHost::FrameTime() { return sprites_.links.frame_time(); }

SpriteManager* GameSpriteHost::DefaultManager() { return sprites_.game.Default(); }

QEN_ScriptContext* GameSpriteHost::ServiceContext(void* service) {
  return service ? static_cast<GameService*>(service)->GetContext() : nullptr;
}

bool GameSpriteHost::IsUsableTexture(QEN_Texture* texture) {
  if (!ResourceSystem::IsResource(texture)) return false;
  int32_t category = texture->category;
  return category == RESOURCE_ANITEXTURE_REF || category == RESOURCE_ANITEXTURE || category == RESOURCE_TEXTURE;
}

void GameSpriteHost::ReleaseTexture(QEN_Texture* texture) { sprites_.links.objects->ReleaseRenderObject(texture); }

void GameSpriteHost::ConsoleError(const char* text) { sprites_.links.console_error(text); }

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
  if (GameService* s = ServiceOf(manager)) sprites_.links.set_service_priority(s, priority);
}

int32_t GameSpriteHost::ManagerPriority(SpriteManager* manager) {
  GameService* s = ServiceOf(manager);
  return s ? s->priority : manager->priority;
}

void GameSpriteHost::ManagerDestroyed(SpriteManager* manager) {
  sprites_.game.Remove(manager);
  sprites_.links.untrace(manager);
}

bool GameSpriteHost::DeleteSprite(Sprite* sprite, bool release_children) {
  return sprites_.game.DeleteSprite(sprite, release_children);
}

GameSprites::GameSprites(SpriteLinks sprite_links)
    : links(std::move(sprite_links)), host(*this), natives(*this), mapper_natives(*this) {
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

SpriteManager* GameSprites::NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) {
  auto* service = new SpriteManagerService(links.services, name);
  service->Init();
  links.start_service(service);
  links.set_service_priority(service, 0);
  service->SetVisible(true);
  game.Add(&service->manager);
  QEN_String label("SpriteManager::");
  label += name;
  links.trace(context, label, &service->manager);
  return &service->manager;
}

void GameSprites::DeleteSpriteManager(SpriteManager* manager) {
  if (!manager || !game.Remove(manager)) return;
  // Ended: the game's release pass destroys it once its Move is over.
  if (GameService* s = ServiceOf(manager)) s->flags |= SERVICE_ENDED;
}

GameService* GameSprites::ServiceOrDefault(SpriteManager* manager) {
  SpriteManager* m = manager ? manager : game.Default();
  return m ? ServiceOf(m) : nullptr;
}

void GameSprites::SetSpriteManagerPriority(SpriteManager* manager, int32_t priority) {
  if (GameService* s = ServiceOrDefault(manager)) links.set_service_priority(s, priority);
}

void GameSprites::SetSpriteManagerVisible(SpriteManager* manager, bool on) {
  if (GameService* s = ServiceOrDefault(manager)) s->SetVisible(on);
}

void GameSprites::PauseSpriteManager(SpriteManager* manager) {
  if (GameService* s = ServiceOrDefault(manager)) links.pause_service(s, 0.0f);
}

void GameSprites::ResumeSpriteManager(SpriteManager* manager) {
  if (GameService* s = ServiceOrDefault(manager)) links.resume_service(s);
}
