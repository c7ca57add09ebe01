// The game's sprite managers: each runs as a game service, the game keeps
// them in order (the first is the default one) and answers the sprite
// system's questions through its host.
#pragma once
#include <functional>

#include "api/sprites2d/mapper_native_host.h"
#include "api/sprites2d/sprite_native_host.h"
#include "app/services/game_service.h"
#include "sprites2d/mapper.h"
#include "sprites2d/sprite_game.h"
#include "sprites2d/sprite_host.h"
#include "sprites2d/sprite_manager.h"

class GameObjects;

// A sprite manager in the service tree: moved and drawn by the game's pass,
// destroyed when the service ends.
class SpriteManagerService : public GameService {
 public:
  SpriteManagerService(GameServices* tree, const QEN_String& name);
  ~SpriteManagerService() override;

  void Init() override;
  void Move() override { manager.Move(); }
  void Draw() override { manager.Draw(); }
  void Destroy() override;
  // The game must not free it while its sprites are being moved or drawn.
  bool IsBusy() override { return manager.InMove() || manager.InDraw(); }

  SpriteManager manager;
};

struct GameSprites;

class GameSpriteHost : public SpriteHost {
 public:
  explicit GameSpriteHost(GameSprites& sprites) : sprites_(sprites) {}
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
  GameSprites& sprites_;
};

// The game's side of the Sprite and SpriteManager natives
// (game_sprite_native_host.cpp).
class GameSpriteNativeHost : public SpriteNativeHost {
 public:
  explicit GameSpriteNativeHost(GameSprites& sprites) : sprites_(sprites) {}
  SpriteGame& Sprites() override;
  SpriteManager* NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context) override;
  void DeleteSpriteManager(SpriteManager* manager) override;
  void SetPriority(SpriteManager* manager, int32_t priority) override;
  void SetVisible(SpriteManager* manager, bool on) override;
  void Pause(SpriteManager* manager) override;
  void Resume(SpriteManager* manager) override;
  bool IsPaused(SpriteManager* manager) override;

 private:
  GameSprites& sprites_;
};

// The game's side of the Mapper natives (game_mappers.cpp).
class GameMapperNativeHost : public MapperNativeHost {
 public:
  explicit GameMapperNativeHost(GameSprites& sprites) : sprites_(sprites) {}
  Mapper* NewMapper(const QEN_String& name, QEN_ScriptContext* context) override;
  void DeleteMapper(Mapper* mapper) override;

 private:
  GameSprites& sprites_;
};

// What the sprite managers and tile maps reach of the game: the service
// tree that owns the managers' services and its service operations, the frame time,
// the error lines, the leak trace and the object lists textures go back to.
struct SpriteLinks {
  GameServices* services = nullptr;
  GameObjects* objects = nullptr;
  std::function<float()> frame_time;
  std::function<void(const char*)> console_error;
  std::function<void(QEN_ScriptContext*, const QEN_String&, void*)> trace;
  std::function<void(void*)> untrace;
  std::function<void(GameService*)> start_service;
  std::function<void(GameService*, int32_t)> set_service_priority;
  std::function<void(GameService*, float)> pause_service;
  std::function<void(GameService*)> resume_service;
};

// What the game object holds: the manager list and the hosts, installed for
// the game's lifetime, and the operations that make and end managers and maps.
struct GameSprites {
  explicit GameSprites(SpriteLinks links);
  ~GameSprites();
  GameSprites(const GameSprites&) = delete;
  GameSprites& operator=(const GameSprites&) = delete;

  // Managers are started as services and listed in order.
  SpriteManager* NewSpriteManager(const QEN_String& name, QEN_ScriptContext* context);
  void DeleteSpriteManager(SpriteManager* manager);
  // Null: the default manager.
  void SetSpriteManagerPriority(SpriteManager* manager, int32_t priority);
  void SetSpriteManagerVisible(SpriteManager* manager, bool on);
  void PauseSpriteManager(SpriteManager* manager);
  void ResumeSpriteManager(SpriteManager* manager);
  // Tile maps (game_mappers.cpp): made traced, deleted untraced, and all
  // freed, the last first, by the final step.
  Mapper* NewMapper(const QEN_String& name, QEN_ScriptContext* context);
  void DeleteMapper(Mapper* mapper);
  void FreeMappers();

  SpriteLinks links;
  SpriteGame game;
  GameSpriteHost host;
  GameSpriteNativeHost natives;
  // Freed by the final step while the game and its renderer still live.
  MapperGame mappers;
  GameMapperNativeHost mapper_natives;

 private:
  GameService* ServiceOrDefault(SpriteManager* manager);
};
