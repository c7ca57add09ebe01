#include "api/sprites2d/sprite_natives_parts.h"

void RegisterSpritePhysicsNatives(NativeLibrary*) {}
void RegisterSpritePhysicsConstants(NativeLibrary*) {}
