// Scripted services: finding or compiling their class, making the service and
// its context with the named arguments, placing it in the tree, and ending it
// with its children and the services it owns.
#include "app/core/game_app.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace {

bool DerivesFromService(const QEN_ScriptObject* script_class) {
  const NativeClass* base = script_class ? script_class->GetNativeBase() : nullptr;
  return base && base->GetName().CompareNoCase(QEN_String("Service")) == 0;
}

}  // namespace

ScriptGameService* GameApp::CreateScriptObject(const QEN_String& name, const QEN_String& class_name,
                                               QEN_ScriptList* arguments, bool add_to_tree, QEN_ScriptContext* context,
                                               const char* caller, GameService* owner) {
  GameService* previous = CurrentMaster();
  if (owner) SetCurrentService((owner->flags & SERVICE_MASTER) ? owner : owner->parent);

  QEN_ScriptObject* script_class = FindScriptClass(class_name, context, !add_to_tree, caller);
  ScriptGameService* made =
      script_class ? NewScriptService(name, script_class, arguments, add_to_tree, context, caller, owner) : nullptr;
  if (owner) SetCurrentService(previous);
  return made;
}

QEN_ScriptObject* GameApp::FindScriptClass(const QEN_String& class_name, QEN_ScriptContext* context,
                                           bool inner_first, const char* caller) {
  QEN_ScriptObject* calling_class = context ? context->GetClass() : nullptr;
  if (calling_class && inner_first) {
    if (QEN_ScriptObject* inner = calling_class->FindClassByPath(class_name)) {
      if (inner->refCount > 0) ++inner->refCount;
      return inner;
    }
  }
  GameConfig& c = Config();
  const QEN_String folder = c.folders[FOLDER_GAME] + c.folders[FOLDER_SCRIPT];
  const bool prefixed = class_name.Find(QEN_String(":")) > 0;
  const QEN_String package = calling_class ? calling_class->GetPackage() : QEN_String();
  QEN_ScriptObject* script_class = nullptr;
  if (!prefixed && !package.IsEmpty()) {
    // The package's own class first, quietly.
    const int32_t level = debug_level;
    debug_level = -1;
    quiet_compile_ = true;
    script_class = CompileScript(folder, package + QEN_String(":") + class_name, nullptr, context);
    quiet_compile_ = false;
    debug_level = level;
  }
  if (!script_class) script_class = CompileScript(folder, class_name, nullptr, context);
  if (!script_class) ConsoleError((QEN_String(caller) + " :: Script Error").CStr());
  return script_class;
}

ScriptGameService* GameApp::NewScriptService(const QEN_String& name, QEN_ScriptObject* script_class,
                                             QEN_ScriptList* arguments, bool add_to_tree, QEN_ScriptContext* context,
                                             const char* caller, GameService* owner) {
  auto* service = new ScriptGameService(&ServiceTree(), owner);
  service->script_resource = script_class;
  service->name = name;
  auto* c = new MainScriptContext(this);
  c->SetScript(script_.get());
  c->Init(script_class, nullptr, service);
  c->SetName(name);
  service->context = c;
  service->BindScriptFunctions();

  const uint32_t count = arguments ? arguments->GetCount() : 0;
  if (count % 2) {
    ConsoleWarning((QEN_String(caller) + " :: Error passing parameters, odd argument number in: " + name).CStr());
  } else {
    for (uint32_t i = 0; i < count; i += 2) {
      QEN_String property;
      if (QEN_ScriptValue* key = arguments->GetValue(i)) key->GetString(property);
      QEN_ScriptObjectProperty* slot = c->FindProperty(property);
      QEN_ScriptValue* value = arguments->GetValue(i + 1);
      if (!slot) {
        ConsoleWarning((QEN_String(caller) + " :: Argument " + property + " not exists in: " + name).CStr());
        continue;
      }
      if (value) slot->Assign(*value);
    }
  }

  if (add_to_tree) {
    ServiceTree().Add(service);
    const bool moves = service->fn_move != nullptr, draws = service->fn_draw != nullptr;
    if (!moves && !draws) {
      service->fn_stop = nullptr;  // no script Stop for a service that never ran
      ServiceTree().Stop(service);
    } else if (!moves) {
      PauseService(service, 0.0f);
    } else if (!draws) {
      service->SetVisible(false);
    }
  } else {
    LinkToCallersMaster(service, context);
  }
  return service;
}

void GameApp::LinkToCallersMaster(GameService* made, QEN_ScriptContext* caller) {
  GameService* master = CurrentMaster();
  GameService* by = master ? ServiceTree().OfContext(caller) : nullptr;
  if (by && (by == master || by->parent == master)) master->AddLinkedObject(made);
}

ScriptGameService* GameApp::StartScriptService(const QEN_String& name, const QEN_String& class_name,
                                               QEN_ScriptList* arguments, GameService* owner,
                                               QEN_ScriptContext* context, bool run) {
  ScriptGameService* s =
      CreateScriptObject(name, class_name, arguments, true, context, run ? "Service_Run" : "Service_Load", owner);
  if (!s) return nullptr;
  if (owner) s->creator = owner;
  s->Init();
  if (s->context && s->context->GetStop()) {
    EndService(s, false);
    return nullptr;
  }
  if (!DerivesFromService(s->context ? s->context->GetClass() : nullptr)) {
    EndService(s, false);
    ReportScriptWarning(context, (QEN_String("<") + class_name + "> is not a service!").CStr());
    return nullptr;
  }
  if (run) {
    if (s->fn_move) {
      ServiceTree().Start(s);
    } else {
      // Draw-only and idle services keep the sleep their making gave them.
      s->Start();
      ServiceTree().Insert(s);
    }
    AddLeakTrace(context ? context : s->context, QEN_String("Service::") + name, s);
  }
  return s;
}

ScriptGameService* GameApp::RunService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                       GameService* owner, QEN_ScriptContext* context) {
  return StartScriptService(name, class_name, arguments, owner, context, true);
}

ScriptGameService* GameApp::LoadService(const QEN_String& name, const QEN_String& class_name, QEN_ScriptList* arguments,
                                        GameService* owner, QEN_ScriptContext* context) {
  return StartScriptService(name, class_name, arguments, owner, context, false);
}

bool GameApp::IsServiceInTree(const GameService* service) const { return services_.Contains(service); }

void GameApp::EndService(GameService* s, bool cascade) {
  if (!IsServiceInTree(s)) {
    Log("Service_Deleted!");
    return;
  }
  if (s->flags & SERVICE_ENDED) return;
  s->PreFinal();
  for (size_t i = s->children.size(); i-- > 0;)
    if (i < s->children.size()) EndService(s->children[i], cascade);
  if (s->flags & SERVICE_ENDED) return;
  s->flags |= SERVICE_ENDED;
  s->Stop();
  s->Final();

  const std::vector<GameService*> top = services_.List();
  for (GameService* t : top) {
    if (t->creator != s || (t->flags & SERVICE_ENDED)) continue;
    t->creator = nullptr;
    if (cascade) EndService(t, false);
  }
  if (QEN_ScriptContext* c = s->GetContext()) ScriptContextEnding(c);
  if (s->master) s->master->RemoveLinkedObject(s);
  if (Config().main_service == s) Config().main_service = nullptr;
}
