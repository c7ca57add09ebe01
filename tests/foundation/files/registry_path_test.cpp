#include "foundation/files/registry_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry_store.h"
#include "tests/support/test_support.h"

namespace {

// Every test works on its own store file in a temporary folder.
class RegistryPathTest : public testing::Test {
 protected:
  void SetUp() override {
    store_ = temp_.File("registry.db");
    plat::RegistrySetStoreFile(store_.c_str());
    RegistryEnable();
  }
  void TearDown() override {
    RegistryDisable();
    plat::RegistrySetStoreFile(nullptr);
  }

  // The key the path names in write mode exists, whatever a read would make of it.
  bool KeyExists(const char* path) {
    QEN_String name;
    RegistryKeyHandle key = RegistryOpenPath(path, name, false);
    bool exists = key && name.IsEmpty();
    RegistryCloseKey(key);
    return exists;
  }

  kt::TempDir temp_;
  std::string store_;
};

TEST_F(RegistryPathTest, IntegerRoundTripCreatesTheKeyAndDeleteRemovesTheValue) {
  const char* path = "HKEY_CURRENT_USER/Software/Studio/Game/Score";
  EXPECT_EQ(RegistryReadInt(path, -5), -5);
  EXPECT_TRUE(RegistryWriteInt(path, 7));
  EXPECT_TRUE(KeyExists(path));
  EXPECT_EQ(RegistryReadInt(path, -5), 7);
  EXPECT_TRUE(RegistryWriteInt(path, -123456789));
  EXPECT_EQ(RegistryReadInt(path, 0), -123456789);
  RegistryDeleteValue(path);
  EXPECT_EQ(RegistryReadInt(path, -5), -5);
  EXPECT_TRUE(KeyExists(path));  // the key stays, only its value goes
}

TEST_F(RegistryPathTest, StringRoundTrip) {
  const char* path = "HKEY_CURRENT_USER/Software/Game/Name";
  EXPECT_STREQ(RegistryReadString(path, QEN_String("none")).CStr(), "none");
  EXPECT_TRUE(RegistryWriteString(path, QEN_String("Player \xc3\xa9 One")));
  EXPECT_STREQ(RegistryReadString(path, QEN_String("none")).CStr(), "Player \xc3\xa9 One");
  EXPECT_TRUE(RegistryWriteString(path, QEN_String("")));
  QEN_String empty = RegistryReadString(path, QEN_String("none"));
  EXPECT_EQ(empty.GetLength(), 0);
}

TEST_F(RegistryPathTest, EachRootKeepsItsOwnValues) {
  const char* roots[] = {"HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  for (int i = 0; i < 4; ++i) {
    std::string path = std::string(roots[i]) + "/Software/Game/Level";
    EXPECT_TRUE(RegistryWriteInt(path.c_str(), 100 + i)) << roots[i];
  }
  for (int i = 0; i < 4; ++i) {
    std::string path = std::string(roots[i]) + "/Software/Game/Level";
    EXPECT_EQ(RegistryReadInt(path.c_str(), -1), 100 + i) << roots[i];
  }
  // A value at a root itself is the root's default value.
  EXPECT_TRUE(RegistryWriteInt("HKEY_USERS", 9));
  EXPECT_EQ(RegistryReadInt("HKEY_USERS", 0), 9);
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER", 0), 0);
}

TEST_F(RegistryPathTest, PathTokensAndRootNames) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game", 5));
  struct Case {
    const char* path;
    int32_t expected;
  };
  const Case cases[] = {
      {"HKEY_CURRENT_USER//Software//Game/", 5},   // empty tokens are skipped
      {"/HKEY_CURRENT_USER/Software/Game//", 5},   //
      {"Junk/HKEY_CURRENT_USER/Software/Game", 5},  // text before the root is ignored
      {"HKEY_CURRENT_USER/SOFTWARE/game", 5},       // key names ignore case, as in the registry
      {"hkey_current_user/Software/Game", -1},      // root names do not
      {"Software/Game", -1},                        // no root
      {"", -1},
      {"///", -1},
      {nullptr, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegistryReadInt(c.path, -1), c.expected) << (c.path ? c.path : "null");
  EXPECT_FALSE(RegistryWriteInt("hkey_current_user/Software/Game", 1));
  EXPECT_FALSE(RegistryWriteInt(nullptr, 1));
  EXPECT_FALSE(RegistryWriteString("Software/Game", QEN_String("x")));
  QEN_String name;
  EXPECT_FALSE(RegistryOpenPath("hkey_current_user/Software", name, false));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software", -1), -1);  // Software has no value
}

TEST_F(RegistryPathTest, ReadModeTakesTheFirstMissingKeyAsTheValueName) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game", 1));
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath("HKEY_CURRENT_USER/Software/Game/Volume/Ignored", name, false);
  ASSERT_TRUE(key);
  EXPECT_STREQ(name.CStr(), "Volume");
  // Another program's named value under that key.
  const uint8_t volume[4] = {80, 0, 0, 0};
  ASSERT_EQ(plat::RegistryWriteValue(key, "Volume", plat::kRegDword, volume, 4), plat::kRegSuccess);
  const char path[] = "Music\0";
  ASSERT_EQ(plat::RegistryWriteValue(key, "Track", plat::kRegExpandSz, path, sizeof(path) - 1), plat::kRegSuccess);
  RegistryCloseKey(key);

  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game/Volume", 0), 80);
  EXPECT_STREQ(RegistryReadString("HKEY_CURRENT_USER/Software/Game/Track", QEN_String("")).CStr(), "Music");
  // Writing by path makes keys instead, so it never touches the named value.
  EXPECT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game/Volume", 3));
  EXPECT_TRUE(KeyExists("HKEY_CURRENT_USER/Software/Game/Volume"));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game/Volume", 0), 3);
}

TEST_F(RegistryPathTest, DeleteRemovesTheNamedValueNotTheParentsDefault) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game", 42));
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath("HKEY_CURRENT_USER/Software/Game", name, false);
  const uint8_t volume[4] = {80, 0, 0, 0};
  ASSERT_EQ(plat::RegistryWriteValue(key, "Volume", plat::kRegDword, volume, 4), plat::kRegSuccess);
  RegistryCloseKey(key);

  RegistryDeleteValue("HKEY_CURRENT_USER/Software/Game/Volume");
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game/Volume", -1), -1);
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game", -1), 42);
  // A path that names nothing deletes nothing.
  RegistryDeleteValue("HKEY_CURRENT_USER/Software/Game/Never");
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game", -1), 42);
}

TEST_F(RegistryPathTest, DeletingAKeyWithSubkeysRemovesOnlyItsValue) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game", 1));
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Software/Game/Level", 2));
  ASSERT_TRUE(RegistryWriteString("HKEY_CURRENT_USER/Software/Game/Level/Name", QEN_String("cave")));
  RegistryDeleteValue("HKEY_CURRENT_USER/Software/Game");
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game", -1), -1);
  EXPECT_TRUE(KeyExists("HKEY_CURRENT_USER/Software/Game"));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Software/Game/Level", -1), 2);
  EXPECT_STREQ(RegistryReadString("HKEY_CURRENT_USER/Software/Game/Level/Name", QEN_String("")).CStr(), "cave");
}

TEST_F(RegistryPathTest, ReadsCheckTheStoredType) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Game/Count", 3));
  ASSERT_TRUE(RegistryWriteString("HKEY_CURRENT_USER/Game/Title", QEN_String("3")));
  EXPECT_STREQ(RegistryReadString("HKEY_CURRENT_USER/Game/Count", QEN_String("d")).CStr(), "d");
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/Title", -1), -1);

  uint8_t buffer[16] = {};
  uint32_t size = sizeof(buffer);
  EXPECT_TRUE(RegistryQueryValue("HKEY_CURRENT_USER/Game/Title", REGISTRY_VALUE_TEXT, buffer, size));
  EXPECT_EQ(size, 2u);  // the text and its terminator
  size = sizeof(buffer);
  EXPECT_TRUE(RegistryQueryValue("HKEY_CURRENT_USER/Game/Count", REGISTRY_VALUE_DWORD, buffer, size));
  EXPECT_EQ(size, 4u);
  size = 2;
  EXPECT_FALSE(RegistryQueryValue("HKEY_CURRENT_USER/Game/Count", REGISTRY_VALUE_DWORD, buffer, size));
}

TEST_F(RegistryPathTest, SetValueAcceptsOnlyTheTwoTypes) {
  const uint8_t bytes[4] = {1, 0, 0, 0};
  EXPECT_TRUE(RegistrySetValue("HKEY_CURRENT_USER/Game/A", REGISTRY_VALUE_DWORD, bytes, 4));
  EXPECT_FALSE(RegistrySetValue("HKEY_CURRENT_USER/Game/B", 2, bytes, 4));
  EXPECT_FALSE(RegistrySetValue("HKEY_CURRENT_USER/Game/C", -1, bytes, 4));
  EXPECT_FALSE(RegistrySetValue("HKEY_CURRENT_USER/Game/D", REGISTRY_VALUE_DWORD, bytes, 3));
  EXPECT_FALSE(KeyExists("HKEY_CURRENT_USER/Game/B"));  // a refused type leaves nothing behind
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/A", 0), 1);
}

TEST_F(RegistryPathTest, TextsLongerThanTheReadBufferGiveTheDefault) {
  struct Case {
    size_t length;
    bool fits;
  };
  const Case cases[] = {{4095, true}, {4096, false}, {5000, false}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    ASSERT_TRUE(RegistryWriteString("HKEY_CURRENT_USER/Game/Long", QEN_String(text.c_str())));
    QEN_String read = RegistryReadString("HKEY_CURRENT_USER/Game/Long", QEN_String("default"));
    EXPECT_STREQ(read.CStr(), c.fits ? text.c_str() : "default") << c.length;
  }
}

TEST_F(RegistryPathTest, TextWithoutTerminatorStopsAtTheStoredSize) {
  QEN_String name;
  RegistryKeyHandle key = RegistryOpenPath("HKEY_CURRENT_USER/Game/Raw", name, true);
  ASSERT_TRUE(key);
  ASSERT_EQ(plat::RegistryWriteValue(key, nullptr, plat::kRegSz, "abcdef", 3), plat::kRegSuccess);
  RegistryCloseKey(key);
  EXPECT_STREQ(RegistryReadString("HKEY_CURRENT_USER/Game/Raw", QEN_String("")).CStr(), "abc");
}

TEST_F(RegistryPathTest, SwitchedOffEverythingFails) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER/Game/On", 1));
  RegistryDisable();
  EXPECT_FALSE(RegistryWriteInt("HKEY_CURRENT_USER/Game/Off", 1));
  EXPECT_FALSE(RegistryWriteString("HKEY_CURRENT_USER/Game/Off", QEN_String("x")));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/On", -1), -1);
  EXPECT_STREQ(RegistryReadString("HKEY_CURRENT_USER/Game/On", QEN_String("d")).CStr(), "d");
  QEN_String name;
  EXPECT_FALSE(RegistryOpenPath("HKEY_CURRENT_USER", name, true));
  RegistryDeleteValue("HKEY_CURRENT_USER/Game/On");
  RegistryEnable();
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/On", -1), 1);
  EXPECT_FALSE(KeyExists("HKEY_CURRENT_USER/Game/Off"));
}

TEST_F(RegistryPathTest, ValuesPersistAcrossReopeningTheStore) {
  ASSERT_TRUE(RegistryWriteInt("HKEY_LOCAL_MACHINE/Software/Game/Runs", 12));
  ASSERT_TRUE(RegistryWriteString("HKEY_USERS/Game/Name", QEN_String("kept")));
  plat::RegistryCloseStore();
  EXPECT_EQ(RegistryReadInt("HKEY_LOCAL_MACHINE/Software/Game/Runs", 0), 12);
  // A different store sees none of it; switching back finds it again.
  kt::TempDir other;
  plat::RegistrySetStoreFile(other.File("other.db").c_str());
  EXPECT_EQ(RegistryReadInt("HKEY_LOCAL_MACHINE/Software/Game/Runs", 0), 0);
  plat::RegistrySetStoreFile(store_.c_str());
  EXPECT_EQ(RegistryReadInt("HKEY_LOCAL_MACHINE/Software/Game/Runs", 0), 12);
  EXPECT_STREQ(RegistryReadString("HKEY_USERS/Game/Name", QEN_String("")).CStr(), "kept");
}

TEST_F(RegistryPathTest, KeyNamesStayDataNeverPathsOrSql) {
  const char* paths[] = {
      "HKEY_CURRENT_USER/../../etc/passwd",
      "HKEY_CURRENT_USER/x'); DROP TABLE registry; --/Score",
      "HKEY_CURRENT_USER/\"quoted\"/%s%n/Score",
      "HKEY_CURRENT_USER/C:\\Windows\\Temp/Score",
  };
  int value = 1;
  for (const char* path : paths) EXPECT_TRUE(RegistryWriteInt(path, value++)) << path;
  value = 1;
  for (const char* path : paths) EXPECT_EQ(RegistryReadInt(path, 0), value++) << path;
  // Nothing beside the store file (and SQLite's own journal) was made.
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    std::string file = entry.path().filename().string();
    EXPECT_EQ(file.rfind("registry.db", 0), 0u) << file;
  }
}

TEST_F(RegistryPathTest, AStoreThatCannotOpenFailsQuietly) {
  kt::WriteFileText(temp_.File("not-a-folder"), "x");
  plat::RegistrySetStoreFile(temp_.File("not-a-folder/registry.db").c_str());
  EXPECT_FALSE(RegistryWriteInt("HKEY_CURRENT_USER/Game/Score", 1));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/Score", -1), -1);

  // A file that is not a store is left as it is.
  const std::string garbage(4096, 'g');
  kt::WriteFileText(temp_.File("garbage.db"), garbage);
  plat::RegistrySetStoreFile(temp_.File("garbage.db").c_str());
  EXPECT_FALSE(RegistryWriteInt("HKEY_CURRENT_USER/Game/Score", 1));
  EXPECT_EQ(RegistryReadInt("HKEY_CURRENT_USER/Game/Score", -1), -1);
  EXPECT_EQ(kt::ReadFileText(temp_.File("garbage.db")), garbage);
}

}  // namespace
