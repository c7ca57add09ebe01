// The point and vector natives: values and angles stepped towards targets,
// point arithmetic on loose float arguments, signed angles between
// directions and the screen conversions through the renderer.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace point_natives {

#define KOLVEN_POINT_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_POINT_NATIVE(IncreaseValue);
KOLVEN_POINT_NATIVE(IncreaseValueWithInertia);
KOLVEN_POINT_NATIVE(IncreaseAngle);
KOLVEN_POINT_NATIVE(IncreaseAngleWithInertia);
KOLVEN_POINT_NATIVE(PointDistance);
KOLVEN_POINT_NATIVE(PointDistance2D);
KOLVEN_POINT_NATIVE(PointAdd);
KOLVEN_POINT_NATIVE(PointSub);
KOLVEN_POINT_NATIVE(PointMul);
KOLVEN_POINT_NATIVE(PointDiv);
KOLVEN_POINT_NATIVE(PointDot);
KOLVEN_POINT_NATIVE(PointCross);
KOLVEN_POINT_NATIVE(PointScale);
KOLVEN_POINT_NATIVE(PointNormalize);
KOLVEN_POINT_NATIVE(PointLength);
KOLVEN_POINT_NATIVE(PointRotate2D);
KOLVEN_POINT_NATIVE(AngleXBetweenLines);
KOLVEN_POINT_NATIVE(AngleYBetweenLines);
KOLVEN_POINT_NATIVE(AngleZBetweenLines);
KOLVEN_POINT_NATIVE(GetRayVector);
KOLVEN_POINT_NATIVE(GetPerpendicularVector);
KOLVEN_POINT_NATIVE(Convert3DTo2D);
KOLVEN_POINT_NATIVE(Convert2DTo3D);
#undef KOLVEN_POINT_NATIVE

}  // namespace point_natives
