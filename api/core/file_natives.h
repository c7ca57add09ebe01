// The files scripts open, closed by the game's final step when a script left
// them open.
#pragma once
#include <cstdint>

class File;
class QEN_ScriptContext;
class QEN_ScriptValue;
class QEN_String;

uint32_t ScriptFileCount();
void CloseScriptFiles();
// Hands a File another family opened (FileSystemClose frees it) to the File
// natives, which read and close it; the result is its handle.
QEN_ScriptValue* ReturnScriptFile(QEN_ScriptContext* context, File* file, const QEN_String& label);
