// The game's side of the input natives: the installed InputHost, which reads
// the current game's input object and renderer and files pads with the
// application class.
#pragma once

// The host reads whichever game is current, so it stays installed.
void InstallGameInputHost();
