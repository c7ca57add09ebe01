// Scripted services: finding or compiling their class, making the service and
// its context with the named arguments, placing it in the tree, and ending it
// with its children and the services it owns.
#include "app/services/game_script_services.h"

#include "app/config/game_config.h"
#include "app/services/game_service.h"
#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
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

ScriptGameService* GameScriptServices::CreateObject(const QEN_String& name, const QEN_String& class_name,
                                                    QEN_ScriptList* arguments, bool add_to_tree,
                                                    QEN_ScriptContext* context, const char* caller,
                                                    GameService* owner) {
  GameService* previous = links_.services->CurrentMaster();
  if (owner) links_.services->SetCurrent((owner->flags & SERVICE_MASTER) ? owner : owner->Parent());

  QEN_ScriptObject* script_class = FindClass(class_name, context, !add_to_tree, caller);
  ScriptGameService* made =
      script_class ? NewService(name, script_class, arguments, add_to_tree, context, caller, owner) : nullptr;
  if (owner) links_.services->SetCurrent(previous);
  return made;
}

QEN_ScriptObject* GameScriptServices::FindClass(const QEN_String& class_name, QEN_ScriptContext* context,
                                                bool inner_first, const char* caller) {
  QEN_ScriptObject* calling_class = context ? context->GetClass() : nullptr;
  if (calling_class && inner_first) {
    if (QEN_ScriptObject* inner = calling_class->FindClassByPath(class_name)) {
      if (inner->refCount > 0) ++inner->refCount;
      return inner;
    }
  }
  GameConfig& c = links_.config();
  const QEN_String folder = c.folders[FOLDER_GAME] + c.folders[FOLDER_SCRIPT];
  const bool prefixed = class_name.Find(QEN_String(":")) > 0;
  const QEN_String package = calling_class ? calling_class->GetPackage() : QEN_String();
  QEN_ScriptObject* script_class = nullptr;
  if (!prefixed && !package.IsEmpty()) {
    // The package's own class first, quietly.
    const int32_t level = *links_.debug_level;
    *links_.debug_level = -1;
    links_.quiet_compile(true);
    script_class = links_.compile(folder, package + QEN_String(":") + class_name, context);
    links_.quiet_compile(false);
    *links_.debug_level = level;
  }
  if (!script_class) script_class = links_.compile(folder, class_name, context);
  if (!script_class) links_.console_error((QEN_String(caller) + " :: Script Error").CStr());
  return script_class;
}

ScriptGameService* GameScriptServices::NewService(const QEN_String& name, QEN_ScriptObject* script_class,
                                                  QEN_ScriptList* arguments, bool add_to_tree,
                                                  QEN_ScriptContext* context, const char* caller, GameService* owner) {
  auto* service = new ScriptGameService(links_.services, owner);
  service->name = name;
  QEN_ScriptContext* c = links_.new_context();
  c->SetScript(links_.script());
  c->Init(script_class, nullptr, service);
  c->SetName(service->name);
  service->context = c;
  service->BindScriptFunctions();

  const uint32_t count = arguments ? arguments->GetCount() : 0;
  if (count % 2) {
    links_.console_warning(
        (QEN_String(caller) + " :: Error passing parameters, odd argument number in: " + name).CStr());
  } else {
    for (uint32_t i = 0; i < count; i += 2) {
      QEN_String property;
      if (QEN_ScriptValue* key = arguments->GetValue(i)) key->GetString(property);
      QEN_ScriptObjectProperty* slot = c->FindProperty(property);
      QEN_ScriptValue* value = arguments->GetValue(i + 1);
      if (!slot) {
        links_.console_warning((QEN_String(caller) + " :: Argument " + property + " not exists in: " + name).CStr());
        continue;
      }
      if (value) slot->Assign(*value);
    }
  }

  if (add_to_tree) {
    links_.services->Add(service);
    const bool moves = service->Function(ScriptServiceFunctions::kMove) != nullptr,
               draws = service->Function(ScriptServiceFunctions::kDraw) != nullptr;
    if (!moves && !draws) {
      service->DropFunction(ScriptServiceFunctions::kStop);  // no script Stop for a service that never ran
      links_.services->Stop(service);
    } else if (!moves) {
      links_.services->Pause(service, 0.0f);
    } else if (!draws) {
      service->SetVisible(false);
    }
  } else {
    LinkToCallersMaster(service, context);
  }
  return service;
}

void GameScriptServices::LinkToCallersMaster(GameService* made, QEN_ScriptContext* caller) {
  GameService* master = links_.services->CurrentMaster();
  GameService* by = master ? links_.services->OfContext(caller) : nullptr;
  if (by && (by == master || by->Parent() == master)) master->AddLinkedObject(made);
}

ScriptGameService* GameScriptServices::Start(const QEN_String& name, const QEN_String& class_name,
                                             QEN_ScriptList* arguments, GameService* owner, QEN_ScriptContext* context,
                                             bool run) {
  ScriptGameService* s =
      CreateObject(name, class_name, arguments, true, context, run ? "Service_Run" : "Service_Load", owner);
  if (!s) return nullptr;
  if (owner) s->SetCreator(owner);
  s->Init();
  if (s->context && s->context->GetStop()) {
    End(s, false);
    return nullptr;
  }
  if (!DerivesFromService(s->context ? s->context->GetClass() : nullptr)) {
    End(s, false);
    ReportScriptWarning(context, (QEN_String("<") + class_name + "> is not a service!").CStr());
    return nullptr;
  }
  if (run) {
    if (s->Function(ScriptServiceFunctions::kMove)) {
      links_.services->Start(s);
    } else {
      // Draw-only and idle services keep the sleep their making gave them.
      s->Start();
      links_.services->Insert(s);
    }
    links_.trace(context ? context : s->context, QEN_String("Service::") + name, s);
  }
  return s;
}

ScriptGameService* GameScriptServices::Run(const QEN_String& name, const QEN_String& class_name,
                                           QEN_ScriptList* arguments, GameService* owner, QEN_ScriptContext* context) {
  return Start(name, class_name, arguments, owner, context, true);
}

ScriptGameService* GameScriptServices::Load(const QEN_String& name, const QEN_String& class_name,
                                            QEN_ScriptList* arguments, GameService* owner, QEN_ScriptContext* context) {
  return Start(name, class_name, arguments, owner, context, false);
}

bool GameScriptServices::InTree(const GameService* service) const { return links_.services->Contains(service); }

void GameScriptServices::End(GameService* s, bool cascade) {
  if (!InTree(s)) {
    Log("Service_Deleted!");
    return;
  }
  if (s->flags & SERVICE_ENDED) return;
  s->PreFinal();
  for (size_t i = s->Children().size(); i-- > 0;)
    if (i < s->Children().size()) End(s->Children()[i], cascade);
  if (s->flags & SERVICE_ENDED) return;
  s->flags |= SERVICE_ENDED;
  s->Stop();
  s->Final();

  const std::vector<GameService*> top = links_.services->List();
  for (GameService* t : top) {
    if (t->Creator() != s || (t->flags & SERVICE_ENDED)) continue;
    t->SetCreator(nullptr);
    if (cascade) End(t, false);
  }
  if (QEN_ScriptContext* c = s->GetContext()) links_.context_ending(c);
  if (s->master) s->master->RemoveLinkedObject(s);
  if (links_.config().main_service == s) links_.config().main_service = nullptr;
}
