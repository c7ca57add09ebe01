#include "platform/volumes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace {

TEST(Volumes, MountTableGivesDriveTypesAndSkipsPseudoFileSystems) {
  const char* table =
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/vda / ext4 rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "server:/export /mnt/share nfs4 rw 0 0\n"
      "/dev/sr0 /media/cd iso9660 ro 0 0\n"
      "/dev/vdb1 /media/My\\040Disk ext4 rw 0 0\n"
      "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
      "overlay /merged overlay rw 0 0\n"
      "/dev/vdc /run/user/1000 ext4 rw 0 0\n"
      "broken-line\n";
  const std::vector<plat::Volume> v = plat::ParseMountTable(table);
  struct Want {
    const char* mount;
    uint32_t type;
  } want[] = {{"/", plat::kDriveFixed},
              {"/run/user/1000", plat::kDriveRamdisk},  // the first mount on a point wins
              {"/mnt/share", plat::kDriveRemote},
              {"/media/cd", plat::kDriveCdrom},
              {"/media/My Disk", plat::kDriveFixed},
              {"/merged", plat::kDriveFixed}};
  ASSERT_EQ(v.size(), std::size(want));
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].mount, want[i].mount) << i;
    EXPECT_EQ(v[i].type, want[i].type) << v[i].mount;
  }
}

TEST(Volumes, SpaceOfTheTemporaryFolder) {
  kt::TempDir dir;
  uint64_t free_bytes = 0, total = 0;
  ASSERT_TRUE(plat::VolumeSpace(dir.path().c_str(), &free_bytes, &total));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_bytes, total);
  EXPECT_FALSE(plat::VolumeSpace(dir.File("missing/folder").c_str(), &free_bytes, &total));
}

TEST(Volumes, UserFoldersFromTheUserDirsFileWithDefaultsUnderHome) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("user-dirs.dirs"),
                    "# comment\n"
                    "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                    "XDG_PICTURES_DIR=\"/srv/pics//\"\n"
                    "XDG_VIDEOS_DIR=\"relative\"\n"
                    "XDG_MUSIC_DIR_EXTRA=\"/wrong\"\n");
  kt::EnvSetting home("HOME", "/home/someone");
  kt::EnvSetting config("XDG_CONFIG_HOME", dir.path().c_str());
  struct Case {
    const char* key;
    const char* folder;
  } cases[] = {
      {"MUSIC", "/home/someone/Tunes"},
      {"PICTURES", "/srv/pics"},
      {"VIDEOS", "/home/someone/Videos"},  // a relative entry falls back to the default
      {"DOWNLOAD", "/home/someone/Downloads"},
      {"PUBLICSHARE", "/home/someone/Public"},
      {"NOSUCHKEY", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::UserFolder(c.key), c.folder) << c.key;
  {
    kt::EnvSetting relative("XDG_CONFIG_HOME", "relative/config");  // ignored: ~/.config is read instead
    EXPECT_EQ(plat::UserFolder("MUSIC"), "/home/someone/Music");
  }
  kt::EnvSetting no_home("HOME", nullptr);
  EXPECT_EQ(plat::UserFolder("PICTURES"), "/srv/pics");
  EXPECT_EQ(plat::UserFolder("MUSIC"), "");
  EXPECT_EQ(plat::UserFolder("DOWNLOAD"), "");
}

}  // namespace
