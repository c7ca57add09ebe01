// Keyboard input for scripts while the game object makes no input object of
// its own: the application then makes one, polls its keyboard each update and
// takes the window's key messages into its key table. Once the game object
// has its input, every step here hands over to it.
#include "app/core/game_app.h"
#include "app/input/input.h"
#include "platform/input_devices.h"

bool GameApp::InitInput() {
  if (!Game::InitInput()) return false;
  if (GetInput()) return true;
  auto input = std::make_unique<Input>();
  if (!input->Init(instance, nullptr, false)) return false;
  SetInput(std::move(input));
  own_input_ = true;
  return true;
}

void GameApp::ShutdownInput() {
  Game::ShutdownInput();
  if (!own_input_) return;
  if (Input* input = GetInput()) input->Shutdown();
  SetInput(nullptr);
  own_input_ = false;
}

bool GameApp::HasInput() const { return own_input_ || Game::HasInput(); }

void GameApp::PollInputDevices(bool fire_events, uint32_t flags) {
  if (!own_input_) {
    Game::PollInputDevices(fire_events, flags);
    return;
  }
  if (!(flags & PAUSE_KEYBOARD)) GetInput()->PollKeyboard(fire_events);
}

void GameApp::ClearInputKeys() {
  if (!own_input_) {
    Game::ClearInputKeys();
    return;
  }
  GetInput()->ClearKeys();
}

void GameApp::OnKey(int32_t key, int32_t data, bool pressed) {
  Game::OnKey(key, data, pressed);
  // The window's key messages carry the scan code where the input object's poll would.
  if (!own_input_) return;
  if (uint8_t code = plat::KeyCodeFromScancode(data)) GetInput()->SetKeyState(code, pressed);
}
