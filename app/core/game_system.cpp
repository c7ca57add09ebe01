// The game's System requests, answered by its system services. The virtual
// ones stay on the game so that a test or an application can answer instead.
#include "app/core/game.h"
#include "app/services/game_system_services.h"

QEN_String Game::GetClipboardText() { return system_services_->GetClipboardText(); }

bool Game::SetClipboardText(const QEN_String& text) { return system_services_->SetClipboardText(text); }

bool Game::Exec(int32_t mode, const QEN_String& program, const QEN_String* arguments, int32_t count) {
  return system_services_->Exec(mode, program, arguments, count);
}

bool Game::OpenUrl(const QEN_String& url) { return system_services_->OpenUrl(url); }

bool Game::SendEmail(const QEN_String& address, const QEN_String& subject, const QEN_String& body) {
  return system_services_->SendEmail(address, subject, body);
}

int32_t Game::FileDialog(const QEN_String& title, QEN_String& path, const QEN_String& folder, const QEN_String& filter,
                         int32_t flags) {
  return system_services_->FileDialog(title, path, folder, filter, flags);
}

QEN_String Game::GetPreferredLanguage() { return system_services_->GetPreferredLanguage(); }

QEN_String Game::GetCountryCode() { return system_services_->GetCountryCode(); }

bool Game::AddFont(const QEN_String& requested) { return system_services_->AddFont(requested); }

bool Game::RemoveFont(const QEN_String& requested) { return system_services_->RemoveFont(requested); }

QEN_String Game::GetUserName() { return system_services_->GetUserName(); }

QEN_String Game::GetComputerName() { return system_services_->GetComputerName(); }

QEN_String Game::GetProductId() { return system_services_->GetProductId(); }

QEN_String Game::GetMacAddress() { return system_services_->GetMacAddress(); }

bool Game::IsAlreadyRunning(const QEN_String& exe_name) { return GameSystemServices::IsAlreadyRunning(exe_name); }

bool Game::IsAlreadyRunning() { return system_services_->IsAlreadyRunning(); }

void Game::DumpBuffer(const uint8_t* data, uint32_t size, uint32_t start, uint32_t count) {
  GameSystemServices::DumpBuffer(data, size, start, count);
}

bool Game::FindClosestDisplayMode(int32_t width, int32_t height, int32_t bits, int32_t hz, DisplayModeRecord* out) {
  return system_services_->FindClosestDisplayMode(width, height, bits, hz, out);
}

bool Game::FindClosestDisplayMode(int32_t width, int32_t height, int32_t bpp, int32_t hz, int32_t* found_width,
                                  int32_t* found_height, int32_t* found_bpp) {
  return system_services_->FindClosestDisplayMode(width, height, bpp, hz, found_width, found_height, found_bpp);
}

uint32_t Game::GetDisplayModes(DisplayModeRecord* modes, uint32_t capacity) {
  return system_services_->GetDisplayModes(modes, capacity);
}
