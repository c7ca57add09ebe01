#include "app/services/game_service_host.h"

#include <utility>

#include "app/services/game_service.h"
#include "app/services/game_timers.h"
#include "foundation/core/handle_table.h"
#include "machines/framework/zk_machine.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"

static_assert(kServiceHandleMask == kServiceTypeMask, "services resolve by their own mask");
static_assert(kTimerHandleMask == kTimerTypeMask, "timers resolve by their own mask");

namespace {

GameService* S(void* service) { return static_cast<GameService*>(service); }
GameTimer* T(void* timer) { return static_cast<GameTimer*>(timer); }

class GameServiceHost final : public ServiceHost {
 public:
  explicit GameServiceHost(ServiceHostLinks links) : links_(std::move(links)) {}

  QEN_ScriptContext* ServiceContext(void* s) override { return S(s)->GetContext(); }
  QEN_String ServiceStateName(void* s) override { return S(s)->GetStateName(); }
  EngineHandle ServiceScriptClass(void* s) override { return ScriptClassHandle(ScriptClass(s)); }
  QEN_String ServiceClassName(void* s) override {
    QEN_ScriptObject* c = ScriptClass(s);
    return c ? c->GetName() : QEN_String();
  }
  void* FindService(const QEN_String& name) override { return links_.services->Find(name); }
  void* ServiceByIndex(int32_t index) override { return links_.services->Get(index); }
  int32_t CountServices() override { return links_.services->Count(); }
  void* LoadService(const QEN_String& name, const QEN_String& file, QEN_ScriptList* parameters, void* parent,
                    QEN_ScriptContext* context, bool run) override {
    return links_.load(name, file, parameters, S(parent), context, run);
  }
  void StartService(void* s) override { links_.services->Start(S(s)); }
  void StopService(void* s) override { links_.services->Stop(S(s)); }
  void PauseService(void* s, float time) override { links_.pause(S(s), time); }
  void ResumeService(void* s) override { links_.resume(S(s)); }
  void CallPause(void* s) override { S(s)->Pause(); }
  void CallResume(void* s) override { S(s)->Resume(); }
  void SetResumeOnWake(void* s) override { S(s)->flags |= SERVICE_RESUME_ON_WAKE; }
  bool IsSleeping(void* s) override { return (S(s)->flags & SERVICE_SLEEPING) != 0; }
  bool InBackgroundFrame(void* s) override { return S(s)->InBlockingRun(); }
  bool PauseResumeAutoCall() override { return links_.autocall(); }
  void EndService(void* s, bool cascade) override { links_.end(S(s), cascade); }
  bool IsEnded(void* s) override { return (S(s)->flags & SERVICE_ENDED) != 0; }
  void SetPriority(void* s, int32_t priority) override { links_.services->SetPriority(S(s), priority); }
  int32_t GetPriority(void* s) override { return S(s)->priority; }
  void SetName(void* s, const QEN_String& name) override { S(s)->name = name; }
  QEN_String GetName(void* s) override { return S(s)->name; }
  void SetParent(void* s, void* parent) override {
    GameService* service = S(s);
    if (parent) {
      AddChild(parent, s);
      return;
    }
    if (service->Parent()) {
      // Out of its parent, back where RemoveChild puts it.
      RemoveChild(service->Parent(), s);
    }
  }
  void* GetParent(void* s) override { return S(s)->Creator() ? S(s)->Creator() : S(s)->Parent(); }
  void SetVisible(void* s, bool on) override { S(s)->SetVisible(on); }
  bool GetVisible(void* s) override { return (S(s)->flags & SERVICE_VISIBLE) != 0; }
  void SetVisibleChilds(void* s, bool on) override { S(s)->SetDrawChildren(on); }
  void MoveService(void* s) override {
    if (!(S(s)->flags & SERVICE_ENDED)) S(s)->Move();
  }
  void DrawService(void* s) override {
    if (!(S(s)->flags & SERVICE_ENDED)) S(s)->Draw();
  }
  void SetMaster(void* s) override {
    if (s) links_.services->MakeMaster(S(s));
    links_.services->SetCurrent(S(s));
  }
  bool IsMaster(void* s) override { return (S(s)->flags & SERVICE_MASTER) != 0; }
  void* CurrentMaster() override { return links_.services->CurrentMaster(); }
  bool SetCallback(void* s, EngineHandle object) override {
    // Emulated machines are the objects with a callback interface; a machine
    // leaves every service that holds it when it is deleted.
    if (!object) {
      S(s)->SetAttached(nullptr);
      return true;
    }
    auto* machine = static_cast<ZK_Machine*>(HandleLookup(object, ZK_Machine::kTypeMask));
    if (!machine) return false;
    S(s)->SetAttached(machine);
    return true;
  }
  void AddChild(void* s, void* child) override {
    // A service never goes under itself or its own descendants: the tree
    // walks would never end.
    for (GameService* up = S(s); up; up = up->Parent())
      if (up == S(child)) return;
    links_.services->Detach(S(child));
    S(s)->AddChild(S(child));
  }
  void RemoveChild(void* s, void* child) override {
    GameService* c = S(child);
    // Only its own child: another parent's would end up in two lists.
    if (S(s)->IndexOfChild(c) < 0) return;
    S(s)->RemoveChild(c);
    if (c->Parent() == S(s)) c->SetParent(nullptr);
    if (c->master && c->master != c) {
      links_.services->Detach(c);
      c->master->AddChild(c);
    } else {
      c->master = nullptr;
      links_.services->Insert(c);
    }
  }
  void* FindChild(void* s, const QEN_String& name) override { return S(s)->FindChild(name); }
  int32_t CountChildren(void* s) override { return S(s)->GetChildCount(); }
  void* GetChild(void* s, int32_t index) override { return S(s)->GetChild(index); }
  int32_t CountLinkedObjects(void* s) override { return static_cast<int32_t>(S(s)->LinkedObjects().size()); }

  void* NewTimer(const QEN_String& name, QEN_ScriptContext* context, const QEN_String& function, double period,
                 bool high_resolution) override {
    GameTimer* t = links_.timers->NewScript(name, function, period, high_resolution, context);
    if (t) links_.trace(context, QEN_String("Timer::") + name, t);
    return t;
  }
  void* FindTimer(const QEN_String& name) override { return links_.timers->Find(name); }
  void DeleteTimer(void* t) override { links_.timers->Delete(T(t), false); }
  void DeleteAllTimers() override { links_.timers->DeleteAll(); }
  void StartTimer(void* t) override { links_.timers->Start(T(t)); }
  void StopTimer(void* t) override { links_.timers->Stop(T(t)); }
  void ResetTimer(void* t) override { links_.timers->Reset(T(t)); }
  void SetTimerPeriod(void* t, double period) override { links_.timers->SetPeriod(T(t), period); }
  double GetTimerPeriod(void* t) override { return T(t)->period; }
  bool IsTimerStopped(void* t) override { return T(t)->stopped != 0; }
  void SetTimerUserData(void* t, EngineHandle object, QEN_ScriptContext* context) override {
    T(t)->user_handle = object;
    T(t)->user_context = context;
  }
  EngineHandle GetTimerUserData(void* t, QEN_ScriptContext** context) override {
    *context = T(t)->user_context;
    return T(t)->user_handle;
  }
  bool SetTimerCallback(void* t, QEN_ScriptContext* target, const QEN_String& function,
                        QEN_ScriptContext* caller) override {
    QEN_ScriptObjectFunction* f = target ? target->FindFunction(function, 1) : nullptr;
    if (!f) {
      ReportScriptError(caller, (QEN_String("Event function: ") + function + " not found with 1 parameter").CStr());
      return false;
    }
    GameTimer* timer = T(t);
    if (timer->context != target) {
      if (GameService* old = links_.services->OfContext(timer->context)) old->RemoveLinkedObject(timer);
      if (GameService* now = links_.services->OfContext(target)) now->AddLinkedObject(timer);
    }
    timer->context = target;
    timer->function = f;
    return true;
  }

 private:
  ServiceHostLinks links_;

  static QEN_ScriptObject* ScriptClass(void* s) {
    QEN_ScriptContext* c = S(s)->GetContext();
    return c ? c->GetClass() : nullptr;
  }
};

}  // namespace

std::unique_ptr<ServiceHost> MakeGameServiceHost(ServiceHostLinks links) {
  return std::make_unique<GameServiceHost>(std::move(links));
}
