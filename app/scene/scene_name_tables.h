// The 3-D scene's two global name tables (the kinematics loader's event names
// and the floor types), emptied at engine initialisation and freed at its end.
#pragma once

void ClearSceneNameTables();
void FreeSceneNameTables();
