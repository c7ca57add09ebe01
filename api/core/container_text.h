// The forms of a container: its text (script source declaring a class whose
// properties hold the container's names, types and values, so compiling the
// text gives the container back), its XML and its byte form.
#pragma once
#include <cstdint>
#include <vector>

class Buffer;
class QEN_ScriptContext;
class QEN_ScriptObject;
class QEN_ScriptObjectProperty;
class QEN_String;

// The properties after "this" that still answer to their names (a deleted
// property keeps its slot but loses its name), in slot order.
std::vector<QEN_ScriptObjectProperty*> ContainerProperties(const QEN_ScriptContext* context);

// Appends the class text of the context's properties (leaving out "this",
// unnamed properties and names of the class's locals); list items are
// evaluated in the context. True.
bool ContainerToString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out);

// Replaces out with the XML form: header, root element named after the class,
// one element per text or integer property, groups from the "_b"/"_e" pairs.
bool ContainerToXMLString(const QEN_ScriptObject* script_class, QEN_ScriptContext* context, QEN_String& out);

// The class text that an XML document reads as; false (with the parser's
// error number and text) when the parser refuses it.
bool XmlToContainerText(const char* xml, QEN_String& out, int& error_id, QEN_String& error_text);

// The byte form: the values after "this" in order, little-endian, without
// names. A value that does not fit between the offset and the end of the
// data stops the walk: nothing is read or written past the end.
uint32_t ContainerSizeOf(QEN_ScriptContext* context);
// The offset after the last value written; the buffer's size when it ended first.
uint32_t ContainerToBuffer(QEN_ScriptContext* context, Buffer& buffer, uint32_t offset);
void ContainerFromBuffer(QEN_ScriptContext* context, const Buffer& buffer, uint32_t offset);
