// The spline and shortest-path natives. Splines and graphs are reached by
// handle; a handle that is null, dead or of another kind is ignored without a
// report, and the native returns its ordinary empty result.
#include "api/core/spline_graph_natives.h"

#include <cstdlib>
#include <new>

#include "api/core/native_args.h"
#include "foundation/core/handle_table.h"
#include "foundation/maths/cubic_spline.h"
#include "foundation/maths/dijkstra_graph.h"
#include "foundation/maths/line_sink.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/render.h"
#include "script/runtime/qen_script_list.h"

namespace spline_graph_natives {

using native_args::Float;
using native_args::Int;
using native_args::UInt;

namespace {

// Kinds of their own: a spline handle never resolves as a graph and back.
constexpr uint64_t kSplineTypeMask = (1ull << 2) | (1ull << 5);
constexpr uint64_t kGraphTypeMask = 1ull << 58;

struct ScriptSpline {
  ScriptSpline(const Vec2* points, int32_t n) : curve(points, n) {}
  ~ScriptSpline() { HandleUnregister(handle); }
  CubicSpline curve;
  EngineHandle handle = 0;
};

struct ScriptGraph {
  ~ScriptGraph() {
    HandleUnregister(handle);
    DijkstraGraph::Free(graph);
  }
  DijkstraGraph* graph = nullptr;
  EngineHandle handle = 0;
};

template <class T>
T* Resolve(EngineHandle handle, uint64_t mask) {
  if (HandleTypeMask(handle) != mask) return nullptr;
  return static_cast<T*>(HandleLookup(handle, mask));
}

QEN_ScriptValue* ReturnHandle(QEN_ScriptContext* c, EngineHandle handle) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(nullptr, handle, QEN_String());
  return v;
}

// Until the renderer installs itself as the line sink, spline lines go to the
// current renderer's 2-D lines.
class RenderLines : public LineSink {
 public:
  explicit RenderLines(Render* render) : render_(render) {}
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override {
    render_->Draw().Line(x0, y0, x1, y1, colour);
  }

 private:
  Render* render_;
};

}  // namespace

// Items that are not lists, or fewer than two points, give a null handle.
QEN_ScriptValue* Spline_New(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptValue* arg = native_args::Value(a, 0);
  QEN_ScriptList* list = arg ? arg->GetList() : nullptr;
  uint32_t n = list ? list->GetCount() : 0;
  if (n < 2 || n > static_cast<uint32_t>(kSplineMaxPoints)) return ReturnHandle(c, 0);
  Vec2* points = new (std::nothrow) Vec2[n];
  if (!points) return ReturnHandle(c, 0);
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; ++i) {
    QEN_ScriptValue* item = list->GetValue(i);
    QEN_ScriptList* xy = item ? item->GetList() : nullptr;
    if (!xy) {
      ok = false;
      break;
    }
    points[i] = Vec2(xy->GetFloat(0), xy->GetFloat(1));
  }
  ScriptSpline* spline = ok ? new (std::nothrow) ScriptSpline(points, static_cast<int32_t>(n)) : nullptr;
  delete[] points;
  if (spline && spline->curve.Count() >= 2) {
    spline->curve.ComputeOpen();
    spline->handle = HandleRegister(spline, kSplineTypeMask);
  }
  if (spline && !spline->handle) {
    delete spline;
    spline = nullptr;
  }
  return ReturnHandle(c, spline ? spline->handle : 0);
}

QEN_ScriptValue* Spline_Delete(QEN_Array* a, QEN_ScriptContext*) {
  delete Resolve<ScriptSpline>(UInt(a, 0), kSplineTypeMask);
  return nullptr;
}

QEN_ScriptValue* Spline_Draw(QEN_Array* a, QEN_ScriptContext*) {
  ScriptSpline* spline = Resolve<ScriptSpline>(UInt(a, 0), kSplineTypeMask);
  if (!spline) return nullptr;
  float x = Float(a, 1), y = Float(a, 2), sx = Float(a, 3), sy = Float(a, 4);
  uint32_t colour = UInt(a, 5);
  if (GetLineSink()) {
    spline->curve.DrawOpen(x, y, sx, sy, colour);
  } else if (Render* render = Render::Current()) {
    RenderLines lines(render);
    SetLineSink(&lines);
    spline->curve.DrawOpen(x, y, sx, sy, colour);
    SetLineSink(nullptr);
  }
  return nullptr;
}

QEN_ScriptValue* Dijkstra_New(QEN_Array*, QEN_ScriptContext* c) {
  auto* graph = new (std::nothrow) ScriptGraph();
  if (graph) graph->graph = DijkstraGraph::New();
  if (graph && graph->graph) graph->handle = HandleRegister(graph, kGraphTypeMask);
  if (graph && !graph->handle) {
    delete graph;
    graph = nullptr;
  }
  return ReturnHandle(c, graph ? graph->handle : 0);
}

QEN_ScriptValue* Dijkstra_Delete(QEN_Array* a, QEN_ScriptContext*) {
  delete Resolve<ScriptGraph>(UInt(a, 0), kGraphTypeMask);
  return nullptr;
}

// Numbers above kMaxScriptVertex (and negative ones) add nothing.
QEN_ScriptValue* Dijkstra_AddEdge(QEN_Array* a, QEN_ScriptContext*) {
  ScriptGraph* graph = Resolve<ScriptGraph>(UInt(a, 0), kGraphTypeMask);
  int32_t from = Int(a, 1), to = Int(a, 2);
  if (!graph || from < 0 || to < 0 || from > kMaxScriptVertex || to > kMaxScriptVertex) return nullptr;
  DijkstraGraph::AddEdge(graph->graph, from, to, Float(a, 3));
  return nullptr;
}

// [distance cut toward zero, [start, ..., end]]; [0, []] when the end is not
// reached; an empty list for a negative vertex number or a bad handle.
QEN_ScriptValue* Dijkstra_Find(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptGraph* graph = Resolve<ScriptGraph>(UInt(a, 0), kGraphTypeMask);
  int32_t start = Int(a, 1), end = Int(a, 2);
  QEN_ScriptList* list;
  QEN_ScriptValue* v = native_args::ReturnList(c, &list);
  if (!graph || start < 0 || end < 0) return v;
  DijkstraGraph::Solve(graph->graph, start, end);
  int32_t count = 0;
  float distance = 0.0f;
  int32_t* path = DijkstraGraph::GetPath(graph->graph, end, &count, &distance);
  ScriptList_AddInt(path ? TruncateToInt(distance) : 0, list, c);
  QEN_ScriptList* vertices = ScriptList_AddList(list, c);
  for (int32_t i = 0; path && i < count; ++i) ScriptList_AddInt(path[i], vertices, c);
  free(path);
  return v;
}

}  // namespace spline_graph_natives
