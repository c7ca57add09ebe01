// The Sprite family's natives for a sprite's dynamics: its physics body and
// the manager's physics world, and scripted motion. The Sprite registrar
// calls both.
#pragma once

class NativeLibrary;

void RegisterSpritePhysicsNatives(NativeLibrary* library);
void RegisterSpriteMotionNatives(NativeLibrary* library);
