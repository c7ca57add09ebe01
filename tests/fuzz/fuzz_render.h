// The small headless renderer the fuzz targets that need a device draw on.
#pragma once
#include "render/render.h"

namespace fuzz {

// A 64 x 48 reference-device renderer, or null when it cannot start.
inline Render* MakeFuzzRender() {
  auto* render = new Render();
  render->SetVirtualSize(64, 48);
  if (!render->InitDefaults(64, 48, 32, 0, nullptr, 0, false, false)) {
    delete render;
    return nullptr;
  }
  return render;
}

}  // namespace fuzz
