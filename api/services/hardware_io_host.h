// How the GPIO natives reach the game's hardware I/O back end.
#pragma once

namespace plat {
class PlatformHardwareIO;
}

// Set by the game while it lives; null without a game.
void SetGameHardwareIO(plat::PlatformHardwareIO* io);
plat::PlatformHardwareIO* GetGameHardwareIO();
