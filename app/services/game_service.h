// The service tree: objects the main loop moves and draws every pass, ordered
// among their siblings by priority, that can sleep, be hidden, disabled or
// ended, and that may be masters carrying their own configuration.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"
#include "machines/framework/game_service_callback.h"

class Game;
struct GameConfig;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;
class QEN_ScriptObjectFunction;

// Service flags.
constexpr uint32_t SERVICE_INITIALISED = 0x02;
constexpr uint32_t SERVICE_SLEEPING = 0x08;
constexpr uint32_t SERVICE_DISABLED = 0x10;
constexpr uint32_t SERVICE_ENDED = 0x20;
constexpr uint32_t SERVICE_VISIBLE = 0x40;
constexpr uint32_t SERVICE_RESUME_ON_WAKE = 0x80;
constexpr uint32_t SERVICE_MASTER = 0x100;
constexpr uint32_t SERVICE_DRAW_CHILDREN = 0x400;

constexpr uint64_t kServiceTypeMask = 0x200ull << 32;
constexpr uint64_t kScriptServiceTypeMask = 0x600ull << 32;

// What a service (or an object attached to one, such as an emulated machine)
// answers to: the machines' callback interface is the services' own.
using GameServiceCallback = QEN_GameServiceCallback;

class GameService : public GameServiceCallback {
 public:
  GameService(Game* game, GameService* parent);
  ~GameService() override;
  GameService(const GameService&) = delete;
  GameService& operator=(const GameService&) = delete;

  // Callback operations.
  void Init() override;
  void PreFinal() override {}
  void Final() override;
  void Destroy() override;
  void Move() override;
  void Draw() override;
  void Start() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;

  virtual QEN_ScriptContext* GetContext() { return nullptr; }
  virtual QEN_String GetStateName() { return QEN_String(); }
  // False when there is no context or no such function.
  virtual bool CallFunctionByName(const QEN_String& name) { return false; }
  // The function's result, run with the master current; null without a script.
  virtual QEN_ScriptValue* CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments) {
    return nullptr;
  }
  virtual bool HasMove() { return true; }
  virtual bool CanBeVisible() { return true; }
  virtual bool IsBusy() { return false; }
  virtual void StopExecution() {}

  void SetVisible(bool on);
  void SetDrawChildren(bool on);
  void AddChild(GameService* child);
  void RemoveChild(GameService* child);
  void ResortChildren();
  int32_t IndexOfChild(const GameService* child) const;
  GameService* GetChild(int32_t index) const;
  int32_t GetChildCount() const { return static_cast<int32_t>(children.size()); }
  GameService* FindChild(const QEN_String& name) const;
  void AddLinkedObject(void* object);
  void RemoveLinkedObject(void* object);
  void ForgetMaster(GameService* master);

  // True while its script is inside a blocking run (nested frame passes).
  bool InBlockingRun();
  // One sleep count-down step; true when the service woke.
  bool CountDownSleep(float ftime);

  uint64_t type_mask = kServiceTypeMask;
  std::vector<GameService*> children;
  GameService* master = nullptr;
  GameService* parent = nullptr;
  GameService* creator = nullptr;
  uint32_t flags = SERVICE_VISIBLE | SERVICE_DRAW_CHILDREN;
  int32_t level_id = 0;
  GameServiceCallback* attached = nullptr;
  float sleep_time = 0.0f;
  uint8_t priority = 0;
  QEN_String name;
  Game* game;
  std::vector<void*> linked_objects;
  std::vector<void*> stopped_timers;
  GameConfig* config_copy = nullptr;

 protected:
  // Runs a call with this service's master as the current one.
  class MasterScope;
};

// A service that runs a compiled script class in its own context.
class ScriptGameService : public GameService {
 public:
  ScriptGameService(Game* game, GameService* parent);
  ~ScriptGameService() override;

  void Init() override;
  void PreFinal() override;
  void Final() override;
  void Destroy() override;
  void Move() override;
  void Draw() override;
  void Start() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;

  QEN_ScriptContext* GetContext() override { return context; }
  QEN_String GetStateName() override;
  bool CallFunctionByName(const QEN_String& name) override;
  QEN_ScriptValue* CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments) override;
  bool HasMove() override { return fn_move != nullptr; }
  bool IsBusy() override;
  void StopExecution() override;

  void BindScriptFunctions();
  void CallScriptFunction(QEN_ScriptObjectFunction* function);

  QEN_ScriptContext* context = nullptr;  // owned
  void* script_resource = nullptr;       // the compiled class, released through the game
  QEN_ScriptObjectFunction *fn_move = nullptr, *fn_draw = nullptr, *fn_start = nullptr,
                           *fn_stop = nullptr, *fn_pause = nullptr, *fn_resume = nullptr,
                           *fn_final = nullptr, *fn_parent_enter = nullptr, *fn_parent_leave = nullptr;
};
