// The USB watch: the class a composite device reports, and a watch that stops
// at once although its thread waits for events up to a minute at a time.
#include "platform/usb_hotplug.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ResolveUsbClass, CompositeDevicesTakeTheLastSettingListed) {
  struct Case {
    int device_class, device_subclass;
    std::vector<plat::UsbSettingClass> settings;
    int cls, subclass;
  } cases[] = {
      // A hub names its own class; its interfaces do not matter.
      {9, 0, {{3, 1}}, 9, 0},
      // Composite: interface 0 (audio control), interface 1 with two
      // alternate settings (audio streaming), then a HID interface last.
      {0, 0, {{1, 1}, {1, 2}, {1, 2}, {3, 1}}, 3, 1},
      {0, 0, {{8, 6}, {8, 5}}, 8, 5},
      // No configuration could be read: the descriptor's zeros stay.
      {0, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    int cls = -1, subclass = -1;
    plat::ResolveUsbClass(c.device_class, c.device_subclass, c.settings, &cls, &subclass);
    EXPECT_EQ(cls, c.cls);
    EXPECT_EQ(subclass, c.subclass);
  }
}

void Ignore(const plat::UsbDeviceReport&, void*) {}

// Stop wakes the thread out of its minute-long wait; a watch that did not
// would hold this test for a minute per round.
TEST(UsbHotplugWatch, StartsOnceAndStopsAtOnce) {
  for (int round = 0; round < 3; ++round) {
    plat::UsbHotplugWatch watch;
    const plat::UsbWatchResult r = watch.Start(&Ignore, nullptr);
    if (r != plat::UsbWatchResult::kStarted) {
      EXPECT_FALSE(watch.Running());
      GTEST_SKIP() << "libusb cannot watch here";
    }
    EXPECT_TRUE(watch.Running());
    EXPECT_EQ(watch.Start(&Ignore, nullptr), plat::UsbWatchResult::kStarted);
    watch.Stop();
    EXPECT_FALSE(watch.Running());
    watch.Stop();
  }
}

}  // namespace
