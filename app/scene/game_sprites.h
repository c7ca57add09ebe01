// The game's sprite managers: each runs as a game service, the game keeps
// them in order (the first is the default one) and answers the sprite
// system's questions through its host.
#pragma once
#include "api/sprites2d/mapper_native_host.h"
#include "api/sprites2d/sprite_native_host.h"
#include "app/services/game_service.h"
#include "sprites2d/mapper.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

class Game;
class GameApp;

// A sprite manager in the service tree: moved and drawn by the game's pass,
// destroyed when the service ends.
class SpriteManagerService : public GameService {
 public:
  SpriteManagerService(Game* game, const QEN_String& name);
  ~SpriteManagerService() override;

  void Init() override;
  void Move() override { manager.Move(); }
  void Draw() override { manager.Draw(); }
  void Destroy() override;
  // The game must not free it while its sprites are being moved or drawn.
  bool IsBusy() override { return manager.InMove() || manager.InDraw(); }

  SpriteManager manager;
};

class GameSpriteHost : public SpriteHost {
 public:
  explicit GameSpriteHost(GameApp* app) : app_(app) {}
  float FrameTime() override;
  SpriteManager* DefaultManager() override;
  QEN_ScriptContext* ServiceContext(void* service) override;
  bool IsUsableTexture(QEN_Texture* texture) override;
  void ReleaseTexture(QEN_Texture* texture) override;
  void ConsoleError(const char* text) override;
  void SetManagerVisible(SpriteManager* manager, bool on) override;
  bool ManagerVisible(SpriteManager* manager) override;
  void SetManagerPriority(SpriteManager* manager, int32_t priority) override;
  int32_t ManagerPriority(SpriteManager* manager) override;
  void ManagerDestroyed(SpriteManager* manager) override;
  bool DeleteSprite(Sprite* sprite, bool release_children) override;

 private:
  GameApp* app_;
};

// The game's side of the Sprite and SpriteManager natives
// (game_sprite_native_host.cpp).
class GameSpriteNativeHost : public SpriteNativeHost {
 public:
  explicit GameSpriteNativeHost(GameApp* app) : app_(app) {}
  SpriteGame& Sprites() override;
  SpriteManager* NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) override;
  void DeleteSpriteManager(SpriteManager* manager) override;
  void SetPriority(SpriteManager* manager, int32_t priority) override;
  void SetVisible(SpriteManager* manager, bool on) override;
  void Pause(SpriteManager* manager) override;
  void Resume(SpriteManager* manager) override;
  bool IsPaused(SpriteManager* manager) override;

 private:
  GameApp* app_;
};

// The game's side of the Mapper natives (game_mappers.cpp).
class GameMapperNativeHost : public MapperNativeHost {
 public:
  explicit GameMapperNativeHost(GameApp* app) : app_(app) {}
  Mapper* NewMapper(const QEN_String& name, QEN_ScriptContext* context) override;
  void DeleteMapper(Mapper* mapper) override;

 private:
  GameApp* app_;
};

// What the game object holds: the manager list and the host, installed for
// the game's lifetime.
struct GameSprites {
  explicit GameSprites(GameApp* app);
  ~GameSprites();
  GameSprites(const GameSprites&) = delete;
  GameSprites& operator=(const GameSprites&) = delete;

  SpriteGame game;
  GameSpriteHost host;
  GameSpriteNativeHost natives;
  // Freed by the final step while the game and its renderer still live.
  MapperGame mappers;
  GameMapperNativeHost mapper_natives;
};
