#include "platform/gfx/gfx_types.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace gfx {

namespace {
std::atomic<LogSink> g_sink{nullptr};
}

const char* ErrorName(Result result) {
  switch (result) {
    case Result::Ok: return "D3D_OK";
    case Result::DeviceLost: return "D3DERR_DEVICELOST";
    case Result::DeviceNotReset: return "D3DERR_DEVICENOTRESET";
    case Result::OutOfVideoMemory: return "D3DERR_OUTOFVIDEOMEMORY";
    case Result::OutOfMemory: return "E_OUTOFMEMORY";
    case Result::InvalidCall: return "D3DERR_INVALIDCALL";
    case Result::DriverInternalError: return "D3DERR_DRIVERINTERNALERROR";
    case Result::NotAvailable: return "D3DERR_NOTAVAILABLE";
  }
  return "UNKNOWN";
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void LogLine(const char* fmt, ...) {
  LogSink sink = g_sink.load();
  if (!sink) return;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  sink(text);
}

}  // namespace gfx
