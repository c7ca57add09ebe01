// EventManager: the numbered events an engine object reports to scripts, each
// with its handlers in the order they were added (script functions or native
// callbacks). Firing turns a typed argument text into a value list and calls
// the handlers; removals during a dispatch wait until the outermost one ends.
// Every manager with a table sits in one program-wide list, so that a dying
// context or callback leaves all of them at once.
#pragma once
#include <cstdint>

#include "foundation/containers/qen_array.h"
#include "foundation/containers/qen_hash_array.h"
#include "foundation/core/qen_string.h"

class EventManager;
class QEN_ScriptContext;
class QEN_ScriptList;
class QEN_ScriptObjectFunction;
class QEN_ScriptValue;

// A native handler: the event's argument list and the user data it was added with.
using EventCallback = void (*)(QEN_ScriptList* arguments, void* user_data);

// A record sits in the handle table while it lives, so that release by type
// finds its kind and takes it out of its manager.
struct EventHandlerRecord {
  static constexpr uint64_t kTypeMask = 1ull << 52;

  EventHandlerRecord();
  ~EventHandlerRecord();
  EventHandlerRecord(const EventHandlerRecord&) = delete;
  EventHandlerRecord& operator=(const EventHandlerRecord&) = delete;

  uint64_t type_mask = kTypeMask;
  EventManager* manager = nullptr;
  uint8_t paused = 0;
  uint8_t removed = 0;
  EventCallback callback = nullptr;  // null for a script handler
  void* user_data = nullptr;
  QEN_ScriptContext* context = nullptr;  // null for a native handler
  QEN_String function_name;
  QEN_ScriptObjectFunction* function = nullptr;
  int32_t event = 0;
};

// Game services run their handlers themselves (they make themselves the
// game's current service around the call). The shell implements this and
// installs it with EventManager::SetServiceCaller.
class EventServiceCaller {
 public:
  virtual ~EventServiceCaller() = default;
  // The game service whose script runs in the context, or null.
  virtual void* FindService(QEN_ScriptContext* context) = 0;
  // The service's call operation: the function's result, or null.
  virtual QEN_ScriptValue* CallService(void* service, QEN_ScriptObjectFunction* function,
                                       QEN_ScriptList* arguments, int32_t service_argument) = 0;
};

class EventManager {
 public:
  static constexpr uint64_t kTypeMask = 1ull << 51;

  EventManager();
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  bool Init(uint32_t event_count);
  bool Resize(uint32_t event_count);
  void Release();

  bool AddEvent(int32_t event, QEN_ScriptContext* context, const QEN_String& function_name);
  void RemoveEvent(int32_t event, QEN_ScriptContext* context);
  void AddNativeEvent(int32_t event, EventCallback callback, void* user_data);
  void RemoveNativeEvent(int32_t event, EventCallback callback);
  bool HasHandlers(int32_t event) const;
  int32_t GetHandlerCount(int32_t event) const;
  bool HasScriptHandler(int32_t event, QEN_ScriptContext* context) const;
  bool HasContextHandlers(QEN_ScriptContext* context) const;
  EventHandlerRecord* FindScriptHandler(int32_t event, QEN_ScriptContext* context) const;
  EventHandlerRecord* FindNativeHandler(int32_t event, EventCallback callback) const;
  void RemoveAllHandlers(int32_t event);
  // Takes one record out of its own manager (the one stored in it) and frees
  // it, or flags it while that manager dispatches; null or removed: nothing.
  static void RemoveHandlerRecord(EventHandlerRecord* record);
  // Null: every handler is deleted at once (the release path).
  void RemoveContext(QEN_ScriptContext* context);
  // Paused handlers are passed over by the dispatch.
  void SetPaused(QEN_ScriptContext* context, bool paused);

  void Fire(int32_t event, const QEN_String& argument_text, bool no_reentry, int32_t service_argument);
  void FireList(int32_t event, QEN_ScriptList* arguments, bool no_reentry, int32_t service_argument);
  void QueueEvent(int32_t event, const QEN_String& argument_text);
  void FirePending();
  void Purge();

  uint32_t GetEventCount() const { return event_count_; }
  int32_t GetDepth() const { return depth_; }
  bool IsDisabled() const { return disabled_ != 0; }
  // A disabled manager fires nothing.
  void SetDisabled(bool disabled) { disabled_ = disabled ? 1 : 0; }
  bool IsFiring(int32_t event) const;
  uint32_t GetPendingCount() const { return pending_.GetCount(); }
  uint64_t GetTypeMask() const { return type_mask_; }

  // Builds the value list of an argument text: fields split by "|", "@" and a
  // type letter set a field's type. Values come from the current script's
  // allocator; a nested "@A" list value owns the values inside it.
  static void BuildArguments(const QEN_String& text, QEN_ScriptList* out);

  // --- The program-wide list of managers
  static uint32_t GetManagerCount();
  static EventManager* GetManager(uint32_t index);
  static void RegisterManager(EventManager* manager);
  static void UnregisterManager(EventManager* manager);
  static void FreeManagerList();
  static void DisableAll();
  static void EnableAll();
  static void RemoveContextFromAll(QEN_ScriptContext* context);
  static void RemoveCallbackFromAll(EventCallback callback);

  static void SetServiceCaller(EventServiceCaller* caller);
  static EventServiceCaller* GetServiceCaller();

 private:
  bool ValidEvent(int32_t event) const;
  void Unlink(EventHandlerRecord* record);
  EventHandlerRecord* FindLive(int32_t event, QEN_ScriptContext* context, EventCallback callback,
                               bool from_end) const;
  void DeleteEventHandlers(uint32_t event);
  void FreeTable();
  void Dispatch(int32_t event, QEN_ScriptList* arguments, int32_t service_argument);
  bool CallHandler(EventHandlerRecord* record, QEN_ScriptList* arguments, int32_t service_argument);

  uint64_t type_mask_ = kTypeMask;
  QEN_HashArray contexts_;  // key: the context's address, each once
  QEN_Array* handler_lists_ = nullptr;
  int32_t* handler_counts_ = nullptr;
  uint8_t* firing_ = nullptr;
  QEN_Array pending_;  // EventPendingRecord*
  uint32_t event_count_ = 0;
  int32_t depth_ = 0;
  uint8_t disabled_ = 0;
};
