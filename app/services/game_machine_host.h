// The application's side of the emulated machines: their event managers are
// the game's (deleted after the handlers that may be running), their sound
// goes to a PCM stream of the game's sound device, their input is the
// engine's, and a machine going away leaves every service that draws it.
#pragma once

// The application object installs it while it lives.
class GameApp;
void InstallGameMachineHost(GameApp* app);
void UninstallGameMachineHost();
