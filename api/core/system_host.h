// What the System and EventManager natives reach of the game object. The
// application shell implements it and installs it while a game exists;
// without one those natives do nothing and answer their neutral values.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"

class EventManager;
class WebView;
class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptValue;

class SystemHost {
 public:
  virtual ~SystemHost() = default;

  virtual void SetParam(int32_t id, const QEN_ScriptValue& value) = 0;
  virtual void GetParam(int32_t id, QEN_ScriptValue& result) = 0;

  // Exit, then start again from the script engine's creation.
  virtual void Reset() = 0;
  virtual void Pause(int32_t mask) = 0;
  virtual void Resume(int32_t mask) = 0;
  virtual bool IsForeground() = 0;
  virtual void Activate(uint32_t flags) = 0;
  // One frame pass from inside a script; the quit flag.
  virtual bool Idle(bool update, bool draw) = 0;

  // The game's system events.
  virtual bool AddSystemEvent(int32_t id, QEN_ScriptContext* context, const QEN_String& function) = 0;
  virtual void RemoveSystemEvent(int32_t id, QEN_ScriptContext* context) = 0;
  virtual void FireSystemEventList(int32_t id, QEN_ScriptList* arguments) = 0;
  virtual void FireSystemEvent(int32_t id, const QEN_String& text) = 0;
  virtual void RegisterUsbEvents() = 0;
  virtual void UnregisterUsbEvents() = 0;

  // Event managers that scripts own: null for count 0.
  virtual EventManager* NewEventManager(uint32_t count, QEN_ScriptContext* context) = 0;
  // Disabled at once, freed by the next release of pending objects.
  virtual void DeleteEventManager(EventManager* manager) = 0;
  virtual bool IsEventManagerDeleted(EventManager* manager) = 0;

  // The game's folder of a DIRECTORY_* number ("" without one).
  virtual QEN_String GetDirectory(int32_t number) { return QEN_String(); }
  // Stores a DIRECTORY_* folder, normalised; the save folder is created.
  virtual void SetDirectory(int32_t number, const QEN_String& path) {}

  // Packs and packed files.
  virtual bool AddPackage(const QEN_String& path, const QEN_String& mount, const QEN_String& inner,
                          const QEN_String& tag, int32_t position) {
    return false;
  }
  // Mounts the pack alone and restarts the game from it.
  virtual bool RunPackage(const QEN_String& path) { return false; }
  virtual int32_t CompressFile(const QEN_String& path, uint32_t method) { return 0; }
  virtual int32_t UnCompressFile(const QEN_String& path, uint32_t method) { return 0; }

  // Services of the operating system.
  virtual QEN_String GetClipboardText() { return QEN_String(); }
  virtual bool SetClipboardText(const QEN_String& text) { return false; }
  // Mode 1 waits for the program to end.
  virtual bool Exec(int32_t mode, const QEN_String& program, const std::vector<QEN_String>& arguments) { return false; }
  // path holds the initial name and receives the choice; the dialog's result (0 cancelled).
  virtual int32_t FileDialog(const QEN_String& title, QEN_String& path, const QEN_String& folder,
                             const QEN_String& filter, int32_t flags) {
    return 0;
  }
  virtual bool SendEmail(const QEN_String& address, const QEN_String& subject, const QEN_String& body) { return false; }
  // The system's browser opens the address; the answer is always false.
  virtual bool OpenUrl(const QEN_String& url) { return false; }

  // The game's web window in window pixels (Show adds the picture offset);
  // the web views scripts make, freed by DeleteWebView or the final step.
  virtual bool WebShow(const QEN_String& address, int32_t x, int32_t y, int32_t width, int32_t height) { return false; }
  virtual bool WebShowHTML(const QEN_String& html, int32_t x, int32_t y, int32_t width, int32_t height) {
    return false;
  }
  virtual void WebHide() {}
  virtual WebView* NewWebView(QEN_ScriptContext* context) { return nullptr; }
  // A view the game does not list is ignored.
  virtual void DeleteWebView(WebView* view) {}

  // Camera capture into a texture.
  virtual bool CameraDevStartCapture(int32_t device) { return false; }
  virtual bool CameraDevUpdateTexture(uint32_t texture) { return false; }
  virtual bool CameraDevHasNewCapture() { return false; }
  virtual void CameraDevEndCapture() {}

  // Video over the game window: the rectangle in window pixels, then the
  // file played by its extension (modal: nothing plays once it returns).
  virtual void SetVideoRect(int32_t x, int32_t y, int32_t width, int32_t height) {}
  virtual bool PlayMedia(const QEN_String& name) { return false; }
  virtual bool IsMediaPlaying() { return false; }
  virtual void StopMedia() {}
  virtual QEN_String GetPreferredLanguage() { return QEN_String(); }
  virtual QEN_String GetCountryCode() { return QEN_String(); }
  // The engine's message box: 1 when it opened.
  virtual int32_t MessageBox(const QEN_String& title, const QEN_String& text, int32_t kind, QEN_ScriptContext* context,
                             const QEN_String& function, const std::vector<QEN_String>& button_texts) {
    return 0;
  }
  // Font files of the game's font folder for this process: 1 when added or removed, else 0.
  virtual int32_t AddFont(const QEN_String& name) { return 0; }
  virtual int32_t RemoveFont(const QEN_String& name) { return 0; }
  // The back buffer as a picture; an empty name makes a time-stamped one.
  virtual void CaptureScreenshot(const QEN_String& name) {}
  // The display's modes by index; false past the last.
  virtual bool EnumDisplayMode(int32_t index, int32_t* bits, int32_t* width, int32_t* height, int32_t* frequency) {
    return false;
  }

  // The script engine's garbage pass; a call by name in every service; a
  // native called by name (null when the game has none).
  virtual void FlushGarbage() {}
  virtual void BroadcastCall(const QEN_String& name) {}
  virtual QEN_ScriptValue* RunScriptFunction(const QEN_String& name, QEN_Array* arguments, QEN_ScriptContext* context) {
    return nullptr;
  }

  // The garbage level deferred deletions are stamped with.
  virtual void PushGarbageCollection() {}
  virtual void PopGarbageCollection() {}
  // A master service is running (natives that rebind calls wait for none).
  virtual bool HasMasterService() { return false; }
  // A line for the debug console.
  virtual void ConsoleError(const char* text) {}
  // Plug-in libraries by the name the script gave.
  virtual bool LoadPlugin(const QEN_String& name) { return false; }
  virtual bool UnloadPlugin(const QEN_String& name) { return false; }
  virtual bool IsPluginLoaded(const QEN_String& name) { return false; }
};

void SetSystemHost(SystemHost* host);
SystemHost* GetSystemHost();
