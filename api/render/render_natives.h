// The Render family's native callbacks, callable directly by the engine's
// own tests; scripts reach them through RegisterRenderNatives.
#pragma once
#include "foundation/containers/qen_array.h"

class NativeLibrary;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace render_natives {

QEN_ScriptValue* Render_SetBlending(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetDepth(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Flush2D(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_BeginDraw(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_EndDraw(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetResX(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetResY(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawPixel(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawCircle(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawLine(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawBox(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawPlane(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawHBox(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawVBox(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawRect(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawTex(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawMultiTex(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawPoly(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DrawTexUV(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DLine(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DBox(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DSphere(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DEllipsoid(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DIcon(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Draw3DPlane(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Print(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_PrintRect(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetState(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetProperty(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetProperty(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetCapability(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetClipping(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetClipping(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetViewport(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_NewColorTarget(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_NewDepthTarget(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DeleteTarget(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetTarget(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_RestoreTarget(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Flush(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_Update(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_ClearBuffers(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_GetTargetTex(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_NewTexture(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_DeleteTexture(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_SetViewReflected(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_FindShader(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Shader_SetValue(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* Render_CloneTexture(QEN_Array* arguments, QEN_ScriptContext* context);

}  // namespace render_natives

void RegisterRenderNatives(NativeLibrary* library);
