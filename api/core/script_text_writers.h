// Writers that turn engine values into text in the script language's own
// notation, for containers saved as script text or XML and for XML documents
// read as script assignments. Every text they put between quotes is escaped
// for the reader that will see it, so a saved text reads back equal and outside
// text never becomes code or markup.
#pragma once
#include <cstdint>

class QEN_HashTable;
class QEN_ScriptContext;
class QEN_ScriptValue;
class QEN_String;
namespace tinyxml2 {
class XMLElement;
}

// Appends the value's literal form; type 0 and codes above 16 append nothing.
// Items of an expression list are evaluated in the context (none without one).
void FormatScriptValue(QEN_String& text, const QEN_ScriptValue& value, QEN_ScriptContext* context);

// For an expression list of [name, value] pairs: name="value" and a space per
// pair, as XML attributes. Other values append nothing.
void FormatScriptAttributes(QEN_String& text, const QEN_ScriptValue& value, QEN_ScriptContext* context);

// Walks the element and its following siblings, appending script assignments.
// depth is -1 on the first call of a document; counters map block names to
// how many blocks of that name were closed and are shared by the whole walk.
void XmlToScript(QEN_String& text, const tinyxml2::XMLElement* element, QEN_String& root_name, int& depth,
                 QEN_HashTable& counters);

// Name of a script type code ("@unknonw" for codes without one).
const char* TypeName(int type);

// Appends the text as a script string literal: quotes, backslashes and line
// breaks become escapes.
void AppendScriptStringLiteral(QEN_String& text, const QEN_String& value);
