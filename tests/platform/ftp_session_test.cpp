// Listing lines as FTP servers send them: outside data, parsed defensively.
#include "platform/ftp_session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 2024-03-05 12:34:56 UTC as a Windows file time.
constexpr uint64_t kMarch5 = (1709642096ull + 11644473600ull) * 10000000ull;

TEST(FtpListingLines, MachineListingFacts) {
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    bool directory;
    uint64_t size;
    uint64_t write_time;
  } cases[] = {
      {"type=file;size=1234;modify=20240305123456; report.txt", true, "report.txt", false, 1234, kMarch5},
      {"Type=Dir;Modify=20240305123456.789;Perm=el; my folder", true, "my folder", true, 0, kMarch5},
      {"type=OS.unix=slink:/x;size=3; link", true, "link", false, 3, 0},
      {"size=5;modify=20240305123456; untyped", false, "", false, 0, 0},
      {"type=cdir;modify=20240305123456; .", false, "", false, 0, 0},
      {"type=pdir; ..", false, "", false, 0, 0},
      {"type=file;size=12x; bad-size", false, "", false, 0, 0},
      {"type=file;size=99999999999999999999999; huge", false, "", false, 0, 0},
      {"type=file;modify=2024; short-time", true, "short-time", false, 0, 0},
      {"type=file;modify=20241305123456; month-13", true, "month-13", false, 0, 0},
      {"type=file;size=1;", false, "", false, 0, 0},
      {"", false, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    plat::FtpEntry entry;
    ASSERT_EQ(plat::FtpParseMlsdLine(c.line, &entry), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.directory, c.directory) << c.line;
    EXPECT_EQ(entry.size, c.size) << c.line;
    EXPECT_EQ(entry.write_time, c.write_time) << c.line;
  }
}

TEST(FtpListingLines, UnixListing) {
  const uint64_t march5_1234 = (1709642040ull + 11644473600ull) * 10000000ull;
  const uint64_t jan1_2020 = (1577836800ull + 11644473600ull) * 10000000ull;
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    bool directory;
    uint64_t size;
    uint64_t write_time;
  } cases[] = {
      {"-rw-r--r--   1 owner    group        1234 Mar 05 12:34 report.txt", true, "report.txt", false, 1234,
       march5_1234},
      {"drwxr-xr-x 2 owner group 4096 Jan  1  2020 my folder", true, "my folder", true, 4096, jan1_2020},
      {"-rw-r--r-- 1 owner 77 Mar 5 12:34 no-group", true, "no-group", false, 77, march5_1234},
      {"lrwxrwxrwx 1 o g 7 Mar 05 12:34 link -> target", true, "link", false, 7, march5_1234},
      {"total 12", false, "", false, 0, 0},
      {"drwxr-xr-x 2 o g 4096 Mar 05 12:34 .", false, "", false, 0, 0},
      {"crw-rw---- 1 o g 4, 64 Mar 05 12:34 tty", false, "", false, 0, 0},
      {"-rw-r--r-- 1 o g 12 Mar 05 12:34", false, "", false, 0, 0},
      {"-rw-r--r-- 1 o g 12 Foo 05 12:34 x", false, "", false, 0, 0},
      {"-rw", false, "", false, 0, 0},
  };
  for (const Case& c : cases) {
    plat::FtpEntry entry;
    ASSERT_EQ(plat::FtpParseListLine(c.line, 2024, &entry), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.directory, c.directory) << c.line;
    EXPECT_EQ(entry.size, c.size) << c.line;
    EXPECT_EQ(entry.write_time, c.write_time) << c.line;
  }
}

}  // namespace
