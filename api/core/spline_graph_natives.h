// The spline and shortest-path natives: a smooth curve through a script's
// points drawn as connected lines, and a directed weighted graph searched by
// Dijkstra's algorithm. Both are plain objects the script makes and deletes.
#pragma once
#include <cstdint>

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace spline_graph_natives {

// Vertex numbers above this are refused by Dijkstra_AddEdge: the vertex table
// holds one entry per number up to the largest.
constexpr int32_t kMaxScriptVertex = 1 << 20;

#define KOLVEN_SPLINE_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_SPLINE_NATIVE(Spline_New);
KOLVEN_SPLINE_NATIVE(Spline_Delete);
KOLVEN_SPLINE_NATIVE(Spline_Draw);
KOLVEN_SPLINE_NATIVE(Dijkstra_New);
KOLVEN_SPLINE_NATIVE(Dijkstra_Delete);
KOLVEN_SPLINE_NATIVE(Dijkstra_AddEdge);
KOLVEN_SPLINE_NATIVE(Dijkstra_Find);
#undef KOLVEN_SPLINE_NATIVE

}  // namespace spline_graph_natives
