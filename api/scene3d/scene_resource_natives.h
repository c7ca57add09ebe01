// Scene natives of resources, services, routes, particles and footprints;
// the Scene family's table lists them in its order.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace scene_natives {

using NativeResult = QEN_ScriptValue*;
#define SCENE_RESOURCE_NATIVE(name) NativeResult name(QEN_Array* arguments, QEN_ScriptContext* context)

SCENE_RESOURCE_NATIVE(Scene_LoadTexture);
SCENE_RESOURCE_NATIVE(Scene_DeleteTexture);
SCENE_RESOURCE_NATIVE(Scene_LoadMesh);
SCENE_RESOURCE_NATIVE(Scene_DeleteMesh);
SCENE_RESOURCE_NATIVE(Scene_LoadFont);
SCENE_RESOURCE_NATIVE(Scene_DeleteFont);
SCENE_RESOURCE_NATIVE(Scene_NewVisualEffect);
SCENE_RESOURCE_NATIVE(Scene_LoadVisualEffect);
SCENE_RESOURCE_NATIVE(Scene_DeleteVisualEffect);
SCENE_RESOURCE_NATIVE(Scene_LoadKinematic);
SCENE_RESOURCE_NATIVE(Scene_DeleteKinematic);
SCENE_RESOURCE_NATIVE(Scene_LoadSound);
SCENE_RESOURCE_NATIVE(Scene_LoadSound3D);
SCENE_RESOURCE_NATIVE(Scene_DeleteSound);
SCENE_RESOURCE_NATIVE(Scene_LoadMusic);
SCENE_RESOURCE_NATIVE(Scene_DeleteMusic);
SCENE_RESOURCE_NATIVE(Scene_RunService);
SCENE_RESOURCE_NATIVE(Scene_DeleteService);

SCENE_RESOURCE_NATIVE(Scene_GetAniRoute);
SCENE_RESOURCE_NATIVE(Scene_GetAniRoutePos);
SCENE_RESOURCE_NATIVE(Scene_GetAniTimeStart);
SCENE_RESOURCE_NATIVE(Scene_GetAniTimeEnd);
SCENE_RESOURCE_NATIVE(Scene_SetPathTimeSpeedFactor);
SCENE_RESOURCE_NATIVE(Scene_RouteFindTime);
SCENE_RESOURCE_NATIVE(Scene_GenerateParticle);
SCENE_RESOURCE_NATIVE(Scene_GenerateParticleEx);
SCENE_RESOURCE_NATIVE(Scene_GenerateParticle3D);
SCENE_RESOURCE_NATIVE(Scene_GenerateFootPrint);
SCENE_RESOURCE_NATIVE(Scene_DeleteFootPrint);
SCENE_RESOURCE_NATIVE(Scene_UpdateFootPrintPosition);
SCENE_RESOURCE_NATIVE(Scene_UpdateFootPrintSize);
SCENE_RESOURCE_NATIVE(Scene_UpdateFootPrintAngle);
SCENE_RESOURCE_NATIVE(Scene_UpdateFootPrintColor);

#undef SCENE_RESOURCE_NATIVE

}  // namespace scene_natives
