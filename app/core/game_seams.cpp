// The game's side of the seams lower layers call back through, and the
// system events fired with ready value lists (dropped files).
#include "app/core/game_seams.h"

#include "app/core/game.h"
#include "app/loop/game_signals.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

void* GameServiceEvents::FindService(QEN_ScriptContext* context) { return game_->ServiceTree().OfContext(context); }

QEN_ScriptValue* GameServiceEvents::CallService(void* service, QEN_ScriptObjectFunction* function,
                                                QEN_ScriptList* arguments, int32_t) {
  return static_cast<GameService*>(service)->CallFunction(function, arguments);
}

void GameRenderEvents::Init(int event_count) {
  if (events_->GetEventCount() == 0) events_->Init(static_cast<uint32_t>(event_count));
  else events_->Resize(static_cast<uint32_t>(event_count));
}

void GameRenderEvents::Fire(int event, const char* argument) {
  events_->Fire(event, QEN_String(argument ? argument : ""), false, 0);
}

void GameRenderLines::DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) {
  if (Render* render = game_->GetRender()) render->Draw().Line(x0, y0, x1, y1, colour);
}

void GameMeshEvents::PostDeferredEvent(int32_t kind, void* object) { game_->Signals().Post(kind, object); }
void GameMeshEvents::CancelDeferredEvents(int32_t kind, void* object) {
  game_->Signals().RemoveHandler(kind, nullptr, object);
}
void GameMeshEvents::RegisterDeferredListener(int32_t kind, MeshEventListener callback, void* object,
                                              const QEN_Array* arguments) {
  game_->Signals().AddHandler(kind, callback, object, arguments);
}

void Game::FireSystemEventList(int32_t id, QEN_ScriptList* arguments) { events_.FireList(id, arguments, false, 0); }

void Game::OnDropFiles(int32_t count, const QEN_String* names, float x, float y) {
  // One list value of the names, then the drop point.
  QEN_ScriptList arguments;
  auto* files = new QEN_ScriptList();
  QEN_ScriptValue* list = NewScriptValueFor(nullptr);
  if (!list) {
    delete files;
    return;
  }
  list->SetListValuesPointer(files);
  arguments.Push(list);
  for (int32_t i = 0; i < count; ++i) {
    if (QEN_ScriptValue* name = NewScriptValueFor(nullptr)) {
      name->SetString(names[i]);
      files->Push(name);
    }
  }
  for (float coordinate : {x, y}) {
    if (QEN_ScriptValue* v = NewScriptValueFor(nullptr)) {
      v->SetFloat(coordinate);
      arguments.Push(v);
    }
  }
  FireSystemEventList(SYSTEM_EVENT_DRAGFILES, &arguments);
  for (uint32_t i = 0; i < arguments.GetCount(); ++i) ReleaseScriptValue(arguments.GetValue(i));
}

void Game::MakeSeams() { seams_ = new GameSeams(this, &render_events_); }

// A lower layer may still hold a seam: each is taken back before it goes.
void Game::ReleaseSeams() {
  if (EventManager::GetServiceCaller() == &seams_->services) EventManager::SetServiceCaller(nullptr);
  if (GetLineSink() == &seams_->lines) SetLineSink(nullptr);
  if (MeshLoader_GetEventSink() == &seams_->meshes) MeshLoader_SetEventSink(nullptr);
  if (render_) render_->SetEventSink(nullptr);
  delete seams_;
}
