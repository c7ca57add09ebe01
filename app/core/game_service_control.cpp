// What the application class adds over the service tree: pausing a service
// with its timers, destroying a service with what it holds, and the window's
// copy-data message.
#include <algorithm>
#include <cstring>

#include "api/core/script_containers.h"
#include "app/core/game_app.h"
#include "app/services/game_timers.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

// ---------------------------------------------------------------------------
// Pausing a service with its timers

void GameApp::PauseService(GameService* service, float time) {
  Game::PauseService(service, time);
  Timers().StopServiceTimers(service);
}

void GameApp::ResumeService(GameService* service) {
  Game::ResumeService(service);
  Timers().StartServiceTimers(service);
}

// ---------------------------------------------------------------------------
// Destroying a service

void GameApp::DestroyService(GameService* service) {
  if (!service) return;
  // The script objects forget it as their master, and it leaves their list.
  script_objects_.ForgetService(service);
  if (service->flags & SERVICE_MASTER) {
    if (CurrentMaster() == service) SetCurrentService(nullptr);
    for (GameService* s : Services()) {
      if (s->master == service) s->master = nullptr;
      s->ForgetMaster(service);
    }
  }
  // Nothing that reads its context may outlive it.
  if (QEN_ScriptContext* c = service->GetContext()) {
    watches_.ForgetContext(c);
    if (console_context == c) console_context = nullptr;
  }
  if (service == main_service_) main_service_ = nullptr;
  if (service == external_service_) {
    external_service_ = nullptr;
    external_service = nullptr;
  }
  objects_.ForgetDeletedClass(service);
  RemoveLeakTrace(service);
  Game::DestroyService(service);
}

void GameApp::ReleaseServiceObjects(GameService* service) {
  // A release may unlink the object itself: walk a copy, last first.
  std::vector<void*> objects = service->LinkedObjects();
  for (size_t i = objects.size(); i-- > 0;) ReleaseObjectByType(objects[i]);
  service->ClearSideLists();
}

// ---------------------------------------------------------------------------
// Messages of the window

void GameApp::OnCopyData(uint64_t sender, uint32_t word, uint32_t count, const void* data) {
  QEN_ScriptContext* c = MainContext();
  if (!c) return;
  Buffer* buffer = NewScriptBuffer(data ? count : 0, c);
  if (buffer && data && count) std::memcpy(buffer->GetData(), data, count);
  QEN_ScriptList arguments;
  // Windows are no engine objects: the sender travels as its low 32 bits.
  c->AddPointerArgument(&arguments, nullptr, static_cast<uint32_t>(sender), false);
  c->AddIntArgument(&arguments, static_cast<int32_t>(word), false);
  c->AddPointerArgument(&arguments, nullptr, buffer ? buffer->GetHandle() : 0, false);
  Events().FireList(SYSTEM_EVENT_COPYDATA, &arguments, false, 0);
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
}
