#include "app/scene/scene_name_tables.h"

#include "scene3d/floor_types.h"
#include "scene3d/qen_kinematic.h"

void ClearSceneNameTables() {
  ClearKinEventNames();
  ClearFloorTypes();
}

void FreeSceneNameTables() {
  FreeKinEventNames();
  FreeFloorTypes();
}
