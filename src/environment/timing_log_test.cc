/*
 * Runs TimingLog against a real folder and reads back the file it writes. Writing the marker file
 * before StartTimingLog turns the log on; without it nothing may appear on the drive. Time stamps
 * vary, so names and lines are matched by pattern or by fragments.
 */
#include "environment/timing_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "environment/environment.h"
#include "platform/files.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::TestEnvironment;

class TimingLogTest : public ::testing::Test {
 protected:
  TimingLogTest() {
    settings_.DataDrive = "D:";
    user_.Number = 7;
    user_.Name = "ROSSI";
    program_.Key = "740";
    program_.Year = "2022";
  }
  std::string Folder() { return t_.Drive('D') + "/KORA-STD/LOG/7402022"; }
  // Gives text only when the folder holds exactly one file. A missing log and an unexpected second
  // file both read as empty and fail the checks that look for text.
  std::string LogText() {
    std::vector<std::string> files = platform::ListFolder(Folder());
    return files.size() == 1 ? testing::ReadFile(Folder() + "/" + files[0]) : "";
  }

  TestEnvironment t_;
  RunSettings settings_;
  CurrentUser user_;
  UserProgram program_;
  TimingLog log_;
};

TEST(ElapsedText, NoLeadingZeros) {
  EXPECT_EQ(ElapsedText(0), "0:0:0:0");
  EXPECT_EQ(ElapsedText(3723004), "1:2:3:4");
  EXPECT_EQ(ElapsedText(59999), "0:0:59:999");
}

TEST_F(TimingLogTest, WithoutTheMarkerNothingIsWritten) {
  log_.StartTimingLog(*t_.env, settings_, user_, program_);
  log_.BeginTiming(false, false);
  log_.EndTiming("Caricamento del componente DB Sql", false, false);
  EXPECT_FALSE(log_.active());
  // Even the top folder must be absent: a log that is off creates no folders.
  EXPECT_FALSE(platform::PathExists(t_.Drive('D') + "/KORA-STD"));
}

TEST_F(TimingLogTest, NestedEntriesAreWrittenTogetherInnerFirst) {
  // An empty marker is enough, since only its existence counts.
  testing::WriteFile(t_.Drive('D') + "/KORA-STD/AttivaLog.txt", "");
  log_.StartTimingLog(*t_.env, settings_, user_, program_);
  ASSERT_TRUE(log_.active());
  EXPECT_TRUE(std::regex_match(log_.file(), std::regex(R"(D:\\KORA-STD\\LOG\\7402022\\Log007 ROSSI )"
                                                       R"(\d\d_\d\d_\d{4} \d\d_\d\d_\d\d\.csv)")))
      << log_.file();

  log_.BeginTiming(false, false);
  log_.BeginTiming(false, false);
  log_.EndTiming("ESECUZIONE CALC.EXE  [Calcolo]   ", false, false);
  EXPECT_EQ(LogText(), "");  // the outer entry is still open
  // The entry begins as quiet but ends with quiet = false. No line may appear, because the flag
  // given at the beginning decides.
  log_.BeginTiming(true, false);
  log_.EndTiming("quiet", false, false);
  // Had the skipped pair touched the stack, its end would have closed the outer entry and written
  // the nest too early.
  log_.BeginTiming(false, true);  // skipped: neither opens nor closes
  log_.EndTiming("skipped", false, true);
  log_.EndTiming("Caricamento del componente DB Sql", false, false);

  std::string stamp = R"(\d+:\d+:\d+:\d+;ROSSI;\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d\d)";
  // The inner step stands in the second nesting column and comes first; the outer one stands in
  // the first column. The blanks after "[Calcolo]" are gone because the text is right-trimmed.
  std::regex expected("7402022;;ESECUZIONE CALC\\.EXE  \\[Calcolo\\];;;;" + stamp +
                      "\r\n7402022;Caricamento del componente DB Sql;;;;;" + stamp + "\r\n");
  EXPECT_TRUE(std::regex_match(LogText(), expected)) << LogText();

  // A second nest in the same run must extend the file, not replace it.
  log_.BeginTiming(false, false);
  log_.EndTiming("Second", false, false);
  EXPECT_NE(LogText().find("\r\n7402022;Second;"), std::string::npos);  // appended
}

// The separators in the name become underscores, giving ".._.._x_y". LogText finds the line only
// if the file really lies in the log folder.
TEST_F(TimingLogTest, UserNameNeverLeavesTheLogFolder) {
  testing::WriteFile(t_.Drive('D') + "/KORA-STD/AttivaLog.txt", "");
  user_.Name = "..\\..\\x/y";
  log_.StartTimingLog(*t_.env, settings_, user_, program_);
  log_.BeginTiming(false, false);
  log_.EndTiming("step", false, false);
  EXPECT_NE(LogText().find(";step;"), std::string::npos);
  EXPECT_NE(log_.file().find("\\Log007 .._.._x_y "), std::string::npos) << log_.file();
}

}  // namespace
}  // namespace xfr
