// The browser windows' platform side: which addresses may be opened, and a
// machine without a display, where no browser is started at all.
#include "platform/web_window.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

TEST(WebWindow, OnlyWebAndFileSchemesAreAllowed) {
  struct Case {
    const char* address;
    const char* scheme;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1/", "http", true},
      {"HTTPS://example.org/a", "https", true},
      {"file:///tmp/page.html", "file", true},
      {"ftp://user:pw@host/", "ftp", false},
      {"javascript:alert(1)", "javascript", false},
      {"data:text/html,<b>x</b>", "data", false},
      {"about:blank", "about", false},
      {"view-source:http://a/", "view-source", false},
      // No scheme: a name, a path, a colon after other characters.
      {"page.html", "", false},
      {"/etc/passwd", "", false},
      {"1http://a/", "", false},
      {" http://a/", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::WebAddressScheme(c.address), c.scheme) << c.address;
    EXPECT_EQ(plat::WebAddressAllowed(c.address), c.allowed) << c.address;
  }
}

// Without a display the browser module is not even loaded: the answer is
// null with the reason, the same on every call.
TEST(WebWindow, NoDisplayGivesNoWindowsAndTheReason) {
  kt::EnvSetting no_display("DISPLAY", nullptr);
  for (int i = 0; i < 2; ++i) {
    std::string why;
    EXPECT_EQ(plat::WebWindowsOnDisplay(&why), nullptr);
    EXPECT_EQ(why, "no display");
  }
}
