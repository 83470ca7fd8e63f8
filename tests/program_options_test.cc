// Every program answers --help and --version without an installation, and every tool refuses an option it
// does not know with its usage and status 2.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace xfr {
namespace {

using testing::TempDir;

struct Answer {
  int status = -1;
  std::string out, err;
};

class ProgramOptionsTest : public ::testing::Test {
 protected:
  // Runs a program with a host settings file that does not exist: what it answers comes from the command
  // line alone.
  Answer Run(const std::string& program, const std::string& args) {
    std::string command = "XFRCONT_HOST='" + dir_ / "missing.ini" + "' '" + program + "' " + args + " </dev/null >'" +
                          dir_ / "out.txt" + "' 2>'" + dir_ / "err.txt" + "'";
    int status = std::system(command.c_str());
    Answer answer;
    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    answer.out = testing::ReadFile(dir_ / "out.txt");
    answer.err = testing::ReadFile(dir_ / "err.txt");
    return answer;
  }
  TempDir dir_;
};

struct Program {
  const char* name;
  const char* path;
};

const Program kTools[] = {
    {"xfrcont-setup", XFRCONT_SETUP_BIN},     {"xfrcont-sample", XFRCONT_SAMPLE_BIN},
    {"xfrcont-archive", XFRCONT_ARCHIVE_BIN}, {"xfrcont-users", XFRCONT_USERS_BIN},
    {"xfrcont-defc", XFRCONT_DEFC_BIN},
};

TEST_F(ProgramOptionsTest, EveryToolAnswersHelpAndVersionAndRefusesUnknownOptions) {
  for (const Program& tool : kTools) {
    SCOPED_TRACE(tool.name);
    Answer help = Run(tool.path, "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + tool.name + " ", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    Answer version = Run(tool.path, "--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(tool.name) + " " + XFRCONT_VERSION + "\n");

    // An unknown option alone, and after what would otherwise be a good start of a command line.
    for (const char* args : {"--no-such-option", "-q", "--data /tmp/none list --no-such-option"}) {
      SCOPED_TRACE(args);
      Answer refused = Run(tool.path, args);
      EXPECT_EQ(refused.status, 2) << refused.err;
      EXPECT_NE(refused.err.find(std::string("usage: ") + tool.name), std::string::npos) << refused.err;
      EXPECT_EQ(refused.out, "");
    }
  }
}

TEST_F(ProgramOptionsTest, ArchiveToolNamesTheUnknownOption) {
  Answer refused = Run(XFRCONT_ARCHIVE_BIN, "--jsn returns");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("unknown option --jsn"), std::string::npos) << refused.err;
}

TEST_F(ProgramOptionsTest, TransferProgramExplainsItsCommandLine) {
  Answer help = Run(XFRCONT_BIN, "--help");
  EXPECT_EQ(help.status, 0) << help.err;
  for (const char* part :
       {"usage: xfrcont PROGRAM-DRIVE DATA-DRIVE INPUT ARCHIVE RF-OPTION PRINT TAX-LINK USER CALL-MODE",
        "  9 CALL-MODE", "-ONLINE", "-ANTEPRIMA", "Exit statuses:", "  3  the host settings file",
        "  4  the run went to its end, but its report could not", "  6  the export folder cannot be reached",
        "  7  the archive number names no archive", "  8  the report or the change list cannot be created"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
  Answer version = Run(XFRCONT_BIN, "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("xfrcont ") + XFRCONT_VERSION + "\n");
  // Within the nine fields the words are the accounting program's: the run goes on to its settings file.
  Answer run = Run(XFRCONT_BIN, "C D --help 1 1 0 0 1 0");
  EXPECT_EQ(run.status, 3) << run.err;
}

}  // namespace
}  // namespace xfr
