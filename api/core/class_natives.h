// The Class natives' function handles live until the game's final step.
#pragma once

void FreeClassFunctionHandles();
