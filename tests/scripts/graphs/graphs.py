#!/usr/bin/env python3
"""Writes graphs.pi and graphs.out: the shortest-path natives on directed
graphs (paths and distances from python3's own Dijkstra search) and the
handle rules of the spline and shortest-path natives."""
import heapq
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle import row_raw, write  # noqa: E402

GRAPHS = {
    "g": [(0, 1, 2), (1, 2, 3), (0, 2, 10)],
    "f": [(0, 1, 1.5), (1, 2, 1.75)],
    "w": [(0, 1, 4), (0, 2, 1), (2, 1, 2), (1, 3, 1), (2, 3, 5), (3, 4, 3), (4, 0, 1), (2, 5, 7.9), (5, 4, 0.5),
          (1, 3, 6)],
    # Refused: a vertex number above 2^20 adds nothing.
    "big": [(0, 1, 1), (1, 1048577, 1), (1048577, 2, 1)],
}
REFUSED = 1 << 20


def find(edges, start, end):
    if start < 0 or end < 0:
        return None
    edges = [e for e in edges if e[0] <= REFUSED and e[1] <= REFUSED]
    vertices = {v for e in edges for v in e[:2]}
    if start not in vertices or end not in vertices:
        return 0, []
    dist, prev, queue = {start: 0.0}, {}, [(0.0, start)]
    while queue:
        d, v = heapq.heappop(queue)
        if d > dist[v]:
            continue
        for a, b, wt in edges:
            if a == v and d + wt < dist.get(b, float("inf")):
                dist[b], prev[b] = d + wt, v
                heapq.heappush(queue, (d + wt, b))
    if end not in dist:
        return 0, []
    path = [end]
    while path[-1] != start:
        path.append(prev[path[-1]])
    return int(dist[end]), path[::-1]


def shown(result):
    if result is None:
        return "[]"
    return "[%d, [%s]]" % (result[0], ", ".join(map(str, result[1])))


def rows():
    out = []
    queries = {"g": [(0, 2), (2, 0), (1, 1), (0, 1), (-1, 2), (0, -1), (0, 7)],
               "f": [(0, 2), (0, 1), (1, 2)],
               "w": [(0, 4), (2, 4), (4, 3), (5, 1), (3, 3), (0, 5)],
               "big": [(0, 1), (0, 2), (0, 1048577)]}
    for name, qs in queries.items():
        for s, e in qs:
            label = "Dijkstra_Find(%s, %d, %d)" % (name, s, e)
            out.append(row_raw(label, label, shown(find(GRAPHS[name], s, e))))
    # The same search twice gives the same answer: every search starts afresh.
    out.append(row_raw("Dijkstra_Find(w, 0, 4) again", "Dijkstra_Find(w, 0, 4)", shown(find(GRAPHS["w"], 0, 4))))
    # An empty graph reaches nothing.
    out.append(row_raw("Dijkstra_Find(empty, 0, 0)", "Dijkstra_Find(empty, 0, 0)", "[0, []]"))
    # Handles of the wrong kind or no longer live are ignored.
    out.append(row_raw("Dijkstra_Find(spline, 0, 1)", "Dijkstra_Find(s, 0, 1)", "[]"))
    out.append(row_raw("Dijkstra_Find(deleted, 0, 1)", "Dijkstra_Find(gone, 0, 1)", "[]"))
    out.append(row_raw("Dijkstra_Find(0, 0, 1)", "Dijkstra_Find(0, 0, 1)", "[]"))
    out.append(row_raw("Dijkstra_New() is a handle", "empty != 0", "true"))
    out.append(row_raw("Spline_New of two points is a handle", "s != 0", "true"))
    out.append(row_raw("Spline_New([])", "Spline_New([])", "0"))
    out.append(row_raw("Spline_New of one point", "Spline_New([[1, 2]])", "0"))
    out.append(row_raw("Spline_New of a non-list item", "Spline_New([[0, 0], 5, [3, 3]])", "0"))
    out.append(row_raw("Spline_New of a number", "Spline_New(7)", "0"))
    out.append(row_raw("Spline_New of three points", "s3 != 0", "true"))
    # Nothing frees them at the end of the run.
    out.append(("deleted", "Spline_Delete(s); Spline_Delete(s3); " +
                " ".join("Dijkstra_Delete(%s);" % n for n in list(GRAPHS) + ["empty"]) +
                " DebugLog(LABEL, Dijkstra_Find(g, 0, 2));", "[]"))
    return out


PRELUDE = "\n".join(
    ["%s = Dijkstra_New();" % name + "".join(" Dijkstra_AddEdge(%s, %d, %d, %s);" % (name, a, b, w)
                                             for a, b, w in edges) for name, edges in GRAPHS.items()]
    + ["empty = Dijkstra_New();",
       "s = Spline_New([[0, 0], [100, 0]]);",
       "s3 = Spline_New([[0, 0], [10, 5], [20, 0]]);",
       "gone = Dijkstra_New(); Dijkstra_AddEdge(gone, 0, 1, 1); Dijkstra_Delete(gone);",
       "// Handles of another kind, dead or null change nothing and report nothing.",
       "Dijkstra_AddEdge(s, 0, 1, 1); Spline_Draw(g, 0, 0, 1, 1, 0); Spline_Delete(g); Dijkstra_Delete(s);",
       "Spline_Delete(0); Dijkstra_Delete(gone); Spline_Draw(0, 0, 0, 1, 1, 0);",
       "Spline_Draw(s, 10, 20, 2, 2, 0xFFFF0000);"])


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write(here, "graphs", """
The shortest-path natives on small directed graphs (directed edges, fractional
weights cut toward zero, unreachable and unknown vertices, refused vertex
numbers above 2^20) and the handle rules of the spline and shortest-path
natives.""", rows(), prelude=PRELUDE)
