// A renderer over a host device whose capabilities a test chooses (lights,
// shader versions): the system and device are made here and handed in.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "foundation/containers/resource_system.h"
#include "platform/gfx/system.h"
#include "render/render.h"

namespace rtest {

struct CapsRender {
  explicit CapsRender(const gfx::Caps& caps, int w = 64, int h = 48) {
    static const bool registryReady = (ResourceSystem::Init(), true);
    (void)registryReady;
    system.SetCaps(caps);
    gfx::PresentParams pp;
    pp.backBufferWidth = static_cast<uint32_t>(w);
    pp.backBufferHeight = static_cast<uint32_t>(h);
    pp.autoDepthStencil = true;
    pp.autoDepthStencilFormat = gfx::kFmtD24S8;
    EXPECT_EQ(system.CreateDevice(gfx::kDevHardware, gfx::kCreateHardwareVertexProcessing, &pp, &device),
              gfx::Result::Ok);
    render = std::make_unique<Render>();
    render->SetVirtualSize(w, h);
    render->SetHostDevice(&system, device.get());
    ok = render->InitDefaults(w, h, 32, 0, nullptr, 0, false, false);
  }
  ~CapsRender() { render.reset(); }

  gfx::System system;
  std::unique_ptr<gfx::Device> device;
  std::unique_ptr<Render> render;
  bool ok = false;
};

}  // namespace rtest
