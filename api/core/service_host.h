// What the Service and Timer natives reach of the game: the service tree and
// the timer list. Services and timers stay opaque here; the natives resolve
// script handles to them through the engine handle table with these masks,
// and the game answers for everything else.
#pragma once
#include <cstdint>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptContext;
class QEN_ScriptList;

// High-word bits of the type masks the game registers them with.
constexpr uint64_t kServiceHandleMask = 0x200ull << 32;
constexpr uint64_t kTimerHandleMask = 0x10ull << 32;

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;

  // --- Services (void* is a live service the natives resolved)
  virtual QEN_ScriptContext* ServiceContext(void* service) = 0;
  virtual QEN_String ServiceStateName(void* service) = 0;
  // The handle of the compiled class the service runs; 0 without one.
  virtual EngineHandle ServiceScriptClass(void* service) = 0;
  virtual QEN_String ServiceClassName(void* service) = 0;
  virtual void* FindService(const QEN_String& name) = 0;
  virtual void* ServiceByIndex(int32_t index) = 0;
  virtual int32_t CountServices() = 0;
  // A new service from a script file; run starts it. Null on failure.
  virtual void* LoadService(const QEN_String& name, const QEN_String& file, QEN_ScriptList* parameters, void* parent,
                            QEN_ScriptContext* context, bool run) = 0;
  virtual void StartService(void* service) = 0;
  virtual void StopService(void* service) = 0;
  virtual void PauseService(void* service, float time) = 0;
  virtual void ResumeService(void* service) = 0;
  // The callbacks Pause and Resume call.
  virtual void CallPause(void* service) = 0;
  virtual void CallResume(void* service) = 0;
  virtual void SetResumeOnWake(void* service) = 0;
  virtual bool IsSleeping(void* service) = 0;
  // Sleeping, or its script inside a background frame.
  virtual bool InBackgroundFrame(void* service) = 0;
  virtual bool PauseResumeAutoCall() = 0;
  // Ends a service; one the game does not know any more is logged and left.
  virtual void EndService(void* service, bool cascade) = 0;
  virtual bool IsEnded(void* service) = 0;
  virtual void SetPriority(void* service, int32_t priority) = 0;
  virtual int32_t GetPriority(void* service) = 0;
  virtual void SetName(void* service, const QEN_String& name) = 0;
  virtual QEN_String GetName(void* service) = 0;
  // Moves the service under parent (null: back to the top level).
  virtual void SetParent(void* service, void* parent) = 0;
  // The owner, else the tree parent; null for neither.
  virtual void* GetParent(void* service) = 0;
  virtual void SetVisible(void* service, bool on) = 0;
  virtual bool GetVisible(void* service) = 0;
  virtual void SetVisibleChilds(void* service, bool on) = 0;
  virtual void MoveService(void* service) = 0;
  virtual void DrawService(void* service) = 0;
  virtual void SetMaster(void* service) = 0;
  virtual bool IsMaster(void* service) = 0;
  virtual void* CurrentMaster() = 0;
  // Object 0 detaches; false when the handle names nothing that can draw
  // after a service.
  virtual bool SetCallback(void* service, EngineHandle object) = 0;
  virtual void AddChild(void* service, void* child) = 0;
  virtual void RemoveChild(void* service, void* child) = 0;
  virtual void* FindChild(void* service, const QEN_String& name) = 0;
  virtual int32_t CountChildren(void* service) = 0;
  virtual void* GetChild(void* service, int32_t index) = 0;
  virtual int32_t CountLinkedObjects(void* service) = 0;

  // --- Timers (void* is a live timer)
  // Null after reporting "Event function: <f> not found with 1 parameter".
  virtual void* NewTimer(const QEN_String& name, QEN_ScriptContext* context, const QEN_String& function, double period,
                         bool high_resolution) = 0;
  virtual void* FindTimer(const QEN_String& name) = 0;
  virtual void DeleteTimer(void* timer) = 0;
  virtual void DeleteAllTimers() = 0;
  virtual void StartTimer(void* timer) = 0;
  virtual void StopTimer(void* timer) = 0;
  virtual void ResetTimer(void* timer) = 0;
  virtual void SetTimerPeriod(void* timer, double period) = 0;
  virtual double GetTimerPeriod(void* timer) = 0;
  virtual bool IsTimerStopped(void* timer) = 0;
  virtual void SetTimerUserData(void* timer, EngineHandle object, QEN_ScriptContext* context) = 0;
  virtual EngineHandle GetTimerUserData(void* timer, QEN_ScriptContext** context) = 0;
  // False after reporting the missing function to the calling context.
  virtual bool SetTimerCallback(void* timer, QEN_ScriptContext* target, const QEN_String& function,
                                QEN_ScriptContext* caller) = 0;
};
