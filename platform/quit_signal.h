// SIGINT and SIGTERM as a request to quit. The first one only sets a flag:
// the game loop turns it into the close request a window's close button
// makes, and blocking waits anywhere poll it to give up early. A second one
// ends the process at once, as the signal would without a handler.
#pragma once

namespace plat {

// Installs the handlers (the program does it once, before anything else
// starts a thread or the video).
void InstallQuitSignals();

// True from the first SIGINT or SIGTERM on. Cheap enough to poll in any
// wait loop, from any thread.
bool QuitRequested();

}  // namespace plat
