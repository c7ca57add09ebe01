// The game's answers about the machine and its user, and its display-mode
// choice: virtual, so that a test or an application can answer instead; by
// default the system services answer.
#include "app/core/game.h"
#include "app/services/game_system_services.h"

QEN_String Game::GetUserName() { return system_services_->GetUserName(); }

QEN_String Game::GetComputerName() { return system_services_->GetComputerName(); }

QEN_String Game::GetProductId() { return system_services_->GetProductId(); }

QEN_String Game::GetMacAddress() { return system_services_->GetMacAddress(); }

bool Game::IsAlreadyRunning(const QEN_String& exe_name) { return GameSystemServices::IsAlreadyRunning(exe_name); }

bool Game::IsAlreadyRunning() { return system_services_->IsAlreadyRunning(); }

bool Game::FindClosestDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t hz, int32_t* found_width,
                                  int32_t* found_height, int32_t* found_bpp) {
  return system_services_->FindClosestDisplayMode(width, height, bpp, hz, found_width, found_height, found_bpp);
}
