// Two-dimensional geometry for sprites, outlines, 2-D drawing and the 2-D
// natives: segment crossings, segment–circle hits, closest points, rectangle
// overlap and union in the engine's pixel convention, rotated rectangles.
// Pixel convention: (x, y, w, h) covers columns x … x + w − 1 and rows
// y … y + h − 1; a negative size extends to the left of (above) the position.
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"

// 1 with the crossing point, 0 when the segments do not meet, −1 collinear,
// −2 parallel. End points count as meeting.
int IntersectSegments2D(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2,
                        Vec2* out = nullptr);
// The first crossing of the segment p0 → p1 with the circle (the exit point
// when p0 is inside).
bool SegmentCircle2D(const Vec2& p0, const Vec2& p1, const Vec2& centre, float radius,
                     Vec2* out = nullptr);
// The point of segment a–b nearest to p; t is the distance along the segment.
// False, with the nearer end point, when p projects outside the segment.
bool ClosestPointOnSegment2D(const Vec2& a, const Vec2& b, const Vec2& p, Vec2* out = nullptr,
                             float* t = nullptr);

// Overlap of two pixel rectangles; the outputs (overlap's top-left and
// bottom-right pixels) are meaningful only on a true result.
bool IntersectRects(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2,
                    Vec2* position = nullptr, Vec2* far_corner = nullptr);
// The same with the overlap as (x, y, w, h).
bool IntersectRectsCore(float x1, float y1, float w1, float h1, float x2, float y2, float w2,
                        float h2, float* out_x, float* out_y, float* out_w, float* out_h);
// Rectangles given by their included top-left and bottom-right corners.
bool IntersectRectCorners(const Vec2& tl1, const Vec2& br1, const Vec2& tl2, const Vec2& br2,
                          Vec2* position = nullptr, Vec2* far_corner = nullptr);
// Integer corner form, both corners included and given in either order; the
// overlap's included corners.
bool IntersectRectsInt(int32_t x1, int32_t y1, int32_t x1b, int32_t y1b, int32_t x2, int32_t y2,
                       int32_t x2b, int32_t y2b, int32_t* left = nullptr, int32_t* top = nullptr,
                       int32_t* right = nullptr, int32_t* bottom = nullptr);
// min = (smaller x, smaller y); max = the last pixel of the rectangle reaching
// further, per axis. Negative sizes are not normalised.
void UnionRects(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2,
                Vec2* min, Vec2* max);

// Two rotated pixel rectangles overlap. Negative sizes are normalised first;
// with both angles 0 this is the axis-aligned pixel test, otherwise each
// rectangle turns about its centre minus its pivot.
bool IntersectOrientedRects(float x1, float y1, float w1, float h1, float angle1, float px1, float py1,
                            float x2, float y2, float w2, float h2, float angle2, float px2, float py2);
// Rectangles given by centre, full size and angle in radians.
bool OrientedRectsOverlap(const Vec2& c1, const Vec2& size1, float angle1, const Vec2& c2,
                          const Vec2& size2, float angle2);
// The corners of a w × h rectangle at (x, y) turned by (cos, sin) about its
// centre moved by (−offset x, −offset y), in the order (left, bottom),
// (left, top), (right, bottom), (right, top) as x, y pairs.
void RotatedQuadCorners(float x, float y, float w, float h, float cos_a, float sin_a,
                        float offset_x, float offset_y, float corners[8]);
