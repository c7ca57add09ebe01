// Bounding boxes of meshes, scene objects and collision volumes: eight corners
// (possibly transformed, so the box may be rotated) with their axis-aligned
// bounds, face planes, centre, size and a radius for quick rejection; box and
// point tests, segment and ray clipping, and visibility through a projection.
//
// Corner i takes x from max when bit 0 is set, y when bit 1 is set, z when bit
// 2 is set. Faces, in order: minimum y, maximum y, minimum x, maximum x,
// maximum z, minimum z.
#pragma once
#include "foundation/maths/geometry.h"
#include "foundation/maths/vector.h"

struct Matrix;

struct BoundingBox {
  float radius = 0;  // half the largest component of size
  Vec3 corners[8];
  Vec3 min;
  Vec3 max;
  Plane planes[6];  // unit outward normals, in face order
  Vec3 centre;
  Vec3 size;

  static BoundingBox* FromCorners(BoundingBox* box, const Vec3 corners[8]);
  // Each corner through Matrix::TransformPoint (no w division) first.
  static BoundingBox* FromTransformedCorners(BoundingBox* box, const Vec3 corners[8],
                                             const Matrix& m);
  // True when a corner of one box lies strictly inside the other, or an edge
  // of one crosses a face of the other; point and normal (not normalised) tell
  // where. Either output may be null.
  static bool Collide(const BoundingBox& a, const BoundingBox& b, Vec3* point, Vec3* normal);
  static bool Intersects(const BoundingBox& a, const BoundingBox& b);
};

void GetBoxCorners(const Vec3& min, const Vec3& max, Vec3 out[8]);
// Strictly inside the six face planes (a point on a face is outside). The
// normal output (may be null) holds the last face tested.
bool PointInBoxCorners(const Vec3& p, const Vec3 corners[8], Vec3* normal);
bool PointInBoundingBox(const Vec3& p, const BoundingBox& box, Vec3* normal);
bool PointInAABB(const Vec3& p, const Vec3& min, const Vec3& max);  // bounds included
// Tries p and then p ± step along x, y and z until one lies inside the box.
bool NudgeIntoBox(const Vec3& p, float step, const BoundingBox& box, Vec3* out);
void BoxTriangles(const Vec3 corners[8], Vec3 out[36]);
// The 12 outward-wound triangles, two per face in face order.
const int (*BoxTriangleIndices())[3];
// Entry parameter t in [0, 1] of the segment p0 → p1 into the axis-aligned box.
bool SegmentBoxEntry(const Vec3& p0, const Vec3& p1, const Vec3& min, const Vec3& max, float* t);
bool RayBoxProbe(const Vec3& from, const Vec3& to, const Vec3& min, const Vec3& max);
// The standard ray–box test: true when the ray from origin along direction
// meets the axis-aligned box (a ray starting inside does).
bool BoxBoundProbe(const Vec3& min, const Vec3& max, const Vec3& origin, const Vec3& direction);
// False only when every corner lies outside one and the same clip plane.
bool CornersVisible(const Matrix& m, const Vec3 corners[8]);
bool AABBVisible(const Matrix& m, const Vec3& min, const Vec3& max);
bool CornersVisibleBy(const Vec3 corners[8], const Matrix& m);
bool CornersInsidePlanes(const Plane planes[6], const Vec3 points[8]);
// Bounds of count points. A count below 1 reads nothing, sets both bounds to
// zero and returns false.
bool BoundsOfPoints(int count, const Vec3* points, Vec3* min, Vec3* max);
bool BoundsOfPoints2D(int count, const Vec2* points, Vec2* min, Vec2* max);
void TriangleBounds(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* min, Vec3* max);
