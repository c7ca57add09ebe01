// The Poly2D natives: outlines built from script lists, queried, walked by a
// step cursor and drawn. The core registration registers them in its own
// place in the library's order.
#pragma once
#include "script/runtime/native_library.h"

namespace poly2d_natives {

QEN_ScriptValue* Poly2D_New(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_Delete(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_IsPointInside(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_SetPos(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_GetPos(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_IntersectLineWithPoints(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_FindNearestPoint(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_Draw(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_StartStep(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_NextStep(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_EndStep(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_GetNumPoints(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_GetPoint(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_GetBBox(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_FindNearestPolyPoints(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Poly2D_Clone(QEN_Array* a, QEN_ScriptContext* c);

}  // namespace poly2d_natives
