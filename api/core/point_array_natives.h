// The point-array natives: an engine-side array of 3-D points that scripts
// create, fill, read, search and measure through its handle.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace point_array_natives {

#define KOLVEN_POINT_ARRAY_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_POINT_ARRAY_NATIVE(Math_PointCreateArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_PointDestroyArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_GetPointFromArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_SetPointToArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_AddPointToArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_FindPointFromArray);
KOLVEN_POINT_ARRAY_NATIVE(Math_GetBBoxFromArray);
#undef KOLVEN_POINT_ARRAY_NATIVE

}  // namespace point_array_natives
