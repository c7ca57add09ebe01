// The game's side of the System and EventManager natives: the installed
// SystemHost, which files script event managers with the application class.
#pragma once

// Installs the game's SystemHost (the game object's constructor does this).
void InstallGameSystemHost();
void UninstallGameSystemHost();
