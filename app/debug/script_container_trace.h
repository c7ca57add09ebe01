// Records the containers scripts create (arrays, dictionaries, buffers) in a
// leak trace; the game installs it while it runs.
#pragma once

class GameLeakTrace;
class QEN_ScriptContext;

void TraceScriptContainer(QEN_ScriptContext* context, const char* label, void* object, bool add);
// The trace the containers go to (null: none); the game sets its own while it lives.
void SetScriptContainerTraceTarget(GameLeakTrace* trace);
GameLeakTrace* ScriptContainerTraceTarget();
