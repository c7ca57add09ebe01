// The game's side of the Service and Timer natives: the service tree and the
// timer list behind the ServiceHost interface.
#include "api/core/service_host.h"
#include "app/core/game_app.h"
#include "app/services/game_timers.h"
#include "foundation/core/handle_table.h"
#include "machines/framework/zk_machine.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/script_host.h"

static_assert(kServiceHandleMask == kServiceTypeMask, "services resolve by their own mask");
static_assert(kTimerHandleMask == kTimerTypeMask, "timers resolve by their own mask");

namespace {

GameService* S(void* service) { return static_cast<GameService*>(service); }
GameTimer* T(void* timer) { return static_cast<GameTimer*>(timer); }

class GameServiceHost final : public ServiceHost {
 public:
  GameApp* app_ = nullptr;

  QEN_ScriptContext* ServiceContext(void* s) override { return S(s)->GetContext(); }
  QEN_String ServiceStateName(void* s) override { return S(s)->GetStateName(); }
  EngineHandle ServiceScriptClass(void* s) override { return ScriptClassHandle(ScriptClass(s)); }
  QEN_String ServiceClassName(void* s) override {
    QEN_ScriptObject* c = ScriptClass(s);
    return c ? c->GetName() : QEN_String();
  }
  void* FindService(const QEN_String& name) override { return app_->ServiceTree().Find(name); }
  void* ServiceByIndex(int32_t index) override { return app_->ServiceTree().Get(index); }
  int32_t CountServices() override { return app_->ServiceTree().Count(); }
  void* LoadService(const QEN_String& name, const QEN_String& file, QEN_ScriptList* parameters, void* parent,
                    QEN_ScriptContext* context, bool run) override {
    // The native tells a missing file by the error this leaves unset.
    if (QEN_Script* script = app_->GetScript()) script->ClearError();
    return run ? app_->RunService(name, file, parameters, S(parent), context)
               : app_->LoadService(name, file, parameters, S(parent), context);
  }
  void StartService(void* s) override { app_->ServiceTree().Start(S(s)); }
  void StopService(void* s) override { app_->ServiceTree().Stop(S(s)); }
  void PauseService(void* s, float time) override { app_->PauseService(S(s), time); }
  void ResumeService(void* s) override { app_->ResumeService(S(s)); }
  void CallPause(void* s) override { S(s)->Pause(); }
  void CallResume(void* s) override { S(s)->Resume(); }
  void SetResumeOnWake(void* s) override { S(s)->flags |= SERVICE_RESUME_ON_WAKE; }
  bool IsSleeping(void* s) override { return (S(s)->flags & SERVICE_SLEEPING) != 0; }
  bool InBackgroundFrame(void* s) override { return S(s)->InBlockingRun(); }
  bool PauseResumeAutoCall() override { return app_->Config().service_autocall; }
  void EndService(void* s, bool cascade) override { app_->EndService(S(s), cascade); }
  bool IsEnded(void* s) override { return (S(s)->flags & SERVICE_ENDED) != 0; }
  void SetPriority(void* s, int32_t priority) override { app_->ServiceTree().SetPriority(S(s), priority); }
  int32_t GetPriority(void* s) override { return S(s)->priority; }
  void SetName(void* s, const QEN_String& name) override { S(s)->name = name; }
  QEN_String GetName(void* s) override { return S(s)->name; }
  void SetParent(void* s, void* parent) override {
    GameService* service = S(s);
    if (parent) {
      AddChild(parent, s);
      return;
    }
    if (service->parent) {
      // Out of its parent, back where RemoveChild puts it.
      RemoveChild(service->parent, s);
    }
  }
  void* GetParent(void* s) override { return S(s)->creator ? S(s)->creator : S(s)->parent; }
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
    if (s) app_->ServiceTree().MakeMaster(S(s));
    app_->ServiceTree().SetCurrent(S(s));
  }
  bool IsMaster(void* s) override { return (S(s)->flags & SERVICE_MASTER) != 0; }
  void* CurrentMaster() override { return app_->ServiceTree().CurrentMaster(); }
  bool SetCallback(void* s, EngineHandle object) override {
    // Emulated machines are the objects with a callback interface; a machine
    // leaves every service that holds it when it is deleted.
    if (!object) {
      S(s)->attached = nullptr;
      return true;
    }
    auto* machine = static_cast<ZK_Machine*>(HandleLookup(object, ZK_Machine::kTypeMask));
    if (!machine) return false;
    S(s)->attached = machine;
    return true;
  }
  void AddChild(void* s, void* child) override {
    // A service never goes under itself or its own descendants: the tree
    // walks would never end.
    for (GameService* up = S(s); up; up = up->parent)
      if (up == S(child)) return;
    app_->ServiceTree().Detach(S(child));
    S(s)->AddChild(S(child));
  }
  void RemoveChild(void* s, void* child) override {
    GameService* c = S(child);
    // Only its own child: another parent's would end up in two lists.
    if (S(s)->IndexOfChild(c) < 0) return;
    S(s)->RemoveChild(c);
    if (c->parent == S(s)) c->parent = nullptr;
    if (c->master && c->master != c) {
      app_->ServiceTree().Detach(c);
      c->master->AddChild(c);
    } else {
      c->master = nullptr;
      app_->ServiceTree().Insert(c);
    }
  }
  void* FindChild(void* s, const QEN_String& name) override { return S(s)->FindChild(name); }
  int32_t CountChildren(void* s) override { return S(s)->GetChildCount(); }
  void* GetChild(void* s, int32_t index) override { return S(s)->GetChild(index); }
  int32_t CountLinkedObjects(void* s) override { return static_cast<int32_t>(S(s)->linked_objects.size()); }

  void* NewTimer(const QEN_String& name, QEN_ScriptContext* context, const QEN_String& function, double period,
                 bool high_resolution) override {
    GameTimer* t = app_->Timers().NewScript(name, function, period, high_resolution, context);
    if (t) app_->AddLeakTrace(context, QEN_String("Timer::") + name, t);
    return t;
  }
  void* FindTimer(const QEN_String& name) override { return app_->Timers().Find(name); }
  void DeleteTimer(void* t) override { app_->Timers().Delete(T(t), false); }
  void DeleteAllTimers() override { app_->Timers().DeleteAll(); }
  void StartTimer(void* t) override { app_->Timers().Start(T(t)); }
  void StopTimer(void* t) override { app_->Timers().Stop(T(t)); }
  void ResetTimer(void* t) override { app_->Timers().Reset(T(t)); }
  void SetTimerPeriod(void* t, double period) override { app_->Timers().SetPeriod(T(t), period); }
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
      if (GameService* old = app_->ServiceTree().OfContext(timer->context)) old->RemoveLinkedObject(timer);
      if (GameService* now = app_->ServiceTree().OfContext(target)) now->AddLinkedObject(timer);
    }
    timer->context = target;
    timer->function = f;
    return true;
  }

 private:
  static QEN_ScriptObject* ScriptClass(void* s) {
    QEN_ScriptContext* c = S(s)->GetContext();
    return c ? c->GetClass() : nullptr;
  }
};

GameServiceHost g_service_host;

}  // namespace

ServiceHost* GameApp::GetServiceHost() {
  // Natives run on the game thread only, for the one game object.
  g_service_host.app_ = this;
  return &g_service_host;
}
