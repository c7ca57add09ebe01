// Constrained Delaunay triangulation of one closed 2-D outline (no holes, no
// extra points): the triangles fill the outline, keep every outline edge, and
// are Delaunay wherever the outline allows.
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"

// Outlines with more points are refused.
constexpr int32_t kTriangulateMaxPoints = 1 << 14;

// A new array of 3 × *triangle_count corners (counterclockwise triangles),
// allocated with MemAlloc and owned by the caller. Null, with a count of 0, for
// fewer than 3 or more than kTriangulateMaxPoints points, non-finite
// coordinates, repeated points, a zero-area or self-intersecting (or
// self-touching) outline, or when memory runs out.
Vec2* TriangulatePolygon(const Vec2* points, int32_t count, int32_t* triangle_count);
