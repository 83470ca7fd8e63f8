/*
 * Runs real shell commands and scripts through the launch code and checks what they leave on the
 * test drives. The fixture joins a started timing log, a fixed current program and an archive that
 * records its calls, so one launch can be checked for its effect, its log line, its archive calls
 * and its message boxes. The document test builds its own environments, because the open command
 * is part of the settings an environment is constructed with.
 */
#include "environment/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "environment/environment.h"
#include "environment/messages.h"
#include "platform/files.h"
#include "support/fixed_users.h"
#include "support/test_environment.h"

namespace xfr {
namespace {

using testing::TestEnvironment;

// Appends each call to one string, so a single comparison checks both which calls were made and
// their order.
class RecordingArchive : public ArchiveRefresh {
 public:
  void ExecuteUpdateQuery() override { calls += "update;"; }
  void ClearCache() override { calls += "clear;"; }
  std::string calls;
};

// Writes a shell script and makes it executable, without which it could not be started as a
// program. The function returns void because ASSERT_EQ needs that.
void WriteScript(const std::string& path, const std::string& body) {
  testing::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  std::string mode = "chmod +x '" + path + "'";
  ASSERT_EQ(std::system(mode.c_str()), 0);
}

class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() {
    testing::WriteFile(t_.Drive('D') + "/KORA-STD/AttivaLog.txt", "");
    RunSettings settings;
    settings.DataDrive = "D:";
    CurrentUser user;
    user.Name = "ROSSI";
    UserProgram program;
    program.Key = "740";
    program.Year = "2022";
    timing_.StartTimingLog(*t_.env, settings, user, program);
    // Set after the timing log has started: only the launch code needs it, and reads it through
    // users_ to recognise "TOOL.SH" as the suite's own program.
    program.FileName = "TOOL.SH";
    users_.current = program;
  }
  // The folder name is key and year run together, "740" and "2022". The first file listed is
  // taken; without one the text is empty, so a search in it fails.
  std::string TimingText() {
    std::string folder = t_.Drive('D') + "/KORA-STD/LOG/7402022";
    std::vector<std::string> files = platform::ListFolder(folder);
    return files.empty() ? "" : testing::ReadFile(folder + "/" + files[0]);
  }

  TestEnvironment t_;
  TimingLog timing_;
  testing::FixedUsers users_;
  RecordingArchive archive_;
  LaunchServices services_{*t_.env, timing_, &users_, &archive_};
};

TEST_F(LaunchTest, WaitsForTheProgramInTheCurrentDirectory) {
  // "/bin/sh" has no drive letter and is used as a host path. The quotes keep the whole script one
  // argument, and the sleep means ran.txt exists on return only if the launch really waited. Its
  // content, from pwd, shows the working folder.
  LaunchProgram(services_, "/bin/sh -c \"sleep 0.3; pwd > ran.txt\"", "Calcolo", true, true);
  EXPECT_EQ(testing::ReadFile(t_.Drive('C') + "/ran.txt"), t_.Drive('C') + "\n");
  EXPECT_EQ(archive_.calls, "update;clear;");
  EXPECT_NE(TimingText().find("7402022;ESECUZIONE /bin/sh -c \"sleep 0.3; pwd > ran.txt\"  [Calcolo];;;;;"),
            std::string::npos)
      << TimingText();
  EXPECT_EQ(t_.env->box().count(), 0);
}

TEST_F(LaunchTest, ProgramOfTheSuiteIsFoundInTheCurrentDirectoryThroughTheDriveMap) {
  // The script writes beside itself by way of $0, so arg.txt turns up on drive C only if the bare
  // name was resolved to that folder. It also shows that the quoted words arrive as one argument.
  WriteScript(t_.Drive('C') + "/TOOL.SH", "echo \"$1\" > \"$(dirname \"$0\")/arg.txt\"");
  LaunchProgram(services_, "TOOL.SH \"two words\"", "Tool", false, true);
  EXPECT_EQ(testing::ReadFile(t_.Drive('C') + "/arg.txt"), "two words\n");
  EXPECT_EQ(t_.env->box().count(), 0) << t_.env->box().last_text();
}

TEST_F(LaunchTest, ProgramThatCannotStartIsShownAndLeavesTheCacheAlone) {
  LaunchProgram(services_, "no-such-program-xfr", "Nulla", false, true);
  EXPECT_EQ(t_.env->box().last_text(), "Impossibile eseguire no-such-program-xfr");
  // The update comes before the start and so is recorded even here; "clear;" would mean that the
  // launch had counted as successful.
  EXPECT_EQ(archive_.calls, "update;");
  EXPECT_NE(TimingText().find("ESECUZIONE no-such-program-xfr  [Nulla]"), std::string::npos);

  // Without user link and archive the launch must still reach the box, which shows the command as
  // it was given, not the translated path.
  LaunchServices bare{*t_.env, timing_, nullptr, nullptr};
  LaunchProgram(bare, "E:\\MISSING.EXE /x", "Nulla", false, false);
  EXPECT_EQ(t_.env->box().last_text(), "Impossibile eseguire E:\\MISSING.EXE /x");
}

TEST_F(LaunchTest, NotWaitingReturnsAtOnceAndTheProgramStillRuns) {
  LaunchProgram(services_, "/bin/sh -c \"sleep 0.2; echo late > late.txt\"", "Dopo", false, false);
  EXPECT_FALSE(platform::PathExists(t_.Drive('C') + "/late.txt"));
  // Waits at most about 3 seconds (300 times 10 ms). The size is tested, not mere existence,
  // because the shell creates the file before echo fills it.
  for (int i = 0; i < 300 && platform::FileSize(t_.Drive('C') + "/late.txt") <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadFile(t_.Drive('C') + "/late.txt"), "late\n");
}

TEST(OpenDocument, OpensExistingFilesWithTheConfiguredCommand) {
  TestEnvironment t;
  // Btns 48 is the warning icon with a single OK button: no question is asked, and no fatal
  // shutdown follows as it would with 16.
  testing::WriteFile(t.Drive('C') + "/MESSAGGI.XML",
                     "<Messaggi><Messaggio Id=\"95190\" Btns=\"48\">Impossibile aprire %1</Messaggio></Messaggi>");
  WriteScript(t.Drive('C') + "/opener.sh", "echo \"$1\" > \"" + t.Drive('C') + "/opened.txt\"");
  platform::HostSettings host = t.env->host();
  host.open_command = t.Drive('C') + "/opener.sh";
  Environment env(host);
  env.box().SetInteractive(false);
  LoadMessageCatalogue(env, "C:\\MESSAGGI.XML");

  // The blanks in the name check that the path reaches the opener as one argument.
  std::string report = t.Drive('C') + "/CBTMP LOG 01.PDF";
  OpenDocument(env, report);  // missing: nothing happens
  testing::WriteFile(report, "%PDF");
  OpenDocument(env, report);
  for (int i = 0; i < 300 && platform::FileSize(t.Drive('C') + "/opened.txt") <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadFile(t.Drive('C') + "/opened.txt"), report + "\n");
  EXPECT_EQ(env.box().count(), 0);

  platform::HostSettings broken = t.env->host();
  // The flag has to be split off, so that the failed start concerns the program name alone.
  broken.open_command = "no-such-opener-xfr --flag";
  Environment broken_env(broken);
  broken_env.box().SetInteractive(false);
  LoadMessageCatalogue(broken_env, "C:\\MESSAGGI.XML");
  OpenDocument(broken_env, report);
  EXPECT_EQ(broken_env.box().last_text(), "Impossibile aprire " + report);
}

}  // namespace
}  // namespace xfr
