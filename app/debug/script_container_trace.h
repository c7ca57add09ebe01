// Records the containers scripts create (arrays, dictionaries, buffers) in the
// application's leak trace; the game installs it while it runs.
#pragma once

class QEN_ScriptContext;

void TraceScriptContainer(QEN_ScriptContext* context, const char* label, void* object, bool add);
