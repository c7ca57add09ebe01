#include "app/core/scene_name_tables.h"

void ClearSceneNameTables() {}
void FreeSceneNameTables() {}
