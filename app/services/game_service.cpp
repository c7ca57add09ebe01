// Services: the tree walks, the sleep count-down and the scripted service's
// bound functions, run with their master's configuration current.
#include "app/services/game_service.h"

#include <algorithm>

#include "app/config/game_config.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"

namespace {

bool Skipped(const GameService* s) { return (s->flags & (SERVICE_DISABLED | SERVICE_ENDED)) != 0; }

void SortByPriority(std::vector<GameService*>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const GameService* a, const GameService* b) { return a->priority < b->priority; });
}

}  // namespace

// Makes a service's master current for the length of a call.
class GameService::MasterScope {
 public:
  explicit MasterScope(GameService* s) : tree_(s->tree), previous_(s->tree->CurrentMaster()) {
    tree_->SetCurrent((s->flags & SERVICE_MASTER) ? s : s->master);
  }
  ~MasterScope() { tree_->SetCurrent(previous_); }
  MasterScope(const MasterScope&) = delete;
  MasterScope& operator=(const MasterScope&) = delete;

 private:
  GameServices* tree_;
  GameService* previous_;
};

GameService::GameService(GameServices* t, GameService* p) : level_id(t->LevelId()), tree(t) {
  SetCreator(p);
  if (p && ((p->flags & SERVICE_MASTER) || p->master)) {
    master = (p->flags & SERVICE_MASTER) ? p : p->master;
    Log("VERBOSE MASTER PARENT %d", static_cast<int>(reinterpret_cast<uintptr_t>(master) & 0x7fffffff));
  } else {
    master = t->CurrentMaster();
  }
  HandleRegister(this, TypeMask());
}

GameService::~GameService() {
  HandleUnregister(HandleOf(this));
  delete ConfigCopy();
}

bool GameService::InBlockingRun() {
  QEN_ScriptContext* c = GetContext();
  return c && c->GetIdleDepth() > 0;
}

bool GameService::CountDownSleep(float ftime) {
  if (sleep_time == 0.0f) return false;
  sleep_time -= ftime;
  if (sleep_time > 0.0f) return false;
  if (flags & SERVICE_RESUME_ON_WAKE) {
    Resume();
    flags &= ~SERVICE_RESUME_ON_WAKE;
  }
  flags &= ~SERVICE_SLEEPING;
  sleep_time = 0.0f;
  return true;
}

void GameService::Init() {
  for (size_t i = 0; i < Children().size(); ++i) Children()[i]->Init();
}

void GameService::Final() {
  for (size_t i = Children().size(); i-- > 0;)
    if (!Skipped(Children()[i])) Children()[i]->Final();
}

void GameService::Destroy() {
  if (GameService* p = Parent()) p->RemoveChild(this);
  SetParent(nullptr);
  master = tree->CurrentMaster();
  // Children go with their parent: through the game, which frees them.
  for (size_t i = Children().size(); i-- > 0;) {
    if (i < Children().size()) tree->Destroy(Children()[i]);
  }
  if (GameConfig* copy = ConfigCopy()) {
    if (tree->CurrentMaster() == this) tree->SetCurrent(nullptr);
    delete copy;
    SetConfigCopy(nullptr);
  }
  flags &= ~SERVICE_MASTER;
  tree->ReleaseObjects(this);
  if (lists_) lists_->children.clear();
}

void GameService::Move() {
  // The count is read at every step: a child may add or remove siblings.
  for (size_t i = 0; i < Children().size(); ++i) {
    GameService* c = Children()[i];
    if (c->flags & (SERVICE_SLEEPING | SERVICE_DISABLED | SERVICE_ENDED)) continue;
    if (c->InBlockingRun()) continue;
    c->Move();
    c->CountDownSleep(tree->FrameTime());
  }
}

void GameService::Draw() {
  if (Children().empty() || !(flags & SERVICE_DRAW_CHILDREN)) return;
  for (size_t i = 0; i < Children().size(); ++i) {
    GameService* c = Children()[i];
    if ((c->flags & SERVICE_VISIBLE) && !Skipped(c)) c->Draw();
  }
}

void GameService::Start() {
  for (size_t i = 0; i < Children().size(); ++i)
    if (!Skipped(Children()[i])) Children()[i]->Start();
}
void GameService::Stop() {
  for (size_t i = 0; i < Children().size(); ++i)
    if (!Skipped(Children()[i])) Children()[i]->Stop();
}
void GameService::Pause() {
  for (size_t i = 0; i < Children().size(); ++i)
    if (!Skipped(Children()[i])) Children()[i]->Pause();
}
void GameService::Resume() {
  for (size_t i = 0; i < Children().size(); ++i)
    if (!Skipped(Children()[i])) Children()[i]->Resume();
}

void GameService::SetVisible(bool on) {
  if (on && CanBeVisible()) flags |= SERVICE_VISIBLE;
  else flags &= ~SERVICE_VISIBLE;
}

void GameService::SetDrawChildren(bool on) {
  if (on && CanBeVisible()) flags |= SERVICE_DRAW_CHILDREN;
  else flags &= ~SERVICE_DRAW_CHILDREN;
}

void GameService::AddChild(GameService* child) {
  if (!child || (child->flags & SERVICE_ENDED)) return;
  if (child->Parent() == this && IndexOfChild(child) >= 0) return;
  if (child->Parent()) {
    child->Parent()->RemoveChild(child);
    child->SetParent(nullptr);
    child->master = tree->CurrentMaster();
  }
  std::vector<GameService*>& children = ChildList();
  bool lower = !children.empty() && child->priority < children.back()->priority;
  children.push_back(child);
  if (lower) SortByPriority(children);
  child->SetParent(this);
  if (flags & SERVICE_MASTER) child->master = this;
}

void GameService::RemoveChild(GameService* child) {
  if (!lists_) return;
  std::vector<GameService*>& children = lists_->children;
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

void GameService::ResortChildren() {
  if (lists_) SortByPriority(lists_->children);
}

int32_t GameService::IndexOfChild(const GameService* child) const {
  const std::vector<GameService*>& children = Children();
  auto it = std::find(children.begin(), children.end(), child);
  return it == children.end() ? -1 : static_cast<int32_t>(it - children.begin());
}

GameService* GameService::GetChild(int32_t index) const {
  return index >= 0 && index < GetChildCount() ? Children()[static_cast<size_t>(index)] : nullptr;
}

GameService* GameService::FindChild(const QEN_String& n) const {
  for (GameService* c : Children())
    if (c->name == n) return c;
  return nullptr;
}

void GameService::AddLinkedObject(void* object) {
  std::vector<void*>& linked = Lists().linked_objects;
  if (std::find(linked.begin(), linked.end(), object) == linked.end()) linked.push_back(object);
}

void GameService::RemoveLinkedObject(void* object) {
  if (!lists_) return;
  std::vector<void*>& linked = lists_->linked_objects;
  auto it = std::find(linked.begin(), linked.end(), object);
  if (it != linked.end()) linked.erase(it);
}

const std::vector<void*> GameService::kNoObjects;
const std::vector<GameService*> GameService::kNoServices;

void GameService::ClearSideLists() {
  if (!lists_) return;
  std::vector<void*>().swap(lists_->linked_objects);
  std::vector<void*>().swap(lists_->stopped_timers);
  if (lists_->children.empty() && !lists_->parent && !lists_->creator && !lists_->attached && !lists_->config_copy)
    lists_.reset();
}

GameService::SideLists& GameService::Lists() {
  if (!lists_) lists_ = std::make_unique<SideLists>();
  return *lists_;
}

void GameService::ForgetMaster(GameService* m) {
  for (GameService* c : Children()) {
    if (c->master == m) c->master = nullptr;
    c->ForgetMaster(m);
  }
}

// ---------------------------------------------------------------------------

ScriptGameService::ScriptGameService(GameServices* t, GameService* p) : GameService(t, p) {
  AddTypeMask(kScriptServiceTypeMask);
  // Scripts tell a scripted service by its mask: the handle keeps its number.
  HandleRegister(this, TypeMask());
}

ScriptGameService::~ScriptGameService() { delete context; }

QEN_String ScriptGameService::GetStateName() {
  if (!context || !context->GetCurrentState()) return QEN_String();
  return context->GetCurrentState()->GetName();
}

void ScriptGameService::BindScriptFunctions() {
  QEN_ScriptObject* script_class = context ? context->GetClass() : nullptr;
  if (!script_class) return;
  // Binding anew gives back the functions this service had dropped.
  int32_t number = script_class->CurrentHostTable();
  if (number < 0) {
    static const char* const kNames[ScriptServiceFunctions::kCount] = {
        "Move", "Draw", "Start", "Stop", "Pause", "Resume", "Final", "OnParentContextEnter", "OnParentContextLeave"};
    auto table = std::make_shared<ScriptServiceFunctions>();
    for (int i = 0; i < ScriptServiceFunctions::kCount; ++i)
      table->at[i] = context->FindFunction(QEN_String(kNames[i]), 0);
    number = static_cast<int32_t>(script_class->SetHostTable(std::move(table), kMaxTables));
  }
  bound_functions_ = (static_cast<uint32_t>(number) + 1) << kTableShift;
}

QEN_ScriptObjectFunction* ScriptGameService::Function(ScriptServiceFunctions::Slot slot) const {
  const uint32_t bound = bound_functions_;
  if (!(bound >> kTableShift) || (bound & (1u << slot))) return nullptr;
  // Bound only with a context and its class, and unbound when they go.
  const void* table = context->GetClass()->HostTable((bound >> kTableShift) - 1);
  return static_cast<const ScriptServiceFunctions*>(table)->at[slot];
}

bool ScriptGameService::HasMove() { return Function(ScriptServiceFunctions::kMove) != nullptr; }

QEN_ScriptObject* ScriptGameService::ScriptClass() const { return context ? context->GetClass() : nullptr; }

void ScriptGameService::CallScriptFunction(QEN_ScriptObjectFunction* function) {
  if (!context || !function) return;
  MasterScope scope(this);
  context->CallFunction(function, nullptr, nullptr, nullptr);
}

QEN_ScriptValue* ScriptGameService::CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments) {
  if (!context || !function) return nullptr;
  MasterScope scope(this);
  return context->CallFunction(function, arguments, nullptr, nullptr);
}

bool ScriptGameService::CallFunctionByName(const QEN_String& n) {
  if (!context) return false;
  QEN_ScriptObjectFunction* f = context->FindFunction(n, -1);
  if (!f) return false;
  CallScriptFunction(f);
  return true;
}

bool ScriptGameService::IsBusy() {
  if (context && context->GetRunDepth() > 0) return true;
  for (GameService* c : Children()) {
    QEN_ScriptContext* cc = c->GetContext();
    if (cc && cc->GetRunDepth() > 0) return true;
  }
  return false;
}

void ScriptGameService::StopExecution() {
  if (context) context->AbortRun();
  for (GameService* c : Children()) c->StopExecution();
}

void ScriptGameService::Init() {
  if (!(flags & SERVICE_INITIALISED)) {
    flags |= SERVICE_INITIALISED;
    if (context && context->GetClass()) {
      BindScriptFunctions();
      CallScriptFunction(context->FindFunction(QEN_String("Init"), -1));
    }
  }
  GameService::Init();
}

void ScriptGameService::PreFinal() {
  if (context) CallScriptFunction(context->FindFunction(QEN_String("PreFinal"), -1));
}

void ScriptGameService::Final() {
  GameService::Final();
  QEN_ScriptObjectFunction* f = Function(ScriptServiceFunctions::kFinal);
  DropFunction(ScriptServiceFunctions::kFinal);  // at most once
  CallScriptFunction(f);
}

void ScriptGameService::Destroy() {
  GameService::Destroy();
  flags &= ~SERVICE_INITIALISED;
  // The context goes first: it still runs the class until then.
  QEN_ScriptObject* script_class = ScriptClass();
  bound_functions_ &= (1u << kTableShift) - 1;
  delete context;
  context = nullptr;
  if (script_class) tree->ReleaseScript(script_class);
}

void ScriptGameService::Move() {
  GameService::Move();
  if ((flags & SERVICE_ENDED) || !context) return;
  MasterScope scope(this);
  if (QEN_ScriptObjectFunction* move = Function(ScriptServiceFunctions::kMove))
    context->CallFunction(move, nullptr, nullptr, nullptr);
  // Not again when a sprite's move function ran this state in this update.
  context->RunOncePerPass();
}

void ScriptGameService::Draw() {
  GameService::Draw();
  if (GameServiceCallback* machine = Attached()) machine->Draw();
  CallScriptFunction(Function(ScriptServiceFunctions::kDraw));
}

void ScriptGameService::Start() {
  CallScriptFunction(Function(ScriptServiceFunctions::kStart));
  GameService::Start();
}
void ScriptGameService::Stop() {
  GameService::Stop();
  CallScriptFunction(Function(ScriptServiceFunctions::kStop));
}
void ScriptGameService::Pause() {
  CallScriptFunction(Function(ScriptServiceFunctions::kPause));
  GameService::Pause();
}
void ScriptGameService::Resume() {
  GameService::Resume();
  CallScriptFunction(Function(ScriptServiceFunctions::kResume));
}

// Every script object is one: what few services use belongs in the side lists.
static_assert(GameService::FitsTypeMask(kServiceTypeMask) && GameService::FitsTypeMask(kScriptServiceTypeMask),
              "a service kind's mask left the byte the record keeps");
// 64 bytes is a block of the pool's 64-byte size, where 72 would take 80.
static_assert(sizeof(ScriptGameService) <= 64, "a scripted service grew past 64 bytes");
static_assert(SERVICE_DRAW_CHILDREN <= UINT16_MAX, "a service flag left the 16 bits the record keeps");
