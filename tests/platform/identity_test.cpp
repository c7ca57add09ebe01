#include "platform/identity.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(ParseLocaleName, TakesLanguageAndCountry) {
  struct Case {
    const char* name;
    bool ok;
    const char* language;
    const char* country;
  } cases[] = {
      {"de_AT.UTF-8@euro", true, "de", "AT"},
      {"pt_br", true, "pt", "BR"},
      {"fr", true, "fr", ""},
      {"C", true, "en", "US"},
      {"POSIX", true, "en", "US"},
      {"C.UTF-8", true, "en", "US"},
      {"", false, "", ""},
      {"_XX", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string language = "?", country = "?";
    EXPECT_EQ(plat::ParseLocaleName(c.name, &language, &country), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(language, c.language) << c.name;
    EXPECT_EQ(country, c.country) << c.name;
  }
}

TEST(UserLocale, FollowsTheEnvironmentsOrder) {
  std::string language, country;
  {
    kt::EnvSetting all("LC_ALL", "sv_SE.UTF-8"), messages("LC_MESSAGES", "de_DE"), lang("LANG", "it_IT");
    plat::UserLocale(&language, &country);
    EXPECT_EQ(language + "/" + country, "sv/SE");
  }
  {
    kt::EnvSetting all("LC_ALL", nullptr), messages("LC_MESSAGES", ""), lang("LANG", "it_IT.UTF-8");
    plat::UserLocale(&language, &country);
    EXPECT_EQ(language + "/" + country, "it/IT");
  }
  {
    kt::EnvSetting all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    plat::UserLocale(&language, &country);
    EXPECT_EQ(language + "/" + country, "en/US");
  }
}

TEST(FirstAdapter, GivesAWellFormedAddressWhenThereIsOne) {
  std::string mac, ip;
  if (!plat::FirstAdapter(&mac, &ip)) GTEST_SKIP() << "no network adapter besides loopback";
  ASSERT_EQ(mac.size(), 17u);
  for (size_t i = 0; i < mac.size(); ++i) {
    if (i % 3 == 2)
      EXPECT_EQ(mac[i], ':') << mac;
    else
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(mac[i])) && !std::islower(mac[i])) << mac;
  }
}

}  // namespace
