// The service tree: objects the main loop moves and draws every pass, ordered
// among their siblings by priority, that can sleep, be hidden, disabled or
// ended, and that may be masters carrying their own configuration.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/core/fixed_block_pool.h"
#include "foundation/core/qen_string.h"
#include "machines/framework/game_service_callback.h"
#include "script/runtime/script_name.h"

struct GameConfig;
class GameServices;
class ScriptGameService;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;
class QEN_ScriptObject;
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
  GameService(GameServices* tree, GameService* parent);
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
  int32_t GetChildCount() const { return static_cast<int32_t>(Children().size()); }
  GameService* FindChild(const QEN_String& name) const;
  void AddLinkedObject(void* object);
  void RemoveLinkedObject(void* object);
  void ForgetMaster(GameService* master);
  // The objects made for it (released with it) and the timers its pause
  // stopped; empty lists for a service that has none.
  const std::vector<void*>& LinkedObjects() const { return lists_ ? lists_->linked_objects : kNoObjects; }
  const std::vector<void*>& StoppedTimers() const { return lists_ ? lists_->stopped_timers : kNoObjects; }
  void AddStoppedTimer(void* timer) { Lists().stopped_timers.push_back(timer); }
  void ClearStoppedTimers() {
    if (lists_) lists_->stopped_timers.clear();
  }
  // Both lists emptied.
  void ClearSideLists();
  // The emulated machine drawn after the service; null for none.
  GameServiceCallback* Attached() const { return Side(&SideLists::attached); }
  void SetAttached(GameServiceCallback* machine) { SetSide(&SideLists::attached, machine); }
  // A master's own configuration, made by the tree and freed with the
  // service (or its Destroy); null for the others.
  GameConfig* ConfigCopy() const { return Side(&SideLists::config_copy); }
  void SetConfigCopy(GameConfig* copy) { SetSide(&SideLists::config_copy, copy); }

  // True while its script is inside a blocking run (nested frame passes).
  bool InBlockingRun();
  // One sleep count-down step; true when the service woke.
  bool CountDownSleep(float ftime);

  // The children in drawing order (an empty list for a service that has
  // none); ChildList makes the side record that holds them.
  const std::vector<GameService*>& Children() const { return lists_ ? lists_->children : kNoServices; }
  std::vector<GameService*>& ChildList() { return Lists().children; }

  // The service it is drawn under and the one that ran it: null for most
  // (every script object is a service), so both live in the side record.
  GameService* Parent() const { return Side(&SideLists::parent); }
  void SetParent(GameService* p) { SetSide(&SideLists::parent, p); }
  GameService* Creator() const { return Side(&SideLists::creator); }
  void SetCreator(GameService* c) { SetSide(&SideLists::creator, c); }

  // The handle's type mask: kServiceTypeMask and the kind bits added to it
  // (all of them in bits 40 to 47, kept in one byte of the record).
  uint64_t TypeMask() const { return static_cast<uint64_t>(type_bits_) << kTypeBitsShift; }
  void AddTypeMask(uint64_t mask) { type_bits_ |= static_cast<uint8_t>(mask >> kTypeBitsShift); }
  static constexpr bool FitsTypeMask(uint64_t mask) { return (mask & ~(uint64_t{0xFF} << kTypeBitsShift)) == 0; }

  // The flags take 16 bits (all of them below 0x10000), so that with the
  // priority and the kind they fill one word.
  GameService* master = nullptr;
  uint16_t flags = SERVICE_VISIBLE | SERVICE_DRAW_CHILDREN;
  uint8_t priority = 0;

 private:
  static constexpr unsigned kTypeBitsShift = 40;
  uint8_t type_bits_ = static_cast<uint8_t>(kServiceTypeMask >> kTypeBitsShift);

 public:
  int32_t level_id = 0;
  float sleep_time = 0.0f;

 protected:
  // The scripted service's bound functions, kept in room the record spares:
  // the low bits are the functions it dropped, the rest the number of its
  // class's table plus one (0 while unbound).
  uint32_t bound_functions_ = 0;

 public:
  ScriptName name;
  GameServices* tree;

 protected:
  // Runs a call with this service's master as the current one.
  class MasterScope;

 private:
  // What most services never have (every script object is a service), made
  // by the first entry: the parent, the creator, the children, the lists,
  // an attached machine, a master's configuration copy (owned).
  struct SideLists {
    GameService* parent = nullptr;
    GameService* creator = nullptr;
    std::vector<GameService*> children;
    std::vector<void*> linked_objects;
    std::vector<void*> stopped_timers;
    GameServiceCallback* attached = nullptr;
    GameConfig* config_copy = nullptr;
  };
  SideLists& Lists();
  // A pointer of the side record: null while there is none, and setting
  // null makes none.
  template <typename T>
  T* Side(T* SideLists::*field) const {
    return lists_ ? (*lists_).*field : nullptr;
  }
  template <typename T>
  void SetSide(T* SideLists::*field, T* value) {
    if (value || lists_) Lists().*field = value;
  }
  static const std::vector<void*> kNoObjects;
  static const std::vector<GameService*> kNoServices;
  std::unique_ptr<SideLists> lists_;
};

// The script functions a scripted service calls by name, found once per
// class and shared by its instances.
struct ScriptServiceFunctions {
  enum Slot : uint8_t { kMove, kDraw, kStart, kStop, kPause, kResume, kFinal, kParentEnter, kParentLeave, kCount };
  QEN_ScriptObjectFunction* at[kCount] = {};
};

// A service that runs a compiled script class in its own context.
// Pooled: every script object is one.
class ScriptGameService : public GameService, public PooledObject {
 public:
  ScriptGameService(GameServices* tree, GameService* parent);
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
  bool HasMove() override;
  bool IsBusy() override;
  void StopExecution() override;

  void BindScriptFunctions();
  void CallScriptFunction(QEN_ScriptObjectFunction* function);
  // The bound function of that slot; null when unbound or dropped.
  QEN_ScriptObjectFunction* Function(ScriptServiceFunctions::Slot slot) const;
  // This service no longer calls it (the class's other instances still do).
  void DropFunction(ScriptServiceFunctions::Slot slot) { bound_functions_ |= 1u << slot; }
  // The compiled class its context runs (released through the tree when
  // the service is destroyed); null without one.
  QEN_ScriptObject* ScriptClass() const;

  QEN_ScriptContext* context = nullptr;  // owned

  // A class's tables are numbered in the bits above the dropped ones.
  static constexpr unsigned kTableShift = 9;
  static constexpr uint32_t kMaxTables = (1u << (32 - kTableShift)) - 1;
  static_assert(ScriptServiceFunctions::kCount <= kTableShift, "the dropped functions overlap the table number");
};

// What the tree reaches of the game: the pause and resume that also stop a
// service's timers, the destruction that also drops what the game keeps of
// it, the release of its linked objects and of its compiled class, the
// switch to another configuration, the current and the game's own
// configuration, and the garbage-collection level new services record.
struct ServiceLinks {
  std::function<void(GameService*, float)> pause;
  std::function<void(GameService*)> resume;
  std::function<void(GameService*)> destroy;
  std::function<void(GameService*)> release_objects;
  std::function<void(QEN_ScriptObject*)> release_script;
  std::function<void(GameConfig*)> set_configuration;
  std::function<GameConfig&()> config;
  std::function<GameConfig&()> own_config;
  std::function<int32_t()> level_id;
};

// The service tree as a whole: the top-level list the main loop moves and
// draws, the current master and the configuration it carries. The game makes
// it and answers, through its links, for what a service's pause, resume and
// destruction do beyond the tree.
class GameServices {
 public:
  explicit GameServices(ServiceLinks links) : links_(std::move(links)) {}
  GameServices(const GameServices&) = delete;
  GameServices& operator=(const GameServices&) = delete;

  // Made asleep, or started, then placed.
  int32_t Add(GameService* service);
  int32_t Start(GameService* service);
  // Under its master when it has one; otherwise top-level, in priority order.
  void Insert(GameService* service);
  // False for a service in no list.
  bool Stop(GameService* service);
  bool StopAndDetach(GameService* service);
  // Off the top-level list only.
  void Detach(GameService* service);
  void SetPriority(GameService* service, int32_t priority);
  // Among the current master's children, or the top-level services.
  GameService* Find(const QEN_String& name);
  // The scripted services that have not ended, by index and counted.
  GameService* Get(int32_t n);
  int32_t Count();
  int32_t CountAwake();
  void CallFunctionInAll(const QEN_String& name);
  // The current master: its configuration becomes the current one.
  void SetCurrent(GameService* service);
  GameService* CurrentMaster() const { return current_master_; }
  void MakeMaster(GameService* service);
  // The tree's own part of a pause and resume: the flags, and for a master
  // the events of its whole branch.
  void Sleep(GameService* service, float time);
  void Wake(GameService* service);
  // The tree's own part of a destruction: the service leaves and is freed.
  void Remove(GameService* service);
  // The service a script context belongs to, anywhere in the tree, or null.
  GameService* OfContext(QEN_ScriptContext* context);
  bool Contains(const GameService* service) const;

  // One update and one draw over the top-level services.
  void MoveAll(float ftime);
  void DrawAll();
  // Destroys the ended services of the current garbage-collection level.
  void SweepEnded();
  // Destroys every top-level service, the last first; the end of the system
  // skips the disabled ones and their final calls.
  void DestroyTopLevel();
  void DestroyTopLevelAtShutdown();
  // No master current, without switching the configuration (the system ended).
  void DropCurrent() { current_master_ = nullptr; }

  const std::vector<GameService*>& List() const { return services_; }

  // What a service asks of the game through the tree.
  void Pause(GameService* service, float time) { links_.pause(service, time); }
  void Resume(GameService* service) { links_.resume(service); }
  void Destroy(GameService* service) { links_.destroy(service); }
  void ReleaseObjects(GameService* service) { links_.release_objects(service); }
  void ReleaseScript(QEN_ScriptObject* script_class) { links_.release_script(script_class); }
  int32_t LevelId() const { return links_.level_id(); }
  float FrameTime() const;

 private:
  void SweepEnded(std::vector<GameService*>& list, bool top);

  ServiceLinks links_;
  std::vector<GameService*> services_;
  bool resort_ = false;
  GameService* current_master_ = nullptr;
};
