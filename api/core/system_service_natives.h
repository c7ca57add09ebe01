// System natives that reach the operating system's services through the
// game: program start, clipboard, file dialog, mail, locale, display modes
// the engine's message box, fonts and screenshots.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace system_services {

QEN_ScriptValue* MessageBox(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* FileDialog(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Exec(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* SendEmail(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* CopyFromClipboard(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* PasteToClipboard(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetDisplaySettings(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* FindBestDisplaySetting(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetPreferredLanguage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetCountryCode(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddFont(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RemoveFont(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* CaptureScreenshot(QEN_Array* a, QEN_ScriptContext* c);

}  // namespace system_services
