#include "app/services/external_service.h"

void ExternalService::Move() { move_(); }

void ExternalService::Draw() { draw_(); }
