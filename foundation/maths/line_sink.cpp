// The installed line sink: one per engine, like the game's renderer it stands
// for.
#include "foundation/maths/line_sink.h"

#include <atomic>

namespace {
std::atomic<LineSink*> g_line_sink{nullptr};
}  // namespace

void SetLineSink(LineSink* sink) { g_line_sink.store(sink); }
LineSink* GetLineSink() { return g_line_sink.load(); }
