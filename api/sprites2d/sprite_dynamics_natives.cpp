#include "api/sprites2d/sprite_natives_parts.h"

void RegisterSpriteMotionNatives(NativeLibrary*) {}
void RegisterSpriteMotionConstants(NativeLibrary*) {}
