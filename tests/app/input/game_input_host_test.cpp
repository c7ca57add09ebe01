// The input natives' host answers for whichever game is current: every game
// gives its cursor, the application alone files pads, and once the current
// game has ended the natives get nothing.
#include "app/input/game_input_host.h"

#include <gtest/gtest.h>

#include "api/input/input_host.h"
#include "app/config/game_config.h"
#include "app/core/game_app.h"

namespace {

TEST(InputHostSeam, TheCurrentGameAnswersAndOnlyTheApplicationFilesPads) {
  InputHost* host = nullptr;
  {
    GameApp app;
    host = GetInputHost();
    ASSERT_NE(host, nullptr);
    Pad* pad = host->NewPad(QEN_String("p"), nullptr);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(app.Objects().CountPads(), 1u);
    host->DeletePad(pad);
    EXPECT_EQ(app.Objects().CountPads(), 0u);
  }
  EXPECT_EQ(host->NewPad(QEN_String("p"), nullptr), nullptr) << "no game: nothing";
  EXPECT_EQ(host->GetCursorX(), 0);

  Game bare;
  ASSERT_EQ(GetInputHost(), host);
  host->SetCursorHotSpot(5, 7);
  host->SetCursorSize(16, 24);
  EXPECT_EQ(bare.Config().cursor_image_width, 16);
  // Without an input object the cursor stands at its hot spot.
  EXPECT_EQ(host->GetCursorX(), 5);
  EXPECT_EQ(host->GetCursorY(), 7);
  EXPECT_EQ(host->NewPad(QEN_String("p"), nullptr), nullptr) << "a bare game files no pads";
  EXPECT_EQ(host->LoadFFEffect(QEN_String("rumble.ffe"), 0), 0u);
  EXPECT_FALSE(host->IsCursorOverObject(nullptr));
}

}  // namespace
