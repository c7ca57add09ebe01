#include "app/debug/script_container_trace.h"

#include "app/core/game_app.h"

void TraceScriptContainer(QEN_ScriptContext* context, const char* label, void* object, bool add) {
  auto* app = dynamic_cast<GameApp*>(Game::Current());
  if (!app) return;
  if (add)
    app->AddLeakTrace(context, QEN_String(label), object);
  else
    app->RemoveLeakTrace(object);
}
