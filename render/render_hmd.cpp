// Head-mounted display output. Its runtime library exists only on another
// platform, so the first step of every operation (initialising the runtime)
// fails here and nothing else is attempted; nothing in the engine calls it.
#include "foundation/core/log.h"
#include "render/render.h"

namespace {

// The runtime cannot be initialised on this platform.
bool InitializeRuntime() {
  Log("Failed to initialize libOVR");
  return false;
}

}  // namespace

bool Render::OpenHMD() { return InitializeRuntime(); }

bool Render::SubmitHMDFrame() { return InitializeRuntime(); }

void Render::CloseHMD() { InitializeRuntime(); }
