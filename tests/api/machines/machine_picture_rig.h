// A small headless renderer with the machine screen bound to it, for the
// tests that read what a chip put into its textures.
#pragma once

#include "api/machines/machine_screen_binding.h"
#include "foundation/containers/resource_system.h"
#include "render/render.h"

struct MachinePictureRig {
  MachinePictureRig(int width, int height) {
    static const bool registry_ready = (ResourceSystem::Init(), true);
    (void)registry_ready;
    render.SetVirtualSize(width, height);
    ready = render.InitDefaults(width, height, 32, 0, nullptr, 0, false, false);
  }
  ~MachinePictureRig() { render.ReleaseAllResources(); }
  MachinePictureRig(const MachinePictureRig&) = delete;
  MachinePictureRig& operator=(const MachinePictureRig&) = delete;

  Render render;
  bool ready = false;
  ScopedRenderMachineScreen screen;
};
