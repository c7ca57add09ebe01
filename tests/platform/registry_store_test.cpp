#include "platform/registry_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace {

class RegistryStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    plat::RegistrySetStoreFile(temp_.File("registry.db").c_str());
    ASSERT_EQ(plat::RegistryOpenRoot(plat::RegistryRoot::CurrentUser, &root_), plat::kRegSuccess);
  }
  void TearDown() override { plat::RegistrySetStoreFile(nullptr); }

  kt::TempDir temp_;
  plat::RegistryKey root_;
};

TEST_F(RegistryStoreTest, MissingKeysAndValuesAreFileNotFound) {
  plat::RegistryKey key;
  EXPECT_EQ(plat::RegistryOpenKey(root_, "Software", &key), plat::kRegFileNotFound);
  EXPECT_FALSE(key);
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(plat::RegistryReadValue(root_, "Missing", &type, nullptr, &size), plat::kRegFileNotFound);
  EXPECT_EQ(plat::RegistryRemoveValue(root_, "Missing"), plat::kRegFileNotFound);
}

TEST_F(RegistryStoreTest, CreatedKeysOpenByAnyCaseAndByBackslashLevels) {
  plat::RegistryKey created;
  ASSERT_EQ(plat::RegistryCreateKey(root_, "Software\\Studio\\Game", &created), plat::kRegSuccess);
  plat::RegistryKey software;
  plat::RegistryKey opened;
  ASSERT_EQ(plat::RegistryOpenKey(root_, "SOFTWARE", &software), plat::kRegSuccess);
  ASSERT_EQ(plat::RegistryOpenKey(software, "studio\\game", &opened), plat::kRegSuccess);
  EXPECT_EQ(opened.id, created.id);
  // Creating an existing key opens it.
  plat::RegistryKey again;
  ASSERT_EQ(plat::RegistryCreateKey(root_, "Software\\Studio\\Game", &again), plat::kRegSuccess);
  EXPECT_EQ(again.id, created.id);
  // Other roots do not share it.
  plat::RegistryKey users;
  ASSERT_EQ(plat::RegistryOpenRoot(plat::RegistryRoot::Users, &users), plat::kRegSuccess);
  EXPECT_EQ(plat::RegistryOpenKey(users, "Software", &opened), plat::kRegFileNotFound);
}

TEST_F(RegistryStoreTest, ReadReportsTypeSizeAndMoreData) {
  const char text[] = "hello";
  ASSERT_EQ(plat::RegistryWriteValue(root_, "Greeting", plat::kRegSz, text, sizeof(text)), plat::kRegSuccess);
  uint32_t type = 0;
  uint32_t size = 0;
  EXPECT_EQ(plat::RegistryReadValue(root_, "greeting", &type, nullptr, &size), plat::kRegSuccess);
  EXPECT_EQ(type, plat::kRegSz);
  EXPECT_EQ(size, sizeof(text));
  char small[3] = {'-', '-', '-'};
  size = sizeof(small);
  EXPECT_EQ(plat::RegistryReadValue(root_, "Greeting", &type, small, &size), plat::kRegMoreData);
  EXPECT_EQ(size, sizeof(text));
  EXPECT_EQ(small[0], '-');  // nothing copied
  char fits[16] = {};
  size = sizeof(fits);
  EXPECT_EQ(plat::RegistryReadValue(root_, "Greeting", &type, fits, &size), plat::kRegSuccess);
  EXPECT_STREQ(fits, "hello");
  EXPECT_EQ(plat::RegistryReadValue(root_, "Greeting", &type, fits, nullptr), plat::kRegInvalidParameter);
}

TEST_F(RegistryStoreTest, WritesCheckTheirArguments) {
  const uint8_t bytes[8] = {};
  EXPECT_EQ(plat::RegistryWriteValue(root_, "D", plat::kRegDword, bytes, 8), plat::kRegInvalidParameter);
  EXPECT_EQ(plat::RegistryWriteValue(root_, "D", plat::kRegBinary, nullptr, 4), plat::kRegInvalidParameter);
  EXPECT_EQ(plat::RegistryWriteValue(root_, "Empty", plat::kRegBinary, nullptr, 0), plat::kRegSuccess);
  uint32_t size = 99;
  EXPECT_EQ(plat::RegistryReadValue(root_, "Empty", nullptr, nullptr, &size), plat::kRegSuccess);
  EXPECT_EQ(size, 0u);
  plat::RegistryKey key;
  EXPECT_EQ(plat::RegistryCreateKey(root_, std::string(256, 'k').c_str(), &key), plat::kRegInvalidParameter);
  EXPECT_EQ(plat::RegistryCreateKey(root_, std::string(255, 'k').c_str(), &key), plat::kRegSuccess);
}

TEST_F(RegistryStoreTest, RewritingAValueReplacesItsTypeAndData) {
  const uint8_t number[4] = {1, 2, 3, 4};
  ASSERT_EQ(plat::RegistryWriteValue(root_, nullptr, plat::kRegDword, number, 4), plat::kRegSuccess);
  ASSERT_EQ(plat::RegistryWriteValue(root_, "", plat::kRegSz, "ab", 3), plat::kRegSuccess);
  uint32_t type = 0;
  char buffer[8] = {};
  uint32_t size = sizeof(buffer);
  ASSERT_EQ(plat::RegistryReadValue(root_, nullptr, &type, buffer, &size), plat::kRegSuccess);
  EXPECT_EQ(type, plat::kRegSz);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(plat::RegistryRemoveValue(root_, nullptr), plat::kRegSuccess);
  EXPECT_EQ(plat::RegistryReadValue(root_, "", &type, nullptr, &size), plat::kRegFileNotFound);
}

TEST_F(RegistryStoreTest, HandlesDieWithTheirStore) {
  plat::RegistryKey key;
  ASSERT_EQ(plat::RegistryCreateKey(root_, "Game", &key), plat::kRegSuccess);
  plat::RegistryCloseStore();
  const uint8_t number[4] = {};
  EXPECT_EQ(plat::RegistryWriteValue(key, "V", plat::kRegDword, number, 4), plat::kRegInvalidHandle);
  EXPECT_EQ(plat::RegistryOpenKey(root_, "Game", &key), plat::kRegInvalidHandle);
  EXPECT_EQ(plat::RegistryReleaseKey(key), plat::kRegInvalidHandle);
  EXPECT_EQ(plat::RegistryOpenKey(plat::RegistryKey{}, "Game", &key), plat::kRegInvalidHandle);
  // Reopened, the key is found again through a fresh root.
  ASSERT_EQ(plat::RegistryOpenRoot(plat::RegistryRoot::CurrentUser, &root_), plat::kRegSuccess);
  EXPECT_EQ(plat::RegistryOpenKey(root_, "Game", &key), plat::kRegSuccess);
  EXPECT_EQ(plat::RegistryReleaseKey(key), plat::kRegSuccess);
}

TEST(RegistryStoreLocation, DefaultsToTheUsersConfigFolder) {
  kt::TempDir temp;
  std::string home = temp.File("home");
  kt::EnvSetting set_home("HOME", home.c_str());
  plat::RegistrySetStoreFile(nullptr);
  {
    kt::EnvSetting xdg("XDG_CONFIG_HOME", temp.File("config").c_str());
    EXPECT_EQ(plat::RegistryStoreFile(), temp.File("config") + "/kolven/registry.db");
    plat::RegistryKey root;
    ASSERT_EQ(plat::RegistryOpenRoot(plat::RegistryRoot::LocalMachine, &root), plat::kRegSuccess);
    EXPECT_TRUE(std::filesystem::exists(temp.File("config") + "/kolven/registry.db"));
    plat::RegistryCloseStore();
  }
  {
    kt::EnvSetting relative("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(plat::RegistryStoreFile(), home + "/.config/kolven/registry.db");
  }
  {
    kt::EnvSetting unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(plat::RegistryStoreFile(), home + "/.config/kolven/registry.db");
  }
  plat::RegistrySetStoreFile(temp.File("chosen.db").c_str());
  EXPECT_EQ(plat::RegistryStoreFile(), temp.File("chosen.db"));
  plat::RegistrySetStoreFile(nullptr);
}

}  // namespace
