// Engine initialisation, start and end, as the program entry runs them.
#pragma once

constexpr const char* kEngineTitle = "KOLVEN's Engine 6.0";

int Engine_Init();
int Engine_Start(int argc, char** argv);
void Engine_End();
