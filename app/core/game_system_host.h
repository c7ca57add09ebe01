// The game's side of the System and EventManager natives: the installed
// SystemHost and the event managers that scripts own.
#pragma once
#include <cstdint>

class EventManager;

// Installs the game's SystemHost (the game object's constructor does this).
void InstallGameSystemHost();
void UninstallGameSystemHost();
// A step of the release pass: frees the deleted managers.
void ReleasePendingEventManagers();
// The final step: frees every manager scripts still own.
void FreeScriptEventManagers();
uint32_t CountScriptEventManagers();
uint32_t CountPendingEventManagers();
bool IsUsbWatchRunning();
