// The kolven program's start-up from the outside: argument sources, the game
// archive, the scrambling tool and bad input, each run in a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

struct Outcome {
  int status;
  std::string log;
};

// The game runs until its main script asks to quit: each run gets one that
// quits at its first update.
void WriteQuittingMain(const kt::TempDir& dir) {
  if (kt::RunCommand("test -e '" + dir.File("main.pi") + "'") != 0)
    kt::WriteFileText(dir.File("main.pi"), "class Main { state \"Initial\" { System_Exit(); } }\n");
}

Outcome Kolven(const kt::TempDir& dir, const std::string& arguments, const std::string& log = "game_log.txt") {
  WriteQuittingMain(dir);
  int status = kt::RunCommand("cd '" + dir.path() + "' && '" KOLVEN_PROGRAM "' " + arguments +
                              " > stdout.txt 2>&1");
  return {status, kt::ReadFileText(dir.File(log))};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A pack whose configuration script does not compile: its "Compiler Error"
// shows that the pack was mounted and read.
void MakeBrokenConfigZip(const kt::TempDir& dir, const std::string& zip_name) {
  kt::TempDir src;
  kt::WriteFileText(src.File("config.pi"), "class Config { this is not a class\n");
  ASSERT_EQ(kt::RunCommand("cd '" + src.path() + "' && zip -q '" + dir.File(zip_name) + "' config.pi"), 0);
}

}  // namespace

TEST(KolvenStartUp, FileCodingScramblesWithTheKeysLowByte) {
  kt::TempDir dir;
  kt::WriteFileText(dir.File("in.bin"), std::string("AB\x00\xff", 4));
  Outcome a = Kolven(dir, "-fileCoding in.bin a.pak 65");
  EXPECT_EQ(a.status, 0);
  EXPECT_TRUE(Has(a.log, "Completed!")) << a.log;
  Outcome b = Kolven(dir, "-fileCoding in.bin b.pak 321");  // 321 = 256 + 65
  EXPECT_EQ(b.status, 0);
  std::string bytes = kt::ReadFileText(dir.File("a.pak"));
  EXPECT_EQ(bytes, std::string("\x00\x03\x41\xbe\x41", 5));
  EXPECT_EQ(kt::ReadFileText(dir.File("b.pak")), bytes);

  kt::WriteFileText(dir.File("empty.bin"), "");
  EXPECT_EQ(Kolven(dir, "-fileCoding empty.bin e.pak 512").status, 0);
  EXPECT_EQ(kt::ReadFileText(dir.File("e.pak")), std::string("\x00", 1));
}

TEST(KolvenStartUp, FileCodingFailsOnAnUnreadableInput) {
  kt::TempDir dir;
  Outcome missing = Kolven(dir, "-fileCoding nothing.bin out.pak 7");
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Has(missing.log, "Fail!")) << missing.log;
  ASSERT_EQ(kt::RunCommand("mkdir '" + dir.File("folder") + "'"), 0);
  Outcome folder = Kolven(dir, "-fileCoding folder out2.pak 7");
  EXPECT_EQ(folder.status, 1);
  EXPECT_TRUE(Has(folder.log, "Fail!")) << folder.log;
  EXPECT_FALSE(Has(folder.log, "Completed!"));
}

TEST(KolvenStartUp, WithoutArgumentsMountsTheScrambledPack) {
  kt::TempDir dir;
  MakeBrokenConfigZip(dir, "plain.zip");
  ASSERT_EQ(Kolven(dir, "-fileCoding plain.zip data.pak 90").status, 0);
  ASSERT_EQ(kt::RunCommand("rm '" + dir.File("plain.zip") + "'"), 0);
  Outcome run = Kolven(dir, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.log, "Compiler Error")) << run.log;
}

TEST(KolvenStartUp, WithoutArgumentsOrPakMountsDataZip) {
  kt::TempDir dir;
  MakeBrokenConfigZip(dir, "data.zip");
  Outcome run = Kolven(dir, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.log, "Compiler Error")) << run.log;

  // Without either there is no configuration script, and that is no error.
  kt::TempDir bare;
  Outcome none = Kolven(bare, "");
  EXPECT_EQ(none.status, 0);
  EXPECT_FALSE(Has(none.log, "Compiler Error")) << none.log;
}

TEST(KolvenStartUp, CommandIniLineIsSplitWithQuotes) {
  kt::TempDir dir;
  // The configuration script's error lands in the log the first line named;
  // quotes join words, and only the first line counts.
  kt::WriteFileText(dir.File("config.pi"), "class Config { broken\n");
  kt::WriteFileText(dir.File("command.ini"), "-log \"my run\".txt -noSound\r\nsecond line -log never.txt\n");
  Outcome run = Kolven(dir, "", "my run.txt");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.log, "Compiler Error")) << run.log;
  EXPECT_FALSE(kt::RunCommand("test -e '" + dir.File("never.txt") + "'") == 0);
}

TEST(KolvenStartUp, CredentialsNeverReachTheLog) {
  kt::TempDir dir;
  Outcome run = Kolven(dir, "-user bob-the-user -password s3cr3t-pw -code c0de-xyz -debug");
  EXPECT_EQ(run.status, 0);
  std::string out = run.log + kt::ReadFileText(dir.File("stdout.txt"));
  for (const char* secret : {"bob-the-user", "s3cr3t-pw", "c0de-xyz"}) EXPECT_FALSE(Has(out, secret)) << secret;
}

TEST(KolvenStartUp, RawAddressOptionsAreRefused) {
  kt::TempDir dir;
  for (const char* option : {"-extMove", "-extDraw", "-dx", "-dxdevice", "-dxcolortarget", "-dxdepthtarget"}) {
    Outcome run = Kolven(dir, std::string(option) + " 4198400 -log after.txt");
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_TRUE(Has(run.log, std::string(option) + " refused")) << option << ": " << run.log;
    // The scan goes on behind the option's value.
    EXPECT_EQ(kt::RunCommand("test -e '" + dir.File("after.txt") + "' && rm '" + dir.File("after.txt") + "'"), 0)
        << option;
  }
}

TEST(KolvenStartUp, OverlongInputIsCutWithALogLine) {
  kt::TempDir dir;
  std::string many;
  for (int i = 0; i < 70; ++i) many += " w" + std::to_string(i);
  Outcome run = Kolven(dir, many);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(run.log, "only 64 arguments are read")) << run.log;

  Outcome long_arg = Kolven(dir, "x" + std::string(300, 'a'));
  EXPECT_TRUE(Has(long_arg.log, "argument cut to 255 characters")) << long_arg.log;

  kt::WriteFileText(dir.File("command.ini"), "-noSound " + std::string(1100, 'b') + "\n");
  Outcome long_ini = Kolven(dir, "");
  EXPECT_TRUE(Has(long_ini.log, "command text cut to 1023 characters")) << long_ini.log;
}
