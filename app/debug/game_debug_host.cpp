// The Debug natives' host.
#include "app/debug/game_debug_host.h"

#include <utility>

#include "app/debug/game_leak_trace.h"
#include "app/debug/game_profiler.h"
#include "app/debug/game_report.h"
#include "app/debug/game_watches.h"
#include "app/debug/script_debugger.h"
#include "foundation/core/handle_table.h"
#include "foundation/core/memory.h"
#include "platform/sysinfo.h"
#include "render/render.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"

GameDebugHost::GameDebugHost(DebugHostLinks links) : links_(std::move(links)) {}

bool GameDebugHost::SetNoWarnings(bool on) {
  bool& no_warnings = links_.no_warnings();
  const bool was = no_warnings;
  no_warnings = on;
  return was;
}

void GameDebugHost::SetTrace(QEN_ScriptContext* context, int32_t counter) {
  links_.watches->SetTrace(context, counter);
}

void GameDebugHost::SetTraceAll(int32_t counter) { links_.watches->SetTraceAll(counter); }

uint32_t GameDebugHost::AddWatch(QEN_ScriptContext* context, const QEN_String& function, const QEN_String& text,
                                 bool once) {
  WatchRecord* watch = links_.watches->Add(context, function, text, once);
  if (!watch) return 0;
  watch->handle = HandleRegister(watch, kWatchHandleMask);
  return watch->handle;
}

void GameDebugHost::RemoveWatch(uint32_t handle) {
  if (auto* watch = static_cast<WatchRecord*>(HandleLookup(handle, kWatchHandleMask))) links_.watches->Remove(watch);
}

void GameDebugHost::PrintStackTrace(QEN_ScriptContext* context) {
  if (links_.debug_mode() && context) context->MessageHook("", "", true, false, nullptr);
}

void GameDebugHost::ProfileStart() { links_.profiler->Start(); }
void GameDebugHost::ProfileEnd() { links_.profiler->End(); }
void GameDebugHost::StartLeakTrace() { links_.leak_trace->Start(); }
void GameDebugHost::ReportLeaks() { links_.leak_trace->Report(); }
void GameDebugHost::Report() { links_.report->Write(); }

void GameDebugHost::SetDebugLevel(int32_t level) {
  links_.debug_mode() = level > 0;
  links_.debug_level() = level > 0 ? level : 0;
}

void GameDebugHost::GetMemInfo(uint32_t out[8]) {
  QEN_Script* script = links_.script();
  Render* render = links_.render();
  const uint64_t vram = render ? render->ResourceList().TextureMemory() : 0;
  out[0] = static_cast<uint32_t>(script->GetLiveValues());
  out[1] = static_cast<uint32_t>(script->GetPeakValues());
  out[2] = static_cast<uint32_t>(script->GetFreePoolValues());
  out[3] = MemGetUsed();
  out[4] = static_cast<uint32_t>(plat::AvailablePhysicalMemory() & 0xffffffffu);
  out[5] = static_cast<uint32_t>(plat::TotalPhysicalMemory() & 0xffffffffu);
  out[6] = static_cast<uint32_t>(vram);
  // The overlay shows video memory in Kb.
  out[7] = static_cast<uint32_t>(vram / 1024);
}

QEN_String GameDebugHost::DebugCommand(const QEN_String& text) { return links_.debugger().Command(text); }
