// The containment, intersection, nearest-point, rotation and orientation
// natives: loose float arguments in, a bool or a list whose first item says
// whether there was a hit out.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

#include "foundation/maths/shapes_2d.h"  // IntersectOrientedRects

namespace geometry_natives {

#define KOLVEN_GEOMETRY_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_GEOMETRY_NATIVE(PointInTriangle);
KOLVEN_GEOMETRY_NATIVE(PointInTriangle2D);
KOLVEN_GEOMETRY_NATIVE(PointInRect);
KOLVEN_GEOMETRY_NATIVE(PointInORect);
KOLVEN_GEOMETRY_NATIVE(UnionRectWithRect);
KOLVEN_GEOMETRY_NATIVE(IntersectRectWithRect);
KOLVEN_GEOMETRY_NATIVE(IntersectORectWithORect);
KOLVEN_GEOMETRY_NATIVE(IntersectLineWithLine);
KOLVEN_GEOMETRY_NATIVE(IntersectLine2DWithCircle);
KOLVEN_GEOMETRY_NATIVE(IntersectLine2DWithLine2D);
KOLVEN_GEOMETRY_NATIVE(IntersectRayWithSphere);
KOLVEN_GEOMETRY_NATIVE(IntersectRayWithPlane);
KOLVEN_GEOMETRY_NATIVE(IntersectSphereWithSphere);
KOLVEN_GEOMETRY_NATIVE(IntersectBoxWithBox);
KOLVEN_GEOMETRY_NATIVE(IntersectPointWithBox);
KOLVEN_GEOMETRY_NATIVE(RotateVectorX);
KOLVEN_GEOMETRY_NATIVE(RotateVectorY);
KOLVEN_GEOMETRY_NATIVE(RotateVectorZ);
KOLVEN_GEOMETRY_NATIVE(RotateVectorAxis);
KOLVEN_GEOMETRY_NATIVE(YawPitchRollToQRotation);
KOLVEN_GEOMETRY_NATIVE(YawPitchRollToMatrix);
KOLVEN_GEOMETRY_NATIVE(QRotationToYawPitchRoll);
KOLVEN_GEOMETRY_NATIVE(QRotationToAngleAxis);
KOLVEN_GEOMETRY_NATIVE(GetNearestPointOnLine);
KOLVEN_GEOMETRY_NATIVE(GetNearestPointOnCircle);
KOLVEN_GEOMETRY_NATIVE(GetNearestPointOnCurve);
KOLVEN_GEOMETRY_NATIVE(GetNearestPointOnTriangle);
KOLVEN_GEOMETRY_NATIVE(TangentPlaneNormalOfEllipsoid);
KOLVEN_GEOMETRY_NATIVE(ProjectPointOnToPlane);
#undef KOLVEN_GEOMETRY_NATIVE

}  // namespace geometry_natives
