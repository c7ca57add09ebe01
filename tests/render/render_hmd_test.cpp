// The head-mounted display output has no runtime on this platform: every one
// of its operations logs the runtime failure, open and submit report failure,
// and the renderer is left untouched.
#include <gtest/gtest.h>

#include "render/render.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using HMDTest = rtest::RenderFixture;

TEST_F(HMDTest, EveryOperationFailsWithTheRuntimeLogLine) {
  kt::LogCapture log;
  const uint64_t draws = Calls(gfx::Call::DrawIndexedPrimitive);
  EXPECT_FALSE(render.OpenHMD());
  EXPECT_FALSE(render.SubmitHMDFrame());
  render.CloseHMD();
  const std::vector<std::string> expected(3, "Failed to initialize libOVR");
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive), draws) << "no frame is drawn";
  EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_2D).used, 0u);
}

}  // namespace
