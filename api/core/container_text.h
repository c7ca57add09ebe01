// The text form of a container: script source declaring a class whose
// properties hold the container's names, types and values, so compiling the
// text gives the container back.
#pragma once

class QEN_ScriptContext;
class QEN_ScriptObject;
class QEN_String;

// Appends the class text of the context's properties (leaving out "this",
// unnamed properties and names of the class's locals); list items are
// evaluated in the context. True.
bool ContainerToString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out);
