// The sprite family is registered by one registrar in a fixed order; the
// physics and scripted-motion natives and their constants live in their own
// files and are registered through these calls at their places in that order.
#pragma once

class NativeLibrary;

// sprite_physics_natives.cpp
void RegisterSpritePhysicsNatives(NativeLibrary* library);
void RegisterSpritePhysicsConstants(NativeLibrary* library);
// sprite_dynamics_natives.cpp
void RegisterSpriteMotionNatives(NativeLibrary* library);
void RegisterSpriteMotionConstants(NativeLibrary* library);
