// Scene natives whose bodies live beside the family's table, in the files of
// their concern; the table in scene_natives.cpp names them.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

#define KOLVEN_SCENE_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)

// Floor, ray, sphere and screen queries; bounds.
KOLVEN_SCENE_NATIVE(Scene_GetFloorZ);
KOLVEN_SCENE_NATIVE(Scene_GetLowerFloorZ);
KOLVEN_SCENE_NATIVE(Scene_GetUpperFloorZ);
KOLVEN_SCENE_NATIVE(Scene_GetNearFloorZ);
KOLVEN_SCENE_NATIVE(Scene_GetRayCollision);
KOLVEN_SCENE_NATIVE(Scene_GetSphereCollision);
KOLVEN_SCENE_NATIVE(Scene_GetFloorCollision);
KOLVEN_SCENE_NATIVE(Scene_GetPosFromScreen);
KOLVEN_SCENE_NATIVE(Scene_GetRayFromScreen);
KOLVEN_SCENE_NATIVE(Scene_GetBMin);
KOLVEN_SCENE_NATIVE(Scene_GetBMax);
KOLVEN_SCENE_NATIVE(Scene_SetBMin);
KOLVEN_SCENE_NATIVE(Scene_SetBMax);

// Floor ids, cells, the global transform, fading, properties and collision
// response.
KOLVEN_SCENE_NATIVE(Scene_MakeFloorID);
KOLVEN_SCENE_NATIVE(Scene_SetFloorHeps);
KOLVEN_SCENE_NATIVE(Scene_SetGravityFactor);
KOLVEN_SCENE_NATIVE(Scene_GetCellCollisionSize);
KOLVEN_SCENE_NATIVE(Scene_GetCellCollisionByIndex);
KOLVEN_SCENE_NATIVE(Scene_GetCellCollision);
KOLVEN_SCENE_NATIVE(Scene_SetCellCollision);
KOLVEN_SCENE_NATIVE(Scene_SetGlobalPosition);
KOLVEN_SCENE_NATIVE(Scene_GetGlobalPosition);
KOLVEN_SCENE_NATIVE(Scene_SetGlobalScale);
KOLVEN_SCENE_NATIVE(Scene_GetGlobalScale);
KOLVEN_SCENE_NATIVE(Scene_SetGlobalRotation);
KOLVEN_SCENE_NATIVE(Scene_GetGlobalRotation);
KOLVEN_SCENE_NATIVE(Scene_ApplyGlobalRotation);
KOLVEN_SCENE_NATIVE(Scene_UpdateGlobalTransform);
KOLVEN_SCENE_NATIVE(Scene_ApplyFXDepthFading);
KOLVEN_SCENE_NATIVE(Scene_ApplyFloorToCollisionMap);
KOLVEN_SCENE_NATIVE(Scene_SetProperty);
KOLVEN_SCENE_NATIVE(Scene_GetProperty);
KOLVEN_SCENE_NATIVE(Scene_GetCollisionResponse);

// Object registration, per-object frame work, broadcasts and sounds.
KOLVEN_SCENE_NATIVE(Scene_AddStatic);
KOLVEN_SCENE_NATIVE(Scene_AddDynamic);
KOLVEN_SCENE_NATIVE(Scene_RemoveDynamic);
KOLVEN_SCENE_NATIVE(Scene_DrawActor);
KOLVEN_SCENE_NATIVE(Scene_MoveActor);
KOLVEN_SCENE_NATIVE(Scene_ApplyFunctionToActors);
KOLVEN_SCENE_NATIVE(Scene_StopSounds);
KOLVEN_SCENE_NATIVE(Scene_PauseSounds);
KOLVEN_SCENE_NATIVE(Scene_ContinueSounds);

// Objects: queries, creation, deletion, broadcasts and the object master.
KOLVEN_SCENE_NATIVE(Scene_GetNumObjects);
KOLVEN_SCENE_NATIVE(Scene_GetObjectByIndex);
KOLVEN_SCENE_NATIVE(Scene_GetObject);
KOLVEN_SCENE_NATIVE(Scene_GetObjects);
KOLVEN_SCENE_NATIVE(Scene_HasObject);
KOLVEN_SCENE_NATIVE(Scene_DeleteObject);
KOLVEN_SCENE_NATIVE(Scene_NewActor);
KOLVEN_SCENE_NATIVE(Scene_CacheActor);
KOLVEN_SCENE_NATIVE(Scene_InstanceActor);
KOLVEN_SCENE_NATIVE(Scene_CloneActor);
KOLVEN_SCENE_NATIVE(Scene_CallObjectsFunction);
KOLVEN_SCENE_NATIVE(Scene_NewLight);
KOLVEN_SCENE_NATIVE(Scene_NewSprite3D);
KOLVEN_SCENE_NATIVE(Scene_SetObjMaster);
KOLVEN_SCENE_NATIVE(Scene_GetObjMaster);

#undef KOLVEN_SCENE_NATIVE
