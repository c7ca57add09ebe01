// What the Debug natives reach of the game: its debug switches, traces,
// watches, debugger run state, profiler, leak trace, report and console.
// The application shell implements it and installs it while a game exists;
// without one the natives that need it do nothing.
#pragma once
#include <cstdint>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;

// Watch records are handed to scripts as handles of this kind.
constexpr uint64_t kWatchHandleMask = (1ull << 3) | (1ull << 5);

class DebugHost {
 public:
  virtual ~DebugHost() = default;

  virtual bool DebugMode() = 0;
  // Sets the warnings-off switch; the previous value.
  virtual bool SetNoWarnings(bool on) = 0;
  virtual void SetTrace(QEN_ScriptContext* context, int32_t counter) = 0;
  virtual void SetTraceAll(int32_t counter) = 0;
  virtual void DebugStep() = 0;
  virtual void DebugRun() = 0;
  // The watch's handle, or 0 when the class lacks the function.
  virtual uint32_t AddWatch(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text,
                            bool once) = 0;
  virtual void RemoveWatch(uint32_t handle) = 0;
  virtual void PrintStackTrace(QEN_ScriptContext* context) = 0;
  virtual void Exit() = 0;
  virtual void ProfileStart() = 0;
  virtual void ProfileEnd() = 0;
  virtual void StartLeakTrace() = 0;
  virtual void ReportLeaks() = 0;
  virtual void Report() = 0;
  virtual void OpenConsole() = 0;
  virtual void CloseConsole() = 0;
  virtual void SetDebugLevel(int32_t level) = 0;
  // Live, peak and free-pool script values, engine bytes in use, available
  // and total physical memory (low 32 bits), video memory, overlay VRAM.
  virtual void GetMemInfo(uint32_t out[8]) = 0;
  // The debugger's local command interpreter.
  virtual QEN_String DebugCommand(const QEN_String& text) = 0;
};

void SetDebugHost(DebugHost* host);
DebugHost* GetDebugHost();
