/*
 * Checks command-line splitting, program lookup and process starting with real files and /bin/sh
 * in temporary folders. Splitting and lookup run through tables of cases. The starting tests let
 * the child write a file in its working folder and read it back, after WaitForChild has reaped the
 * child or, for a detached program whose pid is not known here, after polling for the file.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace xfr::platform {
namespace {

TEST(SplitCommandLine, BlanksSeparateQuotesGroup) {
  struct Case {
    const char* line;
    std::vector<std::string> parts;
  } cases[] = {
      {"CALC.EXE", {"CALC.EXE"}},
      {"  CALC.EXE  a   b ", {"CALC.EXE", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" /a \"two words\"", {"C:\\Program Files\\x.exe", "/a", "two words"}},
      {"x \"\" y", {"x", "", "y"}},
      {"x \"say \"\"hi\"\"\"", {"x", "say \"hi\""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.parts) << c.line;
}

// Polls until the child has ended and returns its exit status. The call that reaps the child
// stores the status, so a pid can be waited for once. ChildRunning stores 0 to 255 or -1, so -2
// never comes from a child.
int WaitForChild(int pid) {
  int status = -2;
  while (ChildRunning(pid, &status)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status;
}

TEST(Spawn, RunsInTheWorkingFolderAndGivesTheExitStatus) {
  testing::TempDir dir;
  int pid = 0;
  ASSERT_TRUE(SpawnProcess({"/bin/sh", {"-c", "pwd > here.txt; exit 3"}, dir.path()}, &pid).ok());
  EXPECT_EQ(WaitForChild(pid), 3);
  EXPECT_EQ(testing::ReadFile(dir / "here.txt"), dir.path() + "\n");

  // A name without a slash skips ProgramFile, so this failure comes from the PATH search of
  // posix_spawnp.
  Status missing = SpawnProcess({"no-such-program-xfr", {}, ""}, &pid);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("no-such-program-xfr"), std::string::npos);
}

// A program copied from a Windows installation is found as Windows finds it: the name, then the name with
// ".EXE", whatever the case of the file.
TEST(ProgramFile, TheNameThenTheNameWithExeWhateverTheCase) {
  struct Case {
    const char* file;  // in the folder; empty: none
    const char* asked;
    const char* found;  // empty: nothing
  } cases[] = {
      {"CALC.EXE", "CALC", "CALC.EXE"},   {"calc.exe", "CALC", "calc.exe"},   {"Calc.Exe", "CALC.EXE", "Calc.Exe"},
      {"calc", "CALC", "calc"},           {"CALC.EXE", "calc.exe", "CALC.EXE"}, {"CALC.BAT", "CALC", ""},
      {"", "CALC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " asked as " + c.asked);
    // A new folder for each case keeps an earlier file from answering a later one: a left-over
    // CALC.EXE would be found in the CALC.BAT case.
    testing::TempDir dir;
    if (*c.file != '\0') testing::WriteFile(dir / c.file, "#!/bin/sh\n");
    EXPECT_EQ(ProgramFile(dir / c.asked), *c.found == '\0' ? "" : dir / c.found);
  }
  testing::TempDir dir;
  // "CALC" matches no entry here and "CALC.EXE" matches the folder, so the result rests on the
  // folder check alone.
  ASSERT_TRUE(MakeFolders(dir / "CALC.EXE").ok());
  EXPECT_EQ(ProgramFile(dir / "CALC"), "") << "a folder is no program";
}

TEST(Spawn, APathIsStartedAsProgramFileFindsIt) {
  testing::TempDir dir;
  testing::WriteFile(dir / "tool.exe", "#!/bin/sh\necho \"$@\" > started.txt\n");
  // The script is started directly through its "#!" line, which needs the execute permission.
  ASSERT_EQ(::chmod((dir / "tool.exe").c_str(), 0755), 0);
  int pid = 0;
  ASSERT_TRUE(SpawnProcess({dir / "TOOL", {"a", "b"}, dir.path()}, &pid).ok());
  EXPECT_EQ(WaitForChild(pid), 0);
  EXPECT_EQ(testing::ReadFile(dir / "started.txt"), "a b\n");
  Status missing = SpawnProcess({dir / "OTHER", {}, ""}, &pid);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find(dir / "OTHER"), std::string::npos);
}

TEST(Spawn, DetachedProgramRunsOnItsOwn) {
  testing::TempDir dir;
  ASSERT_TRUE(SpawnDetached({"/bin/sh", {"-c", "echo opened > done.txt"}, dir.path()}).ok());
  // Waits at most 500 times 10 ms, about 5 seconds. The size is tested rather than the file's
  // existence because the shell creates the file empty before echo fills it.
  for (int i = 0; i < 500 && FileSize(dir / "done.txt") <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(testing::ReadFile(dir / "done.txt"), "opened\n");
  // The start fails inside the intermediate process, whose exit status 127 carries the failure
  // back.
  EXPECT_FALSE(SpawnDetached({"no-such-program-xfr", {}, ""}).ok());
}

}  // namespace
}  // namespace xfr::platform
