/*
 * Checks how an argument string becomes run settings. Tables of lines go through
 * DeriveFieldSettings and MistypedSwitch, which work on the text alone, and the results are
 * compared value by value. The last two cases call BuildRunSettings on a fresh test environment,
 * once with a root folder written to its registry and once without, to see the paths, user record
 * and flags filled or the warning given.
 */
#include "run/run_settings.h"

#include <gtest/gtest.h>

#include "environment/settings_files.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

// A line and the settings it must give. Rows fill the members by position, so a member added in
// the middle shifts the later values of each row.
struct Expected {
  const char* line;
  const char* program_drive;
  const char* data_drive;
  const char* input_drive;
  // Starts and ends with a backslash, and is a lone one when the field names just the drive. The
  // character after the drive letter is dropped whether it is a colon or not: "EX\DATI" gives
  // "\DATI\".
  const char* input_folder;
  // Three digits: 5 gives 005 and 0012 gives 012, while 0, 1000 and abc fall back to 001.
  const char* archive;
  bool print;
  bool taxcalc;
  // Halves round to the even number: 12.5 gives 12, 13.5 gives 14.
  int16_t user;
  double call_mode;
  bool online;
  // Text, not a number: "1" in the rows with a user, with call mode 2 or with -ONLINE, "0" in the
  // others.
  const char* quiet;
  // Neither user nor call mode decides alone: user 12 with mode 1 gives false, but user 12 with
  // mode 0 and user 0 with mode 1 both give true. Mode 2 and -ONLINE give false even without a
  // user.
  bool lock;
};

TEST(RunSettings, FromTheCommandLine) {
  const Expected cases[] = {
      {"C D E:\\EXP~2021 5 1 0 0 12 2", "C:", "D:", "E", "\\EXP 2021\\", "005", false, false, 12, 2, false, "1", false},
      {"C D E: 1 1 1 1 0 0", "C:", "D:", "E", "\\", "001", true, true, 0, 0, false, "0", true},
      {"C D E:\\DATI\\ 7", "C:", "D:", "E", "\\DATI\\", "007", false, false, 0, 0, false, "0", true},
      {"C D EX\\DATI 999", "C:", "D:", "E", "\\DATI\\", "999", false, false, 0, 0, false, "0", true},
      {"C D E 0", "C:", "D:", "E", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C D E 1000", "C:", "D:", "E", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C D E abc", "C:", "D:", "E", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C D E 0012", "C:", "D:", "E", "\\", "012", false, false, 0, 0, false, "0", true},
      {"C D E 1 1 0 0 12 1", "C:", "D:", "E", "\\", "001", false, false, 12, 1, false, "1", false},
      {"C D E 1 1 0 0 12 0", "C:", "D:", "E", "\\", "001", false, false, 12, 0, false, "1", true},
      {"C D E 1 1 0 0 0 1", "C:", "D:", "E", "\\", "001", false, false, 0, 1, false, "0", true},
      {"C D E 1 1 0 0 0 2", "C:", "D:", "E", "\\", "001", false, false, 0, 2, false, "1", false},
      {"C D E 1 1 0 0 0 0 -ONLINE", "C:", "D:", "E", "\\", "001", false, false, 0, 0, true, "1", false},
      {"C -ONLINE D E 1", "C:", "D:", "E", "\\", "001", false, false, 0, 0, true, "1", false},
      {"C D E 1 1 0 0 0 0 -online", "C:", "D:", "E", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C D E 1 1 0 0 0 0 10 11", "C:", "D:", "E", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C  D E 1", "C:", ": ", "D", "\\", "001", false, false, 0, 0, false, "0", true},  // two blanks shift
      {"-EMBEDDING", ":", ": ", "", "\\", "001", false, false, 0, 0, false, "0", true},
      {"C D E 1 1 0 0 12.5 0", "C:", "D:", "E", "\\", "001", false, false, 12, 0, false, "1", true},
      {"C D E 1 1 0 0 13.5 0", "C:", "D:", "E", "\\", "001", false, false, 14, 0, false, "1", true},
  };
  for (const Expected& e : cases) {
    RunSettings s;
    DeriveFieldSettings(e.line, &s);
    // The checks below do not stop at a failure, so the trace is what tells which row a message
    // belongs to.
    SCOPED_TRACE(e.line);
    EXPECT_EQ(s.ProgramDrive, e.program_drive);
    EXPECT_EQ(s.DataDrive, e.data_drive);
    EXPECT_EQ(s.InputDrive, e.input_drive);
    EXPECT_EQ(s.InputFolder, e.input_folder);
    EXPECT_EQ(s.ArchiveNumber, e.archive);
    EXPECT_EQ(s.PrintReport, e.print);
    EXPECT_EQ(s.LaunchTaxCalc, e.taxcalc);
    EXPECT_EQ(s.UserNumber, e.user);
    EXPECT_EQ(s.CallMode, e.call_mode);
    EXPECT_EQ(s.Online, e.online);
    EXPECT_EQ(s.QuietMode, e.quiet);
    EXPECT_EQ(s.LockReturns, e.lock);
  }
}

TEST(RunSettings, PreviewSwitchAnywhereInTheLine) {
  const struct {
    const char* line;
    bool preview, online;
    const char* field9;
  } cases[] = {
      {"C D E 1 1 0 0 1 0 -ANTEPRIMA", true, false, "0"},
      {"C -ANTEPRIMA D E 1 1 0 0 1 2", true, false, "2"},
      {"C D E 1 1 0 0 1 2 -ANTEPRIMA -ONLINE", true, true, "2"},
      {"C D E 1 1 0 0 1 2 -ONLINE -ANTEPRIMA -ANTEPRIMA", true, true, "2"},
      {"C D E 1 1 0 0 1 2 -anteprima", false, false, "2"},  // upper case only, as " -ONLINE"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RunSettings s;
    DeriveFieldSettings(c.line, &s);
    EXPECT_EQ(s.Preview, c.preview);
    EXPECT_EQ(s.Online, c.online);
    // Fields count from 1. A switch left in the line by the splitting would push the others along:
    // in the second row field 2 would be the switch instead of D.
    EXPECT_EQ(s.fields[9], c.field9);
    EXPECT_EQ(s.fields[2], "D");
    // The preview changes nothing else of the settings: it is the same run, undone.
    std::string line = c.line;
    // 11 is the length of the switch with its leading blank. The loop erases repeats too, so the
    // row that has it twice is compared with a line that has none.
    for (size_t at; (at = line.find(" -ANTEPRIMA")) != std::string::npos;) line.erase(at, 11);
    RunSettings real;
    DeriveFieldSettings(line, &real);
    EXPECT_EQ(s.LockReturns, real.LockReturns);
    EXPECT_EQ(s.QuietMode, real.QuietMode);
    EXPECT_EQ(s.fields, real.fields);
  }
}

// Only a word past the nine fields is a switch mistyped; a switch inside the fields is the splitting's.
TEST(RunSettings, MistypedSwitchPastTheNineFields) {
  // Counting decides: in "C D E 1 1 0 0 1 -0" the last word is the ninth field and passes, while
  // "-X" after "nota" is the eleventh word and is reported.
  const struct {
    const char* line;
    const char* mistyped;
  } cases[] = {
      {"C D E 1 1 0 0 1 0 -anteprima", "-anteprima"},
      {"C D E 1 1 0 0 1 0 --ANTEPRIMA", "--ANTEPRIMA"},
      {"C D E 1 1 0 0 1 0 nota -X", "-X"},
      {"C D E 1 1 0 0 1 0  -online", "-online"},  // two blanks: the rest begins with the blank
      {"C D E 1 1 0 0 1 0 -ANTEPRIMA -ONLINE", ""},
      {"C D E 1 1 0 0 1 0 -ONLINE nota", ""},
      {"C D E 1 1 0 0 1 0 nota", ""},
      {"C D E 1 1 0 0 1 -0", ""},  // field 9 itself
      {"C -x E 1 1 0 0 1 0", ""},
      {"-EMBEDDING", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MistypedSwitch(c.line), c.mistyped) << c.line;
}

TEST(RunSettings, KeepsFieldsAsReceived) {
  RunSettings s;
  DeriveFieldSettings("C D E:\\EXP~2021 5 1 0 0 12 2", &s);
  // The tilde stays and no backslash is added, although InputFolder derived from this field is
  // "\EXP 2021\".
  EXPECT_EQ(s.fields[3], "E:\\EXP~2021");
  EXPECT_EQ(s.RfOption, "1");
}

TEST(RunSettings, PathsFromTheRegistry) {
  testing::TestEnvironment t;
  // The registry value is named after the data drive with its colon, the form DataDrive has.
  ASSERT_TRUE(WriteRegistry(*t.env, kLocalMachine, kRootPathKey, "D:", std::string("STUDIO")));
  RunSettings s;
  CurrentUser u;
  RunFlags f;
  ASSERT_TRUE(BuildRunSettings(*t.env, "C D E:\\EXPORT\\ 1 1 0 0 12 0", &s, &u, &f));
  EXPECT_EQ(s.BasePath, "\\STUDIO\\2022\\740-2022");
  EXPECT_EQ(s.ArchivePath, "\\STUDIO\\2022\\740-2022\\ARCHIVI");
  EXPECT_EQ(s.LogPath, "\\STUDIO\\2022\\740-2022\\ARCHIVI\\LOG");
  EXPECT_EQ(s.CfgPath, "\\STUDIO\\2022\\740-2022\\ARCHIVI\\CFG");
  EXPECT_EQ(s.ArchiveFolder("D:", "001"), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001");
  // The folder name is brought to three characters: empty gives 001, a longer one is cut, and a
  // shorter one is filled with x, not with zeros as ArchiveNumber is.
  EXPECT_EQ(s.ArchiveFolder("D:", ""), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\001");
  EXPECT_EQ(s.ArchiveFolder("D:", "0123"), "D:\\STUDIO\\2022\\740-2022\\ARCHIVI\\012");
  EXPECT_EQ(s.ArchiveFolder("E:", "7"), "E:\\STUDIO\\2022\\740-2022\\ARCHIVI\\7xx");
  EXPECT_EQ(u.Number, 12);
  EXPECT_EQ(u.Drive, "D:");
  EXPECT_TRUE(f.SuppressArchiveErrors);  // quiet mode
}

TEST(RunSettings, MissingRootFolderWarnsAndStops) {
  testing::TestEnvironment t;
  RunSettings s;
  CurrentUser u;
  RunFlags f;
  EXPECT_FALSE(BuildRunSettings(*t.env, "C D E 1", &s, &u, &f));
  // The accented letter is a single byte here. The blank after \xE8 ends the escape; a hexadecimal
  // digit in its place would be read as part of it.
  EXPECT_EQ(t.env->box().last_text(), "Nel drive D: non \xE8 stata eseguita nessuna installazione del programma");
  EXPECT_FALSE(f.SuppressArchiveErrors);
}

}  // namespace
}  // namespace xfr
