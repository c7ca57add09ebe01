// The Sprite family's native callbacks, callable directly by the engine's own
// tests; scripts reach them through RegisterSpriteNatives.
#pragma once
#include "foundation/containers/qen_array.h"

class QEN_ScriptContext;
class QEN_ScriptValue;

namespace sprite_natives {

#define KOLVEN_SPRITE_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
// Sprites
KOLVEN_SPRITE_NATIVE(Sprite_New);
KOLVEN_SPRITE_NATIVE(Sprite_Delete);
KOLVEN_SPRITE_NATIVE(Sprite_Copy);
KOLVEN_SPRITE_NATIVE(Sprite_Move);
KOLVEN_SPRITE_NATIVE(Sprite_Draw);
KOLVEN_SPRITE_NATIVE(Sprite_AddFrame);
KOLVEN_SPRITE_NATIVE(Sprite_RemoveFrame);
KOLVEN_SPRITE_NATIVE(Sprite_ClearFrames);
KOLVEN_SPRITE_NATIVE(Sprite_SetAnimation);
KOLVEN_SPRITE_NATIVE(Sprite_SetFrameProperty);
KOLVEN_SPRITE_NATIVE(Sprite_GetFrameProperty);
KOLVEN_SPRITE_NATIVE(Sprite_SetProperty);
KOLVEN_SPRITE_NATIVE(Sprite_GetProperty);
KOLVEN_SPRITE_NATIVE(Sprite_SetBlur);
KOLVEN_SPRITE_NATIVE(Sprite_SetMoveFunction);
KOLVEN_SPRITE_NATIVE(Sprite_SetDrawFunction);
KOLVEN_SPRITE_NATIVE(Sprite_SetFunction);
KOLVEN_SPRITE_NATIVE(Sprite_GetMoveFunction);
KOLVEN_SPRITE_NATIVE(Sprite_GetDrawFunction);
KOLVEN_SPRITE_NATIVE(Sprite_GetFunction);
KOLVEN_SPRITE_NATIVE(Sprite_AddChild);
KOLVEN_SPRITE_NATIVE(Sprite_RemoveChild);
KOLVEN_SPRITE_NATIVE(Sprite_GetChild);
KOLVEN_SPRITE_NATIVE(Sprite_ChangeChildOrder);
KOLVEN_SPRITE_NATIVE(Sprite_CheckCollision);
KOLVEN_SPRITE_NATIVE(Sprite_CheckVisibility);
// Sprite managers
KOLVEN_SPRITE_NATIVE(SpriteManager_New);
KOLVEN_SPRITE_NATIVE(SpriteManager_Delete);
KOLVEN_SPRITE_NATIVE(SpriteManager_Move);
KOLVEN_SPRITE_NATIVE(SpriteManager_Draw);
KOLVEN_SPRITE_NATIVE(SpriteManager_SetPriority);
KOLVEN_SPRITE_NATIVE(SpriteManager_SetVisible);
KOLVEN_SPRITE_NATIVE(SpriteManager_SetDebug);
KOLVEN_SPRITE_NATIVE(SpriteManager_Pause);
KOLVEN_SPRITE_NATIVE(SpriteManager_Resume);
KOLVEN_SPRITE_NATIVE(SpriteManager_IsPaused);
KOLVEN_SPRITE_NATIVE(SpriteManager_AddRect);
KOLVEN_SPRITE_NATIVE(SpriteManager_AddGroup);
KOLVEN_SPRITE_NATIVE(SpriteManager_GetSprite);
KOLVEN_SPRITE_NATIVE(SpriteManager_ChangeSpriteOrder);
KOLVEN_SPRITE_NATIVE(SpriteManager_RemoveAllSprites);
KOLVEN_SPRITE_NATIVE(SpriteManager_CheckCollision);
KOLVEN_SPRITE_NATIVE(SpriteManager_SetProperty);
KOLVEN_SPRITE_NATIVE(SpriteManager_GetProperty);
#undef KOLVEN_SPRITE_NATIVE

}  // namespace sprite_natives
